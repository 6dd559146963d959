#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QVector>

namespace vela {

// Focus measures over the regions the operator selects in a camera's live view.
class FocusTool : public QObject {
    Q_OBJECT

public:
    explicit FocusTool(QObject* parent = nullptr);

signals:
    // The focus regions are to be cleared on the live painter.
    void clearRoiSignal();

public slots:
    void newImages(QString sourceSerialNum, QVector<QImage> newImages);
};

} // namespace vela
