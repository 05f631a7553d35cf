/*
 * Binds the calling thread to one processor through the kernel's affinity mask, and reads that
 * mask back to tell whether it is bound. Both functions pass pid 0, so threads that already run
 * keep their own masks, while threads and children created later inherit the new one.
 */
#include "harness/cpu_pin.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool PinToCpu(int cpu, std::string& error) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // A cpu_set_t holds bits 0 to CPU_SETSIZE - 1, so the range is checked before cpu serves as a
    // bit index.
    if (cpu < 0 || cpu >= CPU_SETSIZE) {
        error = "--cpu " + std::to_string(cpu) + ": not a logical processor number";
        return false;
    }
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // A processor outside the present affinity (a container's cpuset, taskset)
    // would be refused by the kernel with a bare EINVAL: say why instead.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && !CPU_ISSET(cpu, &allowed)) {
        error = "--cpu " + std::to_string(cpu) + ": this process may not run on logical processor " +
                std::to_string(cpu) + " (" + std::to_string(CPU_COUNT(&allowed)) + " allowed of " +
                std::to_string(online) + " online)";
        return false;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) {
        error = "--cpu " + std::to_string(cpu) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

int PinnedCpu() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) != 1) return -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) return cpu;
    return -1;
}
