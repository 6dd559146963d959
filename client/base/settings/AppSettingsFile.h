#pragma once
// The text of appSettings.json and back. Every key is optional when reading; writing always gives the whole
// record with sorted keys, four-space indentation and a final line end.

#include "settings/AppSettings.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vela {

// A value of the wrong type, or a number the setting cannot hold.
class SettingsFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws nlohmann::json::parse_error for text that is not JSON and SettingsFormatError for a value of the
// wrong type. A root, section or threshold pair that is no object reads as an empty one; each such part is
// named in `misfits` (when given), since writing the settings back would lose what the operator put there.
AppSettings appSettingsFromJson(std::string_view text, std::vector<std::string>* misfits = nullptr);
std::string appSettingsToJson(const AppSettings& settings);

} // namespace vela
