// A book for the reconciliation window's tests: the generated book with the bank 1000 in
// departments A and B, the foreign bank 1010 with its "~~DEL" ledger, and lines on them of
// every kind a reconciliation must sort out (posted, unposted, held, orders and quotes,
// dated after the statement, in a later period). The window opens headless over the block.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/scripted_runloop.h"
#include "app/windows/windowfactory.h"
#include "banking/bankrec/bankrec5.h"
#include "banking/bankrec/bankrecitem.h"
#include "banking/bankrec/statementlist.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "lists/filters/xreclist.h"
#include "lists/panes/xiconpane.h"
#include "lists/recordlist.h"
#include "lists/toolbar/toolbar.h"
#include "model/business/bankrec.h"
#include "model/transactions/detail.h"
#include "platform/alert.h"
#include "posting/currency_records.h"
#include "receivables/banking/bankrecs.h"
#include "receivables/banking_fixture.h"
#include "transactions/transaction_lookup.h"

namespace qs_test {

// One line of the bank in the book: its transaction and the record number of its bank line.
struct BankRecLineMade {
  uint32_t sequence = 0;
  int32_t line = -1;
};

class BankRec5Fixture : public BankingTest {
 protected:
  void SetUp() override {
    BankingTest::SetUp();
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    RegisterClassMaker(kPlainRecordListClass, [] { return static_cast<CObject*>(new CRecordList); });
    RegisterReconListPanes();
    InstallIconPaneHooks();
    InstallToolbar();
    platform::HeadlessAlerts::Instance().Reset();
    period = gPeriods.CurrentPeriod();
    statementDate = gPeriods.ClampedCurrentDate();
    AddTransferAccounts(&book, false);
  }
  void TearDown() override {
    Close();
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    platform::HeadlessAlerts::Instance().Reset();
    gFormHooks.makeToolbar = nullptr;
    BankingTest::TearDown();
  }

  // A bank line of `amount` (debit when positive) on the account key ("1000-", "1000-A"),
  // against sales, in a transaction of the type, status and date given. "posted" posts it;
  // "P" only marks it posted (for ledgers the book does not have).
  BankRecLineMade Line(const std::string& ref, const std::string& key, double amount, const std::string& type = "JN",
                       const std::string& status = "posted", tDate date = 0, tPeriod in = 0) {
    const tPeriod p = in ? in : period;
    const double debit = amount > 0 ? amount : 0, credit = amount < 0 ? -amount : 0;
    BankRecLineMade made;
    {
      StSessionTransaction operation(25);
      made.sequence = AddTransaction(ref, type, p, "", key.substr(0, key.find('-')), std::abs(amount),
                                     {{key, p, debit, credit}, {"4000-", p, credit, debit}});
      ChangeTransaction(made.sequence, [&](CTransaction* t) {
        t->WTransDate(date ? date : statementDate);
        if (status == "posted") return;
        Str255 text;
        StdToP(status, text);
        t->WStatus(text);
      });
    }
    if (status == "posted") {
      CSelection* one = SelectedTransaction(made.sequence);
      EXPECT_TRUE(PostTransactions(one, 0, -1)) << ref;
      one->Dispose();
    }
    made.line = BankLineOf(made.sequence, key);
    return made;
  }
  static int32_t BankLineOf(uint32_t sequence, const std::string& key) {
    CSelection* lines = CSelection::New(kDetailFile, "");
    lines->Search(kSearchNew, CDetail::kParentSeq, kRelEqual, int32_t(sequence));
    Str255 pkey;
    StdToP(key, pkey);
    lines->Search(kSearchNarrow, CDetail::kAccount, kRelEqual, pkey);
    lines->FirstRecord();
    const int32_t found = lines->RecordsInSelection() > 0 ? lines->RecordNumber() : -1;
    lines->Dispose();
    return found;
  }
  static void Hold(uint32_t sequence) {
    StSessionTransaction operation(25);
    ChangeTransaction(sequence, [](CTransaction* t) { t->WHold(true); });
  }

  tReconPB Block(const std::string& account, double opening, double closing, int16_t statement = 1) {
    tReconPB made;
    StdToP(account, made.account);
    made.date = statementDate;
    made.opening = opening;
    made.closing = closing;
    made.statement = statement;
    return made;
  }
  // Stores the block as the account's current statement, as the start form does.
  void Start(const tReconPB& with) {
    block = with;
    SaveBankRecDetails(block, false);
  }

  CBankRec5* Open(bool includeUnposted = false) {
    Close();
    window = new CBankRec5;
    window->SetIncludeUnposted(includeUnposted);
    DetectDisposal(window);
    if (!window->IForm(CBankRec5::kForm, &block, nullptr)) {
      ForgetDisposal(window);
      window = nullptr;
    }
    return window;
  }
  void Close() {
    if (window && !Disposed(window)) window->Dispose();
    if (window) ForgetDisposal(window);
    window = nullptr;
  }
  bool Open_() const { return window && !Disposed(window); }

  // The candidates' record numbers, in record order.
  std::vector<int32_t> Candidates() const {
    std::vector<int32_t> found;
    CSelection* c = window->Candidates();
    for (int32_t n = 0; n < c->RecordsInSelection(); ++n) {
      c->SeekToIndex(n);
      found.push_back(c->RecordNumber());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  std::vector<int32_t> StatementOrder() const {
    std::vector<int32_t> order;
    CList* items = window->StatementItems();
    for (int32_t n = 1; n <= items->GetNumItems(); ++n)
      order.push_back(static_cast<CBankRecItem*>(items->NthItem(n))->recordNumber);
    return order;
  }
  static int32_t MarkOf(int32_t line) {
    int32_t mark = 0;
    Walk<CDetail>(kDetailFile, [&](CDetail& d, CSelection& s) {
      if (s.RecordNumber() == line) mark = d.RReconSeq();
    });
    return mark;
  }
  static std::vector<std::string> AlertTitles() {
    std::vector<std::string> titles;
    for (const auto& shown : platform::HeadlessAlerts::Instance().Shown()) titles.push_back(shown.messageText);
    return titles;
  }
  static void Answer(std::initializer_list<int> answers) {
    for (int answer : answers) platform::HeadlessAlerts::Instance().QueueAnswer(answer);
  }
  static std::string BankRecDigest() {
    return TablesDigest({kTransactionFile, kDetailFile, kLedgerFile, kBankRecsFile, kLogFile});
  }

  ScriptedRunLoop loop;
  tPeriod period = 0;
  tDate statementDate = 0;
  tReconPB block;
  CBankRec5* window = nullptr;
};

}  // namespace qs_test
