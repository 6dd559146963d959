#pragma once
// Paths travel in fixed char fields. A path cut to fit would name another file or folder (a delete could hit
// a prefix of the intended folder), so a path that does not fit is refused, never cut.

#include "tessel/TextField.h"

#include <cstddef>
#include <string_view>

namespace vela {

// Copies the path into the field when it fits (at most N-1 characters and no NUL inside); false, with the
// field untouched, otherwise.
template <std::size_t N> bool copyPath(std::string_view path, char (&field)[N]) {
    if (path.size() > N - 1 || path.find('\0') != std::string_view::npos) {
        return false;
    }
    GeneralUtility::CopyStringToCharArray(path, field);
    return true;
}

} // namespace vela
