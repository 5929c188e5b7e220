// A document held in memory for the name, job, reference-number and period tests: names
// with their contacts, jobs and their pending entries, accounts, ledgers, off-ledger
// records, invoices to age and transactions, answering as the document's selections
// would, and recording the session transactions, audit-log entries and notifications the
// services ask for.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "memorydocument.h"
#include "model/ledgers/accounts.h"
#include "model/business/jobs.h"
#include "model/ledgers/ledger.h"
#include "model/business/names.h"
#include "model/ledgers/offledger.h"
#include "model/records/recordqueries.h"
#include "support/pstr.h"

namespace qs_test {

// Answers the record queries from plain vectors, which a test fills directly or through the Add
// helpers, and notes the service calls in counters and lists for the test to inspect afterwards.
// The constructor passes the object to SetRecordQueries and the destructor passes null, so it must
// outlive the code under test, and two alive at once would displace each other. Lookups scan the
// vectors and compare codes read from the records. Callbacks receive the held record itself, so a
// change takes effect at once, with no separate write.
class RecordDocument : public RecordQueries {
 public:
  // The date stands beside the invoice because LockInvoicesAfter filters on it and hands out the
  // invoice part alone.
  struct Invoice {
    tAgeingInvoice invoice;
    tDate date = 0;
  };
  // The person is tied to a name by the code's text alone; nothing checks that such a name was
  // added.
  struct Contact {
    std::string nameCode;
    tContactPerson person = {};
  };
  // PandLSourceAccounts compares this pandl string. AddAccount does not copy it into the record,
  // so the record's own field stays unset.
  struct AccountInfo {
    RecordPtr<CAccount> record;
    std::string pandl;  // for income and expense accounts
  };
  struct LogEntry {
    uint32_t event;
    std::string text1, text2, text3;
  };

  RecordDocument() { SetRecordQueries(this); }
  ~RecordDocument() override { SetRecordQueries(nullptr); }

  // --- Building the document ---
  CName& AddName(const std::string& code) {
    // The vector owns the record. The returned reference is to the record, not to the vector's
    // element, so it stays good when more names are added.
    names.push_back(MakeDetached<CName>());
    CName& name = *names.back();
    name.New();
    name.WCode(P(code));
    return name;
  }
  void AddContact(const std::string& nameCode, int16_t order, int16_t role,
                  const std::string& contact, const std::string& email) {
    Contact c;
    c.nameCode = nameCode;
    c.person.Order = order;
    c.person.Role = role;
    StdToP(contact, c.person.Contact);
    StdToP(email, c.person.Email);
    contacts.push_back(c);
  }
  // Duplicate codes are accepted here on purpose of no check: FindJob then gives the first, while
  // UpdateJob refuses the code altogether.
  CJob& AddJob(const std::string& code, uint16_t status = kJobQuoted) {
    jobs.push_back(MakeDetached<CJob>());
    CJob& job = *jobs.back();
    job.New();
    job.WCode(P(code));
    job.WStatus(status);
    return job;
  }
  CAccount& AddAccount(const std::string& code, uint16_t type,
                       uint16_t system = TwoLetterCode("  "), const std::string& pandl = "") {
    accounts.push_back({MakeDetached<CAccount>(), pandl});
    CAccount& account = *accounts.back().record;
    account.WCode(P(code));
    account.WType(type);
    account.WSystem(system);
    return account;
  }
  CLedger& AddLedger(const std::string& account, const std::string& dept, uint16_t type) {
    ledgers.push_back(MakeDetached<CLedger>());
    CLedger& ledger = *ledgers.back();
    ledger.WCode(P(account));
    ledger.WDept(P(dept));
    ledger.WType(type);
    return ledger;
  }
  // Takes the joined code as RConcat builds it, account and department together, and returns null
  // when no ledger has it.
  CLedger* FindLedger(const std::string& concat) {
    for (auto& ledger : ledgers) {
      Str255 c;
      ledger->RConcat(c);
      if (PToStd(c) == concat) return ledger.get();
    }
    return nullptr;
  }
  // Compares byte for byte, so case matters, and returns the first match or null. The pointer is
  // to the held record.
  CName* FindName(const std::string& code) {
    for (auto& name : names) {
      Str255 c;
      name->RCode(c);
      if (PToStd(c) == code) return name.get();
    }
    return nullptr;
  }
  CJob* FindJob(const std::string& code) {
    for (auto& job : jobs) {
      Str255 c;
      job->RCode(c);
      if (PToStd(c) == code) return job.get();
    }
    return nullptr;
  }

  // --- Names ---
  bool NameCodeExists(ConstStringPtr code) override { return FindName(PToStd(code)) != nullptr; }
  // Sorted afresh on each call, so names added or recoded since the last lookup are seen.
  // Duplicates stay in the list.
  std::vector<std::string> SortedNameCodes() {
    std::vector<std::string> codes;
    for (auto& name : names) {
      Str255 c;
      name->RCode(c);
      codes.push_back(PToStd(c));
    }
    std::sort(codes.begin(), codes.end());
    return codes;
  }
  // rfind at position 0 tests whether the code starts with the prefix. The first hit in sorted
  // order is the least one; without a hit, code is left untouched.
  bool FirstNameCodeWithPrefix(ConstStringPtr prefix, StringPtr code) override {
    for (const std::string& c : SortedNameCodes())
      if (c.rfind(PToStd(prefix), 0) == 0) return StdToP(c, code), true;
    return false;
  }
  // Walks down from the greatest code, the limit included. With AB1, AB5 and AB9, prefix AB and
  // limit AB7, AB9 is passed over and AB5 returned.
  bool GreatestNameCodeWithPrefix(ConstStringPtr prefix, ConstStringPtr limit,
                                  StringPtr code) override {
    std::vector<std::string> codes = SortedNameCodes();
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
      if (it->rfind(PToStd(prefix), 0) == 0 && *it <= PToStd(limit)) return StdToP(*it, code), true;
    return false;
  }
  bool ReadName(ConstStringPtr code, const std::function<void(CName&)>& read) override {
    CName* name = FindName(PToStd(code));
    if (name) read(*name);
    return name != nullptr;
  }
  // Reading already hands out the held record, so an update needs no storing step.
  bool UpdateName(ConstStringPtr code, const std::function<void(CName&)>& change) override {
    return ReadName(code, change);
  }
  // The balance test comes before the change, so a name whose callback clears its balance is still
  // counted.
  int32_t UpdateDebtors(const std::function<void(CName&)>& change) override {
    int32_t count = 0;
    for (auto& name : names)
      if (name->RCustType() == CName::kHasBalance) change(*name), ++count;
    return count;
  }
  bool TransactionNamesCode(ConstStringPtr code) override {
    return std::find(namesInTransactions.begin(), namesInTransactions.end(), PToStd(code)) !=
           namesInTransactions.end();
  }
  std::vector<tContactPerson> ContactsOf(const CName& name, int32_t mask) override {
    Str255 code;
    name.RCode(code);
    std::vector<tContactPerson> found;
    // The role is made unsigned before masking. Role 0x8000 as int16_t is negative and would widen
    // to 0xFFFF8000, matching masks above bit 15 that it does not hold.
    for (const Contact& c : contacts)
      if (c.nameCode == PToStd(code) && (uint16_t(c.person.Role) & mask) != 0)
        found.push_back(c.person);
    // A stable sort keeps contacts of equal Order in the order they were added.
    std::stable_sort(
        found.begin(), found.end(),
        [](const tContactPerson& a, const tContactPerson& b) { return a.Order < b.Order; });
    return found;
  }
  // The list is emptied even when the lock is refused. The date is exclusive: an invoice dated
  // exactly on it is left out. Sorting by name code brings each name's invoices together, in the
  // order added.
  bool LockInvoicesAfter(tDate date, std::vector<tAgeingInvoice>& out) override {
    out.clear();
    if (invoicesLocked) return false;
    for (const Invoice& i : invoices)
      if (i.date > date) out.push_back(i.invoice);
    std::stable_sort(out.begin(), out.end(), [](const tAgeingInvoice& a, const tAgeingInvoice& b) {
      return a.nameCode < b.nameCode;
    });
    locked = true;
    return true;
  }
  // Changes the held invoices, not the copies LockInvoicesAfter gave out. An unknown sequence
  // changes nothing.
  void SetInvoiceAging(uint32_t sequence, int16_t cycle) override {
    for (Invoice& i : invoices)
      if (i.invoice.sequence == sequence) i.invoice.aging = cycle;
  }
  void UnlockInvoices() override { locked = false; }

  // --- Jobs ---
  bool JobCodeExists(ConstStringPtr code) override {
    return FindJob(PToStd(code)) != nullptr || std::find(takenJobCodes.begin(), takenJobCodes.end(),
                                                         PToStd(code)) != takenJobCodes.end();
  }
  bool JobHasPendingEntries(ConstStringPtr code) override {
    return std::find(pendingJobs.begin(), pendingJobs.end(), PToStd(code)) != pendingJobs.end();
  }
  // Exactly one job must have the code, and it must not be lockedJob. When the callback returns
  // false the result is still true and jobWrites stays as it was, but whatever the callback
  // altered remains in the held job.
  bool UpdateJob(ConstStringPtr code, const std::function<bool(CJob&)>& change) override {
    int matches = 0;
    CJob* found = nullptr;
    for (auto& job : jobs) {
      Str255 c;
      job->RCode(c);
      if (PToStd(c) == PToStd(code)) found = job.get(), ++matches;
    }
    if (matches != 1 || PToStd(code) == lockedJob) return false;
    if (change(*found)) ++jobWrites;
    return true;
  }
  // Newest means added last, whatever its code.
  bool NewestJobCode(StringPtr code) override {
    if (jobs.empty()) return false;
    jobs.back()->RCode(code);
    return true;
  }

  // --- Accounts and ledgers ---
  CAccount* FindAccount(const std::string& code) {
    // Unlike the name and job lookups, this returns null when two accounts match, so ReadAccount
    // and UpdateAccount then report failure without calling back.
    CAccount* found = nullptr;
    int matches = 0;
    for (auto& a : accounts) {
      Str255 c;
      a.record->RCode(c);
      if (MatchPStrings(c, P(code)) == 0) found = a.record.get(), ++matches;
    }
    return matches == 1 ? found : nullptr;
  }
  bool ReadAccount(ConstStringPtr code, const std::function<void(CAccount&)>& read) override {
    // A null code counts as not found.
    CAccount* account = code ? FindAccount(PToStd(code)) : nullptr;
    if (account) read(*account);
    return account != nullptr;
  }
  bool UpdateAccount(ConstStringPtr code, const std::function<void(CAccount&)>& change) override {
    return ReadAccount(code, change);
  }
  std::vector<std::string> ProfitAndLossAccounts() override {
    std::vector<std::string> codes;
    for (auto& a : accounts) {
      Str255 c;
      a.record->RCode(c);
      if (a.record->RSystem() == TwoLetterCode("PL")) codes.push_back(PToStd(c));
    }
    return codes;
  }
  std::vector<std::string> PandLSourceAccounts(ConstStringPtr pl) override {
    std::vector<std::string> codes;
    for (auto& a : accounts) {
      Str255 c;
      a.record->RCode(c);
      if (IsProfitAndLossType(a.record->RType()) && a.pandl == PToStd(pl))
        codes.push_back(PToStd(c));
    }
    return codes;
  }
  void ReadLedgersOf(ConstStringPtr account, const std::function<void(CLedger&)>& read) override {
    UpdateLedgersOf(account, read);
  }
  int32_t UpdateLedgersOf(ConstStringPtr account,
                          const std::function<void(CLedger&)>& change) override {
    int32_t count = 0;
    for (auto& ledger : ledgers) {
      Str255 c;
      ledger->RConcat(c);
      // The dash closes the account part: account 400 looks for "400-", which does not begin
      // "4000-WEL".
      if (PToStd(c).rfind(PToStd(account) + "-", 0) == 0) change(*ledger), ++count;
    }
    return count;
  }
  int32_t UpdateAllLedgers(const std::function<void(CLedger&)>& change) override {
    for (auto& ledger : ledgers) change(*ledger);
    return int32_t(ledgers.size());
  }
  int32_t UpdateAllOffLedgers(const std::function<void(COffLedger&)>& change) override {
    for (auto& record : offLedgers) change(*record);
    return int32_t(offLedgers.size());
  }
  int32_t CountLedgersAndOffLedgers() override {
    return int32_t(ledgers.size() + offLedgers.size());
  }

  // --- Transactions ---
  std::vector<tReferenceUse> TransactionsFrom(uint32_t from) override {
    std::vector<tReferenceUse> found;
    // Newest first. With five transactions and from 4, i runs 5, 4 and yields sequences 5 and 4.
    // Raising from to at least 1 matters because i is unsigned: a bound of 0 would never end the
    // loop.
    for (std::size_t i = transactions.size(); i >= std::max<uint32_t>(from, 1); --i)
      found.push_back(transactions[i - 1]);
    return found;
  }
  // The period is inclusive, and recurring transactions are held back whatever their period.
  std::vector<tPurgeCandidate> TransactionsUpTo(tPeriod p) override {
    std::vector<tPurgeCandidate> found;
    for (const tPurgeCandidate& t : purgeable)
      if (t.period <= p && t.recurring == 0) found.push_back(t);
    return found;
  }
  std::vector<uint32_t> NegativePaymentCashTransactions() override { return negativePaymentCash; }
  // The sequence is recorded even when purgeable does not hold it; the transactions vector is not
  // touched.
  void DeleteTransaction(uint32_t sequence) override {
    deleted.push_back(sequence);
    purgeable.erase(
        std::remove_if(purgeable.begin(), purgeable.end(),
                       [&](const tPurgeCandidate& t) { return t.sequence == sequence; }),
        purgeable.end());
  }

  // --- Document services ---
  int32_t BeginSessionTransaction(int16_t kind) override {
    sessions.push_back(kind);
    ++openSessions;
    // The first session gets 1, the next 2. Ending one ignores the number and lowers openSessions,
    // so balanced calls bring that back to 0.
    return int32_t(sessions.size());
  }
  void EndSessionTransaction(int32_t) override { --openSessions; }
  void JournalGlobals() override { ++globalsJournalled; }
  void JournalPeriods() override { ++periodsJournalled; }
  void WriteYearNames() override { ++yearNameWrites; }
  void AuditLog(uint32_t event, const std::string& t1, const std::string& t2,
                const std::string& t3) override {
    log.push_back({event, t1, t2, t3});
  }
  void FilesChanged(const std::vector<int32_t>& tables) override { notified.push_back(tables); }
  int32_t CreateRecurringTransactions() override { return recurringDue; }
  // The proposed date and name are recorded before the answer, so a refused dialog leaves them to
  // inspect too. The end date is never altered, and the year name only on acceptance with an
  // answer set.
  bool AskNewPeriod(tDate& endDate, StringPtr yearName) override {
    ++dialogs;
    dialogEndDate = endDate;
    dialogYearName = PToStd(yearName);
    if (!acceptDialog) return false;
    if (!answerYearName.empty()) StdToP(answerYearName, yearName);
    return true;
  }

  std::vector<RecordPtr<CName>> names;
  std::vector<Contact> contacts;
  std::vector<std::string> namesInTransactions;
  std::vector<Invoice> invoices;
  // Set by a test to make LockInvoicesAfter fail; the separate locked flag shows whether a
  // successful lock is still held.
  bool invoicesLocked = false;
  bool locked = false;
  std::vector<RecordPtr<CJob>> jobs;
  std::vector<std::string> pendingJobs;
  std::vector<std::string> takenJobCodes;  // codes taken by jobs the test does not hold
  // The code UpdateJob refuses, as though the job were in use elsewhere.
  std::string lockedJob;
  int jobWrites = 0;
  std::vector<AccountInfo> accounts;
  std::vector<RecordPtr<CLedger>> ledgers;
  std::vector<RecordPtr<COffLedger>> offLedgers;
  std::vector<tReferenceUse> transactions;  // sequence number i + 1 at index i
  std::vector<tPurgeCandidate> purgeable;
  std::vector<uint32_t> negativePaymentCash;
  std::vector<uint32_t> deleted;
  // Kinds in the order begun; ending a session removes nothing.
  std::vector<int16_t> sessions;
  int openSessions = 0;
  int globalsJournalled = 0;
  int periodsJournalled = 0;
  int yearNameWrites = 0;
  std::vector<LogEntry> log;
  std::vector<std::vector<int32_t>> notified;
  int32_t recurringDue = 0;
  int dialogs = 0;
  bool acceptDialog = true;
  std::string answerYearName;
  tDate dialogEndDate = 0;
  std::string dialogYearName;
};

}  // namespace qs_test
