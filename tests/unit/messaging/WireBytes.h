#pragma once
// Byte-level views of wire records for the tests.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace wiretest {

using Bytes = std::vector<unsigned char>;

inline constexpr unsigned char kMarker = 0xA5;

// memset through a volatile pointer, so that the compiler cannot drop the marker as a dead store before the
// object's construction.
inline void* (*volatile fillBytes)(void*, int, std::size_t) = std::memset;

template <class T> Bytes bytesOf(const T& object) {
    Bytes bytes(sizeof(T));
    std::memcpy(bytes.data(), &object, sizeof(T));
    return bytes;
}

// Default-initialises a T in storage that holds a marker byte everywhere, as a record built on the stack or
// in a reused reply buffer would be, and returns its bytes: any byte the constructors leave alone shows up
// as the marker.
template <class T> Bytes defaultBytes() {
    auto storage = std::make_unique<unsigned char[]>(sizeof(T));
    fillBytes(storage.get(), kMarker, sizeof(T));
    const T* object = ::new (storage.get()) T;
    return bytesOf(*object);
}

// Little-endian field of the given width at the offset.
inline int64_t fieldAt(const Bytes& bytes, std::size_t offset, std::size_t width) {
    uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value |= static_cast<uint64_t>(bytes.at(offset + i)) << (8 * i);
    }
    if (width < 8 && (value >> (8 * width - 1)) != 0) {
        value |= ~uint64_t{0} << (8 * width); // sign-extend
    }
    return static_cast<int64_t>(value);
}

// Equal images, or the first byte where they differ.
inline ::testing::AssertionResult sameBytes(const Bytes& actual, const Bytes& expected) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << "size " << actual.size() << ", expected " << expected.size();
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            return ::testing::AssertionFailure()
                   << "byte " << i << " is " << int{actual[i]} << ", expected " << int{expected[i]};
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace wiretest
