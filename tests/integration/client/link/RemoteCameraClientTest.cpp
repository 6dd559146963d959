// A camera client sharing its server client's connection on a request thread, driven by queued calls as the
// camera model drives it: against the real server with simulated cameras (through a recording relay where
// the bytes matter), and against a scripted peer for a parameter list that breaks off.

#include "CameraOnThread.h"
#include "LinkTestHelpers.h"

#include "ClientTestServer.h"
#include "RecordingRelay.h"
#include "ScriptedPeer.h"
#include "TestEnvironment.h"

#include "tessel/GeneralUtility.h"
#include "tessel/Protocol.h"

#include <opencv2/core.hpp>

#include <QUdpSocket>
#include <QtTest>

#include <cstring>
#include <memory>

using testing_support::ClientTestServer;
using testing_support::RecordingRelay;
using testing_support::ScriptedPeer;
using vela::ParameterBroadcast;
using vela::RemoteCameraClient;
using vela::test::acceptedHandshake;
using vela::test::bytesOf;
using vela::test::CameraOnThread;
using vela::test::requestsOf;
using vela::test::uintParameter;

namespace {

// The default rig's first camera: Mono8, 1920 x 1200.
constexpr tessel::serial_id_t kSerial = 21000101;
const QHostAddress kLoopback(QStringLiteral("127.0.0.1"));

// The reply signal of the last request: the event before its requestEnded.
QString lastAnswer(const CameraOnThread& c) {
    return c.events.size() < 2 ? QString() : c.events.at(c.events.size() - 2);
}

bool connectTo(CameraOnThread& c, uint16_t port) {
    const int before = c.count("connectionReply 1");
    QMetaObject::invokeMethod(c.server(), "connectionRequest", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("127.0.0.1")), Q_ARG(int, port),
                              Q_ARG(QString, QStringLiteral("0.1.32")));
    return QTest::qWaitFor([&] { return c.count("connectionReply 1") == before + 1; }, 10000);
}

// Calls a slot of the camera client on its thread and waits for the request's end.
template <class... Args> bool request(CameraOnThread& c, const char* slot, Args... args) {
    const int before = c.count("requestEnded");
    QMetaObject::invokeMethod(c.camera(), slot, Qt::QueuedConnection, args...);
    return QTest::qWaitFor([&] { return c.count("requestEnded") == before + 1; }, 10000);
}

// A fresh server knows its cameras after its first discovery pass.
bool openCamera(CameraOnThread& c) {
    tessel::OpenCameraRequestInfo open;
    open.serial = kSerial;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!request(c, "openRequest", Q_ARG(tessel::OpenCameraRequestInfo, open))) {
            return false;
        }
        if (lastAnswer(c) == QStringLiteral("openReply %1").arg(tessel::SUCCESS)) {
            return true;
        }
        // The open's retry pace: a fresh server knows the camera after its first discovery.
        QTest::qWait(100);
    }
    return false;
}

// A scripted peer's answer to the open of a 64 x 48 camera.
tessel::OpenCameraResponseInfo openedAnswer() {
    tessel::OpenCameraResponseInfo opened;
    opened.result.error = tessel::SUCCESS;
    opened.serial = kSerial;
    opened.maxHeight = 48;
    opened.maxWidth = 64;
    return opened;
}

bool portIsFree(uint16_t port) {
    QUdpSocket probe;
    return probe.bind(QHostAddress::LocalHost, port);
}

bool waitImage(RemoteCameraClient* camera) {
    return QTest::qWaitFor(
        [&] {
            cv::Mat image;
            int32_t frameId = -1, exponent = -1;
            THUMBNAIL_OVERLAY overlay;
            return camera->thumbnailReceiver().takeImage(image, frameId, exponent, overlay);
        },
        5000);
}

} // namespace

class RemoteCameraClientTest : public QObject {
    Q_OBJECT

private slots:
    void liveImagesFollowTheOpenState() {
        ClientTestServer server;
        QVERIFY(server.ready());
        RecordingRelay relay(server.port());
        CameraOnThread c(kSerial);
        QVERIFY(connectTo(c, relay.port()));

        // Not opened: answered false once, nothing sent.
        QVERIFY(request(c, "startThumbnailRequest", Q_ARG(QHostAddress, kLoopback), Q_ARG(int, 2),
                        Q_ARG(int, 10)));
        QCOMPARE(c.events.mid(1), (QStringList{"requestStarted", "startThumbnailReply 0", "requestEnded"}));
        QVERIFY(requestsOf(relay.clientBytes(), START_THUMBNAIL).empty());

        QVERIFY(openCamera(c));
        tessel::StreamingRequestInfo streaming;
        streaming.serial = kSerial;
        QVERIFY(request(c, "startStreamingRequest", Q_ARG(tessel::StreamingRequestInfo, streaming)));
        QCOMPARE(lastAnswer(c), QStringLiteral("startStreamingReply 0"));
        QVERIFY(request(c, "startThumbnailRequest", Q_ARG(QHostAddress, kLoopback), Q_ARG(int, 2),
                        Q_ARG(int, 10)));
        QCOMPARE(lastAnswer(c), QStringLiteral("startThumbnailReply 1"));
        // The request carried the receiver's own port: its images arrive.
        const auto sent = requestsOf(relay.clientBytes(), START_THUMBNAIL);
        QCOMPARE(sent.size(), std::size_t{1});
        StartThumbnailRequestInfo thumbnail;
        QCOMPARE(sent[0].body.size(), sizeof(thumbnail));
        std::memcpy(&thumbnail, sent[0].body.data(), sizeof(thumbnail));
        QCOMPARE(thumbnail.serial, kSerial);
        QCOMPARE(thumbnail.sizeFactor, 2);
        QVERIFY(thumbnail.udpPort != 0);
        QVERIFY(waitImage(c.camera()));

        // The stop of the stream ends the receiver: its port is free again.
        QVERIFY(!portIsFree(thumbnail.udpPort));
        QVERIFY(request(c, "stopStreamingRequest"));
        QCOMPARE(lastAnswer(c), QStringLiteral("stopStreamingReply 1"));
        QVERIFY(portIsFree(thumbnail.udpPort));

        // Closed, the camera takes no thumbnails until opened again.
        QVERIFY(request(c, "closeRequest"));
        QCOMPARE(lastAnswer(c), QStringLiteral("closeReply 1"));
        QVERIFY(request(c, "startThumbnailRequest", Q_ARG(QHostAddress, kLoopback), Q_ARG(int, 2),
                        Q_ARG(int, 10)));
        QCOMPARE(lastAnswer(c), QStringLiteral("startThumbnailReply 0"));
        QCOMPARE(requestsOf(relay.clientBytes(), START_THUMBNAIL).size(), std::size_t{1});
    }

    void parametersGoInPiecesAndComeBackInOrder() {
        ClientTestServer server;
        QVERIFY(server.ready());
        RecordingRelay relay(server.port());
        CameraOnThread c(kSerial);
        QVERIFY(connectTo(c, relay.port()));
        QVERIFY(openCamera(c));

        // 26 frame rates, then a width: two requests, the second's renamed names first.
        QList<tessel::CAMERA_PARAMETER> parameters;
        for (int i = 0; i < 26; ++i) {
            parameters << uintParameter("FrameRate", 50);
        }
        parameters << uintParameter("Width", 960);
        QVERIFY(request(c, "setParameterListRequest", Q_ARG(QList<tessel::CAMERA_PARAMETER>, parameters)));
        QCOMPARE(lastAnswer(c), QStringLiteral("setParameterListReply 1 27"));
        std::vector<std::size_t> pieces;
        for (const auto& sent : requestsOf(relay.clientBytes(), SET_PARAMETERS)) {
            auto record = std::make_unique<SetParametersRequestInfo>();
            std::memcpy(static_cast<void*>(record.get()), sent.body.data(), sizeof(*record));
            pieces.push_back(record->parameters.size());
        }
        QCOMPARE(pieces, (std::vector<std::size_t>{26, 1}));
        QCOMPARE(c.invalid, (std::vector<std::string>{"OffsetX", "PayloadSize", "Exposure", "FrameRatemHz"}));

        // Nothing to set: nothing sent, answered true.
        QVERIFY(request(c, "setParameterListRequest",
                        Q_ARG(QList<tessel::CAMERA_PARAMETER>, QList<tessel::CAMERA_PARAMETER>{})));
        QCOMPARE(lastAnswer(c), QStringLiteral("setParameterListReply 1 0"));
        QVERIFY(c.invalid.empty());
        QCOMPARE(requestsOf(relay.clientBytes(), SET_PARAMETERS).size(), std::size_t{2});

        // A name the camera lacks: false and the default parameter.
        QVERIFY(request(c, "getParameterRequest", Q_ARG(QString, QStringLiteral("NoSuchParameter"))));
        QCOMPARE(lastAnswer(c), QStringLiteral("getParameterReply 0"));
        QCOMPARE(c.parameters.front().dataType, -1);
        QCOMPARE(c.parameters.front().name[0], '\0');
        QVERIFY(request(c, "getParameterRequest", Q_ARG(QString, QStringLiteral("Width"))));
        QCOMPARE(lastAnswer(c), QStringLiteral("getParameterReply 1"));
        QCOMPARE(QString(c.parameters.front().name), QStringLiteral("Width"));

        // Known names are kept in order, unknown ones skipped, over pieces of 26.
        QStringList names;
        for (int i = 0; i < 26; ++i) {
            names << QStringLiteral("Height");
        }
        names << QStringLiteral("NoSuchParameter") << QStringLiteral("Width");
        QVERIFY(request(c, "getParameterListRequest", Q_ARG(QStringList, names)));
        QCOMPARE(lastAnswer(c), QStringLiteral("getParameterListReply 27"));
        QCOMPARE(QString(c.parameters.back().name), QStringLiteral("Width"));
        // Two single names above, then two pieces.
        QCOMPARE(requestsOf(relay.clientBytes(), GET_PARAMETERS).size(), std::size_t{4});

        // The full list: the records that followed the reply on the wire, in their order.
        QVERIFY(request(c, "fullParameterListRequest",
                        Q_ARG(vela::ParameterBroadcast, ParameterBroadcast::GROUP_BROADCAST)));
        const auto requests = testing_support::splitRequests(relay.clientBytes());
        const auto replies = testing_support::splitReplies(relay.serverBytes(), requests);
        QCOMPARE(requests.back().type, static_cast<int32_t>(GET_PARAMETER_LIST));
        const auto& raw = replies.back().raw;
        QVERIFY(!raw.empty());
        QCOMPARE(
            lastAnswer(c),
            QStringLiteral("fullParameterListReply %1 2").arg(raw.size() / sizeof(tessel::CAMERA_PARAMETER)));
        for (int i = 0; i < c.parameters.size(); ++i) {
            QCOMPARE(std::memcmp(&c.parameters[i], raw.data() + i * sizeof(tessel::CAMERA_PARAMETER),
                                 sizeof(tessel::CAMERA_PARAMETER)),
                     0);
        }
        QVERIFY(c.lost.isEmpty());
    }

    // A close the server refuses still leaves the camera not opened.
    void aRefusedCloseStillClosesTheCamera() {
        auto answers = acceptedHandshake();
        answers.push_back(ScriptedPeer::reply(tessel::SUCCESS, sizeof(tessel::OpenCameraResponseInfo),
                                              bytesOf(openedAnswer())));
        answers.push_back(ScriptedPeer::reply(tessel::GENERAL, 1, {0}));
        ScriptedPeer peer(answers);
        CameraOnThread c(kSerial);
        QVERIFY(connectTo(c, peer.port()));
        QVERIFY(openCamera(c));
        QVERIFY(request(c, "closeRequest"));
        QCOMPARE(lastAnswer(c), QStringLiteral("closeReply 0"));
        QVERIFY(request(c, "startThumbnailRequest", Q_ARG(QHostAddress, kLoopback), Q_ARG(int, 2),
                        Q_ARG(int, 10)));
        QCOMPARE(lastAnswer(c), QStringLiteral("startThumbnailReply 0"));
        QVERIFY(requestsOf(peer.received(), START_THUMBNAIL).empty());
        QCOMPARE(c.count("connectionLost"), 0);
    }

    // The receiver goes before the stop request, so a stop that breaks the connection still ends it.
    void aFailedStreamStopStillEndsTheReceiver() {
        auto answers = acceptedHandshake();
        answers.push_back(ScriptedPeer::reply(tessel::SUCCESS, sizeof(tessel::OpenCameraResponseInfo),
                                              bytesOf(openedAnswer())));
        answers.push_back(ScriptedPeer::reply(tessel::SUCCESS, 1, {0}));
        ScriptedPeer peer(answers);
        CameraOnThread c(kSerial);
        QVERIFY(connectTo(c, peer.port()));
        QVERIFY(openCamera(c));
        QVERIFY(request(c, "startThumbnailRequest", Q_ARG(QHostAddress, kLoopback), Q_ARG(int, 2),
                        Q_ARG(int, 10)));
        QCOMPARE(lastAnswer(c), QStringLiteral("startThumbnailReply 1"));
        const auto sent = requestsOf(peer.received(), START_THUMBNAIL);
        QCOMPARE(sent.size(), std::size_t{1});
        StartThumbnailRequestInfo thumbnail;
        std::memcpy(&thumbnail, sent.back().body.data(), sizeof(thumbnail));
        QVERIFY(!portIsFree(thumbnail.udpPort));

        QVERIFY(request(c, "stopStreamingRequest"));
        QCOMPARE(c.events.mid(c.events.size() - 3),
                 (QStringList{"requestStarted", "connectionLost", "requestEnded"}));
        QVERIFY(portIsFree(thumbnail.udpPort));
    }

    // A list whose records break off, or whose count no camera has, leaves the stream out of step: it is a
    // lost connection, and the next connection is read correctly.
    void aBrokenParameterListIsALostConnection_data() {
        QTest::addColumn<uint32_t>("count");
        QTest::addColumn<int>("recordsSent");
        QTest::newRow("records break off") << 3u << 1;
        QTest::newRow("count beyond bound") << RemoteCameraClient::kMaxFullParameterCount + 1 << 0;
    }

    void aBrokenParameterListIsALostConnection() {
        QFETCH(uint32_t, count);
        QFETCH(int, recordsSent);
        std::vector<uint8_t> list = ScriptedPeer::reply(tessel::SUCCESS, 4, bytesOf(count));
        for (int i = 0; i < recordsSent; ++i) {
            const auto record = bytesOf(uintParameter("Width", 960));
            list.insert(list.end(), record.begin(), record.end());
        }
        auto answers = acceptedHandshake();
        answers.push_back(list);
        ScriptedPeer peer(answers);
        CameraOnThread c(kSerial);
        QVERIFY(connectTo(c, peer.port()));
        QVERIFY(request(c, "fullParameterListRequest",
                        Q_ARG(vela::ParameterBroadcast, ParameterBroadcast::ALL_BROADCAST)));
        QCOMPARE(c.events.mid(1), (QStringList{"requestStarted", "connectionLost", "requestEnded"}));
        QVERIFY(c.lost.front().startsWith("Connection error: "));

        ClientTestServer server;
        QVERIFY(server.ready());
        QVERIFY(connectTo(c, server.port()));
        QVERIFY(openCamera(c));
        QVERIFY(request(c, "fullParameterListRequest",
                        Q_ARG(vela::ParameterBroadcast, ParameterBroadcast::NO_BROADCAST)));
        QVERIFY(lastAnswer(c).startsWith("fullParameterListReply "));
        QVERIFY(c.parameters.size() > 10);
        QVERIFY(request(c, "getParameterRequest", Q_ARG(QString, QStringLiteral("Width"))));
        QCOMPARE(lastAnswer(c), QStringLiteral("getParameterReply 1"));
        QCOMPARE(c.count("connectionLost"), 1);
    }
};

LUMORA_QTEST_MAIN(RemoteCameraClientTest)
#include "RemoteCameraClientTest.moc"
