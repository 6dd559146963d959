/*
 * Builds the default visible GenICam parameter names once and hands every caller the same list.
 */
#include "settings/AppSettings.h"

namespace vela {

const std::vector<std::string>& defaultVisibleGenICamSettings() {
    static const std::vector<std::string> names{"Exposure", "FrameRate", "PixelFormat",
                                                "Height",   "Width",     "ColorTemp"};
    return names;
}

} // namespace vela
