// Joins between selections and the lock groups built from them: the join paths that
// lead from a record to the records an operation on it also changes.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

class CSelection;
class CXList;

// One step of a join path: from a field of the current table to a field of another.
struct tJoinJump {
  uint8_t fromField;
  uint8_t toTable;
  uint8_t toField;
};

enum tLockTableIndex : int16_t {
  kCancellationLocks = 0,  // a payment with its payment links and the invoices it pays
  kQuoteLocks = 1,         // a quote with the jobs named on its lines
};

// Adjusts a code taken from one table's field before it is sought in another: account
// codes with a department match any department in Detail, lose the department in
// Account, and an account's own code matches the codes that start with it. The last
// argument is unused.
void Fix_Acct_Code(unsigned char* code, int16_t fromTable, int16_t toTable, int16_t fromField, int16_t);

// A new selection at the end of the path from `from` (which is not changed); the caller
// owns it.
CSelection* Join(CSelection* from, const tJoinJump* path, int16_t jumps);

// Locks the selection and every selection of its lock group, all or nothing: a list of
// the locked group selections (owned by the caller), or null with nothing left locked.
CXList* TryGetLocks(CSelection* selection, tLockTableIndex index);
