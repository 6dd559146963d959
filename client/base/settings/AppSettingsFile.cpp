/*
 * Converts appSettings.json text to AppSettings and back with nlohmann::json. Reading starts from
 * the defaults and overwrites only what the text holds. One lambda finds each section, treating a
 * present non-object section as absent and noting it. The small readers below throw
 * SettingsFormatError on a wrong type or an integer out of range, which abandons the whole read.
 * One table of threshold pairs drives both directions, so each pair is read and written under the
 * same key.
 */
#include "settings/AppSettingsFile.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <utility>

namespace vela {

namespace {

using nlohmann::json;

// Each threshold key with the AppSettings member it fills; reading and writing both walk this
// table, so a pair added here is handled by both.
constexpr std::pair<const char*, ThresholdPair AppSettings::*> kPairs[] = {
    {"diskPercent", &AppSettings::diskPercent},       {"memoryPercent", &AppSettings::memoryPercent},
    {"cpuPercent", &AppSettings::cpuPercent},         {"ptpOffset", &AppSettings::ptpOffset},
    {"camTemperature", &AppSettings::camTemperature}, {"nicTemperature", &AppSettings::nicTemperature},
};

// Integers and floats both pass is_number; a string such as "0.8" throws, naming the dotted key,
// e.g. diskPercent.warning.
double readDouble(const json& value, const std::string& key) {
    if (!value.is_number()) {
        throw SettingsFormatError(key + " must be a number, not " + value.type_name());
    }
    return value.get<double>();
}

// Notes a part that is present but no object, and so reads as an empty one.
bool isObjectOrNoted(const json& value, const std::string& key, std::vector<std::string>* misfits) {
    if (value.is_object()) {
        return true;
    }
    if (misfits != nullptr) {
        misfits->push_back(key + " is no object but " + value.type_name());
    }
    return false;
}

// A present pair takes 0.0 for a member it lacks, so a hand-edited pair never mixes in a default.
ThresholdPair readPair(const json& value, const std::string& key, std::vector<std::string>* misfits) {
    // Starts at 0.0 and 0.0, not at the AppSettings defaults: a pair present but no object
    // replaces, say, diskPercent's 0.8 and 0.9 with 0.0 and 0.0.
    ThresholdPair pair;
    if (!isObjectOrNoted(value, key, misfits)) {
        return pair;
    }
    if (auto it = value.find("warning"); it != value.end()) {
        pair.warning = readDouble(*it, key + ".warning");
    }
    if (auto it = value.find("error"); it != value.end()) {
        pair.error = readDouble(*it, key + ".error");
    }
    return pair;
}

// Any number (a fraction is cut off) or a boolean (true = 1). A number the setting cannot hold is refused:
// converting it would be undefined for fractions and silently wrap for whole numbers.
template <typename Integer> Integer readInteger(const json& value, const std::string& key) {
    using Limits = std::numeric_limits<Integer>;
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    // nlohmann keeps non-negative integers as unsigned and negative ones as signed, so each branch
    // checks bounds in its own type: fileReaderCount (uint32_t) given -1 fails the signed test
    // against 0, and liveDisplayRate given 5000000000 fails the unsigned test against 2147483647;
    // both fall through to the out-of-range throw.
    if (value.is_number_unsigned()) {
        const auto number = value.get<uint64_t>();
        if (number <= static_cast<uint64_t>(Limits::max())) {
            return static_cast<Integer>(number);
        }
    } else if (value.is_number_integer()) {
        const auto number = value.get<int64_t>();
        if (number >= static_cast<int64_t>(Limits::min()) && number <= static_cast<int64_t>(Limits::max())) {
            return static_cast<Integer>(number);
        }
    } else if (value.is_number_float()) {
        // Truncates toward zero before the range test: 15.9 becomes 15 and -0.5 becomes 0, which
        // even an unsigned setting accepts.
        const double number = std::trunc(value.get<double>());
        if (number >= static_cast<double>(Limits::min()) && number <= static_cast<double>(Limits::max())) {
            return static_cast<Integer>(number);
        }
    } else {
        throw SettingsFormatError(key + " must be a number, not " + value.type_name());
    }
    throw SettingsFormatError(key + " is out of range: " + value.dump());
}

// An absent key leaves the target at its default; error messages carry the bare key, without its
// section.
template <typename Integer> void readIntegerIfPresent(const json& object, const char* key, Integer& target) {
    if (auto it = object.find(key); it != object.end()) {
        target = readInteger<Integer>(*it, key);
    }
}

// Any non-string element throws rather than being skipped, so one bad name fails the whole read.
std::vector<std::string> readNameList(const json& value) {
    if (!value.is_array()) {
        throw SettingsFormatError(std::string("visibleGenICamSettings must be an array, not ") +
                                  value.type_name());
    }
    std::vector<std::string> names;
    for (const json& element : value) {
        if (!element.is_string()) {
            throw SettingsFormatError(std::string("visibleGenICamSettings must hold strings, not ") +
                                      element.type_name());
        }
        names.push_back(element.get<std::string>());
    }
    return names;
}

} // namespace

// When the root is no object the defaults are returned whole; a throw from any reader below
// discards everything read so far, so the caller gets a full result or an exception.
AppSettings appSettingsFromJson(std::string_view text, std::vector<std::string>* misfits) {
    AppSettings settings;
    const json root = json::parse(text);
    if (!isObjectOrNoted(root, "the root", misfits)) {
        return settings;
    }
    // Gives root.end() both for a missing section and for one that is no object, so the blocks
    // below skip either alike; only the latter is noted in misfits.
    const auto section = [&](const char* key) {
        const auto it = root.find(key);
        return it != root.end() && isObjectOrNoted(*it, key, misfits) ? it : root.end();
    };

    if (auto server = section("serverSettings"); server != root.end()) {
        for (const auto& [key, member] : kPairs) {
            if (auto it = server->find(key); it != server->end()) {
                settings.*member = readPair(*it, key, misfits);
            }
        }
    }

    if (auto camera = section("cameraSettings"); camera != root.end()) {
        if (auto names = camera->find("visibleGenICamSettings"); names != camera->end()) {
            settings.visibleGenICamSettings = readNameList(*names);
            // An empty array reads as the six default names, so writing back stores those names
            // rather than [].
            if (settings.visibleGenICamSettings.empty()) {
                settings.visibleGenICamSettings = defaultVisibleGenICamSettings();
            }
        }
    }

    if (auto display = section("displaySettings"); display != root.end()) {
        DisplaySettings& target = settings.displaySettings;
        readIntegerIfPresent(*display, "liveDisplayRate", target.liveDisplayRate);
        readIntegerIfPresent(*display, "playbackDisplayRate", target.playbackDisplayRate);
        readIntegerIfPresent(*display, "playbackImageFactor", target.playbackImageFactor);
        readIntegerIfPresent(*display, "fileReaderCount", target.fileReaderCount);
        if (auto mode = display->find("displayMode"); mode != display->end()) {
            // Unlike the integer settings, displayMode accepts only a JSON boolean; 0 or 1 throws.
            if (!mode->is_boolean()) {
                throw SettingsFormatError(std::string("displayMode must be a boolean, not ") +
                                          mode->type_name());
            }
            target.displayMode = mode->get<bool>();
        }
    }

    readIntegerIfPresent(root, "ptpGateTimeOffset", settings.ptpGateTimeOffset);
    return settings;
}

// Writes every field, defaults included, so a file read with keys missing is written back
// complete.
std::string appSettingsToJson(const AppSettings& settings) {
    // nlohmann's objects keep their keys sorted, which gives the file its stable order.
    json server = json::object();
    for (const auto& [key, member] : kPairs) {
        const ThresholdPair& pair = settings.*member;
        server[key] = {{"warning", pair.warning}, {"error", pair.error}};
    }
    const DisplaySettings& display = settings.displaySettings;
    const json root = {
        {"serverSettings", server},
        {"cameraSettings", {{"visibleGenICamSettings", settings.visibleGenICamSettings}}},
        {"displaySettings",
         {{"liveDisplayRate", display.liveDisplayRate},
          {"playbackDisplayRate", display.playbackDisplayRate},
          {"playbackImageFactor", display.playbackImageFactor},
          {"fileReaderCount", display.fileReaderCount},
          {"displayMode", display.displayMode}}},
        {"ptpGateTimeOffset", settings.ptpGateTimeOffset},
    };
    // Names typed in the client are valid UTF-8; anything else is replaced rather than failing the save.
    return root.dump(4, ' ', false, json::error_handler_t::replace) + "\n";
}

} // namespace vela
