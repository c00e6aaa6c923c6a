/*
 * Converts between time_t and calendar fields through the C library's localtime_r and timegm.
 */
#include "base/os_time.h"

std::tm LocalCalendarTime(std::time_t t, long* utcOffsetSeconds) {
    std::tm local{};
    localtime_r(&t, &local);
    if (utcOffsetSeconds) {
        *utcOffsetSeconds = local.tm_gmtoff;
    }
    return local;
}

std::time_t TimeFromUtcCalendar(std::tm t) {
    return timegm(&t);
}
