#pragma once
// Calendar conversions whose thread-safe forms the systems name differently.

#include <ctime>

// The local calendar time of `t`; `utcOffsetSeconds` (when given) receives how
// far local time is ahead of UTC then, daylight saving included.
std::tm LocalCalendarTime(std::time_t t, long* utcOffsetSeconds = nullptr);

// Seconds since the epoch of a calendar time read as UTC (fields out of range
// are carried over, as mktime does for local time).
std::time_t TimeFromUtcCalendar(std::tm t);
