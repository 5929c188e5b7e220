// Locale id from the environment, or the one a test pinned.
#include "platform/locale.h"

#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

std::mutex pinnedMutex;
std::string pinnedID;

const char* FirstSetVariable() {
  for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return nullptr;
}

std::string_view WithoutCodeset(std::string_view posix) { return posix.substr(0, posix.find_first_of(".@")); }

bool IsCLocale(std::string_view id) { return id.empty() || id == "C" || id == "POSIX"; }

// "language_TERRITORY.codeset@modifier" to "language_TERRITORY"; the C locale is en_US.
std::string ICULocaleID(std::string_view posix) {
  std::string_view id = WithoutCodeset(posix);
  if (IsCLocale(id)) return "en_US";
  return std::string(id);
}

// The pinned id, else the environment's.
std::string ChosenID() {
  {
    std::lock_guard lock(pinnedMutex);
    if (!pinnedID.empty()) return pinnedID;
  }
  const char* value = FirstSetVariable();
  return value ? value : "";
}

}  // namespace

std::string CurrentLocaleID() { return ICULocaleID(ChosenID()); }

bool LocaleIsChosen() { return !IsCLocale(WithoutCodeset(ChosenID())); }

void SetLocaleID(std::string_view id) {
  std::lock_guard lock(pinnedMutex);
  pinnedID = id;
}

}  // namespace platform
