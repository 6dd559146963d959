// Loads the plug-in named on the command line through its entry points, runs one frame and releases it.
// Exits with 0 when everything worked.

#include <LmpPlugin/LmpPlugin.h>

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <vector>

// Exit status 2 means bad usage, 1 means any failed check and 0 means success; each failure prints
// one line to stderr.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: check_plugin <plugin.so>\n");
        return 2;
    }
    // The handle is held in a shared_ptr<void> so the plug-in's deleter below can share it. The
    // deleter also runs for a null handle, hence the null check before dlclose.
    const std::shared_ptr<void> library{::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL), [](void* h) {
                                            if (h != nullptr) {
                                                ::dlclose(h);
                                            }
                                        }};
    if (!library) {
        std::fprintf(stderr, "dlopen: %s\n", ::dlerror());
        return 1;
    }
    const auto getVersion =
        reinterpret_cast<LmpPlugin::GetVersionFunction>(::dlsym(library.get(), LmpPlugin::kGetVersionSymbol));
    const auto instantiate = reinterpret_cast<LmpPlugin::InstantiatePluginFunction>(
        ::dlsym(library.get(), LmpPlugin::kInstantiatePluginSymbol));
    const auto release = reinterpret_cast<LmpPlugin::ReleasePluginFunction>(
        ::dlsym(library.get(), LmpPlugin::kReleasePluginSymbol));
    if (getVersion == nullptr || instantiate == nullptr || release == nullptr) {
        std::fprintf(stderr, "an entry point is missing\n");
        return 1;
    }
    int32_t major = -1;
    int32_t minor = -1;
    int32_t patch = -1;
    getVersion(&major, &minor, &patch);
    // Only version 0.1.x is accepted; the patch number is printed but never compared.
    if (major != 0 || minor != 1) {
        std::fprintf(stderr, "version %d.%d.%d\n", major, minor, patch);
        return 1;
    }

    // The deleter keeps a copy of library, so the shared object stays loaded while an instance is
    // still waiting to be released.
    const std::shared_ptr<LmpPlugin::IGpuTaskPlugin> plugin{instantiate(),
                                                            [release, library](auto* p) { release(p); }};
    if (!plugin) {
        std::fprintf(stderr, "no instance\n");
        return 1;
    }
    auto* registry = plugin->GetImpl();
    std::vector<LmpPlugin::Parameter> parameters;
    registry->GetParameters(parameters);
    registry->SetParameterValue("Label", LmpPlugin::ParameterType::Str, std::string{"outside"});

    std::vector<unsigned char> pixels(32 * 16);
    Quorvane::CQuorvaneFrame frame;
    frame.SetFrame(0x01080001, 32, 16, pixels.data());
    // Because of short-circuiting, Start is tried only when the plug-in listed at least one
    // parameter. Its frame format repeats the frame's 32 × 16 size and format code.
    if (parameters.empty() || !plugin->Start({32, 16, 0x01080001})) {
        std::fprintf(stderr, "no parameters or no start\n");
        return 1;
    }
    registry->SetIOValue("FrameInput", LmpPlugin::IODirection::Input, LmpPlugin::IOType::Frame, frame);
    const bool processed = plugin->Process();
    plugin->Stop();
    // std::get throws std::bad_variant_access when Boxes holds a value of another type.
    const auto boxes =
        std::get<LmpPlugin::IOBoundingBoxList>(registry->GetIOValue("Boxes", LmpPlugin::IODirection::Output));
    // Success needs exactly one box whose label is the "outside" set on Label above, so the
    // parameter must reach the output.
    if (!processed || boxes.count != 1 || std::string{boxes.boxes[0].label} != "outside") {
        std::fprintf(stderr, "the frame was not processed as expected\n");
        return 1;
    }
    return 0;
}
