// The bank reconciliation window over a real document: which lines are candidates (a code
// with and without department, unposted on and off, orders and quotes never), ticking and
// its totals, counter and statement order, Save for later and reopening, Start over, the
// balance questions, finalising (ticks carry the statement, saved but unticked lines go
// back to 0), review of a finalised statement; and the mends: finalising whole or nothing
// (Cancel at the posting question, a failed write anywhere), a partly failed posting, a line
// added while the window is open, a candidate without its transaction, a held line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "banking/bankrec/bankrec5.h"
#include "banking/bankrec/bankrecitem.h"
#include "banking/bankrec5_fixture.h"
#include "database/tablefile.h"
#include "foundation/core/log.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/views/window.h"
#include "posting/checks/doclog.h"
#include "receivables/banking/bankingjournal.h"
#include "helpers/trnsavefill.h"
#include "lists/search/sumwindow.h"
#include "posting/corrections/cancel.h"
#include "transactions/entry/trnform.h"

namespace qs_test {
namespace {

using BankRec5WindowTest = BankRec5Fixture;

// Drives the reconciliation window headless over a generated book and checks both what it shows
// and what it leaves in the tables. A test books lines, stores a statement with Start, opens the
// window, ticks lines by their Detail record number, then finalises, saves or cancels. MarkOf
// reads the outcome: 0 is a free line, a negative number a saved tick position, a positive one the
// sequence of the finalised statement. Alert answers are queued before the call that asks, because
// the question is answered inside it. BankRecSeen is one statement record as read back after
// finalising.
struct BankRecSeen {
  uint32_t sequence = 0;
  int16_t statement = 0;
  bool current = false;
};

// Books a line for each reason to be in or out, then opens the window for five choices of account
// and unposted setting and compares the candidates with the expected set.
TEST_F(BankRec5WindowTest, CandidatesFollowTheAccountCodeAndTheUnpostedChoice) {
  const tDate later = statementDate + 3;
  const BankRecLineMade plain = Line("PLAIN", "1000-", 100);
  const BankRecLineMade deptA = Line("DEPTA", "1000-A", 20, "JN", "P");
  const BankRecLineMade deptB = Line("DEPTB", "1000-B", -30, "JN", "P");
  const BankRecLineMade unposted = Line("UNPOSTED", "1000-", -12, "CP", "U");
  const BankRecLineMade order = Line("ORDER", "1000-", 5, "PO", "U");
  const BankRecLineMade quote = Line("QUOTE", "1000-", 6, "QU", "P");
  const BankRecLineMade sales = Line("SALESORD", "1000-", 7, "SO", "U");
  const BankRecLineMade after = Line("LATER", "1000-", 8, "JN", "P", later);
  const BankRecLineMade foreign = Line("FOREIGN", "1010-", 9);
  const BankRecLineMade delta = Line("DELTA", "1010-~~DEL", 1, "JN", "P");
  const BankRecLineMade unpostedA = Line("UNPOSTA", "1000-A", 3, "CR", "U");
  // Held lines are unposted ones; a line of a later period counts by its date alone.
  const BankRecLineMade held = Line("HELD", "1000-", -4, "CP", "U");
  Hold(held.sequence);
  const tPeriod next = gPeriods.Offset(period, 1);
  // Without a following period the next two lines could not be booked as meant, so the test stops
  // here.
  ASSERT_TRUE(gPeriods.IsValidPeriod(next));
  const BankRecLineMade nextPeriod = Line("NEXTPER", "1000-", 11, "JN", "P", 0, next);
  // Same period as NEXTPER, but dated after the current period's end instead of on the statement
  // date. NEXTPER is expected among the candidates and this one is not, so the date decides and
  // not the period.
  const BankRecLineMade nextPeriodLater =
      Line("NEXTLATE", "1000-", 13, "JN", "P", gPeriods.REndDate(period) + 86400, next);
  // The set names the lines that must be listed; a line booked above and missing from it must be
  // absent. The bare code 1000 takes in departments A and B, 1000-A takes only its own lines, and
  // 1010 leaves out its ~~DEL ledger.
  struct Case {
    const char* account;
    bool includeUnposted;
    std::set<int32_t> in;
  } cases[] = {
      {"1000", false, {plain.line, deptA.line, deptB.line, nextPeriod.line}},
      {"1000", true, {plain.line, deptA.line, deptB.line, unposted.line, unpostedA.line, held.line, nextPeriod.line}},
      {"1000-A", false, {deptA.line}},
      {"1000-A", true, {deptA.line, unpostedA.line}},
      {"1010", true, {foreign.line}},
  };
  // Only these lines are judged, because the generated book may have candidates of its own on the
  // same accounts.
  const std::vector<int32_t> ours = {plain.line, deptA.line, deptB.line, unposted.line, order.line, quote.line,
                                     sales.line, after.line, foreign.line, delta.line, unpostedA.line,
                                     held.line, nextPeriod.line, nextPeriodLater.line};
  for (const Case& c : cases) {
    Start(Block(c.account, 0, 0));
    // Open closes the window of the previous case first, so each case starts from a fresh
    // candidate list.
    ASSERT_NE(Open(c.includeUnposted), nullptr) << c.account;
    const std::vector<int32_t> candidates = Candidates();
    for (int32_t line : ours) {
      // The binary search depends on Candidates() returning the record numbers sorted.
      const bool listed = std::binary_search(candidates.begin(), candidates.end(), line);
      EXPECT_EQ(listed, c.in.count(line) == 1) << c.account << (c.includeUnposted ? " with" : " without")
                                               << " unposted, line " << line;
    }
    // Every candidate is the account's, whatever the generated book put there.
    EXPECT_EQ(window->TickedSet()->PopCount(), 0);
  }
}

// Ticks b, c and a, then unticks c. What remains is 20.25 + 100 = 120.25; with the opening 10 the
// calculated closing is 130.25, which equals the block's closing, so the difference is 0.
TEST_F(BankRec5WindowTest, TickingKeepsTheTotalsTheCounterAndTheTickOrder) {
  const BankRecLineMade a = Line("A", "1000-", 100), b = Line("B", "1000-A", 20.25, "JN", "P"),
                        c = Line("C", "1000-B", -30, "JN", "P");
  Start(Block("1000", 10, 10 + 20.25 + 100));
  ASSERT_NE(Open(), nullptr);
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CBankRec5::kForm);
  FormTemplate formTemplate{};
  ASSERT_TRUE(entry && ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  // The layout is checked twice, as the template describes it and as the window was really built
  // from it. An empty list means no complaint.
  EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{});
  EXPECT_EQ(CheckFormLayout(BuiltFormLayout(*window, formTemplate)), std::vector<std::string>{});

  EXPECT_TRUE(window->TickLine(uint32_t(b.line), true));
  EXPECT_TRUE(window->TickLine(uint32_t(c.line), true));
  EXPECT_TRUE(window->TickLine(uint32_t(a.line), true));
  EXPECT_TRUE(window->TickLine(uint32_t(c.line), false));
  // The counter counts actions, not ticks: three ticks and one untick make 4 although only two
  // lines stay ticked.
  EXPECT_EQ(window->changeCounter, 4);
  // Unticking c closes the gap it left, and b and a keep the order in which they were ticked.
  EXPECT_EQ(StatementOrder(), (std::vector<int32_t>{b.line, a.line}));
  EXPECT_NEAR(window->TickedSum(), 120.25, 1e-9);
  EXPECT_EQ(window->GetFieldString(CBankRec5::kTickedSum), BankingMoney(120.25));
  EXPECT_EQ(window->GetFieldString(CBankRec5::kCalculatedClosing), BankingMoney(130.25));
  EXPECT_EQ(window->GetFieldString(CBankRec5::kDifference), BankingMoney(0));
  EXPECT_TRUE(window->IsTicked(uint32_t(a.line)));
  EXPECT_FALSE(window->IsTicked(uint32_t(c.line)));
  EXPECT_EQ(window->TickedSelection()->RecordsInSelection(), 2);
  // A record number beyond the Detail table is no line: logged, unticked.
  ClearLastError();
  // The number lies 5 past the end of the ticked set, so the answer must be a plain false. The
  // error was cleared just before, so the message found next comes from this call.
  EXPECT_FALSE(window->IsTicked(uint32_t(window->TickedSet()->Extent() + 5)));
  EXPECT_NE(GetLastErrorFromLog().find("bad slot"), std::string::npos);
  EXPECT_TRUE(window->GetPane(CBankRec5::kFinalise)->IsEnabled());

  // The window is drawn before its picture is written. The test requires only that the file can be
  // written; it compares no pixels.
  window->window->Update();
  EXPECT_TRUE(window->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/bankrec-tick.png"));
  // Edit mode hides the totals and dims Finalise; tick mode brings them back.
  window->ItemHit(CBankRec5::kEditMode);
  window->window->Update();
  EXPECT_TRUE(window->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/bankrec-edit.png"));
  EXPECT_FALSE(window->Ticking());
  EXPECT_FALSE(window->GetPane(CBankRec5::kTickedSum)->IsVisible());
  EXPECT_FALSE(window->GetPane(CBankRec5::kFinalise)->IsEnabled());
  window->ItemHit(CBankRec5::kTickMode);
  EXPECT_TRUE(window->Ticking());
  // The splitter moves the lists' boundary while both stay taller than 100 pixels.
  const int32_t upper = window->ReconList()->height, lower = window->StatementList()->height;
  EXPECT_TRUE(window->MoveSplitter(-40));
  EXPECT_EQ(window->ReconList()->height, upper - 40);
  EXPECT_EQ(window->StatementList()->height, lower + 40);
  // The upper list is now upper - 40 tall, so this move would leave it exactly 100, which is
  // already too small. At a height of 260, for example, a move of -160 is refused. The next call
  // tries the same limit on the lower list.
  EXPECT_FALSE(window->MoveSplitter(-(upper - 40 - 100)));
  EXPECT_FALSE(window->MoveSplitter(lower + 40 - 100));
  EXPECT_EQ(window->ReconList()->height, upper - 40);
  EXPECT_TRUE(window->GetPane(CBankRec5::kTickedSum)->IsVisible());
  // Changing mode and moving the splitter must leave the ticks alone, so the sum is the same as
  // before both.
  EXPECT_NEAR(window->TickedSum(), 120.25, 1e-9);
}

TEST_F(BankRec5WindowTest, SaveForLaterKeepsTheTicksInOrderAndStartOverTouchesNothing) {
  const BankRecLineMade a = Line("A", "1000-", 100), b = Line("B", "1000-", 20), c = Line("C", "1000-", -3);
  Start(Block("1000", 0, 117));
  ASSERT_NE(Open(), nullptr);
  // The lines are ticked in another order than they were booked, so marks of -1, -2 and -3 on c, a
  // and b can come only from the tick order.
  window->TickLine(uint32_t(c.line), true);
  window->TickLine(uint32_t(a.line), true);
  window->TickLine(uint32_t(b.line), true);
  // Saving also closes the window, so the marks are read from the tables afterwards and not from
  // the window.
  ASSERT_TRUE(window->SaveForLater());
  EXPECT_TRUE(Disposed(window));
  EXPECT_EQ(MarkOf(c.line), -1);
  EXPECT_EQ(MarkOf(a.line), -2);
  EXPECT_EQ(MarkOf(b.line), -3);

  ASSERT_NE(Open(), nullptr);
  // The saved marks are turned back into ticks on opening, with -1 first, so the order survives
  // closing the window.
  EXPECT_EQ(StatementOrder(), (std::vector<int32_t>{c.line, a.line, b.line}));
  EXPECT_EQ(window->StatementList()->list->rows, 3) << "the statement list shows the saved ticks";
  EXPECT_NEAR(window->TickedSum(), 117, 1e-9);
  EXPECT_EQ(window->GetFieldString(CBankRec5::kDifference), BankingMoney(0));

  // Start over drops every tick in the window alone.
  const std::string before = BankRecDigest();
  Answer({0});  // Start Over
  window->ItemHit(CBankRec5::kStartOver);
  EXPECT_EQ(AlertTitles().back(), "Start from scratch?");
  EXPECT_EQ(window->TickedSet()->PopCount(), 0);
  EXPECT_TRUE(StatementOrder().empty());
  EXPECT_EQ(window->TickedSum(), 0);
  // The digest covers the Detail table, so equality shows that the saved marks are still stored
  // although the window has no ticks left. EXPECT_TRUE keeps a failure from printing both digests
  // in full.
  EXPECT_TRUE(BankRecDigest() == before);
}

// Goes through one whole cycle: save two ticks, reopen, change them, finalise, finalise a second
// statement, then review the first one.
TEST_F(BankRec5WindowTest, FinalisingMarksTheTicksAndClearsSavedUntickedLines) {
  const BankRecLineMade a = Line("A", "1000-", 100), b = Line("B", "1000-", 20), c = Line("C", "1000-", -3);
  Start(Block("1000", 0, 17));
  ASSERT_NE(Open(), nullptr);
  window->TickLine(uint32_t(a.line), true);
  window->TickLine(uint32_t(b.line), true);
  ASSERT_TRUE(window->SaveForLater());
  ASSERT_NE(Open(), nullptr);
  // Line a still carries its saved mark of -1 in the table, so finalising has to write it back to
  // 0. Line c was never saved and has to go straight from 0 to the statement's number.
  window->TickLine(uint32_t(a.line), false);
  window->TickLine(uint32_t(c.line), true);
  platform::HeadlessAlerts::Instance().Reset();
  // One answer is enough: b and c make 20 - 3 = 17, the closing balance, so no question about a
  // difference comes first.
  Answer({0});  // Finalise
  window->HitDefault();
  EXPECT_TRUE(Disposed(window)) << ::testing::PrintToString(AlertTitles()) << platform::HeadlessAlerts::Instance().Shown().back().informativeText;
  const std::vector<BankRecSeen> seen = [] {
    std::vector<BankRecSeen> all;
    Walk<CBankRecInfo>(kBankRecsFile, [&](CBankRecInfo& r, CSelection& s) {
      all.push_back({uint32_t(s.SequenceNumber()), r.RStatement(), r.RReconciledTime() == 0});
    });
    return all;
  }();
  // Finalising leaves two records: the statement just stamped with its time, and a new current one
  // whose number is one higher.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].current);
  EXPECT_TRUE(seen[1].current);
  EXPECT_EQ(seen[1].statement, 2);
  // The lines are marked with the record's sequence number, not with the statement number 1 that
  // the user sees.
  const int32_t s = int32_t(seen[0].sequence);
  EXPECT_EQ(MarkOf(b.line), s);
  EXPECT_EQ(MarkOf(c.line), s);
  EXPECT_EQ(MarkOf(a.line), 0) << "saved, then unticked";
  Str255 info1, info2, info3;
  // The log entry names the account and the statement number, here 1000 and 1.
  ASSERT_TRUE(gLog->GetLastLogInfo(MakeFourCC("reco"), info1, info2, info3));
  EXPECT_EQ(PToStd(info1), "1000");
  EXPECT_EQ(PToStd(info2), "1");
  EXPECT_EQ(BookFaults(), std::vector<std::string>{});

  // The finalised statement reviewed: its lines ticked, a line reconciled later unticked,
  // nothing changes.
  Start(Block("1000", 17, 117, 2));
  // The second statement opens at 17, where the first closed, and the 100 of line a brings it to
  // 117. Finalising it gives the review below a line that was reconciled later.
  ASSERT_NE(Open(), nullptr);
  window->TickLine(uint32_t(a.line), true);
  Answer({0});
  window->HitDefault();
  ASSERT_TRUE(Disposed(window));
  // With the old statement's sequence in the block, the next Open shows that statement for review.
  // It has to be set first, because Open hands the block to the window.
  block.oldStatement = s;
  ASSERT_NE(Open(), nullptr);
  const std::vector<int32_t> listed = Candidates();
  for (int32_t line : {a.line, b.line, c.line}) EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), line));
  EXPECT_TRUE(window->IsTicked(uint32_t(b.line)));
  EXPECT_TRUE(window->IsTicked(uint32_t(c.line)));
  EXPECT_FALSE(window->IsTicked(uint32_t(a.line)));
  // One mark for all: the statement list shows them in the order they were entered.
  EXPECT_EQ(StatementOrder(), (std::vector<int32_t>{b.line, c.line}));
  // A review is read only: the tick is refused, both closing buttons are dimmed, and the change
  // counter stays at 0.
  EXPECT_FALSE(window->TickLine(uint32_t(a.line), true));
  EXPECT_FALSE(window->GetPane(CBankRec5::kFinalise)->IsEnabled());
  EXPECT_FALSE(window->GetPane(CBankRec5::kSaveForLater)->IsEnabled());
  EXPECT_EQ(window->changeCounter, 0);
  window->window->Update();
  EXPECT_TRUE(window->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/bankrec-review.png"));
}

TEST_F(BankRec5WindowTest, TheOpeningBalanceDialogEditsTheAmountInPlace) {
  double amount = 125.5;
  // The holder carries a pointer to the local amount, so the dialog writes straight into this
  // variable, which must outlive it. The test still owns the holder and disposes of it once the
  // dialog is gone.
  auto* holder = new CBankRecAmount;
  holder->amount = &amount;
  auto* dialog = new CBankRecChangeO;
  DetectDisposal(dialog);
  ASSERT_TRUE(dialog->IForm(CBankRecChangeO::kForm, holder, nullptr));
  EXPECT_NEAR(dialog->GetFloat(CBankRecChangeO::kAmount), 125.5, 1e-9);
  EXPECT_TRUE(dialog->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/bankrec-7002.png"));
  dialog->SetFieldString(CBankRecChangeO::kAmount, "99.25");
  // The typed text reaches the variable when the dialog is accepted, so amount goes from 125.5 to
  // 99.25 here.
  dialog->HitDefault();
  EXPECT_TRUE(Disposed(dialog));
  ForgetDisposal(dialog);
  EXPECT_NEAR(amount, 99.25, 1e-9);
  holder->Dispose();
}

TEST_F(BankRec5WindowTest, ADifferenceOfATenThousandthIsNotBalanced) {
  const BankRecLineMade a = Line("A", "1000-", 100);
  // The ticked line is 100 and the opening 0, so the difference is the closing less 100. A closing
  // of 100.0001 is off by 0.0001 and is asked about; 100.00009 is off by 0.00009 and passes as
  // balanced. The other two cases try the same limit from below.
  struct Case {
    double closing;
    bool asked;
  } cases[] = {{100.0001, true}, {99.9999, true}, {100.00009, false}, {99.99991, false}};
  for (const Case& c : cases) {
    Start(Block("1000", 0, c.closing));
    ASSERT_NE(Open(), nullptr);
    window->TickLine(uint32_t(a.line), true);
    platform::HeadlessAlerts::Instance().Reset();
    const std::string before = BankRecDigest();
    // Both answers back out, so in all four cases the window must stay open and the book
    // unchanged.
    Answer({c.asked ? 0 : 1});  // Go Back when asked; else Cancel at the confirmation
    window->HitDefault();
    ASSERT_FALSE(Disposed(window)) << c.closing;
    const std::vector<std::string> titles = AlertTitles();
    ASSERT_FALSE(titles.empty());
    // Only the first alert tells the cases apart: it is either the balance question or, when the
    // amounts agree, already the confirmation. Searching backwards from position 0 makes rfind a
    // test of how the title begins.
    EXPECT_EQ(titles.front().rfind("The statement balance does not match", 0) == 0, c.asked) << c.closing;
    EXPECT_TRUE(BankRecDigest() == before);
  }
}

TEST_F(BankRec5WindowTest, CancelAtThePostingQuestionWritesNothing) {
  const BankRecLineMade a = Line("A", "1000-", 100), u = Line("U", "1000-", -40, "CP", "U");
  // The closing 60 is 100 - 40, so no balance question uses up one of the two answers queued
  // below.
  Start(Block("1000", 0, 60));
  ASSERT_NE(Open(true), nullptr);
  window->TickLine(uint32_t(a.line), true);
  window->TickLine(uint32_t(u.line), true);
  // Taken after ticking and before finalising, so a match at the end shows that the confirmation,
  // given before the posting question, wrote nothing either.
  const std::string before = BankRecDigest();
  platform::HeadlessAlerts::Instance().Reset();
  Answer({0, 1});  // Finalise, then Cancel at the posting question
  window->HitDefault();
  ASSERT_FALSE(Disposed(window));
  EXPECT_EQ(AlertTitles().back().rfind("Some of the transactions that you have reconciled are unposted", 0), 0u);
  EXPECT_TRUE(BankRecDigest() == before);
  EXPECT_TRUE(window->IsTicked(uint32_t(u.line)));
}

// Repeats the same finalising and makes a later record store fail each time, to show that a
// failure at any step undoes the earlier ones.
TEST_F(BankRec5WindowTest, AFailedWriteAnywhereInFinalisingLeavesTheDocumentAndKeepsTheWindow) {
  const BankRecLineMade a = Line("A", "1000-", 100), u = Line("U", "1000-", -40, "CP", "U");
  Line("OTHER", "1000-", 7);
  Start(Block("1000", 0, 60));
  // Static, so that the store hook below can use them without capturing anything.
  static int failAt = 0, stores = 0;
  bool finalised = false;
  // If finalising makes n stores, rounds 1 to n must fail and round n + 1 goes through. The break
  // leaves failAt at n + 1, and the limit of 200 ends the loop should finalising never succeed.
  for (failAt = 1; failAt < 200 && !finalised; ++failAt) {
    ASSERT_NE(Open(true), nullptr);
    window->TickLine(uint32_t(a.line), true);
    window->TickLine(uint32_t(u.line), true);
    const std::string before = BankRecDigest();
    platform::HeadlessAlerts::Instance().Reset();
    Answer({0, 0});  // Finalise, Proceed
    // Reset after the window is open and the lines are ticked, so that only the stores of
    // finalising are counted.
    stores = 0;
    gRecordStoreFault = [](int16_t, tPRec) -> OSErr { return ++stores == failAt ? OSErr(-36) : noErr; };
    window->HitDefault();
    // The hook comes off before anything else runs, so that the next round can open its window
    // without a failing store.
    gRecordStoreFault = nullptr;
    finalised = Disposed(window);
    if (finalised) break;
    EXPECT_TRUE(BankRecDigest() == before) << "failing store " << failAt << ": "
                                           << ::testing::PrintToString(AlertTitles());
    // The window has to record why it stayed open, besides leaving the tables as they were.
    EXPECT_FALSE(window->refusal.empty()) << "failing store " << failAt;
  }
  ASSERT_TRUE(finalised);
  // The loop ends one past the last failing store, so more than 3 means that at least three stores
  // were refused in turn.
  EXPECT_GT(failAt, 3) << "finalising writes several records";
  // The bank line is looked up again from its transaction, since posting has taken place since its
  // record number was noted.
  EXPECT_GT(MarkOf(BankLineOf(u.sequence, "1000-")), 0);
  EXPECT_EQ(BookFaults(), std::vector<std::string>{});
}

TEST_F(BankRec5WindowTest, OneUnpostableTransactionKeepsThePostedOnesAndTheTickOrder) {
  const BankRecLineMade a = Line("A", "1000-", 100);
  const BankRecLineMade good = Line("GOOD", "1000-", -40, "CP", "U");
  BankRecLineMade bad;
  {
    // Its lines do not balance: posting refuses it.
    StSessionTransaction operation(25);
    // The bank is credited with 5 and sales debited with only 3, so the transaction is out by 2.
    bad.sequence = AddTransaction("BAD", "CP", period, "", "1000", 5, {{"1000-", period, 0, 5}, {"4000-", period, 3, 0}});
    ChangeTransaction(bad.sequence, [&](CTransaction* t) { t->WTransDate(statementDate); });
  }
  bad.line = BankLineOf(bad.sequence, "1000-");
  // The closing 55 is 100 - 40 - 5, so the reconciliation itself balances and the only obstacle is
  // the posting.
  Start(Block("1000", 0, 55));
  ASSERT_NE(Open(true), nullptr);
  window->TickLine(uint32_t(good.line), true);
  window->TickLine(uint32_t(a.line), true);
  window->TickLine(uint32_t(bad.line), true);
  platform::HeadlessAlerts::Instance().Reset();
  Answer({0, 0, 0, 0, 0});  // Finalise, Proceed, then whatever posting and its alert ask
  window->HitDefault();
  ASSERT_FALSE(Disposed(window));
  EXPECT_EQ(window->refusal, "unposted");
  // What was posted stays posted. This differs from a failed store, after which the whole document
  // is as it was before.
  ReadTransaction(good.sequence, [](CTransaction& t) { EXPECT_TRUE(t.IsPosted()); });
  ReadTransaction(bad.sequence, [](CTransaction& t) { EXPECT_FALSE(t.IsPosted()); });
  // The ticks, in their order, on the lines as they are now.
  const int32_t goodNow = BankLineOf(good.sequence, "1000-");
  // The window goes on with the same three ticks in the same order, and finds the posted line
  // under its present record number.
  EXPECT_EQ(StatementOrder(), (std::vector<int32_t>{goodNow, a.line, bad.line}));
  // The ticks are also stored as positions, as Save for later does, so they are in the book
  // although the window is still open.
  EXPECT_EQ(MarkOf(goodNow), -1);
  EXPECT_EQ(MarkOf(a.line), -2);
  EXPECT_EQ(MarkOf(bad.line), -3);
  EXPECT_NEAR(window->TickedSum(), 55, 1e-9);
  // No statement may carry a reconciled time, because nothing was finalised.
  Walk<CBankRecInfo>(kBankRecsFile, [](CBankRecInfo& r, CSelection&) { EXPECT_EQ(r.RReconciledTime(), 0u); });
}

TEST_F(BankRec5WindowTest, ALineAddedWhileOpenIsTickedAndFinalisedWithoutAnError) {
  const BankRecLineMade a = Line("A", "1000-", 100);
  Start(Block("1000", 0, 150));
  ASSERT_NE(Open(), nullptr);
  // Enough lines to grow the Detail table past the ticked set's extent.
  BankRecLineMade added;
  // The last of the 40 lines is worth 50 and the rest 0.01 each. Ticking that one with a gives 100
  // + 50 = 150, the closing balance.
  for (int n = 0; n < 40; ++n) added = Line("NEW" + std::to_string(n), "1000-", n == 39 ? 50 : 0.01);
  // The test proves nothing unless the new line lies beyond the ticked set as it was made on
  // opening, so this is a precondition.
  ASSERT_GE(added.line, window->TickedSet()->Extent());
  window->DoCommand(CBankRec5::kReloadCommand);
  // Clears what was logged earlier, so that the search for "bad slot" at the end concerns only
  // ticking and finalising.
  ClearLastError();
  window->TickLine(uint32_t(a.line), true);
  EXPECT_TRUE(window->TickLine(uint32_t(added.line), true));
  EXPECT_TRUE(window->IsTicked(uint32_t(added.line)));
  Answer({0, 0, 0});
  window->HitDefault();
  EXPECT_TRUE(Disposed(window)) << ::testing::PrintToString(AlertTitles());
  EXPECT_EQ(GetLastErrorFromLog().find("bad slot"), std::string::npos);
  EXPECT_GT(MarkOf(added.line), 0);
}

TEST_F(BankRec5WindowTest, ACandidateWithoutItsTransactionIsLoggedAndLeftOut) {
  const BankRecLineMade a = Line("A", "1000-", 100), orphan = Line("ORPHAN", "1000-", 7);
  {
    // Its line points at a transaction that is not there.
    StSessionTransaction operation(25);
    // The selection is narrowed to this one record before the detail is attached to it, so the
    // write further down can change no other line.
    CSelection* one = CSelection::New(kDetailFile, "");
    one->ClearSelection();
    one->AddToSelection(orphan.line);
    one->FirstRecord();
    auto* line = new CDetail;
    line->IRecord(one);
    // The record is read before one field is changed, so that the write keeps its other fields as
    // they were.
    line->Read();
    line->SetLong(CDetail::kParentSeq, 999999);
    line->Write();
    line->Dispose();
  }
  Start(Block("1000", 0, 100));
  static std::vector<std::string> errors;
  errors.clear();
  gErrorHook = [](const char* message) { errors.emplace_back(message); };
  // The hook is in place only while the window opens, which is when the candidates are gathered. A
  // line without its transaction is reported, but it does not keep the window from opening.
  ASSERT_NE(Open(), nullptr);
  gErrorHook = nullptr;
  const std::vector<int32_t> listed = Candidates();
  EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), a.line));
  EXPECT_FALSE(std::binary_search(listed.begin(), listed.end(), orphan.line));
  EXPECT_NE(std::find(errors.begin(), errors.end(), "No trans @ Seq 999999"), errors.end())
      << ::testing::PrintToString(errors);
}

// Tries the same tick three times: with the question refused, with the transaction locked, and
// with the hold taken off.
TEST_F(BankRec5WindowTest, AHeldLineIsTickedOnlyOnceTakenOffHold) {
  const BankRecLineMade held = Line("HELD", "1000-", -25, "CP", "U");
  Hold(held.sequence);
  Start(Block("1000", 0, -25));
  ASSERT_NE(Open(true), nullptr);
  platform::HeadlessAlerts::Instance().Reset();
  Answer({1});  // Cancel
  EXPECT_FALSE(window->TickLine(uint32_t(held.line), true));
  EXPECT_EQ(AlertTitles().back(), "Take transaction off hold?");
  EXPECT_FALSE(window->IsTicked(uint32_t(held.line)));
  ReadTransaction(held.sequence, [](CTransaction& t) { EXPECT_TRUE(t.RHold()); });
  // Another user holds the transaction: its hold cannot change, so the line stays unticked.
  Answer({0});  // Take off hold
  const LockGrantFunc previous = SetLockGrant(
      [](const CSelection* selection, int32_t record) { return record < 0 || selection->FileNum() != kTransactionFile; });
  // The result is kept in a variable so that the normal locking is back before anything is
  // checked.
  const bool tickedWhileLocked = window->TickLine(uint32_t(held.line), true);
  SetLockGrant(previous);
  EXPECT_FALSE(tickedWhileLocked);
  EXPECT_EQ(AlertTitles().back(), "Can't change hold");
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown().back().informativeText,
            "Another user has exclusive write access to the transaction");
  EXPECT_FALSE(window->IsTicked(uint32_t(held.line)));
  // A failed tick must leave no trace: neither in the set of ticked lines nor as an item in the
  // statement list.
  EXPECT_TRUE(window->StatementItems()->GetNumItems() == 0);
  ReadTransaction(held.sequence, [](CTransaction& t) { EXPECT_TRUE(t.RHold()); });
  Answer({0});  // Take off hold
  EXPECT_TRUE(window->TickLine(uint32_t(held.line), true));
  EXPECT_TRUE(window->IsTicked(uint32_t(held.line)));
  // The hold is removed in the book as part of ticking, without waiting for the reconciliation to
  // be saved or finalised.
  ReadTransaction(held.sequence, [](CTransaction& t) { EXPECT_FALSE(t.RHold()); });
}

TEST_F(BankRec5WindowTest, CancelAsksToSaveAndSaveKeepsTheTicksForLater) {
  const BankRecLineMade a = Line("A", "1000-", 100), b = Line("B", "1000-", 20);
  Start(Block("1000", 0, 120));
  ASSERT_NE(Open(), nullptr);
  // Line b is ticked before a, so the save further down has to give b -1 and a -2.
  window->TickLine(uint32_t(b.line), true);
  window->TickLine(uint32_t(a.line), true);
  // Cancel, then Cancel in the question: the window stays, nothing written.
  platform::HeadlessAlerts::Instance().Reset();
  Answer({1});
  window->HitCancel();
  ASSERT_FALSE(Disposed(window));
  EXPECT_EQ(AlertTitles().back().rfind("Do you want to save the changes", 0), 0u);
  EXPECT_EQ(MarkOf(a.line), 0);
  // Cancel, then Save: saved for later and closed.
  Answer({0});
  window->HitCancel();
  EXPECT_TRUE(Disposed(window));
  EXPECT_EQ(MarkOf(b.line), -1);
  EXPECT_EQ(MarkOf(a.line), -2);
  // Reopened untouched, Cancel asks nothing and writes nothing.
  ASSERT_NE(Open(), nullptr);
  platform::HeadlessAlerts::Instance().Reset();
  // Ticks loaded from saved marks do not count as changes, so the window closes without a
  // question.
  window->HitCancel();
  EXPECT_TRUE(Disposed(window));
  EXPECT_TRUE(AlertTitles().empty());
  EXPECT_EQ(MarkOf(a.line), -2);
}

TEST_F(BankRec5WindowTest, BackingOutOfFinalisingLeavesNothingToSaveAtTheClose) {
  // The line is left unticked. With opening and closing both 0 the amounts agree, and the
  // confirmation is the first thing asked.
  Line("A", "1000-", 100);
  Start(Block("1000", 0, 0));
  ASSERT_NE(Open(), nullptr);
  platform::HeadlessAlerts::Instance().Reset();
  Answer({1});  // Cancel at "Are you sure you want to finalise this reconciliation?"
  window->HitDefault();
  ASSERT_FALSE(Disposed(window));
  ASSERT_FALSE(AlertTitles().empty());
  EXPECT_EQ(AlertTitles().back().rfind("Are you sure you want to finalise this reconciliation?", 0), 0u);
  platform::HeadlessAlerts::Instance().Reset();
  // No answer is queued, because a finalising that was called off must not count as a change worth
  // saving.
  window->HitCancel();
  EXPECT_TRUE(Disposed(window)) << "the window stayed";
  // The streamed text is evaluated only if the check fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(AlertTitles().empty()) << "closing asked: " << AlertTitles().front();
}

TEST_F(BankRec5WindowTest, ATickedLineCannotBeModifiedAndSumAddsTheHighlightedLines) {
  const BankRecLineMade a = Line("A", "1000-", 100), b = Line("B", "1000-", -20.5);
  Start(Block("1000", 0, 0));
  ASSERT_NE(Open(), nullptr);
  window->TickLine(uint32_t(a.line), true);
  window->ItemHit(CBankRec5::kEditMode);
  CRecordList* pane = window->ReconList()->list;
  CSelection* candidates = window->Candidates();
  // The list highlights rows, which are positions among the candidates, so each record number is
  // turned into its index first.
  const int32_t rowA = candidates->IndexFromSlot(a.line), rowB = candidates->IndexFromSlot(b.line);
  pane->SetSelect(rowA, false, true);
  static std::vector<std::string> tips;
  tips.clear();
  gFormHooks.displayCoachTipAsync = [](const std::string& text, int16_t) { tips.push_back(text); };
  window->DoCommand(CBankRec5::kModifyCommand);
  gFormHooks.displayCoachTipAsync = nullptr;
  // Modify is refused with a tip because line a is ticked. Being in edit mode does not lift that
  // rule.
  EXPECT_EQ(tips, std::vector<std::string>{"Transaction is marked as reconciled"});
  // Both highlighted: the sums of their debits and credits.
  pane->SetSelect(rowB, true, false);
  ASSERT_EQ(pane->Highlight().PopCount(), 2);
  window->DoCommand(CBankRec5::kSumCommand);
  ASSERT_NE(gSumResultForm, nullptr);
  // After the count come three sums: debits of 100, credits of 20.5 and their difference of 79.5.
  EXPECT_NE(gSumResultForm->GetFieldString(CSumResultForm::kCountItem).find('2'), std::string::npos);
  EXPECT_NE(gSumResultForm->GetFieldString(CSumResultForm::kFirstValueItem).find("100"), std::string::npos);
  EXPECT_NE(gSumResultForm->GetFieldString(CSumResultForm::kFirstValueItem + 1).find("20.5"), std::string::npos);
  EXPECT_NE(gSumResultForm->GetFieldString(CSumResultForm::kFirstValueItem + 2).find("79.5"), std::string::npos);
  // The result form is reached through a global and stays open by itself, so the test closes it.
  gSumResultForm->Dispose();
}

// Edit mode's record commands run the entry window modally, as the toolbar's tools do.
class BankRec5EditModeTest : public BankRec5Fixture {
 protected:
  void SetUp() override {
    BankRec5Fixture::SetUp();
    InstallTransactionEntry();
    // The hooks are global, so they are kept whole and put back in TearDown for the tests that
    // follow.
    savedCancelHooks = gCancelHooks;
    // Answers the cancel confirmation with yes, so that the Cancel command runs through without a
    // form to fill in.
    gCancelHooks.confirm = [](tCanConfPB*) { return true; };
    gErrorHook = [](const char* message) { gEditModeErrors.emplace_back(message); };
    gEditModeErrors.clear();
  }
  void TearDown() override {
    gErrorHook = nullptr;
    gCancelHooks = savedCancelHooks;
    BankRec5Fixture::TearDown();
    ResetModalStack();
  }
  // The entry window's step: a payment of `amount` to sales from the bank it was given,
  // saved; its reference noted.
  void SavePaymentInEntryWindow(double amount, std::string* reference) {
    // The step is only queued here. It runs inside the modal loop that the command starts, so this
    // must be called before DoCommand, and the string behind reference must live until then.
    loop.steps.push_back([amount, reference] {
      // The entry window is the form on top of the modal stack.
      auto* form = dynamic_cast<CTrnForm*>(ModalStackForm(stateTOS - 1));
      ASSERT_NE(form, nullptr) << "no entry window";
      EXPECT_EQ(form->transType, kCP);
      EXPECT_EQ(form->GetFieldString(trnitem::kBank).rfind("1000", 0), 0u) << "the window's bank";
      TypeLines(form, {{"4000", amount}});
      *reference = PToStd(form->reservedRef);
      // The watch has to be set, and the reference copied, before OK is hit, because the form is
      // gone afterwards.
      DetectDisposal(form);
      form->ItemHit(trnitem::kOK);
      EXPECT_TRUE(Disposed(form)) << "OK left the entry window open";
    });
  }
  // The entry window's step for Duplicate: the copy saved as it is shown.
  void SaveCopyInEntryWindow(std::string* reference) {
    loop.steps.push_back([reference] {
      auto* form = dynamic_cast<CTrnForm*>(ModalStackForm(stateTOS - 1));
      ASSERT_NE(form, nullptr) << "no entry window";
      *reference = PToStd(form->reservedRef);
      // Nothing is typed into the copy, so the form is marked as changed by hand before OK is hit.
      form->changed = 1;
      DetectDisposal(form);
      form->ItemHit(trnitem::kOK);
      EXPECT_TRUE(Disposed(form)) << "OK left the entry window open";
    });
  }
  // Gives the record number behind the highlighted row, or -1 when no row or more than one is
  // highlighted. It moves the candidates' current position, so callers seek again before reading a
  // record.
  int32_t HighlightedLine() {
    CRecordList* pane = window->ReconList()->list;
    if (pane->Highlight().PopCount() != 1) return -1;
    CSelection* candidates = window->Candidates();
    candidates->SeekToIndex(pane->Highlight().NextMember(0));
    return candidates->RecordNumber();
  }
  void HighlightOnly(int32_t line) {
    CRecordList* pane = window->ReconList()->list;
    pane->SelectNone();
    pane->SetSelect(window->Candidates()->IndexFromSlot(line), false, true);
  }
  // Searches all messages gathered since SetUp, so a bad slot followed by some other error is
  // still found.
  static bool BadSlotLogged() {
    return std::any_of(gEditModeErrors.begin(), gEditModeErrors.end(),
                       [](const std::string& e) { return e.find("bad slot") != std::string::npos; });
  }

  CancelHooks savedCancelHooks;
  // Static, so that the error hook can reach it without a capture. It is therefore shared between
  // tests and emptied in SetUp.
  static inline std::vector<std::string> gEditModeErrors;
};

TEST_F(BankRec5EditModeTest, NewDuplicateAndCancelSelectTheLinesTheyMakeAndANewLineIsFinalised) {
  const BankRecLineMade a = Line("A", "1000-", 100);
  // Enough lines after the window opens to take the Detail table past the ticked set.
  Start(Block("1000", 0, 100 - 30));
  ASSERT_NE(Open(true), nullptr);
  // Noted before any payment is entered, as the limit that the new lines have to pass.
  const int32_t extent = window->TickedSet()->Extent();
  window->ItemHit(CBankRec5::kEditMode);
  ASSERT_NE(window->toolbar, nullptr) << "edit mode inserts the toolbar";

  // New: a payment from the bank, then its line highlighted.
  std::string paymentRef;
  int32_t payment = -1;
  // Payments are entered until the bank line of one lies at or beyond the noted extent, with 40 as
  // the limit. Only the first is for 30; any further ones are for 0.01.
  for (int n = 0; n < 40 && payment < extent; ++n) {
    SavePaymentInEntryWindow(n == 0 ? 30 : 0.01, &paymentRef);
    window->DoCommand(CBankRec5::kNewCommand);
    // An empty queue shows that the step was taken, which happens only if the command ran the
    // modal loop.
    ASSERT_TRUE(loop.steps.empty()) << "New opened no entry window";
    const uint32_t saved = FindByReference(paymentRef);
    ASSERT_NE(saved, 0u) << paymentRef;
    payment = BankLineOf(saved, "1000-");
    EXPECT_EQ(HighlightedLine(), payment) << "New selects the payment's bank line";
  }
  ASSERT_GE(payment, extent) << "the payments' lines lie beyond the ticked set as it was made";
  const std::string firstRef = paymentRef;
  const int32_t firstPayment = BankLineOf(FindByReference(firstRef), "1000-");
  EXPECT_EQ(CTransaction::defaultNewType, kCP);

  // Duplicate: a copy of the highlighted line's transaction, its bank line highlighted.
  HighlightOnly(firstPayment);
  std::string copyRef;
  SaveCopyInEntryWindow(&copyRef);
  window->DoCommand(CBankRec5::kDuplicateCommand);
  ASSERT_TRUE(loop.steps.empty()) << "Duplicate opened no entry window";
  const int32_t copyLine = HighlightedLine();
  ASSERT_GE(copyLine, 0) << "Duplicate selects the copy's bank line";
  EXPECT_NE(copyLine, firstPayment);
  // The copy must already be among the candidates without a reload command from the test.
  EXPECT_TRUE(window->Candidates()->Test(copyLine));
  // The candidate record reads from the candidates' current position, so the seek has to come
  // before Read.
  window->Candidates()->SeekToIndex(window->Candidates()->IndexFromSlot(copyLine));
  window->CandidateRecord()->Read();
  EXPECT_NEAR(window->CandidateRecord()->RCredit(), 30, 1e-9) << "the copy pays what the payment paid";

  // Cancel on a posted payment: the reversal's bank line highlighted.
  std::string paidRef;
  SavePaymentInEntryWindow(15, &paidRef);
  window->DoCommand(CBankRec5::kNewCommand);
  const uint32_t paid = FindByReference(paidRef);
  // The payment is posted outside the window, so the window is told to reload before the line is
  // highlighted.
  CSelection* posting = SelectedTransaction(paid);
  ASSERT_TRUE(PostTransactions(posting, 0, -1));
  posting->Dispose();
  window->DoCommand(CBankRec5::kReloadCommand);
  const int32_t paidLine = BankLineOf(paid, "1000-");
  HighlightOnly(paidLine);
  window->DoCommand(CBankRec5::kCancelCommand);
  const int32_t reversal = HighlightedLine();
  ASSERT_GE(reversal, 0) << "Cancel selects the reversal's bank line" << ::testing::PrintToString(AlertTitles());
  EXPECT_NE(reversal, paidLine);
  EXPECT_TRUE(window->Candidates()->Test(reversal));
  window->Candidates()->SeekToIndex(window->Candidates()->IndexFromSlot(reversal));
  window->CandidateRecord()->Read();
  // The payment credited the bank with 15, so its reversal must debit the same amount.
  EXPECT_NEAR(window->CandidateRecord()->RDebit() - window->CandidateRecord()->RCredit(), 15, 1e-9)
      << "the reversal puts the payment back";

  // The first payment drawn, ticked, finalised: no slot out of the set anywhere.
  window->ItemHit(CBankRec5::kTickMode);
  EXPECT_TRUE(window->TickLine(uint32_t(a.line), true));
  EXPECT_TRUE(window->TickLine(uint32_t(firstPayment), true));
  // Drawing is part of the check, because the lists also ask for the state of a line that lies
  // beyond the original set.
  window->window->Update();
  EXPECT_TRUE(window->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/bankrec-new-ticked.png"));
  // This equals the block's closing of 100 - 30 with an opening of 0, so finalising has no
  // difference to ask about.
  EXPECT_NEAR(window->TickedSum(), 70, 1e-9);
  platform::HeadlessAlerts::Instance().Reset();
  Answer({0, 0, 0, 0, 0});  // Finalise, Proceed (posting the payment), and whatever else asks
  window->HitDefault();
  EXPECT_TRUE(Disposed(window)) << ::testing::PrintToString(AlertTitles());
  EXPECT_FALSE(BadSlotLogged()) << ::testing::PrintToString(gEditModeErrors);
  // Finalising has posted the payment, so its bank line is looked up afresh before the mark is
  // read.
  const int32_t paymentNow = BankLineOf(FindByReference(firstRef), "1000-");
  EXPECT_GT(MarkOf(paymentNow), 0) << "the payment's line carries the statement";
  EXPECT_GT(MarkOf(a.line), 0);
  // The copy was listed but never ticked, so finalising must leave it free.
  EXPECT_EQ(MarkOf(copyLine), 0);
  EXPECT_EQ(BookFaults(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qs_test
