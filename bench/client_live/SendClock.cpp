/*
 * Measures how regularly the capture servers send thumbnail header datagrams by watching loopback
 * through a packet socket. The constructor opens that socket with a kernel filter that keeps only
 * UDP datagrams of the header's size, asks for kernel receive timestamps and starts the receiver
 * thread; without the socket, failure_ says why and no thread runs. start() finds the servers' UDP
 * ports from /proc and begins recording, and stop() ends recording and turns each flow's arrival
 * stamps into gap percentiles. mutex_ guards senders_, times_ and counting_, which the receiver
 * thread and the caller share.
 */
#include "SendClock.h"

#include <tessel/ImagePackets.h>

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace livebench {

namespace {

// IPv4 without options, UDP, and the header record: the only datagrams of this size a server sends.
constexpr uint32_t kHeaderPacketBytes = 20 + 8 + sizeof(THUMBNAIL_HEADER);

// The inodes of the sockets `pid` holds.
std::set<uint64_t> socketInodes(pid_t pid) {
    std::set<uint64_t> inodes;
    std::error_code error;
    const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
    // The error_code overloads make a process that is gone or unreadable yield an empty set rather
    // than throw.
    for (std::filesystem::directory_iterator it(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code linkError;
        const std::string target = std::filesystem::read_symlink(it->path(), linkError).string();
        if (!linkError && target.rfind("socket:[", 0) == 0) {
            // Skipping the 8 characters of "socket:[" leaves the number, and stoull stops at the
            // closing ']'.
            inodes.insert(std::stoull(target.substr(8)));
        }
    }
    return inodes;
}

// Local ports of the UDP sockets among `inodes` (/proc/net/udp: local address as hex ip:port, inode tenth).
std::set<uint16_t> udpPorts(const std::set<uint64_t>& inodes) {
    std::set<uint16_t> ports;
    std::ifstream in("/proc/net/udp");
    std::string line;
    std::getline(in, line); // the column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        uint64_t inode = 0;
        if (fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
                inode &&
            inodes.count(inode) != 0) {
            const auto colon = local.find(':');
            if (colon != std::string::npos) {
                // The port is the hex part after the colon, so "0100007F:1A6D" gives port 6765.
                ports.insert(static_cast<uint16_t>(std::stoul(local.substr(colon + 1), nullptr, 16)));
            }
        }
    }
    return ports;
}

double percentile(const std::vector<int64_t>& sorted, double share) {
    if (sorted.empty()) {
        return 0;
    }
    // Rounds to the nearest rank: with 21 gaps and share 0.95, 0.95 × 20 + 0.5 = 19.5 truncates to
    // index 19; dividing the nanoseconds by 1e6 gives milliseconds.
    const auto at = static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1) + 0.5);
    return static_cast<double>(sorted[std::min(at, sorted.size() - 1)]) / 1e6;
}

} // namespace

SendClock::SendClock() {
    // A SOCK_DGRAM packet socket hands over each packet without its link header, so the filter
    // offsets and packet[0] below refer to the IP header.
    socket_ = ::socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
    if (socket_ < 0) {
        failure_ = std::string("no packet socket (needs CAP_NET_RAW): ") + std::strerror(errno);
        return;
    }
    // Offsets from the IP header: protocol UDP, total length that of a header datagram; 64 bytes kept.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 9), BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_UDP, 0, 3),
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 2), BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kHeaderPacketBytes, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 64),         BPF_STMT(BPF_RET | BPF_K, 0),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    const int on = 1;
    const timeval wake{0, 200000}; // the thread looks at stopping_ this often
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_IP);
    address.sll_ifindex = static_cast<int>(if_nametoindex("lo"));
    if (setsockopt(socket_, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0 ||
        setsockopt(socket_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0 ||
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake) != 0 ||
        bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        failure_ = std::string("packet socket on lo: ") + std::strerror(errno);
        ::close(socket_);
        // With -1 the destructor closes nothing more, and since no thread was started, joinable()
        // is false.
        socket_ = -1;
        return;
    }
    // Started only once the socket is fully set up; it runs until the destructor sets stopping_.
    thread_ = std::thread([this] { run(); });
}

SendClock::~SendClock() {
    // Set before the join so that run() leaves its loop within one receive timeout.
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

void SendClock::start(const std::vector<pid_t>& servers) {
    std::set<uint64_t> inodes;
    for (const pid_t pid : servers) {
        const std::set<uint64_t> held = socketInodes(pid);
        inodes.insert(held.begin(), held.end());
    }
    // The /proc reads happen before the lock is taken, so they do not hold up the receiver thread.
    const std::set<uint16_t> ports = udpPorts(inodes);
    std::lock_guard lock(mutex_);
    senders_ = ports;
    // Clearing drops anything left from before, so only datagrams after this call count.
    times_.clear();
    counting_ = true;
}

SendGaps SendClock::stop() {
    std::map<uint32_t, std::vector<int64_t>> times;
    {
        std::lock_guard lock(mutex_);
        counting_ = false;
        // Swapping under the lock leaves times_ empty and lets the sorting below run without
        // blocking the receiver thread.
        times.swap(times_);
    }
    std::vector<int64_t> gaps;
    // Gaps are taken only within one flow, a pair of source and destination ports, so other flows'
    // datagrams never shorten them; stamps at 0, 100 and 205 ms give gaps of 100 and 105 ms.
    for (auto& [sender, stamps] : times) {
        std::sort(stamps.begin(), stamps.end());
        for (std::size_t i = 1; i < stamps.size(); ++i) {
            gaps.push_back(stamps[i] - stamps[i - 1]);
        }
    }
    std::sort(gaps.begin(), gaps.end());
    return {gaps.size(), percentile(gaps, 0.05), percentile(gaps, 0.5), percentile(gaps, 0.95)};
}

void SendClock::run() {
    // Named so that the figures leave this thread of the bench out of the client's CPU.
    pthread_setname_np(pthread_self(), kThreadName);
    uint8_t packet[64];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    while (!stopping_) {
        sockaddr_ll from{};
        iovec part{packet, sizeof packet};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = recvmsg(socket_, &message, 0);
        // Loopback shows each datagram twice, leaving and arriving: the arriving copy counts.
        if (got < 24 || from.sll_pkttype != PACKET_HOST) {
            continue;
        }
        // The low nibble of the first byte is the IP header length in 32-bit words, usually 5, or
        // 20 bytes; the UDP ports follow it.
        const std::size_t ip = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
        if (ip + 4 > static_cast<std::size_t>(got)) {
            continue;
        }
        const auto source = static_cast<uint16_t>(packet[ip] << 8 | packet[ip + 1]);
        const auto destination = static_cast<uint16_t>(packet[ip + 2] << 8 | packet[ip + 3]);
        int64_t ns = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp{};
                std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                ns = int64_t{stamp.tv_sec} * 1000000000 + stamp.tv_nsec;
            }
        }
        std::lock_guard lock(mutex_);
        // A stamp of 0 means no kernel timestamp came with the packet; only datagrams from a
        // server's port are recorded.
        if (counting_ && ns != 0 && senders_.count(source) != 0) {
            // The source port fills the high 16 bits and the destination the low 16, so each flow
            // gets its own list.
            times_[uint32_t{source} << 16 | destination].push_back(ns);
        }
    }
}

} // namespace livebench
