// The rules a camera applies to its parameter records before and after the server sees them, on a camera
// whose server reaches no network: the order of a list, the regions and device description taken from its
// parameters, the auto-algorithm region drawn on the image, the values a broadcast takes, answers that
// arrive after a close, and the saved-address actions.

#include "cameras/Camera.h"

#include "app/Registration.h"
#include "cameras/CameraParameters.h"
#include "settings/AppSettings.h"

#include "../servers/ServerTestSupport.h"
#include "ParameterRecords.h"
#include "TestEnvironment.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using vela::Camera;
using Record = tessel::CAMERA_PARAMETER;
using vela::test::parameterRecord;
using vela::test::textParameterRecord;

namespace {

// Maps each record to its name through vela::parameterName, in list order, so a whole list can be
// compared as one QStringList.
QStringList namesOf(const QList<Record>& records) {
    QStringList names;
    for (const Record& record : records) {
        names << vela::parameterName(record);
    }
    return names;
}

// Takes the record by value and returns the copy with only max changed. Height uses this to get a
// sensor range for centring, and LUTIndex uses it to get the range that decides the LUT depth.
Record withMax(Record record, uint32_t max) {
    record.max = max;
    return record;
}

} // namespace

// init builds a fresh ModelContext, server and camera for every test function, and cleanup tears
// down the server and the model, so no held parameter, status or log line carries over from one
// test to the next.
class CameraRequestRulesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::test::ModelContext> model_;
    std::unique_ptr<vela::Server> server_;
    Camera* camera_ = nullptr;

    // Replaces the whole list the camera holds, passing an empty second argument.
    // orderParametersForSending and the sync methods read this held list, not the list handed to
    // them.
    void giveParameters(const QList<Record>& records) {
        camera_->qmlParamerterList()->replaceParameters(records, {});
    }

private slots:
    void initTestCase() {
        // Runs once, before init makes any server, so every server built by the tests stays off
        // the network.
        vela::test::keepServersOffTheNetwork();
        // Registration must succeed before any signal carrying record lists is connected to or
        // spied on.
        QVERIFY(vela::registerMetaTypes());
    }

    void init() {
        model_ = std::make_unique<vela::test::ModelContext>();
        server_ = model_->makeServer();
        // Camera number 42 is what appears, padded to eight digits as 00000042, in the log prefix
        // that savedAddress checks.
        camera_ = new Camera(model_->context(), 42, server_.get());
        server_->addCamera(camera_);
        // Drains the lines logged while the camera was set up, so a test that reads the log sees
        // only its own lines.
        model_->takeLines();
    }

    void cleanup() {
        // The server is reset first because it was made by the model, and the model must outlive
        // it.
        server_.reset();
        model_.reset();
    }

    // Each row gives the names passed in, whether the camera already holds an Exposure parameter,
    // and the names expected in the reordered list.
    void listOrder_data() {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<bool>("cameraHasExposure");
        QTest::addColumn<QStringList>("sent");
        // The given list has no Exposure, but the camera holds one, so an Exposure goes in both
        // before and after FrameRate, and Gain follows.
        QTest::newRow("frame rate without exposure")
            << QStringList{"Gain", "FrameRate"} << true
            << QStringList{"Exposure", "FrameRate", "Exposure", "Gain"};
        // With no Exposure held, nothing is added and only the order changes: FrameRate moves
        // ahead of Gain.
        QTest::newRow("frame rate, camera without exposure")
            << QStringList{"Gain", "FrameRate"} << false << QStringList{"FrameRate", "Gain"};
        // The given Exposure ends up after both frame rates. A second Exposure still goes at the
        // front, so the test sees two.
        QTest::newRow("both frame rates and exposure")
            << QStringList{"FrameRatemHz", "Gain", "Exposure", "FrameRate"} << true
            << QStringList{"Exposure", "FrameRate", "FrameRatemHz", "Exposure", "Gain"};
        // Width goes ahead of OffsetX whatever order they are given in.
        QTest::newRow("region") << QStringList{"OffsetX", "Width"} << true << QStringList{"Width", "OffsetX"};
        // ShortExposureMode, Height, AutoSizeX and PixelFormat all come before Exposure, and
        // Exposure comes before Gain.
        QTest::newRow("layout first, exposure after it")
            << QStringList{"Gain", "Exposure", "Height", "PixelFormat", "ShortExposureMode", "AutoSizeX"}
            << true
            << QStringList{"ShortExposureMode", "Height", "AutoSizeX", "PixelFormat", "Exposure", "Gain"};
    }

    void listOrder() {
        QFETCH(QStringList, given);
        QFETCH(bool, cameraHasExposure);
        QFETCH(QStringList, sent);
        if (cameraHasExposure) {
            // The held Exposure has value 5000 and is present only in rows that set the flag.
            // Nothing in the given list says whether the camera has exposure.
            giveParameters({parameterRecord("Exposure", ParamTypeUInt32, 5000)});
        }
        QList<Record> list;
        for (const QString& name : given) {
            // Every given record is UInt32 with value 7, so a value of 2 can only come from a
            // record the ordering added itself.
            list << parameterRecord(name.toLatin1().constData(), ParamTypeUInt32, 7);
        }
        const QList<Record> ordered = camera_->orderParametersForSending(list);
        QCOMPARE(namesOf(ordered), sent);
        // Only rows with two Exposures have an added one, and it is at index 0. The test expects
        // that record to carry value 2 as a UInt32.
        if (sent.count(QStringLiteral("Exposure")) == 2) {
            QCOMPARE(vela::parameterValueAs<uint32_t>(ordered[0]), 2u);
            QCOMPARE(ordered[0].dataType, ParamTypeUInt32);
        }
    }

    void regionsAndDescriptionFromParameters() {
        // Height is 600 in a range up to 1200, and no OffsetY is given. LUTIndex runs up to 4095,
        // which is 4096 entries, or twelve bits, and the test expects that to give Depth12.
        giveParameters({withMax(parameterRecord("Height", ParamTypeUInt32, 600), 1200),
                        parameterRecord("Width", ParamTypeUInt32, 800),
                        parameterRecord("OffsetX", ParamTypeUInt32, 16),
                        parameterRecord("AutoSizeX", ParamTypeUInt32, 100),
                        parameterRecord("AutoSizeY", ParamTypeUInt32, 50),
                        parameterRecord("AutoOffsetX", ParamTypeUInt32, 10),
                        parameterRecord("AutoOffsetY", ParamTypeUInt32, 20),
                        textParameterRecord("DeviceVendorName", ParamTypeString, "Quorvane"),
                        textParameterRecord("DeviceModelName", ParamTypeString, "QV-2300M"),
                        textParameterRecord("DeviceFirmwareVersion", ParamTypeString, "3.2.0"),
                        withMax(parameterRecord("LUTIndex", ParamTypeUInt32, 0), 4095)});
        // Each sync reads the list just given. The three together fill the image region, the
        // auto-algorithm region and the device fields of info().
        camera_->syncImageRoi();
        camera_->syncAutoAlgorithmRegion();
        camera_->syncDeviceInfo();
        // The pointer is kept so that after the second list the same region object can be checked
        // for being left unchanged.
        const vela::RegionOfInterest* image = camera_->info()->imageRoi();
        // No vertical offset: centred in the sensor's height.
        QCOMPARE(image->topLeft()->x(), 16);
        // Centring traced: (1200 - 600) / 2 = 300 for the top. The bottom is 300 + 600 = 900.
        // Horizontally the region runs from OffsetX 16 to 16 + 800 = 816.
        QCOMPARE(image->topLeft()->y(), 300);
        QCOMPARE(image->bottomRight()->x(), 816);
        QCOMPARE(image->bottomRight()->y(), 900);
        QCOMPARE(camera_->info()->autoAlgorithmRoi()->topLeft()->y(), 20);
        // The auto region's right edge is AutoOffsetX plus AutoSizeX, 10 + 100 = 110. Its top is
        // AutoOffsetY, 20.
        QCOMPARE(camera_->info()->autoAlgorithmRoi()->bottomRight()->x(), 110);
        // The vendor and model names are joined with one space.
        QCOMPARE(camera_->info()->modelName(), QStringLiteral("Quorvane QV-2300M"));
        QCOMPARE(camera_->info()->currentFirmwareVersion(), QStringLiteral("3.2.0"));
        QCOMPARE(camera_->info()->lutDepth(), vela::Lut::Depth12);

        // Without a vendor the model name is empty; without a width the image region stays.
        giveParameters({textParameterRecord("DeviceModelName", ParamTypeString, "QV-2300M"),
                        parameterRecord("Height", ParamTypeUInt32, 10),
                        parameterRecord("OffsetX", ParamTypeUInt32, 0)});
        camera_->syncImageRoi();
        camera_->syncDeviceInfo();
        // A model name with no vendor gives an empty model name, not the bare model.
        QCOMPARE(camera_->info()->modelName(), QString());
        // With no Width, the sync leaves the earlier region as it was, rather than recentring it
        // for Height 10.
        QCOMPARE(image->topLeft()->y(), 300);
    }

    void autoAlgorithmRegionDrawn_data() {
        // The region is passed with corner coordinates that may each be unset (std::nullopt), as
        // the second row shows.
        QTest::addColumn<vela::RegionOfInterestData<int>>("region");
        QTest::addColumn<QList<uint>>("values"); // AutoSizeX, AutoSizeY, AutoOffsetX, AutoOffsetY
        vela::RegionOfInterestData<int> reversed;
        reversed.topLeft = {300, 200};
        reversed.bottomRight = {100, 50};
        // Reversed corners traced: the sizes are 300 - 100 = 200 and 200 - 50 = 150. The offsets
        // are taken from the smaller coordinates, 100 and 50.
        QTest::newRow("corners in any order") << reversed << QList<uint>{200, 150, 100, 50};
        vela::RegionOfInterestData<int> open;
        open.topLeft = {30, 40};
        open.bottomRight = {std::nullopt, 90};
        // With the bottom-right x unset, the test expects both sizes and the x offset to be 0. The
        // y offset still takes the top-left y, 40.
        QTest::newRow("an unset corner sends sizes 0") << open << QList<uint>{0, 0, 0, 40};
    }

    void autoAlgorithmRegionDrawn() {
        QFETCH(vela::RegionOfInterestData<int>, region);
        QFETCH(QList<uint>, values);
        QList<QList<Record>> lists;
        // Every list the camera asks to send is collected, and exactly one is expected for a
        // single applyAutoAlgorithmROI call.
        connect(camera_, &Camera::setParameterListRequestSend, this,
                [&lists](QList<Record> parameters) { lists << parameters; });
        camera_->applyAutoAlgorithmROI(region, true);
        QCOMPARE(lists.size(), 1);
        const QList<Record> sent = lists.front();
        // Sizes and offsets in the order the camera accepts them.
        QCOMPARE(namesOf(sent), (QStringList{"AutoSizeX", "AutoSizeY", "AutoOffsetY", "AutoOffsetX"}));
        QCOMPARE(vela::parameterValueAs<uint32_t>(sent[0]), values[0]);
        QCOMPARE(vela::parameterValueAs<uint32_t>(sent[1]), values[1]);
        // The sent order puts AutoOffsetY before AutoOffsetX, so indices 2 and 3 are compared
        // against the values the other way round.
        QCOMPARE(vela::parameterValueAs<uint32_t>(sent[3]), values[2]);
        QCOMPARE(vela::parameterValueAs<uint32_t>(sent[2]), values[3]);
    }

    // The full list's pinned, writable values that may travel go to the other cameras of a broadcast.
    void fullListForABroadcast() {
        // Width is not among the visible settings, Exposure is given as read-only, and LUTIndex is
        // visible and writable but still kept out of the broadcast. That leaves only Bin and Gain,
        // in the order the records give them.
        model_->context().settings->visibleGenICamSettings = {"Gain", "Exposure", "LUTIndex", "Bin"};
        QList<QList<Record>> broadcasts;
        connect(
            camera_, &Camera::broadcastParameterList, this,
            [&broadcasts](Camera*, QList<Record> parameters, vela::CQmlCameraParameter::BROADCAST_TYPE type) {
                // Every emission must carry the broadcast type the reply came with.
                QCOMPARE(type, vela::CQmlCameraParameter::GROUP_BROADCAST);
                broadcasts << parameters;
            });
        const QList<Record> records = {
            parameterRecord("Bin", ParamTypeEnumeration), parameterRecord("Width", ParamTypeUInt32),
            parameterRecord("Exposure", ParamTypeUInt32, 0, tessel::ACCESS_READ_ONLY),
            parameterRecord("LUTIndex", ParamTypeUInt32), parameterRecord("Gain", ParamTypeUInt32)};
        // With NO_BROADCAST the reply still replaces the held list with all five records, but
        // nothing is broadcast.
        camera_->fullParameterListReplyRecv(records, vela::CQmlCameraParameter::NO_BROADCAST);
        QCOMPARE(broadcasts.size(), 0);
        QCOMPARE(camera_->qmlParamerterList()->parameters().size(), 5);
        // The same records with GROUP_BROADCAST produce exactly one broadcast.
        camera_->fullParameterListReplyRecv(records, vela::CQmlCameraParameter::GROUP_BROADCAST);
        QCOMPARE(broadcasts.size(), 1);
        QCOMPARE(namesOf(broadcasts.front()), (QStringList{"Bin", "Gain"}));
    }

    // An answer that arrives after the camera was closed does not bring it back.
    void answersAfterClose() {
        QSignalSpy lists(camera_, &Camera::fullParameterListRequestSend);
        tessel::Result opened(tessel::SUCCESS, "");
        // A new camera is closed. A successful open reply that arrives in that state neither opens
        // it nor requests its full parameter list.
        camera_->openReplyRecv(opened);
        QCOMPARE(camera_->status()->state(), vela::CameraStatus::CameraClosed);
        QCOMPARE(lists.size(), 0);

        // The state is forced to opened and then closed, so the replies that follow arrive after a
        // close.
        camera_->status()->setState(vela::CameraStatus::CameraOpened);
        camera_->close();
        tessel::StreamingResponseInfo streaming;
        streaming.result.error = tessel::SUCCESS;
        camera_->startStreamingReplyRecv(streaming);
        camera_->stopStreamingReplyRecv(true);
        // Neither the successful start reply nor the stop reply moves the state away from closed.
        QCOMPARE(camera_->status()->state(), vela::CameraStatus::CameraClosed);
        // Nor marks a thumbnail active that nothing would start again once the camera streams anew.
        camera_->startThumbnailReplyRecv(true);
        QVERIFY(!camera_->status()->isThumbnailActive());
    }

    void savedAddress() {
        QSignalSpy saved(camera_->info(), &vela::CameraInfo::savedAddressChanged);
        // Both this pair and the next one are rejected. Each logs an error and neither changes the
        // saved address.
        camera_->userSetSavedAddress(QStringLiteral("10.0.0.300"), QStringLiteral("255.255.255.0"));
        camera_->userSetSavedAddress(QStringLiteral("10.0.0.30"), QStringLiteral("255.0.255.0"));
        // Only the rejected calls are checked for signals. The count after the valid call is not
        // asserted.
        QCOMPARE(saved.size(), 0);
        camera_->userSetSavedAddress(QStringLiteral("10.0.0.30"), QStringLiteral("255.255.255.0"));
        // The accepted pair sets a saved IP and makes that address the target, and it logs a
        // restart with the address and mask.
        QVERIFY(camera_->info()->hasSavedIp());
        QCOMPARE(camera_->info()->targetAddress(), QHostAddress(QStringLiteral("10.0.0.30")));
        camera_->userClearSavedAddress();
        QVERIFY(!camera_->info()->hasSavedIp());
        // The prefix names the server's address and the camera number padded to eight digits. It
        // starts every line this camera logs.
        const QString prefix = QStringLiteral("[server:127.0.0.2] [camera:00000042] ");
        // The lines are expected exactly and in call order: two errors, the restart, then the
        // clear.
        QCOMPARE(model_->takeLines(),
                 (QStringList{"error " + prefix + "10.0.0.300/255.255.255.0 is not a valid address",
                              "error " + prefix + "10.0.0.30/255.0.255.0 is not a valid address",
                              "info " + prefix + "Restarting camera with saved Ip 10.0.0.30/255.255.255.0",
                              "info " + prefix + "Saved address cleared"}));
    }
};

LUMORA_QTEST_MAIN(CameraRequestRulesTest)
#include "CameraRequestRulesTest.moc"
