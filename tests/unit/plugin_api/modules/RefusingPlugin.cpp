// A plug-in whose instances cannot be made: its constructor throws, as one lacking a resource would.

#include <LmpPlugin/LmpPlugin.h>

#include <stdexcept>

namespace {

class RefusingPlugin final : public LmpPlugin::IGpuTaskPlugin {
public:
    RefusingPlugin() { throw std::runtime_error("no licence for this machine"); }
    bool Start(const LmpPlugin::FrameFormat&) override { return true; }
    void Stop() override {}
    bool Process() override { return true; }
};

} // namespace

LMP_GPU_TASK_PLUGIN(RefusingPlugin);
