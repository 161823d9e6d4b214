// The processors of the process.
#include "platform.h"

#include <sched.h>

#include <cerrno>

namespace platform {

// The mask is asked for in sets of growing size, for machines of more
// processors than a cpu_set_t holds.
int AvailableProcessors() {
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) return 1;
        const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(bytes, set);
        const bool got = sched_getaffinity(0, bytes, set) == 0;
        const int count = got ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (got) return count > 0 ? count : 1;
        if (errno != EINVAL) return 1;
    }
    return 1;
}

}  // namespace platform
