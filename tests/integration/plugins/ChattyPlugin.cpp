// A plug-in that queues LMP_CHATTY_MESSAGES operator messages ("chatty 0", "chatty 1", ...) each time an
// instance is made; describing it for GET_PLUGINS makes exactly one.

#include <LmpPlugin/LmpPlugin.h>

#include <string>

namespace {

class ChattyPlugin final : public LmpPlugin::IGpuTaskPlugin {
public:
    ChattyPlugin() {
        AddIO("FrameInput", LmpPlugin::IODirection::Input, LmpPlugin::IOType::Frame);
        for (int i = 0; i < LMP_CHATTY_MESSAGES; ++i) {
            LmpPlugin::LogMessage(LmpPlugin::LogLevel::Warning, ("chatty " + std::to_string(i)).c_str());
        }
    }
    bool Start(const LmpPlugin::FrameFormat&) override { return true; }
    bool Process() override { return true; }
    void Stop() override {}
};

} // namespace

LMP_GPU_TASK_PLUGIN(ChattyPlugin);
