// The opening bank balances of a new company on a real document: which accounts the window
// offers, the posted and reconciled journal they make, the accounts removed, and a refused
// posting that takes everything back, whether its journal cannot balance or the posting
// refuses it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/forms/formmakers.h"
#include "framework/views/window.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/periodops.h"
#include "model/ledgers/periods.h"
#include "model/transactions/detail.h"
#include "posting/addrecord.h"
#include "posting/oracles.h"
#include "posting/posting_fixture.h"
#include "platform/alert.h"
#include "receivables/banking/bankrecs.h"
#include "setup/assistant/openingbal.h"

namespace qs_test {
namespace {

// Builds a small set of books, gives opening balances to ApplyOpeningBalances directly or through
// the window, and reads the outcome back from the tables. SetUp must first create the accounts and
// their ledgers, because the tests post to them and tell by their codes, types and flags which
// ones are offered. Successful runs are judged by ledger balances, statement closings and record
// counts. Refused runs are judged by one digest of the tables taken before and another after,
// which must be equal.
class OpeningBalancesTest : public PostingFixture {
 protected:
  void SetUp() override {
    PostingFixture::SetUp();
    InstallFormItemMakers();
    const uint16_t bk = TwoLetterCode("BK"), ca = TwoLetterCode("CA");
    for (const char* code : {"BANK1", "BANK2", "BANK3"}) Account(code, ca, bk, 0);
    Account("UNBANK", ca, bk, 3);  // unbanked receipts: never offered
    // SETUP has the banks' type but no system code, so a list chosen by type alone would wrongly
    // offer it. It also takes the other side of the opening journal.
    Account("SETUP", ca, 0, 0);
    Account("SALES", TwoLetterCode("IN"), 0, 0);
  }

  // Writes an account and a ledger under the same code, the ledger with an empty department.
  // Balance looks up exactly that pair, so an account added without its ledger would have nothing
  // to read. The code doubles as the description.
  static void Account(const std::string& code, uint16_t type, uint16_t system, int16_t flags) {
    Str255 p;
    StdToP(code, p);
    AddRecord<CAccount>(kAccountFile, [&](CAccount& account) {
      account.WCode(p);
      account.WDescription(p);
      account.WType(type);
      account.WSystem(system);
      if (flags) account.SetFlags(flags, true);
    });
    AddRecord<CLedger>(kLedgerFile, [&](CLedger& ledger) {
      ledger.WCode(p);
      Str255 none = {0};
      ledger.WDept(none);
      ledger.WType(type);
      ledger.WSystem(system);
    });
  }

  // Counts the records whose given field equals the code; the caller must pass a field that
  // belongs to the table.
  static int32_t Count(int16_t table, int16_t field, const std::string& code) {
    CSelection* selection = CSelection::New(table, "");
    Str255 p;
    StdToP(code, p);
    selection->Search(kSearchNew, field, kRelEqual, p);
    const int32_t n = selection->RecordsInSelection();
    selection->Dispose();
    return n;
  }

  // The ledger key is the code, a dash and the department, which is empty here, so BANK1 is read
  // as "BANK1-". The period is the one whose end date End gives, so the balance is read where the
  // journal was posted.
  static double Balance(const std::string& code) { return LedgerBalance(code + "-", gPeriods.FirstOpen()); }

  // The block carries the question in and the answer out: the account code must be set before the
  // call, and the closing balance is read from it afterwards.
  static double ClosingOf(const std::string& code) {
    tReconPB block;
    StdToP(code, block.account);
    LoadBankRecDetails(block);
    return block.closing;
  }

  static tDate End() { return gPeriods.REndDate(gPeriods.FirstOpen()); }
};

// UNBANK has the same type and system as the three banks and differs by its flags alone, SETUP
// differs by its system and SALES by both, so each ground for leaving an account out is tried.
TEST_F(OpeningBalancesTest, OnlyRealBankAccountsAreOfferedInCodeOrder) {
  const auto offered = OpeningBalanceAccounts();
  std::vector<std::string> codes;
  for (const auto& [code, description] : offered) codes.push_back(code);
  EXPECT_EQ(codes, (std::vector<std::string>{"BANK1", "BANK2", "BANK3"}));
}

TEST_F(OpeningBalancesTest, TheWindowIsAsHighAsItsRowsAndDimsRowsUnticked) {
  auto* form = new COpeningBalForm;
  // Disposal is watched from before the form is built, so that the end of the test can ask whether
  // the form still exists without touching it.
  DetectDisposal(form);
  ASSERT_TRUE(form->IForm(COpeningBalForm::kForm, nullptr, nullptr));
  form->window->Show();
  EXPECT_EQ(form->RowCount(), 3);
  LongRect frame;
  form->window->GetFrame(frame);
  EXPECT_NEAR(frame.bottom - frame.top, COpeningBalForm::HeightForRows(3), 2);  // the frame's border
  // Rows count from zero: with three banks, index 3 is the first row without an account, and index
  // 2 is BANK3.
  EXPECT_FALSE(form->GetPane(COpeningBalForm::kUse[3])->IsVisible());
  EXPECT_EQ(form->GetFieldString(COpeningBalForm::kCode[2]), "BANK3");
  form->SetCheck(COpeningBalForm::kUse[2], false);
  // Setting the box changes only its state; the hit is sent as well so that the form reacts and
  // dims the row.
  form->ItemHit(COpeningBalForm::kUse[2]);
  EXPECT_FALSE(form->GetPane(COpeningBalForm::kAmount[2])->IsEnabled());
  form->SetFieldString(COpeningBalForm::kAmount[0], "1,000.00");
  EXPECT_TRUE(form->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/opening-balances.png"));
  if (!Disposed(form)) form->Dispose();
  ForgetDisposal(form);
}

TEST_F(OpeningBalancesTest, BalancesBecomeOnePostedReconciledJournal) {
  struct Case {
    const char* what;
    double amount;
    bool overdrawn;
    double bankBalance;  // the bank's ledger and its statement's closing balance
    bool line;
  };
  // A negligible balance writes nothing; an overdrawn one is a credit to the bank.
  const std::vector<Case> cases = {
      {"in funds", 1000, false, 1000, true},
      {"overdrawn", 100, true, -100, true},
      {"negligible", 0.00001, false, 0, false},
  };
  std::vector<tOpeningBalance> rows;
  // Each code pairs with the case at the same index. The amount is given without a sign and the
  // overdrawn flag supplies it, so 100 with the flag becomes -100 at the bank.
  const char* codes[] = {"BANK1", "BANK2", "BANK3"};
  for (size_t i = 0; i < cases.size(); ++i)
    rows.push_back({codes[i], std::string("Bank ") + cases[i].what, cases[i].amount, true, cases[i].overdrawn});
  std::string why;
  ASSERT_TRUE(ApplyOpeningBalances(rows, End(), &why)) << why;

  double setupWanted = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_NEAR(Balance(codes[i]), cases[i].bankBalance, 0.005);
    if (cases[i].line) {
      EXPECT_NEAR(ClosingOf(codes[i]), cases[i].bankBalance, 0.005);
    } else {
      // A bank without a journal line must have no reconciliation record either, not one that
      // closes at zero.
      EXPECT_EQ(Count(kBankRecsFile, 4, codes[i]), 0);
    }
    // SETUP mirrors the banks: 0 - 1000 gives -1000, taking away -100 gives -900, and the
    // negligible row leaves it there.
    setupWanted -= cases[i].bankBalance;
  }
  EXPECT_NEAR(Balance("SETUP"), setupWanted, 0.005);
  EXPECT_EQ(Joined(BookFaults()), "");

  // One journal, posted, its bank lines reconciled to a finalised statement.
  CSelection* journals = CSelection::New(kTransactionFile, "");
  journals->AllRecords();
  // Two banks have lines, yet there must be one journal and not one for each bank. The check stops
  // the test here because the first record is read next.
  ASSERT_EQ(journals->RecordsInSelection(), 1);
  journals->FirstRecord();
  const uint32_t seq = uint32_t(journals->SequenceNumber());
  journals->Dispose();
  EXPECT_EQ(TypeOf(seq), "JN");
  EXPECT_EQ(Field(seq, kTransDescription), "Opening Bank Balances");
  CSelection* lines = CSelection::New(kDetailFile, "");
  lines->AllRecords();
  auto* line = new CDetail;
  line->IRecord(lines);
  int reconciled = 0, all = 0;
  for (int32_t i = 0; i < lines->RecordsInSelection(); ++i) {
    ASSERT_TRUE(line->ReadAtIndex(i));
    ++all;
    // A sequence above zero ties the line to a statement. The SETUP line has none, hence two of
    // three.
    if (line->RReconSeq() > 0) ++reconciled;
  }
  line->Dispose();
  lines->Dispose();
  EXPECT_EQ(all, 3);  // two banks and SETUP
  EXPECT_EQ(reconciled, 2);
}

// BANK2 is ticked with a zero amount and must stay, so an empty balance alone does not remove a
// bank; BANK3 goes because its tick is off.
TEST_F(OpeningBalancesTest, AnUntickedBankIsRemovedWithItsLedgerAndDescriptionsAreKept) {
  std::vector<tOpeningBalance> rows = {{"BANK1", "Cheque account", 50, true, false},
                                       {"BANK2", "Savings", 0, true, false},
                                       {"BANK3", "", 0, false, false}};
  std::string why;
  ASSERT_TRUE(ApplyOpeningBalances(rows, End(), &why)) << why;
  EXPECT_EQ(Count(kAccountFile, CAccount::kCode, "BANK3"), 0);
  // The account and its ledger are separate records, so the removal is checked in both tables.
  EXPECT_EQ(Count(kLedgerFile, CLedger::kAccountCode, "BANK3"), 0);
  EXPECT_EQ(Count(kAccountFile, CAccount::kCode, "BANK2"), 1);
  CSelection* selection = CSelection::New(kAccountFile, "");
  Str255 p, description;
  StdToP("BANK1", p);
  selection->Search(kSearchNew, CAccount::kCode, kRelEqual, p);
  auto* account = new CAccount;
  account->IRecord(selection);
  ASSERT_TRUE(account->ReadAtIndex(0));
  account->RDescription(description);
  account->Dispose();
  selection->Dispose();
  EXPECT_EQ(PToStd(description), "Cheque account");
  EXPECT_EQ(Joined(BookFaults()), "");
}

TEST_F(OpeningBalancesTest, ARefusedPostingTakesEverythingBack) {
  const std::vector<int16_t> tables = {kAccountFile, kLedgerFile, kTransactionFile, kDetailFile, kBankRecsFile};
  // The balancing account has gone: nothing can be posted, so nothing may stay.
  {
    // The deletion has a transaction and a scope of its own, which close before the digest is
    // taken and the balances are applied.
    StSessionTransaction operation(25);
    CSelection* selection = CSelection::New(kAccountFile, "");
    Str255 p;
    StdToP("SETUP", p);
    selection->Search(kSearchNew, CAccount::kCode, kRelEqual, p);
    selection->DeleteSelection();
    selection->Dispose();
  }
  // Taken after SETUP is deleted, since the refused run must return to this state and not to the
  // one before the deletion.
  const std::string before = TablesDigest(tables);
  // One row renames and posts, the other removes a bank, so there are different kinds of change to
  // take back.
  std::vector<tOpeningBalance> rows = {{"BANK1", "Renamed", 10, true, false}, {"BANK3", "", 0, false, false}};
  std::string why;
  EXPECT_FALSE(ApplyOpeningBalances(rows, End(), &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(TablesDigest(tables), before);
}

// The posting itself refuses: the first open period is locked. The window's OK takes back
// the journal, the reconciliations, the renames and the removed bank, and says why.
TEST_F(OpeningBalancesTest, APostingRefusedInALockedPeriodTakesEverythingBackAndIsShown) {
  const std::vector<int16_t> tables = {kAccountFile, kLedgerFile, kTransactionFile, kDetailFile, kBankRecsFile};
  AdvanceLockedPeriodCount(1);
  // Were the period still open, the posting would go through and the rest of the test would prove
  // nothing.
  ASSERT_TRUE(gPeriods.PeriodIsLocked(gPeriods.FirstOpen()));
  const std::string before = TablesDigest(tables);
  platform::HeadlessAlerts::Instance().Reset();
  auto* form = new COpeningBalForm;
  DetectDisposal(form);
  ASSERT_TRUE(form->IForm(COpeningBalForm::kForm, nullptr, nullptr));
  form->window->Show();
  // The three rows carry one change each: an amount to post, a new description and a bank to
  // remove.
  form->SetFieldString(COpeningBalForm::kAmount[0], "1,000.00");
  form->SetFieldString(COpeningBalForm::kDescription[1], "Renamed");
  form->SetCheck(COpeningBalForm::kUse[2], false);
  form->ItemHit(COpeningBalForm::kUse[2]);
  form->HitDefault();
  EXPECT_EQ(TablesDigest(tables), before);
  // The digest covers this already; the count names the loss if the removed bank does not come
  // back.
  EXPECT_EQ(Count(kAccountFile, CAccount::kCode, "BANK3"), 1);
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  // Calling back() on an empty list is undefined, so the test must stop here when no alert was
  // shown.
  ASSERT_FALSE(shown.empty()) << "the refusal was not shown";
  EXPECT_EQ(shown.back().messageText, "The opening balances were not kept");
  EXPECT_NE(shown.back().informativeText.find("locked period"), std::string::npos) << shown.back().informativeText;
  // The test does not settle whether a refusal leaves the window open, so it disposes of the form
  // only if it still exists.
  if (!Disposed(form)) form->Dispose();
  ForgetDisposal(form);
}

}  // namespace
}  // namespace qs_test
