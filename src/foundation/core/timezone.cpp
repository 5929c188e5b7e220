// Local time zone offset from the C library's own tables; the process time zone is
// read, never changed.
#include "foundation/core/timezone.h"

#include <ctime>

int32_t local_utc_offset_minutes() {
  std::time_t now = std::time(nullptr);
  std::tm fields{};
  if (localtime_r(&now, &fields) == nullptr) return 0;
  std::tm asLocal = fields;  // mktime normalises its argument
  std::time_t local = std::mktime(&asLocal);
  std::time_t utc = timegm(&fields);
  if (local == std::time_t(-1) || utc == std::time_t(-1)) return 0;
  return int32_t((utc - local) / 60);
}

uint32_t LocalToUTCTime(uint32_t localSeconds) {
  // Unsigned arithmetic: the stored 32-bit times wrap as the platform's did.
  return localSeconds - uint32_t(60 * local_utc_offset_minutes());
}

int64_t local_utc_offset_seconds_at(int64_t unixSeconds) {
  tzset();
  std::time_t moment = std::time_t(unixSeconds);
  std::tm local{};
  if (!localtime_r(&moment, &local)) return 0;
  return local.tm_gmtoff;
}
