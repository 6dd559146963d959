/*
 * Registers the client's classes with QML and its value types with Qt's meta-type system, each set
 * only once per process. registerQmlTypes places the creatable types, the types handed to
 * registerUncreatableQmlType and the FolderNameRule singleton under one module name and version.
 * registerMetaTypes registers the types that signals and QVariants carry, each under the text the
 * signal signatures use. Both functions guard their work with a function-local std::once_flag and
 * return true, so they can be called from several start-up paths or tests, or used to initialise a
 * static, without registering anything twice.
 */
#include "app/Registration.h"

#include "RemoteCameraClient.h"
#include "SshConnection.h"
#include "ThumbnailBuffer.h"
#include "app/CLumoraBackEnd.h"
#include "app/UIntValidator.h"
#include "cameras/CQmlCameraParameter.h"
#include "cameras/CThumbnailPainter.h"
#include "cameras/CThumbnailPainterLive.h"
#include "cameras/CThumbnailPainterPlayBack.h"
#include "cameras/Camera.h"
#include "cameras/CameraInfo.h"
#include "cameras/CameraParameterTree.h"
#include "cameras/CameraStatus.h"
#include "cameras/DisplayGroup.h"
#include "cameras/DisplayGroupList.h"
#include "cameras/Histogram.h"
#include "cameras/Lut.h"
#include "devices/CudaDevice.h"
#include "devices/CudaProcessingTask.h"
#include "devices/IDeviceHost.h"
#include "devices/IRecordingDevice.h"
#include "devices/ITakeRecords.h"
#include "devices/Plugin.h"
#include "devices/PointOfInterest.h"
#include "devices/RegionOfInterest.h"
#include "devices/RtmpEndpoint.h"
#include "devices/StatusSeverityLevel.h"
#include "devices/StorageDevice.h"
#include "devices/StorageDeviceGroup.h"
#include "devices/StorageDeviceGroupList.h"
#include "devices/StorageDeviceList.h"
#include "devices/TaskIoParameter.h"
#include "devices/TaskParameter.h"
#include "log/LogMessage.h"
#include "log/LogMessageLevelFilterProxyModel.h"
#include "log/LogMessageListModel.h"
#include "pipeline/CameraTask.h"
#include "pipeline/NvencTask.h"
#include "pipeline/PipelineManager.h"
#include "pipeline/PluginTask.h"
#include "pipeline/ProcessingTask.h"
#include "pipeline/SinkTasks.h"
#include "servers/DiscoveredDeviceTypes.h"
#include "servers/DiscoveredDevices.h"
#include "servers/ExportServer.h"
#include "servers/Exportable.h"
#include "servers/Nic.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerStatus.h"
#include "takes/FolderNameRule.h"
#include "takes/Notes.h"
#include "takes/PlaybackManager.h"
#include "takes/PlaybackSpeed.h"
#include "takes/RecordCameraData.h"
#include "takes/RecordCapture.h"
#include "takes/RecordProject.h"
#include "takes/RecordTake.h"
#include "takes/RecordingManager.h"

#include "platform/graph/Node.h"
#include "tessel/Protocol.h"
#include "tessel/Records.h"

#include <QHostAddress>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QVector>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace vela {

namespace {

// qmlRegisterType lets QML declare T by qmlName inside the module. It requires T to be
// constructible without arguments, which CLumoraBackEnd satisfies through its defaulted parent.
template <typename T> void registerCreatable(const char* qmlName) {
    qmlRegisterType<T>(kQmlModuleUri, kQmlModuleMajor, kQmlModuleMinor, qmlName);
}

} // namespace

// The once_flag is function-local, so the first call registers everything, and any later call,
// even from another thread, waits until that call finishes and then does nothing.
bool registerQmlTypes() {
    static std::once_flag once;
    // If the lambda throws, call_once counts the call as not done, and the next call runs the
    // whole list again.
    std::call_once(once, [] {
        // A back end created from QML runs the full constructor: its own settings and models, and
        // its own load of systemInfo.json.
        registerCreatable<CLumoraBackEnd>("CLumoraBackEnd");
        registerCreatable<UIntValidator>("UIntValidator");
        registerCreatable<LogMessageListModel>("LogMessageListModel");
        registerCreatable<LogMessageLevelFilterProxyModel>("LogMessageLevelFilterProxyModel");
        registerCreatable<Histogram>("Histogram");
        // The base painter and its live and playback forms are registered separately, so QML can
        // declare each kind by its own name.
        registerCreatable<CThumbnailPainter>("CThumbnailPainter");
        registerCreatable<CThumbnailPainterLive>("CThumbnailPainterLive");
        registerCreatable<CThumbnailPainterPlayBack>("CThumbnailPainterPlayBack");

        // This list is kept separate from the creatable types above and goes through
        // registerUncreatableQmlType with the same module name and version.
        registerUncreatableQmlType<Camera>("Camera");
        registerUncreatableQmlType<CameraInfo>("CameraInfo");
        registerUncreatableQmlType<CameraStatus>("CameraStatus");
        registerUncreatableQmlType<CameraParameterTree>("CameraParameterTree");
        registerUncreatableQmlType<CQmlCameraParameter>("CQmlCameraParameter");
        // CudaDevice and CudaProcessingTask are registered here too, apart from the pipeline's
        // processing task types further down.
        registerUncreatableQmlType<CudaDevice>("CudaDevice");
        registerUncreatableQmlType<CudaProcessingTask>("CudaProcessingTask");
        registerUncreatableQmlType<DiscoveredDevices>("DiscoveredDevices");
        registerUncreatableQmlType<DisplayGroup>("DisplayGroup");
        registerUncreatableQmlType<DisplayGroupList>("DisplayGroupList");
        registerUncreatableQmlType<Lut>("Lut");
        registerUncreatableQmlType<IDeviceHost>("IDeviceHost");
        registerUncreatableQmlType<IRecordingDevice>("IRecordingDevice");
        registerUncreatableQmlType<IStorageDevice>("IStorageDevice");
        registerUncreatableQmlType<ITakeRecords>("ITakeRecords");
        registerUncreatableQmlType<Nic>("Nic");
        registerUncreatableQmlType<PointOfInterest>("PointOfInterest");
        registerUncreatableQmlType<RegionOfInterest>("RegionOfInterest");
        registerUncreatableQmlType<RtmpEndpoint>("RtmpEndpoint");
        // The pipeline manager sits among its task types, which the views reach through it.
        registerUncreatableQmlType<PipelineManager>("PipelineManager");
        registerUncreatableQmlType<ProcessingTask>("ProcessingTask");
        registerUncreatableQmlType<PluginTask>("PluginTask");
        registerUncreatableQmlType<DiskSavingTask>("DiskSavingTask");
        registerUncreatableQmlType<DiskSavingGroupTask>("DiskSavingGroupTask");
        registerUncreatableQmlType<NvencTask>("NvencTask");
        registerUncreatableQmlType<RtmpTask>("RtmpTask");
        registerUncreatableQmlType<CameraTask>("CameraTask");
        registerUncreatableQmlType<PlaybackManager>("PlaybackManager");
        registerUncreatableQmlType<PlaybackSpeed>("PlaybackSpeed");
        registerUncreatableQmlType<Exportable>("Exportable");
        registerUncreatableQmlType<ExportServer>("ExportServer");
        registerUncreatableQmlType<ServerExportStatus>("ServerExportStatus");
        registerUncreatableQmlType<Notes>("Notes");
        registerUncreatableQmlType<RecordCameraData>("RecordCameraData");
        registerUncreatableQmlType<RecordCapture>("RecordCapture");
        registerUncreatableQmlType<RecordTake>("RecordTake");
        registerUncreatableQmlType<RecordProject>("RecordProject");
        registerUncreatableQmlType<RecordingManager>("RecordingManager");
        registerUncreatableQmlType<Server>("Server");
        registerUncreatableQmlType<ServerInfo>("ServerInfo");
        registerUncreatableQmlType<ServerStatus>("ServerStatus");
        registerUncreatableQmlType<StatusSeverityLevel>("StatusSeverityLevel");
        registerUncreatableQmlType<StorageDevice>("StorageDevice");
        registerUncreatableQmlType<StorageDeviceGroup>("StorageDeviceGroup");
        registerUncreatableQmlType<StorageDeviceGroupList>("StorageDeviceGroupList");
        registerUncreatableQmlType<StorageDeviceList>("StorageDeviceList");
        registerUncreatableQmlType<TaskIoParameter>("TaskIoParameter");
        registerUncreatableQmlType<TaskParameter>("TaskParameter");
        // The name rule every name field reads; one per engine, a child of it.
        qmlRegisterSingletonType<FolderNameRule>(
            kQmlModuleUri, kQmlModuleMajor, kQmlModuleMinor, "FolderNameRule",
            [](QQmlEngine* engine, QJSEngine*) -> QObject* { return new FolderNameRule(engine); });
    });
    // Always true, whether this call did the registering or an earlier one did.
    return true;
}

// Queued connections find a type by the text of the signal's argument, so each type is registered under
// the exact spelling the signals use.
#define LUMORA_REGISTER_META_TYPE(...) qRegisterMetaType<__VA_ARGS__>(#__VA_ARGS__)

// The macro stringises its whole argument, so
// LUMORA_REGISTER_META_TYPE(std::vector<vela::Camera*>) registers the name
// "std::vector<vela::Camera*>", the spelling the back end's SIGNAL/SLOT connection uses. Because
// it is variadic, a type whose spelling holds a comma would still arrive as one argument.
bool registerMetaTypes() {
    static std::once_flag once;
    // Uses its own once_flag, independent of registerQmlTypes, so either function can run first.
    std::call_once(once, [] {
        // Log entries travel from any thread to the GUI thread's log list.
        LUMORA_REGISTER_META_TYPE(vela::LogLevel);
        // Registered next to the level because a whole message is carried as one signal argument.
        LUMORA_REGISTER_META_TYPE(vela::LogMessage);
        // Protocol records.
        LUMORA_REGISTER_META_TYPE(tessel::Result);
        // The protocol records each travel as a single value in queued signals, so each one needs
        // its own registration.
        LUMORA_REGISTER_META_TYPE(tessel::CAMERA_PARAMETER);
        LUMORA_REGISTER_META_TYPE(tessel::THUMBNAIL_CAMERA_STATUS);
        LUMORA_REGISTER_META_TYPE(tessel::NicInfo);
        LUMORA_REGISTER_META_TYPE(tessel::CAMERA_CONFIGURATION);
        LUMORA_REGISTER_META_TYPE(tessel::OpenCameraResponseInfo);
        LUMORA_REGISTER_META_TYPE(tessel::OpenCameraRequestInfo);
        LUMORA_REGISTER_META_TYPE(tessel::StreamingRequestInfo);
        LUMORA_REGISTER_META_TYPE(tessel::StreamingResponseInfo);
        LUMORA_REGISTER_META_TYPE(tessel::StopStreamingResponseInfo);
        LUMORA_REGISTER_META_TYPE(tessel::StartRecordingRequestInfo);
        LUMORA_REGISTER_META_TYPE(tessel::StartRecordingResponseInfo);
        LUMORA_REGISTER_META_TYPE(tessel::ResponseInfo);
        LUMORA_REGISTER_META_TYPE(tessel::StorageDeviceUsage);
        LUMORA_REGISTER_META_TYPE(tessel::StorageDeviceFormatProgress);
        LUMORA_REGISTER_META_TYPE(tessel::CreateRamDiskRequest);
        LUMORA_REGISTER_META_TYPE(tessel::CreateRamDiskResponse);
        LUMORA_REGISTER_META_TYPE(tessel::CameraIpInfo);
        LUMORA_REGISTER_META_TYPE(tessel::CameraDiscoveryInfo);
        LUMORA_REGISTER_META_TYPE(tessel::RecordingTimestamp);
        LUMORA_REGISTER_META_TYPE(tessel::StorageDeviceMount);
        LUMORA_REGISTER_META_TYPE(tessel::SystemDeviceInfo);
        LUMORA_REGISTER_META_TYPE(tessel::SetNicConfigRequest);
        LUMORA_REGISTER_META_TYPE(tessel::SetNicConfigResponse);
        LUMORA_REGISTER_META_TYPE(tessel::SetNicConfigRequestList);
        LUMORA_REGISTER_META_TYPE(tessel::SetNicConfigResponseList);
        LUMORA_REGISTER_META_TYPE(tessel::ExportImagePaths);
        LUMORA_REGISTER_META_TYPE(tessel::ExportImageRange);
        LUMORA_REGISTER_META_TYPE(tessel::ExportProgressInfo);
        LUMORA_REGISTER_META_TYPE(tessel::ExportError);
        LUMORA_REGISTER_META_TYPE(tessel::ExportJob);
        LUMORA_REGISTER_META_TYPE(tessel::ServerHostInfo);
        LUMORA_REGISTER_META_TYPE(tessel::SystemStatus);
        LUMORA_REGISTER_META_TYPE(tessel::RecordingMetadata);
        LUMORA_REGISTER_META_TYPE(tessel::PlaybackSpeedMultiplier);
        LUMORA_REGISTER_META_TYPE(tessel::PlaybackRequestInvariants);
        LUMORA_REGISTER_META_TYPE(tessel::PlaybackPropertyInfo);
        LUMORA_REGISTER_META_TYPE(tessel::RecordingProgressUpdate);
        LUMORA_REGISTER_META_TYPE(tessel::CameraCapsResponseInfo);
        LUMORA_REGISTER_META_TYPE(tessel::StopRecordingResponseInfo);
        LUMORA_REGISTER_META_TYPE(tessel::FirmwareUpdateResponseInfo);
        LUMORA_REGISTER_META_TYPE(tessel::FirmwareUpdateStatus);
        LUMORA_REGISTER_META_TYPE(tessel::StartPipelineRequestInfo);
        LUMORA_REGISTER_META_TYPE(tessel::StartPipelineResponseInfo);
        LUMORA_REGISTER_META_TYPE(tessel::GetCurrentTimestampResponseInfo);

        // Enumerations.
        LUMORA_REGISTER_META_TYPE(tessel::Error);
        LUMORA_REGISTER_META_TYPE(tessel::FirmwareUpdateType);
        // Nested enumerations are registered under their full qualified spelling, class name
        // included, because that is the text their signals carry.
        LUMORA_REGISTER_META_TYPE(vela::RecordCapture::RECORD_CAPTURE_TYPE);
        LUMORA_REGISTER_META_TYPE(vela::CudaProcessingTask::Type);
        LUMORA_REGISTER_META_TYPE(vela::ProcessingTask::Type);
        // Views hand it to the server list's stream-setting actions for groups and for all cameras.
        LUMORA_REGISTER_META_TYPE(vela::Camera::StreamSetting);

        // Another name of the unsigned 32-bit integer.
        LUMORA_REGISTER_META_TYPE(tessel::serial_id_t);

        // Values and containers.
        LUMORA_REGISTER_META_TYPE(vela::RegionOfInterestData<int>);
        // The QList and std::vector forms of the same element are different types, so each
        // container spelling needs its own registration.
        LUMORA_REGISTER_META_TYPE(QList<tessel::CAMERA_PARAMETER>);
        // The project views and the recordings list read a capture's camera entries as a list.
        LUMORA_REGISTER_META_TYPE(QList<vela::RecordCameraData*>);
        // QVector<unsigned int> and std::vector<uint> below are separate registrations because
        // they are different container types.
        LUMORA_REGISTER_META_TYPE(QVector<unsigned int>);
        LUMORA_REGISTER_META_TYPE(QVector<tessel::CameraIpInfo>);
        LUMORA_REGISTER_META_TYPE(QVector<QImage>);
        LUMORA_REGISTER_META_TYPE(QHostAddress);
        // std::string and std::filesystem::path are not Qt types, so values of them cross queued
        // connections only through these registrations.
        LUMORA_REGISTER_META_TYPE(std::string);
        LUMORA_REGISTER_META_TYPE(std::filesystem::path);
        LUMORA_REGISTER_META_TYPE(std::vector<tessel::CAMERA_PARAMETER>);
        LUMORA_REGISTER_META_TYPE(std::vector<tessel::OpenCameraResponseInfo>);
        LUMORA_REGISTER_META_TYPE(std::vector<tessel::OpenCameraRequestInfo>);
        LUMORA_REGISTER_META_TYPE(std::vector<tessel::StreamingRequestInfo>);
        LUMORA_REGISTER_META_TYPE(std::vector<tessel::StreamingResponseInfo>);
        LUMORA_REGISTER_META_TYPE(std::vector<tessel::StopStreamingResponseInfo>);
        LUMORA_REGISTER_META_TYPE(std::vector<tessel::StartRecordingRequestInfo>);
        LUMORA_REGISTER_META_TYPE(std::vector<tessel::StartRecordingResponseInfo>);
        LUMORA_REGISTER_META_TYPE(std::vector<tessel::StopRecordingResponseInfo>);
        LUMORA_REGISTER_META_TYPE(std::vector<tessel::SetRecordLimitRequestInfo>);
        LUMORA_REGISTER_META_TYPE(std::vector<tessel::SetRecordLimitResponseInfo>);
        LUMORA_REGISTER_META_TYPE(std::vector<tessel::GetRecordLimitInfoResponseInfo>);
        LUMORA_REGISTER_META_TYPE(std::vector<tessel::ResponseInfo>);
        LUMORA_REGISTER_META_TYPE(std::vector<tessel::CameraDiscoveryInfo>);
        LUMORA_REGISTER_META_TYPE(std::vector<tessel::ExportError>);
        LUMORA_REGISTER_META_TYPE(std::vector<tessel::ExportJob>);
        // The alias spelling is registered as its own name, so signatures written with serial_id_t
        // resolve as well.
        LUMORA_REGISTER_META_TYPE(std::vector<tessel::serial_id_t>);
        LUMORA_REGISTER_META_TYPE(std::vector<std::string>);
        LUMORA_REGISTER_META_TYPE(std::vector<tessel::DeletePathRequestInfo>);
        LUMORA_REGISTER_META_TYPE(std::vector<tessel::DeletePathResponseInfo>);
        LUMORA_REGISTER_META_TYPE(std::vector<tessel::PluginInfo>);
        // The spelling used by Lut's sendLutToCameras and by the back end's applyLutToCameras
        // slot.
        LUMORA_REGISTER_META_TYPE(std::vector<uint>);
        // Matches the string-based connection from camerasRemovedFromSystem to
        // SelectedCamera::camerasRemoved; that connection's argument type is looked up by this
        // exact text.
        LUMORA_REGISTER_META_TYPE(std::vector<vela::Camera*>);
        // A capture asks its project to remove it through a queued signal.
        LUMORA_REGISTER_META_TYPE(vela::RecordCapture*);
        // A GPU panel hands a server's plug-in to CudaDevice::addPluginTask.
        LUMORA_REGISTER_META_TYPE(vela::Plugin*);

        // What a server's discovery found, read by QML and handed back to the server's add operations.
        LUMORA_REGISTER_META_TYPE(vela::DiscoveredCamera);
        LUMORA_REGISTER_META_TYPE(vela::DiscoveredNic);
        LUMORA_REGISTER_META_TYPE(vela::DiscoveredStorage);
        LUMORA_REGISTER_META_TYPE(vela::DiscoveredCudaDevice);

        // The camera client's answers, and the broadcast kind as the camera model spells it.
        LUMORA_REGISTER_META_TYPE(vela::ParameterBroadcast);
        LUMORA_REGISTER_META_TYPE(vela::CQmlCameraParameter::BROADCAST_TYPE);
        // A queued signal copies the shared_ptr, so the buffer stays alive until the last receiver
        // releases its copy.
        LUMORA_REGISTER_META_TYPE(std::shared_ptr<vela::CThumbnailBuffer>);
        // The SSH thread's error crosses to the server's thread; the signal's own spelling and the short one.
        LUMORA_REGISTER_META_TYPE(vela::SshConnection::SshError);
        qRegisterMetaType<vela::SshConnection::SshError>("SshError");

        // Node lists of the graph toolkit, for signals that hand a selection on.
        LUMORA_REGISTER_META_TYPE(std::vector<platform::graph::Node*>);
        // Registered with const in the name, since a const pointer is a different type from a
        // non-const one.
        LUMORA_REGISTER_META_TYPE(const platform::graph::Node*);
    });
    return true;
}

#undef LUMORA_REGISTER_META_TYPE

} // namespace vela
