// The camera tools against the real capture server's simulated cameras, through the recording relay: look-up
// tables made by the editor reaching the cameras as SET_LUT with their entries, the selected camera's
// parameter tree built from a camera's full list, and the histogram and focus tool fed by the selected live
// painter through the back end's wiring.

#include "app/CLumoraBackEnd.h"
#include "app/Registration.h"
#include "cameras/CThumbnailPainterLive.h"
#include "cameras/Lut.h"
#include "cameras/SelectedCamera.h"
#include "servers/ServerInfo.h"

#include "CameraSession.h"
#include "TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QHash>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCharts/QLineSeries>
#include <QtTest>

#include <memory>
#include <vector>

using vela::Camera;
using vela::CameraStatus;
using vela::CQmlCameraParameter;

namespace {

// The default rig's two cameras behind its first adapter port; both have 12-bit tables.
constexpr tessel::serial_id_t kFirst = 21000101, kSecond = 21000102;
const QString kPort = QStringLiteral("ZYT 1:0");

std::vector<uint> entriesOf(const SetLutRequestInfo& request) {
    return {request.entries.begin(), request.entries.end()};
}

std::vector<tessel::serial_id_t> camerasOf(const SetLutRequestInfo& request) {
    return {request.cameras.begin(), request.cameras.end()};
}

} // namespace

class CameraToolsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::test::CameraSession> session_;
    Camera* first_ = nullptr;
    Camera* second_ = nullptr;

    // Both cameras adopted behind their adapter and opened by discovery with `setting`, their parameter
    // lists received.
    void openBoth(Camera::StreamSetting setting) {
        session_ = std::make_unique<vela::test::CameraSession>();
        const auto cameras = session_->openBehindAdapter(kPort, {kFirst, kSecond}, setting);
        QCOMPARE(cameras.size(), std::size_t{2});
        first_ = cameras[0];
        second_ = cameras[1];
    }

    // The SET_LUT requests sent since `from`.
    std::vector<SetLutRequestInfo> lutRequestsSince(std::size_t from) const {
        std::vector<SetLutRequestInfo> found;
        for (const auto& request : session_->cameraRequestsSince(from)) {
            if (request.type == SET_LUT) {
                found.push_back(vela::test::bodyAs<SetLutRequestInfo>(request));
            }
        }
        return found;
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        qputenv("LUMORAPRO_MANUAL_START", "1");
    }

    void cleanup() { session_.reset(); }

    // A gamma table for all cameras and a CSV table for one, as the editor hands them to the servers; each
    // camera shows "Applying LUT" until its share of the answer.
    void lookUpTablesReachTheCameras() {
        openBoth(Camera::NoStream);
        QCOMPARE(first_->info()->lutDepth(), vela::Lut::Depth12);
        const vela::ApplicationContext context{&session_->settings(), &session_->log()};
        vela::Lut lut(context);
        // As the back end routes them (to the selected camera, or to every camera through the list).
        connect(&lut, &vela::Lut::sendLutToCameras, this, [this](std::vector<uint> entries, bool applyToAll) {
            if (applyToAll) {
                session_->server().applyLutToAllCameras(entries);
            } else {
                session_->server().applyLutToCamera(first_, entries);
            }
        });
        lut.setLutDepth(vela::Lut::Depth12);
        lut.setGamma(0.5);
        session_->takeLines();

        std::size_t before = session_->requestCount();
        lut.applyLutToAllCamerasCamera();
        QVERIFY(first_->status()->isLutApplying() && second_->status()->isLutApplying());
        QTRY_VERIFY_WITH_TIMEOUT(!first_->status()->isLutApplying() && !second_->status()->isLutApplying(),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(session_->logged(QStringLiteral("[camera:%1] Lut applied").arg(kSecond)),
                                 5000);
        QVERIFY(session_->logged(QStringLiteral("[camera:%1] Lut applied").arg(kFirst)));
        auto sent = lutRequestsSince(before);
        QCOMPARE(sent.size(), std::size_t{1});
        QCOMPARE(camerasOf(sent.front()), (std::vector<tessel::serial_id_t>{kFirst, kSecond}));
        const std::vector<uint> gamma = entriesOf(sent.front());
        QCOMPARE(gamma, lut.currentEntries());
        QCOMPARE(gamma.size(), std::size_t{4096});
        QCOMPARE(gamma[1024], 2047u); // int(sqrt(1024 / 4095) x 4095)
        QCOMPARE(gamma[4095], 4095u);

        // A table from a CSV file, for the selected camera only.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ramp.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
        for (int i = 0; i < 4096; ++i) {
            file.write(QByteArray::number(4095 - i) + ",inverted\n");
        }
        file.close();
        QVERIFY(lut.setLutFilePathFromURL(QUrl::fromLocalFile(path).toString()));
        lut.setLutDataSource(vela::Lut::FromFile);
        session_->takeLines();
        before = session_->requestCount();
        lut.applyLutToCurrentCamera();
        QVERIFY(first_->status()->isLutApplying());
        QVERIFY(!second_->status()->isLutApplying());
        QTRY_VERIFY_WITH_TIMEOUT(!first_->status()->isLutApplying(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(session_->logged(QStringLiteral("[camera:%1] Lut applied").arg(kFirst)),
                                 5000);
        sent = lutRequestsSince(before);
        QCOMPARE(sent.size(), std::size_t{1});
        QCOMPARE(camerasOf(sent.front()), std::vector<tessel::serial_id_t>{kFirst});
        const std::vector<uint> inverted = entriesOf(sent.front());
        QCOMPARE(inverted.size(), std::size_t{4096});
        QCOMPARE(inverted.front(), 4095u);
        QCOMPARE(inverted.back(), 0u);
    }

    // The full parameter list of a simulated camera, which names each parameter's category but lists no
    // category records, hangs below the root by those categories, every parameter in its own.
    void parameterTreeOfASimulatedCamera() {
        openBoth(Camera::NoStream);
        vela::SelectedCamera selected;
        QAbstractItemModelTester tester(selected.selectedCameraParameterTree(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        selected.setCamera(first_);
        QVERIFY(first_->isSelected());
        session_->takeLines();
        QSignalSpy listed(first_, &Camera::parameterListUpdated);
        first_->userGetFullParameterList();
        QVERIFY(listed.wait(10000));
        QVERIFY(!session_->logged(QStringLiteral("Failed to")));

        // The categories in the order the list first names them, each with its parameters in list order.
        const auto& parameters = first_->qmlParamerterList()->parameters();
        QStringList categories;
        QHash<QString, QStringList> members;
        for (const CQmlCameraParameter* parameter : parameters) {
            QVERIFY(parameter->dataType() != CQmlCameraParameter::ParamTypeCategory);
            if (!categories.contains(parameter->category())) {
                categories << parameter->category();
            }
            members[parameter->category()] << parameter->name();
        }
        QVERIFY(categories.contains(QStringLiteral("Analog Control")));
        const auto* tree = selected.selectedCameraParameterTree();
        const auto nameAt = [tree](const QModelIndex& index) {
            return tree->data(index, Qt::DisplayRole).value<CQmlCameraParameter*>()->name();
        };
        QStringList top;
        for (int row = 0; row < tree->rowCount(); ++row) {
            const QModelIndex category = tree->index(row, 0);
            top << nameAt(category);
            QCOMPARE(tree->depth(category), 0);
            QCOMPARE(tree->data(category, Qt::DisplayRole).value<CQmlCameraParameter*>()->dataType(),
                     CQmlCameraParameter::ParamTypeCategory);
            QStringList below;
            for (int child = 0; child < tree->rowCount(category); ++child) {
                below << nameAt(tree->index(child, 0, category));
                QCOMPARE(tree->depth(tree->index(child, 0, category)), 1);
                QCOMPARE(tree->rowCount(tree->index(child, 0, category)), 0);
            }
            QCOMPARE(below, members.value(top.back()));
        }
        QCOMPARE(top, categories);

        // Closing the camera ends the selection and empties the tree.
        first_->close();
        QTRY_COMPARE_WITH_TIMEOUT(selected.camera(), static_cast<Camera*>(nullptr), 10000);
        QCOMPARE(tree->rowCount(), 0);
    }

    // The selected camera's live painter feeds the histogram and the focus tool; the focus value follows
    // the image when the thumbnail's scale changes (the squares of the simulated pattern shrink to half).
    void imageToolsFollowTheSelectedLivePainter() {
        vela::CLumoraBackEnd backEnd;
        openBoth(Camera::StreamWithThumbnail);
        // The painter hands on what it draws, so it is drawn: in a window of its own.
        QQuickView view;
        view.setSource(QUrl::fromLocalFile(QStringLiteral(LUMORA_CAMERA_SCENES "/TwoCameras.qml")));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* found = view.rootObject()->findChild<vela::CThumbnailPainterLive*>(QStringLiteral("first"));
        QVERIFY(found != nullptr);
        vela::CThumbnailPainterLive& painter = *found;
        backEnd.registerThumbnailPainterLive(&painter, first_);
        backEnd.selectedCamera()->setCamera(first_);
        // As the painter's bindings in the live view do.
        painter.setIsSelected(first_->isSelected());
        painter.setCameraSerial(first_->serialNumber());
        vela::Histogram* histogram = backEnd.histogram();
        vela::FocusTool* focus = backEnd.focusTool();
        histogram->setEnabled(true);
        focus->setEnabled(true);

        // As the server list's refresh timer does.
        QTimer refresh;
        connect(&refresh, &QTimer::timeout, this, [this] { first_->refreshThumbnail(); });
        refresh.start(40);
        QSignalSpy counted(histogram, &vela::Histogram::newDataAvailable);
        QVERIFY(counted.wait(10000));
        QCOMPARE(painter.frame().image.size(), QSize(480, 300));
        QCOMPARE(histogram->maxPixelCount() > 0, true);
        int pixels = 0;
        int usedBins = 0;
        for (const QPointF& point : histogram->greySeries()) {
            pixels += static_cast<int>(point.y());
            usedBins += point.y() > 0 ? 1 : 0;
        }
        QCOMPARE(pixels, 480 * 300);
        QVERIFY2(usedBins > 8, "the pattern spreads over many grey values");

        QTRY_VERIFY_WITH_TIMEOUT(focus->history().size() >= 3, 10000);
        QCOMPARE(focus->sourceSerialNum(), first_->serialNumber());
        QCOMPARE(focus->numRois(), 1);
        QtCharts::QLineSeries history;
        focus->updateHistory(&history, nullptr);
        const double before = focus->history().last();
        QVERIFY(before > 0.0);
        QCOMPARE(focus->maxFocusVal(), *std::max_element(focus->history().begin(), focus->history().end()));

        // Twice the thumbnail's resolution: the pattern's edges lie twice as far apart.
        first_->setThumbnailDecimationFactor(1);
        first_->resetThumbnail();
        QTRY_COMPARE_WITH_TIMEOUT(painter.frame().image.size(), QSize(960, 600), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(focus->history().last() < 0.75 * before, 10000);
        focus->updateHistory(&history, nullptr);
        QVERIFY(focus->percentOfMax() < 100);
        QVERIFY(focus->maxFocusVal() >= before);
        refresh.stop();
        backEnd.unregisterThumbnailPainterLive(&painter, first_);
    }
};

int main(int argc, char** argv) {
    vela::test::TemporaryEnvironment environment;
    QApplication app(argc, argv);
    CameraToolsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CameraToolsTest.moc"
