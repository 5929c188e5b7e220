// The batch receipts window over a real document, played by steps as a user does it:
// receipts typed by code and by invoice number, distributed and accepted, a second
// receipt for a customer refused, the amount checks, the batch confirmed and recorded
// with the books clean; a refused receipt that keeps the batch and changes nothing;
// cancelling that gives the reference series back; Return as Finish only with no code
// typed; the progress window while recording;
// the reference read-only unless the document lets receipt references be edited; the
// confirmation dialogs and the payer details and terms dialogs.
#include <cmath>
#include <initializer_list>
#include <set>
#include <utility>

#include "database/session.h"
#include "framework/core/machineevent.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/forms/progress.h"
#include "framework/forms/tooltip.h"
#include "foundation/text/moneytext.h"
#include "framework/forms/xedittext.h"
#include "framework/views/window.h"
#include "lists/clistpane.h"
#include "model/document/docsettings.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transactiontypes.h"
#include "posting/engine/tempchqinfo.h"
#include "posting/corrections/writeoffform.h"
#include "posting/engine/posting.h"
#include "receivables/allocation/entrypane.h"
#include "receivables/batch/payerforms.h"
#include "receivables/batch/receive.h"
#include "receivables/batch/receiveconf.h"
#include "receivables/batch/receiveform.h"
#include "receivables/minireceipt_fixture.h"
#include "support/pstr.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/list/transsettings.h"

namespace qs_test {
namespace {

// Subtracted from today's tDate to date invoices a number of days back: 9 * 86400 is 777600
// seconds, nine days.
constexpr tDate kWindowDay = 86400;

// Checks the layout of the stored template first and then, when a form is given, of the window as
// built from it, and returns both sets of faults in one list. An empty list means no fault was
// found, which is what the tests compare with.
std::vector<std::string> WindowLayoutFaults(CForm* form, int16_t number) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, number);
  FormTemplate formTemplate{};
  // A template that is missing or cannot be read comes back as a fault of its own, so a test
  // expecting an empty list fails instead of passing with nothing checked.
  if (!entry || !ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) return {"no template"};
  std::vector<std::string> found = CheckFormLayout(TemplateLayout(formTemplate));
  // With a null form the check stops at the stored template; two of the dialogs below are checked
  // that way.
  if (form)
    for (const std::string& fault : CheckFormLayout(BuiltFormLayout(*form, formTemplate))) found.push_back(fault);
  return found;
}

// An item number with no pane reads as disabled, just as Visible reads it as hidden. A false
// answer therefore covers both a disabled item and one that is not in the window.
bool Enabled(CForm* form, int16_t item) {
  CPane* pane = form->GetPane(item);
  return pane && pane->IsEnabled();
}
bool Visible(CForm* form, int16_t item) {
  CPane* pane = form->GetPane(item);
  return pane && pane->IsVisible();
}

// The code typed and the field left, as the user does.
bool TypeCode(CReceive* form, const std::string& text) {
  // Setting the text does not count as the user's typing here, so the field is marked changed
  // before its exit handling is called directly. The result is the window's verdict on the code:
  // false means it was refused, usually with an alert that LastAlert can read.
  form->SetFieldString(CReceive::kCode, text);
  if (auto* field = dynamic_cast<CXEditText*>(form->GetPane(CReceive::kCode))) field->SetChanged(true);
  return form->ExitTextField(CReceive::kCode);
}
// Sets the field and nothing more: allocations already made stay as they were until Distribute is
// hit again, which the refusal test below relies on.
void TypeAmount(CReceive* form, double amount) { form->SetFloat(CReceive::kAmount, amount); }
// Receipts typed, distributed and accepted one after another; false when a code is refused.
bool AcceptReceipts(CReceive* form, std::initializer_list<std::pair<const char*, double>> receipts) {
  // The order matters: the code brings up the customer's invoices, the amount is what Distribute
  // spreads over them, and Accept moves the result into the batch.
  for (auto [code, amount] : receipts) {
    // Receipts accepted before a refused code stay in the batch. Accept itself is not checked
    // here, so callers look at the batch count or at what is recorded.
    if (!TypeCode(form, code)) return false;
    TypeAmount(form, amount);
    form->ItemHit(CReceive::kDistribute);
    form->ItemHit(CReceive::kAccept);
  }
  return true;
}

// Looks at the next receipt number without using it up: the first test reads RT000100 here and
// then expects the window to open with that same number.
std::string NextRT() {
  Str255 next;
  NumberService::Int_GetNextReferenceNumber(kRT, next, nullptr);
  return PText(next);
}

class BatchWindowTest : public MiniReceiptFixture {
 protected:
  // Null when the front window is of another kind, so each step asserts the result before using
  // it.
  static CReceive* Receive() { return dynamic_cast<CReceive*>(Top()); }
  // The latest alert is returned whenever it was shown, so after an action that shows none this
  // still gives the earlier one.
  static std::string LastAlert() { return Shown().empty() ? "" : Shown().back().messageText; }
  static std::string LastAlertText() { return Shown().empty() ? "" : Shown().back().informativeText; }
  // ASSERT_TRUE needs a function that returns nothing, and a failure leaves this helper but not
  // the test that called it. That is why the first test asserts the next number again after the
  // call.
  static void StartReceiptSeries(const std::string& next) {
    StSessionTransaction change(25);
    Str255 p;
    StdToP(next, p);
    ASSERT_TRUE(NumberService::ChangeSequence(kRT, p, nullptr));
  }
};

// Plays a whole batch: ACME's 150 over two invoices, then 25.40 for BETA found by invoice number.
// What the steps see is kept in variables outside them, and the books are checked after the window
// has closed.
TEST_F(BatchWindowTest, ReceiptsByCodeAndInvoiceNumberAreAcceptedConfirmedAndRecorded) {
  const tDate today = CurrentDate();
  // The dates give the two ACME invoices an age order. A receipt of 150 should settle the one of
  // nine days ago in full, 100, and leave 50 for the one of two days ago, as the amounts paid
  // confirm at the end.
  const uint32_t first = AddPostedInvoice({"I1", "ACME", "1100", 100, 0, false, "", 0, today - 9 * kWindowDay});
  const uint32_t second = AddPostedInvoice({"I2", "ACME", "1100", 80, 0, false, "", 0, today - 2 * kWindowDay});
  AddCustomer("BETA", "1100", "");
  const uint32_t beta = AddPostedInvoice({"B7", "BETA", "1100", 25, 0, false, "", 0, today - 4 * kWindowDay});
  ASSERT_TRUE(first && second && beta);
  StartReceiptSeries("RT000100");
  const std::string firstRT = NextRT();
  ASSERT_EQ(firstRT, "RT000100");

  std::vector<std::string> windowFaults, confFaults;
  bool confBankEnabled = false, confOK = false;
  // Steps are queued before the window opens and are played from inside OpenBatchReceipts. This
  // one drives the receipts window; the next is taken by the confirmation that Finish opens.
  // Alerts use up no step.
  loop.steps.push_back([&] {
    CReceive* form = Receive();
    ASSERT_TRUE(form);
    windowFaults = WindowLayoutFaults(form, CReceive::kForm);
    EXPECT_EQ(form->GetFieldString(CReceive::kReference), firstRT);
    // With nothing accepted yet there is no batch to record, so Finish must be disabled.
    EXPECT_FALSE(Enabled(form, CReceive::kFinish));

    EXPECT_TRUE(TypeCode(form, "ACME"));
    EXPECT_EQ(form->InvoiceRows()->GetNumItems(), 2);
    EXPECT_EQ(form->GridColumnList(), CEntryPane::kColumnList);
    TypeAmount(form, 150);
    form->ItemHit(CReceive::kDistribute);
    // All of the 150 finds a place, since 180 is outstanding, and only then is Accept expected to
    // be enabled.
    EXPECT_NEAR(form->payTotal, 150, 1e-9);
    EXPECT_TRUE(Enabled(form, CReceive::kAccept));
    form->ItemHit(CReceive::kAccept);
    ASSERT_EQ(form->Batch()->GetNumItems(), 1);
    // Accepting readies the window for the next receipt: the code is emptied and the reference
    // moves on from RT000100.
    EXPECT_EQ(form->GetFieldString(CReceive::kCode), "");
    EXPECT_NE(form->GetFieldString(CReceive::kReference), firstRT);

    // A second cheque from the same customer.
    EXPECT_FALSE(TypeCode(form, "ACME"));
    EXPECT_EQ(LastAlert(),
              "A cheque has already been entered for ACME. Use the Batch Debtor Receipts command again to enter a "
              "second cheque from a debtor (or enter it through Receipts)");

    // An invoice number finds its customer; 25.40 over a 25.00 invoice asks to credit the
    // rest (the headless answer is the first button, "Credit Account").
    form->SetRadio(CReceive::kInvoiceMode);
    // In invoice mode the same field takes an invoice number. Once B7 is found the field holds its
    // customer's code and the mode is back to code, so the steps that follow are those of any
    // receipt.
    EXPECT_TRUE(TypeCode(form, "B7"));
    EXPECT_EQ(form->GetFieldString(CReceive::kCode), "BETA");
    EXPECT_TRUE(form->IsSet(CReceive::kCodeMode));
    TypeAmount(form, 25.40);
    form->ItemHit(CReceive::kDistribute);
    form->ItemHit(CReceive::kAccept);
    // Distribute can place 25.00 of the 25.40, and Accept asks about the 0.40 left over. Taking
    // the credit answer keeps the receipt and later leaves an overpayment of 0.40 on BETA.
    EXPECT_EQ(LastAlert(), "Credit customer's account with unallocated amount?");
    EXPECT_NE(LastAlertText().find("NOTE: It is usually simpler to write off small amounts like this."),
              std::string::npos);
    ASSERT_EQ(form->Batch()->GetNumItems(), 2);
    // The total counts what was received, not what was allocated: 150 + 25.40 = 175.40, although
    // only 175.00 is on invoices.
    EXPECT_EQ(form->GetFieldString(CReceive::kBatchTotal), FormatAmountText(175.40, 1));
    form->SetFieldString(CReceive::kCode, "");
    form->ItemHit(CReceive::kFinish);
  });
  // Enabled states are copied out before OK is sent, because the dialog is gone by the time they
  // are checked.
  loop.steps.push_back([&] {
    auto* conf = dynamic_cast<CReceiveConf*>(Top());
    ASSERT_TRUE(conf);
    confFaults = WindowLayoutFaults(conf, CReceiveConf::kForm);
    confBankEnabled = Enabled(conf, CReceiveConf::kBank);
    confOK = Enabled(conf, CReceiveConf::kOK);
    // Sends the command that belongs to the button, which closes the dialog with its OK result.
    // The other dialogs below are closed the same way.
    conf->DoCommand(kItemMessage | CReceiveConf::kOK);
  });
  // True means the batch was recorded. The empty queue checked next shows that the confirmation
  // really opened, since a dialog that never came up would leave its step behind.
  EXPECT_TRUE(OpenBatchReceipts(nullptr));
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(windowFaults, std::vector<std::string>{});
  EXPECT_EQ(confFaults, std::vector<std::string>{});
  EXPECT_TRUE(confBankEnabled);
  EXPECT_TRUE(confOK);
  EXPECT_EQ(Faults(), "");
  EXPECT_NEAR(AmtPaid(first), 100, 1e-9);
  EXPECT_NEAR(AmtPaid(second), 50, 1e-9);
  EXPECT_NEAR(AmtPaid(beta), 25, 1e-9);
  ASSERT_EQ(OverpaymentsOf("BETA").size(), 1u);
  EXPECT_NEAR(OverpaymentsOf("BETA")[0].amount, 0.40, 1e-9);
  // References are never handed out twice.
  std::set<std::string> references;
  // Goes through every transaction and picks receipts by their type text, CRD. A reference seen
  // twice makes the insert fail, and the total of two matches the two receipts accepted; the
  // refused second ACME cheque must have left nothing.
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 p, type;
    t.ROurRef(p);
    if (PText(t.RType(type)) == "CRD") EXPECT_TRUE(references.insert(PText(p)).second) << PText(p);
  });
  EXPECT_EQ(references.size(), 2u);
  EXPECT_TRUE(references.count(firstRT)) << firstRT << " among " << *references.begin() << ", " << *references.rbegin();
}

// Accept must refuse a receipt whose allocations exceed its amount. The hint about writing off
// small amounts belongs to a difference of 0.40 (150 against 149.60), not to one of 50 (150
// against 100).
TEST_F(BatchWindowTest, AllocationsBeyondTheAmountAreRefusedWithTheNoteOnlyForSmallDifferences) {
  AddPostedInvoice({"I1", "ACME", "1100", 100});
  AddPostedInvoice({"I2", "ACME", "1100", 80});
  struct Case {
    double amount;
    std::string text;
  } const cases[] = {
      {149.60, "NOTE: It is usually simpler to write off small amounts like this."},
      {100.00, ""},
  };
  loop.steps.push_back([&] {
    CReceive* form = Receive();
    ASSERT_TRUE(form);
    ASSERT_TRUE(TypeCode(form, "ACME"));
    for (const Case& c : cases) {
      // Each case first allocates the full 150 again, so the second does not depend on what the
      // first refusal left in the grid.
      TypeAmount(form, 150);
      form->ItemHit(CReceive::kDistribute);
      // Lowering the amount after distributing is what brings on the refusal, because the
      // allocations still add up to 150.
      TypeAmount(form, c.amount);
      form->ItemHit(CReceive::kAccept);
      EXPECT_EQ(LastAlert(), "The amount allocated to invoices is more than the receipt amount") << c.amount;
      EXPECT_EQ(LastAlertText(), c.text) << c.amount;
      EXPECT_EQ(form->Batch()->GetNumItems(), 0);
    }
    form->DoCommand(kItemMessage | CReceive::kCancel);
  });
  EXPECT_FALSE(OpenBatchReceipts(nullptr));
  EXPECT_TRUE(loop.steps.empty());
}

// Accepting receipts moves the number series on before anything is posted, so cancelling has to
// put it back as well as drop the batch.
TEST_F(BatchWindowTest, CancellingGivesTheReferenceSeriesBackAndRecordsNothing) {
  AddPostedInvoice({"I1", "ACME", "1100", 100});
  AddCustomer("BETA", "1100", "");
  AddPostedInvoice({"B1", "BETA", "1100", 40});
  StartReceiptSeries("RT000200");
  // Two counters are remembered, the next RT number and the nextCR kept in the document settings;
  // both must read the same after the cancel.
  const std::string rt = NextRT(), cr = PText(DocSettings().nextCR);
  // Taken once the invoices are posted, so that the later comparison shows just what the window
  // did to the receipt tables.
  const std::string before = TablesDigest(kReceiptTables);
  loop.steps.push_back([&] {
    CReceive* form = Receive();
    ASSERT_TRUE(form);
    ASSERT_TRUE(AcceptReceipts(form, {{"ACME", 100.0}, {"BETA", 40.0}}));
    EXPECT_EQ(form->Batch()->GetNumItems(), 2);
    // Proves that the series had moved while the receipts were in the batch. Without this, the
    // check after cancelling could pass with nothing ever given back.
    EXPECT_NE(NextRT(), rt);
    form->HitCancel();  // "Discard" is the first button
  });
  EXPECT_FALSE(OpenBatchReceipts(nullptr));
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(LastAlert(), "Discard these receipts?");
  EXPECT_EQ(NextRT(), rt);
  EXPECT_EQ(PText(DocSettings().nextCR), cr);
  EXPECT_EQ(TablesDigest(kReceiptTables), before);
}

// The bank ledger is renamed between opening the confirmation and pressing OK, so that posting
// fails late. The receipt must then still be in the window and the tables unchanged.
TEST_F(BatchWindowTest, AReceiptRefusedWhenRecordingKeepsTheBatchInTheWindowAndChangesNothing) {
  AddPostedInvoice({"I1", "ACME", "1100", 100});
  // Starts at a count no batch can have, so a step that stops early cannot pass for a kept batch.
  int32_t keptInWindow = -1;
  std::string before, after, alert, alertText;
  // Each modal window plays one step: the confirmation's runs while the window records.
  loop.steps.push_back([&] {
    CReceive* form = Receive();
    ASSERT_TRUE(form);
    ASSERT_TRUE(TypeCode(form, "ACME"));
    TypeAmount(form, 100);
    form->ItemHit(CReceive::kDistribute);
    form->ItemHit(CReceive::kAccept);
    // Finish does not return until the confirmation has closed and recording has been tried, so
    // the lines after it already see the failure.
    form->ItemHit(CReceive::kFinish);
    alert = LastAlert();
    alertText = LastAlertText();
    keptInWindow = form->Batch()->GetNumItems();
    after = TablesDigest(kReceiptTables);
    form->DoCommand(kItemMessage | CReceive::kCancel);
  });
  loop.steps.push_back([&] {
    auto* conf = dynamic_cast<CReceiveConf*>(Top());
    ASSERT_TRUE(conf);
    // The bank's ledger goes while the dialog is up: the receipt cannot be posted.
    uint32_t bank = 0;
    // The ledger is found by its full code, 1000-, and remembered by sequence number for the
    // change below. Zero stands for not found, which the assertion rules out.
    Walk<CLedger>(kLedgerFile, [&](CLedger& ledger, CSelection& s) {
      Str255 concat;
      ledger.RConcat(concat);
      if (PText(concat) == "1000-") bank = s.SequenceNumber();
    });
    ASSERT_NE(bank, 0u);
    // With its code now 1001, nothing answers to the bank code the dialog was opened with.
    ChangeRecord<CLedger>(kLedgerFile, bank, [](CLedger& ledger) {
      Str255 code;
      StdToP("1001", code);
      ledger.WCode(code);
    });
    // The digest is taken after the rename, so the rename is not counted as a change and a
    // difference can come only from the attempt to record.
    before = TablesDigest(kReceiptTables);
    conf->DoCommand(kItemMessage | CReceiveConf::kOK);
  });
  EXPECT_FALSE(OpenBatchReceipts(nullptr));
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(alert, "The receipts were not recorded");
  EXPECT_NE(alertText.find("ACME"), std::string::npos);
  EXPECT_EQ(keptInWindow, 1);
  EXPECT_EQ(after, before);
}

// Posting two receipts must show the progress window at each one, with a bar whose maximum is the
// number of receipts, and take the window away at the end.
TEST_F(BatchWindowTest, RecordingShowsTheProgressWindowOneStepAReceipt) {
  AddPostedInvoice({"I1", "ACME", "1100", 100});
  AddCustomer("BETA", "1100", "");
  AddPostedInvoice({"B1", "BETA", "1100", 40});
  // What the progress window says each time a receipt of the batch is posted.
  static std::vector<std::string> seen;
  seen.clear();
  // Posting calls this hook at named points. Only the one called "end" is noted, which gives one
  // entry for each receipt posted.
  gPostingCrashPoint = [](const char* where) {
    if (std::string(where) != "end") return;
    CProgress* progress = CurrentProgress();
    // Joins the window's text to the bar's maximum, so two receipts give "Processing Receipts… of
    // 2" twice. A missing window or bar is noted in words, so that it shows up in the comparison.
    seen.push_back(progress && progress->bar ? progress->GetFieldString(3) + " of " + std::to_string(progress->bar->GetMaxValue())
                            : "no progress window");
  };
  loop.steps.push_back([&] {
    CReceive* form = Receive();
    ASSERT_TRUE(form);
    ASSERT_TRUE(AcceptReceipts(form, {{"ACME", 100.0}, {"BETA", 40.0}}));
    form->ItemHit(CReceive::kFinish);
  });
  loop.steps.push_back([&] {
    auto* conf = dynamic_cast<CReceiveConf*>(Top());
    ASSERT_TRUE(conf);
    conf->DoCommand(kItemMessage | CReceiveConf::kOK);
  });
  EXPECT_TRUE(OpenBatchReceipts(nullptr));
  // The hook is global, so it is taken off again before later tests post anything.
  gPostingCrashPoint = nullptr;
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(seen, (std::vector<std::string>{"Processing Receipts\u2026 of 2", "Processing Receipts\u2026 of 2"}));
  EXPECT_EQ(CurrentProgress(), nullptr);
  EXPECT_EQ(Faults(), "");
}

// Return is pressed twice in one step: first with BETA in the code field, when it must not finish,
// then with the field empty, when it must.
TEST_F(BatchWindowTest, ReturnFinishesOnlyWhileNoReceiptIsBeingTyped) {
  AddPostedInvoice({"I1", "ACME", "1100", 100});
  AddCustomer("BETA", "1100", "");
  AddPostedInvoice({"B1", "BETA", "1100", 40});
  size_t stepsLeftWithACode = 0;
  int32_t batchWithACode = 0;
  loop.steps.push_back([&] {
    CReceive* form = Receive();
    ASSERT_TRUE(form);
    ASSERT_TRUE(AcceptReceipts(form, {{"ACME", 100.0}}));
    // A code in the field: Return moves on, whatever Finish's state.
    ASSERT_TRUE(TypeCode(form, "BETA"));
    form->DoKeyDown(kReturnChar, nullptr);
    // The step being played has already left the queue, so one step left means that the
    // confirmation has not opened. The batch count of 1 shows that Return did not accept BETA's
    // receipt either.
    stepsLeftWithACode = loop.steps.size();
    batchWithACode = form->Batch()->GetNumItems();
    // The code emptied: Return is Finish, whose confirmation records the batch.
    form->SetFieldString(CReceive::kCode, "");
    form->DoKeyDown(kReturnChar, nullptr);
  });
  loop.steps.push_back([&] {
    auto* conf = dynamic_cast<CReceiveConf*>(Top());
    ASSERT_TRUE(conf);
    conf->DoCommand(kItemMessage | CReceiveConf::kOK);
  });
  EXPECT_TRUE(OpenBatchReceipts(nullptr));
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(stepsLeftWithACode, 1u);
  EXPECT_EQ(batchWithACode, 1);
  EXPECT_EQ(Faults(), "");
}

// The reference field must follow the document's setting when the window opens, after a code is
// typed and after a receipt is accepted, since each of these could set its state anew.
TEST_F(BatchWindowTest, TheReferenceIsReadOnlyUnlessTheDocumentLetsReceiptReferencesBeEdited) {
  AddPostedInvoice({"I1", "ACME", "1100", 100});
  StartReceiptSeries("RT000300");
  for (const bool editable : {true, false}) {
    SetTransOption(TransSettingForType(tTransSettingId::kEditReferenceDI, kCR), editable);
    // Each flag starts at the opposite of what is expected, so a step that is not played fails the
    // checks in both rounds.
    bool atOpening = !editable, afterCode = !editable, afterAccept = !editable;
    std::string shown;
    loop.steps.push_back([&] {
      CReceive* form = Receive();
      ASSERT_TRUE(form);
      atOpening = Enabled(form, CReceive::kReference);
      shown = form->GetFieldString(CReceive::kReference);
      ASSERT_TRUE(TypeCode(form, "ACME"));
      afterCode = Enabled(form, CReceive::kReference);
      TypeAmount(form, 100);
      form->ItemHit(CReceive::kDistribute);
      form->ItemHit(CReceive::kAccept);
      EXPECT_EQ(form->Batch()->GetNumItems(), 1);
      afterAccept = Enabled(form, CReceive::kReference);
      // Cancelling gives RT000300 back, so the second round can expect the same number as the
      // first.
      form->HitCancel();
    });
    EXPECT_FALSE(OpenBatchReceipts(nullptr));
    EXPECT_TRUE(loop.steps.empty());
    EXPECT_EQ(atOpening, editable);
    EXPECT_EQ(afterCode, editable);
    EXPECT_EQ(afterAccept, editable);
    // Either way the series gives the reference.
    EXPECT_EQ(shown, "RT000300") << editable;
  }
}

// Covers three rules for currencies and branches in one window: a head office gathers its
// branches' invoices, a branch in another currency bars the head office, and a batch keeps to one
// currency.
TEST_F(BatchWindowTest, HeadOfficesBranchCurrenciesAndMixedCurrenciesAreToldApart) {
  AddCustomer("HO.", "1100", "");
  AddCustomer("HO.A", "1100", "");
  AddCustomer("HO.B", "1100", "");
  AddPostedInvoice({"B1", "HO.A", "1100", 40});
  AddPostedInvoice({"B2", "HO.B", "1100", 60});
  AddCustomer("HQ.", "1100", "");
  AddCustomer("HQ.E", "1150", "EUR");
  // HQ. itself has no currency set while its branch HQ.E is in EUR, the mismatch that must be
  // refused below.
  AddPostedInvoice({"Q1", "HQ.E", "1150", 50, 0, false, "EUR", 1.6});
  AddPostedInvoice({"I1", "ACME", "1100", 100});
  AddPostedInvoice({"E1", "EURO", "1150", 100, 0, false, "EUR", 1.6});
  int32_t branchRows = 0;
  int16_t columns = 0;
  std::string branchAlert, mixedAlert, mixedText, reference;
  loop.steps.push_back([&] {
    CReceive* form = Receive();
    ASSERT_TRUE(form);
    // Typing the head office brings in HO.A's 40 and HO.B's 60, two rows, and the grid changes to
    // the columns with a code so that the branches can be told apart.
    EXPECT_TRUE(TypeCode(form, "HO."));
    branchRows = form->InvoiceRows()->GetNumItems();
    columns = form->GridColumnList();
    EXPECT_FALSE(TypeCode(form, "HQ."));
    branchAlert = LastAlert();
    // An empty reference takes the customer's code.
    form->SetFieldString(CReceive::kReference, "");
    EXPECT_TRUE(TypeCode(form, "ACME"));
    reference = form->GetFieldString(CReceive::kReference);
    TypeAmount(form, 100);
    form->ItemHit(CReceive::kDistribute);
    form->ItemHit(CReceive::kAccept);
    EXPECT_EQ(form->Batch()->GetNumItems(), 1);
    // The batch already holds ACME's receipt in the home currency, so a customer in EUR is refused
    // although the code itself is valid.
    EXPECT_FALSE(TypeCode(form, "EURO"));
    mixedAlert = LastAlert();
    mixedText = LastAlertText();
    form->HitCancel();
  });
  EXPECT_FALSE(OpenBatchReceipts(nullptr));
  EXPECT_EQ(branchRows, 2);
  EXPECT_EQ(columns, CEntryPane::kColumnListWithCode);
  EXPECT_EQ(branchAlert, "Some branch currencies differ from head office currency");
  EXPECT_EQ(reference, "ACME");
  EXPECT_EQ(mixedAlert, "Wrong currency");
  EXPECT_EQ(mixedText, "All receipts in a batch must be of the same currency");
}

// A head office's receipt that writes off the rest of a branch invoice settles it: the
// branch's own receipt in the same batch finds nothing left on it.
TEST_F(BatchWindowTest, AnInvoiceWrittenOffByAnEarlierReceiptOfTheBatchShowsNothingOutstanding) {
  AddCustomer("HO.", "1100", "");
  AddCustomer("HO.A", "1100", "");
  const uint32_t written = AddPostedInvoice({"B1", "HO.A", "1100", 40});
  const uint32_t open = AddPostedInvoice({"B3", "HO.A", "1100", 30});
  ASSERT_TRUE(written && open);
  // Neither invoice can have -1 outstanding, so a row that is missing from the grid fails the
  // check rather than passing as settled.
  double writtenLeft = -1, openLeft = -1;
  loop.steps.push_back([&] {
    CReceive* form = Receive();
    ASSERT_TRUE(form);
    // The earlier receipt is built by hand and put straight into the batch. It pays 10 of B1's 40
    // and writes off the other 30, so B1 should show 0 while B3 keeps its 30.
    auto* earlier = new CTempChqInfo;
    earlier->ITempChqInfo();
    StdToP("HO.", earlier->nameCode);
    earlier->AddAllocation(written, 10, true, false);
    form->Batch()->Append(earlier);
    EXPECT_TRUE(TypeCode(form, "HO.A"));
    CEntryPane* grid = form->Grid();
    ASSERT_TRUE(grid && form->InvoiceRows());
    for (int32_t row = 0; row < form->InvoiceRows()->GetNumItems(); ++row) {
      const double left = grid->OutStandingAtDate(grid->Invoice(row), CurrentDate());
      // Rows are matched by the invoice's sequence number, so the test does not depend on the
      // order of the grid.
      if (grid->AllocationSequence(row) == int32_t(written)) writtenLeft = left;
      if (grid->AllocationSequence(row) == int32_t(open)) openLeft = left;
    }
    form->HitCancel();
  });
  EXPECT_FALSE(OpenBatchReceipts(nullptr));
  EXPECT_NEAR(writtenLeft, 0, 1e-9);
  EXPECT_NEAR(openLeft, 30, 1e-9);
}

// The coach tip standing beside the front window once the queued chores have run; "" for none.
std::string TipShown() {
  // Tips are put up by queued chores, so these must run before there is anything to read.
  gApplication->PerformUrgentChores();
  auto* pane = gCoachTipDir ? dynamic_cast<CToolTipPane*>(gCoachTipDir->window->NthSubview(1)) : nullptr;
  // The text is copied before the tip is removed. Removing it means that the next call reports a
  // new tip or none, never this one again.
  const std::string text = pane ? pane->text : "";
  KillToolTip(true);
  return text;
}

// Invoices on hold are left out of the grid and the tip says how many: by code, and by an
// invoice number whose lookup drops a held invoice of that number (the customer's own list
// then counts both of its held ones). The entry window's hold tip is the same.
TEST_F(BatchWindowTest, InvoicesOnHoldAreLeftOutAndTheTipCountsThem) {
  AddCustomer("BETA", "1100", "");
  ASSERT_TRUE(AddPostedInvoice({"I1", "ACME", "1100", 100}) && AddPostedInvoice({"B1", "BETA", "1100", 40}));
  // Gives ACME two held invoices of 25, one of which shares the number I1 with the open invoice of
  // 100. Looking up I1 must therefore pass over the held one.
  for (const char* held : {"I1", "I2"}) {
    const uint32_t invoice = AddPostedInvoice({held, "ACME", "1100", 25});
    ASSERT_TRUE(invoice);
    ChangeRecord<CTransaction>(kTransactionFile, invoice, [](CTransaction& t) { t.WHold(true); });
  }
  struct Case {
    const char* typed;
    bool byNumber;
    std::string tip;
  };
  for (const Case& c : {Case{"ACME", false, "2 invoice(s) on hold not displayed"},
                        Case{"I1", true, "2 invoice(s) on hold not displayed"}, Case{"BETA", false, ""}}) {
    SCOPED_TRACE(c.typed);
    int32_t rows = -1;
    // An empty tip is the right answer for BETA, so the texts start as "<no window>" where "" is
    // expected; otherwise a step never played could pass.
    std::string code, tip = "<no window>", entryTip, entryNoTip = "<no window>";
    loop.steps.push_back([&] {
      CReceive* form = Receive();
      ASSERT_TRUE(form);
      // Clears away a tip that opening the window may have put up, so the one read later comes
      // from typing the code.
      TipShown();
      if (c.byNumber) form->SetRadio(CReceive::kInvoiceMode);
      EXPECT_TRUE(TypeCode(form, c.typed));
      code = form->GetFieldString(CReceive::kCode);
      rows = form->InvoiceRows()->GetNumItems();
      tip = TipShown();
      ASSERT_TRUE(gTrnEntryHooks.postHoldWarning);
      // The arguments are the invoices shown and the invoices there are: 2 of 5 leaves 3 on hold.
      // With 5 of 5 there is nothing to report and no tip may appear.
      gTrnEntryHooks.postHoldWarning(2, 5);
      entryTip = TipShown();
      gTrnEntryHooks.postHoldWarning(5, 5);
      entryNoTip = TipShown();
      form->HitCancel();
    });
    EXPECT_FALSE(OpenBatchReceipts(nullptr));
    EXPECT_EQ(code, c.byNumber ? "ACME" : c.typed);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(tip, c.tip);
    EXPECT_EQ(entryTip, "3 invoice(s) on hold not displayed");
    EXPECT_EQ(entryNoTip, "");
  }
}

// OLD has two earlier overpayments, 60 and 30, and the test spends the second one on an invoice of
// 40. Choosing the one that is not first shows that editing returns to the same record.
TEST_F(BatchWindowTest, EarlierOverpaymentsAreRecordedWithoutConfirmationAndKeptWhenEdited) {
  AddCustomer("OLD", "1100", "");
  const uint32_t invoice = AddPostedInvoice({"I3", "OLD", "1100", 40});
  MakeOverpayment("R100", "OLD", 60);
  MakeOverpayment("R200", "OLD", 30);
  std::string shownAmount, editedAmount;
  bool amountLocked = false, noteShown = false;
  // Makes a step that picks the overpayment with the given reference in the chooser. The reference
  // is captured by value because the step runs long after this call has returned.
  auto choose = [&](const std::string& reference) {
    return [&, reference] {
      auto* chooser = dynamic_cast<CChooseOP*>(Top());
      ASSERT_TRUE(chooser);
      CRecordList* list = chooser->pane->list;
      for (int32_t row = 0; row < list->rows; ++row) {
        Str255 text;
        // Each line is prepared before its text is read, since GetText takes the row's content
        // from there.
        list->PrepareLine(row);
        list->GetText(row, 0, text);
        if (PText(text) == reference) list->SetSelect(row, false, true);
      }
      chooser->DoCommand(kItemMessage | CChooseOP::kAllocate);
    };
  };
  loop.steps.push_back([&] {
    CReceive* form = Receive();
    ASSERT_TRUE(form);
    ASSERT_TRUE(TypeCode(form, "OLD"));  // the chooser's step takes R200
    shownAmount = form->GetFieldString(CReceive::kAmount);
    // This flag holds the state of the reference field, which must be disabled while an earlier
    // overpayment is being allocated.
    amountLocked = !Enabled(form, CReceive::kReference);
    form->ItemHit(CReceive::kDistribute);
    form->ItemHit(CReceive::kAccept);  // 30 of it pays the invoice: nothing left over
    ASSERT_EQ(form->Batch()->GetNumItems(), 1);
    noteShown = Visible(form, CReceive::kEarlierNote);
    // Edited again without Option: the record it allocates stays, not the name's first.
    CCListPane* batch = form->BatchPane();
    ASSERT_TRUE(batch);
    batch->SetSelect(0, false, true);
    // Hitting the batch list with a row selected brings that receipt back for editing. The amount
    // must read 30 again, from R200; 60 would mean R100 had been taken instead.
    form->ItemHit(CReceive::kBatch);
    editedAmount = form->GetFieldString(CReceive::kAmount);
    form->ItemHit(CReceive::kAccept);
    form->SetFieldString(CReceive::kCode, "");
    form->ItemHit(CReceive::kFinish);  // no confirmation: no step for it
  });
  // Queued second because the chooser opens while the first step is still inside TypeCode, so this
  // step is played nested in it.
  loop.steps.push_back(choose("R200"));
  EXPECT_TRUE(OpenBatchReceipts(nullptr));
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(shownAmount, FormatAmountText(30, 1));
  EXPECT_TRUE(amountLocked);
  EXPECT_TRUE(noteShown);
  EXPECT_EQ(editedAmount, FormatAmountText(30, 1));
  EXPECT_EQ(Faults(), "");
  // R200 covers 30 of the 40, leaving 10 still owed on the invoice. The overpayments fall from 90
  // to 60.
  EXPECT_NEAR(AmtPaid(invoice), 30, 1e-9);
  double left = 0;
  for (const tPaymentLink& link : OverpaymentsOf("OLD")) left += link.amount;
  EXPECT_NEAR(left, 60, 1e-9);  // R100 untouched, R200 spent
}

// OK depends on a bank when there are new receipts: USD finds none, so OK is disabled while the
// bank can still be chosen. With no new receipts the bank is not needed, so its field is disabled
// and OK is not.
TEST_F(BatchWindowTest, TheConfirmationNeedsABankForNewReceiptsAndUsableMarkAccounts) {
  struct Case {
    const char* what;
    std::string currency;
    uint16_t receipts;
    bool writeOffs;
    bool ok;
    bool bankEnabled;
  } const cases[] = {
      {"home receipts", "", 1, false, true, true},
      {"a currency without a bank of its own", "USD", 1, false, false, true},
      {"only earlier overpayments with a write-off", "", 0, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tRecConfPB block;
    StdToP(c.currency, block.currency);
    block.receiptCount = c.receipts;
    block.hasWriteOffs = c.writeOffs;
    block.date = CurrentDate();
    Str255 account;
    StdToP("6960", account);  // untaxed: no "*" question
    // Stored before the dialog opens, so that the write-off case already has an account to offer
    // and OK need not wait for one.
    WriteTransText(tTransSettingId::kDIWriteOff, account);
    bool ok = false, bank = false;
    loop.steps.push_back([&] {
      auto* conf = dynamic_cast<CReceiveConf*>(Top());
      ASSERT_TRUE(conf);
      ok = Enabled(conf, CReceiveConf::kOK);
      bank = Enabled(conf, CReceiveConf::kBank);
      conf->DoCommand(kItemMessage | CReceiveConf::kCancel);
    });
    EXPECT_FALSE(RunReceiveConf(block));
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(bank, c.bankEnabled);
  }

  struct Code {
    const char* code;
    // 6900 passes with or without the trailing dash. The bank's 1000, the customers' 1100 and an
    // empty code are among those that must be refused.
    bool usable;
  } const codes[] = {{"6900", true}, {"6900-", true}, {"1000", false}, {"1100", false}, {"9999", false}, {"", false}};
  for (const Code& c : codes) {
    Str255 p;
    StdToP(c.code, p);
    EXPECT_EQ(UsableWriteOffAccount(p), c.usable) << c.code;
  }
}

// Each flag value must bring up its own section and hide the other two. The clearing section is
// asked for with 12, which is bits 4 and 8 together.
TEST_F(BatchWindowTest, TheSimpleConfirmationShowsOnlyTheSectionsAskedFor) {
  struct Case {
    int16_t flags;
    bool writeOff, discount, clearing;
    std::string amountLabel;
  } const cases[] = {
      {1, true, false, false, ""},
      {2, false, true, false, ""},
      {12, false, false, true, "Amount Paid:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    bool writeOff = false, discount = false, clearing = false;
    std::string label, title;
    std::vector<std::string> faults;
    int32_t lowest = INT32_MAX;
    // The dialog takes its clearing currency and amount from statics, so they are set before it
    // opens and cleared after each round.
    CReceiveConfSimple::clearingCurrency = "EUR";
    CReceiveConfSimple::clearedAmount = 12.5;
    loop.steps.push_back([&] {
      auto* conf = dynamic_cast<CReceiveConfSimple*>(Top());
      ASSERT_TRUE(conf);
      writeOff = Visible(conf, CReceiveConfSimple::kWriteOffAccount);
      discount = Visible(conf, CReceiveConfSimple::kDiscountAccount);
      clearing = Visible(conf, CReceiveConfSimple::kClearingBank);
      if (c.clearing) label = conf->GetFieldString(CReceiveConfSimple::kAmountLabel);
      Str255 text = {0};
      if (conf->window) conf->window->GetTitle(text);
      title = PText(text);
      // The stored template does not depend on the flags, so checking it in one round is enough.
      if (c.flags == 1) faults = WindowLayoutFaults(nullptr, CReceiveConfSimple::kForm);
      // The sections removed take their items with them, none left with a negative height.
      for (int16_t item = 1; item <= CReceiveConfSimple::kCancel; ++item)
        if (CPane* pane = conf->GetPane(item)) lowest = std::min<int32_t>(lowest, pane->height);
      conf->DoCommand(kItemMessage | CReceiveConfSimple::kCancel);
    });
    RunReceiveConfSimple(c.flags);
    CReceiveConfSimple::ClearStatics();
    EXPECT_EQ(writeOff, c.writeOff);
    EXPECT_EQ(discount, c.discount);
    EXPECT_EQ(clearing, c.clearing);
    EXPECT_EQ(label, c.amountLabel);
    EXPECT_EQ(title, "Confirm additional information");
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_GE(lowest, 0);
  }
}

// The terms dialog works on the held transaction through a pointer and the payer dialog on a
// structure passed to it, so the tests read the results from those same objects after OK.
TEST_F(BatchWindowTest, TermsAndPayerDetailsEditTheirOpenersValuesInPlace) {
  const uint32_t invoice = AddPostedInvoice({"I1", "ACME", "1100", 100});
  Held<CTransaction> trans(kTransactionFile);
  ASSERT_TRUE(trans.Find(int32_t(invoice)));
  // Begins with terms of 0 and the own-terms flag set, so the box starts ticked and the first
  // round can show it being unticked.
  trans->SetShort(kTransPromptPaymentTerms, 0);
  trans->WFlags(trans->RFlags() | CTermsForm::kOwnTermsFlag);

  // Terms of 0: none, 10 days shown and disabled; the box unticked keeps the terms.
  int16_t kind = 0;
  int32_t days = 0;
  bool daysEnabled = true;
  std::vector<std::string> termsFaults;
  loop.steps.push_back([&] {
    auto* form = dynamic_cast<CTermsForm*>(Top());
    ASSERT_TRUE(form);
    termsFaults = WindowLayoutFaults(form, CTermsForm::kForm);
    kind = form->SelectedMenuItem(CTermsForm::kKind);
    days = form->GetLong(CTermsForm::kDays);
    daysEnabled = Enabled(form, CTermsForm::kDays);
    // Picks a kind and 14 days, then unticks the box. OK must drop these entries: the terms stay 0
    // and the flag is cleared.
    form->SelectMenuItem(CTermsForm::kKind, CTermsForm::kDaysFollowing);
    form->SetLong(CTermsForm::kDays, 14);
    form->SetCheck(CTermsForm::kOwnTerms, false);
    // Setting the check does not run the item's handling, so the hit is sent separately, as it is
    // for the kind menu in the next round.
    form->ItemHit(CTermsForm::kOwnTerms);
    form->DoCommand(kItemMessage | CTermsForm::kOK);
  });
  EXPECT_TRUE(RunTermsForm(&*trans));
  EXPECT_EQ(kind, CTermsForm::kNone);
  EXPECT_EQ(days, 10);
  EXPECT_FALSE(daysEnabled);
  EXPECT_EQ(trans->RFlags() & CTermsForm::kOwnTermsFlag, 0);
  EXPECT_EQ(trans->GetShort(kTransPromptPaymentTerms), 0);
  EXPECT_EQ(termsFaults, std::vector<std::string>{});

  // Ticked: 20th of the following month is stored as -20.
  loop.steps.push_back([&] {
    auto* form = dynamic_cast<CTermsForm*>(Top());
    ASSERT_TRUE(form);
    form->SetCheck(CTermsForm::kOwnTerms, true);
    // The sign tells the two kinds of terms apart: a day of the month is stored negative, so 20
    // typed here becomes -20.
    form->SelectMenuItem(CTermsForm::kKind, CTermsForm::kDayOfMonth);
    form->ItemHit(CTermsForm::kKind);
    EXPECT_EQ(form->GetFieldString(CTermsForm::kDaysLabel), "th day of month");
    form->SetLong(CTermsForm::kDays, 20);
    form->SetFloat(CTermsForm::kDiscount, 2.5);
    form->DoCommand(kItemMessage | CTermsForm::kOK);
  });
  EXPECT_TRUE(RunTermsForm(&*trans));
  EXPECT_EQ(trans->GetShort(kTransPromptPaymentTerms), -20);
  EXPECT_NEAR(trans->GetFloat(kTransPromptPaymentDisc), 2.5, 1e-6);
  EXPECT_NE(trans->RFlags() & CTermsForm::kOwnTermsFlag, 0);

  // A card receipt hides the fourth field and keeps its text.
  tReceiptDetails details;
  details.kind = CReceiptDetails::kCreditCard;
  // Filled in beforehand so that OK can be shown to leave the text of a hidden field alone.
  StdToP("kept", details.particulars);
  bool fourthShown = true;
  std::string label1;
  std::vector<std::string> detailFaults;
  loop.steps.push_back([&] {
    auto* form = dynamic_cast<CReceiptDetails*>(Top());
    ASSERT_TRUE(form);
    detailFaults = WindowLayoutFaults(nullptr, CReceiptDetails::kForm);
    fourthShown = Visible(form, CReceiptDetails::kText4);
    label1 = form->GetFieldString(CReceiptDetails::kLabel1);
    // For a card the first field is stored in bank and the third in accountName. The first is
    // typed too long on purpose, to show where it is cut.
    form->SetFieldString(CReceiptDetails::kText1, "12/29 and more");
    form->SetFieldString(CReceiptDetails::kText3, "4111111111111111");
    form->DoCommand(kItemMessage | CReceiptDetails::kOK);
  });
  EXPECT_TRUE(RunReceiptDetails(details));
  EXPECT_FALSE(fourthShown);
  EXPECT_EQ(label1, "Expiry:");
  EXPECT_EQ(PText(details.bank), "12/29 a");  // at most 7 characters
  EXPECT_EQ(PText(details.accountName), "4111111111111111");
  EXPECT_EQ(PText(details.particulars), "kept");
  EXPECT_EQ(detailFaults, std::vector<std::string>{});
}

}  // namespace
}  // namespace qs_test
