// The correction an import asks for: an earlier transaction taken back, deleted when it
// was never posted, cancelled when it is a posted invoice (its payments kept as the
// debtor's overpayments). When the correction cannot be made, the imported transaction is
// deleted again and the reason answered; the importer decides from it what to post.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Runs the correction of target on behalf of the imported transaction; nothing on
// success, else the reason. Either way the lists are told that transactions changed.
std::optional<std::string> PostProcessCorrectingTrans(int32_t target, int32_t imported, const char* description);
// The correction itself, as one database transaction taken back whole when refused.
std::optional<std::string> ProcessCorrectingTrans(int32_t target, int32_t imported, const char* description);
