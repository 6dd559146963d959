#pragma once
// The directory-link callback the controller hands every camera and raw recordings call at their end.

#include <cstdint>
#include <filesystem>
#include <functional>

// Links the contents of `source` into `destination`.
struct DirLinkParam {
    std::filesystem::path source;
    std::filesystem::path destination;
};
struct DirLinkRet {
    uint32_t numLinked = 0;
    uint32_t numFailed = 0;
};
// Called on the thread that stops a recording; blocks for the link's round trip.
using DirLinkFunction = std::function<DirLinkRet(DirLinkParam)>;
