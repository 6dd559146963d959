#include "filesystem/FileSystemHelpers.h"
#include "TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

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
    EXPECT_EQ(fs::status(nested).permissions() & fs::perms::all, fs::perms(0755));

    // Existing: true, permissions untouched.
    fs::permissions(nested, fs::perms(0700), fs::perm_options::replace);
    EXPECT_TRUE(ensureDirectories(nested));
    EXPECT_EQ(fs::status(nested).permissions() & fs::perms::all, fs::perms(0700));

    EXPECT_TRUE(ensureDirectory(dir_.path() / "one"));
    EXPECT_FALSE(ensureDirectory(dir_.path() / "x" / "y")); // one level only: the parent is missing
}

TEST_F(FileSystemHelpers, EmptyDirectoryKeepsTheFolder) {
    const auto root = dir_.path() / "root";
    fs::create_directories(root / "sub" / "deeper");
    std::ofstream(root / "file.txt") << "x";
    std::ofstream(root / "sub" / "deeper" / "f") << "y";
    EXPECT_TRUE(emptyDirectory(root));
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_FALSE(emptyDirectory(dir_.path() / "missing"));
}

TEST_F(FileSystemHelpers, CopyFileReplacesDestination) {
    std::ofstream(dir_.path() / "from") << "new";
    std::ofstream(dir_.path() / "to") << "older and longer";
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
    for (const auto& [name, plain] : table) {
        EXPECT_EQ(isPlainFileName(name), plain) << name;
    }
}

TEST(FileSystemHelpersPlatform, NoDriveLettersNoTemperatures) {
    EXPECT_EQ(freeDriveLetters(), 0u);
    EXPECT_EQ(storageDeviceTemperature("sda"), -1);
}

// Folders a client may have emptied: below a volume's root, named in full. The cases that must be refused are
// never handed to emptyDirectory here; the rule alone is checked.
TEST_F(FileSystemHelpers, EmptyingIsRefusedForRootsMountPointsAndCutPaths) {
    fs::create_directories(dir_.path() / "take");
    fs::create_directory_symlink("/", dir_.path() / "to-root");
    fs::create_directory_symlink("/proc", dir_.path() / "to-proc");
    const std::string take = (dir_.path() / "take").string();
    struct Case {
        std::string path;
        bool refused;
    };
    const Case cases[] = {
        {"/", true},
        {"//", true},
        {take + "/../../../../../../../..", true},
        {"/proc", true},
        {"/proc/", true},
        {(dir_.path() / "to-root").string(), true},
        {(dir_.path() / "to-proc").string() + "/", true},
        {take, false},
        {take + "/", false},
        {take + "/not-yet", false},
        {std::string(254, 'a'), false},
        {std::string(255, 'a'), true}, // fills a 256-byte field: may be the start of a longer path
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(emptyDirectoryRefusal(c.path, 256).has_value(), c.refused);
    }
}

} // namespace
