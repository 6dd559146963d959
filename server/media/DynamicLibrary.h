#pragma once
// One shared library loaded by name for the life of this object.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

// A failed load or symbol lookup: what() is the full sentence, loaderError() the dynamic loader's own text,
// for callers that word the failure themselves.
class DynamicLibraryError : public std::runtime_error {
public:
    DynamicLibraryError(const std::string& what, std::string loaderError)
        : std::runtime_error(what), loaderError_(std::move(loaderError)) {}
    const std::string& loaderError() const noexcept { return loaderError_; }

private:
    std::string loaderError_;
};

// Loads the library on construction and unloads it on destruction; there is no separate open or close.
// Users hold it through a pointer (plug-in instances share it with the plug-in manager, the CUDA driver
// access keeps it for the process), and nothing of the library may be used after the last holder drops it.
//
// No lock: getSymbol only reads the handle and may be called from several threads once constructed.
class DynamicLibrary {
public:
    // fileName: a path, or a bare name searched by the system's rules (as "libcuda.so.1" is).
    // Throws DynamicLibraryError "Failed to load library '{}' with error {}"; then nothing stays loaded.
    explicit DynamicLibrary(const std::filesystem::path& fileName);
    ~DynamicLibrary();

    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&&) = delete;
    DynamicLibrary& operator=(DynamicLibrary&&) = delete;

    // The file name given to the constructor.
    std::filesystem::path getName() const;

    // Address of an exported symbol; the caller converts it to the type it expects, nothing checks that.
    // Throws DynamicLibraryError "Failed to load symbol {} for library {} with error {}"; the library stays
    // loaded and usable.
    void* getSymbol(const std::string& symbolName) const;

private:
    void* handle_ = nullptr; // never null in a constructed object
    std::filesystem::path fileName_;
};
