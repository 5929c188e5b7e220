// The statement's invoice locks before its commit, and the accounts of its marks.
#include "banking/statement/prelock.h"

#include <cmath>

#include "banking/statement/statementline.h"
#include "foundation/core/alerts.h"
#include "foundation/core/objects.h"
#include "posting/engine/tempchqinfo.h"
#include "receivables/allocation/distributedlock.h"
#include "receivables/batch/receiveconf.h"

namespace {
// An amount closer to zero than this pays nothing: 0.00005 is passed over, 0.0001 is locked.
constexpr double kLockZero = 0.0001;
}  // namespace

// Locks are taken first and the accounts asked for last, so a refused lock never brings up the
// confirmation. After a false answer the caller has to release the locks, whichever step gave it.
bool GetControlAccountsAndPreLockInvoices(CList* lines, MDistributedLock& holder) {
  bool writeOffs = false, discounts = false;
  for (int32_t n = 1; lines && n <= lines->GetNumItems(); ++n) {
    auto* line = dynamic_cast<CStatementLine*>(lines->NthItem(n));
    if (!line || !line->allocation) continue;
    for (const tChqAllocation& entry : line->allocation->Allocations()) {
      const bool marked = entry.writeOff || entry.discount;
      // A marked entry is locked even when its amount is 0, because the mark alone makes it count.
      if (std::fabs(CTempChqInfo::AmountOf(entry)) < kLockZero && !marked) continue;
      if (!holder.TryLockTransactionForReceipting(entry.invoice)) {
        SimpleAlert(kInvoiceInUseText, "", 2);
        return false;
      }
      writeOffs = writeOffs || entry.writeOff;
      discounts = discounts || entry.discount;
    }
  }
  if (!writeOffs && !discounts) return true;
  const int16_t flags = int16_t((writeOffs ? CReceiveConfSimple::kWriteOffs : 0) |
                                (discounts ? CReceiveConfSimple::kDiscounts : 0));
  return RunReceiveConfSimple(flags);
}
