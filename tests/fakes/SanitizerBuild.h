#pragma once
// Whether this build runs under AddressSanitizer. Its quarantine holds freed memory back from reuse, so a
// process's resident size grows with what it frees: memory-steadiness checks mean nothing there.

namespace testing_support {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

} // namespace testing_support
