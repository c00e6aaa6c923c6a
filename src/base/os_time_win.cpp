#include "base/os_time.h"

std::tm LocalCalendarTime(std::time_t t, long* utcOffsetSeconds) {
    std::tm local{};
    localtime_s(&local, &t);
    if (utcOffsetSeconds) {
        // The local fields read as UTC lie ahead of `t` by the offset.
        std::tm asUtc = local;
        *utcOffsetSeconds = static_cast<long>(_mkgmtime(&asUtc) - t);
    }
    return local;
}

std::time_t TimeFromUtcCalendar(std::tm t) {
    return _mkgmtime(&t);
}
