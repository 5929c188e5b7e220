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

// "language_TERRITORY.codeset@modifier" to "language_TERRITORY"; the C locale is en_US.
std::string ICULocaleID(std::string_view posix) {
  std::string_view id = posix.substr(0, posix.find_first_of(".@"));
  if (id.empty() || id == "C" || id == "POSIX") return "en_US";
  return std::string(id);
}

}  // namespace

std::string CurrentLocaleID() {
  {
    std::lock_guard lock(pinnedMutex);
    if (!pinnedID.empty()) return ICULocaleID(pinnedID);
  }
  const char* value = FirstSetVariable();
  return ICULocaleID(value ? value : "");
}

void SetLocaleID(std::string_view id) {
  std::lock_guard lock(pinnedMutex);
  pinnedID = id;
}

}  // namespace platform
