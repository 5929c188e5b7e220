// A sound book for the ledger and transaction checks, on a real document: a chart whose
// profit-and-loss accounts all close into the document's P&L account, a foreign-currency
// account with its delta ledger, debtors and creditors; and the small changes the tests
// make to it (a record rewritten, a ledger, a Payments record, a department group added)
// each as one change of the session journal.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "addrecord.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/ledgers/ledger.h"
#include "model/transactions/payments.h"
#include "model/business/names.h"
#include "model/business/servicerecords.h"
#include "model/transactions/transaction.h"
#include "posting/oracles.h"
#include "posting/posting_fixture.h"
#include "support/pstr.h"

namespace qs_test {

class IntegrityFixture : public PostingFixture {
 protected:
  void SetUp() override {
    PostingFixture::SetUp();
    MakeChart(&book);
    current = gPeriods.CurrentPeriod();
  }

  // A new document in place of the open one, with the chart.
  void Fresh() {
    TearDown();
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path("")))
      std::filesystem::remove_all(entry.path());
    book = Book();
    made = 0;
    SetUp();
  }

  // The chart and the names, no transactions.
  static void MakeChart(Book* book) {
    const uint16_t BK = TwoLetterCode("BK"), AR = TwoLetterCode("AR"), AP = TwoLetterCode("AP"),
                   PL = TwoLetterCode("PL");
    AddAccount("1000", TwoLetterCode("CA"), BK, "", book);
    AddAccount("1100", TwoLetterCode("CA"), AR, "", book);
    AddAccount("2100", TwoLetterCode("CL"), AP, "", book);
    AddAccount("3000", TwoLetterCode("EQ"), PL, "", book);
    AddAccount("3100", TwoLetterCode("EQ"), 0, "", book);
    AddAccount("4000", TwoLetterCode("SA"), 0, "3000", book);
    AddAccount("4500", TwoLetterCode("IN"), 0, "3000", book);
    AddAccount("5000", TwoLetterCode("CS"), 0, "3000", book);
    AddAccount("6000", TwoLetterCode("EX"), 0, "3000", book);
    AddAccount("1200", TwoLetterCode("CA"), 0, "", book);
    SetAccountCurrency("1200", "USD");
    AddLedger("1200", "~~DEL", TwoLetterCode("CA"), 0);
    for (const char* d : {"D0", "D1", "D2", "D3"}) AddName(d, 2, 0);
    for (const char* c : {"C0", "C1", "C2"}) AddName(c, 0, 2);
    AddName("X0", 0, 0);
  }

  static void SetAccountCurrency(const std::string& code, const std::string& currency) {
    Change<CAccount>(kAccountFile, CAccount::kCode, code, [&](CAccount& a) { a.SetText(CAccount::kCurrency, P(currency)); });
  }
  static uint32_t AddLedger(const std::string& code, const std::string& dept, uint16_t type, uint16_t system) {
    return AddRecord<CLedger>(kLedgerFile, [&](CLedger& ledger) {
      ledger.WCode(P(code));
      ledger.WDept(P(dept));
      ledger.WType(type);
      ledger.WSystem(system);
    });
  }

  // Rewrites the first record whose text field equals the text (or, with field 1, whose
  // sequence number is the number the text spells); false when there is none.
  template <class Record>
  static bool Change(int16_t table, int16_t field, const std::string& text, const std::function<void(Record&)>& change) {
    StSessionTransaction operation(46);
    CSelection* selection = CSelection::New(table, "");
    auto* record = new Record;
    record->IRecord(selection);
    selection->AllRecords();
    bool found = false;
    for (selection->FirstRecord(); !selection->EndSelection() && !found; selection->NextRecord()) {
      record->Read();
      Str255 value;
      if (field == 1) {
        found = std::to_string(selection->SequenceNumber()) == text;
      } else {
        record->Fetch(field, value);
        found = PToStd(value) == text;
      }
      if (!found) continue;
      record->ReadWithLock();
      change(*record);
      record->WriteCombined();
      record->Unlock();
      break;
    }
    record->Dispose();
    selection->Dispose();
    return found;
  }
  static bool ChangeLedger(const std::string& concat, const std::function<void(CLedger&)>& change) {
    return Change<CLedger>(kLedgerFile, CLedger::kConcat, concat, change);
  }
  static bool ChangeName(const std::string& code, const std::function<void(CName&)>& change) {
    return Change<CName>(kNameFile, CName::kCode, code, change);
  }
  static bool ChangeTransaction(uint32_t sequence, const std::function<void(CTransaction&)>& change) {
    return Change<CTransaction>(kTransactionFile, 1, std::to_string(sequence), change);
  }
  // The transaction's detail line to the ledger (Concat); false when it has none. The
  // line's sequence number goes to *sequence when given.
  static bool ChangeLine(uint32_t parent, const std::string& concat, const std::function<void(CDetail&)>& change,
                         uint32_t* sequence = nullptr) {
    StSessionTransaction operation(46);
    CSelection* selection = CSelection::New(kDetailFile, "");
    auto* line = new CDetail;
    line->IRecord(selection);
    selection->Search(kSearchNew, CDetail::kParentSeq, kRelEqual, int32_t(parent));
    bool found = false;
    for (selection->FirstRecord(); !selection->EndSelection() && !found; selection->NextRecord()) {
      line->Read();
      Str255 key;
      line->RConcatKey(key);
      if (PToStd(key) != concat) continue;
      found = true;
      if (sequence) *sequence = selection->SequenceNumber();
      line->ReadWithLock();
      change(*line);
      line->WriteCombined();
      line->Unlock();
      break;
    }
    line->Dispose();
    selection->Dispose();
    return found;
  }
  static std::string PeriodText(tPeriod p) {
    Str255 name;
    gPeriods.LongName(p, name);
    return std::to_string(p) + " = " + PToStd(name);
  }
  static uint32_t NameSequence(const std::string& code) {
    uint32_t sequence = 0;
    CSelection* selection = CSelection::New(kNameFile, "");
    selection->AllRecords();
    auto* name = new CName;
    name->IRecord(selection);
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      name->Read();
      Str255 p;
      name->RCode(p);
      if (PToStd(p) == code) sequence = selection->SequenceNumber();
    }
    name->Dispose();
    selection->Dispose();
    return sequence;
  }
  static uint32_t AddPayment(int32_t invoice, int32_t cash, double amount) {
    return AddRecord<CPayment>(kPaymentsFile, [&](CPayment& p) {
      p.WInvoice(invoice);
      p.WCash(cash);
      p.WGross(amount);
    });
  }

  // Posts the transactions; true when all were.
  static bool Post(const std::vector<uint32_t>& sequences) {
    CSelection* selection = SelectTransactions(sequences);
    const bool all = PostTransactions(selection, 0, -1);
    selection->Dispose();
    return all;
  }
  uint32_t Sale(const std::string& name, double amount, tPeriod period = 0) {
    if (period == 0) period = current;
    return AddTransaction("S" + std::to_string(++made), "DI", period, name, "1100", amount,
                          {{"1100-", period, amount, 0}, {"4000-", period, 0, amount}});
  }
  uint32_t Purchase(const std::string& name, double amount, tPeriod period = 0) {
    if (period == 0) period = current;
    return AddTransaction("P" + std::to_string(++made), "CI", period, name, "2100", amount,
                          {{"2100-", period, 0, amount}, {"6000-", period, amount, 0}});
  }
  uint32_t Receipt(const std::string& name, double amount, tPeriod period = 0) {
    if (period == 0) period = current;
    return AddTransaction("R" + std::to_string(++made), "CR", period, name, "1000", amount,
                          {{"1000-", period, amount, 0}, {"1100-", period, 0, amount}});
  }

  // Public for the tables of cases.
 public:
  Book book;
  tPeriod current = 0;
  int made = 0;
};

}  // namespace qs_test
