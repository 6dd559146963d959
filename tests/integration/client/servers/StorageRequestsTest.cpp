// A server session's storage requests against the real capture server, seen at a recording relay between
// them: the one automatic mount of a disk first reported unmounted, the system disk never mounted,
// unmounted or formatted, a refused format shown to the operator, the takes folder of a disk emptied and
// nothing else on it, and a RAM disk made by the server's RAM-disk tool and then adopted.

#include "ClientTestServer.h"
#include "RecordingRelay.h"
#include "SessionUnderTest.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "app/Registration.h"
#include "devices/StorageDevice.h"
#include "devices/StorageDeviceList.h"
#include "servers/DiscoveredDevices.h"
#include "servers/ServerInfo.h"

#include "tessel/Protocol.h"
#include "tessel/TextField.h"

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QtTest>

#include <sys/mount.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;
using testing_support::RecordedRequest;
using vela::StorageDevice;
using vela::test::SessionUnderTest;

namespace {

// Records its arguments, one a line, then hands them to the project's RAM-disk tool.
constexpr const char* kToolWrapper = R"sh(#!/bin/sh
dir=$(dirname "$0")
for argument in "$@"; do printf '%s\n' "$argument"; done >> "$dir/arguments"
exec "$LUMORA_TEST_IMDISK" "$@"
)sh";

// Builds a formatted ext4 record, copying both strings into the record's fixed char arrays.
// isMounted is not set here; discovered() sets it.
StorageDeviceInfo unmountedReport(const char* device, const char* mountPoint) {
    StorageDeviceInfo record;
    GeneralUtility::CopyStringToCharArray(device, record.mount.device);
    GeneralUtility::CopyStringToCharArray(mountPoint, record.mount.mountPoint);
    GeneralUtility::CopyStringToCharArray("ext4", record.mount.fsType);
    record.mount.isFormatted = true;
    return record;
}

// Wraps the record in the form that Server::addStorageDevice takes, with the mount flag chosen by
// the caller.
vela::DiscoveredStorage discovered(const std::string& device, const std::string& mountPoint, bool mounted) {
    StorageDeviceInfo record = unmountedReport(device.c_str(), mountPoint.c_str());
    record.mount.isMounted = mounted;
    return vela::DiscoveredStorage(record);
}

// Copies at most sizeof(Record) bytes of the request body. A shorter body fills only its prefix: a
// 10-byte body into a 64-byte Record leaves the last 54 bytes as they were after construction.
// Record must be trivially copyable for memcpy.
template <typename Record> Record bodyAs(const RecordedRequest& request) {
    Record record;
    std::memcpy(&record, request.body.data(), std::min(sizeof record, request.body.size()));
    return record;
}

// Unmounts whatever the test mounted there, also when the test fails half-way.
struct MountGuard {
    // An empty path means there is nothing to unmount. MNT_DETACH detaches the mount even while it
    // is still busy.
    fs::path point;
    ~MountGuard() {
        if (!point.empty()) {
            ::umount2(point.c_str(), MNT_DETACH);
        }
    }
};

} // namespace

class StorageRequestsTest : public QObject {
    Q_OBJECT

    testing_support::TempDir tool_;
    // Created in init as server, relay, session and destroyed in cleanup in the reverse order, so
    // the session disconnects before the relay and the server go away.
    std::unique_ptr<testing_support::ClientTestServer> capture_;
    std::unique_ptr<testing_support::RecordingRelay> relay_;
    std::unique_ptr<SessionUnderTest> session_;

    // Splits every byte the client has sent through the relay since this test function's init into
    // requests and keeps those of one type. The counts therefore cover only the current test
    // function.
    std::vector<RecordedRequest> requestsOf(int32_t type) const {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& request : testing_support::splitRequests(relay_->clientBytes())) {
            if (request.type == type) {
                found.push_back(request);
            }
        }
        return found;
    }

    vela::Server& server() { return session_->server(); }
    vela::StorageDeviceList& storage() { return *server().storageDeviceList(); }
    // Adds the disk as if picked from the discovered devices, then looks it up by its device name.
    StorageDevice* adopt(const std::string& device, const std::string& mountPoint, bool mounted = true) {
        server().addStorageDevice(discovered(device, mountPoint, mounted));
        return storage().findByName(QString::fromStdString(device));
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerMetaTypes());
        qputenv("LUMORAPRO_MANUAL_START", "1");
        // The wrapper is written once for the whole case; owner_all makes it executable for the
        // server process.
        std::ofstream(tool_.path() / "imdisk") << kToolWrapper;
        fs::permissions(tool_.path() / "imdisk", fs::perms::owner_all);
    }

    void init() {
        const char* path = std::getenv("PATH");
        testing_support::ClientTestServer::Options options;
        // The tool folder comes first on PATH, so the server finds the wrapper under the name
        // imdisk. PATH may be unset, hence the empty fallback. LUMORA_TEST_IMDISK names the real
        // tool the wrapper execs.
        options.environment = {{"PATH", tool_.path().string() + ":" + (path != nullptr ? path : "")},
                               {"LUMORA_TEST_IMDISK", LUMORA_IMDISK_PATH}};
        capture_ = std::make_unique<testing_support::ClientTestServer>(std::move(options));
        QVERIFY(capture_->ready());
        // The session talks to the relay, which forwards to the capture server and records the
        // client's bytes.
        relay_ = std::make_unique<testing_support::RecordingRelay>(capture_->port());
        session_ = std::make_unique<SessionUnderTest>(QStringLiteral("127.0.0.1"), relay_->port());
        QVERIFY(session_->waitForState(vela::ServerStatus::SystemUp, 20000));
        // Every check below depends on the server reporting itself as Unix.
        QVERIFY(server().info()->isUnix());
    }

    void cleanup() {
        session_.reset();
        relay_.reset();
        capture_.reset();
    }

    // Reports are applied as the poll delivers them; the poll's own reports do not list this disk.
    void firstReportOfAnUnmountedDiskMountsItOnce() {
        // Adopted as unmounted, so the first report that lists the disk unmounted triggers a
        // mount.
        adopt("lumora-test-disk", "/mnt/lumora-nowhere", false);
        tessel::SystemDeviceInfo report;
        report.storageDevices.push_back(unmountedReport("lumora-test-disk", "/mnt/lumora-nowhere"));

        // The server cannot mount onto the missing /mnt/lumora-nowhere, and the failure is logged
        // once.
        server().systemDeviceDiscoveryReplyRecv(report);
        QVERIFY(session_->waitForLog("Problem mounting device lumora-test-disk to /mnt/lumora-nowhere", 1,
                                     20000));
        // Created only after the first failure. Each nicsChanged marks one answered discovery
        // poll.
        QSignalSpy polls(server().discoveredDevices(), &vela::DiscoveredDevices::nicsChanged);
        // The same report a second time must not send a second mount request.
        server().systemDeviceDiscoveryReplyRecv(report);
        // Two more polls answered: a mount request sent before them has reached the server.
        QTRY_VERIFY_WITH_TIMEOUT(polls.count() >= 3, 20000);

        // Exactly one MOUNT_STORAGE_DEVICE request reached the server, carrying the device and
        // mount point of the first report.
        const auto mounts = requestsOf(MOUNT_STORAGE_DEVICE);
        QCOMPARE(mounts.size(), std::size_t{1});
        const auto sent = bodyAs<tessel::StorageDeviceMount>(mounts.at(0));
        QCOMPARE(tessel::readText(sent.device), std::string("lumora-test-disk"));
        QCOMPARE(tessel::readText(sent.mountPoint), std::string("/mnt/lumora-nowhere"));
        QCOMPARE(session_->countInLog("Problem mounting device"), 1);
    }

    // The system disk gets nothing; another disk's format reaches the server, which refuses it, and the
    // refusal is shown once.
    void systemDiskIsNeverSentAndARefusedFormatIsShown() {
        StorageDevice* root = adopt("/dev/lumora-root", "/");
        StorageDevice* data = adopt("/dev/lumora-data", "/mnt/lumora-data");
        // Mount, unmount and format of the root disk are refused in the client; the data disk is
        // formatted twice.
        root->userMount(QStringLiteral("/mnt/elsewhere"));
        root->userUnmount();
        root->userFormatStorageDevice();
        data->userFormatStorageDevice();
        data->userFormatStorageDevice();

        // Both formats of the data disk reach the server, and each refusal is logged.
        QVERIFY(session_->waitForLog("Storage device formatting is NOT supported", 2, 20000));
        QCOMPARE(requestsOf(MOUNT_STORAGE_DEVICE).size(), std::size_t{0});
        QCOMPARE(requestsOf(UNMOUNT_STORAGE_DEVICE).size(), std::size_t{0});
        const auto formats = requestsOf(START_FORMAT_STORAGE_DEVICE);
        QCOMPARE(formats.size(), std::size_t{2});
        QCOMPARE(tessel::readText(bodyAs<tessel::StorageDeviceMount>(formats.at(0)).device),
                 std::string("/dev/lumora-data"));
        // Both userMount and userUnmount log this refusal, which gives the count of 2.
        QCOMPARE(session_->countInLog("Cannot change mount point of root drive /dev/lumora-root"), 2);
        QCOMPARE(session_->countInLog("Cannot format root drive /dev/lumora-root"), 1);
        // A refused format must not leave the device in the formatting state.
        QVERIFY(!data->isFormatting());

        // The session's server address is the relay, so the message names the relay's port, not
        // the capture server's.
        const QString text = QStringLiteral("Problem formatting one or more storage devices on server "
                                            "127.0.0.1:%1. Please, check the log for more details!")
                                 .arg(relay_->port());
        int boxes = 0;
        // Two refusals must produce exactly one visible box, and it must not be modal. Each box is
        // closed so no later test finds it.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box != nullptr && box->isVisible() && box->text() == text) {
                ++boxes;
                QVERIFY(!box->isModal());
                box->close();
            }
        }
        QCOMPARE(boxes, 1);
    }

    // A temporary folder adopted as a disk: its takes folder is emptied, nothing beside it is touched, and
    // the disks whose folder is not one below their mount point send nothing.
    void deleteTakesEmptiesOnlyTheTakesFolder() {
        testing_support::TempDir disk;
        const fs::path takes = disk.path() / "LumoraProData";
        // The takes folder holds two camera folders; keep.txt and other/x lie beside it and must
        // survive.
        fs::create_directories(takes / "21000101" / "take_1" / "0000000");
        std::ofstream(takes / "21000101" / "take_1" / "0000000" / "frame0000000000.raw") << "x";
        fs::create_directories(takes / "21000102");
        std::ofstream(takes / "21000102" / "meta.json") << "{}";
        std::ofstream(disk.path() / "keep.txt") << "keep";
        fs::create_directories(disk.path() / "other");
        std::ofstream(disk.path() / "other" / "x") << "x";

        StorageDevice* adopted = adopt("lumora-tmp-disk", disk.path().string());
        // The takes folder is LumoraProData one level below the mount point.
        QCOMPARE(adopted->imageAbsoluteDir(), QString::fromStdString(takes.string()));
        const QString mountPoint = QString::fromStdString(disk.path().string());
        // An empty relative folder, no mount point, "." or "../" each make the disk skip the
        // delete. Each skip logs "Not deleting the takes of device", which gives the count of 4,
        // and none of them sends a request.
        for (const auto& [name, mount, relative] : {std::tuple{"no-folder", mountPoint, QString()},
                                                    std::tuple{"no-mount", QString(), QString("data")},
                                                    std::tuple{"itself", mountPoint, QString(".")},
                                                    std::tuple{"beside", mountPoint, QString("../")}}) {
            storage().addStorageDevice(
                new StorageDevice(server().context(), &storage(), name, mount, "ext4", relative));
        }

        server().userDeleteAllCamerasTakes(nullptr);

        QVERIFY(session_->waitForLog(
            QStringLiteral("Deleted path %1").arg(QString::fromStdString(takes.string())), 1, 20000));
        // The takes folder itself is kept, but only in emptied form.
        QVERIFY(fs::is_directory(takes));
        QVERIFY(fs::is_empty(takes));
        QVERIFY(fs::exists(disk.path() / "keep.txt"));
        QVERIFY(fs::exists(disk.path() / "other" / "x"));
        QCOMPARE(session_->countInLog("Not deleting the takes of device"), 4);

        const auto deletes = requestsOf(DELETE_DIRECTORIES);
        // A single DELETE_DIRECTORIES request carries a single path: the adopted disk's takes
        // folder.
        QCOMPARE(deletes.size(), std::size_t{1});
        using Paths = tessel::StaticVector<tessel::DeletePathRequestInfo, tessel::kMaxDeletePaths>;
        const auto paths = bodyAs<Paths>(deletes.at(0));
        QCOMPARE(paths.size(), std::size_t{1});
        QCOMPARE(tessel::readText(paths.begin()->path), takes.string());
    }

    // The request runs the server's RAM-disk tool; the answer is logged, the new disk shows among the
    // discovered devices, and once adopted the reports give it its size. A mount point the server refuses
    // never reaches the tool.
    void ramDiskFromTheServersTool() {
        testing_support::TempDir place;
        const fs::path ram = place.path() / "ram";
        // The guard unmounts the RAM disk even when a check below fails.
        MountGuard guard{ram};
        // Removed so that only this function's tool calls are read back.
        fs::remove(tool_.path() / "arguments");

        // An absolute mount point and a relative one, both of 64 MB.
        storage().userCreateRamDisk(QStringLiteral("scratch"), QString::fromStdString(ram.string()), 64);
        storage().userCreateRamDisk(QStringLiteral("scratch"), QStringLiteral("relative/ram"), 64);

        QVERIFY(session_->waitForLog(
            QStringLiteral("Added ram disk scratch with file sytem type tmpfs to location %1")
                .arg(QString::fromStdString(ram.string())),
            1, 20000));
        QVERIFY(session_->waitForLog(
            "Problem adding ram disk scratch with file sytem type tmpfs to location relative/ram", 1, 20000));
        std::ifstream arguments(tool_.path() / "arguments");
        std::vector<std::string> lines;
        for (std::string line; std::getline(arguments, line);) {
            lines.push_back(line);
        }
        // Only the first request reached the tool. Size 64 becomes "-s 64M", and the mount point
        // follows "-m".
        QCOMPARE(lines,
                 (std::vector<std::string>{"-a", "-s", "64M", "-m", ram.string(), "-p", "/fs:tmpfs /q /y"}));
        // Both requests were sent; the server refused the relative one before running the tool.
        QCOMPARE(requestsOf(CREATE_RAMDISK).size(), std::size_t{2});

        // Searches the discovered storage for the RAM disk's mount point and returns a copy of the
        // match.
        const auto found = [&]() -> std::optional<vela::DiscoveredStorage> {
            for (const vela::DiscoveredStorage& device : server().discoveredDevices()->storage()) {
                if (device.mountPoint() == QString::fromStdString(ram.string())) {
                    return device;
                }
            }
            return std::nullopt;
        };
        // The new disk shows up only after a later discovery poll.
        QTRY_VERIFY_WITH_TIMEOUT(found().has_value(), 20000);
        server().userAddStorageToSystem(*found());
        // Relies on the RAM disk being the first device in this function's fresh session.
        StorageDevice* disk = storage().devices().at(0);
        // The size comes from the reports that follow the adoption, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(disk->totalSpaceMB(), 64, 20000);
        QCOMPARE(disk->mountState(), vela::IStorageDevice::MountStateMounted);
        QCOMPARE(disk->fileSystemType(), QStringLiteral("tmpfs"));
        QCOMPARE(disk->storageStatus(), vela::StatusSeverityLevel::StatusAcceptable);
    }
};

int main(int argc, char** argv) {
    // Created before the application and the test object and destroyed after them, so it spans the
    // whole run.
    vela::test::TemporaryEnvironment environment;
    QApplication app(argc, argv);
    StorageRequestsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "StorageRequestsTest.moc"
