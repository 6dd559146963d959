// The system survives a restart of the client: a real capture server with the built-in simulated cameras is
// added through the server list, its adapters and cameras adopted and one camera moved to a group of its
// own; the back end saves systemInfo.json and goes (which ends that server process). A new server process
// on the same port and a new back end on the same data folder then bring back the same server at the same
// port, up, with the same cameras streaming in the same display groups.

#include "app/CLumoraBackEnd.h"
#include "app/Registration.h"
#include "cameras/Camera.h"
#include "cameras/DisplayGroup.h"
#include "cameras/DisplayGroupList.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerList.h"
#include "servers/ServerStatus.h"

#include "Adoption.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "TestEnvironment.h"

#include <QtTest>

#include <algorithm>
#include <memory>

using vela::Camera;
using vela::CameraStatus;
using vela::ServerList;

namespace {

// The built-in rig: two cameras behind each port of the maker's adapter.
const std::vector<std::pair<QString, tessel::serial_id_t>> kRig = {{QStringLiteral("ZYT 1:0"), 21000101},
                                                                   {QStringLiteral("ZYT 1:0"), 21000102},
                                                                   {QStringLiteral("ZYT 1:1"), 21000203},
                                                                   {QStringLiteral("ZYT 1:1"), 21000204}};

// Each group as "name/factor: serial serial ...", in list order.
QStringList groupsOf(const ServerList& list) {
    QStringList out;
    for (const vela::DisplayGroup* group : list.displayGroups()->groupList()) {
        out << QStringLiteral("%1/%2: %3")
                   .arg(group->groupName())
                   .arg(group->thumbnailDecimationFactor())
                   .arg(group->serialNumbers().join(QLatin1Char(' ')));
    }
    return out;
}

bool allStreaming(const ServerList& list, std::size_t count) {
    const auto cameras = list.allCameras();
    return cameras.size() == count && std::all_of(cameras.begin(), cameras.end(), [](const Camera* camera) {
               return camera->status()->state() == CameraStatus::CameraStreaming;
           });
}

} // namespace

class SystemRestartTest : public QObject {
    Q_OBJECT

    testing_support::TempDir serverHome_;

    std::unique_ptr<testing_support::ServerProcess> startServer(uint16_t port) {
        testing_support::ServerProcess::Options options;
        // A port given is the caller's to pass.
        options.port = port;
        options.arguments = {"-p", std::to_string(port)};
        options.environment.emplace("HOME", serverHome_.path().string());
        options.unsetEnvironment.push_back("QUORVANE_SIM_CONFIG");
        auto server = std::make_unique<testing_support::ServerProcess>(std::move(options));
        if (!server->waitListening()) {
            qWarning().noquote() << "The capture server does not listen:" << server->output().c_str();
            return nullptr;
        }
        return server;
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        qputenv("LUMORAPRO_MANUAL_START", "1");
    }

    void sameSystemAfterARestart() {
        const uint16_t port = testing_support::freeTcpPort();
        auto capture = startServer(port);
        QVERIFY(capture != nullptr);

        auto backEnd = std::make_unique<vela::CLumoraBackEnd>();
        ServerList* list = backEnd->serverlist();
        list->userAddServer(QStringLiteral("127.0.0.1"), port);
        QCOMPARE(list->serverCount(), 1);
        vela::Server* server = list->serverObjects().at(0);
        QTRY_COMPARE_WITH_TIMEOUT(server->status()->serverRunState(), vela::ServerStatus::SystemUp, 30000);
        server->info()->setInitialStreamSetting(Camera::StreamWithThumbnail);
        for (const auto& [adapter, serial] : kRig) {
            QVERIFY2(vela::test::adoptCamera(server, adapter, serial) != nullptr, qPrintable(adapter));
        }
        QTRY_VERIFY_WITH_TIMEOUT(allStreaming(*list, kRig.size()), 30000);
        vela::DisplayGroup* colour = list->displayGroups()->addNewGroup(QStringLiteral("Colour"));
        list->displayGroups()->addToGroup(colour, server->findCamera(21000203));
        colour->setThumbnailDecimationFactor(3);
        const QStringList groups = groupsOf(*list);
        QCOMPARE(groups, QStringList({"default/2: 21000101 21000102 21000204", "Colour/3: 21000203"}));

        QVERIFY(backEnd->saveSystemInfo());
        backEnd.reset();
        // The server process ends with its client.
        QCOMPARE(capture->waitExit(), std::optional<int>(0));

        capture = startServer(port);
        QVERIFY(capture != nullptr);
        backEnd = std::make_unique<vela::CLumoraBackEnd>();
        list = backEnd->serverlist();
        QCOMPARE(list->serverCount(), 1);
        server = list->serverObjects().at(0);
        QCOMPARE(server->info()->port(), int(port));
        QCOMPARE(server->info()->ip(), QStringLiteral("127.0.0.1"));
        QCOMPARE(groupsOf(*list), groups);
        QTRY_COMPARE_WITH_TIMEOUT(server->status()->serverRunState(), vela::ServerStatus::SystemUp, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(allStreaming(*list, kRig.size()), 30000);
        QCOMPARE(groupsOf(*list), groups);
        QCOMPARE(list->numServersRunning(), 1);
        QCOMPARE(list->numStreamingCameras(), 4);
    }
};

LUMORA_QTEST_MAIN(SystemRestartTest)

#include "SystemRestartTest.moc"
