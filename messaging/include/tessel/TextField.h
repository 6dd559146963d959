#pragma once
// Fixed-width text fields of the wire records: a char[N] holding at most N-1 characters and a NUL.
// Writers cut long texts, readers never look past the field, whatever the peer sent.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace tessel::detail {

// The characters a copy takes from its source: up to the first NUL, as a "%s" copy would, and never beyond
// the end of a source that is itself a fixed field.
template <class Text> std::string_view textUpToNul(const Text& text) noexcept {
    if constexpr (std::is_array_v<Text>) {
        return {text, ::strnlen(text, std::extent_v<Text>)};
    } else if constexpr (std::is_convertible_v<const Text&, const char*>) {
        const char* chars = text;
        return chars != nullptr ? std::string_view{chars} : std::string_view{};
    } else {
        const std::string_view view{text};
        return view.substr(0, view.find('\0'));
    }
}

} // namespace tessel::detail

namespace GeneralUtility {

// Copies the text into the field, cut to N-1 characters, and fills the rest of the field with NULs so that no
// byte of an earlier, longer text goes out on the wire.
template <class Text, std::size_t N>
void CopyStringToCharArray(const Text& text, char (&destination)[N]) noexcept {
    static_assert(N > 0, "a text field needs room for its terminating NUL");
    const std::string_view chars = tessel::detail::textUpToNul(text);
    const std::size_t length = chars.size() < N - 1 ? chars.size() : N - 1;
    if (length > 0) { // an empty view may carry no pointer at all
        std::memmove(destination, chars.data(), length);
    }
    std::memset(destination + length, 0, N - length);
}

} // namespace GeneralUtility

namespace tessel {

// The text of a field up to its first NUL; a field without one yields all N characters.
template <std::size_t N> std::string readText(const char (&field)[N]) {
    return std::string(field, ::strnlen(field, N));
}

} // namespace tessel
