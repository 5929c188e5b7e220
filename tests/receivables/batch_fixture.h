// What the batch receipt tests share: a batch list of entries and an allocation.
#pragma once

#include <string>
#include <vector>

#include "foundation/core/objects.h"
#include "posting/engine/tempchqinfo.h"
#include "receivables/minireceipt_fixture.h"

namespace qs_test {

// A batch list of entries, disposed with the scope.
class BatchList {
 public:
  BatchList() : list(new CList) { list->IList(); }
  // The list holds only pointers to entries made in Add, so the entries are disposed while it can
  // still reach them.
  ~BatchList() {
    list->DisposeItems();
    list->Dispose();
  }
  // A copy would share the pointer and dispose the same list twice.
  BatchList(const BatchList&) = delete;
  BatchList& operator=(const BatchList&) = delete;

  // The list keeps ownership of the returned entry; callers use the pointer to set more fields,
  // such as overpaymentSlot, before recording.
  CTempChqInfo* Add(const std::string& reference, const std::string& name, double gross,
                    const std::vector<tChqAllocation>& allocations = {}, const std::string& currency = "") {
    auto* entry = new CTempChqInfo;
    entry->ITempChqInfo();
    StdToP(reference, entry->reference);
    StdToP(name, entry->nameCode);
    StdToP(currency, entry->currency);
    entry->WGross(gross);
    entry->date = CurrentDate();
    for (const tChqAllocation& one : allocations)
      entry->AddAllocation(one.invoice, CTempChqInfo::AmountOf(one), one.writeOff, one.discount);
    list->Append(entry);
    return entry;
  }
  CList* list;
};

inline tChqAllocation Pays(uint32_t invoice, double amount, bool writeOff = false, bool discount = false) {
  tChqAllocation one;
  one.invoice = int32_t(invoice);
  // The amount is converted to the allocation's own number format, which is why readers go through
  // CTempChqInfo::AmountOf.
  Num2Fi48(amount, one.amount);
  one.writeOff = writeOff;
  one.discount = discount;
  return one;
}

}  // namespace qs_test
