/*
 * Carries out the administration service's two calls: setting a managed interface's IPv4 address,
 * prefix and MTU by running the ip tool, and hard-linking the regular files of one directory into
 * another. Every outcome, refused input and failed steps included, is reported through the reply's
 * success flag and message while the gRPC status stays OK, so callers must read the reply. The
 * interface call checks the name against the set given at construction and validates address and
 * mask before any command runs. It then runs three ip commands in order and stops at the first
 * nonzero status.
 */
#include "AdminService.h"

#include <arpa/inet.h>
#include <bit>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <vector>

// Handed to posix_spawnp so ip runs with this service's own environment, including the PATH it is
// looked up on.
extern char** environ;

namespace admin_service {
namespace {

namespace fs = std::filesystem;

// Prefix length of a contiguous IPv4 mask in dotted text; -1 when it is none.
int prefixLength(const std::string& mask) {
    in_addr address{};
    if (inet_pton(AF_INET, mask.c_str(), &address) != 1) {
        return -1;
    }
    const uint32_t bits = ntohl(address.s_addr);
    const int ones = std::popcount(bits);
    const uint32_t expected = ones == 0 ? 0u : ~uint32_t{0} << (32 - ones);
    return bits == expected ? ones : -1;
}

// Runs `ip` with the arguments as they are (no shell); its exit status, or -1 when it could not run.
int runIp(const std::vector<std::string>& arguments) {
    // argv[0] is "ip" and each argument stays one word, so spaces or shell characters in an
    // interface name remain inside that word.
    std::vector<std::string> argv = {"ip"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (auto& argument : argv) {
        // data() gives the non-const char* that posix_spawnp's argv wants; the strings in argv
        // outlive both the spawn and the wait.
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "ip", nullptr, nullptr, pointers.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    // Blocks until the child ends; a child that did not exit normally, for example one killed by a
    // signal, is reported as -1.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Joins words with single spaces for the failure message, e.g. {"addr","flush","dev","eth0"}
// becomes "addr flush dev eth0".
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

} // namespace

AdminServiceImpl::AdminServiceImpl(std::set<std::string> managedInterfaces)
    : managedInterfaces_(std::move(managedInterfaces)) {}

grpc::Status AdminServiceImpl::ConfigureInterface(grpc::ServerContext*,
                                                  const ZytRpc::InterfaceConfigRequest* request,
                                                  ZytRpc::InterfaceConfigReply* reply) {
    const std::string& name = request->name();
    // Starts false so every early return reports failure; only the end, after all commands
    // succeed, sets it true.
    reply->set_success(false);
    // Checked first so an unmanaged name never reaches ip.
    if (!managedInterfaces_.contains(name)) {
        reply->set_message("Interface '" + name +
                           "' is not managed by this service (start it with --manage " + name + ")");
        return grpc::Status::OK;
    }
    in_addr address{};
    if (inet_pton(AF_INET, request->ip().c_str(), &address) != 1) {
        reply->set_message("Invalid IPv4 address '" + request->ip() + "' for interface " + name);
        return grpc::Status::OK;
    }
    // The mask arrives as dotted text and ip takes a prefix length, so a non-contiguous mask is
    // refused before anything changes.
    const int prefix = prefixLength(request->subnet());
    if (prefix < 0) {
        reply->set_message("Invalid subnet mask '" + request->subnet() + "' for interface " + name);
        return grpc::Status::OK;
    }
    // The flush removes every existing address first, so after success the interface holds only
    // the requested one.
    const std::vector<std::vector<std::string>> commands = {
        {"addr", "flush", "dev", name},
        {"addr", "add", request->ip() + "/" + std::to_string(prefix), "dev", name},
        {"link", "set", "dev", name, "mtu", std::to_string(request->mtu())},
    };
    for (const auto& command : commands) {
        // Stops at the first nonzero status, and commands already run stay in effect. A status of
        // -1 in the message means ip could not be started or did not exit normally.
        if (const int status = runIp(command); status != 0) {
            reply->set_message("Configuring interface " + name + " failed: ip " + joined(command) +
                               " ended with " + std::to_string(status));
            return grpc::Status::OK;
        }
    }
    reply->set_success(true);
    reply->set_message("Interface " + name + " configured with " + request->ip() + "/" + request->subnet() +
                       ", mtu " + std::to_string(request->mtu()));
    return grpc::Status::OK;
}

grpc::Status AdminServiceImpl::LinkDirectoryContents(grpc::ServerContext*,
                                                     const ZytRpc::LinkDirectoryContentsRequest* request,
                                                     ZytRpc::LinkDirectoryContentsReply* reply) {
    const fs::path source(request->pathsrc());
    const fs::path destination(request->pathdest());
    reply->set_success(false);
    for (const auto& path : {source, destination}) {
        std::error_code ec;
        // Relative paths would be taken from this service's working directory, not the caller's.
        if (!path.is_absolute() || !fs::is_directory(path, ec)) {
            reply->set_message("Not an absolute path of a directory: '" + path.string() + "'");
            return grpc::Status::OK;
        }
    }
    uint32_t linked = 0;
    uint32_t failed = 0;
    std::error_code ec;
    // Lists only the source's own entries, not those of its subfolders; the error_code form
    // reports an unreadable folder without throwing.
    fs::directory_iterator entries(source, ec);
    if (ec) {
        reply->set_message("Cannot read " + source.string() + ": " + ec.message());
        return grpc::Status::OK;
    }
    std::string firstProblem;
    for (const auto& entry : entries) {
        std::error_code entryError;
        // Only regular files: a symbolic link would let the source's contents point elsewhere.
        if (!entry.is_regular_file(entryError) || entry.is_symlink(entryError)) {
            ++failed;
            if (firstProblem.empty()) {
                firstProblem = "not a regular file: " + entry.path().string();
            }
            continue;
        }
        // One component of the listing: the link always lands directly inside the destination.
        const fs::path target = destination / entry.path().filename();
        fs::create_hard_link(entry.path(), target, entryError);
        // An existing name is not a failure when it already is the same file. Repeating the call
        // over the same directories therefore succeeds and counts those entries as linked.
        if (entryError == std::errc::file_exists) {
            std::error_code same;
            if (fs::equivalent(entry.path(), target, same)) {
                entryError.clear();
            }
        }
        if (entryError) {
            ++failed;
            if (firstProblem.empty()) {
                firstProblem = target.string() + ": " + entryError.message();
            }
        } else {
            ++linked;
        }
    }
    reply->set_numlinked(linked);
    reply->set_numfailed(failed);
    // Success only when nothing failed; an empty source links 0 and succeeds.
    reply->set_success(failed == 0);
    std::string message = "Linked " + std::to_string(linked) + " entries from " + source.string() + " to " +
                          destination.string();
    if (failed != 0) {
        message += ", " + std::to_string(failed) + " failed (first: " + firstProblem + ")";
    }
    reply->set_message(message);
    return grpc::Status::OK;
}

} // namespace admin_service
