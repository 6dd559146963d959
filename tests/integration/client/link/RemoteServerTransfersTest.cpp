// The server client's file transfers, recorded frames and playback requests on its request thread, against
// the real server (through a recording relay where the bytes matter) and a scripted peer for answers the
// real server gives only on a full disk or a broken stream.

#include "ClientOnThread.h"
#include "LinkTestHelpers.h"
#include "SampleRecording.h"
#include "ThumbnailBuffer.h"

#include "ClientTestServer.h"
#include "RecordingRelay.h"
#include "ScriptedPeer.h"
#include "TempDir.h"
#include "TestEnvironment.h"

#include "tessel/GeneralUtility.h"
#include "tessel/Protocol.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <QElapsedTimer>
#include <QUrl>
#include <QtTest>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

using testing_support::ClientTestServer;
using testing_support::RecordingRelay;
using testing_support::ScriptedPeer;
using testing_support::TempDir;
using vela::RemoteServerClient;
using vela::test::acceptedHandshake;
using vela::test::bytesOf;
using vela::test::ClientOnThread;
using vela::test::requestsOf;
using vela::test::SampleRecording;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> readAll(const fs::path& path) {
    // Reads the whole file as bytes; a missing path yields an empty vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The answers of the slots under test, recorded on the test's thread.
struct Answers : QObject {
    // Each handler uses c as its context object, and each first appends a tag to c.events that
    // call() matches by prefix, then keeps the payload in a field for later checks.
    explicit Answers(ClientOnThread& c) {
        RemoteServerClient* client = c.client();
        connect(client, &RemoteServerClient::fileTransferReply, &c,
                [&c, this](bool success, std::string local, std::string remote) {
                    c.events << QStringLiteral("fileTransferReply %1").arg(success);
                    localPath = local;
                    serverPath = remote;
                });
        connect(client, &RemoteServerClient::firmwareUpdateReply, &c,
                [&c, this](tessel::FirmwareUpdateResponseInfo response) {
                    c.events << QStringLiteral("firmwareUpdateReply");
                    // Cleared first, so results from an earlier update never mix with this one.
                    updateResults.clear();
                    for (const tessel::ResponseInfo& entry : response.results) {
                        updateResults.emplace_back(entry.serial, entry.error);
                    }
                });
        connect(client, &RemoteServerClient::loadXmlReply, &c,
                [&c](bool success, std::vector<tessel::serial_id_t> cameras, std::string) {
                    c.events << QStringLiteral("loadXmlReply %1 %2").arg(success).arg(cameras.size());
                });
        connect(client, &RemoteServerClient::uploadPluginReply, &c, [&c, this](tessel::Result result) {
            c.events << QStringLiteral("uploadPluginReply %1").arg(result.error);
            uploadMessage = result.message;
        });
        connect(
            client, &RemoteServerClient::getRecordedFrameReply, &c,
            [&c, this](bool success, std::shared_ptr<vela::CThumbnailBuffer> buffer) {
                // The second number is 1 only when a buffer came with the reply, so "1 1" means a
                // frame arrived and "0 0" means none did.
                c.events << QStringLiteral("getRecordedFrameReply %1 %2").arg(success).arg(buffer != nullptr);
                frame = std::move(buffer);
            });
        connect(client, &RemoteServerClient::startPlaybackReply, &c, [&c](bool success, uint startFrame) {
            c.events << QStringLiteral("startPlaybackReply %1 %2").arg(success).arg(startFrame);
        });
        connect(client, &RemoteServerClient::stopPlaybackReply, &c,
                [&c](bool success) { c.events << QStringLiteral("stopPlaybackReply %1").arg(success); });
        connect(
            client, &RemoteServerClient::setPlaybackParametersReply, &c,
            [&c, this](bool success, uint session, int startFrame) {
                c.events << QStringLiteral("setPlaybackParametersReply %1 %2").arg(success).arg(startFrame);
                // Kept so that later skip requests can name the session the server opened.
                playSession = session;
            });
        connect(client, &RemoteServerClient::playbackLoopReply, &c,
                [&c](bool success) { c.events << QStringLiteral("playbackLoopReply %1").arg(success); });
        connect(client, &RemoteServerClient::skipToSessionReply, &c, [&c](uint session, int first) {
            c.events << QStringLiteral("skipToSessionReply %1 %2").arg(session).arg(first);
        });
        connect(client, &RemoteServerClient::skipToSessionAndFrameReply, &c, [&c](uint session, int found) {
            c.events << QStringLiteral("skipToSessionAndFrameReply %1 %2").arg(session).arg(found);
        });
    }

    std::string localPath, serverPath, uploadMessage;
    // Pairs of camera serial and error from the results, in the order they arrive.
    std::vector<std::pair<tessel::serial_id_t, tessel::Error>> updateResults; // of the last update answer
    std::shared_ptr<vela::CThumbnailBuffer> frame;
    uint playSession = 0;
};

bool connectTo(ClientOnThread& c, uint16_t port) {
    // Waits only for an accepted handshake; a rejection or a loss runs to the 10 s timeout and
    // returns false.
    emit c.connectionRequestSend(QStringLiteral("127.0.0.1"), port, QStringLiteral("0.1.32"));
    return QTest::qWaitFor([&] { return c.events.contains("connectionReply 1"); }, 10000);
}

// Calls a slot on the request thread and waits until an answer starting with `answer` arrived.
template <class... Args>
QString call(ClientOnThread& c, const char* slot, const QString& answer, Args... args) {
    // Only events after this index are searched, so answers left over from earlier calls are never
    // matched.
    const int before = static_cast<int>(c.events.size());
    // The slot is looked up by name on the client and queued to its thread; args are Q_ARG
    // wrappers.
    QMetaObject::invokeMethod(c.client(), slot, Qt::QueuedConnection, args...);
    QString found;
    (void)QTest::qWaitFor(
        [&] {
            for (int i = before; i < c.events.size(); ++i) {
                // A lost connection also ends the wait and is returned instead of the answer, so
                // tests can expect "connectionLost".
                if (c.events[i].startsWith(answer) || c.events[i] == "connectionLost") {
                    found = c.events[i];
                    return true;
                }
            }
            return false;
        },
        15000);
    // Empty when nothing matched within 15 s, which fails any comparison against a real answer.
    return found;
}

// A firmware update of one camera; true once the request ended.
bool updateFirmware(ClientOnThread& c, const QUrl& file) {
    const int ended = c.count("requestEnded");
    // Always one camera, 21000101, with a default update type; only the file differs between
    // callers.
    QMetaObject::invokeMethod(c.client(), "firmwareUpdateRequest", Qt::QueuedConnection,
                              Q_ARG(std::vector<tessel::serial_id_t>, {21000101}),
                              Q_ARG(tessel::FirmwareUpdateType, tessel::FirmwareUpdateType{}),
                              Q_ARG(QUrl, file));
    // The wait ends on exactly one more requestEnded than before the call.
    return QTest::qWaitFor([&] { return c.count("requestEnded") == ended + 1; }, 10000);
}

} // namespace

class RemoteServerTransfersTest : public QObject {
    Q_OBJECT

private slots:
    void aFileArrivesWholeAtTheServerPath() {
        ClientTestServer server;
        QVERIFY(server.ready());
        RecordingRelay relay(server.port());
        ClientOnThread c;
        Answers a(c);
        QVERIFY(connectTo(c, relay.port()));
        TempDir dir;
        // 10 KiB of pseudo-random bytes from a fixed seed, so every run sends the same content.
        std::vector<uint8_t> bytes(10 * 1024);
        std::mt19937 random(7);
        for (auto& b : bytes) {
            b = static_cast<uint8_t>(random());
        }
        const fs::path local = dir.path() / "settings.xml";
        std::ofstream(local, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

        const std::vector<tessel::serial_id_t> cameras = {21000101, 21000102};
        // loadXml first transfers the file; "1 2" means success and both cameras in the answer.
        QCOMPARE(call(c, "loadXmlRequest", "loadXmlReply", Q_ARG(std::vector<tessel::serial_id_t>, cameras),
                      Q_ARG(QUrl, QUrl::fromLocalFile(QString::fromStdString(local.string())))),
                 QStringLiteral("loadXmlReply 1 2"));
        QVERIFY(c.events.contains("fileTransferReply 1"));
        QCOMPARE(a.localPath, local.string());
        QVERIFY(!a.serverPath.empty());
        // The server runs on this host, so the path it stored the file at can be read back and
        // compared byte for byte.
        QCOMPARE(readAll(a.serverPath), bytes);

        const auto sent = requestsOf(relay.clientBytes(), TRANSFER_FILE);
        QCOMPARE(sent.size(), std::size_t{1});
        FileTransferInfo info;
        // The transfer header is the first bytes of the request body.
        std::memcpy(&info, sent[0].body.data(), sizeof(info));
        QCOMPARE(info.size, uint64_t{bytes.size()});
        // Only the file's name goes out, not its local directory.
        QCOMPARE(QString(info.fileName), QStringLiteral("settings.xml"));
        QCOMPARE(info.checksum, GeneralUtility::Adler32(bytes));
    }

    // Nothing to send: no request goes out, and the plug-in upload says which file failed.
    void anUnreadableFileSendsNothing_data() {
        QTest::addColumn<bool>("exists");
        // Both rows leave nothing to send: one file does not exist, the other has zero bytes.
        QTest::newRow("missing") << false;
        QTest::newRow("empty") << true;
    }

    void anUnreadableFileSendsNothing() {
        QFETCH(bool, exists);
        ClientTestServer server;
        QVERIFY(server.ready());
        RecordingRelay relay(server.port());
        ClientOnThread c;
        Answers a(c);
        QVERIFY(connectTo(c, relay.port()));
        TempDir dir;
        const fs::path local = dir.path() / "plugin.so";
        if (exists) {
            // Constructing the stream creates the file empty; it closes at once.
            std::ofstream{local};
        }
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(local.string()));
        QCOMPARE(call(c, "uploadPluginRequest", "uploadPluginReply", Q_ARG(QUrl, url)),
                 QStringLiteral("uploadPluginReply %1").arg(tessel::GENERAL));
        // The first event is the handshake. The failed transfer is answered inside the upload's
        // request bracket, before the upload reply.
        QCOMPARE(c.events.mid(1),
                 (QStringList{"requestStarted", "fileTransferReply 0",
                              QStringLiteral("uploadPluginReply %1").arg(tessel::GENERAL), "requestEnded"}));
        QCOMPARE(a.localPath, local.string());
        QCOMPARE(a.serverPath, std::string());
        // The upload message names the local path that failed.
        QCOMPARE(a.uploadMessage, "Failed to transfer '" + local.string() + "'");

        // A firmware update whose file did not go asks nothing more, and answers its camera as failed.
        QVERIFY(updateFirmware(c, url));
        // The update is still answered once, and its one camera gets GENERAL.
        QCOMPARE(c.count("firmwareUpdateReply"), 1);
        QCOMPARE(a.updateResults,
                 (std::vector<std::pair<tessel::serial_id_t, tessel::Error>>{{21000101, tessel::GENERAL}}));
        // The second failed transfer comes from the firmware update.
        QCOMPARE(c.count("fileTransferReply 0"), 2);
        // Neither failure put a transfer or an update start on the wire.
        QVERIFY(requestsOf(relay.clientBytes(), TRANSFER_FILE).empty());
        QVERIFY(requestsOf(relay.clientBytes(), FIRMWARE_UPDATE_START).empty());
    }

    void anUploadedPluginIsListed() {
        ClientTestServer server;
        QVERIFY(server.ready());
        ClientOnThread c;
        Answers a(c);
        QVERIFY(connectTo(c, server.port()));
        QCOMPARE(call(c, "uploadPluginRequest", "uploadPluginReply",
                      Q_ARG(QUrl, QUrl::fromLocalFile(QStringLiteral(LMP_EXAMPLE_PLUGIN_PATH)))),
                 QStringLiteral("uploadPluginReply %1").arg(tessel::SUCCESS));
        emit c.getPluginsRequestSend();
        QTRY_VERIFY_WITH_TIMEOUT(c.events.contains("getPluginsReply 1"), 10000);
    }

    // The server could not store the file: the transfer failed, no update is asked for, and the cameras
    // are answered that theirs did not start.
    void aTransferTheServerCouldNotStoreEndsThere() {
        auto answers = acceptedHandshake();
        // After the handshake, the peer answers the transfer with FILE_IO, as a server with a full
        // disk would.
        answers.push_back(ScriptedPeer::reply(tessel::FILE_IO, 1, {0}));
        ScriptedPeer peer(answers);
        ClientOnThread c;
        Answers a(c);
        QVERIFY(connectTo(c, peer.port()));
        TempDir dir;
        const fs::path local = dir.path() / "firmware.bin";
        std::ofstream(local, std::ios::binary) << "firmware";
        QVERIFY(updateFirmware(c, QUrl::fromLocalFile(QString::fromStdString(local.string()))));
        // Without a stored file the update ends at the transfer, and the camera is answered in
        // firmwareUpdateReply.
        QCOMPARE(c.events.mid(1), (QStringList{"requestStarted", "fileTransferReply 0", "firmwareUpdateReply",
                                               "requestEnded"}));
        QVERIFY(requestsOf(peer.received(), FIRMWARE_UPDATE_START).empty());
    }

    void aRecordedFrameIsTheStoredImage() {
        ClientTestServer server;
        QVERIFY(server.ready());
        TempDir recording;
        // Writes the sample recording that the server will read frames from.
        QVERIFY(SampleRecording::write(recording.path()));
        ClientOnThread c;
        Answers a(c);
        QVERIFY(connectTo(c, server.port()));
        const QString root = QString::fromStdString(recording.path().string());

        QCOMPARE(call(c, "getRecordedFrameRequest", "getRecordedFrameReply", Q_ARG(QString, root),
                      Q_ARG(uint, 7), Q_ARG(uint, 1)),
                 QStringLiteral("getRecordedFrameReply 1 1"));
        // The reply's packets are first put together into one image, then converted to a cv::Mat.
        QVERIFY(a.frame->assembleImage());
        cv::Mat image;
        QVERIFY(a.frame->toMat(image));
        // Kept as the views would, through a PNG file: every pixel is the frame's number, halved in size.
        const std::string png = (recording.path() / "frame.png").string();
        QVERIFY(cv::imwrite(png, image));
        const cv::Mat reread = cv::imread(png, cv::IMREAD_UNCHANGED);
        QCOMPARE(reread.cols, static_cast<int>(SampleRecording::kWidth / 2));
        QCOMPARE(reread.rows, static_cast<int>(SampleRecording::kHeight / 2));
        cv::Mat grey;
        cv::extractChannel(reread, grey, 0);
        // Comparing against 7 marks every pixel not equal to the requested frame's number; a count
        // of zero means the whole image is frame 7.
        QCOMPARE(cv::countNonZero(grey != 7), 0);

        // One past the last frame: no image follows, and the connection stays in step.
        QCOMPARE(call(c, "getRecordedFrameRequest", "getRecordedFrameReply", Q_ARG(QString, root),
                      Q_ARG(uint, SampleRecording::kFrames), Q_ARG(uint, 1)),
                 QStringLiteral("getRecordedFrameReply 0 0"));
        // A valid request right after the failed one still gets an image, which proves the failed
        // one left no unread bytes on the connection.
        QCOMPARE(call(c, "getRecordedFrameRequest", "getRecordedFrameReply", Q_ARG(QString, root),
                      Q_ARG(uint, 9), Q_ARG(uint, 0)),
                 QStringLiteral("getRecordedFrameReply 1 1"));
        QCOMPARE(c.count("connectionLost"), 0);
    }

    void playbackIsStartedChangedAndStopped() {
        ClientTestServer server;
        QVERIFY(server.ready());
        RecordingRelay relay(server.port());
        TempDir recording;
        QVERIFY(SampleRecording::write(recording.path()));
        ClientOnThread c;
        Answers a(c);
        QVERIFY(connectTo(c, relay.port()));
        tessel::PlaybackRequestInvariants invariants;
        invariants.fileReaderCount = 1;
        invariants.displayFrameRate = 100;
        tessel::PlaybackPropertyInfo properties;
        properties.restartFrame = 5;
        // Playback frames are to be sent to loopback.
        const QHostAddress loopback(QStringLiteral("127.0.0.1"));

        // No metadata: nothing started, nothing more sent.
        GeneralUtility::CopyStringToCharArray((recording.path() / "none").string(), invariants.recordingPath);
        // The path holds no recording metadata, so the client refuses before asking the server.
        QCOMPARE(call(c, "startPlaybackRequest", "startPlaybackReply", Q_ARG(QHostAddress, loopback),
                      Q_ARG(tessel::PlaybackRequestInvariants, invariants),
                      Q_ARG(tessel::PlaybackPropertyInfo, properties)),
                 QStringLiteral("startPlaybackReply 0 0"));
        QVERIFY(requestsOf(relay.clientBytes(), START_PLAYBACK).empty());

        GeneralUtility::CopyStringToCharArray(recording.path().string(), invariants.recordingPath);
        // restartFrame 5 comes back as the start frame of a successful start.
        QCOMPARE(call(c, "startPlaybackRequest", "startPlaybackReply", Q_ARG(QHostAddress, loopback),
                      Q_ARG(tessel::PlaybackRequestInvariants, invariants),
                      Q_ARG(tessel::PlaybackPropertyInfo, properties)),
                 QStringLiteral("startPlaybackReply 1 5"));
        const auto started = requestsOf(relay.clientBytes(), START_PLAYBACK);
        QCOMPARE(started.size(), std::size_t{1});
        StartPlaybackRequestInfo sent;
        std::memcpy(static_cast<void*>(&sent), started[0].body.data(), sizeof(sent));
        // The client put a nonzero UDP port into the start request for the frames to come back to.
        QVERIFY(sent.udpPort != 0);

        // No time to wait: answered at once, without a frame.
        QCOMPARE(call(c, "skipToSessionRequest", "skipToSessionReply", Q_ARG(uint, 12345), Q_ARG(uint, 0)),
                 QStringLiteral("skipToSessionReply 12345 -1"));

        // A new speed starts a new session; its frames are found as they arrive.
        QCOMPARE(call(c, "setPlaybackParametersRequest", "setPlaybackParametersReply",
                      Q_ARG(tessel::PlaybackSpeedMultiplier, (tessel::PlaybackSpeedMultiplier{1, 2})),
                      Q_ARG(int, 20)),
                 QStringLiteral("setPlaybackParametersReply 1 20"));
        // Session id after the first speed change.
        const uint first = a.playSession;
        QCOMPARE(call(c, "setPlaybackParametersRequest", "setPlaybackParametersReply",
                      Q_ARG(tessel::PlaybackSpeedMultiplier, (tessel::PlaybackSpeedMultiplier{1, 1})),
                      Q_ARG(int, 30)),
                 QStringLiteral("setPlaybackParametersReply 1 30"));
        const uint session = a.playSession;
        // The second change must open a different session.
        QVERIFY(session != first);
        const QString skipped =
            call(c, "skipToSessionRequest", "skipToSessionReply", Q_ARG(uint, session), Q_ARG(uint, 5000));
        // The frames of the new session come from its start frame on; the first stays waiting.
        QVERIFY2(skipped.startsWith(QStringLiteral("skipToSessionReply %1 ").arg(session)),
                 qPrintable(skipped));
        // The third space-separated field is the first frame seen in the session.
        const int firstFrame = skipped.section(' ', 2).toInt();
        // The session restarted at frame 30, so the first frame must be 30 or later and inside the
        // recording.
        QVERIFY2(firstFrame >= 30 && firstFrame < static_cast<int>(SampleRecording::kFrames),
                 qPrintable(skipped));
        // Asking for a frame already received answers with that frame.
        QCOMPARE(call(c, "skipToSessionAndFrameRequest", "skipToSessionAndFrameReply", Q_ARG(uint, session),
                      Q_ARG(int, firstFrame), Q_ARG(uint, 5000)),
                 QStringLiteral("skipToSessionAndFrameReply %1 %2").arg(session).arg(firstFrame));
        // A frame the session never shows: -1 once the wait is over.
        QCOMPARE(call(c, "skipToSessionAndFrameRequest", "skipToSessionAndFrameReply", Q_ARG(uint, session),
                      Q_ARG(int, 10), Q_ARG(uint, 100)),
                 QStringLiteral("skipToSessionAndFrameReply %1 -1").arg(session));

        // Both loop and stop succeed without the connection dropping.
        QCOMPARE(call(c, "playbackLoopRequest", "playbackLoopReply", Q_ARG(bool, true)),
                 QStringLiteral("playbackLoopReply 1"));
        QCOMPARE(call(c, "stopPlaybackRequest", "stopPlaybackReply"), QStringLiteral("stopPlaybackReply 1"));
        QCOMPARE(c.count("connectionLost"), 0);
    }

    // An image that breaks off, or announces more packets than its size holds, leaves the stream out of
    // step: a lost connection, with nothing written beyond the buffer.
    void aBrokenRecordedFrameIsALostConnection_data() {
        QTest::addColumn<uint32_t>("packetCount");
        QTest::addColumn<int>("packetsSent");
        // One packet announced but none sent, so the stream ends mid-image.
        QTest::newRow("packets break off") << 1u << 0;
        // 1000 packets announced for a 64-byte image. Two packets are sent, more than the image
        // has room for.
        QTest::newRow("more packets than slots") << 1000u << 2;
    }

    void aBrokenRecordedFrameIsALostConnection() {
        QFETCH(uint32_t, packetCount);
        QFETCH(int, packetsSent);
        // 8x8 at one byte per pixel is 64 bytes, the imageBytes in the header below.
        const ImageDimensions dims{8, 8, SampleRecording::kMono8};
        // A single answer holds the dimensions reply, then the header, then the packets, so the
        // client reads them all from one stream.
        std::vector<uint8_t> answer = ScriptedPeer::reply(tessel::SUCCESS, sizeof(dims), bytesOf(dims));
        auto header = std::make_unique<THUMBNAIL_HEADER>();
        header->frameId = 3;
        header->width = 8;
        header->height = 8;
        header->pixelFormat = SampleRecording::kMono8;
        header->packetCount = packetCount;
        header->imageBytes = 64;
        const auto headerBytes = bytesOf(*header);
        answer.insert(answer.end(), headerBytes.begin(), headerBytes.end());
        answer.insert(answer.end(), static_cast<std::size_t>(packetsSent) * sizeof(THUMBNAIL_DATA_PACKET), 0);
        auto answers = acceptedHandshake();
        answers.push_back(answer);
        ScriptedPeer peer(answers);
        ClientOnThread c;
        Answers a(c);
        QVERIFY(connectTo(c, peer.port()));
        // The call must end with the loss itself, not with a frame reply.
        QCOMPARE(call(c, "getRecordedFrameRequest", "getRecordedFrameReply", Q_ARG(QString, "/recording"),
                      Q_ARG(uint, 3), Q_ARG(uint, 0)),
                 QStringLiteral("connectionLost"));
        // Neither form of frame reply was sent after the loss.
        QCOMPARE(c.count("getRecordedFrameReply 0 0") + c.count("getRecordedFrameReply 1 1"), 0);
    }
};

LUMORA_QTEST_MAIN(RemoteServerTransfersTest)
#include "RemoteServerTransfersTest.moc"
