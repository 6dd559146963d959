// Qt Quick tests of the server panel of the system graph against one real capture server with two simulated
// cameras, reached through a relay, so the tests see the requests the panel's actions send.

#include "cameras/Camera.h"
#include "cameras/CameraStatus.h"
#include "devices/StorageDeviceList.h"
#include "servers/DiscoveredDeviceTypes.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerList.h"

#include "QmlTestSetup.h"
#include "RecordingRig.h"

#include "tessel/Protocol.h"
#include "tessel/SystemRecords.h"
#include "tessel/TextField.h"

#include <QApplication>
#include <QMessageBox>
#include <QVariantList>
#include <QVariantMap>
#include <QtQuickTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// What QML cannot do to the models on its own, and what the relay saw.
class ServerPanelControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(vela::DiscoveredDevices* syntheticDiscovery READ syntheticDiscovery CONSTANT)

public:
    ServerPanelControl(vela::Server* server, vela::test::RecordingRig* rig) : server_(server), rig_(rig) {
        // The real server reports no free drive letter, and its polls would take back the ones a
        // Windows-flagged server is given here.
        connect(server_->storageDeviceList(), &vela::StorageDeviceList::availableLetterDriveBitMaskChanged,
                this, [this] {
                    if (!server_->info()->isUnix()) {
                        server_->storageDeviceList()->setAvailableLetterDriveBitMask(letterMask_);
                    }
                });
    }

    vela::DiscoveredDevices* syntheticDiscovery() { return &synthetic_; }

    // A Windows host with the given free letters (bit i: letter 'A' + i), or the Linux host it really is.
    Q_INVOKABLE void flagWindows(bool windows, int letterMask) {
        letterMask_ = windows ? static_cast<uint32_t>(letterMask) : 0U;
        server_->info()->setIsUnix(!windows);
        server_->storageDeviceList()->setAvailableLetterDriveBitMask(letterMask_);
    }

    // Entries of {device, formatted, formatting}, as the server would report them.
    Q_INVOKABLE void setSyntheticStorage(const QVariantList& entries) {
        std::vector<vela::DiscoveredStorage> devices;
        for (const QVariant& entry : entries) {
            const QVariantMap map = entry.toMap();
            StorageDeviceInfo record;
            GeneralUtility::CopyStringToCharArray(
                map.value(QStringLiteral("device")).toString().toStdString(), record.mount.device);
            const bool formatted = map.value(QStringLiteral("formatted")).toBool();
            GeneralUtility::CopyStringToCharArray(formatted ? "ext4" : "", record.mount.fsType);
            record.mount.isFormatted = formatted;
            vela::DiscoveredStorage device(record);
            device.setIsFormatting(map.value(QStringLiteral("formatting")).toBool());
            devices.push_back(device);
        }
        synthetic_.setStorage(std::move(devices));
    }

    // Each CREATE_RAMDISK request as {name, mountPoint, sizeMB}.
    Q_INVOKABLE QVariantList ramDiskRequests() const {
        QVariantList requests;
        for (const auto& request : rig_->requestsOf(CREATE_RAMDISK)) {
            const auto body = vela::test::RecordingRig::bodyAs<tessel::CreateRamDiskRequest>(request.body);
            QVariantMap fields;
            fields.insert(QStringLiteral("name"), QString::fromStdString(tessel::readText(body.name)));
            fields.insert(QStringLiteral("mountPoint"),
                          QString::fromStdString(tessel::readText(body.mountPoint)));
            fields.insert(QStringLiteral("sizeMB"), body.sizeMB);
            requests << fields;
        }
        return requests;
    }
    // The reply the server sends once it created a RAM disk (this one cannot, unprivileged).
    Q_INVOKABLE void reportRamDiskCreated(const QString& name, const QString& mountPoint) {
        tessel::CreateRamDiskResponse response;
        GeneralUtility::CopyStringToCharArray(name.toStdString(), response.device.device);
        GeneralUtility::CopyStringToCharArray(mountPoint.toStdString(), response.device.mountPoint);
        response.error = tessel::SUCCESS;
        server_->storageDeviceList()->createRamDiskReplyRecv(response);
    }
    // The device of each request to start formatting.
    Q_INVOKABLE QStringList formatRequests() const {
        QStringList devices;
        for (const auto& request : rig_->requestsOf(START_FORMAT_STORAGE_DEVICE)) {
            const auto body = vela::test::RecordingRig::bodyAs<tessel::StorageDeviceMount>(request.body);
            devices << QString::fromStdString(tessel::readText(body.device));
        }
        return devices;
    }
    // How many requests of that type reached the server so far.
    Q_INVOKABLE int requestCount(int type) const { return static_cast<int>(rig_->requestsOf(type).size()); }
    // How many of the server's cameras are open, and how many the operator leaves enabled.
    Q_INVOKABLE int openCameras() const {
        const auto cameras = server_->cameraList();
        return static_cast<int>(std::count_if(cameras.begin(), cameras.end(),
                                              [](const vela::Camera* c) { return c->status()->isOpen(); }));
    }
    Q_INVOKABLE int enabledCameras() const {
        const auto cameras = server_->cameraList();
        return static_cast<int>(std::count_if(cameras.begin(), cameras.end(),
                                              [](const vela::Camera* c) { return c->isEnabledByUser(); }));
    }
    // The server refuses to format; its warning box would stay over the tests' window.
    Q_INVOKABLE int closeWarningBoxes() {
        int closed = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget) != nullptr && widget->isVisible()) {
                widget->close();
                ++closed;
            }
        }
        return closed;
    }

private:
    vela::Server* server_;          // owned by the server list
    vela::test::RecordingRig* rig_; // owned by the setup
    vela::DiscoveredDevices synthetic_;
    uint32_t letterMask_ = 0;
};

} // namespace

class ServerPanelSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { setup_.startBackEnd(); }

    void qmlEngineAvailable(QQmlEngine* engine) {
        if (!rig_) {
            const std::vector<testing_support::SimCamera> cameras{
                {.serial = 43000101, .width = 320, .height = 240, .frameRate = 10},
                {.serial = 43000102, .width = 320, .height = 240, .frameRate = 10}};
            rig_ = std::make_unique<vela::test::RecordingRig>(setup_.backEnd()->serverlist(), cameras, 43,
                                                              false, vela::Camera::NoStream);
            failure_ = rig_->failure();
            if (rig_->ready()) {
                control_ = std::make_unique<ServerPanelControl>(rig_->server(), rig_.get());
            }
        }
        QQmlContext* context = setup_.publish(engine, failure_);
        context->setContextProperty(QStringLiteral("testServer"), rig_->server());
        context->setContextProperty(QStringLiteral("testControl"), control_.get());
    }

    void cleanupTestCase() {
        // The server objects end their connections before the server process goes.
        control_.reset();
        setup_.endBackEnd();
        rig_.reset();
    }

private:
    vela::test::QmlTestSetup setup_;
    std::unique_ptr<vela::test::RecordingRig> rig_; // the server belongs to the back end's server list
    std::unique_ptr<ServerPanelControl> control_;
    QString failure_;
};

LUMORA_QUICK_TEST_MAIN_WITH_SETUP(graph_server_panel, ServerPanelSetup)

#include "main.moc"
