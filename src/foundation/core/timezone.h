// The local time zone's offset from UTC, for reading date-times written with a zone
// and for converting stored local file times. The offset is that of the present
// moment, whatever the date being converted.
#pragma once

#include <cstdint>

// Minutes east of Greenwich (negative to the west), daylight saving included.
int32_t local_utc_offset_minutes();

// Seconds east of Greenwich in force at a Unix moment, that moment's daylight saving
// included (for a stamp written with a zone).
int64_t local_utc_offset_seconds_at(int64_t unixSeconds);

// The local time in seconds less the present offset.
uint32_t LocalToUTCTime(uint32_t localSeconds);
