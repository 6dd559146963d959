#pragma once

class QQmlEngine;

namespace platform::graph {

// QML import URI and version of the graph toolkit ("import LumoraGraph 1.0").
inline constexpr const char* kModuleUri = "LumoraGraph";
inline constexpr int kModuleMajor = 1;
inline constexpr int kModuleMinor = 0;

// Makes the graph toolkit importable in `engine`. The module's types are registered once per process;
// the engine is borrowed for the call. Call it before loading a view that imports the module.
void initialize(QQmlEngine& engine);

} // namespace platform::graph
