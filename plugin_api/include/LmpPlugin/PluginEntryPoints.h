#pragma once
// The three C functions every plug-in library exports, by which the server finds, checks, creates and
// destroys instances. A plug-in defines all three with one line at file scope, outside any namespace:
//
//     LMP_GPU_TASK_PLUGIN(MyPlugin)
//
// Instances cross these functions as raw pointers because nothing else passes a C boundary; the loader
// wraps each one at once in an owner whose deleter calls lmp_releasePlugin, so an instance is always freed
// by the library that allocated it.

#include "LmpPlugin/IGpuTaskPlugin.h"
#include "LmpPlugin/LogMessage.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <type_traits>

#if defined(__GNUC__)
#define LMP_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define LMP_PLUGIN_EXPORT extern "C"
#endif

namespace LmpPlugin {

// The interface version a plug-in is built for. The server accepts major 0 and minor 1, any patch.
inline constexpr int32_t kInterfaceVersionMajor = 0;
inline constexpr int32_t kInterfaceVersionMinor = 1;
inline constexpr int32_t kInterfaceVersionPatch = 0;

inline constexpr const char* kGetVersionSymbol = "lmp_getVersion";
inline constexpr const char* kInstantiatePluginSymbol = "lmp_instantiatePlugin";
inline constexpr const char* kReleasePluginSymbol = "lmp_releasePlugin";

// Writes the interface version the plug-in was built for.
using GetVersionFunction = void (*)(int32_t* major, int32_t* minor, int32_t* patch);
// A new instance with all its declarations made, or null when it could not be made. May run on several
// threads at once.
using InstantiatePluginFunction = IGpuTaskPlugin* (*)();
// Destroys an instance made by the same library's lmp_instantiatePlugin.
using ReleasePluginFunction = void (*)(IGpuTaskPlugin* instance);

namespace detail {

// An exception must not unwind into the loader's C call; it becomes a null instance and an operator message.
inline void ReportInstantiationFailure(const char* cause) noexcept {
    char line[512];
    std::snprintf(line, sizeof line, "LmpPlugin error (lmp_instantiatePlugin): %s", cause);
    LogMessage(LogLevel::Error, line);
}

} // namespace detail
} // namespace LmpPlugin

LMP_PLUGIN_EXPORT void lmp_getVersion(int32_t* major, int32_t* minor, int32_t* patch);
LMP_PLUGIN_EXPORT LmpPlugin::IGpuTaskPlugin* lmp_instantiatePlugin();
LMP_PLUGIN_EXPORT void lmp_releasePlugin(LmpPlugin::IGpuTaskPlugin* instance);

// Defines the three entry points for a plug-in class that is default-constructible.
#define LMP_GPU_TASK_PLUGIN(PluginClass)                                                                     \
    static_assert(std::is_base_of_v<LmpPlugin::IGpuTaskPlugin, PluginClass>,                                 \
                  "a GPU task plug-in derives from LmpPlugin::IGpuTaskPlugin");                              \
    LMP_PLUGIN_EXPORT void lmp_getVersion(int32_t* major, int32_t* minor, int32_t* patch) {                  \
        if (major != nullptr) {                                                                              \
            *major = LmpPlugin::kInterfaceVersionMajor;                                                      \
        }                                                                                                    \
        if (minor != nullptr) {                                                                              \
            *minor = LmpPlugin::kInterfaceVersionMinor;                                                      \
        }                                                                                                    \
        if (patch != nullptr) {                                                                              \
            *patch = LmpPlugin::kInterfaceVersionPatch;                                                      \
        }                                                                                                    \
    }                                                                                                        \
    LMP_PLUGIN_EXPORT LmpPlugin::IGpuTaskPlugin* lmp_instantiatePlugin() {                                   \
        try {                                                                                                \
            return std::make_unique<PluginClass>().release();                                                \
        } catch (const std::exception& e) {                                                                  \
            LmpPlugin::detail::ReportInstantiationFailure(e.what());                                         \
        } catch (...) {                                                                                      \
            LmpPlugin::detail::ReportInstantiationFailure("unknown exception");                              \
        }                                                                                                    \
        return nullptr;                                                                                      \
    }                                                                                                        \
    LMP_PLUGIN_EXPORT void lmp_releasePlugin(LmpPlugin::IGpuTaskPlugin* instance) {                          \
        std::unique_ptr<LmpPlugin::IGpuTaskPlugin> owned{instance};                                          \
    }                                                                                                        \
    static_assert(true, "the macro is used as a declaration ending in a semicolon")
