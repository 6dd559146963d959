#include "media/DynamicLibrary.h"

#include <dlfcn.h>
#include <fmt/format.h>
#include <stdexcept>

namespace {

// dlerror's text is per thread and cleared by reading it.
std::string lastLoaderError() {
    const char* text = dlerror();
    return text != nullptr ? std::string(text) : std::string("unknown error");
}

} // namespace

DynamicLibrary::DynamicLibrary(const std::filesystem::path& fileName) : fileName_(fileName) {
    // RTLD_NOW: a library with unresolvable imports fails here, as a whole, instead of at its first call.
    // RTLD_LOCAL: plug-ins and drivers may export the same names without seeing each other's.
    handle_ = dlopen(fileName_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const std::string error = lastLoaderError();
        throw DynamicLibraryError(
            fmt::format("Failed to load library '{}' with error {}", fileName_.string(), error), error);
    }
}

DynamicLibrary::~DynamicLibrary() {
    dlclose(handle_);
}

std::filesystem::path DynamicLibrary::getName() const {
    return fileName_;
}

void* DynamicLibrary::getSymbol(const std::string& symbolName) const {
    // A symbol may legitimately have the address null, so only dlerror tells a missing one apart.
    dlerror();
    void* address = dlsym(handle_, symbolName.c_str());
    if (const char* error = dlerror(); error != nullptr) {
        throw DynamicLibraryError(fmt::format("Failed to load symbol {} for library {} with error {}",
                                              symbolName, fileName_.string(), error),
                                  error);
    }
    return address;
}
