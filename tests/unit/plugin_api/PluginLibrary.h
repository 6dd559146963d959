#pragma once
// Loads a plug-in library by file name the way the server does: all three entry points are looked up at
// load (a missing one fails the load as a whole), and every instance is owned by a shared pointer whose
// deleter hands it back to lmp_releasePlugin and keeps the library loaded until then.

#include <LmpPlugin/PluginEntryPoints.h>

#include <dlfcn.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace plugin_api_test {

class PluginLibrary {
public:
    explicit PluginLibrary(const std::string& path) : handle_(open(path)) {
        getVersion_ = symbol<LmpPlugin::GetVersionFunction>(LmpPlugin::kGetVersionSymbol);
        instantiate_ = symbol<LmpPlugin::InstantiatePluginFunction>(LmpPlugin::kInstantiatePluginSymbol);
        release_ = symbol<LmpPlugin::ReleasePluginFunction>(LmpPlugin::kReleasePluginSymbol);
    }

    struct Version {
        int32_t major = -1;
        int32_t minor = -1;
        int32_t patch = -1;
    };
    Version version() const {
        Version v;
        getVersion_(&v.major, &v.minor, &v.patch);
        return v;
    }

    std::shared_ptr<LmpPlugin::IGpuTaskPlugin> instantiate() const {
        LmpPlugin::IGpuTaskPlugin* instance = instantiate_();
        if (instance == nullptr) {
            throw std::runtime_error("the plug-in made no instance");
        }
        return {instance,
                [release = release_, library = handle_](LmpPlugin::IGpuTaskPlugin* p) { release(p); }};
    }

private:
    static std::shared_ptr<void> open(const std::string& path) {
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            throw std::runtime_error(std::string{"dlopen failed: "} + ::dlerror());
        }
        return {handle, [](void* h) { ::dlclose(h); }};
    }

    template <class Function> Function symbol(const char* name) const {
        void* address = ::dlsym(handle_.get(), name);
        if (address == nullptr) {
            throw std::runtime_error(std::string{"missing entry point "} + name);
        }
        return reinterpret_cast<Function>(address);
    }

    std::shared_ptr<void> handle_;
    LmpPlugin::GetVersionFunction getVersion_ = nullptr;
    LmpPlugin::InstantiatePluginFunction instantiate_ = nullptr;
    LmpPlugin::ReleasePluginFunction release_ = nullptr;
};

// Whether the library is still mapped into the process.
inline bool isLoaded(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    ::dlclose(handle);
    return true;
}

} // namespace plugin_api_test
