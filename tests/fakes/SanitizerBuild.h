#pragma once
// Whether this build runs under a sanitizer. AddressSanitizer's quarantine holds freed memory back from
// reuse, so a process's resident size grows with what it frees: memory-steadiness checks mean nothing there.
// Sanitized programs also run several times slower, and CI starts many of them at once.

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

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
#else
inline constexpr bool kThreadSanitizer = false;
#endif

// How much longer a bounded wait for something that does happen (a server starting to listen, a process
// ending) may take in a sanitizer build. Such a wait ends as soon as its event comes, so only a hung
// process pays for the larger bound.
inline constexpr int kSanitizerSlowdown = (kAddressSanitizer || kThreadSanitizer) ? 6 : 1;

} // namespace testing_support
