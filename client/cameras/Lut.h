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
    // The table size: 1024 entries (largest index 1023) or 4096 entries (largest index 4095).
    enum LutDepth {
        Depth10 = 0,
        Depth12 = 1,
    };
    Q_ENUM(LutDepth)

    // `context` is borrowed and outlives the editor.
    Lut(const ApplicationContext& context, QObject* parent = nullptr);

signals:
    void sendLutToCameras(std::vector<uint> points, bool applyToAll);

private:
    const ApplicationContext& context_;
};

} // namespace vela
