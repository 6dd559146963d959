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
    // Commits the first page, the one each frame's stamp is written into, once; later calls do nothing.
    // Committing a page can cost a fraction of a millisecond on a virtual machine: the stream pays it when a
    // buffer is first queued, not when a frame is due (a camera of several thousand frames a second would
    // otherwise fall behind on its first pass through the buffers and lose frames in its catch-up).
    void commitFirstPage();
    ~PageBuffer();
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    uint8_t* data() const { return data_; }
    uint64_t size() const { return size_; }

    // Puts the pattern's bytes at the start of the buffer. The first page is copied into the buffer's own
    // page (where the stamp goes); the other pages are the pattern's, shared copy-on-write, so this
    // commits nothing until the buffer's owner writes into them. The buffer remembers the last pattern it
    // received, and a second call with the same pattern does nothing.
    bool fill(const std::shared_ptr<const Pattern>& pattern);

    static uint64_t pageSize();

private:
    PageBuffer(uint8_t* data, uint64_t size) : data_(data), size_(size) {}

    uint8_t* data_;
    uint64_t size_;
    bool firstPageCommitted_ = false;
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
    // The first page of the image (or all of a smaller image), kept in memory in every case.
    const uint8_t* head() const { return head_.get(); }
    uint64_t headSize() const { return headSize_; }

private:
    std::unique_ptr<uint8_t[]> bytes_; // kept only when no file could be made
    uint64_t size_;
    uint64_t headSize_;
    std::unique_ptr<uint8_t[]> head_;
    int fd_ = -1;
};

} // namespace Quorvane::detail
