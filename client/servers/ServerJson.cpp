// The server object's entry in the "servers" array of systemInfo.json: its connection data and settings,
// then its recording targets, adapters, GPUs and cameras. The nested objects refer to each other by name and
// by task index, so they are read in an order in which every referenced object already exists.

#include "servers/Server.h"

#include "cameras/Camera.h"
#include "devices/CudaDevice.h"
#include "servers/Nic.h"
#include "servers/ServerInfo.h"
#include "servers/ServerSecret.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>

namespace vela {

namespace {

const QString kIp = QStringLiteral("ip");
const QString kPort = QStringLiteral("port");
const QString kUsername = QStringLiteral("username");
const QString kAuth = QStringLiteral("auth");
const QString kServerAlias = QStringLiteral("serverAlias");
const QString kDirectIO = QStringLiteral("directIO");
const QString kAutoConfigureCpus = QStringLiteral("autoConfigureCpus");
const QString kRingbuffFactor = QStringLiteral("mellanoxRingbuffFactor");
const QString kFrameOffset = QStringLiteral("frameOffset");
const QString kPtpSyncThreshUs = QStringLiteral("ptpSyncThreshUs");
const QString kInitialStreamSetting = QStringLiteral("initialStreamSetting");
const QString kSysGraphLocation = QStringLiteral("sysGraphLocation");
const QString kCpuPerformanceScaling = QStringLiteral("enableCpuPerformanceScaling");
const QString kAutoMount = QStringLiteral("enableAutoMount");
const QString kNetworkInterfaces = QStringLiteral("networkInterfaces");
const QString kCameras = QStringLiteral("cameras");
const QString kCudaDevices = QStringLiteral("cudaDevices");

constexpr int kMaxPort = 65535;

// The stored port when it is a whole number of 1..65535; otherwise the default port. A server added on
// another port must be found on that port again after a restart.
int storedPort(const QJsonValue& value) {
    const int port = value.isDouble() ? value.toInt(0) : 0;
    return port >= 1 && port <= kMaxPort ? port : ServerInfo::kDefaultPort;
}

int storedFrameOffset(const QJsonValue& value) {
    const int offset = value.toInt(0);
    return offset >= 0 && offset <= ServerInfo::kMaxFrameOffset ? offset : 0;
}

} // namespace

Server* Server::fromJson(const ApplicationContext& context, const QJsonObject& object, QObject* parent) {
    // The connection attempt the constructor schedules runs from the event loop, after the whole entry.
    const QString password = object.value(kAuth).toString();
    auto* server =
        new Server(context, QHostAddress(object.value(kIp).toString()), storedPort(object.value(kPort)),
                   object.value(kUsername).toString(), password, parent);
    server->secret_->keepFileCopy(password);
    ServerInfo* info = server->info();
    info->setServerAlias(object.value(kServerAlias).toString());
    info->setDirectIO(object.value(kDirectIO).toBool(true));
    info->setAutoConfigureCpus(object.value(kAutoConfigureCpus).toBool(true));
    info->setMellanoxRingbuffFactor(object.value(kRingbuffFactor).toInt(ServerInfo::kDefaultRingbuffFactor));
    info->setFrameOffset(storedFrameOffset(object.value(kFrameOffset)));
    info->setPtpSyncThreshUs(object.value(kPtpSyncThreshUs).toInt(ServerInfo::kDefaultPtpSyncThreshUs));
    info->sysGraphLocation()->fromJson(object.value(kSysGraphLocation).toObject());
    info->setCpuPerformanceScaling(object.value(kCpuPerformanceScaling).toBool(true));
    info->setAutoMount(object.value(kAutoMount).toBool(true));

    server->recordingDevicesFromJson(object);
    info->setInitialStreamSetting(
        std::clamp(object.value(kInitialStreamSetting).toInt(ServerInfo::kStreamWithThumbnail),
                   ServerInfo::kStreamWithThumbnail, ServerInfo::kNoStream));

    for (const QJsonValue& element : object.value(kNetworkInterfaces).toArray()) {
        server->addNic(Nic::fromJson(context, element.toObject(), server));
    }
    // GPU tasks look their recording devices up among those just read; cameras then name their GPU tasks
    // by index over all of the server's GPUs.
    for (const QJsonValue& element : object.value(kCudaDevices).toArray()) {
        server->addCudaDevice(CudaDevice::fromJson(context, element.toObject(), server));
    }
    for (const QJsonValue& element : object.value(kCameras).toArray()) {
        if (Camera* camera = Camera::fromJson(context, element.toObject(), server)) {
            server->addCamera(camera);
        }
    }
    return server;
}

QJsonObject Server::toJson() const {
    QJsonObject object;
    object.insert(kIp, info_->ip());
    object.insert(kPort, info_->port());
    object.insert(kUsername, info_->username());
    // The password stays out of the file (and out of every exported copy): the secret store keeps it. One
    // an older file held stays there until the store has it.
    secret_->storeIfPending();
    object.insert(kAuth, secret_->fileCopy());
    object.insert(kServerAlias, info_->serverAlias());
    object.insert(kDirectIO, info_->isDirectIO());
    object.insert(kAutoConfigureCpus, info_->autoConfigureCpus());
    object.insert(kRingbuffFactor, info_->mellanoxRingbuffFactor());
    object.insert(kFrameOffset, info_->frameOffset());
    object.insert(kPtpSyncThreshUs, info_->ptpSyncThreshUs());
    object.insert(kInitialStreamSetting, info_->initialStreamSetting());
    object.insert(kSysGraphLocation, info_->sysGraphLocation()->toJson());
    object.insert(kCpuPerformanceScaling, info_->cpuPerformanceScaling());
    object.insert(kAutoMount, info_->autoMount());
    object.insert(kNetworkInterfaces, Nic::listToJson({interfaces_.begin(), interfaces_.end()}));
    object.insert(kCameras, Camera::listToJson(cameraList()));
    recordingDevicesToJson(object);
    object.insert(kCudaDevices, cudaDevicesToJson({cudaDevices_.begin(), cudaDevices_.end()}));
    return object;
}

QJsonArray serversToJson(const std::vector<Server*>& servers) {
    QJsonArray array;
    for (const Server* server : servers) {
        array.append(server->toJson());
    }
    return array;
}

} // namespace vela
