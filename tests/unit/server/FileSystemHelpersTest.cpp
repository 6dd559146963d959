/*
 * Checks the fs_helpers file-system functions against a fresh temporary directory, since gtest
 * builds a new fixture, and so a new TempDir, for every TEST_F. The functions covered are creating
 * directories, emptying a folder, copying a file, accepting plain file names, and the two platform
 * queries. The two refusal functions are also covered; each returns an optional reason, and the
 * tests match only a piece of its text. Emptying is checked for removing links without following
 * them and for stopping at a mount of another file system.
 */
#include "filesystem/FileSystemHelpers.h"
#include "TempDir.h"
#include "filesystem/PathGuards.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace fs_helpers;

namespace {

class FileSystemHelpers : public ::testing::Test {
protected:
    testing_support::TempDir dir_;
};

TEST_F(FileSystemHelpers, EnsureDirectoriesCreatesNestedLevelsWithSafePermissions) {
    const auto nested = dir_.path() / "a" / "b" / "c";
    EXPECT_FALSE(isDirectory(nested));
    EXPECT_TRUE(ensureDirectories(nested));
    EXPECT_TRUE(isDirectory(nested));
    // Masking with perms::all drops the set-id and sticky bits, so only the rwx bits are compared.
    EXPECT_EQ(fs::status(nested).permissions() & fs::perms::all, fs::perms(0755));

    // Existing: true, permissions untouched.
    fs::permissions(nested, fs::perms(0700), fs::perm_options::replace);
    EXPECT_TRUE(ensureDirectories(nested));
    EXPECT_EQ(fs::status(nested).permissions() & fs::perms::all, fs::perms(0700));

    EXPECT_TRUE(ensureDirectory(dir_.path() / "one"));
    // ensureDirectory creates one level only, so a missing parent makes it fail rather than build
    // the chain.
    EXPECT_FALSE(ensureDirectory(dir_.path() / "x" / "y")); // one level only: the parent is missing
}

TEST_F(FileSystemHelpers, EmptyDirectoryKeepsTheFolder) {
    const auto root = dir_.path() / "root";
    fs::create_directories(root / "sub" / "deeper");
    // The temporary stream writes and closes at the end of the statement, so the file exists with
    // its content before the call below.
    std::ofstream(root / "file.txt") << "x";
    std::ofstream(root / "sub" / "deeper" / "f") << "y";
    // Files and nested folders are removed while the root folder itself stays, now empty; a
    // missing folder gives false.
    EXPECT_TRUE(emptyDirectory(root));
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_FALSE(emptyDirectory(dir_.path() / "missing"));
}

TEST_F(FileSystemHelpers, CopyFileReplacesDestination) {
    std::ofstream(dir_.path() / "from") << "new";
    std::ofstream(dir_.path() / "to") << "older and longer";
    // The destination is replaced whole: "new" must not be followed by the rest of the longer old
    // text.
    EXPECT_TRUE(copyFile(dir_.path() / "from", dir_.path() / "to"));
    std::ifstream in(dir_.path() / "to");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "new");
    EXPECT_FALSE(copyFile(dir_.path() / "missing", dir_.path() / "to"));
}

TEST(FileSystemHelpersNames, OnlyPlainFileNamesAreAccepted) {
    const std::pair<std::string, bool> table[] = {
        {"firmware.bin", true},
        {"a.b.c", true},
        {"..x", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"a\\b", false},
        {"/etc/passwd", false},
        {std::string("a\0b", 3), false},
    };
    // "..x" counts as plain because only the exact names "." and ".." are refused.
    for (const auto& [name, plain] : table) {
        EXPECT_EQ(isPlainFileName(name), plain) << name;
    }
}

TEST(FileSystemHelpersPlatform, NoDriveLettersNoTemperatures) {
    // On this platform the drive-letter mask is 0, and a device's temperature reads -1.
    EXPECT_EQ(freeDriveLetters(), 0u);
    EXPECT_EQ(storageDeviceTemperature("sda"), -1);
}

// Folders a client may have emptied: where a recording can live, named in full. The cases that must be
// refused are never handed to emptyDirectory here; the rule alone is checked.
TEST_F(FileSystemHelpers, EmptyingIsRefusedOutsideRecordingFolders) {
    fs::create_directories(dir_.path() / "take");
    fs::create_directories(dir_.path() / "home" / "operator");
    // Links to "/" and "/etc" are created but never followed here, because only the refusal rule
    // is asked about them.
    fs::create_directory_symlink("/", dir_.path() / "to-root");
    fs::create_directory_symlink("/etc", dir_.path() / "to-etc");
    fs::create_directory_symlink(dir_.path() / "take", dir_.path() / "to-take");
    const std::string take = (dir_.path() / "take").string();
    // The server's own folder: the folder itself and every folder above it must be refused.
    const std::vector<fs::path> server = {dir_.path() / "home" / "operator"};
    struct Case {
        std::string path;
        const char* refusal; // a part of the reason, or nullptr when the folder may be emptied
    };
    const Case cases[] = {
        {"/", "two levels below the root"},
        {"//", "not written plainly"},
        {"/tmp", "two levels below the root"},
        {"/home", "two levels below the root"},
        {".", "not an absolute path"},
        {"take", "not an absolute path"},
        {"", "not an absolute path"},
        {take + "/../../../../../../../..", "not written plainly"},
        {take + "/./x", "not written plainly"},
        {dir_.path().string() + "//take", "not written plainly"},
        {"/etc/ssh", "system folder /etc"},
        {"/usr/share/doc", "system folder /usr"},
        {"/lib64/x", "system folder /lib64"},
        {"/proc/1", "system folder /proc"},
        {"/var/lib/apt", "system folder /var"},
        {"/var/tmp/take", nullptr},
        {"/var/tmpx/take", "system folder /var"},
        {"/sys/", "two levels below the root"},
        {(dir_.path() / "to-root").string(), "symbolic link"},
        {(dir_.path() / "to-etc").string() + "/", "symbolic link"},
        {(dir_.path() / "to-take").string(), "symbolic link"},
        {(dir_.path() / "to-etc" / "ssh").string(), "system folder /etc"}, // a link on the way
        {(dir_.path() / "home" / "operator").string(), "server's own folder"},
        {(dir_.path() / "home").string(), "server's own folder"},
        {dir_.path().string(), "server's own folder"},
        {(dir_.path() / "home" / "op").string(), nullptr},
        {(dir_.path() / "home" / "operator" / "takes").string(), nullptr},
        {take, nullptr},
        {take + "/", nullptr},
        {take + "/not-yet", nullptr},
        {"/" + std::string(253, 'a'), "two levels below the root"},
        {"/" + std::string(254, 'a'), "whole field"}, // may be the start of a longer path
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // 256 is the field size, and it is used only for the length rule.
        const auto refusal = emptyDirectoryRefusal(c.path, 256, server);
        if (c.refusal == nullptr) {
            // gtest evaluates the streamed message only when the expectation fails, so *refusal is
            // read only when a reason exists.
            EXPECT_FALSE(refusal) << *refusal;
        } else {
            // ASSERT ends the case on a missing reason before the next line would dereference an
            // empty optional.
            ASSERT_TRUE(refusal);
            EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
        }
    }
}

TEST_F(FileSystemHelpers, RamDisksGoOnMissingOrEmptyFoldersOnly) {
    fs::create_directories(dir_.path() / "empty");
    fs::create_directories(dir_.path() / "full");
    std::ofstream(dir_.path() / "full" / "x") << "x";
    std::ofstream(dir_.path() / "file") << "x";
    // A server folder below dir_ makes dir_ itself an ancestor of it, which is why dir_ is refused
    // below.
    const std::vector<fs::path> server = {dir_.path() / "logs"};
    const std::pair<fs::path, const char*> cases[] = {
        {dir_.path() / "empty", nullptr},     {dir_.path() / "missing", nullptr},
        {dir_.path() / "full", "not empty"},  {dir_.path() / "file", "not a folder"},
        {dir_.path(), "server's own folder"}, {"/usr/lib", "system folder /usr"},
        {"/proc/sys", "system folder /proc"}, // a mount point, refused before the mount table is asked
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path.string());
        // A missing folder and an empty one are both acceptable mount points; a non-empty folder
        // or a plain file is not.
        const auto refusal = ramDiskMountPointRefusal(path.string(), server);
        if (reason == nullptr) {
            EXPECT_FALSE(refusal) << *refusal;
        } else {
            ASSERT_TRUE(refusal);
            EXPECT_NE(refusal->find(reason), std::string::npos) << *refusal;
        }
    }
}

// Links inside are removed as links: what they point to stays.
TEST_F(FileSystemHelpers, EmptyingRemovesLinksWithoutFollowingThem) {
    const auto take = dir_.path() / "take";
    const auto elsewhere = dir_.path() / "elsewhere";
    fs::create_directories(take / "0000000");
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "keep") << "x";
    fs::create_directory_symlink(elsewhere, take / "dir-link");
    // A nested link checks that the walk does not descend through links found below the top level
    // either.
    fs::create_directory_symlink(elsewhere, take / "0000000" / "deeper-link");
    fs::create_symlink(elsewhere / "keep", take / "file-link");
    EXPECT_TRUE(emptyDirectory(take));
    EXPECT_TRUE(fs::is_empty(take));
    // The target of the links survives, so emptying removed the links themselves.
    EXPECT_TRUE(fs::exists(elsewhere / "keep"));
    EXPECT_FALSE(emptyDirectory(dir_.path() / "dir-link-missing"));
}

// A file system mounted below the folder keeps its contents; the rest goes and the result says "not all".
TEST_F(FileSystemHelpers, EmptyingStopsAtAnotherFileSystem) {
    // Mounting needs root, so other users skip the test instead of failing it.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const auto take = dir_.path() / "take";
    fs::create_directories(take / "volume");
    std::ofstream(take / "frame.raw") << "x";
    // If the mount fails, the ASSERT ends the test before anything needs unmounting.
    ASSERT_EQ(::mount("lumora-test", (take / "volume").c_str(), "tmpfs", 0, "size=1m"), 0);
    std::ofstream(take / "volume" / "keep") << "x";
    // false means "not all removed": the mounted volume's file is kept, yet frame.raw beside it is
    // still deleted.
    EXPECT_FALSE(emptyDirectory(take));
    EXPECT_TRUE(fs::exists(take / "volume" / "keep"));
    EXPECT_FALSE(fs::exists(take / "frame.raw"));
    ::umount((take / "volume").c_str());
}

} // namespace
