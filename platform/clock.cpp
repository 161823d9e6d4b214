// The time of day, and the hook through which tests replace it.
#include "platform.h"
#include "platform_internal.h"

#include <time.h>

#include <utility>

namespace platform {

// Function-local so that it exists whenever it is first needed.
std::function<TimeOfDay()>& detail::ClockSource() {
    static std::function<TimeOfDay()> source;
    return source;
}

TimeOfDay ReadTimeOfDay() {
    const std::function<TimeOfDay()>& source = detail::ClockSource();
    if (source) return source();
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec,
                     static_cast<int>(now.tv_nsec / 10'000'000)};
}

}  // namespace platform
