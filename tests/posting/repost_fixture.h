// What the repost, unposted and cash-basis tests share: a generated book posted through
// the real posting driver, the ledgers' stored images to compare byte for byte, and
// small writers for the cases.
#pragma once

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "database/tablefile.h"
#include "model/transactions/detail.h"
#include "model/ledgers/ledger.h"
#include "model/records/record.h"
#include "platform/alert.h"
#include "posting/checks/diagnosticfeedback.h"
#include "posting/oracles.h"
#include "posting/posting_fixture.h"

namespace qs_test {

class RepostFixture : public PostingFixture {
 protected:
  void SetUp() override {
    PostingFixture::SetUp();
    current = gPeriods.CurrentPeriod();
    platform::HeadlessAlerts::Instance().Reset();
  }
  void TearDown() override {
    gRecordStoreFault = nullptr;
    platform::HeadlessAlerts::Instance().Reset();
    PostingFixture::TearDown();
  }

  // Every record of the tables, as stored, with its sequence number.
  static std::string Images(std::initializer_list<int16_t> tables) { return TablesDigest(tables); }
  static std::string LedgerImages() { return Images({kLedgerFile}); }
  static std::string DocumentImages() {
    return Images({kLedgerFile, kTransactionFile, kDetailFile, kNameFile, kAccountFile});
  }

  // Each ledger's record, read.
  static void ForEachLedger(const std::function<void(CLedger&)>& visit) {
    CSelection* selection = CSelection::New(kLedgerFile, "");
    selection->AllRecords();
    auto* ledger = new CLedger;
    ledger->IRecord(selection);
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      ledger->Read();
      visit(*ledger);
    }
    ledger->Dispose();
    selection->Dispose();
  }
  // Each ledger's record read, changed and written in one database transaction.
  static void ChangeLedgers(const std::function<void(CLedger&)>& change) {
    StSessionTransaction operation(25);
    ForEachLedger([&](CLedger& ledger) {
      change(ledger);
      ledger.WriteCombined();
    });
  }
  // Junk in every balance of every period after the oldest: what a rebuild must replace.
  static void ScrambleOpenBalances() {
    int n = 0;
    ChangeLedgers([&](CLedger& ledger) {
      for (tPeriod p = gPeriods.Offset(GetOldestPeriod(), 1);; p = gPeriods.Offset(p, 1)) {
        ledger.WBalance(p, 1234.56 * ++n);
        if (p >= gPeriods.CurrentPeriod()) break;
      }
    });
  }

  // The first detail line moved to a period next to its transaction's.
  void MoveALineOutOfItsPeriod() {
    StSessionTransaction operation(25);
    CSelection* lines = CSelection::New(kDetailFile, "");
    lines->AllRecords();
    auto* line = new CDetail;
    line->IRecord(lines);
    lines->FirstRecord();
    line->Read();
    line->WPeriod(int16_t(gPeriods.Offset(line->RPeriod(), line->RPeriod() == current ? -1 : 1)));
    line->WriteCombined();
    line->Dispose();
    lines->Dispose();
  }

  // Posts the book's transactions through the posting driver.
  static void PostAll(const Book& book) {
    CSelection* selection = SelectBook(book);
    PostTransactions(selection, 0, -1);
    selection->Dispose();
  }
  static std::vector<const BookTransaction*> Sound(const Book& book) {
    std::vector<const BookTransaction*> sound;
    for (const BookTransaction& t : book.transactions)
      if (t.fault.empty()) sound.push_back(&t);
    return sound;
  }

  static std::string AlertTexts() {
    std::string text;
    for (const auto& alert : platform::HeadlessAlerts::Instance().Shown())
      text += (text.empty() ? "" : " | ") + alert.messageText;
    return text;
  }

  // A transaction read, changed and written in one database transaction.
  static void ChangeTransaction(uint32_t sequence,
                                const std::function<void(CTransaction&)>& change) {
    StSessionTransaction operation(25);
    CSelection* selection = SelectTransactions({sequence});
    auto* trans = new CTransaction;
    trans->IRecord(selection);
    selection->FirstRecord();
    trans->Read();
    change(*trans);
    trans->WriteCombined();
    trans->Dispose();
    selection->Dispose();
  }
  // Sets a transaction's Status ("P" posted, "U" unposted) without posting it.
  static void SetStatus(uint32_t sequence, const char* status) {
    ChangeTransaction(sequence, [&](CTransaction& trans) {
      Str255 p;
      CopyCtoPstr(status, p, 255);
      trans.WStatus(p);
    });
  }

  // A new empty document in place of the open one.
  void FreshDocument() {
    if (DocumentIsOpenHere()) ASSERT_EQ(CloseOpenDocument(), noErr);
    std::filesystem::remove(DocumentPath());
    ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
    OpenPeriods(15);
    current = gPeriods.CurrentPeriod();
  }

  tPeriod current = 0;
};

}  // namespace qs_test
