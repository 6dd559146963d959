#include "cameras/SelectedCamera.h"

#include <algorithm>

namespace vela {

SelectedCamera::SelectedCamera(QObject* parent) : QObject(parent) {}

void SelectedCamera::camerasRemoved(std::vector<vela::Camera*> removed) {
    if (camera_ != nullptr && std::find(removed.begin(), removed.end(), camera_) != removed.end()) {
        camera_ = nullptr;
    }
}

} // namespace vela
