// A camera object of a connected server object against the real server with simulated cameras, through a
// recording relay: each request signal reaches the wire as its request type from the server's request
// thread and each answer reaches the GUI thread; the selected camera's poll asks for the
// names its parameter list gives; a settings file written from the camera's full parameter list reads back
// to the same records.

#include "servers/Server.h"

#include "RemoteCameraClient.h"
#include "app/Registration.h"
#include "cameras/Camera.h"
#include "cameras/CameraParameters.h"
#include "cameras/CameraSettingsFile.h"
#include "log/LogMessageList.h"
#include "servers/ServerStatus.h"
#include "settings/AppSettings.h"

#include "ClientTestServer.h"
#include "RecordingRelay.h"
#include "TestEnvironment.h"

#include "tessel/Protocol.h"
#include "tessel/TextField.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

using testing_support::ClientTestServer;
using testing_support::RecordingRelay;
using vela::Camera;
using vela::Server;
using Record = tessel::CAMERA_PARAMETER;

namespace {

// The default rig's first camera, and one no rig has.
constexpr tessel::serial_id_t kSerial = 21000101;
constexpr tessel::serial_id_t kUnknown = 999;

// What the server object asks on its own, once a second.
const QList<int32_t> kServerPoll = {GET_SYSTEM_DEVICES, GET_CAMERA_CONFIG, GET_TARN_STATUS,
                                    GET_SYSTEM_MESSAGES};

struct Row {
    const char* name;
    std::function<void(Camera&)> emitRequest;
    // What reaches the wire first, in order; none for answers made by the client. The camera's own
    // handling of the answer may send more after them.
    std::vector<int32_t> requestTypes;
    const char* replySignal; // the request client's answer, seen on the GUI thread
};

std::set<QString> namesInGetParameters(const std::vector<uint8_t>& body) {
    GetParametersRequestInfo request;
    std::set<QString> names;
    if (body.size() != sizeof(request)) {
        return names;
    }
    std::memcpy(&request, body.data(), sizeof(request));
    for (const auto& name : request.names) {
        names.insert(QString::fromStdString(tessel::readText(name)));
    }
    return names;
}

} // namespace

class CameraWiringTest : public QObject {
    Q_OBJECT

    vela::AppSettings settings_;
    vela::LogMessageList log_;
    vela::ApplicationContext context_{&settings_, &log_};
    std::atomic<int> linesOffGuiThread_ = 0;
    std::atomic<int> requestsOffRequestThread_ = 0;

    std::unique_ptr<ClientTestServer> capture_;
    std::unique_ptr<RecordingRelay> relay_;
    std::unique_ptr<Server> server_;
    Camera* camera_ = nullptr; // child of server_

    std::vector<testing_support::RecordedRequest> requests() const {
        return testing_support::splitRequests(relay_->clientBytes());
    }

    // The names of the request client's answers that reached the GUI thread, in order. Connected after the
    // camera's own reply slots, so an answer is noted once the camera has handled it.
    QStringList replies_;

    void noteReplies() {
        const QMetaObject* meta = camera_->requestClient()->metaObject();
        const QMetaMethod note = metaObject()->method(metaObject()->indexOfSlot("noteReply()"));
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal && method.name().endsWith("Reply")) {
                connect(camera_->requestClient(), method, this, note, Qt::QueuedConnection);
            }
        }
    }

    bool replied(const char* signal) const { return replies_.contains(QString::fromLatin1(signal)); }

    // The camera's full parameter list as the server sends it.
    QList<Record> fullParameterList() {
        QList<Record> parameters;
        bool answered = false;
        auto connection = connect(camera_->requestClient(), &vela::RemoteCameraClient::fullParameterListReply,
                                  this, [&](QList<Record> list, vela::ParameterBroadcast) {
                                      parameters = list;
                                      answered = true;
                                  });
        camera_->userGetFullParameterList();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(answered, 20000); }();
        disconnect(connection);
        return parameters;
    }

    // Opened again until the capture server, which finds its cameras shortly after it starts, has it; then
    // the camera's own requests after an open (its parameter list and capabilities) are answered.
    bool openCamera() {
        QSignalSpy listed(camera_, &Camera::parameterListUpdated);
        QSignalSpy caps(camera_, &Camera::capsChanged);
        tessel::OpenCameraRequestInfo open;
        open.serial = kSerial;
        for (int attempt = 0; attempt < 10; ++attempt) {
            tessel::Result result;
            bool answered = false;
            auto connection = connect(camera_->requestClient(), &vela::RemoteCameraClient::openReply, this,
                                      [&](tessel::Result reply) {
                                          result = reply;
                                          answered = true;
                                      });
            camera_->status()->setState(vela::CameraStatus::CameraBeingOpened);
            emit camera_->openRequestSend(open);
            (void)QTest::qWaitFor([&] { return answered; }, 20000);
            disconnect(connection);
            if (answered && result.error == tessel::SUCCESS) {
                return QTest::qWaitFor([&] { return !listed.isEmpty() && !caps.isEmpty(); }, 20000);
            }
            // The open's retry pace: a fresh server knows the camera after its first discovery.
            QTest::qWait(500);
        }
        return false;
    }

public slots:
    void noteReply() {
        replies_ << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name());
    }

private slots:
    void initTestCase() {
        vela::registerMetaTypes();
        qputenv("LUMORAPRO_MANUAL_START", "1");
        connect(
            &log_, &vela::LogMessageList::postItemAppended, this,
            [this] {
                if (QThread::currentThread() != qApp->thread()) {
                    ++linesOffGuiThread_;
                }
            },
            Qt::DirectConnection);
    }

    void init() {
        capture_ = std::make_unique<ClientTestServer>();
        QVERIFY(capture_->ready());
        relay_ = std::make_unique<RecordingRelay>(capture_->port());
        server_ = std::make_unique<Server>(context_, QHostAddress(QStringLiteral("127.0.0.1")),
                                           relay_->port(), QString(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(server_->status()->serverRunState(), vela::ServerStatus::SystemUp, 20000);
        camera_ = new Camera(context_, kSerial, server_.get());
        server_->addCamera(camera_);
        // Opened, the camera streams nothing on its own, so only the test's requests reach the wire.
        camera_->setStreamSetting(Camera::NoStream);
        noteReplies();
        // The thread is taken now: a request may still start while the server is being deleted at cleanup,
        // when server_ is already null.
        QThread* requestThread = server_->clientThread();
        connect(
            camera_->requestClient(), &vela::RemoteCameraClient::requestStarted, this,
            [this, requestThread] {
                if (QThread::currentThread() != requestThread) {
                    ++requestsOffRequestThread_;
                }
            },
            Qt::DirectConnection);
        log_.clearLog();
        replies_.clear();
        linesOffGuiThread_ = 0;
        requestsOffRequestThread_ = 0;
    }

    void cleanup() {
        server_.reset();
        // Answers the deleted camera's client queued for noteReply would meet a sender that is gone.
        QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
        relay_.reset();
        capture_.reset();
    }

    void everyRequestReachesTheWireAndEveryReplyItsSlot() {
        Record gain;
        GeneralUtility::CopyStringToCharArray("LumoraNoSuchParameter", gain.name);
        tessel::StreamingRequestInfo stream;
        stream.serial = kSerial;
        tessel::StartRecordingRequestInfo record;
        record.streaming.serial = kSerial;
        tessel::CameraIpInfo ipInfo;
        ipInfo.serial = kUnknown;
        tessel::OpenCameraResponseInfo injected;
        injected.result.error = tessel::SUCCESS;

        QVERIFY(openCamera());
        const std::vector<Row> rows = {
            {"caps", [](Camera& c) { emit c.getCapsRequestSend(); }, {GET_CAMERA_CAPS}, "getCameraCapsReply"},
            {"full list",
             [](Camera& c) { c.userGetParamListForBroadcast(vela::CQmlCameraParameter::ALL_BROADCAST); },
             {GET_PARAMETER_LIST},
             "fullParameterListReply"},
            {"get one",
             [](Camera& c) { emit c.getParameterRequestSend(QStringLiteral("Width")); },
             {GET_PARAMETERS},
             "getParameterReply"},
            {"get list",
             [](Camera& c) {
                 emit c.getParameterListRequestSend({QStringLiteral("Width"), QStringLiteral("Height")});
             },
             {GET_PARAMETERS},
             "getParameterListReply"},
            {"set one",
             [&gain](Camera& c) { emit c.setParameterRequestSend(gain); },
             {SET_PARAMETERS},
             "setParameterReply"},
            {"set list",
             [&gain](Camera& c) { emit c.setParameterListRequestSend(QVector<Record>(27, gain).toList()); },
             {SET_PARAMETERS, SET_PARAMETERS},
             "setParameterListReply"},
            {"start streaming",
             [&stream](Camera& c) { emit c.startStreamingRequestSend(stream); },
             {START_STREAMING},
             "startStreamingReply"},
            {"start thumbnail",
             [](Camera& c) {
                 emit c.startThumbnailRequestSend(QHostAddress(QStringLiteral("127.0.0.1")), 2, 5);
             },
             {START_THUMBNAIL},
             "startThumbnailReply"},
            {"stop thumbnail",
             [](Camera& c) { emit c.stopThumbnailRequestSend(); },
             {STOP_THUMBNAIL},
             "stopThumbnailReply"},
            {"timestamp",
             [](Camera& c) { emit c.getCurrentTimestampRequestSend(); },
             {GET_CURRENT_TIMESTAMP},
             "getCurrentTimestampReply"},
            {"start recording",
             [&record](Camera& c) { emit c.startRecordingRequestSend(record); },
             {START_RECORD},
             "startRecordingReply"},
            {"progress",
             [](Camera& c) { emit c.getRecordingProgressUpdateRequestSend(); },
             {GET_CURRENT_RECORD_INFO},
             "getRecordingProgressUpdateReply"},
            {"stop recording",
             [](Camera& c) { emit c.stopRecordingRequestSend(); },
             {STOP_RECORD},
             "stopRecordingReply"},
            {"stop streaming",
             [](Camera& c) { emit c.stopStreamingRequestSend(); },
             {STOP_STREAMING},
             "stopStreamingReply"},
            {"update poll",
             [](Camera& c) { emit c.pollForUpdateCompletionRequestSend(); },
             {UPDATE_CHECK},
             "pollForUpdateCompletionReply"},
            {"close", [](Camera& c) { emit c.closeRequestSend(); }, {CLOSE_CAMERA}, "closeReply"},
            {"injected open", [&injected](Camera& c) { c.injectOpenResponse(injected); }, {}, "openReply"},
            {"force address",
             [&ipInfo](Camera& c) { emit c.unOpenedforceIpRequestSend(ipInfo); },
             {FORCE_UNOPENED_CAMERA_IP},
             "forceUnopenedIpReply"},
            {"open",
             [](Camera& c) {
                 tessel::OpenCameraRequestInfo open;
                 open.serial = kSerial;
                 emit c.openRequestSend(open);
             },
             {OPEN_CAMERA},
             "openReply"},
            {"force reboot",
             [](Camera& c) { emit c.forceRebootRequestSend(); },
             {FORCE_CAMERA_REBOOT},
             "forceCameraRebootReply"},
        };

        for (const Row& row : rows) {
            const std::size_t before = requests().size();
            replies_.clear();
            row.emitRequest(*camera_);
            QTRY_VERIFY2_WITH_TIMEOUT(replied(row.replySignal), row.name, 20000);
            QTest::qWait(200); // what the camera sends on its own after the answer goes out now
            // The server object's own poll may come in between.
            std::vector<int32_t> types;
            const auto all = requests();
            for (auto it = all.begin() + static_cast<std::ptrdiff_t>(before); it != all.end(); ++it) {
                if (!kServerPoll.contains(it->type)) {
                    types.push_back(it->type);
                }
            }
            QString seen;
            for (int32_t type : types) {
                seen += QString::number(type) + QLatin1Char(' ');
            }
            QVERIFY2(types.size() >= row.requestTypes.size() &&
                         std::equal(row.requestTypes.begin(), row.requestTypes.end(), types.begin()),
                     qPrintable(QStringLiteral("%1: %2").arg(row.name, seen)));
        }
        QCOMPARE(linesOffGuiThread_.load(), 0);
        QCOMPARE(requestsOffRequestThread_.load(), 0);

        // Declared, but wired to nothing.
        const std::size_t before = requests().size();
        emit camera_->setLineReorderRequestSend(true);
        replies_.clear();
        emit camera_->getCapsRequestSend();
        QTRY_VERIFY_WITH_TIMEOUT(replied("getCameraCapsReply"), 20000);
        QCOMPARE(requests().at(before).type, static_cast<int32_t>(GET_CAMERA_CAPS));
    }

    // Selected, the camera asks every second for what its list wants polled; deselected, no more.
    void pollAsksForTheListsNames() {
        QVERIFY(openCamera());
        const QList<Record> parameters = fullParameterList();
        QVERIFY(!parameters.isEmpty());
        camera_->qmlParamerterList()->replaceParameters(parameters, settings_.visibleGenICamSettings);
        // Pin a few values that can change on their own, so that there is something to poll in one request.
        int pinned = 0;
        for (vela::CQmlCameraParameter* parameter : camera_->qmlParamerterList()->parameters()) {
            if (pinned < 5 && !parameter->record().isCachable &&
                parameter->dataType() != vela::CQmlCameraParameter::ParamTypeCommand) {
                parameter->setSelected(true);
                ++pinned;
            }
        }
        const QStringList wanted = camera_->qmlParamerterList()->namesToPoll();
        QVERIFY(!wanted.isEmpty());
        QVERIFY(wanted.size() <= static_cast<int>(tessel::kMaxParametersPerRequest));

        const auto polls = [this] {
            std::vector<std::set<QString>> seen;
            for (const auto& request : requests()) {
                if (request.type == GET_PARAMETERS) {
                    seen.push_back(namesInGetParameters(request.body));
                }
            }
            return seen;
        };
        // The poll timer is what sends: stopped, nothing can follow.
        QVERIFY(!camera_->isPolling());
        QCOMPARE(polls().size(), std::size_t{0});
        QSignalSpy sent(camera_, &Camera::getParameterListRequestSend);

        camera_->setIsSelected(true);
        QTRY_VERIFY_WITH_TIMEOUT(polls().size() >= 2, 5000);
        QCOMPARE(polls().front(), std::set<QString>(wanted.begin(), wanted.end()));
        QTRY_VERIFY_WITH_TIMEOUT(replied("getParameterListReply"), 5000);

        camera_->setIsSelected(false);
        QVERIFY(!camera_->isPolling());
        // Every poll sent has reached the server, and with the timer stopped no other follows.
        QTRY_COMPARE_WITH_TIMEOUT(polls().size(), static_cast<std::size_t>(sent.count()), 5000);
    }

    // The camera's writable parameters, written and read back: the records the file can hold, unchanged.
    void settingsFileFromTheFullList() {
        QVERIFY(openCamera());
        const QList<Record> parameters = fullParameterList();
        QVERIFY(!parameters.isEmpty());
        const QList<Record> persistable = vela::filterPersistableParameters(parameters, false);
        QList<Record> storable;
        for (const Record& parameter : persistable) {
            if (parameter.dataType == ParamTypeUInt32 || parameter.dataType == ParamTypeInt32 ||
                parameter.dataType == ParamTypeBoolean || parameter.dataType == ParamTypeString ||
                parameter.dataType == ParamTypeEnumeration) {
                storable << parameter;
            }
        }
        QVERIFY(storable.size() > 3);
        QVERIFY(persistable.size() < parameters.size());

        const auto path = vela::cameraSettingsFilePath(camera_->serialNumber());
        QVERIFY(vela::writeCameraSettingsFile(path, persistable));
        const QList<Record> read = vela::readCameraSettingsFile(path);
        QCOMPARE(read.size(), storable.size());
        QCOMPARE(vela::filterPersistableParameters(read, true).size(), read.size());
        for (int i = 0; i < read.size(); ++i) {
            QCOMPARE(QByteArray(read[i].name), QByteArray(storable[i].name));
            QCOMPARE(read[i].dataType, storable[i].dataType);
            QCOMPARE(vela::parameterValueToString(read[i]), vela::parameterValueToString(storable[i]));
        }
    }
};

int main(int argc, char** argv) {
    vela::test::TemporaryEnvironment environment;
    QApplication app(argc, argv);
    CameraWiringTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CameraWiringTest.moc"
