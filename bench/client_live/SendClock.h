#pragma once
// When the capture servers send their live images, seen on the loopback interface: how regularly each
// camera's preview sends. Every image starts with a header datagram of a fixed size; a packet socket with a
// filter in the kernel passes only those (a few hundred a second) to a thread here, which keeps their kernel
// time stamps by sending socket. Only headers from the servers' own UDP sockets count, so other processes on
// the machine's loopback do not mix in. Needs CAP_NET_RAW; without it the figures say they are unavailable.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace livebench {

struct SendGaps {
    uint64_t gaps = 0; // consecutive header pairs of one sender
    double p5Ms = 0;
    double p50Ms = 0;
    double p95Ms = 0;
};

class SendClock {
public:
    // The name of the thread that reads the send times, a thread of the bench, not of the client.
    static constexpr const char* kThreadName = "bench-sends";

    SendClock();
    ~SendClock();
    SendClock(const SendClock&) = delete;
    SendClock& operator=(const SendClock&) = delete;

    // Empty when the clock runs; else why it cannot.
    const std::string& failure() const { return failure_; }

    // From now on counts the headers sent by the UDP sockets that `servers` hold now (the previews are
    // running by then, each with its own socket); forgets what was seen before.
    void start(const std::vector<pid_t>& servers);
    // The gaps between consecutive headers of each sender since start, pooled over the senders.
    SendGaps stop();

private:
    void run();

    int socket_ = -1;
    std::string failure_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex mutex_;
    bool counting_ = false;
    std::set<uint16_t> senders_;                     // local UDP ports of the servers' sockets
    std::map<uint32_t, std::vector<int64_t>> times_; // by source and destination port: ns, kernel clock
};

} // namespace livebench
