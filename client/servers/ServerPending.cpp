// Reply handlers and operator actions of the server object whose behaviour is built with the features
// they serve. Until then a reply is only noted in the log (debug level) and an action does nothing.

#include "servers/Server.h"

#include "cameras/Camera.h"
#include "servers/DiscoveredDeviceTypes.h"

namespace vela {

void Server::userReconfigureConnectionInfo(QString, int, QString, QString) {}
void Server::userCloseAllCameras() {}
void Server::userOpenAllCameras() {}
void Server::userSetDirectIO(bool) {}
void Server::userSetAutoConfigureCpus(bool) {}
void Server::userSetServerAlias(QString) {}
void Server::userAddAllCameras() {}
void Server::userAddCameraToSystem(vela::DiscoveredCamera) {}
void Server::userAddNicToSystem(vela::DiscoveredNic) {}
void Server::userAddCudaDeviceToSystem(vela::DiscoveredCudaDevice) {}
void Server::userRemoveCameraFromSystem(vela::Camera*) {}
void Server::userRemoveNicFromSystem(vela::Nic*) {}
void Server::userRemoveCudaDeviceFromSystem(vela::CudaDevice*) {}
void Server::userSetCpuPerformanceScaling(bool) {}
void Server::userUploadPlugin(QUrl) {}

} // namespace vela
