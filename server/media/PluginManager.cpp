/*
 * Keeps the registry of GPU task plug-ins. detectPlugins scans the plug-in folder and passes each
 * entry to loadPlugin, which opens the library, has describePlugin build its PluginInfo, and keeps
 * a named record even when loading fails. describePlugin, getPlugin and uploadPlugin all go
 * through initGpuTaskPlugin, which checks the interface version and wraps a fresh instance in a
 * shared_ptr whose deleter releases it through the library. uploadPlugin stages a copy, proves
 * that it loads, renames it over the installed file and drops the old record; it does not add a
 * record for the new file, which the next detectPlugins picks up.
 */
#include "media/PluginManager.h"

#include "platform/os/Paths.h"
#include "tessel/GeneralUtility.h"

#include <LmpPlugin/GpuTaskPluginImpl.h>
#include <LmpPlugin/PluginEntryPoints.h>

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The comparison is exact and case-sensitive, so "x.SO" is refused.
constexpr const char* kLibraryExtension = ".so";
// Built once at static initialisation from the interface constants and used in every
// incompatibility message.
const std::string kExpectedVersion =
    fmt::format("{}.{}.{}", LmpPlugin::kInterfaceVersionMajor, LmpPlugin::kInterfaceVersionMinor,
                LmpPlugin::kInterfaceVersionPatch);

struct PluginVersion {
    int32_t major = -1;
    int32_t minor = -1;
    int32_t patch = -1;

    // The patch number is ignored. A library reporting 2.3.7 against an interface of 2.3.0 is
    // compatible, and 2.4.0 is not.
    bool compatible() const {
        return major == LmpPlugin::kInterfaceVersionMajor && minor == LmpPlugin::kInterfaceVersionMinor;
    }
    std::string text() const { return fmt::format("{}.{}.{}", major, minor, patch); }
};

// Stays -1.-1.-1 when the library does not say.
PluginVersion readPluginVersion(const DynamicLibrary& library) {
    PluginVersion version;
    // getSymbol reports a missing entry point by throwing. Both handlers reset the version to its
    // -1 defaults, so a partly read version is never taken for a real one.
    try {
        const auto getVersion =
            reinterpret_cast<LmpPlugin::GetVersionFunction>(library.getSymbol(LmpPlugin::kGetVersionSymbol));
        getVersion(&version.major, &version.minor, &version.patch);
    } catch (const std::runtime_error& e) {
        spdlog::error("Failed to check plugin version: {}", e.what());
        version = {};
    } catch (const std::exception& e) {
        spdlog::error("Failed to check plugin version. {}", e.what());
        version = {};
    }
    return version;
}

std::shared_ptr<LmpPlugin::IGpuTaskPlugin> initGpuTaskPlugin(const std::shared_ptr<DynamicLibrary>& library,
                                                             const std::string& name) {
    const PluginVersion version = readPluginVersion(*library);
    // The check runs before any other entry point is looked up, so an instance is never created
    // from a library built for another interface.
    if (!version.compatible()) {
        throw std::runtime_error(
            fmt::format("Incompatible plugin version: Expected {} got {}", kExpectedVersion, version.text()));
    }
    const auto instantiate = reinterpret_cast<LmpPlugin::InstantiatePluginFunction>(
        library->getSymbol(LmpPlugin::kInstantiatePluginSymbol));
    const auto release = reinterpret_cast<LmpPlugin::ReleasePluginFunction>(
        library->getSymbol(LmpPlugin::kReleasePluginSymbol));
    // A null instance throws here, and nothing needs releasing.
    LmpPlugin::IGpuTaskPlugin* instance = instantiate();
    if (instance == nullptr) {
        throw std::runtime_error(fmt::format("Failed to initialize plugin '{}'", name));
    }
    // The deleter holds the library, so its code stays mapped until the instance is gone.
    return std::shared_ptr<LmpPlugin::IGpuTaskPlugin>(
        instance, [release, library](LmpPlugin::IGpuTaskPlugin* plugin) { release(plugin); });
}

// info.value holds raw bytes: the text for Str and Path, the bit pattern of the int32 or float for
// Int and Float, and the selected index for Options.
PluginParameterInfo toPluginParameterInfo(const LmpPlugin::Parameter& parameter) {
    PluginParameterInfo info;
    info.type = static_cast<int32_t>(parameter.GetType());
    GeneralUtility::CopyStringToCharArray(parameter.GetName(), info.name);
    GeneralUtility::CopyStringToCharArray(parameter.GetTooltip(), info.tooltip);
    const LmpPlugin::ParameterValue value = parameter.GetValue();
    switch (parameter.GetType()) {
    case LmpPlugin::ParameterType::Str:
    case LmpPlugin::ParameterType::Path:
        GeneralUtility::CopyStringToCharArray(std::get<std::string>(value), info.value);
        break;
    case LmpPlugin::ParameterType::Int: {
        const int32_t number = std::get<int32_t>(value);
        std::memcpy(info.value, &number, sizeof number);
        break;
    }
    case LmpPlugin::ParameterType::Float: {
        const float number = std::get<float>(value);
        std::memcpy(info.value, &number, sizeof number);
        break;
    }
    case LmpPlugin::ParameterType::Options: {
        const auto& options = std::get<LmpPlugin::Options>(value);
        std::memcpy(info.value, &options.selected, sizeof options.selected);
        // The capacity is checked before any item is appended, so the item list is either complete
        // or the whole conversion throws.
        if (options.items.size() > info.options.capacity()) {
            throw std::out_of_range("count exceeds capacity");
        }
        for (const auto& item : options.items) {
            // A zeroed 256-byte buffer is filled for each item before it is pushed into the
            // fixed-capacity list.
            char name[256] = {};
            GeneralUtility::CopyStringToCharArray(item, name);
            info.options.push_back(name);
        }
        break;
    }
    // Any other type throws. describePlugin catches this and marks the whole plug-in incompatible.
    default:
        throw std::runtime_error(
            fmt::format("Error trying to get plugin's parameter definition. Unsupported parameter type {}",
                        static_cast<int32_t>(parameter.GetType())));
    }
    return info;
}

PluginIoParameterInfo toPluginIoParameterInfo(const LmpPlugin::IOParameter& io) {
    const auto type = io.GetType();
    // Only frame and bounding-box-list IO can be described; any other type makes describePlugin
    // mark the plug-in incompatible.
    if (type != LmpPlugin::IOType::Frame && type != LmpPlugin::IOType::BoundingBoxList) {
        throw std::runtime_error(
            fmt::format("Error trying to get plugin's IO parameter. Unsupported IO parameter type {}",
                        static_cast<int32_t>(type)));
    }
    PluginIoParameterInfo info;
    info.type = static_cast<int32_t>(type);
    GeneralUtility::CopyStringToCharArray(io.GetName(), info.name);
    return info;
}

} // namespace

fs::path PluginManager::pluginDirectory() {
    // Recomputed on every call from the application-data folder.
    return platform::os::applicationDataFolder() / "ZYT" / "LumoraPro" / "lmpPluginApi" / "plugins";
}

std::string PluginManager::pluginNameFromPath(const fs::path& path) {
    // For example, "/p/detector.so" gives "detector", and "a.b.so" gives "a.b".
    return path.stem().string();
}

void PluginManager::detectPlugins() {
    // Clearing drops the registry's library references. Instances already handed out keep their
    // own library through the deleter.
    plugins_.clear();
    const fs::path directory = pluginDirectory();
    spdlog::debug("Detecting plugins in directory {}", directory.string());
    std::error_code error;
    const auto status = fs::status(directory, error);
    // A missing path, or a path that is not a folder, is not an error: the status says so, and the
    // scan ends below with an empty registry.
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
        throw fs::filesystem_error("status", directory, error);
    }
    if (!fs::is_directory(status)) {
        spdlog::debug("Plugin directory {} does not exist", directory.string());
        return;
    }
    // Entries that are not libraries, such as folders or a staged ".upload" copy, only add a
    // logged error here and no record.
    for (const auto& entry : fs::directory_iterator(directory)) {
        try {
            loadPlugin(entry.path());
        } catch (const std::exception& e) {
            spdlog::error("Failed to load plugin {}: {}", entry.path().string(), e.what());
        }
    }
    spdlog::debug("Detected {} plugins", plugins_.size());
}

void PluginManager::loadPlugin(const fs::path& file) {
    // This check comes before a record is made, so files of other types never appear in the
    // registry.
    if (file.extension() != kLibraryExtension) {
        throw std::runtime_error(
            fmt::format("File {} is not a shared library and cannot be loaded as a plugin", file.string()));
    }
    // A record is pushed for every library file. When opening it fails, library stays null and the
    // info is a blank record carrying only the name taken from the file, so the failure still
    // shows in getPluginInfos.
    LoadedPlugin plugin;
    plugin.info = std::make_unique<tessel::PluginInfo>();
    try {
        plugin.library = std::make_shared<DynamicLibrary>(file);
        *plugin.info = describePlugin(plugin.library);
    } catch (const std::exception& e) {
        *plugin.info = tessel::PluginInfo{};
        GeneralUtility::CopyStringToCharArray(pluginNameFromPath(file), plugin.info->name);
        spdlog::error("Failed loading plugin {}. Reason: {}", pluginNameFromPath(file), e.what());
    }
    plugins_.push_back(std::move(plugin));
}

tessel::PluginInfo PluginManager::describePlugin(const std::shared_ptr<DynamicLibrary>& library) {
    tessel::PluginInfo info;
    // The name comes from the library's own path, so it matches the key getPlugin and uploadPlugin
    // search for.
    const std::string name = pluginNameFromPath(library->getName());
    GeneralUtility::CopyStringToCharArray(name, info.name);
    // This is set before the version check, so an incompatible library is still listed as loaded,
    // with its version text.
    info.isLoaded = true;
    const PluginVersion version = readPluginVersion(*library);
    GeneralUtility::CopyStringToCharArray(version.text(), info.apiVersion);
    // An incompatible library is never instantiated; isCompatible and hasOutputs keep their
    // defaults.
    if (!version.compatible()) {
        return info;
    }
    try {
        // This temporary instance is released through the library when the try block ends.
        const auto instance = initGpuTaskPlugin(library, name);
        std::vector<LmpPlugin::Parameter> parameters;
        instance->GetImpl()->GetParameters(parameters);
        for (const auto& parameter : parameters) {
            // Each list is bounded by its fixed capacity, and any entries beyond it are dropped
            // without an error.
            if (info.parameters.size() == info.parameters.capacity()) {
                break;
            }
            info.parameters.push_back(toPluginParameterInfo(parameter));
        }
        std::vector<LmpPlugin::IOParameter> inputs;
        instance->GetImpl()->GetIO(inputs, LmpPlugin::IODirection::Input);
        for (const auto& input : inputs) {
            if (info.inputs.size() == info.inputs.capacity()) {
                break;
            }
            info.inputs.push_back(toPluginIoParameterInfo(input));
        }
        std::vector<LmpPlugin::IOParameter> outputs;
        instance->GetImpl()->GetIO(outputs, LmpPlugin::IODirection::Output);
        for (const auto& output : outputs) {
            if (info.outputs.size() == info.outputs.capacity()) {
                break;
            }
            info.outputs.push_back(toPluginIoParameterInfo(output));
        }
        // This uses the full output count, not the possibly truncated list.
        info.hasOutputs = !outputs.empty();
        info.isCompatible = true;
    } catch (const std::exception& e) {
        spdlog::error("Failed to query plugin info {}: {}", name, e.what());
        info.isCompatible = false;
        info.hasOutputs = false;
    }
    return info;
}

std::vector<tessel::PluginInfo> PluginManager::getPluginInfos() const {
    std::vector<tessel::PluginInfo> infos;
    infos.reserve(plugins_.size());
    for (const auto& plugin : plugins_) {
        infos.push_back(*plugin.info);
    }
    return infos;
}

std::shared_ptr<LmpPlugin::IGpuTaskPlugin> PluginManager::getPlugin(const std::string& name) const {
    // The first record with the name in discovery order is used.
    const auto found = std::find_if(plugins_.begin(), plugins_.end(), [&name](const LoadedPlugin& plugin) {
        return tessel::readText(plugin.info->name) == name;
    });
    // A name that is missing and a record whose library failed to open both give the "not loaded"
    // error.
    if (found == plugins_.end() || !found->library) {
        throw std::runtime_error(fmt::format("Failed to get plugin '{}': Plugin not loaded", name));
    }
    if (!found->info->isCompatible) {
        throw std::runtime_error(fmt::format("Incompatible plugin version: Expected {} got {}",
                                             kExpectedVersion, tessel::readText(found->info->apiVersion)));
    }
    // Each call creates a separate instance, so two cameras never share plug-in state.
    return initGpuTaskPlugin(found->library, name);
}

void PluginManager::uploadPlugin(const fs::path& sourceFile) {
    const std::string name = pluginNameFromPath(sourceFile);
    spdlog::debug("Uploading plugin {} ...", name);

    // The file is judged before the installed plug-in of that name is touched: a refused upload leaves the
    // operator's working plug-in in place.
    std::error_code error;
    const auto status = fs::status(sourceFile, error);
    // A missing source is not a status error here: it fails the regular-file test below with
    // "Invalid plugin file".
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
        throw fs::filesystem_error("status", sourceFile, error);
    }
    if (!fs::is_regular_file(status) || sourceFile.extension() != kLibraryExtension) {
        throw std::runtime_error(fmt::format("Invalid plugin file '{}'", sourceFile.string()));
    }

    // The installed file itself, named by its own path or through a link: it stays as it is.
    const fs::path destination = pluginDirectory() / sourceFile.filename();
    // When the destination does not exist yet, the call returns false and sets an error, which is
    // ignored so the upload continues.
    if (fs::equivalent(sourceFile, destination, error)) {
        spdlog::debug("Plugin file {} is already installed", sourceFile.string());
        return;
    }

    const fs::path directory = destination.parent_path();
    if (!fs::exists(directory)) {
        spdlog::debug("Creating plugin directory '{}'", directory.string());
        fs::create_directories(directory);
    }
    // The copy goes under a temporary name beside the installed file and must load as a plug-in before it
    // takes that file's place in one rename: a copy that fails, or a file that is no plug-in, leaves the
    // working one installed and loaded. The temporary name is no library's, so a scan never loads a copy a
    // crash left behind.
    const fs::path staged = directory / fmt::format(".{}.upload", sourceFile.filename().string());
    // Removal errors are ignored so that cleanup never replaces the exception that is being
    // rethrown.
    const auto removeStaged = [&staged] {
        std::error_code ignored;
        fs::remove(staged, ignored);
    };
    try {
        spdlog::debug("Uploading plugin file {} to '{}'", sourceFile.string(), directory.string());
        // Overwriting replaces a staged copy left behind by an earlier interrupted upload.
        fs::copy_file(sourceFile, staged, fs::copy_options::overwrite_existing);
        try {
            // Loaded, instantiated and released again here: only the check needs it.
            initGpuTaskPlugin(std::make_shared<DynamicLibrary>(staged), name);
        } catch (const std::exception& e) {
            throw std::runtime_error(fmt::format("'{}' is not a plugin: {}", sourceFile.string(), e.what()));
        }
        const auto installed =
            std::find_if(plugins_.begin(), plugins_.end(), [&name](const LoadedPlugin& plugin) {
                // Only a record with an open library counts as installed. A failed record of that
                // name stays in the list.
                return tessel::readText(plugin.info->name) == name && plugin.library;
            });
        if (installed != plugins_.end()) {
            spdlog::debug("Unloading plugin {} before overwriting!", installed->library->getName().string());
        }
        // Replacing unlinks the old file: instances still running from it keep its pages, where writing
        // into it in place would change code under their feet.
        fs::rename(staged, destination);
        if (installed != plugins_.end()) {
            // The old record is erased only after the rename succeeds. Erasing drops the
            // registry's reference to the old library, while running instances keep theirs.
            plugins_.erase(installed);
        }
    } catch (...) {
        // Cleanup runs on every failure after staging began, and then the original exception
        // propagates unchanged.
        removeStaged();
        throw;
    }
}
