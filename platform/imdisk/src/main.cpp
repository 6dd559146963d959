// imdisk: creates a RAM disk, mounts it and "formats" it in one call, as the capture server expects:
//
//     imdisk -a -s <size>M -m <mount point> -p "<format options>"
//
// The disk is a tmpfs of that size mounted at the mount point (created when missing). The format options are
// accepted and ignored: a tmpfs needs no formatting. Exit code 0 on success; 1 with a message on stderr
// otherwise, including when the caller may not mount (not root).

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Source name of the mounts, by which the capture server tells its RAM disks from the system's tmpfs.
constexpr const char* kSource = "imdisk";

int fail(const std::string& message) {
    std::fprintf(stderr, "imdisk: %s\n", message.c_str());
    return 1;
}

struct Request {
    bool attach = false;
    uint64_t sizeMiB = 0;
    std::string mountPoint;
    std::string formatOptions;
};

// "<digits>M": a size in MiB.
bool parseSize(std::string_view text, uint64_t& sizeMiB) {
    if (text.size() < 2 || text.back() != 'M') {
        return false;
    }
    text.remove_suffix(1);
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10) {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    sizeMiB = value;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Request request;
    bool sizeGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "-a") {
            request.attach = true;
        } else if (option == "-s" && hasValue) {
            if (!parseSize(argv[++i], request.sizeMiB)) {
                return fail(std::string("size must be a number of MiB followed by M, not \"") + argv[i] +
                            "\"");
            }
            sizeGiven = true;
        } else if (option == "-m" && hasValue) {
            request.mountPoint = argv[++i];
        } else if (option == "-p" && hasValue) {
            request.formatOptions = argv[++i];
        } else {
            return fail(std::string("unexpected argument \"") + std::string(option) +
                        "\"; usage: imdisk -a -s <size>M -m <mount point> -p \"<format options>\"");
        }
    }
    if (!request.attach) {
        return fail("only -a (create and attach a RAM disk) is supported");
    }
    if (!sizeGiven || request.sizeMiB == 0) {
        // tmpfs reads a size of 0 as "no limit", which is not what was asked for.
        return fail("a RAM disk needs a size of at least 1M");
    }
    if (request.mountPoint.empty() || request.mountPoint.front() != '/') {
        return fail("the mount point must be an absolute path, not \"" + request.mountPoint + "\"");
    }
    if (::geteuid() != 0) {
        return fail("mounting a RAM disk at " + request.mountPoint + " needs root privileges");
    }
    std::error_code error;
    std::filesystem::create_directories(request.mountPoint, error);
    if (error) {
        return fail("cannot create the mount point " + request.mountPoint + ": " + error.message());
    }
    const std::string options = "size=" + std::to_string(request.sizeMiB) + "m,mode=0777";
    if (::mount(kSource, request.mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        return fail("cannot mount a tmpfs of " + std::to_string(request.sizeMiB) + " MiB at " +
                    request.mountPoint + ": " + std::strerror(errno));
    }
    std::printf("imdisk: created a RAM disk of %llu MiB at %s\n",
                static_cast<unsigned long long>(request.sizeMiB), request.mountPoint.c_str());
    return 0;
}
