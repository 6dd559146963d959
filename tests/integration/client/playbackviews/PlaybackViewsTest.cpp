// The Playback tab of the main window as the client shows it, over one real capture server whose two
// simulated cameras record a take of 40 frames through the back end's recording manager: the take chosen
// in the recordings list shows a still frame of the first camera; play runs to the last frame; previous,
// next and a jump show their frame; speed, direction and camera switching; and the recordings that cannot
// be played. Screenshots are saved and checked for the frame image, the time and frame number over it and
// the camera label.

#include "app/CLumoraBackEnd.h"
#include "app/CloseHandler.h"
#include "app/LumoraProQuickView.h"
#include "app/MainWindowSetUp.h"
#include "app/Registration.h"
#include "cameras/CThumbnailPainterPlayBack.h"
#include "devices/RegionOfInterest.h"
#include "devices/StorageDevice.h"
#include "devices/StorageDeviceList.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "takes/PlaybackManager.h"
#include "takes/PlaybackSpeed.h"
#include "takes/RecordCameraData.h"
#include "takes/RecordCapture.h"
#include "takes/RecordDatabase.h"
#include "takes/RecordProject.h"
#include "takes/RecordTake.h"
#include "takes/RecordingManager.h"

#include "ArchiveProject.h"
#include "LiveRig.h"
#include "SharedDisk.h"
#include "ShotChecks.h"
#include "TestEnvironment.h"
#include "WindowGrab.h"

#include <QQuickItem>
#include <QtTest>

#include <algorithm>
#include <memory>

using vela::PlaybackManager;
using vela::test::itemsNamed;

namespace {

constexpr int kTakeFrames = 40;

QRect sceneRect(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

// "1 2 3": numbers as a failure message shows them.
template <typename T> QString joined(const QList<T>& numbers) {
    QStringList all;
    for (const T number : numbers) {
        all << QString::number(number);
    }
    return all.join(QLatin1Char(' '));
}

} // namespace

class PlaybackViewsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::CLumoraBackEnd> backEnd_;
    std::unique_ptr<vela::CloseHandler> closeHandler_;
    std::unique_ptr<vela::LumoraProQuickView> window_;
    std::unique_ptr<vela::test::LiveRig> rig_;
    vela::RecordProject* project_ = nullptr; // owned by the record database
    QPointer<vela::RecordCapture> take_;

    PlaybackManager* manager() const { return backEnd_->playback(); }
    QQuickItem* item(const QString& name, QQuickItem* below = nullptr) const {
        // From the window's content item: the open menus and tool tips lie beside the root object.
        return itemsNamed(below ? below : window_->contentItem(), name).value(0);
    }
    vela::CThumbnailPainterPlayBack* painter() const {
        return qobject_cast<vela::CThumbnailPainterPlayBack*>(item(QStringLiteral("playbackPainter")));
    }
    QString text(const QString& name) const { return item(name)->property("text").toString(); }
    bool enabled(const QString& name) const { return item(name)->isEnabled(); }
    // Why the named control is off, as its holder shows it while the pointer rests on it ("" when usable).
    QString reasonFor(const QString& name) const {
        for (QQuickItem* at = item(name); at != nullptr; at = at->parentItem()) {
            if (at->metaObject()->indexOfProperty("allowed") >= 0) {
                return at->property("reason").toString();
            }
        }
        return QStringLiteral("(no reason area)");
    }

    void click(QQuickItem* target) {
        QVERIFY(target != nullptr);
        QVERIFY2(target->isVisible() && target->isEnabled(), qPrintable(target->objectName()));
        QTest::qWait(100); // the layouts place what the last action showed or hid on the next frame
        QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, sceneRect(target).center());
    }
    void click(const QString& name) { click(item(name)); }
    // The `index`th entry of a menu that the named button opens.
    void chooseFromMenu(const QString& button, const char* menuProperty, int index) {
        QObject* menu = item(QStringLiteral("playbackControlRow"))->property(menuProperty).value<QObject*>();
        QVERIFY(menu != nullptr);
        click(button);
        QTRY_VERIFY(menu->property("opened").toBool());
        QQuickItem* entry = nullptr;
        QVERIFY(
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index)));
        click(entry);
        QTRY_VERIFY(!menu->property("visible").toBool());
    }
    // A screenshot without the tool tip of the last click.
    QImage grab(const QString& name, bool keepMouse = false) {
        if (!keepMouse) {
            QTest::mouseMove(window_.get(), QPoint(640, 5));
        }
        QTest::qWait(700); // tool tips and menus fade
        return vela::test::grabToPng(*window_, name);
    }

    // The take section's row showing `name`, with the section expanded.
    QQuickItem* captureRow(const QString& section, const QString& name) {
        // The Project tab has sections of the same names.
        QQuickItem* sectionItem = item(section, item(QStringLiteral("playbackPage")));
        if (sectionItem == nullptr) {
            return nullptr;
        }
        QQuickItem* header = item(QStringLiteral("sectionHeader"), sectionItem);
        if (!header->property("expandPanel").toBool()) {
            click(header);
        }
        QQuickItem* found = nullptr;
        (void)QTest::qWaitFor([&] {
            for (QQuickItem* row : itemsNamed(sectionItem, QStringLiteral("captureRow"))) {
                if (row->property("capture").value<vela::RecordCapture*>()->displayName() == name) {
                    found = row;
                }
            }
            return found != nullptr;
        });
        return found;
    }
    QQuickItem* entryOf(QQuickItem* row) { return item(QStringLiteral("captureEntry"), row); }

    // Whether a visible item of the window (a tool tip's text, say) shows exactly `shown`.
    bool showsText(const QString& shown, QQuickItem* below = nullptr) const {
        QQuickItem* root = below ? below : window_->contentItem();
        for (QQuickItem* child : root->childItems()) {
            if (child->isVisible() &&
                (child->property("text").toString() == shown || showsText(shown, child))) {
                return true;
            }
        }
        return false;
    }

    void chooseProject(const QString& name) {
        QQuickItem* combo = item(QStringLiteral("recordsProjectCombo"));
        QTRY_VERIFY(combo->isEnabled());
        int index = -1;
        QVERIFY(QMetaObject::invokeMethod(combo, "find", Q_RETURN_ARG(int, index), Q_ARG(QString, name)));
        QVERIFY(index >= 0);
        click(combo);
        QObject* popup = combo->property("popup").value<QObject*>();
        QTRY_VERIFY(popup->property("opened").toBool());
        QTest::keyClick(window_.get(), Qt::Key_Home);
        for (int i = 0; i < index; ++i) {
            QTest::keyClick(window_.get(), Qt::Key_Down);
        }
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_VERIFY(!popup->property("visible").toBool());
        QTRY_COMPARE(combo->property("currentText").toString(), name);
    }

    // The painter shows frame `frame` of its camera as a received image.
    bool showsFrame(int frame) const {
        return painter()->frame().frameNumber == frame && !painter()->frame().image.isNull();
    }

    // The shot shows the painter's frame: mostly image pixels, the frame's time and number over its bottom
    // corners, and the camera label in text pixels.
    void checkShot(const QImage& shot, const QString& camera) {
        vela::CThumbnailPainterPlayBack* player = painter();
        const vela::RegionOfInterest* shown = player->imageRect();
        const QSize size(shown->width(), shown->height());
        const QPoint origin =
            player->mapToScene(QPointF(shown->topLeft()->x(), shown->topLeft()->y())).toPoint();
        QVERIFY2(size.width() > 300 && size.height() > 200, "the frame is shown too small");
        const QRgb background = shot.pixel(sceneRect(player).topLeft() + QPoint(1, 1));
        const double share =
            vela::test::imageShare(shot, QRect(origin, size).adjusted(0, 24, 0, -24), background);
        QVERIFY2(share > 0.9, qPrintable(QStringLiteral("image share %1").arg(share)));

        const auto& frame = player->frame();
        const QString time = vela::CThumbnailPainterPlayBack::frameTimeText(frame.msSinceFirstFrame);
        const QString number = QString::number(frame.frameNumber);
        const QRect timeBox(10, size.height() - 20, 90, 20);
        const QRect numberBox(size.width() - 50, size.height() - 20, 50, 20);
        // What the painter draws there: its frame scaled, the time and the number over it. The scaling may
        // round a column or row differently from the painter's, so a few pixels may differ.
        const QImage expected = vela::test::withOverlayText(
            vela::test::withOverlayText(frame.image, size, timeBox, time), size, numberBox, number);
        const int timeMismatch = vela::test::mismatchAround(shot, origin, expected, timeBox);
        const int numberMismatch = vela::test::mismatchAround(shot, origin, expected, numberBox);
        const auto fewDiffer = [&](int differing, const QRect& box) {
            const QRect area = vela::test::areaAround(box, expected);
            return differing < area.width() * area.height() / 20;
        };
        QVERIFY2(fewDiffer(timeMismatch, timeBox),
                 qPrintable(QStringLiteral("time %1: %2 pixels differ").arg(time).arg(timeMismatch)));
        QVERIFY2(
            fewDiffer(numberMismatch, numberBox),
            qPrintable(QStringLiteral("frame number %1: %2 pixels differ").arg(number).arg(numberMismatch)));
        // Another number in the same place does not match: the check reads what is drawn.
        const QImage otherNumber =
            vela::test::withOverlayText(frame.image, size, numberBox, QString::number(frame.frameNumber + 1));
        QVERIFY(vela::test::mismatchAround(shot, origin, otherNumber, numberBox) > numberMismatch + 10);

        QQuickItem* label = item(QStringLiteral("cameraLabel"));
        QCOMPARE(label->property("text").toString(), QStringLiteral("Camera: ") + camera);
        QVERIFY(vela::test::brightPixels(shot, sceneRect(label)) > 30);
    }

    // The disk holding the server's temporary home, adopted and given to every camera, so the take is
    // recorded below that home.
    void adoptHomeDisk() {
        vela::Server* server = rig_->server();
        QTRY_VERIFY_WITH_TIMEOUT(!server->info()->rootDir().isEmpty(), 10000);
        if (!server->info()->homeDirectory().startsWith(QDir::tempPath())) {
            QSKIP("the server's home is not a temporary folder; nothing is recorded outside one");
        }
        vela::StorageDevice* disk = vela::test::adoptSystemDisk(server);
        QVERIFY(disk != nullptr);
        for (vela::Camera* camera : rig_->cameras()) {
            camera->userAssignStorageDevice(disk);
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        qputenv("LUMORAPRO_MANUAL_START", "1");
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
        vela::test::useSharedDiskLevels(*backEnd_->config());
        closeHandler_ = std::make_unique<vela::CloseHandler>();
        window_ = std::make_unique<vela::LumoraProQuickView>(backEnd_.get());
        vela::setUpMainWindow(*window_, *backEnd_, *closeHandler_);
        window_->resize(1280, 800);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));

        rig_ = std::make_unique<vela::test::LiveRig>(backEnd_->serverlist(),
                                                     vela::test::LiveRig::simulated(2, 640, 480, 30));
        QVERIFY2(rig_->ready(), qPrintable(rig_->failure()));
        adoptHomeDisk();

        // A take of a fixed number of frames, recorded as the recording controls start one.
        vela::RecordDatabase* database = backEnd_->recordDatabase();
        QVERIFY(database->userAddNewProject(QStringLiteral("Session")));
        project_ = database->userGetProjectLoadIfNeeded(QStringLiteral("Session"));
        QVERIFY(project_ != nullptr);
        vela::RecordingManager* recording = backEnd_->recording();
        recording->setRecordingMode(vela::RecordingManager::MultiFrameRecording);
        recording->setMultiFrameCount(kTakeFrames);
        take_ = project_->userAddNewTake(QStringLiteral("walk"));
        QVERIFY(take_ != nullptr);
        // The Playback tab, seen as the state changes (the window's bindings run first): off while recording,
        // saying why.
        QQuickItem* playbackTab = item(QStringLiteral("playbackTabButton"));
        QVERIFY(playbackTab != nullptr && playbackTab->isEnabled());
        QStringList tabSeen;
        connect(recording, &vela::RecordingManager::recordingStateChanged, this, [&] {
            tabSeen << QStringLiteral("%1 %2 %3")
                           .arg(recording->recordingState())
                           .arg(playbackTab->isEnabled())
                           .arg(window_->rootObject()->property("playbackTabReason").toString());
        });
        QVERIFY(recording->startRecording(take_));
        QTRY_COMPARE_WITH_TIMEOUT(recording->recordingState(), vela::RecordingManager::StartedRecording,
                                  20000);
        QTRY_COMPARE_WITH_TIMEOUT(recording->recordingState(), vela::RecordingManager::StoppedRecording,
                                  30000);
        QCOMPARE(take_->numCameras(), 2);
        QCOMPARE(take_->minFrameCount(), kTakeFrames);
        disconnect(recording, &vela::RecordingManager::recordingStateChanged, this, nullptr);
        QVERIFY2(tabSeen.contains(QStringLiteral("%1 0 Stop the recording first")
                                      .arg(vela::RecordingManager::StartedRecording)),
                 qPrintable(tabSeen.join(QStringLiteral("; "))));
        QCOMPARE(tabSeen.last(), QStringLiteral("%1 1 ").arg(vela::RecordingManager::StoppedRecording));
        QVERIFY(playbackTab->isEnabled());

        QVERIFY(vela::test::writeArchiveProject(backEnd_->recordDatabase()->databaseDir()));
        database->userLoadProject(QStringLiteral("Archive"));
        QCOMPARE(database->loadedProjects().size(), 2);
    }

    void cleanupTestCase() {
        window_.reset();
        rig_.reset();
        closeHandler_.reset();
        backEnd_.reset();
    }

    // Before a capture is chosen: the list is open, nothing plays, and the transport is off.
    void tabBeforeSelection() {
        item(QStringLiteral("tabBar"))->setProperty("currentIndex", 3);
        QTRY_VERIFY(item(QStringLiteral("playbackPage"))->isVisible());
        QTRY_VERIFY(item(QStringLiteral("recordsSideBar"))->width() > 250);
        // The project last loaded is the one every tab shows: no second choice here.
        QCOMPARE(item(QStringLiteral("recordsProjectCombo"))->property("displayText").toString(),
                 QStringLiteral("Archive"));
        QCOMPARE(backEnd_->projectChoice()->project()->name(), QStringLiteral("Archive"));
        // Every control that is off says why: the same words for all of them until a recording is chosen.
        for (const char* control :
             {"previousButton", "playButton", "nextButton", "frameSlider", "cameraSlider"}) {
            QVERIFY2(!enabled(QString::fromLatin1(control)), control);
            QCOMPARE(reasonFor(QString::fromLatin1(control)),
                     QStringLiteral("Choose a recording in the list first"));
        }
        QTest::mouseMove(window_.get(), sceneRect(item(QStringLiteral("playButton"))).center());
        QTRY_VERIFY(showsText(QStringLiteral("Choose a recording in the list first")));
        grab(QStringLiteral("playback-tab-reason-tooltip"), true);
        QCOMPARE(text(QStringLiteral("cameraCountLabel")), QStringLiteral("0/0"));
        QCOMPARE(text(QStringLiteral("frameCountLabel")), QStringLiteral("0/0"));
        QCOMPARE(text(QStringLiteral("speedButton")), QStringLiteral("1x"));
        grab(QStringLiteral("playback-tab-before-selection"));
    }

    // Choosing the take shows a still frame of its first camera, with its time and number over it.
    void selectingTheTakeShowsAStillFrame() {
        chooseProject(QStringLiteral("Session"));
        QQuickItem* row = captureRow(QStringLiteral("takeSection"), QStringLiteral("walk_take1"));
        QVERIFY(row != nullptr);
        click(entryOf(row));
        QCOMPARE(manager()->capture(), take_.data());
        QTRY_VERIFY(row->property("selected").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(showsFrame(0), 10000);
        QVERIFY(!item(QStringLiteral("playbackHint"))->isVisible());
        QCOMPARE(manager()->cameraIndex(), 0);
        QVERIFY(manager()->recordCameraData() != nullptr);
        QCOMPARE(manager()->recordCameraData()->cameraSerialNumber(), QStringLiteral("41000101"));
        QCOMPARE(text(QStringLiteral("cameraCountLabel")), QStringLiteral("1/2"));
        QCOMPARE(text(QStringLiteral("frameCountLabel")), QStringLiteral("0/%1").arg(kTakeFrames - 1));
        QCOMPARE(text(QStringLiteral("fpsLabel")), QStringLiteral("Recording FPS: 30"));
        for (const char* button : {"previousButton", "playButton", "nextButton"}) {
            QVERIFY2(enabled(QString::fromLatin1(button)), button);
            QCOMPARE(reasonFor(QString::fromLatin1(button)), QString());
        }
        QCOMPARE(reasonFor(QStringLiteral("cameraSlider")),
                 QStringLiteral("Press CAMERAS to move between cameras"));
        checkShot(grab(QStringLiteral("playback-still-frame")), QStringLiteral("41000101"));

        // The label reads frame shown / last frame; where the pointer rests it says so in words.
        const QString note = QStringLiteral("Frame 0 of frames 0 to %1: the recording holds %2 frames")
                                 .arg(kTakeFrames - 1)
                                 .arg(kTakeFrames);
        QCOMPARE(item(QStringLiteral("frameCountLabel"))->property("figuresNote").toString(), note);
        QTest::mouseMove(window_.get(), sceneRect(item(QStringLiteral("frameCountLabel"))).center());
        QTRY_VERIFY(showsText(note));
        grab(QStringLiteral("playback-frame-label-tooltip"), true);
    }

    // Play shows ever newer frames up to the last one and stops there (no loop).
    void playRunsToTheLastFrame() {
        QList<int> seen;
        const auto noted = connect(manager(), &PlaybackManager::currentFrameIdChanged, this,
                                   [&] { seen << manager()->frameId(); });
        click(QStringLiteral("playButton"));
        QTRY_VERIFY(manager()->playing());
        for (const char* control : {"previousButton", "nextButton", "frameSlider", "speedButton",
                                    "directionButton", "camerasModeButton"}) {
            QVERIFY2(!enabled(QString::fromLatin1(control)), control);
            QCOMPARE(reasonFor(QString::fromLatin1(control)), QStringLiteral("Pause the playback first"));
        }
        QVERIFY(enabled(QStringLiteral("playButton")));
        QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= 3, 10000);
        grab(QStringLiteral("playback-playing"));
        QTRY_VERIFY_WITH_TIMEOUT(!manager()->playing(), 20000);
        disconnect(noted);
        for (int i = 1; i < seen.size(); ++i) {
            QVERIFY2(seen.at(i) > seen.at(i - 1), qPrintable(QStringLiteral("frames ") + joined(seen)));
        }
        QCOMPARE(manager()->frameId(), kTakeFrames - 1);
        QTRY_VERIFY(showsFrame(kTakeFrames - 1));
        QCOMPARE(text(QStringLiteral("frameCountLabel")), QStringLiteral("%1/%1").arg(kTakeFrames - 1));
    }

    // One click on a step button shows the frame it steps to.
    bool stepShows(const QString& button, int frame) {
        click(button);
        return QTest::qWaitFor([&] { return showsFrame(frame); }, 10000);
    }

    // Previous and next step one frame; a click on the frame slider jumps there. Each shows its frame.
    void stepsAndJumpShowTheirFrame() {
        QVERIFY(stepShows(QStringLiteral("previousButton"), kTakeFrames - 2));
        QCOMPARE(manager()->frameId(), kTakeFrames - 2);
        checkShot(grab(QStringLiteral("playback-previous-frame")), QStringLiteral("41000101"));
        // Each played frame shows its own time in the recording, not the first frame's.
        const uint64_t previousTime = painter()->frame().msSinceFirstFrame;
        QVERIFY(stepShows(QStringLiteral("nextButton"), kTakeFrames - 1));
        const uint64_t lastTime = painter()->frame().msSinceFirstFrame;
        QVERIFY2(previousTime > 0 && lastTime > previousTime,
                 qPrintable(QStringLiteral("times %1 and %2 ms").arg(previousTime).arg(lastTime)));

        // A quarter along the slider's groove.
        QQuickItem* slider = item(QStringLiteral("frameSlider"));
        const QRect groove = sceneRect(slider);
        const QPoint quarter(groove.left() + groove.width() / 4, groove.center().y());
        QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, quarter);
        const int target = qRound(slider->property("value").toDouble());
        QVERIFY2(target > 3 && target < kTakeFrames / 2, qPrintable(QString::number(target)));
        QTRY_VERIFY_WITH_TIMEOUT(showsFrame(target), 10000);
        QCOMPARE(manager()->frameId(), target);
        const uint64_t jumpedTime = painter()->frame().msSinceFirstFrame;
        QVERIFY2(jumpedTime > 0 && jumpedTime < previousTime, qPrintable(QString::number(jumpedTime)));
        checkShot(grab(QStringLiteral("playback-jumped-frame")), QStringLiteral("41000101"));
        // The arrow keys would move the slider without a jump: it keeps them.
        slider->forceActiveFocus();
        QTest::keyClick(window_.get(), Qt::Key_Right);
        QCOMPARE(qRound(slider->property("value").toDouble()), target);
    }

    // The speed menu offers 2x to 1/16x; backward, a speed reads without its sign.
    void speedAndDirection() {
        chooseFromMenu(QStringLiteral("speedButton"), "speedMenu", 3);
        QCOMPARE(manager()->speed()->numerator(), 1);
        QCOMPARE(manager()->speed()->denominator(), 4);
        QCOMPARE(text(QStringLiteral("speedButton")), QStringLiteral("1/4x"));
        QQuickItem* direction = item(QStringLiteral("directionButton"));
        QTest::mouseMove(window_.get(), sceneRect(direction).center());
        QTRY_VERIFY(showsText(QStringLiteral("Switch direction to backward")));
        click(direction);
        QCOMPARE(manager()->direction(), PlaybackManager::BackwardDirection);
        QCOMPARE(manager()->speed()->numerator(), -1);
        QCOMPARE(text(QStringLiteral("speedButton")), QStringLiteral("1/4x"));
        QTRY_VERIFY(showsText(QStringLiteral("Switch direction to forward")));
        grab(QStringLiteral("playback-backward-quarter-speed"), true);
        chooseFromMenu(QStringLiteral("speedButton"), "speedMenu", 0);
        QCOMPARE(manager()->speed()->numerator(), -2);
        QCOMPARE(text(QStringLiteral("speedButton")), QStringLiteral("2x"));
        click(direction);
        QCOMPARE(manager()->speed()->numerator(), 2);
        chooseFromMenu(QStringLiteral("speedButton"), "speedMenu", 1);
        QCOMPARE(manager()->speed()->numerator(), 1);
        QCOMPARE(manager()->speed()->denominator(), 1);
    }

    // Camera switching: still frames of each camera at the chosen switch time.
    void cameraSwitching() {
        click(QStringLiteral("camerasModeButton"));
        QCOMPARE(manager()->playbackMode(), PlaybackManager::CameraSwitchMode);
        QTRY_VERIFY(item(QStringLiteral("switchTimeButton"))->isVisible());
        QVERIFY(!item(QStringLiteral("speedButton"))->isVisible());
        QVERIFY(enabled(QStringLiteral("cameraSlider")) && !enabled(QStringLiteral("frameSlider")));
        QCOMPARE(reasonFor(QStringLiteral("frameSlider")),
                 QStringLiteral("Press VIDEO to move between frames"));
        QCOMPARE(text(QStringLiteral("switchTimeButton")), QStringLiteral("750ms"));
        chooseFromMenu(QStringLiteral("switchTimeButton"), "switchTimeMenu", 3);
        QCOMPARE(manager()->cameraSwitchTimeMs(), 500);
        QCOMPARE(text(QStringLiteral("switchTimeButton")), QStringLiteral("500ms"));

        const int frame = manager()->frameId();
        click(QStringLiteral("nextButton"));
        QTRY_COMPARE(manager()->cameraIndex(), 1);
        QTRY_COMPARE(text(QStringLiteral("cameraLabel")), QStringLiteral("Camera: 41000102"));
        QCOMPARE(text(QStringLiteral("cameraCountLabel")), QStringLiteral("2/2"));
        QTRY_VERIFY_WITH_TIMEOUT(showsFrame(frame), 5000);
        checkShot(grab(QStringLiteral("playback-camera-switch")), QStringLiteral("41000102"));
        click(QStringLiteral("previousButton"));
        QTRY_COMPARE(manager()->cameraIndex(), 0);

        // Looping, playing steps on every 500 ms: 0, 1, 0, ...
        click(QStringLiteral("loopButton"));
        QVERIFY(manager()->loopAround());
        QElapsedTimer clock;
        QList<qint64> switches;
        const auto noted = connect(manager(), &PlaybackManager::currentCameraIndexChanged, this,
                                   [&] { switches << clock.elapsed(); });
        clock.start();
        click(QStringLiteral("playButton"));
        QTRY_VERIFY_WITH_TIMEOUT(switches.size() >= 5, 10000);
        disconnect(noted);
        click(QStringLiteral("playButton"));
        QTRY_VERIFY(!manager()->playing());
        // The switch timer keeps its schedule: a switch that a busy window handles late makes its step longer
        // and the next one shorter by as much. The middle step is the interval (a doubled interval
        // would make it 1000 ms or more).
        QList<qint64> steps;
        for (int i = 1; i < switches.size(); ++i) {
            steps << switches.at(i) - switches.at(i - 1);
        }
        std::sort(steps.begin(), steps.end());
        const qint64 middle = steps.at(steps.size() / 2);
        QVERIFY2(middle >= 400 && middle <= 900, qPrintable(QStringLiteral("steps ") + joined(steps)));
        click(QStringLiteral("loopButton"));
        QVERIFY(!manager()->loopAround());
        click(QStringLiteral("videoModeButton"));
        QCOMPARE(manager()->playbackMode(), PlaybackManager::VideoMode);
    }

    // The display settings reach the player: a full-resolution frame replaces the quarter one, from camera 0
    // and frame 0 again; the frame rate is kept for the next start.
    void displaySettingsMenu() {
        QTRY_VERIFY_WITH_TIMEOUT(!painter()->frame().image.isNull(), 5000);
        QCOMPARE(backEnd_->config()->getPlaybackImageFactor(), 1);
        QCOMPARE(painter()->frame().image.size(), QSize(320, 240));
        QObject* menu =
            item(QStringLiteral("playbackControlRow"))->property("displaySettingsMenu").value<QObject*>();
        click(QStringLiteral("playbackDisplaySettingsButton"));
        QTRY_VERIFY(menu->property("opened").toBool());
        QQuickItem* resolution = item(QStringLiteral("playbackResolutionSelector"));
        QQuickItem* rate = item(QStringLiteral("playbackFramerateSelector"));
        QVERIFY(resolution != nullptr && rate != nullptr);
        QCOMPARE(resolution->property("currentText").toString(), QStringLiteral("1/4"));
        QCOMPARE(rate->property("currentText").toString(), QStringLiteral("15"));
        grab(QStringLiteral("playback-display-settings"), true);

        click(resolution);
        QObject* popup = resolution->property("popup").value<QObject*>();
        QTRY_VERIFY(popup->property("opened").toBool());
        QTest::keyClick(window_.get(), Qt::Key_Home);
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_VERIFY(!popup->property("visible").toBool());
        QCOMPARE(backEnd_->config()->getPlaybackImageFactor(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(painter()->frame().image.size() == QSize(640, 480), 5000);
        QCOMPARE(manager()->frameId(), 0);
        QCOMPARE(manager()->cameraIndex(), 0);

        click(rate);
        popup = rate->property("popup").value<QObject*>();
        QTRY_VERIFY(popup->property("opened").toBool());
        QTest::keyClick(window_.get(), Qt::Key_End);
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_VERIFY(!popup->property("visible").toBool());
        QCOMPARE(backEnd_->config()->playbackDisplayFrameRate(), 30);
        QMetaObject::invokeMethod(menu, "close");
        QTRY_VERIFY(!menu->property("visible").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(showsFrame(0), 5000);
        checkShot(grab(QStringLiteral("playback-full-resolution")), QStringLiteral("41000101"));
    }

    // A take with an encoded camera recording and captures whose frames are gone cannot be chosen; each
    // says why.
    void recordingsThatCannotBePlayed() {
        chooseProject(QStringLiteral("Archive"));
        QQuickItem* encoded = captureRow(QStringLiteral("takeSection"), QStringLiteral("encoded_take1"));
        QQuickItem* gone = captureRow(QStringLiteral("takeSection"), QStringLiteral("gone_take1"));
        QQuickItem* background =
            captureRow(QStringLiteral("backgroundSection"), QStringLiteral("stage_take1"));
        QVERIFY(encoded != nullptr && gone != nullptr && background != nullptr);
        QVERIFY(!entryOf(encoded)->isEnabled());
        QVERIFY(!entryOf(gone)->isEnabled());
        QVERIFY(!entryOf(background)->isEnabled());
        QVERIFY(!item(QStringLiteral("sectionHeader"),
                      item(QStringLiteral("calibrationSection"), item(QStringLiteral("playbackPage"))))
                     ->property("expandable")
                     .toBool());

        vela::RecordCapture* before = manager()->capture();
        QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, sceneRect(encoded).center());
        QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, sceneRect(gone).center());
        QCOMPARE(manager()->capture(), before);
        const QString why = QStringLiteral("Playback of compressed recordings is not currently supported.");
        QTest::mouseMove(window_.get(), QPoint(640, 5));
        QTest::qWait(800); // the tool tip of the click fades
        QTest::mouseMove(window_.get(), sceneRect(gone).center());
        QTRY_VERIFY(showsText(QStringLiteral("Deleted: its recordings are gone from the servers")));
        QVERIFY(!showsText(why)); // gone, not encoded
        QTest::mouseMove(window_.get(), sceneRect(encoded).center());
        QTRY_VERIFY(showsText(why));
        grab(QStringLiteral("playback-records-disabled-take"), true);
    }

    // A take whose server is no longer in the list is chosen, but there is nothing to play.
    void captureOfAServerNoLongerListed() {
        QQuickItem* elsewhere = captureRow(QStringLiteral("takeSection"), QStringLiteral("elsewhere_take1"));
        QVERIFY(elsewhere != nullptr);
        click(entryOf(elsewhere));
        QCOMPARE(manager()->capture()->displayName(), QStringLiteral("elsewhere_take1"));
        QVERIFY(manager()->recordCameraData() == nullptr);
        for (const char* control : {"previousButton", "playButton", "nextButton", "frameSlider"}) {
            QVERIFY2(!enabled(QString::fromLatin1(control)), control);
            QCOMPARE(reasonFor(QString::fromLatin1(control)),
                     QStringLiteral("Nothing of this capture can be played here"));
        }
        QCOMPARE(text(QStringLiteral("cameraLabel")), QStringLiteral("Camera: -"));
        QVERIFY(item(QStringLiteral("playbackHint"))->isVisible());
        grab(QStringLiteral("playback-server-not-listed"));
    }

    // Unloading the project of the capture being played ends the playback and empties the list; leaving the
    // tab clears the player.
    void unloadingThePlayedProject() {
        chooseProject(QStringLiteral("Session"));
        QQuickItem* row = captureRow(QStringLiteral("takeSection"), QStringLiteral("walk_take1"));
        click(entryOf(row));
        QTRY_VERIFY_WITH_TIMEOUT(showsFrame(0), 10000);
        click(QStringLiteral("playButton"));
        QTRY_VERIFY(manager()->playing());
        backEnd_->recordDatabase()->userUnloadProject(project_);
        QTRY_VERIFY(take_.isNull());
        QTRY_VERIFY(!manager()->playing());
        QVERIFY(manager()->capture() == nullptr);
        // The project loaded before it is the choice again, on this tab as on the others.
        QTRY_COMPARE(item(QStringLiteral("recordsProjectCombo"))->property("displayText").toString(),
                     QStringLiteral("Archive"));
        for (QQuickItem* listed :
             itemsNamed(item(QStringLiteral("takeSection")), QStringLiteral("captureRow"))) {
            QVERIFY(listed->property("capture").value<vela::RecordCapture*>()->displayName() !=
                    QStringLiteral("walk_take1"));
        }
        QVERIFY(!enabled(QStringLiteral("playButton")));
        grab(QStringLiteral("playback-project-unloaded"));

        item(QStringLiteral("tabBar"))->setProperty("currentIndex", 2);
        QTRY_VERIFY(!item(QStringLiteral("playbackPage"))->isVisible());
        QVERIFY(manager()->capture() == nullptr);
    }
};

LUMORA_QTEST_MAIN(PlaybackViewsTest)

#include "PlaybackViewsTest.moc"
