// A cancellation or a refund whose records the document refuses to store, at any one of
// its writes, or whose reversal posting refuses, is taken back whole: its text is shown and
// every record of the document, closed and opened again, is byte for byte as it was. So is
// a cancellation the document's own data stops: a transfer whose line no longer pays into a
// bank account, a banking journal without its hold line, a transfer whose cancelling
// transfer is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "database/tablefile.h"
#include "model/ledgers/ledger.h"
#include "platform/alert.h"
#include "posting/checks/versioncheck.h"
#include "posting/correctionscrash_book.h"
#include "posting/correctionscrash_commands.h"
#include "posting/receipt_fixture.h"

namespace qs_test {
namespace {

int gStoresLeft = 0;
int gStoresSeen = 0;

OSErr CountStore(int16_t, tPRec) {
  ++gStoresSeen;
  return noErr;
}
OSErr FailChosenStore(int16_t, tPRec) { return --gStoresLeft == 0 ? OSErr(dskFulErr) : OSErr(noErr); }

// A command over the book its make left: empty when it was made, else why not.
struct Command {
  const char* name;
  std::function<uint32_t()> make;
  std::function<std::string(uint32_t)> run;
  // The refusal comes as an alert of the command's own (a refund's is shown by its form).
  bool alerts;
};

std::string Cancel(uint32_t target) {
  const CancelResult result = CancelToday(int32_t(target));
  return result.cancelled ? std::string() : result.refusal.empty() ? "refused without a reason" : result.refusal;
}

std::string Refund(uint32_t) {
  std::string refusal;
  return RefundRCR(&refusal) != 0 ? std::string() : refusal.empty() ? "refused without a reason" : refusal;
}

class CorrectionsAbort : public ReceiptFixture {
 protected:
  const std::vector<int16_t> kTables = {kTransactionFile, kDetailFile, kPaymentsFile, kLedgerFile,
                                        kNameFile,        kAccountFile, kProductFile};

  // Saves and reopens the document: the records a command taken back must leave, as
  // stored in the document's file.
  std::string Settle() {
    SaveAndReopen();
    return TablesDigest(kTables);
  }

  // The command is refused with the text, shown when the command alerts, and every record
  // is byte for byte as it was, open and once the document is closed (saved) and reopened.
  void ExpectTakenBack(const Command& command, uint32_t target, const std::string& text, const std::string& saved) {
    platform::HeadlessAlerts::Instance().Reset();
    const std::string refusal = command.run(target);
    gRecordStoreFault = nullptr;
    ExpectRefused(command, refusal, text, saved);
  }
  void ExpectRefused(const Command& command, const std::string& refusal, const std::string& text,
                     const std::string& saved) {
    EXPECT_NE(refusal.find(text), std::string::npos) << "refusal: " << refusal;
    if (command.alerts) {
      bool shown = false;
      for (const platform::AlertSpec& alert : platform::HeadlessAlerts::Instance().Shown())
        shown |= (alert.messageText + "\n" + alert.informativeText).find(text) != std::string::npos;
      EXPECT_TRUE(shown) << "the refusal was not shown";
    }
    EXPECT_TRUE(TablesDigest(kTables) == saved) << "the tables changed";
    ASSERT_EQ(CloseOpenDocument(), noErr);
    ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
    EXPECT_TRUE(TablesDigest(kTables) == saved) << "the document saved changed";
  }
};

const Command kCommands[] = {
    {"cancel a receipt and its discount credit note", DiscountReceiptBook, Cancel, true},
    {"cancel a banking journal", BankingJournalBook, Cancel, true},
    {"refund a debtor's credits", [] { return RefundCreditsBook(), 0u; }, Refund, false},
};

TEST_F(CorrectionsAbort, AStoreRefusedAtAnyWriteTakesTheCommandBackWhole) {
  for (const Command& command : kCommands) {
    SCOPED_TRACE(command.name);
    const uint32_t target = command.make();
    const std::string saved = Settle();
    // A run taken back by an enclosing transaction counts its stores.
    gStoresSeen = 0;
    gRecordStoreFault = CountStore;
    {
      StAbortableTransaction trial(15);
      const std::string refusal = command.run(target);
      gRecordStoreFault = nullptr;
      ASSERT_EQ(refusal, "");
      trial.Abort();
    }
    ASSERT_TRUE(TablesDigest(kTables) == saved);
    const int stores = gStoresSeen;
    ASSERT_GT(stores, 3);
    const std::string pristine = folder.Path("pristine.qsd");
    std::filesystem::copy_file(DocumentPath(), pristine, std::filesystem::copy_options::overwrite_existing);
    for (int k = 1; k <= stores; ++k) {
      SCOPED_TRACE("store " + std::to_string(k) + " of " + std::to_string(stores));
      gStoresLeft = k;
      gRecordStoreFault = FailChosenStore;
      platform::HeadlessAlerts::Instance().Reset();
      const std::string refusal = command.run(target);
      gRecordStoreFault = nullptr;
      if (!refusal.empty()) {
        ExpectRefused(command, refusal, "could not be written", saved);
        continue;
      }
      // Posting put back a batch whose balances it could not store and posted its
      // transactions again one by one: then the command is there whole.
      EXPECT_EQ(Joined(BookFaults()), "");
      EXPECT_EQ(Joined(PaymentFaults()), "");
      ASSERT_EQ(CloseOpenDocument(), noErr);
      std::filesystem::copy_file(pristine, DocumentPath(), std::filesystem::copy_options::overwrite_existing);
      ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
      ASSERT_TRUE(TablesDigest(kTables) == saved);
    }
    // Nothing is left in the way of the command itself.
    EXPECT_EQ(command.run(target), "");
    EXPECT_EQ(Joined(BookFaults()), "");
    EXPECT_EQ(Joined(PaymentFaults()), "");
    SaveAndReopen();
  }
}

// A ledger the reversal would take beyond the largest balance: posting refuses the
// reversal, and the cancellation is taken back with posting's reason after its own.
TEST_F(CorrectionsAbort, AReversalPostingRefusesIsTakenBackWhole) {
  const uint32_t invoice = PostedSale("L1", 100);
  ASSERT_NE(invoice, 0u);
  const tPeriod period = gPeriods.CurrentPeriod();
  {
    StSessionTransaction operation(3);
    Str255 code;
    StdToP("1100", code);
    const double amount = -999999999950.0 - LedgerBalance("1100-", period);
    Records().UpdateLedgersOf(code, [&](CLedger& ledger) { PostLineSpecial(amount, ledger, period); });
  }
  const std::string saved = Settle();
  const Command cancel{"cancel", nullptr, Cancel, true};
  ExpectTakenBack(cancel, invoice, "the cancelling transaction could not be posted", saved);
  ExpectTakenBack(cancel, invoice, "A balance beyond 999,999,999,999.99", saved);
}

// Each refusal names the transaction and gives its reason, in the refusal answered and in
// the alert shown; the document is as it was, open and once saved and opened again.
TEST_F(CorrectionsAbort, DocumentDataACancellationCannotWorkWithRefusesItNamingTheTransaction) {
  struct Case {
    const char* name;
    std::function<uint32_t()> make;
    const char* ourRef;
    const char* reason;
  };
  // In this order: the later cases leave 1000's balance near the largest and 1020 no bank.
  const Case cases[] = {
      {"a banking journal without its hold line",
       [] {
         const uint32_t journal = BankingJournalBook();
         ChangeLinesOf(journal, [](CDetail& line) { line.SetFlags(fDetail_bj_hold_line, 0); });
         return journal;
       },
       "BJ1", "noDetFlag"},
      {"a cancelling transfer posting refuses",
       [] {
         const uint32_t transfer = PostedTransfer("T1", 40);
         // The cancelling transfer pays 40 back into 1000, beyond the largest balance.
         StSessionTransaction operation(3);
         Str255 code;
         StdToP("1000", code);
         const tPeriod period = gPeriods.CurrentPeriod();
         const double amount = 999999999980.0 - LedgerBalance("1000-", period);
         Records().UpdateLedgersOf(code, [&](CLedger& ledger) { PostLineSpecial(amount, ledger, period); });
         return transfer;
       },
       "T1", "A balance beyond 999,999,999,999.99"},
      {"a transfer into an account no longer a bank",
       [] {
         const uint32_t transfer = PostedTransfer("T2", 25);
         StSessionTransaction operation(25);
         Str255 code;
         StdToP("1020", code);
         Records().UpdateAccount(code, [](CAccount& account) { account.WSystem(0); });
         return transfer;
       },
       "T2", "didn't find destination bank account"},
  };
  const Command cancel{"cancel", nullptr, Cancel, true};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t target = c.make();
    ASSERT_NE(target, 0u);
    const std::string saved = Settle();
    ExpectTakenBack(cancel, target, std::string("“") + c.ourRef + "”", saved);
    ExpectTakenBack(cancel, target, c.reason, saved);
    EXPECT_EQ(Joined(PaymentFaults()), "");
  }
}

}  // namespace
}  // namespace qs_test
