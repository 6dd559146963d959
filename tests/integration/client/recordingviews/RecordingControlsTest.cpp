// The recording controls in a window on an X server of the test's own, over one real capture server whose
// simulated cameras record into the server's temporary home on the disk the server lists for it: the record
// timer, the names the controls refuse, the recording modes, and a whole take from the Start click to the
// project file and the frame files on disk, with screenshots on the way.

#include "app/CLumoraBackEnd.h"
#include "app/Registration.h"
#include "cameras/Camera.h"
#include "cameras/CameraInfo.h"
#include "cameras/CameraStatus.h"
#include "devices/StorageDevice.h"
#include "devices/StorageDeviceList.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "takes/RecordDatabase.h"
#include "takes/RecordProject.h"
#include "takes/RecordingManager.h"

#include "LiveRig.h"
#include "SharedDisk.h"
#include "TestEnvironment.h"
#include "WindowGrab.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using vela::RecordingManager;

namespace {

QStringList filesUnder(const QString& directory) {
    QStringList names;
    QDirIterator it(directory, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        names << QFileInfo(it.next()).fileName();
    }
    return names;
}

QJsonObject readJsonObject(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Lines of timestamps.txt, one a frame ("frame<number> <time stamp>").
int frameLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return -1;
    }
    int count = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith("frame")) {
            ++count;
        }
    }
    return count;
}

} // namespace

class RecordingControlsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::CLumoraBackEnd> backEnd_;
    std::unique_ptr<vela::test::LiveRig> rig_;
    std::unique_ptr<QQuickView> view_;
    QQuickItem* controls_ = nullptr;
    QStringList buttonTexts_;  // the Start/Stop button's texts while a take runs
    QPointF startButtonPlace_; // where Start is before any project is chosen

    RecordingManager* manager() const { return backEnd_->recording(); }

    QQuickItem* item(const char* name) const {
        return controls_->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
    QString text(const char* name) const { return item(name)->property("text").toString(); }
    QObject* dialog(const char* name) const {
        return controls_->findChild<QObject*>(QString::fromLatin1(name));
    }

    void click(QQuickItem* target) {
        QVERIFY(target != nullptr);
        QVERIFY2(target->isVisible() && target->isEnabled(), qPrintable(target->objectName()));
        // The layouts place what the last action showed or hid on their next polish.
        QTRY_VERIFY(vela::test::laidOut(target));
        const QPoint centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseClick(view_.get(), Qt::LeftButton, Qt::NoModifier, centre);
    }
    // Replaces a text field's text by typing, as the operator does.
    void typeInto(QQuickItem* field, const QString& text) {
        click(field);
        QTest::keyClick(view_.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view_.get(), Qt::Key_Delete);
        for (const QChar c : text) { // Qt 5 types strings into widgets only
            QTest::keyClick(view_.get(), c.toLatin1());
        }
    }
    // Picks a combo box entry with the keyboard: open, step down from the top, accept.
    void choose(QQuickItem* combo, int index) {
        click(combo);
        QTRY_VERIFY(combo->property("popup").value<QObject*>()->property("opened").toBool());
        QTest::keyClick(view_.get(), Qt::Key_Home);
        for (int i = 0; i < index; ++i) {
            QTest::keyClick(view_.get(), Qt::Key_Down);
        }
        QTest::keyClick(view_.get(), Qt::Key_Return);
        QTRY_VERIFY(!combo->property("popup").value<QObject*>()->property("visible").toBool());
    }
    void createProject(const QString& name) {
        click(item("newProjectToggle"));
        typeInto(item("newProjectField"), name);
        QTRY_VERIFY(item("applyProjectButton")->isVisible());
        click(item("applyProjectButton"));
        QTRY_COMPARE(item("projectCombo")->property("currentText").toString(), name);
        QVERIFY(!item("newProjectField")->isVisible());
    }
    // A screenshot without tool tips of the last click, once every dialog has faded in.
    QImage grab(const QString& name) {
        QTest::mouseMove(view_.get(), QPoint(5, 5));
        for (const char* popup : {"recordingErrorDialog", "projectErrorDialog"}) {
            QObject* shown = dialog(popup);
            if (!QTest::qWaitFor([shown] {
                    return !shown->property("visible").toBool() || shown->property("opened").toBool();
                })) {
                qWarning("%s did not finish opening", popup);
            }
        }
        if (!QTest::qWaitFor([this] { return !vela::test::toolTipShown(*view_); })) {
            qWarning("a tool tip stayed on the window");
        }
        return vela::test::grabToPng(*view_, name);
    }
    QPointF buttonPlace() const { return item("startStopButton")->mapToScene(QPointF(0, 0)); }
    void closeErrorDialog() {
        QMetaObject::invokeMethod(dialog("recordingErrorDialog"), "close");
        QTRY_VERIFY(!dialog("recordingErrorDialog")->property("visible").toBool());
    }

public slots:
    void recordButtonText() { buttonTexts_ << text("startStopButton"); }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        qputenv("LUMORAPRO_MANUAL_START", "1");
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
        vela::test::useSharedDiskLevels(*backEnd_->config());
        auto options = vela::test::LiveRig::simulated(2, 640, 480, 30);
        options.setting = vela::Camera::StreamNoThumbail;
        rig_ = std::make_unique<vela::test::LiveRig>(backEnd_->serverlist(), options);
        QVERIFY2(rig_->ready(), qPrintable(rig_->failure()));

        // Recordings go below the server's (temporary) home, on its system disk.
        vela::Server* server = rig_->server();
        QTRY_VERIFY_WITH_TIMEOUT(!server->info()->rootDir().isEmpty(), 10000);
        if (!server->info()->homeDirectory().startsWith(QDir::tempPath())) {
            QSKIP("the server's home is not a temporary folder; nothing is recorded outside one");
        }
        vela::StorageDevice* disk = vela::test::adoptSystemDisk(server);
        QVERIFY(disk != nullptr);
        QVERIFY(disk->imageAbsoluteDir().startsWith(server->info()->homeDirectory()));
        for (vela::Camera* camera : rig_->cameras()) {
            camera->userAssignStorageDevice(disk);
            QCOMPARE(camera->storageDevice(), disk);
        }
        backEnd_->selectedCamera()->setCamera(rig_->cameras().at(0));

        view_ = std::make_unique<QQuickView>();
        view_->rootContext()->setContextProperty(QStringLiteral("lumoraBackEnd"), backEnd_.get());
        view_->setSource(
            QUrl::fromLocalFile(QStringLiteral(LUMORA_RECORDING_SCENES "/RecordingControlsScene.qml")));
        QCOMPARE(view_->status(), QQuickView::Ready);
        view_->show();
        QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
        controls_ = view_->rootObject()->findChild<QQuickItem*>(QStringLiteral("controls"));
        QVERIFY(controls_ != nullptr);
    }

    void cleanupTestCase() {
        view_.reset();
        rig_.reset();
        backEnd_.reset();
    }

    // Before any project: everything that needs one is off, and the timer reads "-" and a zero time.
    void startsWithoutProject() {
        QCOMPARE(text("startStopButton"), QStringLiteral("Start"));
        QVERIFY(!item("startStopButton")->isEnabled());
        QVERIFY(!item("nameField")->isEnabled());
        QVERIFY(item("capButton")->property("checked").toBool());
        QCOMPARE(text("recordTimer"), QStringLiteral("-00:00:00.000"));
        QCOMPARE(text("cameraFrameCount"), rig_->cameras().at(0)->info()->screenName() + " Frame Count 0");
        QCOMPARE(manager()->recordingMode(), RecordingManager::ContinuousRecording);
        QCOMPARE(text("startHint"), QStringLiteral("Choose or create a project first"));
        startButtonPlace_ = buttonPlace();
    }

    // A synchronised start counts down from the gate-time offset, then up with "+ "; an unsynchronised start
    // counts up at once; a reset leaves "+ " and a zero time. The time shown is never ahead of the wall
    // clock, however often the window draws.
    void recordTimerCountsDownThenUp() {
        QQuickItem* timer = item("recordTimer");
        QElapsedTimer clock;
        clock.start();
        emit manager()->recordingCountDownStarted(5);
        QCOMPARE(text("recordTimer"), QStringLiteral("-00:00:05.000"));
        QTRY_VERIFY(text("recordTimer").startsWith(QStringLiteral("-00:00:04.")));
        QTRY_VERIFY_WITH_TIMEOUT(text("recordTimer").startsWith(QStringLiteral("+ ")), 10000);
        QVERIFY2(clock.elapsed() >= 5000, qPrintable(QString::number(clock.elapsed())));
        grab(QStringLiteral("recording-controls-timer-counting-up"));

        QMetaObject::invokeMethod(timer, "reset");
        QCOMPARE(text("recordTimer"), QStringLiteral("+ 00:00:00.000"));
        QVERIFY(!timer->property("running").toBool());

        clock.restart();
        emit manager()->recordingCountDownStarted(0);
        QCOMPARE(text("recordTimer"), QStringLiteral("+ 00:00:00.000"));
        const QRegularExpression upFormat(QStringLiteral(R"(^\+ 00:00:0(\d)\.(\d)00$)"));
        const auto shownTenths = [&] {
            const QRegularExpressionMatch match = upFormat.match(text("recordTimer"));
            return match.hasMatch() ? match.captured(1).toInt() * 10 + match.captured(2).toInt() : -1;
        };
        QTRY_VERIFY(shownTenths() >= 3);
        const int shown = shownTenths();
        QVERIFY2(shown * 100 <= clock.elapsed(), qPrintable(text("recordTimer")));
        QMetaObject::invokeMethod(timer, "reset");
        QCOMPARE(text("recordTimer"), QStringLiteral("+ 00:00:00.000"));
    }

    // An existing project name (in any letter case) is refused with its own dialog; the field stays open and
    // offers no apply button for a name that cannot be a file name or is blank.
    void duplicateProjectIsRefused() {
        createProject(QStringLiteral("Refusals"));
        // A chosen project adds the background and calibration rows; Start stays where it was, and says
        // nothing once it may start.
        QTRY_COMPARE(buttonPlace(), startButtonPlace_);
        QCOMPARE(text("startHint").trimmed(), QString());
        click(item("newProjectToggle"));
        typeInto(item("newProjectField"), QStringLiteral("refusals"));
        click(item("applyProjectButton"));
        QObject* error = dialog("projectErrorDialog");
        QTRY_VERIFY(error->property("visible").toBool());
        QCOMPARE(error->property("title").toString(),
                 QStringLiteral("Error. There is already a project called refusals"));
        grab(QStringLiteral("recording-controls-duplicate-project"));
        QMetaObject::invokeMethod(error, "close");
        QTRY_VERIFY(!error->property("visible").toBool());
        // A project's name is its file's and its export folder's name: the same refusals as a take's.
        typeInto(item("newProjectField"), QStringLiteral("a/b"));
        QTRY_VERIFY(!item("applyProjectButton")->isVisible());
        typeInto(item("newProjectField"), QStringLiteral("   "));
        QTRY_VERIFY(!item("applyProjectButton")->isVisible());
        click(item("newProjectToggle")); // "Cancel" hides and clears the field
        QVERIFY(!item("newProjectField")->isVisible());
        QCOMPARE(text("newProjectField"), QString());
        QCOMPARE(item("projectCombo")->property("currentText").toString(), QStringLiteral("Refusals"));
    }

    // Names become export folders: separators, "." and ".." and control characters keep Start disabled
    // and show in the error colour, whatever the kind of capture.
    void namesThatCannotBeFolders_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("suggested") << "capture" << true;
        QTest::newRow("empty: the project's default") << "" << true;
        QTest::newRow("dots inside") << "walk.v2..final" << true;
        QTest::newRow("three dots") << "..." << true;
        QTest::newRow("slash") << "walk/run" << false;
        QTest::newRow("backslash") << "walk\\run" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("tab") << "walk\trun" << false;
        QTest::newRow("newline") << "walk\n" << false;
        QTest::newRow("delete") << QStringLiteral("walk\x7f") << false;
        QTest::newRow("C1 control") << QString::fromUtf16(u"walk\u0085") << false;
    }
    void namesThatCannotBeFolders() {
        QFETCH(QString, name);
        QFETCH(bool, acceptable);
        QVERIFY(item("nameField")->isEnabled());
        const QColor errorColor(QStringLiteral("#F44336"));
        // Pasted text can hold what the keyboard cannot type.
        for (const char* type : {"capButton", "bgButton", "calButton"}) {
            click(item(type));
            item("nameField")->setProperty("text", name);
            QCOMPARE(item("startStopButton")->isEnabled(), acceptable);
            QCOMPARE(item("nameField")->property("color").value<QColor>() == errorColor, !acceptable);
            QCOMPARE(text("startHint") ==
                         QStringLiteral("A name may not hold / \\ . .. or control characters"),
                     !acceptable);
        }
        if (!acceptable && name == QStringLiteral("walk/run")) {
            grab(QStringLiteral("recording-controls-refused-name"));
        }
        click(item("capButton"));
    }

    // A name the project refuses: the dialog, and nothing starts.
    void nameRefusedByProject() {
        auto* project = qobject_cast<vela::RecordProject*>(controls_->property("project").value<QObject*>());
        QVERIFY(project != nullptr);
        QVERIFY(project->userAddNewTake(QStringLiteral("walk")) != nullptr); // displayed as walk_take1
        QSignalSpy states(manager(), &RecordingManager::recordingStateChanged);
        typeInto(item("nameField"), QStringLiteral("walk_take1"));
        click(item("startStopButton"));
        QObject* error = dialog("recordingErrorDialog");
        QTRY_VERIFY(error->property("visible").toBool());
        QCOMPARE(error->property("title").toString(), QStringLiteral("Recording Error"));
        QCOMPARE(error->property("text").toString(),
                 QStringLiteral("Could not start recording, see log for details"));
        grab(QStringLiteral("recording-controls-name-refused-by-project"));
        QCOMPARE(states.count(), 0);
        QCOMPARE(manager()->recordingState(), RecordingManager::StoppedRecording);
        QVERIFY(manager()->currentCapture() == nullptr);
        QCOMPARE(project->takes().size(), 1);
        closeErrorDialog();
    }

    // A take may name a background and a calibration of its project: those still on the servers, newest
    // first; the combo boxes show only while "CAP" is checked.
    void backgroundAndCalibrationChoices() {
        auto* project = qobject_cast<vela::RecordProject*>(controls_->property("project").value<QObject*>());
        QVERIFY(project != nullptr);
        QQuickItem* backgrounds = item("backgroundCombo");
        QQuickItem* calibrations = item("calibrationCombo");
        QVERIFY(backgrounds->isVisible() && calibrations->isVisible());
        QCOMPARE(backgrounds->property("displayText").toString(), QStringLiteral("None"));
        vela::RecordCapture* older = project->userAddNewBackgroundCapture(QStringLiteral("empty stage"));
        QVERIFY(project->userAddNewBackgroundCapture(QStringLiteral("lit stage")) != nullptr);
        QVERIFY(project->userAddNewCalibrationCapture(QStringLiteral("wand")) != nullptr);
        QTRY_COMPARE(backgrounds->property("count").toInt(), 2);
        QCOMPARE(backgrounds->property("displayText").toString(), QStringLiteral("lit stage_take1"));
        QCOMPARE(calibrations->property("displayText").toString(), QStringLiteral("wand_take1"));
        grab(QStringLiteral("recording-controls-choices"));
        older->markDeleted(); // its frames are gone from the servers
        QTRY_COMPARE(backgrounds->property("count").toInt(), 1);
        click(item("bgButton"));
        QVERIFY(!backgrounds->isVisible() && !calibrations->isVisible());
        QCOMPARE(text("nameField"), QStringLiteral("lit stage_take2"));
        click(item("capButton"));
        QVERIFY(backgrounds->isVisible());
    }

    // "Frame Burst" asks for the frame count and hands every acceptable edit to the manager.
    void frameBurstShowsFrameCount() {
        QVERIFY(!item("frameCountField")->isVisible());
        choose(item("modeCombo"), 1);
        QCOMPARE(manager()->recordingMode(), RecordingManager::MultiFrameRecording);
        QVERIFY(item("frameCountField")->isVisible());
        QCOMPARE(text("frameCountField"), QStringLiteral("10"));
        typeInto(item("frameCountField"), QStringLiteral("25"));
        QCOMPARE(manager()->multiFrameCount(), 25u);
        typeInto(item("frameCountField"), QStringLiteral("0")); // not a frame count
        QCOMPARE(manager()->multiFrameCount(), 25u);
        grab(QStringLiteral("recording-controls-frame-burst"));
        typeInto(item("frameCountField"), QStringLiteral("10"));
        QCOMPARE(manager()->multiFrameCount(), 10u);

        choose(item("modeCombo"), 2);
        QCOMPARE(manager()->recordingMode(), RecordingManager::SingleFrameRecording);
        QVERIFY(!item("frameCountField")->isVisible());
        choose(item("modeCombo"), 0);
        QCOMPARE(manager()->recordingMode(), RecordingManager::ContinuousRecording);
    }

    // The operator's whole take: new project, "CAP", Start, about two seconds, Stop; the button walks
    // through its states, and the project file and the disk hold the take of every camera.
    void recordsATake() {
        createProject(QStringLiteral("Session"));
        QVERIFY(item("capButton")->property("checked").toBool());
        QTRY_COMPARE(text("nameField"), QStringLiteral("capture"));

        QQuickItem* button = item("startStopButton");
        buttonTexts_.clear();
        QVERIFY(connect(button, SIGNAL(textChanged()), this, SLOT(recordButtonText())));

        click(button);
        QTRY_COMPARE_WITH_TIMEOUT(text("startStopButton"), QStringLiteral("Stop"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(rig_->cameras().at(0)->status()->currentRecordSavedFrames() > 0, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(QRegularExpression(QStringLiteral(" Frame Count [1-9][0-9]*$"))
                                     .match(text("cameraFrameCount"))
                                     .hasMatch(),
                                 20000);
        grab(QStringLiteral("recording-controls-recording"));
        // What the picture shows: the grab renders the scene as these properties stand.
        const QString timerDuring = text("recordTimer");
        const QString countDuring = text("cameraFrameCount");
        QVERIFY2(
            QRegularExpression(QStringLiteral(R"(^\+ \d\d:\d\d:\d\d\.\d00$)")).match(timerDuring).hasMatch(),
            qPrintable(timerDuring));
        QVERIFY2(
            QRegularExpression(QStringLiteral(" Frame Count [1-9][0-9]*$")).match(countDuring).hasMatch(),
            qPrintable(countDuring));
        QCOMPARE(text("startStopButton"), QStringLiteral("Stop"));
        QVERIFY(!item("projectCombo")->isEnabled());
        QVERIFY(!item("nameField")->isEnabled());

        click(button);
        QTRY_COMPARE_WITH_TIMEOUT(text("startStopButton"), QStringLiteral("Start"), 30000);
        disconnect(button, SIGNAL(textChanged()), this, SLOT(recordButtonText()));
        QCOMPARE(buttonTexts_, (QStringList{QStringLiteral("Starting..."), QStringLiteral("Stop"),
                                            QStringLiteral("Finishing..."), QStringLiteral("Start")}));
        QCOMPARE(text("recordTimer"), QStringLiteral("+ 00:00:00.000"));
        // The completed take saved its project, which now suggests the next take.
        QTRY_COMPARE(text("nameField"), QStringLiteral("capture_take2"));
        grab(QStringLiteral("recording-controls-after-take"));

        const QJsonObject project =
            readJsonObject(backEnd_->recordDatabase()->projectFilePath(QStringLiteral("Session")));
        const QJsonArray takes = project.value(QStringLiteral("recordTakes")).toArray();
        QCOMPARE(takes.size(), 1);
        const QJsonObject capture = takes.at(0).toObject().value(QStringLiteral("recordCapture")).toObject();
        QCOMPARE(capture.value(QStringLiteral("aliasName")).toString(), QStringLiteral("capture_take1"));
        const QJsonArray entries = capture.value(QStringLiteral("recordCameraData")).toArray();
        QCOMPARE(entries.size(), rig_->cameras().size());
        QStringList serials;
        for (const QJsonValue& value : entries) {
            const QJsonObject entry = value.toObject();
            serials << entry.value(QStringLiteral("cameraSerialNumber")).toString();
            QCOMPARE(entry.value(QStringLiteral("serverAddress")).toString(), QStringLiteral("127.0.0.1"));
            QCOMPARE(entry.value(QStringLiteral("serverPort")).toInt(), int(rig_->capture().port()));
            QVERIFY(entry.value(QStringLiteral("success")).toBool());
            const int frames = entry.value(QStringLiteral("numTotalFrames")).toInt();
            QVERIFY2(frames > 0, qPrintable(QString::number(frames)));
            const QString recordPath = entry.value(QStringLiteral("subDirectory")).toString();
            QVERIFY2(recordPath.startsWith(rig_->server()->info()->homeDirectory()), qPrintable(recordPath));
            const QStringList files = filesUnder(recordPath);
            QVERIFY2(files.contains(QStringLiteral("meta.json")), qPrintable(files.join(',')));
            QVERIFY(files.contains(QStringLiteral("timestamps.txt")));
            QCOMPARE(files.size() - 2, frames);
            QCOMPARE(frameLines(recordPath + QStringLiteral("/timestamps.txt")), frames);
            // The panel's count after the stop is the take's, not the last poll's.
            const auto* selected = rig_->cameras().at(0);
            if (serials.last() == selected->info()->serialNumber()) {
                QCOMPARE(text("cameraFrameCount"),
                         selected->info()->screenName() + " Frame Count " + QString::number(frames));
            }
        }
        serials.sort();
        QCOMPARE(serials, (QStringList{QStringLiteral("41000101"), QStringLiteral("41000102")}));
    }

    // A project unloaded elsewhere (the Project tab) leaves the box: the project loaded before it is the
    // choice, and with none left no recording can go anywhere.
    void unloadedProjectLeavesTheBox() {
        auto* project = qobject_cast<vela::RecordProject*>(controls_->property("project").value<QObject*>());
        QVERIFY(project != nullptr && project->name() == QStringLiteral("Session"));
        vela::RecordDatabase* database = backEnd_->recordDatabase();
        database->userUnloadProject(project);
        QTRY_COMPARE(item("projectCombo")->property("displayText").toString(), QStringLiteral("Refusals"));
        QVERIFY(item("startStopButton")->isEnabled());
        database->userUnloadProject(database->loadedProjects().at(0));
        QTRY_VERIFY(controls_->property("project").value<QObject*>() == nullptr);
        QCOMPARE(item("projectCombo")->property("displayText").toString(),
                 QStringLiteral("Select a project"));
        QVERIFY(!item("startStopButton")->isEnabled());
        QCOMPARE(text("startHint"), QStringLiteral("Choose or create a project first"));
    }

    // A project loaded elsewhere (the Project tab, or the projects restored at start) is the one the next
    // take goes into: the box shows it and Start may start, with no second choice here.
    void projectLoadedElsewhereIsTheChoice() {
        QVERIFY(backEnd_->recordDatabase()->userAddNewProject(QStringLiteral("Elsewhere")));
        QTRY_COMPARE(item("projectCombo")->property("displayText").toString(), QStringLiteral("Elsewhere"));
        auto* project = qobject_cast<vela::RecordProject*>(controls_->property("project").value<QObject*>());
        QVERIFY(project != nullptr && project->name() == QStringLiteral("Elsewhere"));
        QVERIFY(item("startStopButton")->isEnabled());
        QCOMPARE(text("startHint").trimmed(), QString());
        grab(QStringLiteral("recording-controls-project-loaded-elsewhere"));
    }
};

LUMORA_QTEST_MAIN(RecordingControlsTest)

#include "RecordingControlsTest.moc"
