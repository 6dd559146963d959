// The server's request object on a request thread of its own, driven by queued signals as a server session
// drives it: against the real server (through a recording relay where the bytes matter), and against a
// scripted peer for answers the real server never gives.

#include "ClientOnThread.h"
#include "LinkTestHelpers.h"
#include "PlaybackReceiver.h"

#include "ClientTestServer.h"
#include "RecordingRelay.h"
#include "ScriptedPeer.h"
#include "TempDir.h"
#include "TestEnvironment.h"

#include "tessel/GeneralUtility.h"
#include "tessel/TextField.h"
#include "tessel/UdpSocket.h"

#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

using testing_support::ClientTestServer;
using testing_support::RecordingRelay;
using testing_support::ScriptedPeer;
using vela::LogLevel;
using vela::test::bytesOf;
using vela::test::ClientOnThread;
using vela::test::uintParameter;
namespace fs = std::filesystem;

namespace {

// The application version each handshake sends unless a test passes its own, and the Vela version
// the mismatch log text expects.
const QString kVersion = QStringLiteral("0.1.32");
// kFirst and kSecond are the two cameras the broadcast test opens on the real server; kUnknown is
// never opened, so the server is expected to answer it as failed.
constexpr tessel::serial_id_t kFirst = 21000101, kSecond = 21000102, kUnknown = 999;

// Builds a successful version answer whose body is always 16 bytes: shorter versions are
// zero-padded, and longer ones are cut to their first 16 characters. For example, "0.1.32" fills 6
// bytes and leaves 10 zeros, while "0123456789abcdef" fills all 16 with no terminating zero.
std::vector<uint8_t> versionReply(const std::string& version) {
    std::vector<uint8_t> text(16, 0);
    std::copy_n(version.begin(), std::min<std::size_t>(version.size(), 16), text.begin());
    return ScriptedPeer::reply(tessel::SUCCESS, 16, text);
}

// A successful host answer in which only coreCount is set; the handshake tests read 12 back from
// it to tell an accepted handshake from a rejected one.
std::vector<uint8_t> hostReply(int32_t coreCount) {
    auto host = std::make_unique<tessel::ServerHostInfo>();
    host->coreCount = coreCount;
    return ScriptedPeer::reply(tessel::SUCCESS, sizeof(tessel::ServerHostInfo), bytesOf(*host));
}

// A successful status answer with a default SystemStatus body, used to let the status poll go on
// to its message request.
std::vector<uint8_t> statusReply() {
    auto status = std::make_unique<tessel::SystemStatus>();
    return ScriptedPeer::reply(tessel::SUCCESS, sizeof(tessel::SystemStatus), bytesOf(*status));
}

// A byte-for-byte comparison against a value-initialised ServerHostInfo; it shows that a failed
// handshake left the client's host facts untouched.
bool isEmptyHost(const tessel::ServerHostInfo& host) {
    const tessel::ServerHostInfo empty{};
    return std::memcmp(&host, &empty, sizeof(empty)) == 0;
}

// The host's online processors, as the server counts them: `nproc` alone counts only those this process may
// run on, fewer where the test run is pinned to some cores.
int onlineProcessors() {
    QProcess process;
    // `getconf _NPROCESSORS_ONLN` counts every online processor, whatever affinity mask the test
    // process runs under.
    process.start(QStringLiteral("getconf"), QStringList{QStringLiteral("_NPROCESSORS_ONLN")});
    process.waitForFinished();
    // A failed or missing getconf gives empty output, so toInt returns 0 and the core-count
    // comparison fails rather than passes.
    return process.readAllStandardOutput().trimmed().toInt();
}

// Splits only the client-to-server bytes the relay recorded, and keeps the requests of one type,
// so tests can count how many pieces of a request went out.
std::vector<testing_support::RecordedRequest> requestsOf(const RecordingRelay& relay, int32_t type) {
    return vela::test::requestsOf(relay.clientBytes(), type);
}

using Logs = std::vector<std::pair<LogLevel, std::string>>;
using Answers = std::vector<std::vector<uint8_t>>;

} // namespace

// Registers the two aliases with the meta-type system so that QTest::addColumn and QFETCH can
// carry them through data-driven rows.
Q_DECLARE_METATYPE(Logs)
Q_DECLARE_METATYPE(Answers)

class RemoteServerClientTest : public QObject {
    Q_OBJECT

    // The handshake against a peer; true once connectionReply or connectionLost arrived.
    static bool handshake(ClientOnThread& c, uint16_t port, const QString& version = kVersion) {
        // The request goes to the client's thread as a queued signal, the way a session would send
        // it; the answer comes back later through events.
        emit c.connectionRequestSend(QStringLiteral("127.0.0.1"), port, version);
        // Any first event ends the wait, whether it is an accept, a rejection or a loss. After 10
        // s qWaitFor returns false and the caller's QVERIFY fails.
        return QTest::qWaitFor([&] { return !c.events.isEmpty(); }, 10000);
    }

private slots:
    void handshakeWithTheRealServerGivesItsHostFacts() {
        ClientTestServer server;
        QVERIFY(server.ready());
        ClientOnThread c;
        QVERIFY(handshake(c, server.port()));
        // The handshake is not a request of its own: no started or ended around it.
        QCOMPARE(c.events, QStringList{"connectionReply 1"});
        // The server reports the processors online on the host, so the value is checked against
        // getconf and not against this process's affinity.
        QCOMPARE(c.hostInfo.coreCount, onlineProcessors());
        QVERIFY(c.logs.empty());
    }

    void noServerListening() {
        ClientOnThread c;
        // closedPort has no listener, so the connect itself fails; the client answers false, logs
        // one NO_CONNECTION error and leaves the host info zeroed.
        QVERIFY(handshake(c, ScriptedPeer::closedPort()));
        QCOMPARE(c.events, QStringList{"connectionReply 0"});
        QVERIFY(isEmptyHost(c.hostInfo));
        QCOMPARE(c.logs, (Logs{{LogLevel::Error, "Failed to connect. Error::NO_CONNECTION"}}));
    }

    void handshakeAnswers_data() {
        QTest::addColumn<QString>("appVersion");
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<Logs>("logs");
        // The expected log for a rejected version: the client's version is always 0.1.32 here, and
        // the server's text is appended.
        const auto mismatch = [](const std::string& server) {
            return Logs{{LogLevel::Error, "The connection request was rejected because the client (Vela) and "
                                          "server (Tarn) versions do not match: Vela version 0.1.32 / Tarn "
                                          "version " +
                                              server}};
        };
        QTest::newRow("same version")
            << kVersion << Answers{versionReply("0.1.32"), hostReply(12)} << true << Logs{};
        QTest::newRow("other version")
            << kVersion << Answers{versionReply("0.1.31"), hostReply(12)} << false << mismatch("0.1.31");
        // Rejection happens right after the version answer, so the peer needs no host answer; a
        // second answer would never be read.
        QTest::newRow("longer server version")
            << kVersion << Answers{versionReply("0.1.32.1")} << false << mismatch("0.1.32.1");
        // The client compares only the first 16 characters, the width of the version field. Here
        // "0123456789abcdef-client" and "0123456789abcdef" agree on those 16, so the handshake is
        // accepted.
        QTest::newRow("differs after the 16th character")
            << QStringLiteral("0123456789abcdef-client")
            << Answers{versionReply("0123456789abcdef"), hostReply(12)} << true << Logs{};
        // Here the sixteenth character differs (X against f), so the handshake is rejected before
        // the host request.
        QTest::newRow("differs at the 16th character")
            << QStringLiteral("0123456789abcdeX") << Answers{versionReply("0123456789abcdef")} << false
            << Logs{{LogLevel::Error, "The connection request was rejected because the client (Vela) and "
                                      "server (Tarn) versions do not match: Vela version 0123456789abcdeX / "
                                      "Tarn version 0123456789abcdef"}};
        // An error code on the version answer ends the handshake with that code in the log; the
        // 1-byte body is never read as a version.
        QTest::newRow("version request fails")
            << kVersion << Answers{ScriptedPeer::reply(tessel::GENERAL, 1, {0})} << false
            << Logs{{LogLevel::Error, "Server failed to return AppVersion. Error::GENERAL"}};
        // The version matches, but the host request fails, so the handshake is still refused and
        // the error named in the log comes from the host request.
        QTest::newRow("host request fails")
            << kVersion << Answers{versionReply("0.1.32"), ScriptedPeer::reply(tessel::PERMISSION, 1, {0})}
            << false << Logs{{LogLevel::Error, "System info request failed. Error::PERMISSION"}};
    }

    void handshakeAnswers() {
        QFETCH(QString, appVersion);
        QFETCH(Answers, answers);
        QFETCH(bool, accepted);
        QFETCH(Logs, logs);
        // The peer plays its answers in order, one for each request it receives.
        ScriptedPeer peer(answers);
        ClientOnThread c;
        QVERIFY(handshake(c, peer.port(), appVersion));
        // A bool passed to arg becomes 1 or 0, which matches the reply text the client records.
        QCOMPARE(c.events, QStringList{QStringLiteral("connectionReply %1").arg(accepted)});
        QCOMPARE(c.logs, logs);
        if (accepted) {
            // An accepted row always carries hostReply(12), so 12 proves the host answer was
            // stored.
            QCOMPARE(c.hostInfo.coreCount, 12);
        } else {
            QVERIFY(isEmptyHost(c.hostInfo));
        }
    }

    void statusPollDrainsEveryQueuedMessageOnce() {
        ClientTestServer server;
        QVERIFY(server.ready());
        // The plug-in folder under the server's app data, where the server looks for plug-ins when
        // asked to describe them.
        const fs::path plugins =
            server.process().appData() / "ZYT" / "LumoraPro" / "lmpPluginApi" / "plugins";
        fs::create_directories(plugins);
        fs::copy_file(LMP_CHATTY_PLUGIN_PATH, plugins / "Chatty.so");
        RecordingRelay relay(server.port());
        ClientOnThread c;
        QVERIFY(handshake(c, relay.port()));
        // Describing the plug-in makes one instance, which queues 300 warnings.
        emit c.getPluginsRequestSend();
        // Describing plug-ins loads the chatty plug-in once. Waiting for that request to end makes
        // sure its 300 warnings are queued before the poll.
        QTRY_COMPARE(c.count("requestEnded"), 1);
        QCOMPARE(c.count("getPluginsReply 1"), 1);
        // Clearing the logs leaves only what the status poll delivers to be counted below.
        c.logs.clear();

        emit c.updateSystemStatusRequestSend();
        QTRY_COMPARE_WITH_TIMEOUT(c.count("requestEnded"), 2, 10000);
        // The first four events (connectionReply, requestStarted, getPluginsReply, requestEnded)
        // belong to the handshake and the plug-in request, so the poll's events start at index 4.
        QCOMPARE(c.events.mid(4),
                 (QStringList{"requestStarted", "updateSystemStatusReply 1", "requestEnded"}));
        // Two message requests mean the 300 warnings arrived in more than one batch. The ordered
        // check below shows that none was dropped or repeated across the batch boundary.
        QCOMPARE(requestsOf(relay, GET_SYSTEM_MESSAGES).size(), std::size_t{2});
        std::vector<std::string> chatty;
        for (const auto& [level, text] : c.logs) {
            // rfind with position 0 is a prefix test, which picks the plug-in's own lines out of
            // any other log output.
            if (text.rfind("chatty ", 0) == 0) {
                QCOMPARE(level, LogLevel::Warning);
                chatty.push_back(text);
            }
        }
        QCOMPARE(chatty.size(), std::size_t{300});
        for (std::size_t i = 0; i < chatty.size(); ++i) {
            QCOMPARE(chatty[i], "chatty " + std::to_string(i));
        }
    }

    void messageLevelsMapToTheLogAndOthersAreDropped() {
        auto messages = std::make_unique<SystemMessageResponseInfo>();
        // Levels 0, 1 and 2 become Debug, Warning and Error. Levels 3, 7 and -1 are out of that
        // range and must leave no log line.
        const std::pair<int32_t, const char*> sent[] = {{0, "debug"}, {1, "warning"}, {2, "error"},
                                                        {3, "three"}, {7, "seven"},   {-1, "negative"}};
        for (const auto& [level, text] : sent) {
            tessel::SystemMessage message;
            GeneralUtility::CopyStringToCharArray(text, message.text);
            message.level = static_cast<tessel::LogLevel>(level);
            messages->messages.push_back(message);
        }
        // Answers in request order: version, host, the status request, then the message request
        // with all six entries.
        ScriptedPeer peer({versionReply("0.1.32"), hostReply(4), statusReply(),
                           ScriptedPeer::reply(tessel::SUCCESS, sizeof(*messages), bytesOf(*messages))});
        ClientOnThread c;
        QVERIFY(handshake(c, peer.port()));
        emit c.updateSystemStatusRequestSend();
        QTRY_COMPARE(c.count("requestEnded"), 1);
        QCOMPARE(
            c.logs,
            (Logs{{LogLevel::Debug, "debug"}, {LogLevel::Warning, "warning"}, {LogLevel::Error, "error"}}));
    }

    void aConnectionLostAfterTheStatusReply() {
        // The peer answers the status, then closes before the messages are answered.
        ScriptedPeer peer({versionReply("0.1.32"), hostReply(4), statusReply()});
        ClientOnThread c;
        QVERIFY(handshake(c, peer.port()));
        emit c.updateSystemStatusRequestSend();
        QTRY_COMPARE(c.count("requestEnded"), 1);
        QCOMPARE(c.events, (QStringList{"connectionReply 1", "requestStarted", "updateSystemStatusReply 1",
                                        "connectionLost", "requestEnded"}));
        QCOMPARE(c.lost.size(), 1);
        // The loss text carries the socket's error after a fixed prefix, so only the prefix is
        // checked.
        QVERIFY2(c.lost[0].startsWith("Connection error: "), qPrintable(c.lost[0]));
    }

    void listRepliesOnAnError() {
        // An error empties a discovery, while a list open passes the reply's entries on regardless.
        tessel::StaticVector<tessel::CameraDiscoveryInfo, tessel::kMaxCameras> found;
        found.emplace_back().camera.serial = kFirst;
        tessel::StaticVector<tessel::OpenCameraResponseInfo, tessel::kMaxCameras> opens;
        opens.emplace_back().serial = kFirst;
        opens.emplace_back().serial = kSecond;
        // Both answers carry the GENERAL error but still carry bodies: one discovered camera and
        // two open results.
        ScriptedPeer peer({versionReply("0.1.32"), hostReply(4),
                           ScriptedPeer::reply(tessel::GENERAL, sizeof(found), bytesOf(found)),
                           ScriptedPeer::reply(tessel::GENERAL, sizeof(opens), bytesOf(opens))});
        ClientOnThread c;
        QVERIFY(handshake(c, peer.port()));
        emit c.cameraDiscoveryRequestSend();
        // Both requests are queued back to back. The peer answers them in order, so the discovery
        // gets the first error answer and the list open the second.
        emit c.cameraListOpenRequestSend(std::vector<tessel::OpenCameraRequestInfo>(2));
        QTRY_COMPARE(c.count("requestEnded"), 2);
        QVERIFY(c.events.contains("cameraDiscoveryReply 0"));
        // Although the reply is an error, both entries reach the open reply, and their serials
        // keep their order.
        QCOMPARE(c.opened.size(), std::size_t{2});
        QCOMPARE(c.opened[1].serial, kSecond);
    }

    void exportProgressGathersErrorsWhileMoreWait() {
        // Each progress answer names its errors "frame N", where N = jobsLeft*10 + index. For
        // example, jobsLeft 5 with two errors gives frame 50 and frame 51.
        const auto progressReply = [](uint64_t jobsLeft, int errorCount, bool more) {
            auto reply = std::make_unique<ExportProgressResponseInfo>();
            reply->progress.jobsLeft = jobsLeft;
            for (int i = 0; i < errorCount; ++i) {
                GeneralUtility::CopyStringToCharArray("frame " + std::to_string(jobsLeft * 10 + i),
                                                      reply->errors.emplace_back().source);
            }
            reply->moreErrors = more;
            return ScriptedPeer::reply(tessel::SUCCESS, sizeof(*reply), bytesOf(*reply));
        };
        // The last reply says more wait but brings none: asking again would never end.
        ScriptedPeer peer({versionReply("0.1.32"), hostReply(4), progressReply(5, 2, true),
                           progressReply(4, 1, true), progressReply(3, 0, true), progressReply(2, 9, false)});
        // Trace: (5,2,more) gives frames 50 and 51, then (4,1,more) gives frame 40, then
        // (3,0,more) brings no errors, so polling stops there. The fourth answer is never
        // requested.
        ClientOnThread c;
        QVERIFY(handshake(c, peer.port()));
        emit c.exportProgressRequestSend();
        QTRY_COMPARE(c.count("requestEnded"), 1);
        QCOMPARE(c.events,
                 (QStringList{"connectionReply 1", "requestStarted", "exportProgressReply", "requestEnded"}));
        // jobsLeft comes from the last answer taken, the empty one with 3, and not from the unread
        // fourth.
        QCOMPARE(c.exportProgress.jobsLeft, uint64_t{3});
        std::vector<std::string> sources;
        for (const auto& error : c.exportErrors) {
            sources.push_back(tessel::readText(error.source));
        }
        QCOMPARE(sources, (std::vector<std::string>{"frame 50", "frame 51", "frame 40"}));
        // Five requests reached the peer: version, host and three progress requests.
        QCOMPARE(testing_support::splitRequests(peer.received()).size(), std::size_t{5});
    }

    void anEmptyMessageReplyThatSaysMoreEndsThePoll() {
        auto none = std::make_unique<SystemMessageResponseInfo>();
        none->moreAvailable = true;
        ScriptedPeer peer({versionReply("0.1.32"), hostReply(4), statusReply(),
                           ScriptedPeer::reply(tessel::SUCCESS, sizeof(*none), bytesOf(*none)),
                           statusReply()});
        ClientOnThread c;
        QVERIFY(handshake(c, peer.port()));
        emit c.updateSystemStatusRequestSend();
        QTRY_COMPARE(c.count("requestEnded"), 1);
        QCOMPARE(c.lost.size(), 0);
        QCOMPARE(testing_support::splitRequests(peer.received()).size(), std::size_t{4});
    }

    void directoriesAreDeletedInPiecesOf24() {
        ClientTestServer server;
        QVERIFY(server.ready());
        RecordingRelay relay(server.port());
        testing_support::TempDir scratch;
        // 30 directories, each with a subdirectory, so that the deletion has contents to remove.
        std::vector<tessel::DeletePathRequestInfo> requests(30);
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const fs::path dir = scratch.path() / ("take_" + std::to_string(i));
            fs::create_directories(dir / "inner");
            GeneralUtility::CopyStringToCharArray(dir.string(), requests[i].path);
        }
        ClientOnThread c;
        QVERIFY(handshake(c, relay.port()));
        emit c.deleteDirectoriesRequestSend(requests);
        QTRY_COMPARE_WITH_TIMEOUT(c.count("requestEnded"), 1, 10000);
        // 30 paths go out as 24 then 6, so two DELETE_DIRECTORIES requests.
        QCOMPARE(requestsOf(relay, DELETE_DIRECTORIES).size(), std::size_t{2});
        QCOMPARE(c.deleted.size(), std::size_t{30});
        for (std::size_t i = 0; i < requests.size(); ++i) {
            // Each result is matched to its request by position, so the pieces' answers are
            // reported back in the order the paths were given.
            QCOMPARE(tessel::readText(c.deleted[i].path), tessel::readText(requests[i].path));
            QCOMPARE(c.deleted[i].error, tessel::SUCCESS);
            // fs::is_empty throws for a missing path, so this expects each directory to remain,
            // emptied of its inner folder.
            QVERIFY(fs::is_empty(tessel::readText(requests[i].path)));
        }

        // Nothing to delete: nothing goes out.
        emit c.deleteDirectoriesRequestSend({});
        // An empty list still gets a requestStarted/requestEnded bracket, and the reply comes back
        // empty without a request going out.
        QTRY_COMPARE(c.count("requestEnded"), 2);
        QVERIFY(c.deleted.empty());
        QCOMPARE(requestsOf(relay, DELETE_DIRECTORIES).size(), std::size_t{2});
    }

    void broadcastGoesOutInPiecesOf26() {
        ClientTestServer server;
        QVERIFY(server.ready());
        RecordingRelay relay(server.port());
        ClientOnThread c;
        QVERIFY(handshake(c, relay.port()));
        // A fresh server knows its cameras after its first discovery pass.
        std::vector<tessel::OpenCameraRequestInfo> opens(2);
        opens[0].serial = kFirst;
        opens[1].serial = kSecond;
        const auto bothOpen = [&] {
            return c.opened.size() == 2 && std::all_of(c.opened.begin(), c.opened.end(), [](const auto& r) {
                       return r.result.error == tessel::SUCCESS;
                   });
        };
        // At most 100 attempts. Each one waits for its own reply, so attempts never overlap; the
        // loop stops as soon as both cameras open with SUCCESS.
        for (int attempt = 0; attempt < 100 && !bothOpen(); ++attempt) {
            const int before = c.count("cameraListOpenReply");
            emit c.cameraListOpenRequestSend(opens);
            QTRY_COMPARE_WITH_TIMEOUT(c.count("cameraListOpenReply"), before + 1, 10000);
            // The server's open retries pace: it answers before its discovery lists the cameras.
            QTest::qWait(100);
        }
        QVERIFY(bothOpen());

        // The frame rate renames the exposure's range and its mHz twin; the width the offset's range and
        // the payload.
        std::vector<tessel::CAMERA_PARAMETER> parameters(26, uintParameter("FrameRate", 50));
        // 26 FrameRate entries followed by 4 Width entries make 30, which the client sends as one
        // piece of 26 and one of 4.
        parameters.insert(parameters.end(), 4, uintParameter("Width", 960));
        const std::vector<tessel::serial_id_t> serials = {kFirst, kSecond, kUnknown};
        emit c.broadcastParametersRequestSend(serials, parameters);
        QTRY_VERIFY_WITH_TIMEOUT(c.events.contains("broadcastParametersReply 1"), 10000);

        const auto sent = requestsOf(relay, SET_PARAMETERS_BROADCAST);
        QCOMPARE(sent.size(), std::size_t{2});
        std::vector<std::size_t> pieceSizes;
        for (const auto& request : sent) {
            // The record is copied from the recorded body byte for byte, so the body size must
            // match the struct exactly first.
            auto record = std::make_unique<BroadcastParametersRequestInfo>();
            QCOMPARE(request.body.size(), sizeof(*record));
            std::memcpy(static_cast<void*>(record.get()), request.body.data(), sizeof(*record));
            // Every piece carries the full camera list, all three serials.
            QCOMPARE(record->cameras.size(), std::size_t{3});
            pieceSizes.push_back(record->parameters.size());
        }
        QCOMPARE(pieceSizes, (std::vector<std::size_t>{26, 4}));

        QCOMPARE(c.cameras.size(), std::size_t{3});
        const std::vector<std::string> renamed = {"OffsetX", "PayloadSize", "Exposure", "FrameRatemHz"};
        for (const auto serial : {kFirst, kSecond}) {
            const auto& answer = c.cameras.at(serial);
            QVERIFY(answer.success);
            // Each camera is answered once across both pieces, with the count of all 30 parameters
            // and the combined renamed names in this order.
            QCOMPARE(answer.times, 1);
            QCOMPARE(answer.parameterCount, 30);
            QCOMPARE(answer.invalid, renamed);
        }
        // The unknown serial fails and lists no renamed parameters.
        QVERIFY(!c.cameras.at(kUnknown).success);
        QVERIFY(c.cameras.at(kUnknown).invalid.empty());

        // No parameters: nothing goes out, and every camera is answered true.
        c.cameras.clear();
        emit c.broadcastParametersRequestSend(serials, {});
        // This is the second true broadcast reply; the request count below stays at 2.
        QTRY_COMPARE(c.count("broadcastParametersReply 1"), 2);
        QCOMPARE(requestsOf(relay, SET_PARAMETERS_BROADCAST).size(), std::size_t{2});
        QCOMPARE(c.cameras.size(), std::size_t{3});
        for (const auto& [serial, answer] : c.cameras) {
            QVERIFY(answer.success && answer.invalid.empty() && answer.parameterCount == 0);
        }

        // A camera listed after the 64 a request carries never got the parameters.
        std::vector<tessel::serial_id_t> crowd;
        // Serials 1 to 64 fill the cameras a request can carry, so kFirst lands 65th. All 65 are
        // answered, but kFirst is answered as failed.
        for (tessel::serial_id_t serial = 1; serial <= 64; ++serial) {
            crowd.push_back(serial);
        }
        crowd.push_back(kFirst);
        c.cameras.clear();
        emit c.broadcastParametersRequestSend(crowd, {uintParameter("FrameRate", 50)});
        QTRY_COMPARE_WITH_TIMEOUT(c.count("broadcastParametersReply 1"), 3, 10000);
        QCOMPARE(c.cameras.size(), std::size_t{65});
        QVERIFY(!c.cameras.at(kFirst).success);
    }

    void theServerKilledInTheMiddleOfASlot() {
        ClientTestServer server;
        QVERIFY(server.ready());
        ClientOnThread c;
        QVERIFY(handshake(c, server.port()));
        vela::PlaybackReceiver* receiver = c.client()->playbackReceiver();
        vela::RecieveStartResult started;
        // Runs start on the client's thread and blocks until it returns, so `started` is filled
        // before the checks.
        QMetaObject::invokeMethod(
            c.client(),
            [&] {
                started = receiver->start({"127.0.0.1", 64, 64});
            },
            Qt::BlockingQueuedConnection);
        QCOMPARE(started.error, 0);
        // A header-only frame waiting in the receiver: its queue empties only when its thread ends.
        tessel::CUdpComm socket;
        // A local UDP socket aimed at the port the receiver reported, used to feed it a frame by
        // hand.
        QCOMPARE(socket.open("127.0.0.1", started.port, 0), tessel::SUCCESS);
        THUMBNAIL_HEADER header;
        socket.send(&header, sizeof(header));
        // The header alone is enough for the receiver to hold one waiting entry.
        QTRY_COMPARE(receiver->waitingCount(), std::size_t{1});

        // With the server process gone, the next request finds the connection dead; the request is
        // still bracketed by started and ended.
        server.process().kill();
        emit c.updateSystemStatusRequestSend();
        QTRY_COMPARE_WITH_TIMEOUT(c.count("requestEnded"), 1, 10000);
        QCOMPARE(c.events,
                 (QStringList{"connectionReply 1", "requestStarted", "connectionLost", "requestEnded"}));
        QCOMPARE(c.lost.size(), 1);
        QVERIFY2(c.lost[0].startsWith("Connection error: "), qPrintable(c.lost[0]));
        // Losing the connection cleared the frame that was waiting in the receiver.
        QCOMPARE(receiver->waitingCount(), std::size_t{0});
        socket.send(&header, sizeof(header));
        // Bytes after the loss must not be taken: a moment for them to arrive.
        QTest::qWait(200);
        // Still zero after a datagram sent after the loss, so the receiver no longer takes input.
        QCOMPARE(receiver->waitingCount(), std::size_t{0});
    }
};

LUMORA_QTEST_MAIN(RemoteServerClientTest)
#include "RemoteServerClientTest.moc"
