#pragma once
// The library is built with hidden visibility: only what carries LMP_API is part of its binary interface.
// Classes are exported whole so that their vtables and type information are shared by the library, the
// server and every plug-in (plug-ins derive from IGpuTaskPlugin and exceptions cross the boundary).

#if defined(__GNUC__)
#define LMP_API __attribute__((visibility("default")))
#else
#define LMP_API
#endif
