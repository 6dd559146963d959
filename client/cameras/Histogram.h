#pragma once

#include <QImage>
#include <QObject>

namespace vela {

// Histogram of the image selected in the live view. Disabled until its view switches it on; a disabled
// histogram ignores the images it is sent.
class Histogram : public QObject {
    Q_OBJECT

public:
    explicit Histogram(QObject* parent = nullptr);

public slots:
    void newImage(QImage newImage);
};

} // namespace vela
