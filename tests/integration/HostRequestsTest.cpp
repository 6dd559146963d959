// Host, storage and plug-in requests through the real server: plug-ins and their operator messages, forcing a
// camera's address, RAM disks through a recording stand-in of the tool, deleting recording folders and the
// storage list.

#include "ServerProcess.h"
#include "ServerSession.h"
#include "TempDir.h"
#include "tessel/GeneralUtility.h"
#include "tessel/ProtocolClient.h"
#include "tessel/Records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing_support::ServerProcess;
using testing_support::TempDir;

namespace {

using Session = testing_support::ServerSession;

// The server looks for plug-ins in a folder under its own appData, which differs for each session.
fs::path pluginFolder(const Session& s) {
    return s.server.appData() / "ZYT" / "LumoraPro" / "lmpPluginApi" / "plugins";
}

using PluginList = tessel::StaticVector<tessel::PluginInfo, tessel::kMaxPlugins>;

// A linear search by name. The pointer points into the list and is valid only while the reply that
// holds it lives.
const tessel::PluginInfo* findPlugin(const PluginList& list, const std::string& name) {
    for (const auto& plugin : list) {
        if (tessel::readText(plugin.name) == name) {
            return &plugin;
        }
    }
    return nullptr;
}

// Paths travel as a zero-filled 256-character field, so a shorter path ends at its first zero.
struct PathText {
    char text[256] = {};
};
PathText pathText(const fs::path& path) {
    PathText request;
    GeneralUtility::CopyStringToCharArray(path.string(), request.text);
    return request;
}

// --- plug-ins
// ------------------------------------------------------------------------------------------------

TEST(HostRequests, PluginsAreListedWithTheirDeclarationsAndUploadsReplaceOnlyValidFiles) {
    Session s;
    // A plug-in folder that does not exist yet gives an empty list, not an error.
    EXPECT_EQ(s.ask(GET_PLUGINS).as<PluginList>().size(), 0u); // no folder yet
    fs::create_directories(pluginFolder(s));
    fs::copy_file(LMP_EXAMPLE_PLUGIN_PATH, pluginFolder(s) / "ExampleBoxMarker.so");

    auto reply = s.ask(GET_PLUGINS);
    ASSERT_EQ(reply.header.error, tessel::SUCCESS);
    ASSERT_EQ(reply.as<PluginList>().size(), 1u);
    const auto& marker = reply.as<PluginList>()[0];
    EXPECT_EQ(tessel::readText(marker.name), "ExampleBoxMarker");
    EXPECT_TRUE(marker.isLoaded);
    EXPECT_TRUE(marker.isCompatible);
    EXPECT_EQ(tessel::readText(marker.apiVersion), "0.1.0");
    EXPECT_TRUE(marker.hasOutputs);

    // Parameter types are checked by the numbers the server reports. Values arrive as raw bytes,
    // so the float and the int are copied out with memcpy rather than read through a cast pointer,
    // which could be misaligned.
    ASSERT_EQ(marker.parameters.size(), 5u);
    const auto& label = marker.parameters[0];
    EXPECT_EQ(label.type, 0);
    EXPECT_EQ(tessel::readText(label.name), "Label");
    EXPECT_EQ(tessel::readText(label.tooltip), "Text drawn at the box");
    EXPECT_EQ(tessel::readText(label.value), "centre");
    float share = 0;
    std::memcpy(&share, marker.parameters[1].value, sizeof share);
    EXPECT_EQ(marker.parameters[1].type, 2);
    EXPECT_FLOAT_EQ(share, 0.25F);
    int32_t lineWidth = 0;
    std::memcpy(&lineWidth, marker.parameters[2].value, sizeof lineWidth);
    EXPECT_EQ(marker.parameters[2].type, 1);
    EXPECT_EQ(lineWidth, 2);
    const auto& colour = marker.parameters[3];
    EXPECT_EQ(colour.type, 4);
    ASSERT_EQ(colour.options.size(), 3u);
    EXPECT_EQ(tessel::readText(colour.options[0]), "White");
    EXPECT_EQ(tessel::readText(colour.options[2]), "Green");
    EXPECT_EQ(marker.parameters[4].type, 3);
    EXPECT_EQ(tessel::readText(marker.parameters[4].name), "Notes file");

    ASSERT_EQ(marker.inputs.size(), 1u);
    EXPECT_EQ(tessel::readText(marker.inputs[0].name), "FrameInput");
    EXPECT_EQ(marker.inputs[0].type, 0);
    ASSERT_EQ(marker.outputs.size(), 2u);
    EXPECT_EQ(tessel::readText(marker.outputs[0].name), "Boxes");
    EXPECT_EQ(marker.outputs[0].type, 1);
    EXPECT_EQ(tessel::readText(marker.outputs[1].name), "FrameOutput");

    // A copy under a new name is a second plug-in once the folder is scanned again.
    TempDir upload;
    // Uploading names a file on the server's own disk. The copy under a new name shows up as a
    // second plug-in named by its file stem.
    fs::copy_file(LMP_EXAMPLE_PLUGIN_PATH, upload.path() / "Marker2.so");
    reply = s.ask(UPLOAD_PLUGIN, pathText(upload.path() / "Marker2.so"));
    EXPECT_EQ(reply.header.error, tessel::SUCCESS) << reply.message();
    reply = s.ask(GET_PLUGINS);
    ASSERT_EQ(reply.as<PluginList>().size(), 2u);
    ASSERT_NE(findPlugin(reply.as<PluginList>(), "Marker2"), nullptr);
    EXPECT_TRUE(findPlugin(reply.as<PluginList>(), "Marker2")->isCompatible);

    // Refused files of the installed plug-in's name leave it installed and working.
    fs::copy_file(LMP_EXAMPLE_PLUGIN_PATH, upload.path() / "ExampleBoxMarker.zip");
    fs::create_directory(upload.path() / "dir");
    fs::create_directory(upload.path() / "dir" / "ExampleBoxMarker.so");
    // Three files carry the installed plug-in's name but are refused: a wrong extension, a
    // directory ending in .so, and a path that does not exist. Each gives INVALID with the same
    // message, and after each the installed file stays in place and is listed as compatible.
    for (const fs::path& refused :
         {upload.path() / "ExampleBoxMarker.zip", upload.path() / "dir" / "ExampleBoxMarker.so",
          upload.path() / "missing" / "ExampleBoxMarker.so"}) {
        SCOPED_TRACE(refused.string());
        reply = s.ask(UPLOAD_PLUGIN, pathText(refused));
        EXPECT_EQ(reply.header.error, tessel::INVALID);
        EXPECT_EQ(reply.message(), "Failed uploading plugin: Invalid plugin file '" + refused.string() + "'");
        EXPECT_TRUE(fs::is_regular_file(pluginFolder(s) / "ExampleBoxMarker.so"));
        reply = s.ask(GET_PLUGINS);
        ASSERT_NE(findPlugin(reply.as<PluginList>(), "ExampleBoxMarker"), nullptr);
        EXPECT_TRUE(findPlugin(reply.as<PluginList>(), "ExampleBoxMarker")->isCompatible);
    }

    // The installed file named by its own path, or through a link to it, stays installed.
    fs::create_directory(upload.path() / "link");
    // The installed file is reached three ways: by its own path, through ".", and through a
    // symlink. Copying a file onto itself must not truncate it, which the size comparison with the
    // original file checks.
    fs::create_symlink(pluginFolder(s) / "ExampleBoxMarker.so",
                       upload.path() / "link" / "ExampleBoxMarker.so");
    for (const fs::path& itself :
         {pluginFolder(s) / "ExampleBoxMarker.so", pluginFolder(s) / "." / "ExampleBoxMarker.so",
          upload.path() / "link" / "ExampleBoxMarker.so"}) {
        SCOPED_TRACE(itself.string());
        reply = s.ask(UPLOAD_PLUGIN, pathText(itself));
        EXPECT_EQ(reply.header.error, tessel::SUCCESS) << reply.message();
        EXPECT_EQ(fs::file_size(pluginFolder(s) / "ExampleBoxMarker.so"),
                  fs::file_size(LMP_EXAMPLE_PLUGIN_PATH));
        reply = s.ask(GET_PLUGINS);
        ASSERT_NE(findPlugin(reply.as<PluginList>(), "ExampleBoxMarker"), nullptr);
        EXPECT_TRUE(findPlugin(reply.as<PluginList>(), "ExampleBoxMarker")->isLoaded);
    }

    // A valid file of that name replaces the installed one.
    fs::copy_file(LMP_EXAMPLE_PLUGIN_PATH, upload.path() / "ExampleBoxMarker.so");
    reply = s.ask(UPLOAD_PLUGIN, pathText(upload.path() / "ExampleBoxMarker.so"));
    EXPECT_EQ(reply.header.error, tessel::SUCCESS) << reply.message();
    // Replacing a plug-in unloads the old one first. The count stays 2: Marker2 and the replaced
    // ExampleBoxMarker.
    EXPECT_TRUE(s.server.waitForOutput("Unloading plugin"));
    EXPECT_EQ(s.ask(GET_PLUGINS).as<PluginList>().size(), 2u);
}

// An upload that fails, at the copy or because the file is no plug-in, leaves the working plug-in installed,
// listed and loadable, and says why. The server runs unprivileged, so a file it may not read fails the copy.
TEST(HostRequests, AFailedUploadKeepsTheWorkingPlugin) {
    // Folders and files get full permissions so that the unprivileged server can reach them. The
    // only file it may not read is the one set to none below.
    Session s({.unprivileged = true});
    ASSERT_TRUE(s.ready);
    fs::create_directories(pluginFolder(s));
    fs::permissions(pluginFolder(s), fs::perms::all);
    fs::copy_file(LMP_EXAMPLE_PLUGIN_PATH, pluginFolder(s) / "ExampleBoxMarker.so");
    ASSERT_NE(findPlugin(s.ask(GET_PLUGINS).as<PluginList>(), "ExampleBoxMarker"), nullptr);

    TempDir upload;
    fs::permissions(upload.path(), fs::perms::all);
    for (const char* folder : {"unreadable", "nolibrary"}) {
        fs::create_directory(upload.path() / folder);
        fs::permissions(upload.path() / folder, fs::perms::all);
    }
    const fs::path unreadable = upload.path() / "unreadable" / "ExampleBoxMarker.so";
    fs::copy_file(LMP_EXAMPLE_PLUGIN_PATH, unreadable);
    fs::permissions(unreadable, fs::perms::none);
    const fs::path noLibrary = upload.path() / "nolibrary" / "ExampleBoxMarker.so";
    std::ofstream(noLibrary) << "not a library";
    fs::permissions(noLibrary, fs::perms::all);

    // Each case pairs a file with the text that must appear in the refusal. The unreadable file
    // fails at the copy; the text file copies but fails to load.
    const std::pair<fs::path, std::string> cases[] = {
        {unreadable, "Permission denied"},
        {noLibrary, "'" + noLibrary.string() + "' is not a plugin: Failed to load library"},
    };
    for (const auto& [file, reason] : cases) {
        SCOPED_TRACE(file.string());
        auto reply = s.ask(UPLOAD_PLUGIN, pathText(file));
        EXPECT_EQ(reply.header.error, tessel::INVALID);
        EXPECT_TRUE(reply.message().starts_with("Failed uploading plugin: ")) << reply.message();
        EXPECT_NE(reply.message().find(reason), std::string::npos) << reply.message();

        // The installed file is the one that worked, alone in its folder, and loads.
        std::vector<fs::path> installed;
        // The folder holds only the working file after each failure: no copy or partial file is
        // left beside it.
        for (const auto& entry : fs::directory_iterator(pluginFolder(s))) {
            installed.push_back(entry.path());
        }
        EXPECT_EQ(installed, std::vector<fs::path>{pluginFolder(s) / "ExampleBoxMarker.so"});
        EXPECT_EQ(fs::file_size(pluginFolder(s) / "ExampleBoxMarker.so"),
                  fs::file_size(LMP_EXAMPLE_PLUGIN_PATH));
        reply = s.ask(GET_PLUGINS);
        const auto* marker = findPlugin(reply.as<PluginList>(), "ExampleBoxMarker");
        ASSERT_NE(marker, nullptr);
        EXPECT_TRUE(marker->isLoaded);
        EXPECT_TRUE(marker->isCompatible);
    }
}

// Chatty queues 300 messages. The first reply takes 256 and flags more; the second takes the
// remaining 300 − 256 = 44 in order; the third is empty.
TEST(HostRequests, PluginMessagesComeAtMost256AReply) {
    Session s;
    fs::create_directories(pluginFolder(s));
    fs::copy_file(LMP_CHATTY_PLUGIN_PATH, pluginFolder(s) / "Chatty.so");
    // Describing the plug-in makes one instance, which queues 300 messages.
    ASSERT_EQ(s.ask(GET_PLUGINS).as<PluginList>().size(), 1u);

    auto reply = s.ask(GET_SYSTEM_MESSAGES);
    ASSERT_EQ(reply.header.error, tessel::SUCCESS);
    const auto& first = reply.as<SystemMessageResponseInfo>();
    ASSERT_EQ(first.messages.size(), 256u);
    EXPECT_TRUE(first.moreAvailable);
    EXPECT_EQ(tessel::readText(first.messages[0].text), "chatty 0");
    EXPECT_EQ(first.messages[0].level, tessel::LOG_WARNING);
    EXPECT_EQ(tessel::readText(first.messages[255].text), "chatty 255");

    reply = s.ask(GET_SYSTEM_MESSAGES);
    const auto& second = reply.as<SystemMessageResponseInfo>();
    ASSERT_EQ(second.messages.size(), 44u);
    EXPECT_FALSE(second.moreAvailable);
    EXPECT_EQ(tessel::readText(second.messages[0].text), "chatty 256");
    EXPECT_EQ(tessel::readText(second.messages[43].text), "chatty 299");

    reply = s.ask(GET_SYSTEM_MESSAGES);
    EXPECT_EQ(reply.as<SystemMessageResponseInfo>().messages.size(), 0u);
    EXPECT_FALSE(reply.as<SystemMessageResponseInfo>().moreAvailable);
}

// --- cameras
// -------------------------------------------------------------------------------------------------

constexpr uint32_t kCamera = 41000001;
// The simulated rig has one port and one Mono8 camera on it, with serial kCamera, read by the SDK
// through QUORVANE_SIM_CONFIG.
const std::string kRig = R"({
  "ports": [{"deviceId": 1, "port": 0, "address": "192.168.101.1"}],
  "cameras": [{"serial": 41000001, "model": "QV-2300M", "adapter": {"deviceId": 1, "port": 0},
               "ip": "192.168.101.11", "sensor": [64, 64], "pixelFormats": ["Mono8"], "pixelFormat": "Mono8"}]
})";

// Forcing an address works only on a camera that is not open. The open camera gives PERMISSION and
// no "forced to" line. After closing, the force succeeds. A serial that no camera answers to gives
// CAM_IP.
TEST(HostRequests, ForcingAnAddressLeavesOpenCamerasAlone) {
    TempDir rigDir;
    std::ofstream(rigDir.path() / "rig.json") << kRig;
    Session s({.arguments = {"SPDLOG_LEVEL=debug"},
               .environment = {{"QUORVANE_SIM_CONFIG", (rigDir.path() / "rig.json").string()}}});
    testing_support::waitDiscovered(s.client, 1);
    tessel::OpenCameraRequestInfo open;
    open.serial = kCamera;
    ASSERT_EQ(s.ask(OPEN_CAMERA, open).header.error, tessel::SUCCESS);

    tessel::CameraIpInfo force;
    force.serial = kCamera;
    GeneralUtility::CopyStringToCharArray("192.168.101.50", force.ip);
    GeneralUtility::CopyStringToCharArray("255.255.255.0", force.mask);
    EXPECT_EQ(s.ask(FORCE_UNOPENED_CAMERA_IP, force).header.error, tessel::PERMISSION);

    ASSERT_EQ(s.ask(CLOSE_CAMERA, kCamera).header.error, tessel::SUCCESS);
    EXPECT_EQ(s.server.output().find("forced to"), std::string::npos); // the open camera was not touched
    EXPECT_EQ(s.ask(FORCE_UNOPENED_CAMERA_IP, force).header.error, tessel::SUCCESS);
    const std::string mac = GeneralUtility::MacFromSerial(kCamera);
    // The expected MAC text is the fixed value for this serial; the SDK's log line below shows it
    // found the camera by that text.
    EXPECT_EQ(mac, "02-5a-59-71-9c-41"); // lower-case octets: the form the SDK looks cameras up by
    EXPECT_TRUE(s.server.waitForOutput("Camera serial number: 41000001, MAC address: " + mac +
                                       ", ip forced to 192.168.101.50/255.255.255.0"));
    // The SDK found the camera by that MAC text.
    EXPECT_TRUE(
        s.server.waitForOutput("[quorvane-sim] Camera 41000001 forced to 192.168.101.50/255.255.255.0"));

    force.serial = 41000099; // nobody answers to its MAC
    EXPECT_EQ(s.ask(FORCE_UNOPENED_CAMERA_IP, force).header.error, tessel::CAM_IP);
}

// --- RAM disks
// -----------------------------------------------------------------------------------------------

// Records its arguments one a line and exits with the code in exit-code.
constexpr const char* kFakeImdisk = R"sh(#!/bin/sh
dir=$(dirname "$0")
for argument in "$@"; do printf '%s\n' "$argument"; done > "$dir/arguments"
exit "$(cat "$dir/exit-code")"
)sh";

// Reads a file line by line without the newlines; a missing file gives an empty list.
std::vector<std::string> readLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The fake tool's folder goes first in PATH, so the server runs it instead of any real imdisk. The
// tool writes one argument per line, so each expected entry must be one argv word. "/fs:tmpfs /q
// /y" is checked as a single word, and so is a mount point.
TEST(HostRequests, RamDisksRunTheToolWithOneWordPerArgument) {
    TempDir tool;
    std::ofstream(tool.path() / "imdisk") << kFakeImdisk;
    fs::permissions(tool.path() / "imdisk", fs::perms::owner_all);
    const std::string path = tool.path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    Session s({.environment = {{"PATH", path}}});

    tessel::CreateRamDiskRequest request;
    GeneralUtility::CopyStringToCharArray("scratch", request.name);
    GeneralUtility::CopyStringToCharArray("/mnt/lumora ram", request.mountPoint); // refused: a blank
    request.sizeMB = 512;

    struct Case {
        const char* mountPoint;
        int exitCode;
        tessel::Error expected;
        bool runsTool;
    };
    // Only the two well-formed mount points reach the tool, one exiting 0 and one exiting 1. The
    // rest are refused before it runs: a blank, a semicolon, a relative path, "..", or a leading
    // dash. The last check shows no shell ran the semicolon's second command.
    const Case cases[] = {
        {"/mnt/lumora-ram_1", 0, tessel::SUCCESS, true},
        {"/mnt/lumora-ram_1", 1, tessel::CREATE, true},
        {"/mnt/x -p /fs:NTFS", 0, tessel::CREATE, false},
        {"/mnt/x;touch /tmp/lumora-pwned", 0, tessel::CREATE, false},
        {"mnt/relative", 0, tessel::CREATE, false},
        {"/mnt/../etc", 0, tessel::CREATE, false},
        {"-m", 0, tessel::CREATE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mountPoint);
        // Removing the arguments file before each case lets its existence show whether this case
        // ran the tool.
        fs::remove(tool.path() / "arguments");
        std::ofstream(tool.path() / "exit-code") << c.exitCode;
        GeneralUtility::CopyStringToCharArray(c.mountPoint, request.mountPoint);
        const auto reply = s.ask(CREATE_RAMDISK, request);
        EXPECT_EQ(reply.header.error, c.expected);
        const auto& response = reply.as<tessel::CreateRamDiskResponse>();
        EXPECT_EQ(response.error, c.expected);
        // The reply echoes the device fields even for a refused request; only isMounted follows
        // the result.
        EXPECT_EQ(tessel::readText(response.device.device), "scratch");
        EXPECT_EQ(tessel::readText(response.device.fsType), "tmpfs");
        EXPECT_EQ(tessel::readText(response.device.mountPoint), c.mountPoint);
        EXPECT_EQ(response.device.isMounted, c.expected == tessel::SUCCESS);
        EXPECT_TRUE(response.device.isFormatted);
        EXPECT_EQ(tessel::readText(response.device.partitionTypeName), "");
        EXPECT_EQ(fs::exists(tool.path() / "arguments"), c.runsTool);
        if (c.runsTool) {
            EXPECT_EQ(
                readLines(tool.path() / "arguments"),
                (std::vector<std::string>{"-a", "-s", "512M", "-m", c.mountPoint, "-p", "/fs:tmpfs /q /y"}));
        }
    }
    EXPECT_FALSE(fs::exists("/tmp/lumora-pwned"));
    EXPECT_TRUE(
        s.server.waitForOutput("Created ram disk \"scratch\" of size 512 MB mounted at /mnt/lumora-ram_1"));
    EXPECT_TRUE(s.server.waitForOutput(
        "Failed to create ram disk \"scratch\" of size 512 MB mounted at /mnt/lumora-ram_1"));
}

// The stand-in of the tool refuses what it cannot do with a message; none of these reaches a mount.
TEST(HostRequests, RamDiskToolRefusesWithAMessage) {
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"-a -s 0M -m /mnt/lumora-test -p x", "a RAM disk needs a size of at least 1M"},
        {"-a -s 16 -m /mnt/lumora-test -p x", "size must be a number of MiB followed by M"},
        {"-a -s 16M -m mnt/relative -p x", "the mount point must be an absolute path"},
        {"-s 16M -m /mnt/lumora-test -p x", "only -a (create and attach a RAM disk) is supported"},
        {"-a -s 16M -m /mnt/lumora-test -x", "unexpected argument \"-x\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string command = std::string(LUMORA_IMDISK_PATH) + " " + c.arguments + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        const int status = ::pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
}

// --- directories and volumes
// ----------------------------------------------------------------------------------

using DeleteRequest = tessel::StaticVector<tessel::DeletePathRequestInfo, tessel::kMaxDeletePaths>;
using DeleteReply = tessel::StaticVector<tessel::DeletePathResponseInfo, tessel::kMaxDeletePaths>;

// Builds one zero-filled delete entry; a path longer than the field is cut by the copy.
tessel::DeletePathRequestInfo deletePath(const std::string& path) {
    tessel::DeletePathRequestInfo entry;
    GeneralUtility::CopyStringToCharArray(path, entry.path);
    return entry;
}

// Five paths in one request give five results in the same order. Only the recording folder is
// emptied and kept, and every other path gives FILE_IO with its own logged reason.
TEST(HostRequests, DeletingDirectoriesEmptiesRecordingFoldersOnly) {
    Session s;
    TempDir root;
    const fs::path present = root.path() / "take_1";
    fs::create_directories(present / "0000000");
    std::ofstream(present / "0000000" / "frame0000000000.raw") << "x";
    std::ofstream(present / "meta.json") << "{}";

    // A folder whose full path is longer than the field: the client's copy keeps its first 255 characters,
    // which name this parent.
    const fs::path parent = root.path() / std::string(255 - root.path().string().size() - 1, 'p');
    ASSERT_EQ(parent.string().size(), 255u);
    fs::create_directories(parent / "take_2");
    std::ofstream(parent / "keep.txt") << "x";
    fs::create_directory_symlink("/proc", root.path() / "proc-link");

    DeleteRequest request;
    request.push_back(deletePath((root.path() / "missing").string()));
    request.push_back(deletePath(present.string()));
    request.push_back(deletePath((parent / "take_2").string()));
    request.push_back(deletePath("/proc"));
    request.push_back(deletePath((root.path() / "proc-link").string()));
    const auto reply = s.ask(DELETE_DIRECTORIES, request);
    ASSERT_EQ(reply.header.error, tessel::SUCCESS);
    const auto& results = reply.as<DeleteReply>();
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(tessel::readText(results[0].path), (root.path() / "missing").string());
    EXPECT_EQ(results[0].error, tessel::FILE_IO);
    EXPECT_EQ(tessel::readText(results[1].path), present.string());
    EXPECT_EQ(results[1].error, tessel::SUCCESS);
    EXPECT_TRUE(fs::is_directory(present));
    EXPECT_TRUE(fs::is_empty(present));

    EXPECT_EQ(results[2].error, tessel::FILE_IO);
    EXPECT_TRUE(fs::exists(parent / "keep.txt"));
    EXPECT_TRUE(s.server.waitForOutput("Refusing to delete the contents of " + parent.string() +
                                       ": the path fills its whole field and may have been cut"));
    EXPECT_EQ(results[3].error, tessel::FILE_IO);
    EXPECT_TRUE(s.server.waitForOutput("Refusing to delete the contents of /proc: a recording folder lies at "
                                       "least two levels below the root"));
    EXPECT_EQ(results[4].error, tessel::FILE_IO);
    EXPECT_TRUE(s.server.waitForOutput("Refusing to delete the contents of " +
                                       (root.path() / "proc-link").string() + ": it is a symbolic link"));
    EXPECT_TRUE(s.server.waitForOutput("Directory " + present.string() + " deleted"));
    EXPECT_TRUE(s.server.waitForOutput("Problem deleting directory " + (root.path() / "missing").string()));
}

// Compares the file system's statfs type with the named ext4, xfs, btrfs and f2fs values. A failed
// statfs counts as not listed.
bool isListedFileSystem(const fs::path& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) {
        return false;
    }
    constexpr long kExt4 = 0xEF53, kXfs = 0x58465342, kBtrfs = 0x9123683E,
                   kF2fs = static_cast<long>(0xF2F52010);
    return info.f_type == kExt4 || info.f_type == kXfs || info.f_type == kBtrfs || info.f_type == kF2fs;
}

// Space available to an unprivileged writer on every mounted file system, in MB, by mount point.
std::map<std::string, uint64_t> availableByMountPoint() {
    // Each line of /proc/self/mounts gives a device and a mount point, and the rest of the line is
    // skipped. Space is f_bavail blocks of f_frsize bytes, shifted right by 20 to MB. A mount
    // point that statvfs cannot read is left out.
    std::map<std::string, uint64_t> available;
    std::ifstream mounts("/proc/self/mounts");
    std::string device, mountPoint, rest;
    while (mounts >> device >> mountPoint && std::getline(mounts, rest)) {
        struct statvfs space {};
        if (::statvfs(mountPoint.c_str(), &space) == 0) {
            available[mountPoint] = (static_cast<uint64_t>(space.f_bavail) * space.f_frsize) >> 20;
        }
    }
    return available;
}

TEST(HostRequests, SystemDevicesListThisMachinesDisks) {
    // Tests running beside this one write and delete recordings on the same disks, so the free space the
    // server saw at its snapshot is compared with what the disk showed before the server started and after
    // its answer, not with one reading.
    const std::map<std::string, uint64_t> before = availableByMountPoint();
    Session s;
    // The first status pass stores the snapshot.
    const auto reply = s.askUntil(GET_SYSTEM_DEVICES, [](const tessel::Reply& r) {
        return r.body.size() == sizeof(tessel::SystemDeviceInfo) &&
               !r.as<tessel::SystemDeviceInfo>().storageDevices.empty();
    });
    ASSERT_EQ(reply.header.error, tessel::SUCCESS);
    const auto& storage = reply.as<tessel::SystemDeviceInfo>().storageDevices;
    const std::vector<std::string> accepted = {"NTFS", "FAT",   "FAT32", "exFAT", "ext4",
                                               "xfs",  "btrfs", "f2fs",  "tmpfs"};
    bool rootListed = false;
    for (const auto& device : storage) {
        const std::string mountPoint = tessel::readText(device.mount.mountPoint);
        SCOPED_TRACE(mountPoint);
        EXPECT_NE(std::find(accepted.begin(), accepted.end(), tessel::readText(device.mount.fsType)),
                  accepted.end());
        EXPECT_TRUE(device.mount.isMounted);
        EXPECT_TRUE(device.mount.isFormatted);
        EXPECT_EQ(device.temp, -1);
        // RAM disks of tests running beside this one come and go between the server's snapshot and this
        // check; their space is theirs to test.
        if (mountPoint.starts_with(fs::temp_directory_path().string())) {
            continue;
        }
        struct statvfs space {};
        ASSERT_EQ(::statvfs(mountPoint.c_str(), &space), 0);
        // The server's free space must lie within 1024 MB of the range spanned by the two
        // readings. With 5000 before and 4800 after, any value from 3776 to 6024 passes.
        EXPECT_EQ(device.usage.totalSpace, (static_cast<uint64_t>(space.f_blocks) * space.f_frsize) >> 20);
        const uint64_t after = (static_cast<uint64_t>(space.f_bavail) * space.f_frsize) >> 20;
        const auto earlier = before.find(mountPoint);
        const uint64_t first = earlier != before.end() ? earlier->second : after;
        EXPECT_GE(device.usage.freeSpace + 1024, std::min(first, after));
        EXPECT_LE(device.usage.freeSpace, std::max(first, after) + 1024);
        EXPECT_LE(device.usage.freeSpace, device.usage.totalSpace);
        rootListed = rootListed || mountPoint == "/";
    }
    // The root is listed exactly when its file system is one of the listed types.
    EXPECT_EQ(rootListed, isListedFileSystem("/"));
    // The system's own tmpfs mounts hold no recordings.
    for (const auto& device : storage) {
        EXPECT_NE(tessel::readText(device.mount.mountPoint), "/dev/shm");
    }
}

} // namespace
