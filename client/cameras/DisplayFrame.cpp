/*
 * Resets a display frame to its defaults by assigning a freshly constructed one.
 */
#include "cameras/DisplayFrame.h"

namespace vela {

void DisplayFrame::reset() {
    *this = DisplayFrame{};
}

} // namespace vela
