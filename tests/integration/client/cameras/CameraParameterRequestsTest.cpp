// A camera's parameter requests against the real capture server's simulated cameras, through the relay: a set
// and its read-back, the names still being set, the order a list goes out in, names the camera does not
// have, the reopen a binning change needs, the image region without a vertical offset, and the settings
// files (own file, export, import, clear, load on start) in the temporary HOME.

#include "app/Registration.h"
#include "cameras/CameraParameters.h"
#include "cameras/CameraSettingsFile.h"

#include "RemoteCameraClient.h"

#include "CameraSession.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>

using vela::Camera;
using vela::CameraStatus;
using Record = tessel::CAMERA_PARAMETER;

namespace {

constexpr tessel::serial_id_t kMono = 21000101;
// Its sensor reads rows out of order, so it offers line reordering.
constexpr tessel::serial_id_t kReordering = 21000204;

QStringList namesOf(const QList<Record>& records) {
    QStringList names;
    for (const Record& record : records) {
        names << vela::parameterName(record);
    }
    return names;
}

QStringList namesSent(const testing_support::RecordedRequest& request) {
    const auto body = vela::test::bodyAs<SetParametersRequestInfo>(request);
    QStringList names;
    for (const Record& record : body.parameters) {
        names << vela::parameterName(record);
    }
    return names;
}

} // namespace

class CameraParameterRequestsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::test::CameraSession> session_;

    // Adopted without its adapter and opened by the test, its parameter list received.
    Camera* openCamera(tessel::serial_id_t serial, Camera::StreamSetting setting) {
        Camera* camera = session_->adoptCamera(serial);
        if (camera == nullptr) {
            return nullptr;
        }
        camera->info()->setTargetToDiscovered();
        QSignalSpy listed(camera, &Camera::parameterListUpdated);
        camera->open(setting);
        if (!QTest::qWaitFor([&] { return !listed.isEmpty() && camera->status()->isOpen(); }, 20000)) {
            return nullptr;
        }
        return camera;
    }

    Record current(Camera* camera, const char* name) {
        const auto record = camera->qmlParamerterList()->findParameter(QString::fromLatin1(name));
        return record.value_or(Record{});
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        qputenv("LUMORAPRO_MANUAL_START", "1");
    }

    void cleanup() { session_.reset(); }

    void setReadBackAndOrder() {
        session_ = std::make_unique<vela::test::CameraSession>();
        QVERIFY(session_->connected());
        Camera* camera = openCamera(kMono, Camera::NoStream);
        QVERIFY(camera != nullptr);

        // The same value set twice before the first answer: one name left after it, none after the second.
        Record exposure = current(camera, "Exposure");
        QCOMPARE(vela::parameterName(exposure), QStringLiteral("Exposure"));
        const uint32_t wanted = vela::parameterValueAs<uint32_t>(exposure) == exposure.min + exposure.inc * 10
                                    ? exposure.min + exposure.inc * 20
                                    : exposure.min + exposure.inc * 10;
        vela::setParameterValue(exposure, wanted);
        QList<int> pendingAfterAnswers;
        connect(camera->requestClient(), &vela::RemoteCameraClient::setParameterReply, this,
                [&](bool, Record, std::vector<std::string>) {
                    pendingAfterAnswers << camera->settingParameterNames().size();
                });
        camera->setParameter(exposure);
        camera->setParameter(exposure);
        QVERIFY(camera->userIsSettingParameter(QStringLiteral("Exposure")));
        QCOMPARE(camera->settingParameterNames().size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(pendingAfterAnswers, (QList<int>{1, 0}), 10000);
        QVERIFY(!camera->userIsSettingParameter(QStringLiteral("Exposure")));
        // Read back: the parameter object shows the camera's value.
        emit camera->getParameterListRequestSend({QStringLiteral("Exposure")});
        QTRY_COMPARE_WITH_TIMEOUT(vela::parameterValueAs<uint32_t>(current(camera, "Exposure")), wanted,
                                  10000);

        // A name the camera does not have: refused, and no longer being set.
        session_->takeLines();
        Record unknown;
        vela::parameterFromNameTypeValue(QStringLiteral("LumoraNoSuchParameter"), ParamTypeUInt32, 1,
                                         unknown);
        camera->setParameter(unknown);
        QTRY_VERIFY_WITH_TIMEOUT(camera->settingParameterNames().isEmpty(), 10000);
        QVERIFY(session_->logged(
            QStringLiteral("[camera:%1] [setting:LumoraNoSuchParameter] [value:1] Problem Setting")
                .arg(kMono)));

        // A frame rate goes behind the shortest exposure, then the camera's own exposure follows it.
        std::size_t before = session_->requestCount();
        camera->sendParameterList({current(camera, "Gain"), current(camera, "FrameRate")});
        QTRY_VERIFY_WITH_TIMEOUT(!session_->cameraRequestsSince(before).empty(), 10000);
        auto sent = session_->cameraRequestsSince(before).front();
        QCOMPARE(sent.type, int32_t{SET_PARAMETERS});
        QCOMPARE(namesSent(sent), (QStringList{"Exposure", "FrameRate", "Exposure", "Gain"}));
        const auto body = vela::test::bodyAs<SetParametersRequestInfo>(sent);
        QCOMPARE(vela::parameterValueAs<uint32_t>(body.parameters[0]), 2u);
        QCOMPARE(vela::parameterValueAs<uint32_t>(body.parameters[2]), wanted);

        // The region's size before its offset.
        before = session_->requestCount();
        camera->sendParameterList({current(camera, "OffsetX"), current(camera, "Width")});
        QTRY_VERIFY_WITH_TIMEOUT(!session_->cameraRequestsSince(before).empty(), 10000);
        QCOMPARE(namesSent(session_->cameraRequestsSince(before).front()), (QStringList{"Width", "OffsetX"}));
    }

    // Binning changes the image size: the values the camera changed with it come back as invalid and are
    // read back. With line reordering and a stream setting, the camera must be opened again.
    void binningWithLineReorder() {
        session_ = std::make_unique<vela::test::CameraSession>();
        QVERIFY(session_->connected());
        Camera* camera = openCamera(kReordering, Camera::NoStream);
        QVERIFY(camera != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(camera->supportsLineReorder(), 10000);
        QVERIFY(camera->reorderLines());
        Record bin = current(camera, "Bin");
        QCOMPARE(vela::parameterName(bin), QStringLiteral("Bin"));
        QSignalSpy reopen(camera->status(), &CameraStatus::reopenRequiredChanged);
        QSignalSpy closes(camera, &Camera::closeRequestSend);
        QSignalSpy readBacks(camera, &Camera::getParameterListRequestSend);

        // No stream: set, read back, no reopen.
        const uint32_t unbinnedWidth = vela::parameterValueAs<uint32_t>(current(camera, "Width"));
        GeneralUtility::CopyStringToCharArray("Bin2x2", bin.value);
        const std::size_t before = session_->requestCount();
        camera->setParameter(bin);
        QTRY_VERIFY_WITH_TIMEOUT(camera->settingParameterNames().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!readBacks.isEmpty(), 10000);
        QVERIFY(readBacks.at(0).at(0).toStringList().contains(QStringLiteral("Width")));
        QTRY_VERIFY_WITH_TIMEOUT(session_->cameraRequestTypesSince(before).size() >= 2, 10000);
        QCOMPARE(session_->cameraRequestTypesSince(before),
                 (std::vector<int32_t>{SET_PARAMETERS, GET_PARAMETERS}));
        QTRY_COMPARE_WITH_TIMEOUT(vela::parameterValueAs<uint32_t>(current(camera, "Width")),
                                  unbinnedWidth / 2, 10000);
        QCOMPARE(reopen.size(), 0);

        // With a stream setting (not streaming yet, so the camera takes the value): closed to be reopened.
        camera->setStreamSetting(Camera::StreamNoThumbail);
        GeneralUtility::CopyStringToCharArray("Off", bin.value);
        camera->setParameter(bin);
        QTRY_VERIFY_WITH_TIMEOUT(camera->settingParameterNames().isEmpty(), 10000);
        QVERIFY(!reopen.isEmpty());
        QCOMPARE(closes.size(), 1);
        QCOMPARE(camera->status()->state(), CameraStatus::CameraClosed);
    }

    // A camera without "OffsetY" centres its lines: the region's top is half of what the height leaves.
    void missingVerticalOffsetCentresTheRegion() {
        testing_support::ClientTestServer::Options options;
        options.rigJson = R"({
          "ports": [ { "deviceId": 1, "port": 0, "address": "192.168.101.1" } ],
          "cameras": [ { "serial": 21000101, "model": "QV-2300M", "adapter": { "deviceId": 1, "port": 0 },
                         "ip": "192.168.101.11", "sensor": [1920, 1200], "omitFeatures": ["OffsetY"] } ]
        })";
        session_ = std::make_unique<vela::test::CameraSession>(options);
        QVERIFY(session_->connected());
        Camera* camera = openCamera(kMono, Camera::NoStream);
        QVERIFY(camera != nullptr);
        QCOMPARE(vela::parameterName(current(camera, "OffsetY")), QString());
        Record height = current(camera, "Height");
        QCOMPARE(height.max, 1200u);
        vela::setParameterValue(height, 600u);
        camera->setParameter(height);
        QTRY_VERIFY_WITH_TIMEOUT(camera->settingParameterNames().isEmpty(), 10000);
        emit camera->getParameterListRequestSend({QStringLiteral("Height")});
        QTRY_COMPARE_WITH_TIMEOUT(camera->info()->imageRoi()->height(), 600, 10000);
        QCOMPARE(camera->info()->imageRoi()->topLeft()->y(), 300);
        QCOMPARE(camera->info()->imageRoi()->bottomRight()->y(), 900);
    }

    void settingsFiles() {
        session_ = std::make_unique<vela::test::CameraSession>();
        QVERIFY(session_->connected());
        Camera* camera = openCamera(kMono, Camera::NoStream);
        QVERIFY(camera != nullptr);
        const auto ownFile = vela::cameraSettingsFilePath(camera->serialNumber());
        QVERIFY(QString::fromStdString(ownFile.string()).startsWith(qEnvironmentVariable("HOME")));
        QList<QList<Record>> lists;
        connect(camera, &Camera::setParameterListRequestSend, this,
                [&lists](QList<Record> parameters) { lists << parameters; });
        QSignalSpy fullLists(camera, &Camera::fullParameterListRequestSend);
        session_->takeLines();

        // Clearing a file that is not there succeeds and clears the load-on-start flag.
        camera->userSetLoadSettingOnStart(true);
        camera->userClearSavedSettingsFile();
        QVERIFY(!camera->info()->loadSettingsOnStart());
        QVERIFY(!camera->settingsFileExists());
        QVERIFY(!camera->userResetToInitializationSettings());
        QCOMPARE(
            session_->takeLines(),
            QStringList{
                QStringLiteral("warning [server:127.0.0.1] [camera:%1] No settings file found").arg(kMono)});

        // Saved: the pinned writable values.
        for (vela::CQmlCameraParameter* parameter : camera->qmlParamerterList()->parameters()) {
            parameter->setSelected(parameter->name() == QLatin1String("Gain") ||
                                   parameter->name() == QLatin1String("Exposure") ||
                                   parameter->name() == QLatin1String("DeviceModelName"));
        }
        camera->userSaveSettingsToInitializationFile();
        QVERIFY(camera->settingsFileExists());
        QStringList saved = namesOf(vela::readCameraSettingsFile(ownFile));
        saved.sort();
        QCOMPARE(saved, (QStringList{"Exposure", "Gain"}));
        const QString fileText = QString::fromStdString(ownFile.string());
        QVERIFY(session_->logged(QStringLiteral("[filename:%1] Settings saved to file").arg(fileText)));

        // Restored from it.
        QVERIFY(camera->userResetToInitializationSettings());
        QCOMPARE(lists.size(), 1);
        QCOMPARE(namesOf(lists.front()), (QStringList{"Exposure", "Gain"}));
        QVERIFY(session_->logged(QStringLiteral("[filename:%1] 2 settings loaded from file").arg(fileText)));

        // Exported anywhere and imported again: what came in is pinned and the list is read again.
        QTemporaryDir elsewhere;
        const QUrl exported = QUrl::fromLocalFile(elsewhere.filePath(QStringLiteral("exported.json")));
        camera->userExportSettingsToFile(exported);
        for (vela::CQmlCameraParameter* parameter : camera->qmlParamerterList()->parameters()) {
            parameter->setSelected(false);
        }
        lists.clear();
        fullLists.clear();
        camera->userImportSettingsFromFile(exported);
        QCOMPARE(lists.size(), 1);
        QCOMPARE(fullLists.size(), 1);
        QStringList pinned;
        for (const auto& name : camera->qmlParamerterList()->getSelectedParameterNames()) {
            pinned << QString::fromStdString(name);
        }
        pinned.sort();
        QCOMPARE(pinned, (QStringList{"Exposure", "Gain"}));

        // A file of names that never travel: counted, and an empty list goes out.
        const QString excludedPath = elsewhere.filePath(QStringLiteral("excluded.json"));
        std::ofstream(excludedPath.toStdString())
            << R"({"parameters": [{"name": "LUTIndex", "type": 0, "value": 3},)"
            << R"( {"name": "DeviceUserName", "type": 5, "value": "left"}]})";
        lists.clear();
        session_->takeLines();
        camera->userImportSettingsFromFile(QUrl::fromLocalFile(excludedPath));
        QCOMPARE(lists.size(), 1);
        QVERIFY(lists.front().isEmpty());
        QVERIFY(
            session_->logged(QStringLiteral("[filename:%1] 2 settings loaded from file").arg(excludedPath)));

        // Loaded when the camera opens next, before anything else is asked of it.
        camera->userSetLoadSettingOnStart(true);
        const std::size_t before = session_->requestCount();
        camera->close();
        lists.clear();
        camera->open(Camera::NoStream);
        QTRY_VERIFY_WITH_TIMEOUT(camera->status()->isOpen(), 10000);
        QCOMPARE(lists.size(), 1);
        QCOMPARE(namesOf(lists.front()), (QStringList{"Exposure", "Gain"}));
        const auto openedAt = [&] {
            const auto sent = session_->cameraRequestsSince(before);
            return std::find_if(sent.begin(), sent.end(),
                                [](const auto& r) { return r.type == OPEN_CAMERA; }) -
                   sent.begin();
        };
        QTRY_VERIFY_WITH_TIMEOUT(static_cast<std::ptrdiff_t>(session_->cameraRequestsSince(before).size()) >
                                     openedAt() + 1,
                                 10000);
        const auto sent = session_->cameraRequestsSince(before);
        QCOMPARE(sent[static_cast<std::size_t>(openedAt()) + 1].type, int32_t{SET_PARAMETERS});
        QCOMPARE(namesSent(sent[static_cast<std::size_t>(openedAt()) + 1]),
                 (QStringList{"Exposure", "Gain"}));

        // Cleared: gone, and not loaded on start any more.
        camera->userClearSavedSettingsFile();
        QVERIFY(!std::filesystem::exists(ownFile));
        QVERIFY(!camera->settingsFileExists());
        QVERIFY(!camera->info()->loadSettingsOnStart());
    }
};

int main(int argc, char** argv) {
    vela::test::TemporaryEnvironment environment;
    QApplication app(argc, argv);
    CameraParameterRequestsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CameraParameterRequestsTest.moc"
