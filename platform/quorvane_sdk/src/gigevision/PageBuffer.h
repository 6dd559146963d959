#pragma once
// Page-aligned host memory reserved up front and committed only page by page as it is written.

#include <cstdint>
#include <memory>

namespace Quorvane::detail {

class Pattern;

class PageBuffer {
public:
    // Reserves at least `bytes` (rounded up to whole pages); null when the address space cannot be had.
    static std::unique_ptr<PageBuffer> reserve(uint64_t bytes);
    ~PageBuffer();
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    uint8_t* data() const { return data_; }
    uint64_t size() const { return size_; }

    // Puts the pattern's bytes at the start of the buffer. The pattern's pages are shared copy-on-write, so
    // this commits nothing until the buffer's owner writes into them. The buffer remembers the last pattern
    // it received, and a second call with the same pattern does nothing.
    bool fill(const std::shared_ptr<const Pattern>& pattern);

    static uint64_t pageSize();

private:
    PageBuffer(uint8_t* data, uint64_t size) : data_(data), size_(size) {}

    uint8_t* data_;
    uint64_t size_;
    std::shared_ptr<const Pattern> pattern_;
};

// Immutable image bytes held in an anonymous in-memory file, so many buffers can map them without copies.
// Falls back to a plain copy into each buffer where such files are not available.
class Pattern {
public:
    explicit Pattern(std::unique_ptr<uint8_t[]> bytes, uint64_t size);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    uint64_t size() const { return size_; }
    int fd() const { return fd_; }
    const uint8_t* bytes() const { return bytes_.get(); }

private:
    std::unique_ptr<uint8_t[]> bytes_; // kept only when no file could be made
    uint64_t size_;
    int fd_ = -1;
};

} // namespace Quorvane::detail
