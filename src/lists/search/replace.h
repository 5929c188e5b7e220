// Setting one field of every record of a selection to a formula's value, and totalling or
// joining a formula over a selection.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

class CNameTable;
class CSelection;

// Results of DoReplace.
enum : int32_t {
  kReplaceDone = 0,
  kReplaceDeclined = -1,
  kReplaceLocked = -2,
  kReplaceRefused = -3,
  kReplaceFormulaFailed = 30,
};

// Sets `field` of every record of `sel` to the value of `formula`, in journalled batches;
// `count` receives the records changed (those changed before a failure stay changed).
int32_t DoReplace(int16_t field, ConstStringPtr formula, CSelection* sel, bool related, bool quiet,
                  int32_t* count);
// The formula's numeric value added over `sel`'s records; true with 0 for an empty one.
bool DoSum(ConstStringPtr formula, CSelection* sel, double* total, CNameTable* nameTable);
// The formula's texts over the first `maximum` records of `sel`, the separator between the
// non-empty ones; `out` holds at most 255 characters.
bool DoConcat(ConstStringPtr formula, CSelection* sel, StringPtr out, int32_t maximum, ConstStringPtr separator,
              bool rowCache);

// Points the expression language's ReplaceField at DoReplace (quiet). The program does it
// once at start.
void InstallFindAndReplace();

// Where a replacement stands, for a test that ends the process there: "write" after a
// record was written, "batch" before a batch's operation ends, "between" after it ended.
extern void (*gReplaceCrashPoint)(const char* where);
// The longest a batch of changes runs before its operation is ended (milliseconds).
inline constexpr double kReplaceBatchMilliseconds = 200;
