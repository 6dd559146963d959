#pragma once
// The CPUs this process may run on, in order (CPU 0 alone when they cannot be read). A test that pins threads
// pins them among these: a run pinned to some of the machine's CPUs (taskset, a CI runner's share) must not
// put a thread on a CPU outside them, where other work may take most of its time.

#include <sched.h>
#include <vector>

namespace testing_support {

inline std::vector<int> ownCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                cpus.push_back(cpu);
            }
        }
    }
    if (cpus.empty()) {
        cpus.push_back(0);
    }
    return cpus;
}

} // namespace testing_support
