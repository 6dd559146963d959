/*
 * Loads the example plug-in library through PluginLibrary and checks, from the server's side, its
 * interface version, the parameters and IO it declares, a full Start/Process/Stop run, parameter
 * validation, per-instance state and how long the library stays loaded. The EntryPoints tests open
 * a plug-in whose instantiation is refused directly with dlopen and dlsym. Operator messages go to
 * a queue read with takeMessages, which each test empties first so only its own messages are
 * counted. LogCapture collects spdlog lines so the plug-in's own log output can be counted.
 */
#include "LogCapture.h"
#include "PluginLibrary.h"

#include <LmpPlugin/LmpPlugin.h>
#include <LmpPlugin/SystemMessageQueue.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using LmpPlugin::IODirection;
using LmpPlugin::IOType;
using LmpPlugin::Options;
using LmpPlugin::ParameterType;
using plugin_api_test::PluginLibrary;

// Path of the built example plug-in, supplied at build time.
const std::string kExample = LMP_EXAMPLE_PLUGIN_PATH;
// Pixel format passed to Start and SetFrame; the plug-in prints it in hex in its start line.
constexpr uint32_t kMono8 = 0x01080001;

std::vector<tessel::SystemMessage> takeMessages() {
    std::vector<tessel::SystemMessage> out;
    bool more = false;
    // A single call with a limit of 1 << 20; the more flag is not checked afterwards.
    LmpPlugin::GetMessages(1 << 20, out, more);
    return out;
}

TEST(ExamplePlugin, ReportsInterfaceVersionZeroOne) {
    const PluginLibrary library{kExample};
    const auto version = library.version();
    EXPECT_EQ(version.major, 0);
    EXPECT_EQ(version.minor, 1);
    EXPECT_GE(version.patch, 0);
}

TEST(ExamplePlugin, DescribesItsParametersInputsAndOutputsInDeclarationOrder) {
    const PluginLibrary library{kExample};
    const auto plugin = library.instantiate();
    auto* registry = plugin->GetImpl();
    ASSERT_NE(registry, nullptr);

    std::vector<LmpPlugin::Parameter> parameters;
    registry->GetParameters(parameters);
    std::vector<std::pair<std::string, ParameterType>> declared;
    for (const auto& parameter : parameters) {
        declared.emplace_back(parameter.GetName(), parameter.GetType());
        EXPECT_FALSE(parameter.GetTooltip().empty()) << parameter.GetName();
    }
    EXPECT_EQ(declared,
              (std::vector<std::pair<std::string, ParameterType>>{{"Label", ParameterType::Str},
                                                                  {"Box share", ParameterType::Float},
                                                                  {"Line width", ParameterType::Int},
                                                                  {"Colour", ParameterType::Options},
                                                                  {"Notes file", ParameterType::Path}}));
    // Index 3 is "Colour" by the order checked just above; std::get throws if the value held is
    // not Options.
    EXPECT_EQ(std::get<Options>(parameters[3].GetValue()).items,
              (std::vector<std::string>{"White", "Red", "Green"}));

    std::vector<LmpPlugin::IOParameter> io;
    registry->GetIO(io, IODirection::Input);
    // Both calls fill the same vector, and three entries means GetIO appends: the input comes
    // first, then the two outputs.
    registry->GetIO(io, IODirection::Output);
    ASSERT_EQ(io.size(), 3U);
    EXPECT_EQ(io[0].GetName(), "FrameInput");
    EXPECT_EQ(io[0].GetType(), IOType::Frame);
    EXPECT_EQ(io[1].GetName(), "Boxes");
    EXPECT_EQ(io[1].GetType(), IOType::BoundingBoxList);
    EXPECT_EQ(io[2].GetName(), "FrameOutput");
    EXPECT_EQ(io[2].GetType(), IOType::Frame);
}

TEST(ExamplePlugin, RunsATaskWithTheParametersTheServerSets) {
    const plugin_api_test::LogCapture capture; // stands for the server's logger
    // Empties messages left by earlier tests, so the check after Stop sees only this run's.
    takeMessages();
    const PluginLibrary library{kExample};
    const auto plugin = library.instantiate();
    auto* registry = plugin->GetImpl();

    registry->SetParameterValue("Label", ParameterType::Str, std::string{"door"});
    registry->SetParameterValue("Box share", ParameterType::Float, 0.5F);
    registry->SetParameterValue("Colour", ParameterType::Options, Options{{"White", "Red", "Green"}, 2});
    registry->SetParameterValue("Notes file", ParameterType::Path, std::string{"/srv/rig.txt"});
    EXPECT_EQ(std::get<float>(registry->GetParameterValue("Box share")), 0.5F);
    // Index 3 is valid for the four names sent, yet the set is refused, so the index is checked
    // against the three options the plug-in declared.
    EXPECT_THROW(
        registry->SetParameterValue("Colour", ParameterType::Options, Options{{"a", "b", "c", "d"}, 3}),
        std::runtime_error);
    // The refused set left the earlier selection, index 2, in place.
    EXPECT_EQ(std::get<Options>(registry->GetParameterValue("Colour")).selected, 2);

    // The start line below quotes both the frame format and the notes path set above.
    ASSERT_TRUE(plugin->Start({640, 480, kMono8}));
    // The plug-in's own spdlog line reached this process's default logger: one logger for all.
    EXPECT_EQ(capture.count(spdlog::level::info,
                            "[ExampleBoxMarker] Starting on 640x480 frames of pixel format "
                            "0x01080001; notes '/srv/rig.txt'"),
              1U);

    // One byte per pixel, zero-filled; the same buffer must come back out of FrameOutput.
    std::vector<unsigned char> pixels(640 * 480);
    Quorvane::CQuorvaneFrame camera;
    camera.SetFrame(kMono8, 640, 480, pixels.data());
    for (uint16_t frameId = 1; frameId <= 3; ++frameId) {
        camera.SetFrameId(frameId);
        registry->SetIOValue("FrameInput", IODirection::Input, IOType::Frame, camera);
        ASSERT_TRUE(plugin->Process());

        const auto boxes =
            std::get<LmpPlugin::IOBoundingBoxList>(registry->GetIOValue("Boxes", IODirection::Output));
        ASSERT_EQ(boxes.count, 1U);
        EXPECT_STREQ(boxes.boxes[0].label, "door");
        // This is the colour that goes with the selected option "Green"; line width was not set in
        // this test, so its 2 comes from the plug-in itself.
        EXPECT_EQ(boxes.boxes[0].colour, 0x00FF00U);
        EXPECT_EQ(boxes.boxes[0].lineWidth, 2U);
        EXPECT_EQ(boxes.boxes[0].x, 200);
        EXPECT_EQ(boxes.boxes[0].y, 120);
        EXPECT_EQ(boxes.boxes[0].width, 240);
        EXPECT_EQ(boxes.boxes[0].height, 240);
        const auto frame =
            std::get<Quorvane::CQuorvaneFrame>(registry->GetIOValue("FrameOutput", IODirection::Output));
        // Same pointer as the input: the frame passes through as a descriptor and its pixels are
        // not copied.
        EXPECT_EQ(frame.GetImage(), pixels.data());
        EXPECT_EQ(frame.GetFrameId(), frameId);
    }
    plugin->Stop();
    EXPECT_EQ(capture.count(spdlog::level::info, "[ExampleBoxMarker] Stopped"), 1U);
    // A successful run queues no operator messages.
    EXPECT_TRUE(takeMessages().empty());
}

TEST(ExamplePlugin, RefusesToStartOnParametersItCannotUse) {
    const plugin_api_test::LogCapture capture;
    takeMessages();
    const PluginLibrary library{kExample};
    const auto plugin = library.instantiate();
    // 1.5 is outside (0, 1], so Start must refuse.
    plugin->GetImpl()->SetParameterValue("Box share", ParameterType::Float, 1.5F);

    EXPECT_FALSE(plugin->Start({640, 480, kMono8}));
    const auto messages = takeMessages();
    // The refusal queues exactly one warning, whose text names both accepted ranges.
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].level, tessel::LOG_WARNING);
    EXPECT_EQ(tessel::readText(messages[0].text),
              "Box marker needs a box share in (0, 1] and a line width in 1 to 255");
}

TEST(ExamplePlugin, InstancesAreIndependent) {
    const PluginLibrary library{kExample};
    const auto first = library.instantiate();
    const auto second = library.instantiate();
    first->GetImpl()->SetParameterValue("Label", ParameterType::Str, std::string{"first"});
    // "centre" is the default label, so setting it on the first instance left the second
    // untouched.
    EXPECT_EQ(std::get<std::string>(second->GetImpl()->GetParameterValue("Label")), "centre");
}

TEST(ExamplePlugin, StaysLoadedWhileAnInstanceLivesAndUnloadsAfterItsRelease) {
    // Holds only if no earlier test left an instance of the plug-in alive.
    ASSERT_FALSE(plugin_api_test::isLoaded(kExample));
    std::shared_ptr<LmpPlugin::IGpuTaskPlugin> plugin;
    {
        const PluginLibrary library{kExample};
        plugin = library.instantiate();
    }
    // The PluginLibrary object is gone, but the live instance keeps the library mapped.
    EXPECT_TRUE(plugin_api_test::isLoaded(kExample));
    const plugin_api_test::LogCapture capture;
    // The capture takes this run's log lines.
    EXPECT_TRUE(plugin->Start({64, 64, kMono8})); // the plug-in's own code still runs
    plugin->Stop();
    plugin.reset();
    // Releasing the last instance is what unloads the library.
    EXPECT_FALSE(plugin_api_test::isLoaded(kExample));
}

} // namespace

namespace {

TEST(EntryPoints, AnInstanceThatCannotBeMadeIsNullAndItsCauseIsQueued) {
    const plugin_api_test::LogCapture capture;
    takeMessages();
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here with dlerror's
    // reason, and RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
    void* library = ::dlopen(LMP_REFUSING_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    const auto instantiate = reinterpret_cast<LmpPlugin::InstantiatePluginFunction>(
        ::dlsym(library, LmpPlugin::kInstantiatePluginSymbol));
    ASSERT_NE(instantiate, nullptr);

    // A refused instantiation returns null and queues one error naming the entry point and its
    // cause.
    EXPECT_EQ(instantiate(), nullptr);
    const auto messages = takeMessages();
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].level, tessel::LOG_ERROR);
    EXPECT_EQ(tessel::readText(messages[0].text),
              "LmpPlugin error (lmp_instantiatePlugin): no licence for this machine");
    ::dlclose(library);
}

} // namespace
