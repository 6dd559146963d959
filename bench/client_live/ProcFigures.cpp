/*
 * Reads raw counters from /proc as plain numbers: the CPU time of one process, the busy and total
 * jiffies of the whole machine, the UDP datagram and receive-buffer-drop counts of the network
 * namespace, and the load-average line. Each function opens its file afresh on every call and
 * keeps no state, so a caller takes one reading at each end of a span and subtracts.
 */
#include "ProcFigures.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace livebench {

double processCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold blanks and parentheses; the fields after it start after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    // Skipping the ')' and the blank after it makes the first field read the state, field 3, which
    // the loop index starts at.
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    uint64_t utime = 0;
    uint64_t stime = 0;
    // Fields 3 .. 13 come first; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) {
            utime = std::stoull(field);
        } else if (index == 15) {
            stime = std::stoull(field);
        }
    }
    // Ticks are turned into seconds by the clock-tick rate: 250 user plus 50 system ticks at 100
    // ticks a second give 3.0 seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

MachineCpu machineCpu() {
    std::ifstream in("/proc/stat");
    std::string label;
    in >> label;
    MachineCpu cpu;
    // user nice system idle iowait irq softirq steal (guest time is already in user).
    for (int index = 0; index < 8; ++index) {
        uint64_t value = 0;
        in >> value;
        cpu.total += value;
        // Idle (index 3) and iowait (index 4) go into the total but not into busy time.
        if (index != 3 && index != 4) {
            cpu.busy += value;
        }
    }
    return cpu;
}

UdpCounters udpCounters() {
    std::ifstream in("/proc/net/snmp");
    std::string names;
    std::string values;
    std::string line;
    while (std::getline(in, line)) {
        // The first "Udp: " line holds the column names and the second the values; the trailing
        // blank keeps the "UdpLite:" lines out.
        if (line.rfind("Udp: ", 0) == 0) {
            if (names.empty()) {
                names = line;
            } else {
                values = line;
                break;
            }
        }
    }
    std::istringstream nameStream(names);
    std::istringstream valueStream(values);
    std::string name;
    std::string value;
    UdpCounters counters;
    // Names and values are paired column by column; if either line is missing the loop ends at
    // once and both counters stay 0.
    while (nameStream >> name && valueStream >> value) {
        if (name == "InDatagrams") {
            counters.inDatagrams = std::stoull(value);
        } else if (name == "RcvbufErrors") {
            counters.receiveBufferErrors = std::stoull(value);
        }
    }
    return counters;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace livebench
