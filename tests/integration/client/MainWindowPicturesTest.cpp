// The operator's main window, as the client loads it, seen whole at 1280 x 720 (and the first states at
// 1920 x 1080) over one real capture server with a mono and a colour simulated camera: a camera selected,
// a new project's name being typed, a take running, the take stopped, and Playback stepping between the two
// cameras. Every state is saved as a screenshot and checked: the listed items lie apart, their texts are not
// cut, the counts are the take's, and each picture is its camera's (grey for the mono one).

#include "app/CLumoraBackEnd.h"
#include "app/CloseHandler.h"
#include "app/LumoraProQuickView.h"
#include "app/MainWindowSetUp.h"
#include "app/Registration.h"
#include "cameras/CThumbnailPainterPlayBack.h"
#include "cameras/Camera.h"
#include "cameras/CameraInfo.h"
#include "cameras/CameraStatus.h"
#include "devices/RegionOfInterest.h"
#include "devices/StorageDevice.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "takes/PlaybackManager.h"
#include "takes/RecordCameraData.h"
#include "takes/RecordCapture.h"
#include "takes/RecordDatabase.h"
#include "takes/RecordProject.h"
#include "takes/RecordingManager.h"

#include "LiveRig.h"
#include "SharedDisk.h"
#include "SimRig.h"
#include "TestEnvironment.h"
#include "WindowGrab.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

using vela::test::itemsNamed;

namespace {

constexpr auto kMonoSerial = "41000101";
constexpr auto kColourSerial = "41000102";

QRectF sceneRect(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// One mono and one colour camera of 640 x 480 behind "ZYT 1:0".
vela::test::LiveRig::Options monoAndColour() {
    vela::test::LiveRig::Options options;
    options.rigJson = testing_support::simRigJson(
        {{.serial = 41000101, .width = 640, .height = 480, .pixelFormat = "Mono8", .frameRate = 30},
         {.serial = 41000102, .width = 640, .height = 480, .pixelFormat = "BayerRG8", .frameRate = 30}},
        41);
    options.members = {{QStringLiteral("ZYT 1:0"), 41000101}, {QStringLiteral("ZYT 1:0"), 41000102}};
    return options;
}

// Pixels of `area` whose channels differ by more than a rounding's worth: a grey picture has none.
int colouredPixels(const QImage& shot, const QRect& area) {
    int coloured = 0;
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            const int spread =
                std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)});
            coloured += spread > 12 ? 1 : 0;
        }
    }
    return coloured;
}

enum class Picture { None, Grey, Coloured, Mixed };
const char* nameOf(Picture picture) {
    static const char* const names[] = {"none", "grey", "coloured", "mixed"};
    return names[int(picture)];
}

// What the playback painter shows in `shot`: its background only, a grey picture or a coloured one.
Picture pictureIn(const QImage& shot, const vela::CThumbnailPainterPlayBack* painter) {
    const vela::RegionOfInterest* shown = painter->imageRect();
    const QPoint origin =
        painter->mapToScene(QPointF(shown->topLeft()->x(), shown->topLeft()->y())).toPoint();
    // Above the time and number drawn over the frame's foot.
    const QRect picture = QRect(origin, QSize(shown->width(), shown->height())).adjusted(0, 0, 0, -24);
    if (picture.width() < 300 || picture.height() < 150) {
        return Picture::None; // nothing shown yet, or far too small to tell
    }
    const QRgb background = shot.pixel(sceneRect(painter).topLeft().toPoint() + QPoint(1, 1));
    int backgroundPixels = 0;
    for (int y = picture.top(); y <= picture.bottom(); y += 2) {
        for (int x = picture.left(); x <= picture.right(); x += 2) {
            const QRgb p = shot.pixel(x, y);
            backgroundPixels += std::abs(qRed(p) - qRed(background)) <= 8 &&
                                        std::abs(qGreen(p) - qGreen(background)) <= 8 &&
                                        std::abs(qBlue(p) - qBlue(background)) <= 8
                                    ? 1
                                    : 0;
        }
    }
    if (backgroundPixels * 4 * 10 > picture.width() * picture.height() * 9) {
        return Picture::None;
    }
    const int coloured = colouredPixels(shot, picture);
    if (coloured == 0) {
        return Picture::Grey;
    }
    return coloured > picture.width() * picture.height() / 20 ? Picture::Coloured : Picture::Mixed;
}

} // namespace

class MainWindowPicturesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::CLumoraBackEnd> backEnd_;
    std::unique_ptr<vela::CloseHandler> closeHandler_;
    std::unique_ptr<vela::LumoraProQuickView> window_;
    std::unique_ptr<vela::test::LiveRig> rig_;

    QQuickItem* item(const QString& name, QQuickItem* below = nullptr) const {
        return itemsNamed(below ? below : window_->contentItem(), name).value(0);
    }
    // The first of the named items that is shown (the Project tab repeats some names).
    QQuickItem* shown(const QString& name) const {
        for (QQuickItem* found : itemsNamed(window_->contentItem(), name)) {
            if (found->isVisible()) {
                return found;
            }
        }
        return nullptr;
    }
    QString text(const QString& name) const { return shown(name)->property("text").toString(); }

    void click(QQuickItem* target) {
        QVERIFY(target != nullptr);
        QVERIFY2(target->isVisible() && target->isEnabled(), qPrintable(target->objectName()));
        QTRY_VERIFY(vela::test::laidOut(target));
        QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier,
                          sceneRect(target).center().toPoint());
    }
    void showTab(int index, const QString& page) {
        item(QStringLiteral("tabBar"))->setProperty("currentIndex", index);
        QTRY_VERIFY(item(page)->isVisible());
    }
    void resize(const QSize& size) {
        window_->resize(size);
        QTRY_COMPARE(window_->contentItem()->size(), QSizeF(size));
        QTRY_VERIFY(vela::test::laidOut(window_->contentItem()));
        // The tab bar's underline slides to the current tab's new place after a resize.
        QObject* tabs = item(QStringLiteral("tabBar"))->property("contentItem").value<QObject*>();
        QTRY_VERIFY(tabs->property("highlightItem").value<QQuickItem*>()->x() ==
                    tabs->property("currentItem").value<QQuickItem*>()->x());
    }
    // The text of the tool tip shown on the window (faded in fully), or "" while none is.
    QString toolTipText() const {
        for (const QQuickItem* layer : window_->contentItem()->childItems()) {
            if (!layer->inherits("QQuickOverlay")) {
                continue;
            }
            for (const QQuickItem* popupItem : layer->childItems()) {
                if (popupItem->isVisible() && qFuzzyCompare(popupItem->opacity(), 1.0) &&
                    popupItem->parent() != nullptr && popupItem->parent()->inherits("QQuickToolTip")) {
                    return popupItem->parent()->property("text").toString();
                }
            }
        }
        return {};
    }
    // A screenshot with the mouse in a corner and no tool tip on it.
    QImage grab(const QString& name) {
        QTest::mouseMove(window_.get(), QPoint(window_->width() - 2, 2));
        if (!QTest::qWaitFor([this] { return !vela::test::toolTipShown(*window_); })) {
            qWarning("a tool tip stayed on the window");
        }
        return vela::test::grabToPng(*window_, name);
    }

    // The named items are shown, inside the window, apart from each other, and no text of theirs is cut.
    void checkApart(const QStringList& names) {
        const QRectF windowRect(QPointF(0, 0), window_->size());
        QList<QQuickItem*> items;
        for (const QString& name : names) {
            QQuickItem* found = shown(name);
            QVERIFY2(found != nullptr, qPrintable(name + QStringLiteral(" is not shown")));
            QTRY_VERIFY(vela::test::laidOut(found));
            const QRectF rect = sceneRect(found);
            QVERIFY2(windowRect.contains(rect), qPrintable(name + QStringLiteral(" leaves the window")));
            QVERIFY2(!found->property("truncated").toBool(), qPrintable(name + QStringLiteral(" is cut")));
            for (QQuickItem* text : itemsNamed(found, QStringLiteral("statusText"))) {
                QVERIFY2(!text->property("truncated").toBool(), qPrintable(name + QStringLiteral(" is cut")));
            }
            items << found;
        }
        for (int i = 0; i < items.size(); ++i) {
            for (int j = i + 1; j < items.size(); ++j) {
                const QRectF overlap = sceneRect(items.at(i)).intersected(sceneRect(items.at(j)));
                const auto where = [&](int k) {
                    const QRectF r = sceneRect(items.at(k));
                    return QStringLiteral("%1 (%2, %3 %4 x %5)")
                        .arg(names.at(k))
                        .arg(r.x())
                        .arg(r.y())
                        .arg(r.width())
                        .arg(r.height());
                };
                QVERIFY2(overlap.width() < 1 || overlap.height() < 1,
                         qPrintable(where(i) + QStringLiteral(" overlaps ") + where(j)));
            }
        }
    }

    // The footer: every indicator and the selected camera's box.
    void checkFooter() {
        QStringList names;
        for (QQuickItem* indicator : item(QStringLiteral("statusRow"))->childItems()) {
            if (indicator->isVisible() && !indicator->objectName().isEmpty()) {
                names << indicator->objectName();
            }
        }
        QVERIFY(names.contains(QStringLiteral("errorCount")));
        checkApart(names << QStringLiteral("selectedCamera"));
    }

    // The recording panel's rows as they stand while a project is chosen.
    const QStringList panelItems_{QStringLiteral("projectCombo"), QStringLiteral("newProjectToggle"),
                                  QStringLiteral("capButton"),    QStringLiteral("bgButton"),
                                  QStringLiteral("calButton"),    QStringLiteral("nameField"),
                                  QStringLiteral("modeCombo"),    QStringLiteral("cameraFrameCount"),
                                  QStringLiteral("recordTimer"),  QStringLiteral("startStopButton")};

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
        window_->resize(1280, 720);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));

        rig_ = std::make_unique<vela::test::LiveRig>(backEnd_->serverlist(), monoAndColour());
        QVERIFY2(rig_->ready(), qPrintable(rig_->failure()));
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
        showTab(2, QStringLiteral("recordingControls"));
    }

    void cleanupTestCase() {
        window_.reset();
        rig_.reset();
        closeHandler_.reset();
        backEnd_.reset();
    }

    // A camera selected: its box in the footer shows its whole text beside the indicators.
    void cameraSelected_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280 x 720") << QSize(1280, 720);
        QTest::newRow("1920 x 1080") << QSize(1920, 1080);
    }
    void cameraSelected() {
        QFETCH(QSize, size);
        resize(size);
        vela::Camera* mono = rig_->cameras().at(0);
        backEnd_->selectedCamera()->setCamera(mono);
        QQuickItem* box = item(QStringLiteral("selectedCamera"));
        QTRY_VERIFY(box->isVisible());
        // Both cameras counted as streaming and the selected one's rate measured, as the operator sees it.
        QTRY_COMPARE(
            item(QStringLiteral("statusText"), item(QStringLiteral("camerasStreaming")))->property("text"),
            QVariant(QStringLiteral("2/2")));
        const QRegularExpression boxText(QRegularExpression::escape(mono->info()->screenName()) +
                                         QStringLiteral("\\(640x480 @[1-9][0-9]*fps\\)"));
        QTRY_VERIFY_WITH_TIMEOUT(boxText.match(box->property("statusText").toString()).hasMatch(), 10000);
        checkFooter();
        // The count of errors logged so far (a loaded machine's CPU may add one), shown whole.
        const QQuickItem* bar = item(QStringLiteral("statusRow"))->parentItem();
        QCOMPARE(item(QStringLiteral("statusText"), item(QStringLiteral("errorCount")))->property("text"),
                 QVariant(bar->property("errorCount").toString()));
        grab(QStringLiteral("main-window-camera-selected-%1").arg(size.width()));
    }

    // "+" opens the new project's name on a row of its own; Start stays at the panel's foot, saying why
    // it is off.
    void newProjectName_data() { cameraSelected_data(); }
    void newProjectName() {
        QFETCH(QSize, size);
        resize(size);
        QQuickItem* field = shown(QStringLiteral("newProjectField"));
        if (field == nullptr) {
            click(shown(QStringLiteral("newProjectToggle")));
            QTRY_VERIFY((field = shown(QStringLiteral("newProjectField"))) != nullptr);
            click(field);
            for (const char c : QByteArray("Pictures")) {
                QTest::keyClick(window_.get(), c);
            }
            QTRY_VERIFY(shown(QStringLiteral("applyProjectButton")) != nullptr);
        }
        QCOMPARE(text(QStringLiteral("startHint")), QStringLiteral("Choose or create a project first"));
        checkApart({QStringLiteral("projectCombo"), QStringLiteral("newProjectToggle"),
                    QStringLiteral("newProjectField"), QStringLiteral("applyProjectButton"),
                    QStringLiteral("startStopButton"), QStringLiteral("startHint")});
        checkFooter();
        grab(QStringLiteral("main-window-new-project-%1").arg(size.width()));
    }

    // A take running: Stop, the timer counting up and the selected camera's frames counted.
    void duringATake_data() { cameraSelected_data(); }
    void duringATake() {
        QFETCH(QSize, size);
        if (backEnd_->recording()->recordingState() != vela::RecordingManager::StartedRecording) {
            click(shown(QStringLiteral("applyProjectButton")));
            QTRY_COMPARE(shown(QStringLiteral("projectCombo"))->property("currentText").toString(),
                         QStringLiteral("Pictures"));
            QTRY_COMPARE(text(QStringLiteral("nameField")), QStringLiteral("capture"));
            click(shown(QStringLiteral("startStopButton")));
            QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("startStopButton")), QStringLiteral("Stop"), 20000);
        }
        resize(size);
        QTRY_VERIFY_WITH_TIMEOUT(QRegularExpression(QStringLiteral(" Frame Count [1-9][0-9]*$"))
                                     .match(text(QStringLiteral("cameraFrameCount")))
                                     .hasMatch(),
                                 20000);
        QTRY_VERIFY(text(QStringLiteral("recordTimer")).startsWith(QStringLiteral("+ ")));
        checkApart(panelItems_);
        checkFooter();
        grab(QStringLiteral("main-window-recording-%1").arg(size.width()));

        // The Playback tab cannot be chosen while the take runs, and says why under the pointer.
        QQuickItem* playbackTab = item(QStringLiteral("playbackTabButton"));
        QVERIFY(!playbackTab->isEnabled());
        QTest::mouseMove(window_.get(), sceneRect(playbackTab).center().toPoint());
        QCOMPARE(sceneRect(item(QStringLiteral("playbackTabHover"))), sceneRect(playbackTab));
        QTRY_COMPARE(toolTipText(), QStringLiteral("Stop the recording first"));
        vela::test::grabToPng(*window_,
                              QStringLiteral("main-window-recording-playback-tab-%1").arg(size.width()));
    }

    // After Stop the panel counts the take's frames of the selected camera, as the project file has them.
    void afterStop() {
        resize(QSize(1280, 720));
        click(shown(QStringLiteral("startStopButton")));
        QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("startStopButton")), QStringLiteral("Start"), 30000);
        QTRY_COMPARE(text(QStringLiteral("nameField")), QStringLiteral("capture_take2"));

        QFile file(backEnd_->recordDatabase()->projectFilePath(QStringLiteral("Pictures")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray takes =
            QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("recordTakes")).toArray();
        QCOMPARE(takes.size(), 1);
        const QJsonArray entries = takes.at(0)
                                       .toObject()
                                       .value(QStringLiteral("recordCapture"))
                                       .toObject()
                                       .value(QStringLiteral("recordCameraData"))
                                       .toArray();
        QCOMPARE(entries.size(), 2);
        int frames = -1;
        for (const QJsonValue& entry : entries) {
            if (entry[QStringLiteral("cameraSerialNumber")].toString() == QLatin1String(kMonoSerial)) {
                frames = entry[QStringLiteral("numTotalFrames")].toInt();
            }
        }
        QVERIFY2(frames > 0, qPrintable(QString::number(frames)));
        QCOMPARE(text(QStringLiteral("cameraFrameCount")),
                 rig_->cameras().at(0)->info()->screenName() + " Frame Count " + QString::number(frames));
        checkApart(panelItems_);
        checkFooter();
        grab(QStringLiteral("main-window-after-stop"));
    }

    // Playback steps from the mono camera to the colour one and back: each picture under its own
    // camera's name, grey for the mono camera and coloured for the other.
    void playbackStepsBetweenCameras() {
        showTab(3, QStringLiteral("playbackPage"));
        QTRY_VERIFY(item(QStringLiteral("recordsProjectCombo"))->isEnabled());
        vela::RecordProject* project = backEnd_->recordDatabase()->userGetProjectLoadIfNeeded("Pictures");
        QVERIFY(project != nullptr && project->takes().size() == 1);
        vela::RecordCapture* take = project->takes().at(0)->capture();
        QVERIFY(take != nullptr);
        vela::PlaybackManager* player = backEnd_->playback();
        // The project and its take chosen in the recordings list, as the operator does.
        QQuickItem* combo = item(QStringLiteral("recordsProjectCombo"));
        int index = -1;
        QVERIFY(
            QMetaObject::invokeMethod(combo, "find", Q_RETURN_ARG(int, index), Q_ARG(QString, "Pictures")));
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
        QTRY_COMPARE(combo->property("currentText").toString(), QStringLiteral("Pictures"));
        QQuickItem* section = item(QStringLiteral("takeSection"), item(QStringLiteral("playbackPage")));
        QVERIFY(section != nullptr);
        QQuickItem* header = item(QStringLiteral("sectionHeader"), section);
        if (!header->property("expandPanel").toBool()) {
            click(header);
        }
        QQuickItem* row = nullptr;
        QTRY_VERIFY((row = item(QStringLiteral("captureRow"), section)) != nullptr && row->isVisible());
        QCOMPARE(row->property("capture").value<vela::RecordCapture*>(), take);
        click(item(QStringLiteral("captureEntry"), row));
        QTRY_COMPARE(player->capture(), take);
        QTRY_VERIFY(player->recordCameraData() != nullptr);
        click(item(QStringLiteral("camerasModeButton")));
        QCOMPARE(player->playbackMode(), vela::PlaybackManager::CameraSwitchMode);

        auto* painter =
            qobject_cast<vela::CThumbnailPainterPlayBack*>(item(QStringLiteral("playbackPainter")));
        QVERIFY(painter != nullptr);
        const struct {
            int index;
            const char* serial;
            bool coloured;
            const char* button;
        } steps[] = {{0, kMonoSerial, false, nullptr},
                     {1, kColourSerial, true, "nextButton"},
                     {0, kMonoSerial, false, "previousButton"}};
        for (const auto& step : steps) {
            if (step.button != nullptr) {
                click(item(QString::fromLatin1(step.button)));
            }
            QTRY_COMPARE(player->cameraIndex(), step.index);
            QCOMPARE(player->recordCameraData()->cameraSerialNumber(), QLatin1String(step.serial));
            // From the click on, whenever the label names this camera the picture is this camera's, or
            // none while its frame is on the way: never the last camera's.
            const QString label = QStringLiteral("Camera: ") + step.serial;
            const Picture expected = step.coloured ? Picture::Coloured : Picture::Grey;
            Picture seen = Picture::None;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    const bool labelled = text(QStringLiteral("cameraLabel")) == label;
                    const QImage shot = window_->grabWindow();
                    seen = labelled ? pictureIn(shot, painter) : Picture::None;
                    return seen != Picture::None && (seen != expected || !painter->frame().image.isNull());
                },
                10000));
            QVERIFY2(seen == expected, nameOf(seen));
            checkApart({QStringLiteral("cameraLabel"), QStringLiteral("cameraCountLabel"),
                        QStringLiteral("frameCountLabel"), QStringLiteral("previousButton"),
                        QStringLiteral("nextButton")});
            const QImage shot =
                grab(QStringLiteral("main-window-playback-%1-%2").arg(step.serial).arg(step.index));
            QVERIFY2(pictureIn(shot, painter) == expected, nameOf(pictureIn(shot, painter)));
        }
    }
};

LUMORA_QTEST_MAIN(MainWindowPicturesTest)

#include "MainWindowPicturesTest.moc"
