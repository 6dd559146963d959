// A server's disks and their list: reports applied (with the one automatic mount), free space graded
// against the disk thresholds and logged only when it gets worse, folders, request records, totals and
// drive letters, and the requests refused before they reach the server. The servers point at a closed
// loopback port and their request clients are cut off, so every request is seen at the list's signals.

#include "devices/StorageDevice.h"

#include "RemoteServerClient.h"
#include "app/Registration.h"
#include "devices/StorageDeviceList.h"
#include "servers/ExportServer.h"
#include "servers/ServerInfo.h"
#include "servers/ServerStatus.h"

#include "ServerTestSupport.h"
#include "TestEnvironment.h"

#include "tessel/TextField.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <string>

using vela::IStorageDevice;
using vela::Server;
using vela::StatusSeverityLevel;
using vela::StorageDevice;
using vela::StorageDeviceList;

namespace {

// Builds the record a server sends for one disk. It is an ext4 partition on GPT, formatted, with a
// temperature of 41, and reportsAndTheOneAutomaticMount reads those values back. Free space comes
// first in the usage pair, so report(..., true, 150, 1000) describes a disk with 850 of 1000 MB
// used.
StorageDeviceInfo report(const char* device, const QString& mountPoint, bool mounted, uint64_t freeMB,
                         uint64_t totalMB) {
    StorageDeviceInfo record;
    GeneralUtility::CopyStringToCharArray(device, record.mount.device);
    GeneralUtility::CopyStringToCharArray(mountPoint.toStdString(), record.mount.mountPoint);
    GeneralUtility::CopyStringToCharArray("ext4", record.mount.fsType);
    GeneralUtility::CopyStringToCharArray("GPT", record.mount.partitionTypeName);
    record.mount.isMounted = mounted;
    record.mount.isFormatted = true;
    record.usage = {freeMB, totalMB};
    record.temp = 41;
    return record;
}

// A disk of the server's list, as the operator adopts one.
StorageDevice* adopt(Server& server, const char* device, const char* mountPoint, bool mounted = true) {
    // The disk goes through the server's own adopt path, as a discovered disk would. It is then
    // fetched from the list by the same device name it was added under, so the test holds the
    // object the list owns.
    server.addStorageDevice(vela::test::discoveredStorage(device, mountPoint, mounted));
    return server.storageDeviceList()->findByName(QString::fromLatin1(device));
}

// The records cross as meta-types registered by name: the argument holds the record itself.
template <typename Record> Record recordAt(const QSignalSpy& spy, int call) {
    // The QVariant at argument 0 must hold exactly a Record. constData gives the stored object,
    // and dereferencing it copies the record out without asking QVariant to convert the type.
    return *static_cast<const Record*>(spy.at(call).at(0).constData());
}

// Requests then stop at the list's and relay's signals.
void cutOffRequests(Server& server) {
    // Dropping every connection from these two senders to the client keeps each request signal
    // firing for the spies, while nothing is handed on. Both are cut because mount, format and RAM
    // disk requests leave from the device list, and delete requests leave from the export server.
    QObject::disconnect(server.storageDeviceList(), nullptr, server.client(), nullptr);
    QObject::disconnect(server.exportServer(), nullptr, server.client(), nullptr);
}

} // namespace

// Each test builds its own server, so the disks and signals of one test never reach the next. The
// shared model_ holds one log, and storageLines drains it.
class StorageDeviceTest : public QObject {
    Q_OBJECT

    vela::test::ModelContext model_;

    // The lines of the disks, lists and groups since the last call; the server objects' own connection
    // attempts ("[server a:p] ...") are left out.
    QStringList storageLines() { return model_.takeLines().filter(QStringLiteral("[server:")); }

    // The requests are cut before anything can send one. The server is then marked Unix, which
    // matches the Unix mount points used below. Finally the lines logged while building it are
    // drained, so each test starts from an empty log.
    std::unique_ptr<Server> makeServer() {
        auto server = model_.makeServer();
        cutOffRequests(*server);
        server->info()->setIsUnix(true);
        storageLines();
        return server;
    }

private slots:
    // The start flag must be in the environment before the first server exists. Registering the
    // meta-types is what lets the spies keep the request records that recordAt reads back.
    void initTestCase() {
        vela::test::keepServersOffTheNetwork();
        QVERIFY(vela::registerMetaTypes());
    }

    void health_data() {
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<int>("totalMB");
        QTest::addColumn<int>("freeMB");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line"); // empty: nothing logged
        QTest::addColumn<bool>("exceeded");

        // Every row uses /dev/sdb1 on a fresh server, so the expected line always starts with this
        // prefix followed by the level's text.
        const QString prefix = QStringLiteral("[server:127.0.0.2] [storage:/dev/sdb1] ");
        // 150 MB free of 1000 means 850 used, which is 85.00 %. That is a warning, and it is
        // logged because the fresh disk had no worse level before.
        QTest::newRow("85 %") << true << 1000 << 150 << int(StatusSeverityLevel::StatusWarning)
                              << "warning " + prefix + "usage = 850/1000 MB (85.00%)" << false;
        // 50 free means 950 used, which is 95 %. This is the only row graded as an error, so it is
        // the only one where the disk counts as full and exceededStorageErrorLimit fires once.
        QTest::newRow("95 %") << true << 1000 << 50 << int(StatusSeverityLevel::StatusError)
                              << "error " + prefix + "usage = 950/1000 MB (95.00%)" << true;
        // At exactly 900 of 1000 the disk is still only a warning, so the error bound lies above
        // 90 %.
        QTest::newRow("exactly 90 %") << true << 1000 << 100 << int(StatusSeverityLevel::StatusWarning)
                                      << "warning " + prefix + "usage = 900/1000 MB (90.00%)" << false;
        // At exactly 800 of 1000 the disk is still acceptable and nothing is logged, so the
        // warning bound lies above 80 %.
        QTest::newRow("exactly 80 %")
            << true << 1000 << 200 << int(StatusSeverityLevel::StatusAcceptable) << QString() << false;
        // An unmounted disk is not available whatever its numbers say. A report of 0 of 0 gives no
        // percentage and is not available either; neither case logs a line.
        QTest::newRow("unmounted") << false << 1000 << 50 << int(StatusSeverityLevel::StatusNotAvailable)
                                   << QString() << false;
        QTest::newRow("no size") << true << 0 << 0 << int(StatusSeverityLevel::StatusNotAvailable)
                                 << QString() << false;
    }

    // One report from a fresh disk: graded, logged when worse than before, and a full disk announces it.
    void health() {
        QFETCH(bool, mounted);
        QFETCH(int, totalMB);
        QFETCH(int, freeMB);
        QFETCH(int, status);
        QFETCH(QString, line);
        QFETCH(bool, exceeded);
        auto server = makeServer();
        // Auto mount is off so that the unmounted row's first report does not also send a mount
        // request, which the spies here do not expect.
        server->info()->setAutoMount(false);
        StorageDevice* disk = adopt(*server, "/dev/sdb1", "/data");
        QSignalSpy full(disk, &IStorageDevice::exceededStorageErrorLimit);

        disk->update(report("/dev/sdb1", "/data", mounted, freeMB, totalMB));

        QCOMPARE(int(disk->storageStatus()), status);
        // An empty expected line stands for an empty log, not for one empty line.
        QCOMPARE(storageLines(), line.isEmpty() ? QStringList() : QStringList{line});
        QCOMPARE(disk->isFull(), exceeded);
        QCOMPARE(full.count(), exceeded ? 1 : 0);
        if (exceeded) {
            QCOMPARE(full.at(0).at(0).value<IStorageDevice*>(), disk);
        }
        // With a single disk in the list, the list's lowest level is exactly this disk's grade.
        QCOMPARE(server->storageDeviceList()->lowestStorageStatus(), status);
    }

    // Only a change for the worse is logged; the list's lowest level follows every change.
    void healthLogsOnlyWhenItGetsWorse() {
        auto server = makeServer();
        StorageDevice* disk = adopt(*server, "/dev/sdb1", "/data");
        StorageDeviceList* list = server->storageDeviceList();
        // Applies one report of 1000 MB total and returns how many lines it logged, which is 0 or
        // 1 in every step below.
        const auto apply = [&](uint64_t freeMB) {
            disk->update(report("/dev/sdb1", "/data", true, freeMB, 1000));
            return storageLines().size();
        };
        // The steps go from error to acceptable, then to error, warning, error and error. The
        // comparison is against the level just before, not the worst level ever seen, so the
        // second error is logged again after the acceptable step.
        QCOMPARE(apply(50), 1);  // error
        QCOMPARE(apply(500), 0); // acceptable
        QCOMPARE(list->lowestStorageStatus(), int(StatusSeverityLevel::StatusAcceptable));
        QCOMPARE(apply(50), 1);  // error again
        QCOMPARE(apply(150), 0); // warning: better than error
        QCOMPARE(apply(50), 1);
        QCOMPARE(apply(50), 0); // unchanged

        // A disk the report no longer lists drops to nothing.
        QSignalSpy total(disk, &StorageDevice::totalSpaceChanged);
        // A disk marked not found has its free and total space set to zero. Total drops from 1000
        // to 0, which emits totalSpaceChanged once, and falling to not available logs nothing.
        disk->setMountState(IStorageDevice::MountStateNotFound);
        QCOMPARE(disk->freeSpaceMB(), 0);
        QCOMPARE(disk->totalSpaceMB(), 0);
        QCOMPARE(total.count(), 1);
        QCOMPARE(disk->storageStatus(), StatusSeverityLevel::StatusNotAvailable);
        QCOMPARE(list->lowestStorageStatus(), int(StatusSeverityLevel::StatusNotAvailable));
        QCOMPARE(storageLines(), QStringList());
    }

    // The report's fields land on the device; only the first report of an unmounted disk mounts it.
    void reportsAndTheOneAutomaticMount() {
        // Auto mount is left as the server has it. The first unmounted report below still sends a
        // request, so it is on here.
        auto server = makeServer();
        StorageDevice* disk = adopt(*server, "/dev/sdc1", "/mnt/old", false);
        QSignalSpy mounts(server->storageDeviceList(), &StorageDeviceList::mountStorageDeviceRequestSend);
        QSignalSpy folder(disk, &IStorageDevice::imageAbsoluteDirChanged);

        // Two identical unmounted reports arrive. The single request uses the mount point from the
        // report, /mnt/fast, not the /mnt/old the disk was adopted with.
        disk->update(report("/dev/sdc1", "/mnt/fast", false, 0, 0));
        disk->update(report("/dev/sdc1", "/mnt/fast", false, 0, 0));

        QCOMPARE(mounts.count(), 1);
        const auto request = recordAt<tessel::StorageDeviceMount>(mounts, 0);
        QCOMPARE(tessel::readText(request.device), std::string("/dev/sdc1"));
        QCOMPARE(tessel::readText(request.mountPoint), std::string("/mnt/fast"));
        QCOMPARE(disk->mountPoint(), QStringLiteral("/mnt/fast"));
        // The folder signal fires once for two reports, because the second report leaves the mount
        // point unchanged.
        QCOMPARE(folder.count(), 1);
        // The absolute folder is the reported mount point joined with the disk's default recording
        // folder.
        QCOMPARE(disk->imageAbsoluteDir(), QStringLiteral("/mnt/fast/LumoraProData"));
        // Sending the mount request does not by itself mark the disk mounted.
        QCOMPARE(disk->mountState(), IStorageDevice::MountStateUnMounted);
        QCOMPARE(disk->partitionTypeName(), QStringLiteral("GPT"));
        QCOMPARE(disk->temp(), 41);
        QVERIFY(disk->hasBeenUpdated());

        // Off, or a report without a mount point: nothing is mounted.
        server->info()->setAutoMount(false);
        // Auto mount is off, so this disk's first unmounted report requests nothing.
        adopt(*server, "/dev/sdd1", "/mnt/d", false)->update(report("/dev/sdd1", "/mnt/d", false, 0, 0));
        server->info()->setAutoMount(true);
        // Auto mount is on again, but the report has an empty mount point, so there is nowhere to
        // mount and still no request goes out.
        adopt(*server, "/dev/sde1", "", false)->update(report("/dev/sde1", "", false, 0, 0));
        QCOMPARE(mounts.count(), 1);
    }

    void folders_data() {
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("absolute");
        const auto row = [](const char* name, const char* mountPoint, const char* relative,
                            const char* absolute) {
            QTest::newRow(name) << QString(mountPoint) << QString(relative) << QString(absolute);
        };
        // Without a mount point there is no absolute folder, and recordingDirectories falls back
        // to the bare camera name.
        row("no mount point", "", "data", "");
        // The drive letter and the relative folder are joined with a slash, so "D:" and "data"
        // become "D:/data".
        row("drive letter", "D:", "data", "D:/data");
        // A trailing slash on the mount point is not doubled, so "/mnt/fast/" and "takes" become
        // "/mnt/fast/takes".
        row("folder", "/mnt/fast/", "takes", "/mnt/fast/takes");
        // On the system disk the relative folder is already an absolute path, and it is used as it
        // stands.
        row("system disk", "/", "/home/op/LumoraProData", "/home/op/LumoraProData");
    }

    void folders() {
        QFETCH(QString, mountPoint);
        QFETCH(QString, relative);
        QFETCH(QString, absolute);
        // Built directly with no list parent or server, since only the path joining is under test.
        StorageDevice disk(model_.context(), nullptr, "disk", mountPoint, "ext4", relative);
        QCOMPARE(disk.imageAbsoluteDir(), absolute);
        // One directory per camera, named after the camera, under the absolute folder.
        QCOMPARE(disk.recordingDirectories("cam1"),
                 QStringList{absolute.isEmpty() ? QStringLiteral("cam1") : absolute + "/cam1"});
    }

    // Texts are cut to their fields and terminated; only the mounted flag is set beside them.
    void requestRecord() {
        // The device name has 300 characters. The request keeps the first 255 and terminates the
        // field, so readText returns 255 'n's.
        StorageDevice disk(model_.context(), nullptr, QString(300, 'n'), "/mnt/a", "ext4", "data");
        disk.setMountState(IStorageDevice::MountStateMounted);
        const tessel::StorageDeviceMount record = disk.toStorageDeviceMount();
        QCOMPARE(tessel::readText(record.device), std::string(255, 'n'));
        QCOMPARE(tessel::readText(record.fsType), std::string("ext4"));
        QCOMPARE(tessel::readText(record.mountPoint), std::string("/mnt/a"));
        QVERIFY(record.isMounted);
        // The constructor takes neither a formatted flag nor a partition type, so the record
        // carries false and an empty text for them.
        QVERIFY(!record.isFormatted);
        QCOMPARE(tessel::readText(record.partitionTypeName), std::string());
    }

    void totalsAndDriveLetters() {
        auto server = makeServer();
        StorageDeviceList* list = server->storageDeviceList();
        QCOMPARE(list->totalSpaceMB(), 0);
        QCOMPARE(list->freeSpaceMB(), 0);
        QCOMPARE(list->lowestStorageStatus(), 3);

        QSignalSpy totals(list, &StorageDeviceList::totalStorageSpaceChanged);
        // Two disks give a total of 1000 + 2000 = 3000 MB and free space of 100 + 300 = 400 MB.
        // Each disk's first report changes the totals once, so the totals signal fires twice.
        adopt(*server, "/dev/sdb1", "/a")->update(report("/dev/sdb1", "/a", true, 100, 1000));
        adopt(*server, "/dev/sdc1", "/b")->update(report("/dev/sdc1", "/b", true, 300, 2000));
        QCOMPARE(list->totalSpaceMB(), 3000);
        QCOMPARE(list->freeSpaceMB(), 400);
        QCOMPARE(totals.count(), 2);

        QSignalSpy letters(list, &StorageDeviceList::availableLetterDriveBitMaskChanged);
        // Mask 0b101 sets bits 0 and 2, which are the letters A and C. Setting the same mask a
        // second time emits no change, so the signal count stays 1.
        list->setAvailableLetterDriveBitMask(0b101);
        list->setAvailableLetterDriveBitMask(0b101);
        QCOMPARE(list->availableLetterDrives(), (QStringList{"A", "C"}));
        QCOMPARE(letters.count(), 1);
        // All 32 bits set still yields only the 26 letters A to Z; bits above 25 have no letter.
        list->setAvailableLetterDriveBitMask(0xFFFFFFFFU);
        QCOMPARE(list->availableLetterDrives().size(), 26);
        QCOMPARE(list->availableLetterDrives().last(), QStringLiteral("Z"));
    }

    // The system disk is never mounted, unmounted or formatted; another disk is asked for.
    void systemDiskRequestsAreRefused() {
        auto server = makeServer();
        StorageDeviceList* list = server->storageDeviceList();
        // The disk mounted at / is the one whose mount, unmount and format requests are refused
        // below.
        StorageDevice* root = adopt(*server, "/dev/sda2", "/");
        StorageDevice* data = adopt(*server, "/dev/sdb1", "/data");
        QSignalSpy mounts(list, &StorageDeviceList::mountStorageDeviceRequestSend);
        QSignalSpy unmounts(list, &StorageDeviceList::unmountStorageDeviceRequestSend);
        QSignalSpy formats(list, &StorageDeviceList::startFormatStorageDeviceRequestSend);

        // All three requests are refused with an error line and none reaches a spy. The mount and
        // the unmount log the same text.
        root->userMount("/mnt/x");
        root->userUnmount();
        root->userFormatStorageDevice();
        QCOMPARE(mounts.count() + unmounts.count() + formats.count(), 0);
        QCOMPARE(storageLines(),
                 (QStringList{"error [server:127.0.0.2] Cannot change mount point of root drive /dev/sda2",
                              "error [server:127.0.0.2] Cannot change mount point of root drive /dev/sda2",
                              "error [server:127.0.0.2] Cannot format root drive /dev/sda2"}));

        // Nor is it offered for formatting as a disk the system does not hold yet.
        QSignalSpy unformatted(server.get(), &Server::startFormatStorageDeviceRequestSend);
        // The server's own format path refuses the disk at / and emits once for the new disk. Its
        // refusal carries the "[server a:p]" prefix that storageLines filters out, so the whole
        // log is searched here instead.
        server->userFormatStorageDevice(vela::test::discoveredStorage("/dev/sda2", "/"));
        server->userFormatStorageDevice(vela::test::discoveredStorage("/dev/sdz", "/mnt/new", false));
        QCOMPARE(unformatted.count(), 1);
        QCOMPARE(model_.takeLines().filter("root drive"),
                 QStringList{"error [server 127.0.0.2:1] Cannot format root drive /dev/sda2"});

        // For an ordinary disk each request is sent exactly once, and the mount request carries
        // the mount point it was given. Only formatting logs a line, at debug level.
        data->userMount("/mnt/y");
        data->userUnmount();
        data->userFormatStorageDevice();
        QCOMPARE(mounts.count(), 1);
        QCOMPARE(tessel::readText(recordAt<tessel::StorageDeviceMount>(mounts, 0).mountPoint),
                 std::string("/mnt/y"));
        QCOMPARE(unmounts.count(), 1);
        QCOMPARE(formats.count(), 1);
        QCOMPARE(storageLines(),
                 QStringList{"debug [server:127.0.0.2] Requesting to format storage device /dev/sdb1. "
                             "MountPoint: /data"});
    }

    void deleteTakes_data() {
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("deleted"); // empty: refused
        const auto row = [](const char* name, const QString& mountPoint, const QString& relative,
                            const char* deleted) {
            QTest::newRow(name) << mountPoint << relative << QString(deleted);
        };
        // The relative folder under the mount point is joined to it, and that single path is what
        // gets deleted.
        row("below the mount point", "/data", "LumoraProData", "/data/LumoraProData");
        // On the system disk the relative folder is already absolute and is deleted as it stands.
        row("system disk", "/", "/home/op/LumoraProData", "/home/op/LumoraProData");
        // An empty recording folder would mean deleting the mount point itself, so it is refused.
        row("no recording folder", "/data", "", "");
        row("no mount point", "", "LumoraProData", "");
        // A path that resolves to the mount point itself, to a folder beside it, or to the file
        // system root is refused.
        row("the mount point itself", "/data", ".", "");
        row("beside the mount point", "/data", "../other", "");
        row("the root folder", "/", ".", "");
        // A 260-character folder gives a path longer than the request's path field holds, so it is
        // refused rather than cut.
        row("longer than a request", "/data", QString(260, 'x'), "");
    }

    void deleteTakes() {
        QFETCH(QString, mountPoint);
        QFETCH(QString, relative);
        QFETCH(QString, deleted);
        auto server = makeServer();
        // The disk is built directly, so the given relative folder is used as written instead of a
        // default one.
        auto* disk = new StorageDevice(model_.context(), server->storageDeviceList(), "disk", mountPoint,
                                       "ext4", relative);
        server->storageDeviceList()->addStorageDevice(disk);
        // The server is marked up first; otherwise the request is refused as not connected, as
        // deleteTakesWhileDown shows.
        server->status()->setServerRunState(vela::ServerStatus::SystemUp);
        storageLines();
        QSignalSpy requests(server->exportServer(), &vela::ExportServer::deleteDirectoriesRequestSend);

        disk->userDeleteAllCamerasTakes();

        const QStringList lines = storageLines();
        if (deleted.isEmpty()) {
            QCOMPARE(requests.count(), 0);
            QCOMPARE(lines.size(), 1);
            // Every refusal row logs exactly one error line beginning with this text. The line
            // itself is printed if the check fails.
            QVERIFY2(lines.at(0).startsWith("error [server:127.0.0.2] Not deleting the takes of device disk"),
                     qPrintable(lines.at(0)));
            return;
        }
        QCOMPARE(requests.count(), 1);
        // The request carries a list of path records; a permitted delete sends exactly one path,
        // the absolute recording folder.
        const auto paths = recordAt<std::vector<tessel::DeletePathRequestInfo>>(requests, 0);
        QCOMPARE(paths.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(tessel::readText(paths.at(0).path)), deleted);
        QCOMPARE(lines, QStringList());
    }

    // A request to a server that is down would be lost, and the captures marked deleted with it.
    void deleteTakesWhileDown() {
        // The server's run state is never set to up here, so the delete stops at the connection
        // check.
        auto server = makeServer();
        auto* disk = new StorageDevice(model_.context(), server->storageDeviceList(), "disk", "/data", "ext4",
                                       "LumoraProData");
        server->storageDeviceList()->addStorageDevice(disk);
        QSignalSpy requests(server->exportServer(), &vela::ExportServer::deleteDirectoriesRequestSend);

        disk->userDeleteAllCamerasTakes();

        QCOMPARE(requests.count(), 0);
        const QStringList lines = storageLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.at(0).contains("Not connected, cannot delete the cameras takes"),
                 qPrintable(lines.at(0)));
    }

    void ramDiskRequest() {
        auto server = makeServer();
        QSignalSpy requests(server->storageDeviceList(), &StorageDeviceList::createRamDiskRequestSend);
        // The name, the mount point and the size of 512 MB are copied unchanged into one request
        // record.
        server->storageDeviceList()->userCreateRamDisk("scratch", "/mnt/ram", 512);
        QCOMPARE(requests.count(), 1);
        const auto request = recordAt<tessel::CreateRamDiskRequest>(requests, 0);
        QCOMPARE(tessel::readText(request.name), std::string("scratch"));
        QCOMPARE(tessel::readText(request.mountPoint), std::string("/mnt/ram"));
        QCOMPARE(request.sizeMB, 512U);
    }

    // Format progress: the device shows formatting from the start to the end or an error, and the server is
    // asked again a second later while it reports the format running.
    void formatProgress() {
        auto server = makeServer();
        StorageDeviceList* list = server->storageDeviceList();
        StorageDevice* disk = adopt(*server, "/dev/sdb1", "/data");
        QSignalSpy progress(list, &StorageDeviceList::getFormatStorageDeviceProgressRequestSend);

        // A successful start reply for this disk's own record marks it as formatting. No progress
        // request is sent at once; the first one follows within the 3 s allowed.
        list->startFormatStorageDeviceReplyRecv(tessel::Result(tessel::SUCCESS, ""),
                                                disk->toStorageDeviceMount());
        QVERIFY(disk->isFormatting());
        QCOMPARE(progress.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(progress.count(), 1, 3000);

        tessel::StorageDeviceFormatProgress answer;
        answer.result = tessel::Result(tessel::SUCCESS, "");
        answer.device = disk->toStorageDeviceMount();
        answer.inProgress = true;
        // A reply saying the format is still running schedules the next poll and keeps the disk
        // formatting.
        list->getFormatStorageDeviceProgressReplyRecv(answer);
        QTRY_COMPARE_WITH_TIMEOUT(progress.count(), 2, 3000);
        QVERIFY(disk->isFormatting());

        answer.inProgress = false;
        // A successful reply that is no longer in progress ends the formatting and logs the
        // success line.
        list->getFormatStorageDeviceProgressReplyRecv(answer);
        QVERIFY(!disk->isFormatting());
        // The disk is put back to formatting so the failure has something to end. An error result
        // ends it as well, and its text is logged as an error.
        answer.result = tessel::Result(tessel::GENERAL, "disk vanished");
        disk->setIsFormatting(true);
        list->getFormatStorageDeviceProgressReplyRecv(answer);
        QVERIFY(!disk->isFormatting());
        QCOMPARE(storageLines(),
                 (QStringList{"info [server:127.0.0.2] Formatting device /dev/sdb1 at /data",
                              "info [server:127.0.0.2] Successfully formatted device /dev/sdb1 at /data",
                              "error [server:127.0.0.2] disk vanished"}));
        // Longer than the format poll's period: no progress after the failure.
        QTest::qWait(1500);
        // Neither ending reply schedules another poll, so after 1.5 s the count is still the 2 it
        // was before.
        QCOMPARE(progress.count(), 2);
    }
};

// The project's test main, which runs the slots above in order.
LUMORA_QTEST_MAIN(StorageDeviceTest)

#include "StorageDeviceTest.moc"
