// The empty document's answers, in force while no document binds its own: no records,
// nothing to change, the open document's session journal (if any), and a new-period
// dialog that accepts what it is given.
#include "model/records/recordqueries.h"

#include "database/session.h"
#include "model/business/names.h"

namespace {

// The base class itself, not a subclass: it holds no data, so one shared instance can answer every
// caller.
RecordQueries gNoDocumentRecords;
// Borrowed, not owned: nothing here deletes it. Null selects the fallback object above.
RecordQueries* gBoundRecordQueries = nullptr;

}  // namespace

bool RecordQueries::NameCodeExists(ConstStringPtr) {
  return false;
}
// The prefix is ignored. Zeroing the length byte leaves a valid empty Pascal string, so a caller
// that reads code despite the false result finds no stale text.
bool RecordQueries::FirstNameCodeWithPrefix(ConstStringPtr, StringPtr code) {
  code[0] = 0;
  return false;
}
bool RecordQueries::GreatestNameCodeWithPrefix(ConstStringPtr, ConstStringPtr, StringPtr code) {
  code[0] = 0;
  return false;
}
bool RecordQueries::ReadName(ConstStringPtr, const std::function<void(CName&)>&) {
  return false;
}
// The callback is not run, so whatever a caller expects it to set keeps its earlier value; false
// is the only sign of that.
bool RecordQueries::UpdateName(ConstStringPtr, const std::function<void(CName&)>&) {
  return false;
}
int32_t RecordQueries::UpdateDebtors(const std::function<void(CName&)>&) {
  return 0;
}
bool RecordQueries::TransactionNamesCode(ConstStringPtr) {
  return false;
}
std::vector<tContactPerson> RecordQueries::ContactsOf(const CName&, int32_t) {
  return {};
}
// True means the lock was not refused: with no invoices there is nothing to lock. Clearing the
// vector drops entries left from an earlier call, so a loop over it does nothing.
bool RecordQueries::LockInvoicesAfter(tDate, std::vector<tAgeingInvoice>& invoices) {
  invoices.clear();
  return true;
}
void RecordQueries::SetInvoiceAging(uint32_t, int16_t) {}
void RecordQueries::UnlockInvoices() {}

bool RecordQueries::JobCodeExists(ConstStringPtr) {
  return false;
}
bool RecordQueries::JobHasPendingEntries(ConstStringPtr) {
  return false;
}
bool RecordQueries::UpdateJob(ConstStringPtr, const std::function<bool(CJob&)>&) {
  return false;
}
bool RecordQueries::NewestJobCode(StringPtr code) {
  code[0] = 0;
  return false;
}

bool RecordQueries::ReadAccount(ConstStringPtr, const std::function<void(CAccount&)>&) {
  return false;
}
bool RecordQueries::UpdateAccount(ConstStringPtr, const std::function<void(CAccount&)>&) {
  return false;
}
std::vector<std::string> RecordQueries::ProfitAndLossAccounts() {
  return {};
}
std::vector<std::string> RecordQueries::PandLSourceAccounts(ConstStringPtr) {
  return {};
}
void RecordQueries::ReadLedgersOf(ConstStringPtr, const std::function<void(CLedger&)>&) {}
int32_t RecordQueries::UpdateLedgersOf(ConstStringPtr, const std::function<void(CLedger&)>&) {
  return 0;
}

int32_t RecordQueries::UpdateAllLedgers(const std::function<void(CLedger&)>&) {
  return 0;
}
int32_t RecordQueries::UpdateAllOffLedgers(const std::function<void(COffLedger&)>&) {
  return 0;
}
int32_t RecordQueries::CountLedgersAndOffLedgers() {
  return 0;
}

std::vector<tReferenceUse> RecordQueries::TransactionsFrom(uint32_t) {
  return {};
}
std::vector<tPurgeCandidate> RecordQueries::TransactionsUpTo(tPeriod) {
  return {};
}
std::vector<uint32_t> RecordQueries::NegativePaymentCashTransactions() {
  return {};
}
void RecordQueries::DeleteTransaction(uint32_t) {}

// The kind is cast to the session's enumeration without a range check. The result is the reference
// to hand to EndSessionTransaction once the changes are done.
int32_t RecordQueries::BeginSessionTransaction(int16_t kind) {
  return CSession::SessionBeginTransaction(tDBTransaction(kind));
}
void RecordQueries::EndSessionTransaction(int32_t reference) {
  CSession::SessionEndTransaction(reference);
}
void RecordQueries::JournalGlobals() {
  CSession::WriteGlobals(kDocGlobalsArea);
}
void RecordQueries::JournalPeriods() {
  CSession::WriteGlobals(kPeriodsArea);
}
void RecordQueries::WriteYearNames() {}
void (*gRecordAuditLog)(uint32_t, const std::string&, const std::string&, const std::string&) = nullptr;

// The hook is tested on each call, so it can be installed or removed at run time.
void RecordQueries::AuditLog(uint32_t event, const std::string& text1, const std::string& text2,
                             const std::string& text3) {
  if (gRecordAuditLog != nullptr) gRecordAuditLog(event, text1, text2, text3);
}
void RecordQueries::FilesChanged(const std::vector<int32_t>&) {}
RecordQueryHooks gRecordQueryHooks;

int32_t RecordQueries::CreateRecurringTransactions() {
  return gRecordQueryHooks.createRecurringTransactions ? gRecordQueryHooks.createRecurringTransactions() : 0;
}
// With no hook, endDate and yearName keep the values the caller proposed, and true lets the caller
// go on with them.
bool RecordQueries::AskNewPeriod(tDate& endDate, StringPtr yearName) {
  return gRecordQueryHooks.askNewPeriod ? gRecordQueryHooks.askNewPeriod(endDate, yearName) : true;
}

// The binding is looked up on each call, so a reference kept across SetRecordQueries may still
// point to the earlier object.
RecordQueries& Records() {
  return gBoundRecordQueries ? *gBoundRecordQueries : gNoDocumentRecords;
}

// Replaces the binding without deleting the old object. The bound object must outlive its binding:
// pass null or another object before destroying it.
void SetRecordQueries(RecordQueries* queries) {
  gBoundRecordQueries = queries;
}
