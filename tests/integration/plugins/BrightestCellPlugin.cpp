// A test plug-in that shows, through the server, what it was given: it splits each Mono8 frame into a grid of
// cells, puts one box on the cell with the highest mean, labelled with its label and the number of frames it
// has processed, and at Stop writes what it saw into its report file.
//
// It reads the image on the CPU, so it serves on the emulated GPU device only (where device memory is host
// memory). Built without LMP_TEST_FRAME_INPUT it declares no input "FrameInput", as a broken plug-in would.

#include <LmpPlugin/LmpPlugin.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr uint32_t kMono8 = 0x01080001;
const LmpPlugin::IGpuTaskPlugin::ParamOption kColourNames[] = {{"White"}, {"Red"}, {"Green"}};
constexpr uint32_t kColours[] = {0xFFFFFF, 0xFF0000, 0x00FF00};

class BrightestCell final : public LmpPlugin::IGpuTaskPlugin {
public:
    BrightestCell() {
        AddParameter_int("Grid", 4, "Cells per side, 1 to 16");
        AddParameter_options("Colour", 0, "Colour of the box", kColourNames, 3);
        AddParameter_str("Label", "brightest", "Text before the frame count");
        AddParameter_float("Min mean", 0.0F, "Draw no box when the brightest cell's mean is not above this");
        AddParameter_path("Report file", "", "Written at Stop");
#ifdef LMP_TEST_FRAME_INPUT
        AddIO("FrameInput", LmpPlugin::IODirection::Input, LmpPlugin::IOType::Frame);
#endif
        AddIO("Boxes", LmpPlugin::IODirection::Output, LmpPlugin::IOType::BoundingBoxList);
    }

    bool Start(const LmpPlugin::FrameFormat& format) override {
        char label[200] = {};
        char report[256] = {};
        int32_t colour = 0;
        if (!GetParameterValue_int("Grid", grid_) || !GetParameterValue_options("Colour", colour) ||
            !GetParameterValue_str("Label", label, sizeof label) ||
            !GetParameterValue_float("Min mean", minMean_) ||
            !GetParameterValue_path("Report file", report, sizeof report)) {
            return false;
        }
        if (grid_ < 1 || grid_ > 16) {
            LmpPlugin::LogMessage(LmpPlugin::LogLevel::Error, "BrightestCell: the grid must be 1 to 16");
            return false;
        }
        colour_ = kColours[colour];
        label_ = label;
        report_ = report;
        format_ = format;
        return true;
    }

    bool Process() override {
        Quorvane::CQuorvaneFrame frame;
        if (!GetInput_frame("FrameInput", frame)) {
            return false;
        }
        ++frames_;
        LmpPlugin::IOBoundingBox box;
        int32_t count = 0;
        if (frame.GetPixelType() == kMono8 && frame.GetImage() != nullptr) {
            count = findBrightestCell(frame, box) ? 1 : 0;
        }
        std::snprintf(box.label, sizeof box.label, "%s %llu", label_.c_str(),
                      static_cast<unsigned long long>(frames_));
        box.colour = colour_;
        return SetOutput_boundingBoxList("Boxes", &box, count);
    }

    void Stop() override {
        if (report_.empty()) {
            return;
        }
        std::ofstream out(report_);
        out << "frames=" << frames_ << "\nwidth=" << format_.width << "\nheight=" << format_.height
            << "\npixelFormat=" << format_.pixelFormat << "\ngrid=" << grid_ << "\ncolour=" << colour_
            << "\nlabel=" << label_ << "\nminMean=" << minMean_ << "\n";
    }

private:
    bool findBrightestCell(const Quorvane::CQuorvaneFrame& frame, LmpPlugin::IOBoundingBox& box) const {
        const auto cells = static_cast<uint32_t>(grid_);
        const uint32_t cellWidth = frame.GetWidth() / cells;
        const uint32_t cellHeight = frame.GetHeight() / cells;
        if (cellWidth == 0 || cellHeight == 0) {
            return false;
        }
        double best = -1;
        for (uint32_t cy = 0; cy < cells; ++cy) {
            for (uint32_t cx = 0; cx < cells; ++cx) {
                uint64_t sum = 0;
                for (uint32_t y = cy * cellHeight; y < (cy + 1) * cellHeight; ++y) {
                    const uint8_t* row = frame.GetImage() + y * frame.GetRowStep() + cx * cellWidth;
                    for (uint32_t x = 0; x < cellWidth; ++x) {
                        sum += row[x];
                    }
                }
                const double mean = static_cast<double>(sum) / (double{1} * cellWidth * cellHeight);
                if (mean > best) {
                    best = mean;
                    box.x = static_cast<int32_t>(cx * cellWidth);
                    box.y = static_cast<int32_t>(cy * cellHeight);
                }
            }
        }
        box.width = static_cast<int32_t>(cellWidth);
        box.height = static_cast<int32_t>(cellHeight);
        return best > minMean_;
    }

    int32_t grid_ = 4;
    float minMean_ = 0;
    uint32_t colour_ = 0xFFFFFF;
    std::string label_;
    std::string report_;
    LmpPlugin::FrameFormat format_;
    uint64_t frames_ = 0;
};

} // namespace

LMP_GPU_TASK_PLUGIN(BrightestCell);
