#pragma once
// The registry of GPU task plug-ins: the libraries found in the plug-in folder, each described by a
// tessel::PluginInfo, and new instances of them for recording tasks. Owned by the capture controller for the
// life of the connection; every camera holds its address.
//
// No lock: detectPlugins, getPluginInfos and uploadPlugin run on the request thread, one request at a time;
// getPlugin may run on several camera task threads at once, but then nothing changes the registry.

#include "media/DynamicLibrary.h"
#include "tessel/Records.h"

#include <LmpPlugin/IGpuTaskPlugin.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PluginManager {
public:
    PluginManager() = default;
    PluginManager(const PluginManager&) = delete;
    PluginManager& operator=(const PluginManager&) = delete;

    // Folder the plug-ins are installed in, below the application-data folder; read each time.
    static std::filesystem::path pluginDirectory();
    // The plug-in's name: its library's file name without folder and last extension.
    static std::string pluginNameFromPath(const std::filesystem::path& path);

    // Forgets every plug-in and loads each library of the plug-in folder again. Throws a file-system error
    // only when the folder's status cannot be read; every other failure becomes a record and a log line.
    void detectPlugins();
    std::vector<tessel::PluginInfo> getPluginInfos() const;
    // A fresh instance with its declared defaults. The instance keeps its library loaded until the last
    // holder lets go, then goes back through the library's release entry point.
    // Throws std::runtime_error when the plug-in is not loaded or not compatible.
    std::shared_ptr<LmpPlugin::IGpuTaskPlugin> getPlugin(const std::string& name) const;
    // Installs a library file under its own name, replacing an installed plug-in of that name only once a
    // copy beside it loads as a plug-in; a failure at any step leaves the installed one in place and loaded.
    // Throws std::runtime_error or a file-system error saying why.
    void uploadPlugin(const std::filesystem::path& sourceFile);

private:
    struct LoadedPlugin {
        std::shared_ptr<DynamicLibrary> library;  // null when the file could not be loaded
        std::unique_ptr<tessel::PluginInfo> info; // 31 KiB each: kept off the stack and out of moves
    };

    void loadPlugin(const std::filesystem::path& file);
    static tessel::PluginInfo describePlugin(const std::shared_ptr<DynamicLibrary>& library);

    std::vector<LoadedPlugin> plugins_; // discovery order
};
