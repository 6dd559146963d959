#pragma once
// Figures of processes and of the machine from /proc, read as plain numbers at two instants.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace livebench {

// utime + stime of the whole process (threads that ended included), in seconds; 0 when it cannot be read.
double processCpuSeconds(pid_t pid);

// Busy and total jiffies of all CPUs of the machine ("cpu" line of /proc/stat).
struct MachineCpu {
    uint64_t busy = 0;
    uint64_t total = 0;
};
MachineCpu machineCpu();

// The UDP counters of the network namespace (/proc/net/snmp): the client is its only UDP receiver here.
struct UdpCounters {
    uint64_t inDatagrams = 0;
    uint64_t receiveBufferErrors = 0; // datagrams dropped because a socket's receive buffer was full
};
UdpCounters udpCounters();

// The first line of /proc/loadavg, without its newline.
std::string loadAverage();

} // namespace livebench
