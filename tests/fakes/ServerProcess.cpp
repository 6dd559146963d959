#include "ServerProcess.h"

#include "PollUntil.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

namespace {

// Test programs run side by side. A port picked by bind(0) and let go again lies in the range the system
// hands out to every bind(0) and outgoing connection, so another program could pick the same port before
// the server has bound it: two servers on one port, each test then talking to the other's server. Ports
// are picked below that range instead, each reserved for the life of this process by a name in the
// abstract socket space that no other process can bind while this one holds it.
bool reserve(uint16_t port) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "lumora-test-port-" + std::to_string(port);
    std::memcpy(address.sun_path + 1, name.data(), name.size()); // sun_path[0] = 0: the abstract space
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        ::close(s);
        return false;
    }
    return true; // `s` stays open: the reservation ends with the process
}

// True when nothing is bound to the port now (a server of another user, a connection waiting to close).
bool unbound(uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    const bool free = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (s >= 0) {
        ::close(s);
    }
    return free;
}

} // namespace

uint16_t freeTcpPort() {
    int ephemeralLow = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralLow;
    constexpr int kFirst = 10000;
    const int count = ephemeralLow - kFirst;
    if (count < 1000) {
        throw std::runtime_error("the system's port range leaves too few ports below it for tests");
    }
    // A random start keeps programs from all probing the same ports first.
    const int start = static_cast<int>(std::random_device{}() % static_cast<unsigned>(count));
    for (int i = 0; i < count; ++i) {
        const auto port = static_cast<uint16_t>(kFirst + (start + i) % count);
        if (unbound(port) && reserve(port)) {
            return port;
        }
    }
    throw std::runtime_error("could not find a free port");
}

long procStatusKiB(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    const std::string prefix = field + ":";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stol(line.substr(prefix.size()));
        }
    }
    return -1;
}

namespace {

// The local address field ("0100007F") of each socket of `table` (/proc/net/tcp or tcp6) listening on `port`.
std::vector<std::string> listeningAddressFields(const char* table, uint16_t port) {
    std::vector<std::string> fields;
    std::ifstream in(table);
    std::string line;
    std::getline(in, line); // column titles
    while (std::getline(in, line)) {
        std::istringstream columns(line);
        std::string slot, local, remote, state;
        columns >> slot >> local >> remote >> state;
        const auto colon = local.rfind(':');
        if (colon == std::string::npos || state != "0A") { // 0A = LISTEN
            continue;
        }
        if (std::stoul(local.substr(colon + 1), nullptr, 16) == port) {
            fields.push_back(local.substr(0, colon));
        }
    }
    return fields;
}

} // namespace

bool isListening(uint16_t port) {
    return !listeningAddressFields("/proc/net/tcp", port).empty() ||
           !listeningAddressFields("/proc/net/tcp6", port).empty();
}

std::vector<std::string> listeningIpv4Addresses(uint16_t port) {
    std::vector<std::string> addresses;
    for (const std::string& field : listeningAddressFields("/proc/net/tcp", port)) {
        // The kernel prints the stored address word (network byte order) as a number in host order.
        in_addr address{};
        address.s_addr = static_cast<uint32_t>(std::stoul(field, nullptr, 16));
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address, text, sizeof(text));
        addresses.emplace_back(text);
    }
    return addresses;
}

ServerProcess::ServerProcess() : ServerProcess(Options{}) {}

ServerProcess::ServerProcess(Options options) {
    port_ = options.port != 0 ? options.port : freeTcpPort();
    std::vector<std::string> argv{LUMORA_SERVER_PATH};
    if (options.unprivileged) {
        argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        std::filesystem::permissions(dir_.path(), std::filesystem::perms::all);
    }
    if (options.port == 0) {
        argv.push_back("-p");
        argv.push_back(std::to_string(port_));
    }
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());

    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        const auto eq = entry.find('=');
        if (eq != std::string::npos) {
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    if (options.useTempAppData) {
        env["APPDATA"] = dir_.path().string();
    }
    if (env.find("TMPDIR") == env.end()) {
        const auto tmp = dir_.path() / "tmp";
        std::filesystem::create_directory(tmp);
        if (options.unprivileged) {
            std::filesystem::permissions(tmp, std::filesystem::perms::all);
        }
        env["TMPDIR"] = tmp.string();
    }
    // The server loads the NIC driver library by name: the build's module folder comes first in the search.
    const auto searchPath = env.find("LD_LIBRARY_PATH");
    env["LD_LIBRARY_PATH"] = searchPath == env.end() || searchPath->second.empty()
                                 ? std::string(LUMORA_MODULE_DIR)
                                 : std::string(LUMORA_MODULE_DIR) + ":" + searchPath->second;
    // Never the machine's own administration service: a test that wants one starts it and names it.
    env["LUMORA_ADMIN_ADDRESS"] = "unix:" + (dir_.path() / "no-admin-service.sock").string();
    for (const auto& [key, value] : options.environment) {
        env[key] = value;
    }
    for (const auto& key : options.unsetEnvironment) {
        env.erase(key);
    }
    std::vector<std::string> envText;
    for (const auto& [key, value] : env) {
        envText.push_back(key + "=" + value);
    }

    std::vector<char*> argvPtr;
    for (auto& a : argv) {
        argvPtr.push_back(a.data());
    }
    argvPtr.push_back(nullptr);
    std::vector<char*> envPtr;
    for (auto& e : envText) {
        envPtr.push_back(e.data());
    }
    envPtr.push_back(nullptr);

    const auto outPath = (dir_.path() / "server-output.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, options.outputFd, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int rc = ::posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, argvPtr.data(), envPtr.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw std::runtime_error("could not start " + argv[0]);
    }
}

ServerProcess::~ServerProcess() {
    kill();
}

std::filesystem::path ServerProcess::logFolder() const {
    return dir_.path() / "ZYT" / "LumoraPro" / "logs" / "captureServer";
}

bool ServerProcess::running() {
    if (status_ || pid_ <= 0) {
        return false;
    }
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return r == 0;
}

bool ServerProcess::waitListening(std::chrono::milliseconds timeout) {
    bool listening = false;
    pollUntil(
        [&] {
            // A server that has ended will never listen.
            return !running() || (listening = isListening(port_));
        },
        timeout, std::chrono::milliseconds(10));
    return listening;
}

std::optional<int> ServerProcess::waitExit(std::chrono::milliseconds timeout) {
    if (!pollUntil([&] { return !running(); }, timeout, std::chrono::milliseconds(5))) {
        return std::nullopt;
    }
    return status_;
}

void ServerProcess::kill() {
    if (running()) {
        killedHere_ = true;
        ::kill(pid_, SIGKILL);
        waitExit(std::chrono::seconds(5));
    }
}

std::optional<int> ServerProcess::endedUnkilled() {
    if (running() || killedHere_) {
        return std::nullopt;
    }
    return status_;
}

std::string ServerProcess::output() const {
    std::ifstream in(dir_.path() / "server-output.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ServerProcess::outputTail(std::size_t lines) const {
    const std::string text = output();
    if (lines == 0) {
        return {};
    }
    // Backwards from the end (past a final newline): each newline found starts one more kept line.
    std::size_t at = !text.empty() && text.back() == '\n' ? text.size() - 1 : text.size();
    for (std::size_t kept = 0; kept < lines; ++kept) {
        const std::size_t newline = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
        if (newline == std::string::npos) {
            return text;
        }
        at = newline;
    }
    return text.substr(at + 1);
}

std::string ServerProcess::outputWarnings(std::size_t lines) const {
    const std::string text = output();
    std::deque<std::string_view> kept;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string::npos ? text.size() : newline + 1;
        const std::string_view line(text.data() + start, end - start);
        if (line.find("] [warning] ") != std::string_view::npos ||
            line.find("] [error] ") != std::string_view::npos ||
            line.find("] [critical] ") != std::string_view::npos) {
            kept.push_back(line);
            if (kept.size() > lines) {
                kept.pop_front();
            }
        }
        start = end;
    }
    std::string result;
    for (const auto line : kept) {
        result += line;
    }
    return result;
}

bool ServerProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    return pollUntil([&] { return output().find(text) != std::string::npos; }, timeout,
                     std::chrono::milliseconds(10));
}

} // namespace testing_support
