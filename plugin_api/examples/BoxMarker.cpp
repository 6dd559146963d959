// ExampleBoxMarker: a complete, minimal GPU task plug-in. It marks a centred square on every frame and
// passes the frame on. Use it as the pattern for a plug-in of your own:
//
// 1. Derive from LmpPlugin::IGpuTaskPlugin and implement Start, Process and Stop.
// 2. Declare every parameter, input and output in the constructor. The server describes a plug-in by
//    creating an instance and reading its declarations at once, before any Start.
//    - The input "FrameInput" (a frame) is what the server sets before every Process call.
//    - The first output decides what the operator's live view shows: a frame output named "FrameOutput"
//      replaces the camera's frame with the plug-in's; a bounding-box list output draws its boxes over the
//      camera's own frame (the last such output wins). This plug-in declares its boxes first, so the
//      operator sees the camera's frame with the box; "FrameOutput" is there for tasks that read it.
// 3. Define the entry points with LMP_GPU_TASK_PLUGIN(YourClass) at file scope.
// 4. Build the library with lmp_add_plugin() from find_package(LmpPluginApi), using the compiler and standard
//    library the server was built with, and put the .so into the server's plug-in folder. Its file name
//    without ".so" is the plug-in's name.
//
// Instances: the server may run several instances of one plug-in at once, each on its own thread, so
// keep state in the instance (as below), never in unlocked globals. Within one instance Start, Process and
// Stop never overlap.
//
// Messages: LmpPlugin::LogMessage reaches the operator's message list and the server's log. Lines only for
// the server's log can be written with spdlog directly, provided the plug-in links the shared spdlog
// library (spdlog::spdlog, not the header-only target): that library holds the one default logger of the
// process, which the server configures.

#include <LmpPlugin/LmpPlugin.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace {

const LmpPlugin::IGpuTaskPlugin::ParamOption kColourNames[] = {{"White"}, {"Red"}, {"Green"}};
constexpr uint32_t kColours[] = {0xFFFFFF, 0xFF0000, 0x00FF00}; // 0xRRGGBB, in the order of the names

class BoxMarker final : public LmpPlugin::IGpuTaskPlugin {
public:
    BoxMarker() {
        using LmpPlugin::IODirection;
        using LmpPlugin::IOType;
        // A failed declaration has already told the operator why; the instance simply lacks that entry.
        AddParameter_str("Label", "centre", "Text drawn at the box");
        AddParameter_float("Box share", 0.25F,
                           "Side of the box as a share of the frame's shorter side (0 to 1]");
        AddParameter_int("Line width", 2, "Line width of the box in screen pixels (1 to 255)");
        AddParameter_options("Colour", 0, "Colour of box and label", kColourNames,
                             static_cast<int32_t>(std::size(kColourNames)));
        AddParameter_path("Notes file", "", "Optional file named in the log when a task starts");
        AddIO("FrameInput", IODirection::Input, IOType::Frame);
        AddIO("Boxes", IODirection::Output, IOType::BoundingBoxList);
        AddIO("FrameOutput", IODirection::Output, IOType::Frame);
    }

    bool Start(const LmpPlugin::FrameFormat& format) override {
        if (format.width == 0 || format.height == 0) {
            LmpPlugin::LogMessage(LmpPlugin::LogLevel::Error,
                                  "Box marker cannot work on an empty frame format");
            return false;
        }
        // The values the server set are final now; check them once rather than per frame.
        float share = 0;
        int32_t lineWidth = 0;
        if (!GetParameterValue_float("Box share", share) || !GetParameterValue_int("Line width", lineWidth)) {
            return false;
        }
        if (!(share > 0.0F && share <= 1.0F) || lineWidth < 1 || lineWidth > 255) {
            LmpPlugin::LogMessage(LmpPlugin::LogLevel::Warning,
                                  "Box marker needs a box share in (0, 1] and a line width in 1 to 255");
            return false;
        }
        char notes[256] = {};
        GetParameterValue_path("Notes file", notes, sizeof notes);
        spdlog::info("[ExampleBoxMarker] Starting on {}x{} frames of pixel format {:#010x}; notes '{}'",
                     format.width, format.height, format.pixelFormat, notes);
        side_ = static_cast<int32_t>(static_cast<float>(std::min(format.width, format.height)) * share);
        lineWidth_ = static_cast<uint8_t>(lineWidth);
        return true;
    }

    bool Process() override {
        Quorvane::CQuorvaneFrame frame;
        if (!GetInput_frame("FrameInput", frame)) {
            return false;
        }
        LmpPlugin::IOBoundingBox box;
        box.x = (static_cast<int32_t>(frame.GetWidth()) - side_) / 2;
        box.y = (static_cast<int32_t>(frame.GetHeight()) - side_) / 2;
        box.width = side_;
        box.height = side_;
        box.lineWidth = lineWidth_;
        int32_t colour = 0;
        if (GetParameterValue_options("Colour", colour)) {
            box.colour = kColours[colour]; // the parameter's validator keeps the index among the options
        }
        GetParameterValue_str("Label", box.label, sizeof box.label); // a label that does not fit stays empty

        // A plug-in that computes an image writes it into a buffer of its own and describes that buffer with
        // a frame; this one passes the camera's frame on.
        return SetOutput_boundingBoxList("Boxes", &box, 1) && SetOutput_frame("FrameOutput", frame);
    }

    void Stop() override { spdlog::info("[ExampleBoxMarker] Stopped"); }

private:
    int32_t side_ = 0;      // pixels of the camera frame, fixed by Start
    uint8_t lineWidth_ = 1; // screen pixels
};

} // namespace

LMP_GPU_TASK_PLUGIN(BoxMarker);
