// Firmware updates and XML loads of cameras through the server list, against the real capture server with two
// simulated cameras: the updating state and its texts, the polling of the update, and its end when the server
// goes away.

#include "app/CLumoraBackEnd.h"
#include "app/Registration.h"
#include "cameras/CThumbnailPainterLive.h"
#include "cameras/Camera.h"
#include "cameras/CameraInfo.h"
#include "cameras/CameraStatus.h"
#include "log/LogMessageList.h"
#include "servers/Server.h"
#include "servers/ServerList.h"
#include "servers/ServerStatus.h"

#include "LiveRig.h"
#include "LogLines.h"
#include "TestEnvironment.h"

#include "tessel/TextField.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using vela::Camera;
using vela::CameraStatus;

class FirmwareUpdateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::CLumoraBackEnd> backEnd_;
    std::unique_ptr<vela::test::LiveRig> rig_;
    QTemporaryDir files_;

    vela::LogMessageList& log() const { return *rig_->server()->context().logList; }
    // The log lines that hold `text` (a string or a regular expression), since the last clearing.
    template <typename Text> QStringList logMatching(const Text& text) const {
        return vela::test::logLines(log()).filter(text);
    }
    Camera* camera(int i) const { return rig_->cameras().at(i); }
    QList<Camera*> cameras() const { return rig_->cameras(); }
    // A local file of `name` for the server to take.
    QUrl file(const QString& name, const QByteArray& contents) {
        const QString path = files_.filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(contents) != contents.size()) {
            return {};
        }
        return QUrl::fromLocalFile(path);
    }
    // Both cameras opened (again) by the server's discovery.
    bool allOpened() const {
        return QTest::qWaitFor(
            [this] {
                for (Camera* c : cameras()) {
                    if (c->status()->state() != CameraStatus::CameraOpened) {
                        return false;
                    }
                }
                return true;
            },
            30000);
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        qputenv("LUMORAPRO_MANUAL_START", "1");
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
        auto options = vela::test::LiveRig::simulated(2, 64, 64, 10);
        options.setting = Camera::NoStream;
        rig_ = std::make_unique<vela::test::LiveRig>(backEnd_->serverlist(), options);
        QVERIFY2(rig_->ready(), qPrintable(rig_->failure()));
    }

    void init() {
        QVERIFY(allOpened());
        log().clearLog();
    }

    void cleanupTestCase() {
        backEnd_.reset();
        rig_.reset();
    }

    // The live painter says what a running update reports; the percentage goes with the end of the update.
    void painterShowsTheUpdateProgress() {
        Camera* first = camera(0);
        vela::CThumbnailPainterLive painter;
        first->attachThumbnailPainter(&painter);
        const QString name = first->info()->screenName() + QLatin1Char('\n');

        // Discovery may open the camera again as soon as it closes: its closing is counted, not seen.
        QSignalSpy closed(first->status(), &CameraStatus::cameraClosed);
        first->markUpdating();
        first->refreshThumbnail();
        QCOMPARE(painter.text(), name + QStringLiteral("Updating"));

        tessel::FirmwareUpdateStatus running;
        running.inProgress = 1;
        running.progress = 40;
        running.error = tessel::SUCCESS;
        first->pollForUpdateCompletionReplyRecv(true, running);
        first->refreshThumbnail();
        QCOMPARE(painter.text(), name + QStringLiteral("Updating (40%)"));
        QCOMPARE(first->status()->updateProgressPercent(), 40);
        QVERIFY(!logMatching(QStringLiteral("Update active, 40% complete, message , status Error::SUCCESS"))
                     .isEmpty());

        // The next poll asks the server, whose camera runs no update: the update counts as ended.
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 5000);
        QVERIFY(!first->status()->firmwareUpdateStatus().has_value());
        QCOMPARE(first->status()->updateProgressPercent(), 0);
        first->detachThumbnailPainter();
    }

    // Both cameras update on the server; each shows its progress, logs the end and is opened again by
    // discovery with its new firmware.
    void firmwareUpdateOfTwoCameras() {
        const QUrl firmware = file(QStringLiteral("camera.rbf"), QByteArray(4096, '\x5a'));
        QVERIFY(firmware.isValid());
        vela::CThumbnailPainterLive painters[2];
        QSet<QString> seen[2];
        for (int i = 0; i < 2; ++i) {
            camera(i)->attachThumbnailPainter(&painters[i]);
        }
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            for (int i = 0; i < 2; ++i) {
                camera(i)->refreshThumbnail();
                seen[i] << painters[i].text().section(QLatin1Char('\n'), 1);
            }
        });
        watch.start(20);

        backEnd_->serverlist()->userUpdateFirmware(firmware, cameras());
        for (Camera* c : cameras()) {
            QCOMPARE(c->status()->state(), CameraStatus::CameraUpdating);
        }
        QCOMPARE(rig_->server()->status()->serverRunState(), vela::ServerStatus::SystemUpdating);
        QTRY_COMPARE_WITH_TIMEOUT(
            logMatching(QStringLiteral("Update completed successfully. 100% complete, "
                                       "message Update complete, status Error::SUCCESS"))
                .size(),
            2, 20000);
        watch.stop();
        QVERIFY(allOpened());
        QTRY_COMPARE_WITH_TIMEOUT(rig_->server()->status()->serverRunState(), vela::ServerStatus::SystemUp,
                                  5000);

        // The simulated update is short: a poll a second may see it running (the percentage is shown) or
        // only its end (the plain "Updating" was shown until then).
        const QRegularExpression percent(QStringLiteral("^Updating \\(\\d+%\\)$"));
        const QRegularExpression updating(QStringLiteral("^Updating"));
        for (int i = 0; i < 2; ++i) {
            camera(i)->detachThumbnailPainter();
            const QStringList texts(seen[i].begin(), seen[i].end());
            const QString serial = camera(i)->serialNumber();
            const bool sawRunning =
                !logMatching(QStringLiteral("[camera:%1] Update active, ").arg(serial)).isEmpty();
            QVERIFY2(!texts.filter(sawRunning ? percent : updating).isEmpty(),
                     qPrintable(texts.join(QStringLiteral(" | "))));
            const QStringList starts =
                logMatching(QStringLiteral("[camera:%1] Starting Firmware update from file ").arg(serial));
            QCOMPARE(starts.size(), 1);
            QVERIFY2(starts.first().endsWith(QStringLiteral("camera.rbf")), qPrintable(starts.first()));
        }
        QVERIFY(logMatching(QStringLiteral("Problem getting update status")).isEmpty());
        QVERIFY(logMatching(QStringLiteral("Not open, cannot be updated")).isEmpty());
    }

    // The server refuses the start for one camera: it stays open and is not polled, the other one is.
    void startErrorLeavesThatCameraOpen() {
        for (Camera* c : cameras()) {
            c->markUpdating();
        }
        tessel::FirmwareUpdateResponseInfo reply;
        reply.fileInfo.type = tessel::FIRMWARE_XML;
        GeneralUtility::CopyStringToCharArray("/tmp/upload/cameras.zip", reply.fileInfo.path);
        reply.results.push_back(tessel::ResponseInfo{tessel::PERMISSION, camera(0)->serialId()});
        reply.results.push_back(tessel::ResponseInfo{tessel::SUCCESS, camera(1)->serialId()});
        QSignalSpy closed(camera(1)->status(), &CameraStatus::cameraClosed);
        rig_->server()->firmwareUpdateReplyRecv(reply);

        QCOMPARE(camera(0)->status()->state(), CameraStatus::CameraOpened);
        const QString refused =
            QStringLiteral("[camera:%1] Problem starting XML update from file /tmp/upload/cameras.zip")
                .arg(camera(0)->serialNumber());
        QCOMPARE(logMatching(refused).size(), 1);
        QCOMPARE(
            logMatching(QStringLiteral("[camera:%1] Starting XML update from file /tmp/upload/cameras.zip")
                            .arg(camera(1)->serialNumber()))
                .size(),
            1);
        // The server's camera runs no update, so the first answer ends it.
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 5000);
        QCOMPARE(logMatching(QStringLiteral("Update completed successfully")).size(), 1);
        QVERIFY(logMatching(QStringLiteral("Update completed successfully"))
                    .first()
                    .contains(camera(1)->serialNumber()));
        QCOMPARE(camera(0)->status()->state(), CameraStatus::CameraOpened);
    }

    // A failed poll is asked again a second later while the camera updates, and not at all once it was
    // closed meanwhile: a camera left behind would otherwise ask for ever.
    void failedPollIsRetriedOnlyWhileUpdating_data() {
        QTest::addColumn<bool>("closedMeanwhile");
        QTest::newRow("updating") << false;
        QTest::newRow("closed meanwhile") << true;
    }
    void failedPollIsRetriedOnlyWhileUpdating() {
        QFETCH(bool, closedMeanwhile);
        Camera* first = camera(0);
        QSignalSpy polls(first, &Camera::pollForUpdateCompletionRequestSend);
        QSignalSpy closed(first->status(), &CameraStatus::cameraClosed);
        first->markUpdating();
        if (closedMeanwhile) {
            first->close();
        }
        first->pollForUpdateCompletionReplyRecv(false, tessel::FirmwareUpdateStatus{});
        const QStringList retries =
            logMatching(QStringLiteral("Problem getting update status, trying again."));
        if (closedMeanwhile) {
            QVERIFY(retries.isEmpty());
            // Longer than the update poll's period: a closed camera is not polled.
            QTest::qWait(1500);
            QCOMPARE(polls.size(), 0);
            QVERIFY(!first->status()->firmwareUpdateStatus().has_value());
            return;
        }
        QCOMPARE(retries.size(), 1);
        QCOMPARE(polls.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(polls.size(), 1, 3000);
        // The server's camera runs no update: its answer ends this one.
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 5000);
        QCOMPARE(logMatching(QStringLiteral("Problem getting update status")).size(), 1);
    }

    // The XML file goes with the next open only; the open after it uses the camera's own description.
    void xmlLoadGoesWithTheNextOpenOnly() {
        const QUrl xml = file(QStringLiteral("description.xml"), QByteArrayLiteral("<RegisterDescription/>"));
        QVERIFY(xml.isValid());
        QSignalSpy closed0(camera(0)->status(), &CameraStatus::cameraClosed);
        QSignalSpy closed1(camera(1)->status(), &CameraStatus::cameraClosed);
        backEnd_->serverlist()->userLoadXML(xml, cameras());
        QTRY_VERIFY_WITH_TIMEOUT(closed0.size() == 1 && closed1.size() == 1, 10000);
        QVERIFY(allOpened());
        for (Camera* c : cameras()) {
            const QStringList loads =
                logMatching(QStringLiteral("[camera:%1] Loading XML from location: ").arg(c->serialNumber()));
            QCOMPARE(loads.size(), 1);
            QVERIFY2(loads.first().endsWith(QStringLiteral("description.xml")), qPrintable(loads.first()));
            // The path the server gave, not the local one.
            QVERIFY2(!loads.first().contains(files_.path()), qPrintable(loads.first()));
            QVERIFY(!c->xmlFile().has_value());
        }

        log().clearLog();
        backEnd_->serverlist()->userRestartCameras(cameras());
        QVERIFY(allOpened());
        for (Camera* c : cameras()) {
            QCOMPARE(
                logMatching(QStringLiteral("[camera:%1] Using XML on device").arg(c->serialNumber())).size(),
                1);
        }
        QVERIFY(logMatching(QStringLiteral("Loading XML from location")).isEmpty());
    }

    // A server that goes during an update ends the polling, and a new server on the same port, which knows
    // nothing of the update, is not asked about it: no poll lines once the connection is lost, and the
    // cameras are opened again by the new server. Last, as the rig's own server is gone.
    void lostServerEndsThePolling() {
        const QUrl firmware = file(QStringLiteral("late.bin"), QByteArray(4096, '\x11'));
        backEnd_->serverlist()->userUpdateFirmware(firmware, cameras());
        QTRY_VERIFY_WITH_TIMEOUT(!logMatching(QStringLiteral("Starting Firmware update")).isEmpty(), 10000);
        const uint16_t port = rig_->capture().port();
        rig_->capture().process().kill();
        QTRY_VERIFY_WITH_TIMEOUT(!rig_->server()->status()->isConnected(), 10000);
        for (Camera* c : cameras()) {
            QVERIFY(!c->status()->isUpdating());
        }
        auto options = vela::test::LiveRig::simulated(2, 64, 64, 10);
        testing_support::ClientTestServer again({.rigJson = options.rigJson, .port = port});
        QVERIFY(again.ready());
        QTRY_COMPARE_WITH_TIMEOUT(rig_->server()->status()->serverRunState(), vela::ServerStatus::SystemUp,
                                  20000);
        const QRegularExpression poll(QStringLiteral("Problem getting update status|Update active|"
                                                     "Update completed|Error performing update"));
        const int before = logMatching(poll).size();
        // Several update poll periods, in which nothing is polled.
        QTest::qWait(3000);
        QCOMPARE(logMatching(poll).size(), before);
        QVERIFY(allOpened());
        backEnd_.reset(); // ends the connection before the new server goes
    }
};

LUMORA_QTEST_MAIN(FirmwareUpdateTest)
#include "FirmwareUpdateTest.moc"
