/*
 * Reads the process environment to find platform folders, treating an unset variable and an empty
 * one alike; the application-data lookup tries three sources in turn and returns an empty path
 * when all fail.
 */
#include "platform/os/Paths.h"

#include <cstdlib>

namespace platform::os {

std::string environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string{} : std::string{value};
}

std::filesystem::path applicationDataFolder() {
    // An empty APPDATA falls through to XDG_DATA_HOME, since emptiness is the only unset test.
    if (auto appData = environmentVariable("APPDATA"); !appData.empty()) {
        return appData;
    }
    if (auto xdg = environmentVariable("XDG_DATA_HOME"); !xdg.empty()) {
        return xdg;
    }
    if (auto home = environmentVariable("HOME"); !home.empty()) {
        return std::filesystem::path(home) / ".local" / "share";
    }
    return {};
}

std::filesystem::path homeFolder() {
    return environmentVariable("HOME");
}

} // namespace platform::os
