#pragma once

#include <QObject>

#include <vector>

namespace vela {

struct ApplicationContext;

// The look-up-table editor. Applying a table to the selected camera or to all cameras is announced with
// sendLutToCameras, which the back end routes to the servers.
class Lut : public QObject {
    Q_OBJECT

public:
    // `context` is borrowed and outlives the editor.
    Lut(const ApplicationContext& context, QObject* parent = nullptr);

signals:
    void sendLutToCameras(std::vector<uint> points, bool applyToAll);

private:
    const ApplicationContext& context_;
};

} // namespace vela
