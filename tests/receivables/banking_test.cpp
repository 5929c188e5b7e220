// Banking of receipts over a real document: the journal and the deposit slip of cheques,
// cash kept back and a fee; the payer details of the slip; the window's totals and the
// Bank button's rules; no holding account; a journal posting refuses, which leaves every
// table as it was and the window open with the reason; and random bankings, after which
// the books are sound, the holding account has fallen by what was banked and each banked
// receipt names the deposit account and the journal.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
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
#include "lists/filters/xreclist.h"
#include "lists/listpane.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "model/transactions/detail.h"
#include "platform/alert.h"
#include "receivables/banking/banking.h"
#include "receivables/banking/bankingjournal.h"
#include "receivables/banking_fixture.h"

namespace qs_test {
namespace {

// Wraps a getter call directly, as in BankingText(t.RType(text)), because the getters answer the
// text they put in the caller's buffer.
std::string BankingText(ConstStringPtr text) { return PToStd(text); }

// One detail line of a journal, copied out of the record so that it can be compared after the walk
// has moved on. The flags keep only the bits 0x1000 and 0x2000.
struct JournalLineSeen {
  std::string account, description;
  double debit = 0, credit = 0;
  uint16_t flags = 0;
};

// Walks the whole detail file and keeps the lines whose parent is the journal, in the order the
// walk meets them. The caller compares them by position, so that order is part of what is tested.
// A sequence without lines gives an empty vector.
std::vector<JournalLineSeen> LinesOfJournal(uint32_t journal) {
  std::vector<JournalLineSeen> seen;
  Walk<CDetail>(kDetailFile, [&](CDetail& line, CSelection&) {
    // GetLong answers a signed number and sequences are unsigned, hence the cast before comparing.
    if (line.GetLong(CDetail::kParentSeq) != int32_t(journal)) return;
    Str255 account, description;
    line.RAccount(account);
    line.RDescription(description);
    seen.push_back({BankingText(account), BankingText(description), line.RDebit(), line.RCredit(),
                    uint16_t(line.GetShort(CDetail::kFlags) & 0x3000)});
  });
  return seen;
}

// Adds the banking window to the book. The confirmation is modal, so a test queues a step in the
// scripted run loop before it presses Bank, and the step answers the confirmation from inside that
// call.
class BankingWindowTest : public BankingTest {
 protected:
  void SetUp() override {
    BankingTest::SetUp();
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    // The maker must be registered before Open builds a form, so that this class of list can be
    // made as a CRecordList.
    RegisterClassMaker(kPlainRecordListClass, [] { return static_cast<CObject*>(new CRecordList); });
    // Clears alerts of earlier tests, so that Shown() holds only what this test caused.
    platform::HeadlessAlerts::Instance().Reset();
  }
  // Undoes SetUp in reverse: the form goes while its document and run loop are still there, and
  // the base class takes down the book last.
  void TearDown() override {
    CloseForm();
    // The application holds a pointer to the member loop, which dies with the fixture, so the
    // pointer must be cleared first.
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    platform::HeadlessAlerts::Instance().Reset();
    BankingTest::TearDown();
  }
  // Answers the new window, or null when IForm refuses it. Disposal is watched from before IForm,
  // so that tests can later ask whether the window closed itself.
  CBanking* Open() {
    CloseForm();
    form = new CBanking;
    DetectDisposal(form);
    if (!form->IForm(CBanking::kForm, nullptr, nullptr)) {
      ForgetDisposal(form);
      form = nullptr;
    }
    return form;
  }
  // A successful banking disposes of the window itself, so Dispose is called only on a form that
  // is still alive. The watch is dropped in both cases, and the null pointer makes a second call
  // harmless.
  void CloseForm() {
    if (form && !Disposed(form)) form->Dispose();
    if (form) ForgetDisposal(form);
    form = nullptr;
  }
  // Picks the account in the popup as a user would. The colon belongs to the match: "1090" finds
  // an item starting "1090:" but not one starting "10901:". An account that is not offered fails
  // the test without stopping it.
  void Choose(int16_t popup, const std::string& account) {
    MFormPopup* menu = form->GetPopup(popup);
    for (int16_t n = 1; n <= menu->MenuItemCount(); ++n)
      if (menu->MenuItemText(n).rfind(account + ":", 0) == 0) {
        form->SelectMenuItem(popup, n);
        // Selecting the item only changes the menu; ItemHit lets the form react to the choice.
        form->ItemHit(popup);
        return;
      }
    ADD_FAILURE() << account << " is not offered";
  }
  // Goes through the stages of typing into a field: the text is set, the form is told of the hit,
  // and the field is left.
  void Type(int16_t item, const std::string& text) {
    form->SetFieldString(item, text);
    form->ItemHit(item);
    form->ExitTextField(item);
  }
  bool BankEnabled() { return form->GetPane(CBanking::kBank)->IsEnabled(); }

  ScriptedRunLoop loop;
  // Null while no window is open. After a banking it may still hold the address of a disposed
  // form, so ask Disposed(form) before using it.
  CBanking* form = nullptr;
};

// Cheques of 100.00 and cash of 50.00, 20.00 of the cash kept back and a fee of 2.50.
TEST_F(BankingTest, TheJournalAndTheSlipOfChequesCashKeptBackAndAFee) {
  const HeldReceipt cheque = AddReceipt("R1", 100, 2, "Acme Ltd", "", "CHQ 881");
  const HeldReceipt cash = AddReceipt("R2", 50, 1, "Till");
  // In order: the holding, deposit, cash and fee accounts, the cash kept back, the fee, the date
  // and period, the reference and the description.
  BankingPlan plan{"1090", "1000", "1050", "6200", 20, 2.5, gPeriods.ClampedCurrentDate(),
                   gPeriods.CurrentPeriod(), "DEP1", "Banking"};
  // Read after both receipts are posted, so the later difference is the effect of the banking
  // alone.
  const double holdingBefore = LedgerBalance("1090-", gPeriods.CurrentPeriod());

  const std::vector<DepositSlipLine> slip = DepositSlipLines("1000", {cheque.slot, cash.slot}, 20, 2.5);
  std::vector<std::string> texts;
  for (const DepositSlipLine& line : slip)
    if (line.kind == DepositSlipLine::kText) texts.push_back(line.text);
  ASSERT_EQ(slip.front().kind, DepositSlipLine::kCentred);
  EXPECT_EQ(slip.front().text.rfind("Deposit to account Bank 1000", 0), 0u);
  // The tabs separate payer, bank, branch, account, reference and amount; Acme has no bank
  // details, hence four tabs before its reference. Cash is 50 - 20 = 30 and the total 100 + 30 =
  // 130. The fee is listed below the total and not taken off it.
  const std::vector<std::string> expected = {
      "Acme Ltd\t\t\t\tCHQ 881\t$100.00", "Number of Cheques\t\t\t\t\t1", "Total of Cheques\t\t\t\t\t$100.00",
      "Total cash\t\t\t\t\t$30.00",      "TOTAL\t\t\t\t\t$130.00",         "Fees\t\t\t\t\t$2.50"};
  EXPECT_EQ(texts, expected);
  // TOTAL is third from the end, although only Fees follows it in texts, because the slip also
  // holds a line there that is not kText.
  EXPECT_EQ(slip[slip.size() - 3].attribute, kDepositSlipBoldAttribute) << "TOTAL is bold";

  const BankingOutcome outcome = BankReceipts(plan, {cheque.slot, cash.slot});
  ASSERT_EQ(outcome.result, BankingResult::kBanked) << outcome.message;
  const std::vector<JournalLineSeen> lines = LinesOfJournal(outcome.journal);
  ASSERT_EQ(lines.size(), 4u);
  // The one credit equals the three debits: 150 = 127.50 + 20 + 2.50. The deposit is what remains
  // of the 150 after the cash kept back and the fee.
  const struct {
    const char* account;
    double debit, credit;
    const char* description;
    uint16_t flags;
  } kWanted[] = {{"1090", 0, 150, "Receipts", 0x1000},
                 {"1000", 127.5, 0, "Deposit", 0x2000},
                 {"1050", 20, 0, "Transfer Cash", 0},
                 {"6200", 2.5, 0, "Fees", 0}};
  for (size_t n = 0; n < lines.size(); ++n) {
    EXPECT_EQ(lines[n].account, kWanted[n].account) << n;
    EXPECT_NEAR(lines[n].debit, kWanted[n].debit, 1e-9) << n;
    EXPECT_NEAR(lines[n].credit, kWanted[n].credit, 1e-9) << n;
    EXPECT_EQ(lines[n].description, kWanted[n].description) << n;
    EXPECT_EQ(lines[n].flags, kWanted[n].flags) << n;
  }
  EXPECT_NEAR(LedgerBalance("1090-", gPeriods.CurrentPeriod()), holdingBefore - 150, 1e-6);
  // The account 6200 was added after the generated book was posted, so its whole balance is this
  // fee.
  EXPECT_NEAR(LedgerBalance("6200-", gPeriods.CurrentPeriod()), 2.5, 1e-6);
  // The journal itself, and the receipts now deposited.
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
    Str255 text;
    if (s.SequenceNumber() == outcome.journal) {
      EXPECT_EQ(BankingText(t.RType(text)), "JN");
      EXPECT_EQ(t.RFlags() & 0x1000, 0x1000);
      EXPECT_TRUE(t.IsPosted());
      EXPECT_EQ(BankingText(t.RAnalysis(text)), "DEP1");
      // The journal's gross is the full value of the receipts, not the 127.50 that reaches the
      // bank.
      EXPECT_NEAR(t.RGross(), 150, 1e-9);
    }
    if (s.SequenceNumber() == cheque.sequence || s.SequenceNumber() == cash.sequence) {
      EXPECT_EQ(BankingText(t.RContra(text)), "1000");
      EXPECT_EQ(uint32_t(t.GetLong(kTransBankJNSeq)), outcome.journal);
    }
  });
  // The caller owns the selection and must dispose of it.
  CSelection* left = SelectHeldReceipts("1090");
  EXPECT_EQ(left->RecordsInSelection(), 0) << "banked receipts are no longer held";
  left->Dispose();
  // Joining the faults into one text makes a failure print them; an empty text means none were
  // found.
  EXPECT_EQ(Joined(BookFaults()) + Joined(PaymentFaults()), "");
}

TEST_F(BankingTest, ThePayerOfTheSlipComesFromTheBankFieldsTheNameOrASlashedPayerText) {
  // No name and no bank fields: the text names payer, bank, branch and account.
  const HeldReceipt slashed = AddReceipt("R1", 10, 2, "J Smith/BNK/Main St/12-3456");
  // Without a name the payer text stops at its first line.
  const HeldReceipt twoLines = AddReceipt("R2", 11, 2, "P Jones\r12 High St");
  // The receipt's own bank fields win.
  const HeldReceipt own = AddReceipt("R3", 12, 2, "K Lee");
  {
    // The receipt is already posted; only its bank fields change here. The braces end the session
    // operation before the slip is made.
    StSessionTransaction operation(25);
    ChangeTransaction(own.sequence, [](CTransaction* t) {
      Str255 text;
      StdToP("WBC", text);
      t->SetText(kTransSpecialBank, text);
      StdToP("Quay", text);
      t->SetText(kTransSpecialBranch, text);
      StdToP("01-02", text);
      t->SetText(kTransSpecialAccount, text);
    });
  }
  std::vector<std::string> rows;
  for (const DepositSlipLine& line : DepositSlipLines("1000", {slashed.slot, twoLines.slot, own.slot}, 0, 0))
    if (line.kind == DepositSlipLine::kText && line.text.find("Number of") == std::string::npos) rows.push_back(line.text);
  // The totals of the slip are text lines too and follow the receipts, so there may be more than
  // three rows.
  ASSERT_GE(rows.size(), 3u);
  // The fifth column, the reference, is empty because none was given, which leaves two tabs before
  // the amount.
  EXPECT_EQ(rows[0], "J Smith\tBNK\tMain St\t12-3456\t\t$10.00");
  EXPECT_EQ(rows[1], "P Jones\t\t\t\t\t$11.00");
  EXPECT_EQ(rows[2], "K Lee\tWBC\tQuay\t01-02\t\t$12.00");
}

// The text goes in whole and comes back as the payer alone. The bank, branch and account start as
// b, r and a, which tells a field left alone (A/B/C) from one overwritten with nothing (///). Only
// the first three slashes divide, so the account in the third case keeps its own: 1/2.
TEST(TryParseSlashDelimited, SplitsOnlyTextWithThreeSlashesAndCutsTheBankToSeven) {
  const struct {
    const char* text;
    const char* payer;
    const char* bank;
    const char* branch;
    const char* account;
  } kCases[] = {
      {"J Smith/BNK/Main St/12-3456", "J Smith", "BNK", "Main St", "12-3456"},
      {"A/B/C", "A/B/C", "b", "r", "a"},  // two slashes: nothing changes
      {"Ann/LONGBANKNAME/X/1/2", "Ann", "LONGBAN", "X", "1/2"},
      {"///", "", "", "", ""},
  };
  for (const auto& c : kCases) {
    Str255 text, bank, branch, account;
    StdToP(c.text, text);
    StdToP("b", bank);
    StdToP("r", branch);
    StdToP("a", account);
    TryParseSlashDelimited(text, bank, branch, account);
    EXPECT_EQ(PToStd(text), c.payer) << c.text;
    EXPECT_EQ(PToStd(bank), c.bank) << c.text;
    EXPECT_EQ(PToStd(branch), c.branch) << c.text;
    EXPECT_EQ(PToStd(account), c.account) << c.text;
  }
}

TEST_F(BankingWindowTest, TheWindowTotalsTheHighlightAndEnablesBankOnlyForWhatCanBeBanked) {
  AddReceipt("R1", 100, 2, "Acme Ltd");
  AddReceipt("R2", 50, 1, "Till");
  ASSERT_NE(Open(), nullptr);
  // The layout is checked twice: as the template describes it, and as the form built from that
  // template.
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CBanking::kForm);
  ASSERT_NE(entry, nullptr);
  FormTemplate formTemplate{};
  ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{});
  EXPECT_EQ(CheckFormLayout(BuiltFormLayout(*form, formTemplate)), std::vector<std::string>{});
  Choose(CBanking::kHolding, "1090");
  Choose(CBanking::kDeposit, "1000");
  ASSERT_EQ(form->HighlightedReceipts().size(), 2u) << "every held receipt is highlighted at first";
  EXPECT_NEAR(form->Total(), 150, 1e-9);
  EXPECT_NEAR(form->CashReceived(), 50, 1e-9);
  EXPECT_EQ(form->GetFieldString(CBanking::kTotal), "$150.00");
  EXPECT_NE(form->GetFieldString(CBanking::kCashNote).find("50.00 in cash"), std::string::npos);
  EXPECT_TRUE(BankEnabled());
  EXPECT_FALSE(form->GetPane(CBanking::kSlip)->IsEnabled()) << "no report engine to print the slip";
  EXPECT_TRUE(form->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/banking.png"));

  // More cash kept back than was received.
  form->SetCheck(CBanking::kTransferCash, true);
  form->ItemHit(CBanking::kTransferCash);
  Choose(CBanking::kCashAccount, "1050");
  // One cent above the 50.00 received in cash is enough to disable Bank.
  Type(CBanking::kCashAmount, "50.01");
  EXPECT_FALSE(BankEnabled());
  Type(CBanking::kCashAmount, "20");
  EXPECT_TRUE(BankEnabled());
  // 150 less the 20 kept back.
  EXPECT_EQ(form->GetFieldString(CBanking::kNet), "$130.00");
  // Fees need an account with a ledger.
  form->SetCheck(CBanking::kFees, true);
  form->ItemHit(CBanking::kFees);
  Type(CBanking::kFeeAmount, "2.5");
  // The field is emptied without a hit or an exit, so the form has to be asked for its validity
  // check directly.
  form->SetFieldString(CBanking::kFeeAccount, "");
  form->ValidityCheck();
  EXPECT_FALSE(BankEnabled());
  Type(CBanking::kFeeAccount, "6200");
  EXPECT_TRUE(BankEnabled());
  // 150 - 20 - 2.50: the net takes off the fee as well, unlike the TOTAL of the slip.
  EXPECT_EQ(form->GetFieldString(CBanking::kNet), "$127.50");
  // Nothing highlighted: nothing to bank.
  form->Pane()->list->SelectNone();
  // SelectNone changes the list only; the hit makes the form work out its totals and buttons
  // again.
  form->ItemHit(CBanking::kList);
  EXPECT_FALSE(BankEnabled());
  EXPECT_FALSE(form->GetPane(CBanking::kFees)->IsEnabled()) << "no total, no fees";
}

TEST_F(BankingWindowTest, WithoutAHoldingAccountTheWindowDoesNotOpenAndSaysWhy) {
  // A document whose only bank accounts are real ones.
  CloseOpenDocument();
  // The new document gets a generated book but not the banking accounts of SetUp, so it has no
  // account 1090.
  ASSERT_EQ(CreateDocumentFile(folder.Path("Plain.qsd")), noErr);
  BookOptions options;
  options.transactions = 2;
  GenerateBook(options);
  EXPECT_EQ(Open(), nullptr);
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_FALSE(shown.empty());
  // The two parts of the alert are joined because the test does not care which of them names the
  // account.
  EXPECT_NE((shown.back().messageText + shown.back().informativeText).find("Receipts-for Banking"),
            std::string::npos);
}

// With every real bank flagged unbanked there is nowhere to deposit: Bank stays dim and
// banks nothing.
TEST_F(BankingWindowTest, WithNoDepositAccountBankStaysDimAndBanksNothing) {
  AddReceipt("R1", 100, 2, "Acme Ltd");
  UnbankEveryBank();
  ASSERT_NE(Open(), nullptr);
  Choose(CBanking::kHolding, "1090");
  EXPECT_EQ(form->GetPopup(CBanking::kDeposit)->MenuItemCount(), 0) << "an unbanked account is offered";
  ASSERT_EQ(form->HighlightedReceipts().size(), 1u);
  EXPECT_FALSE(BankEnabled());
  const std::string before = Digest();
  // Calls the default action directly, so this shows that the action itself does nothing while
  // Bank is dim, and not just that the button is disabled.
  form->HitDefault();
  EXPECT_FALSE(Disposed(form)) << "Bank closed the window without a deposit account";
  EXPECT_EQ(Digest(), before);
  CSelection* left = SelectHeldReceipts("1090");
  EXPECT_EQ(left->RecordsInSelection(), 1);
  left->Dispose();
}

// The journal goes to a bank account that has lost its ledger: posting refuses it, and the
// banking takes everything back.
TEST_F(BankingWindowTest, ARefusedJournalLeavesEveryTableAsItWasAndTheWindowOpenWithTheReason) {
  AddReceipt("R1", 100, 2, "Acme Ltd");
  // The account is made with its ledger, which is then deleted. The account record stays, so the
  // popup still offers 1060.
  AddBankAccount("1060", "", &book);
  {
    StSessionTransaction operation(25);
    CSelection* ledgers = CSelection::New(kLedgerFile, "");
    Str255 concat;
    StdToP("1060-", concat);
    ledgers->Search(kSearchNew, CLedger::kConcat, kRelEqual, concat);
    ledgers->DeleteSelection();
    ledgers->Dispose();
  }
  // Taken after the ledger is deleted, so that any difference at the end comes from the banking.
  const std::string before = Digest();
  ASSERT_NE(Open(), nullptr);
  Choose(CBanking::kHolding, "1090");
  Choose(CBanking::kDeposit, "1060");
  // The window lets this deposit account through; the refusal comes only once the journal is
  // posted.
  ASSERT_TRUE(BankEnabled());
  bool confirmed = false;
  // Queued before HitDefault, which runs the confirmation and returns only after it has ended. The
  // step finds the confirmation on top of the modal stack.
  loop.steps.push_back([&] {
    auto* conf = dynamic_cast<CBankingConf*>(ModalStackForm(stateTOS - 1));
    // A failed ASSERT leaves only the lambda. The flag confirmed then stays false, and the check
    // after HitDefault reports that the step did not finish.
    ASSERT_NE(conf, nullptr);
    EXPECT_NE(conf->GetFieldString(CBankingConf::kDescription).find("Banking"), std::string::npos);
    confirmed = true;
    conf->HitDefault();
  });
  form->HitDefault();
  EXPECT_TRUE(confirmed);
  EXPECT_FALSE(Disposed(form)) << "the window stays open";
  EXPECT_FALSE(form->Refusal().empty());
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().messageText, "The receipts were not banked.");
  EXPECT_EQ(shown.back().informativeText, form->Refusal());
  EXPECT_EQ(Digest(), before);
}

TEST_F(BankingWindowTest, BankConfirmsAndBanksTheHighlightedReceipts) {
  const HeldReceipt first = AddReceipt("R1", 100, 2, "Acme Ltd");
  AddReceipt("R2", 40, 2, "Beta Ltd");
  ASSERT_NE(Open(), nullptr);
  Choose(CBanking::kHolding, "1090");
  Choose(CBanking::kDeposit, "1000");
  // Only the first.
  form->Pane()->list->SelectNone();
  // Highlights row 0 alone; the assertion below makes sure that this row is R1.
  form->Pane()->list->SetSelect(0, false, true);
  form->ItemHit(CBanking::kList);
  ASSERT_EQ(form->HighlightedReceipts(), std::vector<int32_t>{first.slot});
  // Filled by the step while the confirmation is up and compared after HitDefault has returned.
  std::vector<std::string> confFaults;
  loop.steps.push_back([&] {
    auto* conf = dynamic_cast<CBankingConf*>(ModalStackForm(stateTOS - 1));
    ASSERT_NE(conf, nullptr);
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CBankingConf::kForm);
    FormTemplate formTemplate{};
    ASSERT_TRUE(entry && ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
    confFaults = CheckFormLayout(BuiltFormLayout(*conf, formTemplate));
    EXPECT_FALSE(conf->GetPane(CBankingConf::kCash)->IsVisible()) << "no cash kept back";
    EXPECT_TRUE(conf->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/bankingconf.png"));
    // Twelve characters, of which the journal keeps the first nine: DEPOSIT12.
    conf->SetFieldString(CBankingConf::kReference, "DEPOSIT12345");
    conf->HitDefault();
  });
  form->HitDefault();
  EXPECT_EQ(confFaults, std::vector<std::string>{});
  EXPECT_TRUE(Disposed(form));
  CSelection* left = SelectHeldReceipts("1090");
  // R2 was not highlighted and is still held.
  EXPECT_EQ(left->RecordsInSelection(), 1);
  left->Dispose();
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 text;
    if (BankingText(t.RType(text)) == "JN" && (t.RFlags() & 0x1000)) {
      EXPECT_EQ(BankingText(t.RAnalysis(text)), "DEPOSIT12") << "the reference keeps nine characters";
      EXPECT_NEAR(t.RGross(), 100, 1e-9);
    }
  });
  EXPECT_EQ(Joined(BookFaults()) + Joined(PaymentFaults()), "");
}

// Random bankings of random receipts: the books stay sound, the holding account falls by
// exactly what was banked, and each banked receipt names the deposit account and journal.
TEST_F(BankingTest, RandomBankingsKeepTheBooksSound) {
  // The fixed seed makes the generator give the same numbers on every run.
  std::mt19937 random(80);
  std::vector<HeldReceipt> held;
  std::map<uint32_t, double> gross;
  for (int n = 0; n < 24; ++n) {
    // From 0.01 to 500.00 in whole cents.
    const double amount = double(1 + random() % 50000) / 100;
    const HeldReceipt r = AddReceipt("H" + std::to_string(n), amount, int16_t(1 + random() % 3), "Payer");
    held.push_back(r);
    gross[r.sequence] = amount;
  }
  const tPeriod period = gPeriods.CurrentPeriod();
  std::map<uint32_t, std::pair<std::string, uint32_t>> banked;  // receipt: deposit, journal
  for (int round = 0; round < 5 && !held.empty(); ++round) {
    std::shuffle(held.begin(), held.end(), random);
    // At least one receipt and at most all that are held, so a banking is never empty.
    const size_t take = 1 + random() % held.size();
    std::vector<int32_t> slots;
    double total = 0;
    for (size_t n = 0; n < take; ++n) {
      slots.push_back(held[n].slot);
      total += gross[held[n].sequence];
    }
    // Odd rounds deposit to 1000 and even ones to the cash float 1050. Rounds 0 and 3 carry a fee
    // of 1.25, the others none.
    BankingPlan plan{"1090", round % 2 ? "1000" : "1050", "1050", "6200", 0, round % 3 ? 0.0 : 1.25,
                     gPeriods.ClampedCurrentDate(), period, "R" + std::to_string(round), "Banking"};
    // Cash is kept back only when the deposit goes to 1000, since 1050 is itself the account that
    // takes the cash. The total must be above 10, so that 5 kept back and a fee of 1.25 still
    // leave something to deposit.
    if (plan.deposit == "1000" && total > 10) plan.cashKept = 5;
    const double before = LedgerBalance("1090-", period);
    const BankingOutcome outcome = BankReceipts(plan, slots);
    ASSERT_EQ(outcome.result, BankingResult::kBanked) << outcome.message;
    // The fall is the full total whatever the fee and the cash kept back, which only divide the
    // other side of the journal.
    EXPECT_NEAR(LedgerBalance("1090-", period), before - total, 1e-6) << round;
    for (size_t n = 0; n < take; ++n) banked[held[n].sequence] = {plan.deposit, outcome.journal};
    // The shuffle put this round's receipts at the front. Erasing the same stretch keeps a receipt
    // from being banked twice.
    held.erase(held.begin(), held.begin() + long(take));
  }
  // Checked after the last round, so that a later banking which disturbed an earlier one's
  // receipts would be noticed. Transactions that are not banked receipts are passed over.
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
    const auto found = banked.find(s.SequenceNumber());
    if (found == banked.end()) return;
    Str255 contra;
    EXPECT_EQ(BankingText(t.RContra(contra)), found->second.first);
    EXPECT_EQ(uint32_t(t.GetLong(kTransBankJNSeq)), found->second.second);
  });
  EXPECT_EQ(Joined(BookFaults()) + Joined(PaymentFaults()), "");
}

}  // namespace
}  // namespace qs_test
