/*
 * Unit tests for the plug-in registry GpuTaskPluginImpl and the Parameter and IOParameter values
 * it holds. A fixture declares three parameters and two I/Os the way a plug-in's constructor
 * would, and each test starts from that state. The tests check that refused calls throw
 * std::runtime_error with exact texts and leave the registry unchanged, that inputs and outputs
 * are looked up apart, that GetIO appends while GetParameters replaces, and that written values
 * read back. Standalone tests cover Parameter's type, alternative and validator checks and
 * IOParameter's default frame and bounding-box count limit.
 */
#include <LmpPlugin/GpuTaskPluginImpl.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using LmpPlugin::GpuTaskPluginImpl;
using LmpPlugin::IOBoundingBoxList;
using LmpPlugin::IODirection;
using LmpPlugin::IOParameter;
using LmpPlugin::IOType;
using LmpPlugin::IOValue;
using LmpPlugin::Options;
using LmpPlugin::Parameter;
using LmpPlugin::ParameterType;
using LmpPlugin::ParameterValue;

// The text of the std::runtime_error the call throws; fails the test when it throws nothing.
std::string errorOf(const std::function<void()>& call) {
    // Only std::runtime_error is caught, so any other exception escapes and fails the test through
    // gtest instead of being compared as text.
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    // Reached only when the call returned normally; the empty string then also fails any EXPECT_EQ
    // against an expected message.
    ADD_FAILURE() << "no std::runtime_error thrown";
    return {};
}

// The list is value-initialized, so every field other than count starts zeroed and only the count
// matters to the checks below.
IOBoundingBoxList listOf(uint32_t count) {
    IOBoundingBoxList list{};
    list.count = count;
    return list;
}

// A registry as a plug-in's constructor leaves it.
class Registry : public testing::Test {
protected:
    // Runs before every TEST_F on a fresh registry_, so no test sees values written by another.
    void SetUp() override {
        registry_.AddParameter("Gain", ParameterType::Int, int32_t{4}, "gain", {});
        registry_.AddParameter("Share", ParameterType::Float, 0.5F, "share", {});
        registry_.AddParameter("Label", ParameterType::Str, std::string{"door"}, "label", {});
        registry_.AddIO("FrameInput", IODirection::Input, IOType::Frame);
        registry_.AddIO("Boxes", IODirection::Output, IOType::BoundingBoxList);
    }

    GpuTaskPluginImpl registry_;
};

TEST_F(Registry, RefusedCallsNameTheirCause) {
    struct Case {
        const char* what;
        std::function<void(GpuTaskPluginImpl&)> call;
        std::string error;
    };
    // Names are matched exactly: "gain", "Gain " and "frameinput" all miss. When the direction is
    // invalid the expected text has no direction word, hence the double space after "add", "get"
    // and "set". The type errors report the enum values given and declared.
    const Case cases[] = {
        {"parameter declared twice",
         [](auto& r) { r.AddParameter("Gain", ParameterType::Int, int32_t{1}, "", {}); },
         "Failed to add parameter 'Gain'! It already exists!"},
        {"input declared twice", [](auto& r) { r.AddIO("FrameInput", IODirection::Input, IOType::Frame); },
         "Failed to add input 'FrameInput'! It already exists!"},
        {"output declared twice", [](auto& r) { r.AddIO("Boxes", IODirection::Output, IOType::Frame); },
         "Failed to add output 'Boxes'! It already exists!"},
        {"declaration in direction 2", [](auto& r) { r.AddIO("x", IODirection{2}, IOType::Frame); },
         "Failed to add  'x'! IODirection '2' is not valid!"},
        {"list in direction 2",
         [](auto& r) {
             // GetIO validates the direction before touching the output vector, so this call
             // throws as well.
             std::vector<IOParameter> out;
             r.GetIO(out, IODirection{2});
         },
         "Failed to get all I/Os! IODirection '2' is not valid!"},
        {"unknown parameter read", [](auto& r) { r.GetParameterValue("gain"); },
         "Failed to get parameter 'gain'! It does not exist!"},
        {"unknown parameter written",
         [](auto& r) { r.SetParameterValue("Gain ", ParameterType::Int, int32_t{1}); },
         "Failed to set parameter 'Gain '! It does not exist!"},
        {"unknown input read", [](auto& r) { r.GetIOValue("Boxes", IODirection::Input); },
         "Failed to get input 'Boxes'! It does not exist!"},
        {"unknown output read", [](auto& r) { r.GetIOValue("FrameInput", IODirection::Output); },
         "Failed to get output 'FrameInput'! It does not exist!"},
        {"read in direction -1", [](auto& r) { r.GetIOValue("FrameInput", IODirection{-1}); },
         "Failed to get  'FrameInput'! IODirection '-1' is not valid!"},
        {"unknown input written",
         [](auto& r) { r.SetIOValue("frameinput", IODirection::Input, IOType::Frame, IOValue{}); },
         "Failed to set input 'frameinput'! It does not exist!"},
        {"unknown output written",
         [](auto& r) { r.SetIOValue("FrameOutput", IODirection::Output, IOType::Frame, IOValue{}); },
         "Failed to set output 'FrameOutput'! It does not exist!"},
        {"written in direction 5",
         [](auto& r) { r.SetIOValue("FrameInput", IODirection{5}, IOType::Frame, IOValue{}); },
         "Failed to set  'FrameInput'! IODirection '5' is not valid!"},
        {"Float given for an Int parameter",
         [](auto& r) { r.SetParameterValue("Gain", ParameterType::Float, 2.0F); },
         "Invalid parameter type. Got 2 expected 1"},
        {"list given for a frame input",
         [](auto& r) { r.SetIOValue("FrameInput", IODirection::Input, IOType::BoundingBoxList, listOf(1)); },
         "Invalid IO type. Got 1 expected 0"},
    };
    // Every case runs against the same registry_, so a refused call that still changed state would
    // surface in later cases or in the checks after the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorOf([&] { c.call(registry_); }), c.error);
    }

    // Nothing refused above left a trace.
    std::vector<Parameter> parameters;
    // Three parameters with Gain still 4 shows the duplicate declaration with value 1 and the
    // refused Float write both left the old entry alone.
    registry_.GetParameters(parameters);
    ASSERT_EQ(parameters.size(), 3U);
    EXPECT_EQ(std::get<int32_t>(parameters[0].GetValue()), 4);
    std::vector<IOParameter> io;
    // Both calls append into one vector, so one input plus one output gives two entries.
    registry_.GetIO(io, IODirection::Input);
    registry_.GetIO(io, IODirection::Output);
    ASSERT_EQ(io.size(), 2U);
}

// Boxes is already an output; declaring it again as an input succeeds because each direction has
// its own names, and the two values (2 and 7) stay apart.
TEST_F(Registry, AnInputAndAnOutputMayShareAName) {
    registry_.AddIO("Boxes", IODirection::Input, IOType::BoundingBoxList);
    registry_.SetIOValue("Boxes", IODirection::Input, IOType::BoundingBoxList, listOf(2));
    registry_.SetIOValue("Boxes", IODirection::Output, IOType::BoundingBoxList, listOf(7));
    EXPECT_EQ(std::get<IOBoundingBoxList>(registry_.GetIOValue("Boxes", IODirection::Input)).count, 2U);
    EXPECT_EQ(std::get<IOBoundingBoxList>(registry_.GetIOValue("Boxes", IODirection::Output)).count, 7U);
}

TEST_F(Registry, GetIOAppendsInDeclarationOrderWhileGetParametersReplaces) {
    registry_.AddIO("Mask", IODirection::Input, IOType::Frame);
    registry_.AddIO("Hints", IODirection::Input, IOType::BoundingBoxList);

    // The pre-filled entry survives and the second call appends the three inputs again, giving
    // seven names in declaration order.
    std::vector<IOParameter> io{IOParameter{"already there", IOType::Frame}};
    registry_.GetIO(io, IODirection::Input);
    registry_.GetIO(io, IODirection::Input);
    std::vector<std::string> names;
    for (const auto& entry : io) {
        names.push_back(entry.GetName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"already there", "FrameInput", "Mask", "Hints", "FrameInput",
                                               "Mask", "Hints"}));
    // Index 3 is the first call's Hints, declared as a BoundingBoxList.
    EXPECT_EQ(io[3].GetType(), IOType::BoundingBoxList);

    // The stale entry is dropped and the second call does not duplicate, so exactly the three
    // declared parameters remain, in declaration order with their tooltips and types.
    std::vector<Parameter> parameters{Parameter{"stale", ParameterType::Int, int32_t{0}, "", {}}};
    registry_.GetParameters(parameters);
    registry_.GetParameters(parameters);
    ASSERT_EQ(parameters.size(), 3U);
    EXPECT_EQ(parameters[0].GetName(), "Gain");
    EXPECT_EQ(parameters[1].GetName(), "Share");
    EXPECT_EQ(parameters[2].GetName(), "Label");
    EXPECT_EQ(parameters[2].GetTooltip(), "label");
    EXPECT_EQ(parameters[2].GetType(), ParameterType::Str);
}

TEST_F(Registry, ValuesWrittenAreReadBack) {
    registry_.SetParameterValue("Gain", ParameterType::Int, int32_t{-3});
    registry_.SetParameterValue("Label", ParameterType::Str, std::string{"window"});
    EXPECT_EQ(std::get<int32_t>(registry_.GetParameterValue("Gain")), -3);
    EXPECT_EQ(std::get<std::string>(registry_.GetParameterValue("Label")), "window");

    // The test expects the stored frame to point at this same pixel buffer and to report width and
    // row step of 4 for the 4 by 4 frame.
    Quorvane::CQuorvaneFrame frame;
    unsigned char pixels[16] = {};
    frame.SetFrame(0x01080001, 4, 4, pixels); // Mono8
    registry_.SetIOValue("FrameInput", IODirection::Input, IOType::Frame, frame);
    const auto stored =
        std::get<Quorvane::CQuorvaneFrame>(registry_.GetIOValue("FrameInput", IODirection::Input));
    EXPECT_EQ(stored.GetImage(), pixels);
    EXPECT_EQ(stored.GetWidth(), 4U);
    EXPECT_EQ(stored.GetRowStep(), 4U);
}

// Three separate refusals: the validator rejects 0, a mismatched type tag is rejected, and a right
// tag with the wrong variant alternative is rejected; after all three the value is still 8.
TEST(Parameter, ChecksTypeKindAndValidatorAndKeepsTheOldValueWhenRefused) {
    const auto positive = [](const ParameterValue& value) { return std::get<int32_t>(value) > 0; };
    Parameter parameter{"Width", ParameterType::Int, int32_t{8}, "", positive};

    EXPECT_EQ(errorOf([&] { parameter.SetValue(ParameterType::Int, int32_t{0}); }),
              "Invalid parameter value. Constraint check failed.");
    EXPECT_EQ(errorOf([&] { parameter.SetValue(ParameterType::Path, std::string{"/tmp"}); }),
              "Invalid parameter type. Got 3 expected 1");
    EXPECT_EQ(errorOf([&] { parameter.SetValue(ParameterType::Int, std::string{"12"}); }),
              "Invalid parameter value. Got alternative 2 for type 1");
    EXPECT_EQ(std::get<int32_t>(parameter.GetValue()), 8);

    // A copy carries the validator along.
    Parameter copy = parameter;
    EXPECT_EQ(errorOf([&] { copy.SetValue(ParameterType::Int, int32_t{-1}); }),
              "Invalid parameter value. Constraint check failed.");
    copy.SetValue(ParameterType::Int, int32_t{9});
    EXPECT_EQ(std::get<int32_t>(copy.GetValue()), 9);
    EXPECT_EQ(std::get<int32_t>(parameter.GetValue()), 8);

    // The initial value passes the same checks.
    EXPECT_EQ(errorOf([&] {
                  // The constructor applies the validator to the initial value, so 0 fails the
                  // positive check just as SetValue would.
                  Parameter{"Width", ParameterType::Int, int32_t{0}, "", positive};
              }),
              "Invalid parameter value. Constraint check failed.");
    EXPECT_EQ(errorOf([&] {
                  // A float given for a Path parameter is refused at construction by its variant
                  // alternative.
                  Parameter{"Path", ParameterType::Path, 1.0F, "", {}};
              }),
              "Invalid parameter value. Got alternative 1 for type 3");
}

TEST(Parameter, EachTypeTakesItsOwnKindOfValue) {
    const struct {
        ParameterType type;
        ParameterValue value;
    } cases[] = {
        {ParameterType::Str, std::string{"a"}},
        {ParameterType::Int, int32_t{1}},
        {ParameterType::Float, 1.5F},
        {ParameterType::Path, std::string{"/a"}},
        {ParameterType::Options, Options{{"a", "b"}, 1}},
    };
    // Each type is paired with its own variant alternative; the constructor must keep that
    // alternative, compared by index rather than by value.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Parameter parameter{"p", c.type, c.value, "", {}};
        EXPECT_EQ(parameter.GetValue().index(), c.value.index());
        EXPECT_EQ(parameter.GetType(), c.type);
    }
}

TEST(IOParameter, StartsWithADefaultFrameAndTakesOnlyItsOwnKind) {
    // Declared as a bounding-box list, the I/O still starts holding a default frame whose image is
    // null until a value is set.
    IOParameter boxes{"Boxes", IOType::BoundingBoxList};
    ASSERT_TRUE(std::holds_alternative<Quorvane::CQuorvaneFrame>(boxes.GetValue()));
    EXPECT_EQ(std::get<Quorvane::CQuorvaneFrame>(boxes.GetValue()).GetImage(), nullptr);

    // The type tag matches the declaration but the value's alternative does not, so the write is
    // refused.
    EXPECT_EQ(errorOf([&] { boxes.SetValue(IOType::BoundingBoxList, Quorvane::CQuorvaneFrame{}); }),
              "Invalid IO value. Got alternative 0 for type 1");
    // Ten boxes is the accepted limit: eleven is refused and ten is stored.
    EXPECT_EQ(errorOf([&] { boxes.SetValue(IOType::BoundingBoxList, listOf(11)); }),
              "Invalid IO value. Bounding-box count 11 exceeds 10");
    boxes.SetValue(IOType::BoundingBoxList, listOf(10));
    EXPECT_EQ(std::get<IOBoundingBoxList>(boxes.GetValue()).count, 10U);
}

} // namespace
