// The plug-in registry over real plug-in modules in a temporary plug-in folder.

#include "media/PluginManager.h"
#include "TempDir.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// APPDATA is pointed at a fresh temporary folder before pluginDirectory is asked for, so the
// plug-in folder is created inside it. manager_ already exists at that point, so each test copies
// its files and then calls detectPlugins.
class PluginManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("APPDATA", appData_.path().c_str(), 1);
        folder_ = PluginManager::pluginDirectory();
        fs::create_directories(folder_);
    }
    testing_support::TempDir appData_;
    fs::path folder_;
    PluginManager manager_;
};

// Only files ending in lowercase ".so" are listed: "shouting.SO" and the text file are left out. A
// ".so" that is not a library is still listed, but as not loaded, not compatible and with an empty
// API version. Each getPlugin call makes a new instance. An unloaded plug-in and an unknown name
// both throw.
TEST_F(PluginManagerTest, OnlyLibrariesAreListedAndBrokenOnesAreMarked) {
    EXPECT_EQ(folder_, appData_.path() / "ZYT" / "LumoraPro" / "lmpPluginApi" / "plugins");
    fs::copy_file(LMP_EXAMPLE_PLUGIN_PATH, folder_ / "marker.so");
    fs::copy_file(LMP_EXAMPLE_PLUGIN_PATH, folder_ / "shouting.SO");
    std::ofstream(folder_ / "readme.txt") << "not a plug-in";
    std::ofstream(folder_ / "garbage.so") << "not a library either";
    manager_.detectPlugins();
    const auto infos = manager_.getPluginInfos();
    ASSERT_EQ(infos.size(), 2u);
    for (const auto& info : infos) {
        const std::string name = tessel::readText(info.name);
        SCOPED_TRACE(name);
        ASSERT_TRUE(name == "marker" || name == "garbage");
        EXPECT_EQ(info.isLoaded, name == "marker");
        EXPECT_EQ(info.isCompatible, name == "marker");
        EXPECT_EQ(tessel::readText(info.apiVersion), name == "marker" ? "0.1.0" : "");
    }

    const auto first = manager_.getPlugin("marker");
    const auto second = manager_.getPlugin("marker");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_THROW(
        {
            try {
                manager_.getPlugin("garbage");
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Failed to get plugin 'garbage': Plugin not loaded");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(manager_.getPlugin("nobody"), std::runtime_error);

    // A rescan drops the registry's reference; instances keep their library loaded.
    manager_.detectPlugins();
    // The instance made before the rescan can still be used.
    EXPECT_NE(first->GetImpl(), nullptr);
}

// An upload that is not a valid plug-in throws and leaves the installed one in place and usable. A
// valid upload replaces the file, but getPlugin fails until the next detectPlugins.
TEST_F(PluginManagerTest, ARefusedUploadKeepsTheInstalledPlugin) {
    fs::copy_file(LMP_EXAMPLE_PLUGIN_PATH, folder_ / "marker.so");
    manager_.detectPlugins();
    testing_support::TempDir upload;
    std::ofstream(upload.path() / "marker.zip") << "x";
    EXPECT_THROW(manager_.uploadPlugin(upload.path() / "marker.zip"), std::runtime_error);
    EXPECT_TRUE(fs::exists(folder_ / "marker.so"));
    EXPECT_NO_THROW(manager_.getPlugin("marker"));

    // A valid one replaces it and leaves the registry without it until the next scan.
    fs::copy_file(LMP_EXAMPLE_PLUGIN_PATH, upload.path() / "marker.so");
    manager_.uploadPlugin(upload.path() / "marker.so");
    EXPECT_TRUE(fs::exists(folder_ / "marker.so"));
    EXPECT_THROW(manager_.getPlugin("marker"), std::runtime_error);
    manager_.detectPlugins();
    EXPECT_NO_THROW(manager_.getPlugin("marker"));
}

} // namespace
