// Reply handlers and operator actions of the server object whose behaviour is built with the features
// they serve. Until then a reply is only noted in the log (debug level) and an action does nothing.

#include "servers/Server.h"

#include "cameras/Camera.h"
#include "servers/DiscoveredDeviceTypes.h"

namespace vela {

void Server::setNicConfigReplyRecv(tessel::SetNicConfigResponseList, bool) {
    replyNotHandled("setNicConfigReplyRecv");
}
void Server::startStreamingCameraListReplyRecv(std::vector<tessel::StreamingResponseInfo>) {
    replyNotHandled("startStreamingCameraListReplyRecv");
}
void Server::stopStreamingCameraListReplyRecv(std::vector<tessel::StopStreamingResponseInfo>) {
    replyNotHandled("stopStreamingCameraListReplyRecv");
}
void Server::startRecordCameraListReplyRecv(std::vector<tessel::StartRecordingResponseInfo>) {
    replyNotHandled("startRecordCameraListReplyRecv");
}
void Server::stopRecordCameraListReplyRecv(std::vector<tessel::StopRecordingResponseInfo>) {
    replyNotHandled("stopRecordCameraListReplyRecv");
}
void Server::getRecordLimitInfoCameraListReplyRecv(std::vector<tessel::GetRecordLimitInfoResponseInfo>) {
    replyNotHandled("getRecordLimitInfoCameraListReplyRecv");
}
void Server::setRecordLimitCameraListReplyRecv(std::vector<tessel::SetRecordLimitResponseInfo>) {
    replyNotHandled("setRecordLimitCameraListReplyRecv");
}
void Server::removeCameraReplyRecv(bool, tessel::serial_id_t) {
    replyNotHandled("removeCameraReplyRecv");
}
void Server::resetAllCamerasErrorsRequestRecv(bool) {
    replyNotHandled("resetAllCamerasErrorsRequestRecv");
}
void Server::fileTransferReplyRecv(bool, std::string, std::string) {
    replyNotHandled("fileTransferReplyRecv");
}
void Server::firmwareUpdateReplyRecv(tessel::FirmwareUpdateResponseInfo) {
    replyNotHandled("firmwareUpdateReplyRecv");
}
void Server::loadXmlReplyRecv(bool, std::vector<tessel::serial_id_t>, std::string) {
    replyNotHandled("loadXmlReplyRecv");
}
void Server::uploadPluginReply(tessel::Result) {
    replyNotHandled("uploadPluginReply");
}
void Server::startPipelineReplyRecv(tessel::StartPipelineResponseInfo) {
    replyNotHandled("startPipelineReplyRecv");
}

void Server::fimwareUpdateStatusCheck() {}
void Server::reopenRequiredForCamerasConnectedToGpu(int) {}

void Server::userReconfigureConnectionInfo(QString, int, QString, QString) {}
void Server::userCloseAllCameras() {}
void Server::userOpenAllCameras() {}
void Server::userSetDirectIO(bool) {}
void Server::userSetAutoConfigureCpus(bool) {}
void Server::userSetServerAlias(QString) {}
void Server::userAssignStorageDeviceToAllCameras(vela::IStorageDevice*) {}
void Server::userAssignCudaProcessingTaskToAllCameras(vela::CudaProcessingTask*) {}
void Server::userApplyStreamSettingToCameras(int) {}
void Server::userAutoConfigureNics() {}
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
