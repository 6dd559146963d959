// The Recording tab of the main window as the client shows it, with the live thumbnails of one real capture
// server's simulated cameras: the default rig's four, then five cameras in a grid of 1000 x 500. Two
// screenshots a second apart are saved and probed: every cell shows a received image (neither the grid's
// background nor the grey of a status text) that changes from one shot to the next, under its camera's name.

#include "app/CLumoraBackEnd.h"
#include "app/CloseHandler.h"
#include "app/LumoraProQuickView.h"
#include "app/MainWindowSetUp.h"
#include "app/Registration.h"
#include "cameras/CThumbnailPainter.h"
#include "cameras/CThumbnailPainterLive.h"
#include "cameras/Camera.h"
#include "cameras/CameraInfo.h"
#include "cameras/CameraStatus.h"

#include "LiveRig.h"
#include "TestEnvironment.h"
#include "WindowGrab.h"

#include <QQuickItem>
#include <QtTest>

#include <cmath>
#include <memory>
#include <optional>
#include <set>

namespace {

using vela::test::itemsNamed;

// The thumbnail grid of the tab shown.
QQuickItem* shownGrid(QQuickItem* root) {
    for (QQuickItem* grid : itemsNamed(root, QStringLiteral("thumbnailGrid"))) {
        if (grid->isVisible()) {
            return grid;
        }
    }
    return nullptr;
}

// The camera of a painter's cell (the painter sits in the cell's holder).
vela::Camera* cameraOf(QQuickItem* painter) {
    return qobject_cast<vela::Camera*>(
        painter->parentItem()->parentItem()->property("camera").value<QObject*>());
}

QRect sceneRect(QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

bool near(QRgb a, QRgb b, int tolerance = 8) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Share of the painter's pixels below its title that are neither the grid's background nor the grey of a
// status text, sampled every other pixel.
double imageShare(const QImage& shot, const QRect& painter, QRgb background) {
    const QRgb textGrey = qRgb(0x80, 0x80, 0x80);
    const QRect area = painter.adjusted(4, 24, -4, -4).intersected(shot.rect());
    int image = 0;
    int sampled = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            const QRgb pixel = shot.pixel(x, y);
            ++sampled;
            if (!near(pixel, background) && !near(pixel, textGrey, 2)) {
                ++image;
            }
        }
    }
    return sampled > 0 ? double(image) / sampled : 0;
}

// Pixels of the painter that differ between two shots.
int changedPixels(const QImage& first, const QImage& second, const QRect& painter) {
    const QRect area = painter.intersected(first.rect());
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            changed += first.pixel(x, y) != second.pixel(x, y) ? 1 : 0;
        }
    }
    return changed;
}

} // namespace

class RecordingTabTest : public QObject {
    Q_OBJECT

    // What a run does after the probes.
    enum class After { PlaybackTab, MenusAndDetachedGroup };

    // The Playback tab stops every live stream on the server; back on the Recording tab they stream again.
    void playbackTabPausesTheStreams(QQuickWindow& window, vela::test::LiveRig& rig) {
        QQuickItem* tabBar = itemsNamed(window.contentItem(), QStringLiteral("tabBar")).value(0);
        QVERIFY(tabBar != nullptr);
        const auto allStreaming = [&](bool streaming) {
            for (vela::Camera* camera : rig.cameras()) {
                if (camera->status()->isStreaming() != streaming) {
                    return false;
                }
            }
            return true;
        };
        tabBar->setProperty("currentIndex", 3);
        QVERIFY2(QTest::qWaitFor([&] { return allStreaming(false); }, 15000), "still streaming on Playback");
        tabBar->setProperty("currentIndex", 2);
        QVERIFY2(QTest::qWaitFor([&] { return allStreaming(true); }, 15000), "not streaming on Recording");
    }

    // The view as the operator works with it, saved for a look: a camera selected with a circle crosshair and
    // false colour over the bright pixels, a context menu open, then the group in a window of its own and
    // back.
    void menusAndDetachedGroup(QQuickWindow& window, QQuickItem* grid, const QList<QQuickItem*>& painters) {
        QQuickItem* root = window.contentItem();
        QQuickItem* overlays = itemsNamed(root, QStringLiteral("overlayControls")).value(0);
        QVERIFY(overlays != nullptr);
        overlays->setProperty("selectedOverlay", int(vela::CThumbnailPainterLive::CROSSHAIR_CIRCLE_OVERLAY));
        overlays->setProperty("falseColorEnabled", true);
        overlays->setProperty("falseColorThreshold", 200);
        const auto centre = [](QQuickItem* item) { return sceneRect(item).center(); };
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre(painters.at(1)));
        QTRY_VERIFY(painters.at(1)->property("isSelected").toBool());
        QTest::mouseClick(&window, Qt::RightButton, {}, centre(painters.at(4)));
        QQuickItem* select = nullptr;
        QTRY_VERIFY((select = itemsNamed(root, QStringLiteral("selectItem")).value(0)) != nullptr &&
                    select->isVisible());
        QObject* contextMenu = grid->property("contextMenu").value<QObject*>();
        QVERIFY(contextMenu != nullptr);
        QTRY_VERIFY(contextMenu->property("opened").toBool()); // its opening animation ended
        vela::test::grabToPng(window, QStringLiteral("recording-tab-context-menu"));
        // A greyed entry says why under its text; the usable ones say nothing.
        const auto reasonLine = [&](const char* entry) {
            QQuickItem* line = itemsNamed(itemsNamed(root, QString::fromLatin1(entry)).value(0),
                                          QStringLiteral("reasonText"))
                                   .value(0);
            return line != nullptr && line->isVisible() ? line->property("text").toString() : QString();
        };
        QCOMPARE(reasonLine("showGroupItem"), QStringLiteral("The whole group is shown"));
        QCOMPARE(reasonLine("selectItem"), QString());
        QVERIFY(QMetaObject::invokeMethod(contextMenu, "close"));
        QTRY_VERIFY(!select->isVisible());

        QQuickItem* detach = itemsNamed(root, QStringLiteral("detachButton")).value(0);
        QVERIFY(detach != nullptr);
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre(detach));
        auto* detached = qvariant_cast<QQuickWindow*>(grid->property("detachedWindow"));
        QVERIFY(detached != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(detached));
        QCOMPARE(detached->size(), QSize(640, 480));
        // Each painter draws its camera's next frame in the new window.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QImage now = detached->grabWindow();
                         for (QQuickItem* painter : painters) {
                             if (painter->window() != detached ||
                                 imageShare(now, sceneRect(painter), now.pixel(2, 2)) <= 0.5) {
                                 return false;
                             }
                         }
                         return true;
                     },
                     10000),
                 "a painter showed no image in the detached window");
        const QImage shot = vela::test::grabToPng(*detached, QStringLiteral("recording-tab-detached-group"));
        const QRgb background = shot.pixel(2, 2);
        for (QQuickItem* painter : painters) {
            QCOMPARE(painter->window(), detached);
            QVERIFY2(imageShare(shot, sceneRect(painter), background) > 0.5,
                     qPrintable(painter->property("title").toString()));
        }
        vela::test::grabToPng(window, QStringLiteral("recording-tab-group-detached-main"));
        QVERIFY(!detach->isEnabled());
        QCOMPARE(detach->parentItem()->parentItem()->property("shownTooltip").toString(),
                 QStringLiteral("This group is open in its own window"));
        detached->close();
        QTRY_VERIFY(!grid->property("windowDetached").toBool());
        QTRY_COMPARE(painters.first()->window(), static_cast<QQuickWindow*>(&window));
    }

    // Shows the main window, adds a real server with `options`' cameras and probes the Recording tab; with
    // `gridSize` the window is sized so the grid gets exactly that size. Rows and columns 0: those the grid's
    // shape gives.
    void showAndProbe(const vela::test::LiveRig::Options& options, const QString& name, int rows, int columns,
                      std::optional<QSize> gridSize, After after) {
        // A data folder of its own, so no system of an earlier run comes back.
        vela::test::TemporaryEnvironment environment;
        auto backEnd = std::make_unique<vela::CLumoraBackEnd>();
        vela::CloseHandler closeHandler;
        vela::LumoraProQuickView window(backEnd.get());
        vela::setUpMainWindow(window, *backEnd, closeHandler);
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        vela::test::LiveRig rig(backEnd->serverlist(), options);
        QVERIFY2(rig.ready(), qPrintable(rig.failure()));
        const int count = rig.cameras().size();

        QQuickItem* root = window.rootObject();
        QQuickItem* grid = nullptr;
        QTRY_VERIFY((grid = shownGrid(root)) != nullptr && grid->property("cameraCount").toInt() == count);
        if (gridSize) {
            // The recording controls under the grid wrap by its width, so its height settles in a few steps.
            const auto gridNow = [grid] { return QSize(qRound(grid->width()), qRound(grid->height())); };
            for (int step = 0; step < 5 && gridNow() != *gridSize; ++step) {
                const QSize asked = window.size() + *gridSize - gridNow();
                window.resize(asked);
                // The root takes the size on the window's resize event, and the layouts place the grid on
                // their polish.
                QTRY_VERIFY(root->size().toSize() == asked && vela::test::laidOut(grid));
            }
            QTRY_COMPARE(gridNow(), *gridSize);
        }
        if (rows == 0) {
            // As near square as the grid's shape allows.
            const double aspect = grid->width() / grid->height();
            rows = std::max(1, int(std::ceil(std::sqrt(count / aspect))));
            columns = std::max(1, int(std::ceil(double(count) / rows)));
        }
        QCOMPARE(grid->property("rows").toInt(), rows);
        QCOMPARE(grid->property("columns").toInt(), columns);

        const QList<QQuickItem*> painters = itemsNamed(grid, QStringLiteral("livePainter"));
        QCOMPARE(painters.size(), count);
        // Each painter is titled with its camera's name once the camera streams into it.
        for (QQuickItem* painter : painters) {
            vela::Camera* camera = cameraOf(painter);
            QVERIFY(camera != nullptr);
            QCOMPARE(painter->property("title").toString(), camera->info()->screenName());
            QVERIFY(rig.cameras().contains(camera));
        }
        // The cells, as shown: as many distinct rows and columns as the layout says.
        std::set<int> xs;
        std::set<int> ys;
        for (QQuickItem* painter : painters) {
            const QRect rect = sceneRect(painter);
            xs.insert(rect.x());
            ys.insert(rect.y());
        }
        QCOMPARE(int(ys.size()), std::min(rows, (count + columns - 1) / columns));
        QCOMPARE(int(xs.size()), std::min(columns, count));

        // Large sensors take a while before their first thumbnail arrives: the bound is for a stalled server,
        // and a machine busy with other servers' large sensors takes seconds.
        const QRect gridRect = sceneRect(grid);
        const auto background = [&](const QImage& shot) {
            return shot.pixel(gridRect.topLeft() + QPoint(2, 2));
        };
        const auto allShowImages = [&] {
            const QImage shot = window.grabWindow();
            for (QQuickItem* painter : painters) {
                if (imageShare(shot, sceneRect(painter), background(shot)) <= 0.5) {
                    return false;
                }
            }
            return true;
        };
        QVERIFY2(QTest::qWaitFor(allShowImages, 60000), "not every cell showed a received image");

        // Live: every painter shows newer frames. The simulated cameras stamp each frame at
        // its start, so on a later frame some pixels at the top left of the thumbnail differ, except where
        // the camera reads its lines out of order: there the stamp lands on the sensor's last row, which a
        // decimated thumbnail skips.
        const auto frameNumbers = [&] {
            QList<int> numbers;
            for (QQuickItem* painter : painters) {
                numbers << qobject_cast<vela::CThumbnailPainter*>(painter)->frame().frameNumber;
            }
            return numbers;
        };
        const QList<int> before = frameNumbers();
        const QImage first = vela::test::grabToPng(window, name + QStringLiteral("-1"));
        // A busy machine may drop a large camera's thumbnail now and then, so newer frames get a while.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QList<int> now = frameNumbers();
                         for (int i = 0; i < now.size(); ++i) {
                             if (now.at(i) == before.at(i)) {
                                 return false;
                             }
                         }
                         return true;
                     },
                     20000),
                 "a painter showed no newer frame within 20 s");
        // Every painter has had a newer frame since the first picture.
        const QImage second = vela::test::grabToPng(window, name + QStringLiteral("-2"));
        for (int i = 0; i < painters.size(); ++i) {
            QQuickItem* painter = painters.at(i);
            const QRect rect = sceneRect(painter);
            const QString where = QStringLiteral("%1 at (%2, %3)")
                                      .arg(painter->property("title").toString())
                                      .arg(rect.x())
                                      .arg(rect.y());
            const double share = imageShare(first, rect, background(first));
            QVERIFY2(share > 0.5, qPrintable(where + QStringLiteral(": image share %1").arg(share)));
            const auto* camera = cameraOf(painter);
            if (!camera->reorderLines() || camera->thumbnailDecimationFactor() == 0) {
                QVERIFY2(changedPixels(first, second, rect) > 0,
                         qPrintable(where + QStringLiteral(": no pixel changed on a later frame")));
            }
        }
        if (after == After::MenusAndDetachedGroup) {
            menusAndDetachedGroup(window, grid, painters);
        } else {
            playbackTabPausesTheStreams(window, rig);
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        qputenv("LUMORAPRO_MANUAL_START", "1");
    }

    void defaultRigOfFourCameras() {
        showAndProbe(vela::test::LiveRig::Options{}, QStringLiteral("recording-tab-default-rig"), 0, 0,
                     std::nullopt, After::PlaybackTab);
    }

    void fiveCamerasInAGridOf1000By500() {
        showAndProbe(vela::test::LiveRig::simulated(5), QStringLiteral("recording-tab-five-cameras"), 2, 3,
                     QSize(1000, 500), After::MenusAndDetachedGroup);
    }
};

LUMORA_QTEST_MAIN(RecordingTabTest)

#include "RecordingTabTest.moc"
