#pragma once

#include <QObject>

#include <vector>

namespace vela {

class Camera;

// The camera the operator selected in the views, or none.
class SelectedCamera : public QObject {
    Q_OBJECT

public:
    explicit SelectedCamera(QObject* parent = nullptr);

    // The selection; not owned, cleared when its camera leaves the system.
    Camera* camera() const { return camera_; }

public slots:
    void camerasRemoved(std::vector<vela::Camera*> removed);

private:
    Camera* camera_ = nullptr;
};

} // namespace vela
