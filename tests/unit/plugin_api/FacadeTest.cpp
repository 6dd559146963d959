/*
 * Tests the IGpuTaskPlugin facade that plug-in code calls, using TestPlugin so that only the base
 * class's declaration, getter and setter methods run. The Facade fixture declares five parameters
 * and four IOs; tests then use the typed plug-in-side calls and the server-side registry reached
 * through GetImpl. A failed facade call returns false and queues one LOG_ERROR message of the form
 * "LmpPlugin error (<function>): <cause>", which errorLine takes and checks, and the same line
 * goes to the process log that capture_ collects. The last test checks that IOBoundingBoxList
 * matches THUMBNAIL_OVERLAY byte for byte.
 */
#include "LogCapture.h"

#include <LmpPlugin/LmpPlugin.h>
#include <LmpPlugin/SystemMessageQueue.h>

#include <tessel/ImagePackets.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using LmpPlugin::IGpuTaskPlugin;
using LmpPlugin::IOBoundingBox;
using LmpPlugin::IOBoundingBoxList;
using LmpPlugin::IODirection;
using LmpPlugin::IOType;
using LmpPlugin::Options;
using LmpPlugin::ParameterType;

// The task methods do nothing and succeed; no test in this file calls them.
class TestPlugin final : public IGpuTaskPlugin {
public:
    bool Start(const LmpPlugin::FrameFormat&) override { return true; }
    void Stop() override {}
    bool Process() override { return true; }
};

using ParamOption = IGpuTaskPlugin::ParamOption;

// Takes the library's queued messages; each test starts from an empty queue.
std::vector<tessel::SystemMessage> takeMessages() {
    std::vector<tessel::SystemMessage> out;
    bool more = false;
    LmpPlugin::GetMessages(1 << 20, out, more);
    return out;
}

class Facade : public testing::Test {
protected:
    void SetUp() override {
        // Empties messages left by earlier tests so the check at the end of SetUp starts from
        // nothing.
        takeMessages();
        // "Mode" is declared with index 1, "Exact", selected.
        const ParamOption modes[] = {{"Fast"}, {"Exact"}};
        ASSERT_TRUE(plugin_.AddParameter_int("Gain", 4, "gain"));
        ASSERT_TRUE(plugin_.AddParameter_float("Share", 0.5F, "share"));
        ASSERT_TRUE(plugin_.AddParameter_str("Label", "door", "label"));
        ASSERT_TRUE(plugin_.AddParameter_path("Notes", "/srv/notes.txt", "notes"));
        ASSERT_TRUE(plugin_.AddParameter_options("Mode", 1, "mode", modes, 2));
        ASSERT_TRUE(plugin_.AddIO("FrameInput", IODirection::Input, IOType::Frame));
        ASSERT_TRUE(plugin_.AddIO("Hints", IODirection::Input, IOType::BoundingBoxList));
        ASSERT_TRUE(plugin_.AddIO("Boxes", IODirection::Output, IOType::BoundingBoxList));
        ASSERT_TRUE(plugin_.AddIO("FrameOutput", IODirection::Output, IOType::Frame));
        // Successful declarations queue nothing.
        ASSERT_TRUE(takeMessages().empty());
    }

    // The one error line a failed call queued for the operator.
    std::string errorLine() {
        const auto messages = takeMessages();
        // Zero or several messages fail the test, and the empty string returned makes the caller's
        // comparison fail as well.
        if (messages.size() != 1) {
            ADD_FAILURE() << messages.size() << " messages queued";
            return {};
        }
        EXPECT_EQ(messages[0].level, tessel::LOG_ERROR);
        return tessel::readText(messages[0].text);
    }

    // Declared before plugin_, so it is built first and destroyed last, and any log line the
    // plug-in writes while being destroyed is still caught.
    const plugin_api_test::LogCapture capture_; // failed calls log at error level; keep them off the console
    TestPlugin plugin_;
};

TEST_F(Facade, FailedCallsReturnFalseAndQueueTheirCause) {
    struct Case {
        const char* what;
        std::function<bool(TestPlugin&)> call;
        std::string line;
    };
    const ParamOption two[] = {{"a"}, {"b"}};
    int32_t intOut = 0;
    float floatOut = 0;
    char text[64] = {};
    Quorvane::CQuorvaneFrame frameOut;
    IOBoundingBoxList listOut{};
    // Eleven boxes, one more than the ten a list holds.
    const IOBoundingBox boxes[11] = {};
    // Option indexes must lie in [0, count): -1 and 2 of two are refused. Names are case-sensitive
    // ("notes" is not "Notes") and matched whole ("Frame" is not "FrameInput"). An output name is
    // looked up only among outputs, so the input "FrameInput" counts as missing. A null pointer
    // with a count of 2, and a null name or tooltip, are refused with their own causes.
    const Case cases[] = {
        {"parameter declared twice", [](auto& p) { return p.AddParameter_int("Gain", 9, ""); },
         "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::AddParameter_int): "
         "Failed to add parameter 'Gain'! It already exists!"},
        {"options without options", [](auto& p) { return p.AddParameter_options("O1", 0, "", nullptr, 0); },
         "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::AddParameter_options): "
         "Invalid parameter value. Constraint check failed."},
        {"options with a negative count",
         [&](auto& p) { return p.AddParameter_options("O2", 0, "", two, -1); },
         "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::AddParameter_options): "
         "Invalid parameter value. Constraint check failed."},
        {"option -1 of two", [&](auto& p) { return p.AddParameter_options("O3", -1, "", two, 2); },
         "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::AddParameter_options): "
         "Invalid parameter value. Constraint check failed."},
        {"option 2 of two", [&](auto& p) { return p.AddParameter_options("O4", 2, "", two, 2); },
         "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::AddParameter_options): "
         "Invalid parameter value. Constraint check failed."},
        {"direction 2", [](auto& p) { return p.AddIO("x", IODirection{2}, IOType::Frame); },
         "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::AddIO): Failed to add  'x'! IODirection '2' is not "
         "valid!"},
        {"int read from a Float parameter", [&](auto& p) { return p.GetParameterValue_int("Share", intOut); },
         "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::GetParameterValue_int): bad variant access"},
        {"float read from an Int parameter",
         [&](auto& p) { return p.GetParameterValue_float("Gain", floatOut); },
         "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::GetParameterValue_float): bad variant access"},
        {"text read from Options", [&](auto& p) { return p.GetParameterValue_str("Mode", text, 64); },
         "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::GetParameterValue_str): bad variant access"},
        {"options read from a Str parameter",
         [&](auto& p) { return p.GetParameterValue_options("Label", intOut); },
         "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::GetParameterValue_options): bad variant access"},
        {"unknown parameter", [&](auto& p) { return p.GetParameterValue_path("notes", text, 64); },
         "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::GetParameterValue_path): "
         "Failed to get parameter 'notes'! It does not exist!"},
        {"unknown input frame", [&](auto& p) { return p.GetInput_frame("Frame", frameOut); },
         "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::GetInput_frame): "
         "Failed to get input 'Frame'! It does not exist!"},
        {"frame read from a list input",
         [&](auto& p) { return p.GetInput_boundingBoxList("FrameInput", listOut); },
         "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::GetInput_boundingBoxList): bad variant access"},
        {"output that is an input", [&](auto& p) { return p.SetOutput_frame("FrameInput", frameOut); },
         "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::SetOutput_frame): "
         "Failed to set output 'FrameInput'! It does not exist!"},
        {"frame written to a list output", [&](auto& p) { return p.SetOutput_frame("Boxes", frameOut); },
         "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::SetOutput_frame): Invalid IO type. Got 0 expected 1"},
        {"eleven boxes", [&](auto& p) { return p.SetOutput_boundingBoxList("Boxes", boxes, 11); },
         "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::SetOutput_boundingBoxList): "
         "Bounding-box count 11 is outside 0 to 10"},
        {"minus one box", [&](auto& p) { return p.SetOutput_boundingBoxList("Boxes", boxes, -1); },
         "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::SetOutput_boundingBoxList): "
         "Bounding-box count -1 is outside 0 to 10"},
        {"boxes missing", [&](auto& p) { return p.SetOutput_boundingBoxList("Boxes", nullptr, 2); },
         "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::SetOutput_boundingBoxList): No bounding boxes given"},
        {"no name", [&](auto& p) { return p.GetParameterValue_int(nullptr, intOut); },
         "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::GetParameterValue_int): No name given"},
        {"no tooltip", [&](auto& p) { return p.AddParameter_str("Other", "x", nullptr); },
         "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::AddParameter_str): No tooltip given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case's message is taken right after its call, so a case that queues none or two
        // fails under its own trace.
        EXPECT_FALSE(c.call(plugin_));
        EXPECT_EQ(errorLine(), c.line);
    }
    // Failed reads leave their out-arguments alone; failed declarations and writes change nothing.
    EXPECT_EQ(intOut, 0);
    EXPECT_EQ(floatOut, 0.0F);
    EXPECT_STREQ(text, "");
    int32_t gain = 0;
    EXPECT_TRUE(plugin_.GetParameterValue_int("Gain", gain));
    // Still 4: the duplicate declaration with 9 did not overwrite it.
    EXPECT_EQ(gain, 4);
    std::vector<LmpPlugin::Parameter> parameters;
    plugin_.GetImpl()->GetParameters(parameters);
    // Still the fixture's five: none of O1 to O4 or "Other" was added.
    EXPECT_EQ(parameters.size(), 5U);
}

TEST_F(Facade, ErrorLinesAlsoReachTheProcessLog) {
    int32_t out = 0;
    EXPECT_FALSE(plugin_.GetParameterValue_int("Share", out));
    // The queued text is also written once to spdlog at error level.
    EXPECT_EQ(capture_.count(
                  spdlog::level::err,
                  "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::GetParameterValue_int): bad variant access"),
              1U);
}

TEST_F(Facade, TextGettersSelectByTheValueHeldAndNeedRoomForTheZero) {
    char buffer[16] = "untouched";
    // Either text getter accepts either text parameter type; they select by the value held, not
    // the declared type.
    EXPECT_TRUE(plugin_.GetParameterValue_str("Notes", buffer, sizeof buffer)); // a Path parameter
    EXPECT_STREQ(buffer, "/srv/notes.txt");
    EXPECT_TRUE(plugin_.GetParameterValue_path("Label", buffer, sizeof buffer)); // a Str parameter
    EXPECT_STREQ(buffer, "door");

    char exact[5] = "xxxx"; // "door" and its zero
    // Five bytes is exactly "door" plus its terminating zero.
    EXPECT_TRUE(plugin_.GetParameterValue_str("Label", exact, 5));
    EXPECT_STREQ(exact, "door");

    char small[4] = "abc";
    EXPECT_FALSE(plugin_.GetParameterValue_str("Label", small, 4));
    // On this failure the buffer is emptied, unlike the wrong-type failures, which leave it as it
    // was.
    EXPECT_STREQ(small, "");
    EXPECT_EQ(errorLine(),
              "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::GetParameterValue_str): Buffer of 4 bytes "
              "cannot hold the 4 characters of parameter 'Label' and their terminating zero");

    char none[4] = "abc";
    EXPECT_FALSE(plugin_.GetParameterValue_path("Label", none, 0));
    // With zero bytes of room nothing is written, not even the zero.
    EXPECT_STREQ(none, "abc");
    EXPECT_EQ(errorLine(), "LmpPlugin error (LmpPlugin::IGpuTaskPlugin::GetParameterValue_path): "
                           "No room given for the value of parameter 'Label'");
}

TEST_F(Facade, OptionsAreCheckedAgainstTheOptionsDeclared) {
    int32_t selected = -1;
    EXPECT_TRUE(plugin_.GetParameterValue_options("Mode", selected));
    EXPECT_EQ(selected, 1);

    auto* registry = plugin_.GetImpl();
    // The registry reports the declared option names in declaration order.
    const auto items = std::get<Options>(registry->GetParameterValue("Mode")).items;
    EXPECT_EQ(items, (std::vector<std::string>{"Fast", "Exact"}));

    // The server sends back the names with a new index; the index is what is checked, whatever the names.
    registry->SetParameterValue("Mode", ParameterType::Options, Options{{"Fast", "Exact"}, 0});
    EXPECT_TRUE(plugin_.GetParameterValue_options("Mode", selected));
    EXPECT_EQ(selected, 0);
    // Neither index is in [0, 2) for the two declared options, even though three names are sent
    // with the first.
    for (const int32_t index : {2, -1}) {
        try {
            registry->SetParameterValue("Mode", ParameterType::Options, Options{{"a", "b", "c"}, index});
            ADD_FAILURE() << "index " << index << " accepted";
        } catch (const std::runtime_error& e) {
            // The registry throws the bare cause; the "LmpPlugin error (...)" prefix is added only
            // by the facade's own calls.
            EXPECT_STREQ(e.what(), "Invalid parameter value. Constraint check failed.");
        }
    }
    EXPECT_TRUE(plugin_.GetParameterValue_options("Mode", selected));
    // The refused sets left the selection at 0.
    EXPECT_EQ(selected, 0);

    // An option name that fills its whole record is taken up to the record's end.
    ParamOption full[1];
    // Fills the name with no terminating zero; the expected string shows the name record is 256
    // bytes.
    std::memset(full[0].name, 'n', sizeof full[0].name);
    ASSERT_TRUE(plugin_.AddParameter_options("Long", 0, "", full, 1));
    EXPECT_EQ(std::get<Options>(registry->GetParameterValue("Long")).items.at(0), std::string(256, 'n'));
}

TEST_F(Facade, NoBoxesGiveADefaultListAndSomeBoxesFillItsFront) {
    // A null pointer is accepted when the count is 0.
    ASSERT_TRUE(plugin_.SetOutput_boundingBoxList("Boxes", nullptr, 0));
    const auto empty =
        std::get<IOBoundingBoxList>(plugin_.GetImpl()->GetIOValue("Boxes", IODirection::Output));
    const IOBoundingBoxList defaults{};
    // The result equals a value-initialised list byte for byte.
    EXPECT_EQ(std::memcmp(&empty, &defaults, sizeof empty), 0);
    EXPECT_EQ(empty.count, 0U);
    // The list's default members are not all zero; box 9, the last of the ten, already has these
    // colour and line-width values.
    EXPECT_EQ(empty.boxes[9].colour, 0xFFFFFFU);
    EXPECT_EQ(empty.boxes[9].lineWidth, 1U);

    // Default-constructed, so each field the test does not set keeps its default.
    IOBoundingBox two[2];
    std::strcpy(two[0].label, "left");
    two[0].x = 10;
    std::strcpy(two[1].label, "right");
    two[1].colour = 0xFF0000;
    ASSERT_TRUE(plugin_.SetOutput_boundingBoxList("Boxes", two, 2));
    const auto list =
        std::get<IOBoundingBoxList>(plugin_.GetImpl()->GetIOValue("Boxes", IODirection::Output));
    EXPECT_EQ(list.count, 2U);
    EXPECT_STREQ(list.boxes[0].label, "left");
    EXPECT_EQ(list.boxes[0].x, 10);
    EXPECT_EQ(list.boxes[1].colour, 0xFF0000U);
    // Boxes 2 to 9, eight of them, keep their defaults.
    EXPECT_EQ(std::memcmp(&list.boxes[2], &defaults.boxes[2], sizeof(IOBoundingBox) * 8), 0);
}

TEST_F(Facade, AnInputListFillsOnlyTheFrontOfTheCallersList) {
    IOBoundingBoxList sent{};
    sent.count = 3;
    for (int i = 0; i < 3; ++i) {
        sent.boxes[i].x = 100 + i;
    }
    plugin_.GetImpl()->SetIOValue("Hints", IODirection::Input, IOType::BoundingBoxList, sent);

    IOBoundingBoxList out{};
    // Every slot and the count are pre-filled, so it shows which parts the getter overwrites.
    out.count = 10;
    for (auto& box : out.boxes) {
        std::strcpy(box.label, "keep");
        box.x = -1;
    }
    ASSERT_TRUE(plugin_.GetInput_boundingBoxList("Hints", out));
    // The count comes from the sent list, and only its first three boxes are copied.
    EXPECT_EQ(out.count, 3U);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out.boxes[i].x, 100 + i);
        // The sent boxes had default labels, which replace "keep".
        EXPECT_STREQ(out.boxes[i].label, "");
    }
    for (int i = 3; i < 10; ++i) {
        EXPECT_EQ(out.boxes[i].x, -1);
        // Slots beyond the sent count are left exactly as the caller set them.
        EXPECT_STREQ(out.boxes[i].label, "keep");
    }
}

TEST_F(Facade, FramesPassThroughInputsAndOutputsAsDescriptors) {
    // An input that was never set holds the SDK's default frame.
    Quorvane::CQuorvaneFrame frame;
    unsigned char pixels[8] = {};
    frame.SetFrame(0x01080001, 4, 2, pixels);
    ASSERT_TRUE(plugin_.GetInput_frame("FrameInput", frame));
    EXPECT_EQ(frame.GetImage(), nullptr);
    EXPECT_EQ(frame.GetWidth(), 0U);

    Quorvane::CQuorvaneFrame camera;
    camera.SetFrame(0x01080001, 4, 2, pixels);
    camera.SetFrameId(77);
    plugin_.GetImpl()->SetIOValue("FrameInput", IODirection::Input, IOType::Frame, camera);
    ASSERT_TRUE(plugin_.GetInput_frame("FrameInput", frame));
    // Same pointer and id as the frame the server set; only the descriptor is copied.
    EXPECT_EQ(frame.GetImage(), pixels);
    EXPECT_EQ(frame.GetFrameId(), 77);

    ASSERT_TRUE(plugin_.SetOutput_frame("FrameOutput", frame));
    const auto out =
        std::get<Quorvane::CQuorvaneFrame>(plugin_.GetImpl()->GetIOValue("FrameOutput", IODirection::Output));
    // The output frame the registry returns still points at the test's pixels.
    EXPECT_EQ(out.GetImage(), pixels);
    EXPECT_EQ(out.GetHeight(), 2U);
}

TEST(BoundingBoxList, IsByteForByteTheOverlayOfTheImagePackets) {
    const IOBoundingBoxList defaults{};
    const THUMBNAIL_OVERLAY overlayDefaults{};
    // Equal sizes are also what std::bit_cast below requires.
    ASSERT_EQ(sizeof defaults, sizeof overlayDefaults);
    EXPECT_EQ(std::memcmp(&defaults, &overlayDefaults, sizeof defaults), 0);

    IOBoundingBoxList list{};
    list.count = 2;
    std::strcpy(list.boxes[1].label, "person");
    list.boxes[1].colour = 0x123456;
    list.boxes[1].lineWidth = 3;
    list.boxes[1].x = -5;
    list.boxes[1].y = 6;
    list.boxes[1].width = 70;
    list.boxes[1].height = 80;
    // Fields map by position: boxes become entries, and width and height become boxWidth and
    // boxHeight.
    const auto overlay = std::bit_cast<THUMBNAIL_OVERLAY>(list);
    EXPECT_EQ(overlay.count, 2U);
    const THUMBNAIL_OVERLAY_ENTRY& entry = overlay.entries[1];
    EXPECT_STREQ(entry.label, "person");
    EXPECT_EQ(entry.colour, 0x123456U);
    EXPECT_EQ(entry.lineWidth, 3U);
    EXPECT_EQ(entry.x, -5);
    EXPECT_EQ(entry.y, 6);
    EXPECT_EQ(entry.boxWidth, 70);
    EXPECT_EQ(entry.boxHeight, 80);
}

} // namespace
