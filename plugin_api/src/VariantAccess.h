#pragma once
// Reading one alternative of a value. A value holding another alternative raises the standard
// std::bad_variant_access with its default text, "bad variant access", the text the operator sees in the
// error line of a failed facade call whatever the standard library's std::get would have said.

#include <variant>

namespace LmpPlugin::detail {

template <class T, class... Alternatives> const T& heldOrThrow(const std::variant<Alternatives...>& value) {
    if (const T* held = std::get_if<T>(&value); held != nullptr) {
        return *held;
    }
    throw std::bad_variant_access{};
}

} // namespace LmpPlugin::detail
