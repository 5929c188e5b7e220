// The empty document's answers, in force while no document binds its own.
#include "model/document/documentqueries.h"

namespace {

// The answers are harmless but well defined: visitors are not called, text results become the
// empty string, sums are 0 and tests are false. Queries chooses between the bound object and this
// shared instance at each call, so callers need no null test.
DocumentQueries gNoDocument;
DocumentQueries* gBound = nullptr;

}  // namespace

void DocumentQueries::ForEachPandLSource(ConstStringPtr,
                                         const std::function<void(uint16_t, CLedger&)>&) {}

double DocumentQueries::PostedMovement(ConstStringPtr, tPeriod, bool) { return 0; }

void DocumentQueries::FirstLedgerOf(ConstStringPtr, StringPtr concat) { concat[0] = 0; }

void DocumentQueries::ForEachCurrency(ConstStringPtr, const std::function<void(COffLedger&)>&) {}

bool DocumentQueries::UpdateCurrency(ConstStringPtr, const std::function<void(COffLedger&)>&) {
  return false;
}

void DocumentQueries::AccountCurrency(ConstStringPtr, StringPtr currency) { currency[0] = 0; }

void DocumentQueries::FirstBankAccountIn(ConstStringPtr, StringPtr account) { account[0] = 0; }

bool DocumentQueries::CurrencyInUse(ConstStringPtr) { return false; }

DocumentQueries& Queries() { return gBound ? *gBound : gNoDocument; }

// Only the pointer is kept, so the bound object must live until another one or null is bound.
void SetDocumentQueries(DocumentQueries* queries) { gBound = queries; }
