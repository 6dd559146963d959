#include "gigevision/PageBuffer.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace Quorvane::detail {

namespace {

uint64_t roundUp(uint64_t bytes, uint64_t page) {
    return (bytes + page - 1) / page * page;
}

} // namespace

uint64_t PageBuffer::pageSize() {
    static const uint64_t page = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<uint64_t>(size) : uint64_t{4096};
    }();
    return page;
}

std::unique_ptr<PageBuffer> PageBuffer::reserve(uint64_t bytes) {
    const uint64_t size = roundUp(bytes == 0 ? 1 : bytes, pageSize());
    // No swap reservation: a pool of large buffers must cost address space only until frames land in it.
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        return nullptr;
    }
    return std::unique_ptr<PageBuffer>(new PageBuffer(static_cast<uint8_t*>(p), size));
}

void PageBuffer::commitFirstPage() {
    if (!firstPageCommitted_) {
        static_cast<volatile uint8_t*>(static_cast<void*>(data_))[0] = 0;
        firstPageCommitted_ = true;
    }
}

PageBuffer::~PageBuffer() {
    munmap(data_, size_);
}

bool PageBuffer::fill(const std::shared_ptr<const Pattern>& pattern) {
    if (!pattern || pattern == pattern_) {
        return true;
    }
    const uint64_t bytes = std::min(pattern->size(), size_);
    if (pattern->fd() >= 0) {
        // The first page stays the buffer's own (see commitFirstPage): a copy costs microseconds where a
        // copy-on-write fault of a mapped page costs a commit.
        const uint64_t page = pageSize();
        const uint64_t mapped = roundUp(bytes, page);
        if (mapped > page) {
            void* p = mmap(data_ + page, mapped - page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED,
                           pattern->fd(), static_cast<off_t>(page));
            if (p == MAP_FAILED) {
                return false;
            }
        }
        // As a mapping of the file would read: zeros after an image shorter than the page.
        const uint64_t head = std::min(bytes, pattern->headSize());
        std::memcpy(data_, pattern->head(), head);
        std::memset(data_ + head, 0, page - head);
    } else {
        std::memcpy(data_, pattern->bytes(), bytes);
    }
    pattern_ = pattern;
    return true;
}

Pattern::Pattern(std::unique_ptr<uint8_t[]> bytes, uint64_t size)
    : size_(size), headSize_(std::min(size, PageBuffer::pageSize())),
      head_(std::make_unique<uint8_t[]>(headSize_)) {
    std::copy_n(bytes.get(), headSize_, head_.get());
    fd_ = memfd_create("quorvane-pattern", MFD_CLOEXEC);
    if (fd_ >= 0) {
        const uint64_t fileSize = roundUp(size == 0 ? 1 : size, PageBuffer::pageSize());
        bool ok = ftruncate(fd_, static_cast<off_t>(fileSize)) == 0;
        uint64_t written = 0;
        while (ok && written < size) {
            const ssize_t n = pwrite(fd_, bytes.get() + written, size - written, static_cast<off_t>(written));
            ok = n > 0;
            written += ok ? static_cast<uint64_t>(n) : 0;
        }
        if (ok) {
            return;
        }
        close(fd_);
        fd_ = -1;
    }
    bytes_ = std::move(bytes);
}

Pattern::~Pattern() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

} // namespace Quorvane::detail
