// Every debtor's terms set in one abortable database operation: each debtor is read with
// its lock and written in turn, and the first refused lock, unreadable name or refused
// write puts back every name already written, so the Names file is never left half done.
#include "app/document/debtorterms.h"

#include "database/selection.h"
#include "database/session.h"
#include "model/business/names.h"
#include "schema/schema.h"

namespace {

constexpr int16_t kDebtor = 2;

}  // namespace

DebtorTermsResult ApplyTermsToAllDebtors(int16_t terms, int32_t* applied) {
  if (applied) *applied = 0;
  CSelection* selection = CSelection::New(kNameFile, "terms");
  auto* name = new CName;
  name->IRecord(selection);
  selection->AllRecords();
  DebtorTermsResult result = DebtorTermsResult::kApplied;
  int32_t count = 0;
  {
    StAbortableTransaction operation(kTransChangePreferences);
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      name->Read();
      if (name->ReadError() != noErr) {
        result = DebtorTermsResult::kUnreadable;
        break;
      }
      if (name->RCustType() != kDebtor) continue;
      if (!name->TryReadWithLock()) {
        result = name->ReadError() != noErr ? DebtorTermsResult::kUnreadable
                                            : DebtorTermsResult::kLocked;
        break;
      }
      name->WDebtorTerms(terms);
      OSErr written = selection->WriteRecord(name->ImageBuffer());
      name->Unlock();
      if (written != noErr) {
        result = DebtorTermsResult::kUnreadable;
        break;
      }
      ++count;
    }
    if (result == DebtorTermsResult::kApplied) operation.Commit();
  }
  name->Dispose();
  selection->Dispose();
  if (applied && result == DebtorTermsResult::kApplied) *applied = count;
  return result;
}
