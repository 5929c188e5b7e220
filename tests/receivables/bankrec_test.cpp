// The BankRecs statements over a real document: the first statement of an account, a
// finalised statement starting the next, two current statements from an earlier fault
// reduced to the latest, and clearing from an old statement on (the detail lines
// reconciled on it and later ones freed, one walk); then the reconciliation's start window:
// its fields, Reconcile saving the current statement, an old statement looked at (one
// without a date shows empty balances and is never saved) and cleared from.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/scripted_runloop.h"
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/forms/modal.h"
#include "framework/views/window.h"
#include "lists/choice/chooserecs.h"
#include "lists/filters/xreclist.h"
#include "lists/listpane.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "model/business/bankrec.h"
#include "model/transactions/detail.h"
#include "platform/alert.h"
#include "posting/checks/doclog.h"
#include "receivables/banking/bankprerec.h"
#include "receivables/banking/bankrecs.h"
#include "receivables/banking_fixture.h"

namespace qs_test {
namespace {

// Takes bank reconciliation statements through saving, loading, finalising and clearing, and reads
// the statement table back to see what was left. BlockFor fills the parameter block,
// SaveBankRecDetails or ClearBankRecs acts on it, and StatementsOf turns the stored records into
// these rows, oldest sequence number first, so that tests can pick them by position. The second
// half drives the reconciliation's start window through BankPreRecTest, which installs a scripted
// run loop and headless alerts first and must close the window before they go. Old statements are
// named by sequence number throughout, not by statement number.
struct StatementSeen {
  uint32_t sequence = 0;
  int16_t statement = 0;
  double opening = 0, closing = 0, discrepancy = 0;
  tDate date = 0;
  bool current = false;
};

// Walks the whole statement table and keeps the account's rows, so an account without statements
// gives an empty vector.
std::vector<StatementSeen> StatementsOf(const std::string& account) {
  std::vector<StatementSeen> seen;
  Walk<CBankRecInfo>(kBankRecsFile, [&](CBankRecInfo& r, CSelection& s) {
    Str255 code;
    if (PToStd(r.RAccount(code)) != account) return;
    // A statement counts as current while its reconciled time is zero; finalising stamps the time
    // and so turns the flag off.
    seen.push_back({uint32_t(s.SequenceNumber()), r.RStatement(), r.ROpening(), r.RClosing(), r.RDiscrepancy(),
                    r.RDate(), r.RReconciledTime() == 0});
  });
  // Tests index the result, for example before.back() for the newest record, so the order must not
  // depend on the walk.
  std::sort(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.sequence < b.sequence; });
  return seen;
}

// The default date is a fixed number, so a stored date can be told from today's. Discrepancy and
// old statement keep the block's own defaults unless a test sets them.
tReconPB BlockFor(const std::string& account, int16_t statement, double opening, double closing,
                  tDate date = 3'000'000'000u) {
  tReconPB block;
  StdToP(account, block.account);
  block.statement = statement;
  block.opening = opening;
  block.closing = closing;
  block.date = date;
  return block;
}

// Finalises statements 1 to `count` of the account, each closing 100 higher.
std::vector<uint32_t> FinaliseStatements(const std::string& account, int16_t count) {
  std::vector<uint32_t> finalised;
  // The result holds statement n at index n - 1. With a count of 4 the last call saves 300 to 400
  // and leaves statement 5 current, so the account then has five records.
  for (int16_t n = 1; n <= count; ++n)
    finalised.push_back(SaveBankRecDetails(BlockFor(account, n, 100.0 * (n - 1), 100.0 * n), true));
  return finalised;
}

TEST_F(BankingTest, TheFirstStatementOfAnAccountIsNumberOneTodayAtZero) {
  tReconPB block;
  StdToP("1000", block.account);
  // A leftover value is planted so that the zero expected below proves that loading resets the
  // field.
  block.oldStatement = 77;
  LoadBankRecDetails(block);
  EXPECT_EQ(block.statement, 1);
  EXPECT_EQ(block.date, CurrentDate());
  EXPECT_EQ(block.opening, 0);
  EXPECT_EQ(block.closing, 0);
  EXPECT_EQ(block.oldStatement, 0);
  // Saving it makes the account's one current statement, read back as saved.
  EXPECT_EQ(SaveBankRecDetails(BlockFor("1000", 1, 10, 25.5), false), 0u);
  // The second save has to overwrite the first: 30 replaces 25.5 and there is still one record. A
  // save that does not finalise returns 0, a finalising one the sequence number of the statement
  // it closed.
  EXPECT_EQ(SaveBankRecDetails(BlockFor("1000", 1, 10, 30), false), 0u);
  ASSERT_EQ(StatementsOf("1000").size(), 1u);
  LoadBankRecDetails(block);
  EXPECT_EQ(block.statement, 1);
  EXPECT_NEAR(block.opening, 10, 1e-9);
  EXPECT_NEAR(block.closing, 30, 1e-9);
  EXPECT_EQ(block.date, 3'000'000'000u);
}

TEST_F(BankingTest, FinalisingAStatementStampsItAndStartsTheNextAtItsClosingBalance) {
  // Finalising 3 leaves statement 4 current, so the save of 4 below finds a record to finalise
  // instead of adding one. That is why three records are expected: 3, 4 and the new 5.
  SaveBankRecDetails(BlockFor("1000", 3, 0, 900), true);
  tReconPB four = BlockFor("1000", 4, 900, 1200);
  // The discrepancy belongs to the finalised statement alone: 4 keeps 1.5 while 5 starts at 0.
  four.discrepancy = 1.5;
  const uint32_t finalised = SaveBankRecDetails(four, true);
  const std::vector<StatementSeen> seen = StatementsOf("1000");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].sequence, finalised);
  EXPECT_EQ(seen[1].statement, 4);
  EXPECT_FALSE(seen[1].current);
  EXPECT_NEAR(seen[1].discrepancy, 1.5, 1e-9);
  EXPECT_EQ(seen[2].statement, 5);
  EXPECT_TRUE(seen[2].current);
  EXPECT_NEAR(seen[2].opening, 1200, 1e-9);
  // The new statement's closing balance starts equal to its opening one, 1200, until somebody
  // enters another.
  EXPECT_NEAR(seen[2].closing, 1200, 1e-9);
  EXPECT_EQ(seen[2].discrepancy, 0);
  EXPECT_EQ(seen[2].date, seen[1].date);
  // Other accounts keep their own statements.
  EXPECT_TRUE(StatementsOf("1050").empty());
}

TEST_F(BankingTest, TwoCurrentStatementsAreReducedToTheLatestByTheNextSave) {
  {
    // The records are written directly, because a save through SaveBankRecDetails would itself
    // reduce two current statements to one. The inner scope ends the transaction before the load
    // below.
    StSessionTransaction operation(25);
    for (int16_t number : {6, 9}) {
      CSelection* table = CSelection::New(kBankRecsFile, "");
      auto* r = new CBankRecInfo;
      r->IRecord(table);
      r->New();
      Str255 code;
      StdToP("1000", code);
      r->WAccount(code);
      r->WStatement(number);
      r->Write();
      // The record was initialised on this selection, so it goes first and the selection after it.
      r->Dispose();
      table->Dispose();
    }
  }
  tReconPB block;
  StdToP("1000", block.account);
  LoadBankRecDetails(block);
  EXPECT_EQ(block.statement, 9) << "the latest statement is the current one";
  // Loading only chose statement 9; it is this save that removes statement 6.
  SaveBankRecDetails(BlockFor("1000", 9, 1, 2), false);
  const std::vector<StatementSeen> seen = StatementsOf("1000");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].statement, 9);
  EXPECT_NEAR(seen[0].closing, 2, 1e-9);
}

TEST_F(BankingTest, ClearingFromAnOldStatementUndoesItAndEveryLaterOne) {
  // Twelve receipts give the bank account lines to share among five statements; the size check on
  // the marked lines stops the test if there are too few.
  for (int n = 0; n < 12; ++n) AddReceipt("B" + std::to_string(n), 10 + n, 2, "Payer", "", "", "1000");
  const std::vector<uint32_t> finalised = FinaliseStatements("1000", 4);  // current: 5
  const std::vector<StatementSeen> before = StatementsOf("1000");
  ASSERT_EQ(before.size(), 5u);
  const uint32_t current = before.back().sequence;
  // Maps a detail line's slot to the sequence number of the statement it was reconciled on. The
  // current statement is in the list too, because clearing has to free its lines as well.
  const std::map<int32_t, int32_t> marked =
      ReconcileLines("1000-", {finalised[0], finalised[1], finalised[2], finalised[3], current});
  ASSERT_GE(marked.size(), 10u) << "the book has lines on the bank to reconcile";
  // A line of another account reconciled on its own, later statement stays.
  const uint32_t other = SaveBankRecDetails(BlockFor("1050", 1, 0, 0), true);
  ReconcileLines("4000-", {other});

  tReconPB block = BlockFor("1000", 2, 0, 0);
  // The sequence number says where clearing starts: finalised[1] is statement 2.
  block.oldStatement = int32_t(finalised[1]);
  ClearBankRecs(block);

  // Five records become two: 1 stays finalised, 2 is reopened as the current statement, and 3, 4
  // and 5 are gone.
  const std::vector<StatementSeen> after = StatementsOf("1000");
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].statement, 1);
  EXPECT_FALSE(after[0].current);
  EXPECT_EQ(after[1].statement, 2);
  EXPECT_TRUE(after[1].current);
  // On this account only lines of statement 1 keep their mark. Those of statement 2 are freed
  // although the statement itself survives, since it is to be reconciled again.
  std::map<int32_t, int32_t> expected;
  for (const auto& [slot, statement] : marked)
    if (uint32_t(statement) == finalised[0]) expected[slot] = statement;
  for (const auto& [slot, statement] : ReconciledLines())
    if (uint32_t(statement) == other) expected[slot] = statement;
  EXPECT_EQ(ReconciledLines(), expected);
  Str255 info1, info2, info3;
  // The log entry names the account and then the statement number, 2, not the sequence number.
  ASSERT_TRUE(gLog->GetLastLogInfo(MakeFourCC("clBR"), info1, info2, info3));
  EXPECT_EQ(PToStd(info1), "1000");
  EXPECT_EQ(PToStd(info2), "2");
}

class BankPreRecTest : public BankingTest {
 protected:
  void SetUp() override {
    BankingTest::SetUp();
    // The application keeps a pointer to this fixture's member, so TearDown has to take it out
    // again before the fixture is destroyed.
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    RegisterClassMaker(kPlainRecordListClass, [] { return static_cast<CObject*>(new CRecordList); });
    InstallChoiceLists();
    // The alerts are one shared instance, so those of an earlier test would otherwise be taken for
    // this test's.
    platform::HeadlessAlerts::Instance().Reset();
  }
  void TearDown() override {
    // The window closes first, while the run loop and the document it was opened on are still
    // there.
    CloseForm();
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    platform::HeadlessAlerts::Instance().Reset();
    BankingTest::TearDown();
  }
  // Opens a fresh window after closing any earlier one, and returns null when IForm refuses, which
  // is an expected result in the last test. Disposal is watched from before IForm, so that a
  // window closing itself later is noticed.
  CBankPreRec* Open() {
    CloseForm();
    form = new CBankPreRec;
    DetectDisposal(form);
    // The window works on the fixture's own block through this address, so the block must outlive
    // it.
    if (!form->IForm(CBankPreRec::kForm, &block, nullptr)) {
      ForgetDisposal(form);
      form = nullptr;
    }
    return form;
  }
  // A window may have disposed itself already, as HitDefault makes it do, so disposal is checked
  // before Dispose is called on the pointer. Clearing the pointer makes a second call do nothing.
  void CloseForm() {
    if (form && !Disposed(form)) form->Dispose();
    if (form) ForgetDisposal(form);
    form = nullptr;
  }
  // Finds the account by the start of its menu text. The colon is part of the match, so "1000"
  // does not pick an item such as "10001:". Menu items count from 1.
  void Choose(const std::string& account) {
    MFormPopup* menu = form->GetPopup(CBankPreRec::kAccount);
    for (int16_t n = 1; n <= menu->MenuItemCount(); ++n)
      if (menu->MenuItemText(n).rfind(account + ":", 0) == 0) {
        form->SelectMenuItem(CBankPreRec::kAccount, n);
        // Selecting only sets the menu; the hit makes the window act on it and load the account's
        // statement.
        form->ItemHit(CBankPreRec::kAccount);
        return;
      }
    ADD_FAILURE() << account << " is not offered";
  }

  ScriptedRunLoop loop;
  tReconPB block;
  CBankPreRec* form = nullptr;
};

TEST_F(BankPreRecTest, ReconcileSavesTheCurrentStatementThenLoadOldAndClear) {
  const std::vector<uint32_t> finalised = FinaliseStatements("1000", 3);  // current: 4
  ASSERT_NE(Open(), nullptr);
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CBankPreRec::kForm);
  FormTemplate formTemplate{};
  ASSERT_TRUE(entry && ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  // An empty list means no layout faults. The template is checked here as stored, and further down
  // the window as built from it, once an account is chosen.
  EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{});
  Choose("1000");
  // Statements 1 to 3 closed at 100, 200 and 300, so the current one is number 4 and opens at 300.
  EXPECT_EQ(form->GetLong(CBankPreRec::kStatement), 4);
  EXPECT_NEAR(form->GetFloat(CBankPreRec::kOpening), 300, 1e-9);
  EXPECT_FALSE(form->GetPane(CBankPreRec::kClear)->IsVisible());
  EXPECT_FALSE(form->GetPane(CBankPreRec::kChangeOpening)->IsEnabled()) << "no opening-balance dialog";
  EXPECT_EQ(CheckFormLayout(BuiltFormLayout(*form, formTemplate)), std::vector<std::string>{});
  EXPECT_TRUE(form->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/bankprerec.png"));

  // An old statement: its figures, View... and New, and nothing of it saved by OK.
  ASSERT_TRUE(form->ShowOld(int32_t(finalised[1])));
  EXPECT_EQ(form->GetLong(CBankPreRec::kStatement), 2);
  EXPECT_NEAR(form->GetFloat(CBankPreRec::kClosing), 200, 1e-9);
  EXPECT_TRUE(form->GetPane(CBankPreRec::kClear)->IsVisible());
  // The closing balance of a finalised statement can be looked at but not edited.
  EXPECT_FALSE(form->GetPane(CBankPreRec::kClosing)->IsEnabled());
  // Clear from it (the pop-up's last item, then Clear in the question): statement 2 is
  // current again, 3 and 4 gone.
  form->SelectMenuItem(CBankPreRec::kClear, 3);
  form->ItemHit(CBankPreRec::kClear);
  ASSERT_FALSE(platform::HeadlessAlerts::Instance().Shown().empty());
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown().back().messageText, "Really clear bank recs");
  // Clearing also takes the window out of its old-statement view, back to the account's current
  // statement, which is now 2.
  EXPECT_FALSE(form->ShowingOld());
  EXPECT_EQ(form->GetLong(CBankPreRec::kStatement), 2);
  ASSERT_EQ(StatementsOf("1000").size(), 2u);

  // Reconcile stores what the fields say in the current statement and closes.
  form->SetFieldString(CBankPreRec::kClosing, "250");
  // The default button saves and disposes the window, so from here the form pointer may only be
  // asked about its disposal; the result is read from the table.
  form->HitDefault();
  EXPECT_TRUE(Disposed(form));
  const std::vector<StatementSeen> seen = StatementsOf("1000");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[1].current);
  EXPECT_NEAR(seen[1].closing, 250, 1e-9);
}

TEST_F(BankPreRecTest, AnOldStatementWithoutADateShowsEmptyBalancesAndIsNeverSaved) {
  FinaliseStatements("1000", 1);
  {
    // A statement finalised long ago, before dates were kept.
    StSessionTransaction operation(25);
    CSelection* table = CSelection::New(kBankRecsFile, "");
    auto* r = new CBankRecInfo;
    r->IRecord(table);
    r->New();
    Str255 code;
    StdToP("1000", code);
    r->WAccount(code);
    r->WStatement(0);
    // A nonzero reconciled time is what makes this an old statement. No date is written, which is
    // the case under test.
    r->WReconciledTime(2'900'000'000u);
    r->WClosing(55);
    r->Write();
    r->Dispose();
    table->Dispose();
  }
  const std::vector<StatementSeen> before = StatementsOf("1000");
  ASSERT_NE(Open(), nullptr);
  Choose("1000");
  // The record just written has the highest sequence number although its statement number is 0, so
  // it is the last row.
  ASSERT_TRUE(form->ShowOld(int32_t(before.back().sequence)));
  EXPECT_EQ(form->GetFieldString(CBankPreRec::kOpening), "");
  EXPECT_EQ(form->GetFieldString(CBankPreRec::kClosing), "");
  // An empty balance is held as infinity in the block, which keeps it apart from a real balance of
  // 0. The stored 55 must not be shown.
  EXPECT_TRUE(std::isinf(form->Block()->closing));
  EXPECT_TRUE(form->GetPane(CBankPreRec::kDate)->IsEnabled()) << "its date may be given";
  form->HitDefault();
  const std::vector<StatementSeen> after = StatementsOf("1000");
  ASSERT_EQ(after.size(), before.size());
  for (size_t n = 0; n < after.size(); ++n) {
    // Exact comparison is right here, because a record that was not written again has the very
    // same bits.
    EXPECT_EQ(after[n].closing, before[n].closing) << n;
    EXPECT_EQ(after[n].date, before[n].date) << n;
  }
}

TEST_F(BankPreRecTest, LoadOldFindsNothingToOfferAndNoAccountToReconcileKeepsTheWindowShut) {
  ASSERT_NE(Open(), nullptr);
  Choose("1000");
  // No statement of this account has been finalised, so there is nothing old to list and an alert
  // appears instead.
  form->ItemHit(CBankPreRec::kLoadOld);
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_FALSE(shown.empty());
  // Both parts of the alert are joined, so the test does not depend on which of them carries the
  // words.
  EXPECT_NE((shown.back().messageText + shown.back().informativeText).find("Could not find any old bank"),
            std::string::npos);
  CloseForm();
  // Every bank account marked as not reconciled.
  {
    StSessionTransaction operation(25);
    for (const char* code : {"1000", "1050", "1090"}) {
      Str255 p;
      StdToP(code, p);
      Records().UpdateAccount(p, [](CAccount& account) { account.SetFlags(1, true); });
    }
  }
  // Without this the alert from Load Old could be mistaken for the one that the refused opening
  // has to show.
  platform::HeadlessAlerts::Instance().Reset();
  EXPECT_EQ(Open(), nullptr);
  ASSERT_FALSE(platform::HeadlessAlerts::Instance().Shown().empty());
  const auto& last = platform::HeadlessAlerts::Instance().Shown().back();
  EXPECT_NE((last.messageText + last.informativeText).find("Must Be Reconciled"), std::string::npos);
}

}  // namespace
}  // namespace qs_test
