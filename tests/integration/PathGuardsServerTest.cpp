// Paths a client names in requests that delete or mount, through the real server: only what a recording can
// be and holds only what recordings write is emptied, and RAM disks go only on missing or empty folders of
// their own. The server runs as an unprivileged user wherever a guard that failed would empty a system
// folder.

#include "ServerSession.h"
#include "TempDir.h"
#include "tessel/GeneralUtility.h"
#include "tessel/Records.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testing_support::ServerSession;
using testing_support::TempDir;

namespace {

using DeleteRequest = tessel::StaticVector<tessel::DeletePathRequestInfo, tessel::kMaxDeletePaths>;
using DeleteReply = tessel::StaticVector<tessel::DeletePathResponseInfo, tessel::kMaxDeletePaths>;

// Opens a test folder to the unprivileged server: it may delete inside it.
void openToEveryone(const fs::path& root) {
    fs::permissions(root, fs::perms::all);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_symlink()) {
            fs::permissions(entry.path(), fs::perms::all);
        }
    }
}

TEST(PathGuardsServer, DeletingRefusesEverythingButRecordingFolders) {
    TempDir root;
    const fs::path home = root.path() / "home" / "operator";
    const fs::path take = root.path() / "takes" / "take_1";
    fs::create_directories(home);
    fs::create_directories(take / "0000000");
    std::ofstream(take / "0000000" / "frame0000000000.raw") << "x";
    std::ofstream(take / "meta.json") << "{}";
    std::ofstream(home / "settings") << "x";
    fs::create_directory_symlink(take, root.path() / "takes" / "link-to-take");
    fs::create_directory_symlink("/etc", root.path() / "takes" / "link-to-etc");
    openToEveryone(root.path());

    ServerSession s({.environment = {{"HOME", home.string()}}, .unprivileged = true});
    ASSERT_TRUE(s.ready);
    struct Case {
        std::string path;
        const char* reason; // nullptr: emptied
    };
    const std::vector<Case> cases = {
        {"/etc", "a recording folder lies at least two levels below the root"},
        {"/home", "a recording folder lies at least two levels below the root"},
        {"/usr/share/doc", "it is in the system folder /usr"},
        {"/var/lib/dpkg", "it is in the system folder /var"},
        {".", "it is not an absolute path"},
        {"/", "a recording folder lies at least two levels below the root"},
        {"//", "it is not written plainly"},
        {"/.", "it is not written plainly"},
        {take.string() + "/..", "it is not written plainly"},
        {(root.path() / "takes" / "link-to-take").string(), "it is a symbolic link"},
        {(root.path() / "takes" / "link-to-etc" / "ssh").string(), "it is in the system folder /etc"},
        {home.string(), "it holds the server's own folder"},
        {(root.path() / "home").string(), "it holds the server's own folder"},
        {s.server.appData().string(), "it holds the server's own folder"},
        {take.string(), nullptr},
    };
    DeleteRequest request;
    for (const auto& c : cases) {
        auto& entry = request.emplace_back();
        GeneralUtility::CopyStringToCharArray(c.path, entry.path);
    }
    const auto reply = s.ask(DELETE_DIRECTORIES, request);
    ASSERT_EQ(reply.header.error, tessel::SUCCESS);
    const auto& results = reply.as<DeleteReply>();
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.path);
        EXPECT_EQ(results[i].error, c.reason ? tessel::FILE_IO : tessel::SUCCESS);
        if (c.reason) {
            EXPECT_TRUE(s.server.waitForOutput("Refusing to delete the contents of " +
                                               fs::path(c.path).string() + ": " + c.reason));
        }
    }
    EXPECT_TRUE(fs::is_empty(take));
    EXPECT_TRUE(fs::exists(root.path() / "takes" / "link-to-take"));
    EXPECT_TRUE(fs::exists(home / "settings"));
    EXPECT_TRUE(fs::exists("/etc/passwd"));
}

// Where a folder lies cannot tell a take from a user's files: recordings go anywhere the operator puts them,
// a home's dot-folders included. What the folder holds decides: only what recordings and exports write (at
// any depth, below folders of any name) or nothing at all, and a refused folder keeps everything.
TEST(PathGuardsServer, DeletingEmptiesOnlyFoldersHoldingRecordingsAndExports) {
    TempDir root;
    const fs::path home = root.path() / "home" / "operator";
    const fs::path other = root.path() / "home" / "other";
    const auto write = [](const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    };
    // Homes: keys, documents, caches.
    write(other / ".ssh" / "authorized_keys");
    write(home / ".ssh" / "authorized_keys");
    write(home / "Documents" / "notes.odt");
    write(home / ".cache" / "fontconfig" / "cache-1");
    // The demo's recordings below a dot-folder of the server's own home: a disk's recording folder holding
    // projects, takes and camera folders, one of them cut short by a kill (journal, frame being written).
    const fs::path demo = home / ".LumoraPro" / "DemoRecordings";
    for (const char* file :
         {"0000000/frame0000000000.raw", "0000000/frame0000000001.raw", "meta.json", "timestamps.txt"}) {
        write(demo / "project" / "take_1" / "cam_1" / file);
    }
    for (const char* file :
         {"0000000/frame0000000000.raw", "0000000/frame0000000001.raw.part", "frames.journal"}) {
        write(demo / "project" / "take_2" / "cam_1" / file);
    }
    fs::create_directories(demo / "project" / "take_3" / "cam_2" / "0000000");
    // A capture's camera folder on another disk, an encoded one, an export and an empty folder.
    const fs::path camera = root.path() / "disk" / "takes" / "take_4" / "cam_1";
    write(camera / "0001000" / "frame0000001000.raw");
    write(camera / "meta.json");
    const fs::path encoded = root.path() / "disk" / "takes" / "take_4" / "cam_2";
    write(encoded / "recording.h265");
    write(encoded / "meta.json");
    const fs::path exported = root.path() / "exports" / "take_1" / "cam_1";
    for (const char* file : {"frame0000000000.dng", "frame0000000001.tiff", "frame0000000002.jpeg",
                             "frame0000000003.jpeg.part", "recording.h264.part"}) {
        write(exported / file);
    }
    const fs::path empty = root.path() / "disk" / "empty";
    fs::create_directories(empty);
    // A take with one file no recording writes, deep down: nothing of it goes.
    const fs::path mixed = root.path() / "disk" / "mixed";
    write(mixed / "take" / "cam" / "0000000" / "frame0000000000.raw");
    write(mixed / "take" / "cam" / "0000000" / "frame0000000000.raw.bak");
    openToEveryone(root.path());

    ServerSession s({.environment = {{"HOME", home.string()}}, .unprivileged = true});
    ASSERT_TRUE(s.ready);
    struct Case {
        fs::path folder;
        std::optional<fs::path> foreign; // the file the refusal names; nothing: emptied
    };
    const std::vector<Case> cases = {
        {other / ".ssh", other / ".ssh" / "authorized_keys"},
        {home / ".ssh", home / ".ssh" / "authorized_keys"},
        {home / "Documents", home / "Documents" / "notes.odt"},
        {home / ".cache", home / ".cache" / "fontconfig" / "cache-1"},
        {mixed, mixed / "take" / "cam" / "0000000" / "frame0000000000.raw.bak"},
        {demo, std::nullopt},
        {camera, std::nullopt},
        {encoded, std::nullopt},
        {exported, std::nullopt},
        {empty, std::nullopt},
    };
    DeleteRequest request;
    for (const auto& c : cases) {
        GeneralUtility::CopyStringToCharArray(c.folder.string(), request.emplace_back().path);
    }
    const auto reply = s.ask(DELETE_DIRECTORIES, request);
    ASSERT_EQ(reply.header.error, tessel::SUCCESS);
    const auto& results = reply.as<DeleteReply>();
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.folder.string());
        EXPECT_EQ(tessel::readText(results[i].path), c.folder.string());
        if (c.foreign) {
            EXPECT_EQ(results[i].error, tessel::FILE_IO);
            EXPECT_TRUE(s.server.waitForOutput("Refusing to delete the contents of " + c.folder.string() +
                                               ": it holds " + c.foreign->string() +
                                               ", which is not part of a recording"));
            EXPECT_TRUE(fs::exists(*c.foreign));
        } else {
            EXPECT_EQ(results[i].error, tessel::SUCCESS);
            EXPECT_TRUE(s.server.waitForOutput("Directory " + c.folder.string() + " deleted"));
            EXPECT_TRUE(fs::is_directory(c.folder));
            EXPECT_TRUE(fs::is_empty(c.folder));
        }
    }
    // The refused take lost nothing, not even its recording's files.
    EXPECT_TRUE(fs::exists(mixed / "take" / "cam" / "0000000" / "frame0000000000.raw"));
}

// A file system mounted inside a recording folder keeps its contents; the rest of the folder is emptied and
// the reply says that not all of it went.
TEST(PathGuardsServer, DeletingStopsAtAFileSystemMountedBelow) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    TempDir root;
    const fs::path take = root.path() / "takes" / "take_1";
    fs::create_directories(take / "volume");
    std::ofstream(take / "frame0000000000.raw") << "x";
    ASSERT_EQ(::mount("lumora-test", (take / "volume").c_str(), "tmpfs", 0, "size=1m,mode=0777"), 0);
    std::ofstream(take / "volume" / "keep") << "x";
    openToEveryone(root.path());
    {
        ServerSession s({.unprivileged = true});
        DeleteRequest request;
        GeneralUtility::CopyStringToCharArray(take.string(), request.emplace_back().path);
        GeneralUtility::CopyStringToCharArray((take / "volume").string(), request.emplace_back().path);
        const auto reply = s.ask(DELETE_DIRECTORIES, request);
        ASSERT_EQ(reply.as<DeleteReply>().size(), 2u);
        EXPECT_EQ(reply.as<DeleteReply>()[0].error, tessel::FILE_IO);
        EXPECT_EQ(reply.as<DeleteReply>()[1].error, tessel::FILE_IO);
        EXPECT_TRUE(s.server.waitForOutput("Refusing to delete the contents of " +
                                           (take / "volume").string() + ": it is a mount point"));
        EXPECT_TRUE(s.server.waitForOutput("Not deleting " + (take / "volume").string() +
                                           ": another file system is mounted there"));
    }
    EXPECT_TRUE(fs::exists(take / "volume" / "keep"));
    EXPECT_FALSE(fs::exists(take / "frame0000000000.raw"));
    ::umount((take / "volume").c_str());
}

// Records its arguments and succeeds: the tool never mounts anything here.
constexpr const char* kFakeImdisk = R"sh(#!/bin/sh
for argument in "$@"; do printf '%s\n' "$argument"; done >> "$(dirname "$0")/arguments"
exit 0
)sh";

TEST(PathGuardsServer, RamDisksGoOnlyOnFreeFoldersOfTheirOwn) {
    TempDir tool;
    std::ofstream(tool.path() / "imdisk") << kFakeImdisk;
    fs::permissions(tool.path() / "imdisk", fs::perms::owner_all);
    TempDir root;
    fs::create_directories(root.path() / "full");
    std::ofstream(root.path() / "full" / "x") << "x";
    fs::create_directories(root.path() / "empty");
    fs::create_directory_symlink(root.path() / "empty", root.path() / "link");
    const bool canMount = ::geteuid() == 0;
    if (canMount) {
        fs::create_directories(root.path() / "ramdisk");
        ASSERT_EQ(::mount("imdisk", (root.path() / "ramdisk").c_str(), "tmpfs", 0, "size=1m"), 0);
    }
    const std::string path = tool.path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    ServerSession s({.environment = {{"PATH", path}}});
    ASSERT_TRUE(s.ready);

    struct Case {
        std::string mountPoint;
        const char* reason; // nullptr: the tool runs
    };
    std::vector<Case> cases = {
        {"/", "a recording folder lies at least two levels below the root"},
        {"//", "it is not written plainly"},
        {"/.", "it is not written plainly"},
        {"/etc", "a recording folder lies at least two levels below the root"},
        {"/usr/lib", "it is in the system folder /usr"},
        {"/mnt/../etc/x", "it is not written plainly"},
        {s.server.logFolder().string(), "it holds the server's own folder"},
        {s.server.appData().string(), "it holds the server's own folder"},
        {(root.path() / "link").string(), "it is a symbolic link"},
        {(root.path() / "full").string(), "the folder is not empty"},
        {(root.path() / "empty").string(), nullptr},
        {(root.path() / "missing").string(), nullptr},
    };
    if (canMount) {
        cases.push_back({(root.path() / "ramdisk").string(), "a file system is mounted there already"});
    }
    std::vector<std::string> ran;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mountPoint);
        tessel::CreateRamDiskRequest request;
        GeneralUtility::CopyStringToCharArray("scratch", request.name);
        GeneralUtility::CopyStringToCharArray(c.mountPoint, request.mountPoint);
        request.sizeMB = 64;
        const auto reply = s.ask(CREATE_RAMDISK, request);
        EXPECT_EQ(reply.as<tessel::CreateRamDiskResponse>().error,
                  c.reason ? tessel::CREATE : tessel::SUCCESS);
        if (c.reason) {
            EXPECT_TRUE(s.server.waitForOutput("Refusing ram disk mount point \"" + c.mountPoint +
                                               "\": " + c.reason));
        } else {
            ran.push_back(c.mountPoint);
        }
    }
    // The tool saw the two free folders and nothing else.
    std::vector<std::string> mountPoints;
    std::ifstream arguments(tool.path() / "arguments");
    for (std::string line, previous; std::getline(arguments, line); previous = line) {
        if (previous == "-m") {
            mountPoints.push_back(line);
        }
    }
    EXPECT_EQ(mountPoints, ran);
    if (canMount) {
        ::umount((root.path() / "ramdisk").c_str());
    }
}

} // namespace
