#pragma once
// Where the system keeps its files on this platform.

#include <filesystem>
#include <string>

namespace platform::os {

// Value of an environment variable; empty when unset.
std::string environmentVariable(const char* name);

// Application-data folder: APPDATA if set, else XDG_DATA_HOME, else $HOME/.local/share.
// Empty when none of them is known.
std::filesystem::path applicationDataFolder();

// The user's home folder (HOME); empty when unset.
std::filesystem::path homeFolder();

// Linux stands in for the Windows capture machine.
inline constexpr bool kIsUnix = true;

} // namespace platform::os
