// The user's locale, in place of the platform's current-locale service: an ICU locale id
// read from the environment the way the C library would choose the numeric locale, but
// without ever calling setlocale, so the process's own C locale stays "C". Tests pin a
// locale with the setter so that number and date texts do not depend on the machine.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// LC_ALL, else LC_NUMERIC, else LANG (the first that is set and not empty), with its
// codeset and modifier dropped: "en_AU.UTF-8" gives "en_AU". "C", "POSIX" and an unset
// environment give "en_US". A pinned id, when there is one, wins.
std::string CurrentLocaleID();

// Whether a locale was chosen (pinned, or named by the environment as above): false for
// "C", "POSIX" (with any codeset, as "C.UTF-8") and an unset environment, where the
// program's own defaults stand rather than a user's choice.
bool LocaleIsChosen();

// Pins the locale id; an empty id returns to the environment's.
void SetLocaleID(std::string_view id);

}  // namespace platform
