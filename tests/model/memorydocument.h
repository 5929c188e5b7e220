// A document held in memory for the ledger and currency tests: accounts, ledgers,
// currency records and posted detail lines in plain vectors, answering the questions
// the services ask of the document as its selections would.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "model/document/documentqueries.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/offledger.h"
#include "model/records/record.h"

namespace qs_test {

// Record objects are ended by Dispose.
template <typename Record>
struct DisposeRecord {
  void operator()(Record* record) const { record->Dispose(); }
};
template <typename Record>
using RecordPtr = std::unique_ptr<Record, DisposeRecord<Record>>;

// The null selection leaves the record outside any document, so its fields live only in memory.
// Ownership passes to the caller through RecordPtr.
template <typename Record>
RecordPtr<Record> MakeDetached() {
  RecordPtr<Record> record(new Record);
  record->IRecord(nullptr);
  return record;
}

// Installs itself as the global query object for its lifetime. The destructor sets null rather
// than an earlier object, so keep one instance alive at a time.
class MemoryDocument : public DocumentQueries {
 public:
  struct Account {
    std::string code;
    uint16_t type;
    std::string pandl;
    std::string currency;
    uint16_t system;
  };
  struct DetailLine {
    std::string concat;
    tPeriod period;
    double debit;
    double credit;
    bool posted;
  };

  MemoryDocument() { SetDocumentQueries(this); }
  ~MemoryDocument() override { SetDocumentQueries(nullptr); }

  // The returned reference points at a heap object owned by the vector's pointer, so it stays
  // valid when later additions make the vector grow.
  CLedger& AddLedger(const std::string& account, const std::string& dept, uint16_t type,
                     uint16_t system = TwoLetterCode("  ")) {
    ledgers.push_back(MakeDetached<CLedger>());
    CLedger& ledger = *ledgers.back();
    Str255 text;
    StdToP(account, text);
    ledger.WCode(text);
    StdToP(dept, text);
    ledger.WDept(text);
    ledger.WType(type);
    ledger.WSystem(system);
    return ledger;
  }

  // Both kind and name must be filled, because ForEachCurrency compares both before it visits a
  // record.
  COffLedger& AddCurrency(const std::string& code) {
    currencies.push_back(MakeDetached<COffLedger>());
    COffLedger& record = *currencies.back();
    record.SetText(COffLedger::kKind, std::string_view("CUR"));
    record.SetText(COffLedger::kName, std::string_view(code));
    return record;
  }

  // Joins accounts to ledgers by account code, in account order and then ledger order. The visitor
  // receives the type held in the account entry, not the one stored in the ledger; an account
  // entered twice has its ledgers visited twice.
  void ForEachPandLSource(ConstStringPtr plAccount,
                          const std::function<void(uint16_t, CLedger&)>& visit) override {
    for (const Account& account : accounts) {
      if (account.pandl != PToStd(plAccount)) continue;
      for (auto& ledger : ledgers) {
        Str255 code;
        ledger->RCode(code);
        if (PToStd(code) == account.code) visit(account.type, *ledger);
      }
    }
  }

  // Picks the smallest concat by plain string comparison, whatever the insertion order: "100B"
  // followed by "100A" answers "100A". An empty first means nothing found yet, so no match gives
  // an empty answer.
  void FirstLedgerOf(ConstStringPtr account, StringPtr concat) override {
    std::string first;
    for (auto& ledger : ledgers) {
      Str255 code, text;
      ledger->RCode(code);
      ledger->RConcat(text);
      if (PToStd(code) == PToStd(account) && (first.empty() || PToStd(text) < first))
        first = PToStd(text);
    }
    StdToP(first, concat);
  }

  // Net movement is debits less credits, so a debit of 30 and a credit of 10 give 20. Unposted
  // lines count only when anyStatus is set.
  double PostedMovement(ConstStringPtr concat, tPeriod p, bool anyStatus) override {
    double movement = 0;
    for (const DetailLine& line : lines)
      if (line.concat == PToStd(concat) && line.period == p && (line.posted || anyStatus))
        movement += line.debit - line.credit;
    return movement;
  }

  void ForEachCurrency(ConstStringPtr code,
                       const std::function<void(COffLedger&)>& visit) override {
    for (auto& record : currencies) {
      Str255 kind, name;
      record->RKind(kind);
      record->RName(name);
      if (MatchPStrings(kind, kCurrencyKind) == 0 && MatchPStrings(name, code) == 0) visit(*record);
    }
  }

  // ForEachCurrency cannot be stopped early, so the flag confines the change to the first match.
  // With no match, change is never called and the result is false.
  bool UpdateCurrency(ConstStringPtr code,
                      const std::function<void(COffLedger&)>& change) override {
    bool found = false;
    ForEachCurrency(code, [&](COffLedger& record) {
      if (!found) change(record);
      found = true;
    });
    return found;
  }

  void AccountCurrency(ConstStringPtr account, StringPtr currency) override {
    // A zero length byte makes the answer empty if no account matches. The loop runs to the end,
    // so the last of several entries with one code decides.
    currency[0] = 0;
    for (const Account& a : accounts)
      if (a.code == PToStd(account)) StdToP(a.currency, currency);
  }

  // The first match in vector order wins, so the order in which a test fills accounts matters. The
  // account must carry the system code BK as well as the currency.
  void FirstBankAccountIn(ConstStringPtr currency, StringPtr account) override {
    account[0] = 0;
    for (const Account& a : accounts) {
      if (a.currency == PToStd(currency) && a.system == TwoLetterCode("BK")) {
        StdToP(a.code, account);
        return;
      }
    }
  }

  bool CurrencyInUse(ConstStringPtr currency) override {
    for (const Account& a : accounts)
      if (a.currency == PToStd(currency)) return true;
    return false;
  }

  std::vector<Account> accounts;
  std::vector<RecordPtr<CLedger>> ledgers;
  std::vector<RecordPtr<COffLedger>> currencies;
  std::vector<DetailLine> lines;
};

}  // namespace qs_test
