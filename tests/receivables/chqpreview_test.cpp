// The payment run preview over a real document, played by steps as a user does it: cheques
// dragged into another order keep their numbers ascending; Create and Post makes one posted
// payment a cheque, all or none; the printing confirmation spends printed numbers; cancel
// hands back only the numbers not spent; a payment refused by posting changes nothing and
// keeps the window open.
#include <random>
#include <set>

#include "app/document/document.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/forms/progress.h"
#include "posting/engine/posting.h"
#include "model/ledgers/periodops.h"
#include "model/transactions/payments.h"
#include "receivables/chequerun_fixture.h"

namespace qs_test {
namespace {

std::vector<std::string> PreviewLayoutFaults(CForm* form, int16_t number) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, number);
  FormTemplate formTemplate{};
  if (!entry || !ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) return {"no template"};
  std::vector<std::string> found = CheckFormLayout(TemplateLayout(formTemplate));
  if (form)
    for (const std::string& fault : CheckFormLayout(BuiltFormLayout(*form, formTemplate))) found.push_back(fault);
  return found;
}

bool PreviewEnabled(CForm* form, int16_t item) {
  CPane* pane = form->GetPane(item);
  return pane && pane->IsEnabled();
}

class ChqPreviewTest : public ChequeRunFixture {
 protected:
  // A cheque form printer that records what it printed and answers as a cheque form.
  void InstallRecordingChequePrinter(int* printed) {
    InstallChequeFormPrinter([printed](const std::string&, const tChequeRunPB&, const PayRunOutput&) {
      ++*printed;
      return ChequeFormPrinted{true, true};
    });
    gChequeRunPrintHooks.formDocuments = [] { return std::vector<std::string>{"Cheque Form"}; };
  }
  // Prints on the cheque form (entry 3) and answers the confirmation with the radio and,
  // for "up to", the number typed; the confirmation's OK state is kept.
  void PrintAndConfirm(int16_t radio, const std::string& typed = "") {
    loop.steps.insert(loop.steps.begin(), [this, radio, typed] {
      auto* confirm = dynamic_cast<CChqPrtConfirm*>(Top());
      ASSERT_TRUE(confirm);
      confirmFaults = PreviewLayoutFaults(confirm, CChqPrtConfirm::kForm);
      confirm->SetRadio(radio);
      confirm->ItemHit(radio);
      if (!typed.empty()) {
        confirm->SetFieldString(CChqPrtConfirm::kUpTo, typed);
        confirm->ExitTextField(CChqPrtConfirm::kUpTo);
      }
      confirm->DoCommand(kItemMessage | CChqPrtConfirm::kOK);
    });
    CChqPreview* preview = Preview();
    ASSERT_TRUE(preview);
    preview->SelectMenuItem(CChqPreview::kWhat, CChqPreview::kFirstFormEntry);
    preview->ItemHit(CChqPreview::kWhat);
    preview->ItemHit(CChqPreview::kPrint);
  }
  std::vector<std::string> confirmFaults;
};

// Dragging a row renumbers the cheques between its old and new places: the list stays
// numbered in order and the moved cheque takes its new place's number, with the width the
// run numbered with.
TEST_F(ChqPreviewTest, DraggingACheckRenumbersTheChequesBetweenInOrder) {
  struct SwapCase {
    int32_t from, to;
    std::vector<std::string> suppliers;  // after the move
  } const cases[] = {
      {5, 2, {"S1", "S5", "S2", "S3", "S4", "S6"}},
      {2, 5, {"S1", "S3", "S4", "S5", "S2", "S6"}},
      {1, 6, {"S2", "S3", "S4", "S5", "S6", "S1"}},
      {6, 1, {"S6", "S1", "S2", "S3", "S4", "S5"}},
  };
  for (const auto& [first, width, numbers] :
       {std::tuple{"101", int16_t(0), std::vector<std::string>{"101", "102", "103", "104", "105", "106"}},
        std::tuple{"000098", int16_t(4),
                   std::vector<std::string>{"000098", "000099", "000100", "000101", "000102", "000103"}}}) {
    for (const SwapCase& swap : cases) {
      SCOPED_TRACE(std::string(first) + " " + std::to_string(swap.from) + " to " + std::to_string(swap.to));
      run.cheques->DisposeItems();
      run.numberWidth = width;
      Str255 number;
      StdToP(first, number);
      for (int n = 1; n <= 6; ++n) {
        AddCheque(PText(number), "S" + std::to_string(n), {});
        IncrRef(number, width, false, 1);
      }
      // As the pane does: the row moves, then the procedure renumbers.
      run.cheques->MoveToIndex(run.cheques->NthItem(swap.from), swap.to);
      Swap_Chqs_Proc(&run, swap.from, swap.to);
      EXPECT_EQ(Suppliers(), swap.suppliers);
      EXPECT_EQ(Numbers(), numbers);
    }
  }
}

TEST_F(ChqPreviewTest, CreateAndPostMakesOnePostedPaymentAChequeAndSettlesTheInvoices) {
  AddSupplier("SUPA");
  AddSupplier("HO.", 2);
  AddSupplier("HO.N");
  const uint32_t a1 = Invoice("A1", "SUPA", 100, "TA1"), a2 = Invoice("A2", "SUPA", 50, "TA2");
  const uint32_t credit = Invoice("AC", "SUPA", -20, "TAC");
  const uint32_t h1 = Invoice("H1", "HO.N", 70, "TH1");
  for (uint32_t invoice : {a1, a2, credit, h1}) ChangeRecord<CTransaction>(kTransactionFile, invoice, [](CTransaction& t) {
      t.WPayAmount(t.RGross());
    });
  AddCheque("201", "SUPA", {Pays(a1, 100), Pays(a2, 30), Pays(credit, -20)});
  AddCheque("202", "HO.", {Pays(h1, 70)});
  SetSeries("203");
  std::vector<std::string> faults;
  bool createEnabled = false, printEnabled = true, whatEnabled = true;
  std::string total;
  loop.steps.push_back([&] {
    CChqPreview* preview = Preview();
    ASSERT_TRUE(preview);
    faults = PreviewLayoutFaults(preview, CChqPreview::kForm);
    createEnabled = PreviewEnabled(preview, CChqPreview::kCreate);
    printEnabled = PreviewEnabled(preview, CChqPreview::kPrint);
    whatEnabled = PreviewEnabled(preview, CChqPreview::kWhat);
    total = preview->GetFieldString(CChqPreview::kTotal);
    preview->ItemHit(CChqPreview::kCreate);
  });
  EXPECT_TRUE(RunChequePreviewStep(run));
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(faults, std::vector<std::string>{});
  EXPECT_TRUE(createEnabled);
  EXPECT_FALSE(printEnabled) << "nothing prints without the report engine";
  EXPECT_FALSE(whatEnabled);
  EXPECT_NE(total.find("2 payments"), std::string::npos) << total;
  EXPECT_EQ(LastAlert(), "Create and post payments?");
  EXPECT_EQ(LastAlertText(), "Are you sure you are ready to create and post these payment transactions?");

  std::set<std::string> references;
  int posted = 0;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 type, p;
    if (PText(t.RType(type)).rfind("CP", 0) != 0) return;
    references.insert(PText(t.ROurRef(p)));
    posted += t.IsPosted();
    EXPECT_EQ(PText(t.RAnalysis(p)), "RUN1");
    EXPECT_EQ(PText(t.RContra(p)), kRunBank);
    if (PText(t.ROurRef(p)) == "201") {
      EXPECT_NEAR(t.RGross(), 110, 1e-9);
      EXPECT_EQ(PText(t.RDescription(p)), "TA1, TA2, TAC");
    }
  });
  EXPECT_EQ(references, (std::set<std::string>{"201", "202"}));
  EXPECT_EQ(posted, 2);
  EXPECT_NEAR(AmtPaid(a1), 100, 1e-9);
  EXPECT_NEAR(AmtPaid(a2), 30, 1e-9);
  EXPECT_NEAR(AmtPaid(credit), -20, 1e-9);
  EXPECT_NEAR(AmtPaid(h1), 70, 1e-9);
  for (uint32_t invoice : {a1, a2, credit, h1}) EXPECT_EQ(PayAmountOf(invoice), 0) << invoice;
  EXPECT_EQ(Faults(), "");
  EXPECT_EQ(NextNumber(), "203");
}

TEST_F(ChqPreviewTest, CreateAndPostShowsTheProgressWindowOneStepACheque) {
  AddSupplier("SUPA");
  AddSupplier("SUPB");
  const uint32_t a1 = Invoice("A1", "SUPA", 100, "TA1"), b1 = Invoice("B1", "SUPB", 60, "TB1");
  AddCheque("301", "SUPA", {Pays(a1, 100)});
  AddCheque("302", "SUPB", {Pays(b1, 60)});
  SetSeries("303");
  // What the progress window says each time a payment of the run is posted.
  static std::vector<std::string> seen;
  seen.clear();
  gPostingCrashPoint = [](const char* where) {
    if (std::string(where) != "end") return;
    CProgress* progress = CurrentProgress();
    seen.push_back(progress && progress->bar ? progress->GetFieldString(3) + " " +
                                                   std::to_string(progress->bar->value) + " of " +
                                                   std::to_string(progress->bar->GetMaxValue())
                                             : "no progress window");
  };
  loop.steps.push_back([&] { Preview()->ItemHit(CChqPreview::kCreate); });
  EXPECT_TRUE(RunChequePreviewStep(run));
  gPostingCrashPoint = nullptr;
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(seen, (std::vector<std::string>{"Recording Payments\u2026 0 of 2", "Recording Payments\u2026 1 of 2"}));
  EXPECT_EQ(CurrentProgress(), nullptr);
  EXPECT_NEAR(AmtPaid(b1), 60, 1e-9);
  EXPECT_EQ(Faults(), "");
}

// A payment that posting refuses (its period locked after the run was numbered) takes the
// whole run back: the tables are as they were, the window stays open with the message.
TEST_F(ChqPreviewTest, APaymentRefusedByPostingKeepsNothingAndTheWindowOpen) {
  NumberedRun("301", 3);
  run.period = gPeriods.FirstOpen();
  std::string during, refusal;
  bool stillOpen = false;
  loop.steps.push_back([&] {
    CChqPreview* preview = Preview();
    ASSERT_TRUE(preview);
    AdvanceLockedPeriodCount(1);
    ASSERT_TRUE(gPeriods.PeriodIsLocked(run.period));
    during = TablesDigest(kReceiptTables);
    preview->ItemHit(CChqPreview::kCreate);
    stillOpen = Preview() == preview;
    refusal = preview->Refusal();
    preview->DoCommand(kItemMessage | CChqPreview::kCancel);
  });
  EXPECT_FALSE(RunChequePreviewStep(run));
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_TRUE(stillOpen);
  EXPECT_FALSE(refusal.empty());
  ASSERT_GE(Shown().size(), 2u);
  EXPECT_EQ(Shown()[Shown().size() - 2].messageText, "The payments were not created");
  EXPECT_EQ(TablesDigest(kReceiptTables), during);
  EXPECT_TRUE(PaymentReferences().empty());
  // The cancel afterwards gave the numbers back.
  EXPECT_EQ(NextNumber(), "301");
  EXPECT_EQ(Faults(), "");
}

// The answers of the printing confirmation: all printed spends every number; printed up to
// a number drops the cheques after it; not printed changes nothing.
struct ConfirmCase {
  int16_t radio;
  std::string typed;
  std::vector<std::string> created;
  bool frozen;
};
class ChqConfirmTest : public ChqPreviewTest, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(ChqConfirmTest, ThePrintingConfirmationDecidesWhichChequesAreCreated) {
  const ConfirmCase& c = GetParam();
  int printed = 0;
  InstallRecordingChequePrinter(&printed);
  NumberedRun("101", 6);
  bool cancelEnabled = true, backEnabled = true;
  loop.steps.push_back([&] {
    PrintAndConfirm(c.radio, c.typed);
    CChqPreview* preview = Preview();
    ASSERT_TRUE(preview);
    cancelEnabled = PreviewEnabled(preview, CChqPreview::kCancel);
    backEnabled = PreviewEnabled(preview, CChqPreview::kBack);
    preview->ItemHit(CChqPreview::kCreate);
  });
  EXPECT_TRUE(RunChequePreviewStep(run));
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(confirmFaults, std::vector<std::string>{});
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(cancelEnabled, !c.frozen);
  EXPECT_EQ(backEnabled, !c.frozen);
  std::vector<std::string> created = PaymentReferences();
  std::sort(created.begin(), created.end());
  EXPECT_EQ(created, c.created);
  EXPECT_EQ(NextNumber(), "107") << "dropped cheques' numbers are not used again";
  EXPECT_EQ(Faults(), "");
}
INSTANTIATE_TEST_SUITE_P(
    Answers, ChqConfirmTest,
    ::testing::Values(ConfirmCase{CChqPrtConfirm::kAllPrinted, "", {"101", "102", "103", "104", "105", "106"}, true},
                      ConfirmCase{CChqPrtConfirm::kPrintedUpTo, "103", {"101", "102", "103"}, true},
                      ConfirmCase{CChqPrtConfirm::kNotPrinted, "", {"101", "102", "103", "104", "105", "106"}, false}));

// The number typed for "printed correctly up to" stays between the first less one and the
// last: beyond it goes back to the nearest end with a beep.
TEST_F(ChqPreviewTest, TheNumberPrintedUpToIsKeptInItsRange) {
  struct TypedCase {
    std::string typed, shown;
    bool beeps;
  } const cases[] = {{"100", "100", false}, {"99", "101", true}, {"107", "106", true}, {"104", "104", false}};
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.typed);
    tChqPrtConfirmPB block;
    StdToP("101", block.first);
    StdToP("106", block.last);
    std::string shown;
    bool okEnabled = false;
    int beeps = 0;
    loop.steps.push_back([&] {
      auto* confirm = dynamic_cast<CChqPrtConfirm*>(Top());
      ASSERT_TRUE(confirm);
      EXPECT_FALSE(PreviewEnabled(confirm, CChqPrtConfirm::kUpTo));
      EXPECT_EQ(confirm->GetFieldString(CChqPrtConfirm::kUpTo), "106");
      confirm->SetRadio(CChqPrtConfirm::kPrintedUpTo);
      confirm->ItemHit(CChqPrtConfirm::kPrintedUpTo);
      EXPECT_TRUE(PreviewEnabled(confirm, CChqPrtConfirm::kUpTo));
      const int before = platform::HeadlessAlerts::Instance().BeepCount();
      confirm->SetFieldString(CChqPrtConfirm::kUpTo, c.typed);
      confirm->ExitTextField(CChqPrtConfirm::kUpTo);
      beeps = platform::HeadlessAlerts::Instance().BeepCount() - before;
      shown = confirm->GetFieldString(CChqPrtConfirm::kUpTo);
      okEnabled = PreviewEnabled(confirm, CChqPrtConfirm::kOK);
      confirm->DoCommand(kItemMessage | CChqPrtConfirm::kOK);
    });
    EXPECT_TRUE(RunChqPrtConfirm(block));
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(beeps > 0, c.beeps);
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(block.answer, 3);
    EXPECT_EQ(PText(block.last), c.shown);
  }
}

// Cancel hands back the numbers not spent: a run never printed gives the series back to
// its first number, a run confirmed printed continues after the last printed one.
class ChqCancelTest : public ChqPreviewTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ChqCancelTest, CancellingHandsBackOnlyNumbersNotSpent) {
  const bool printedFirst = GetParam();
  int printed = 0;
  InstallRecordingChequePrinter(&printed);
  NumberedRun("101", 6);
  const std::string before = TablesDigest(kReceiptTables);
  loop.steps.push_back([&] {
    if (printedFirst) PrintAndConfirm(CChqPrtConfirm::kPrintedUpTo, "104");
    CChqPreview* preview = Preview();
    ASSERT_TRUE(preview);
    // Escape still reaches the cancel when its button is dim.
    preview->HitCancel();
  });
  EXPECT_FALSE(RunChequePreviewStep(run));
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(LastAlert(), "Discard payments?");
  EXPECT_EQ(run.cheques->GetNumItems(), 0);
  EXPECT_EQ(NextNumber(), printedFirst ? "105" : "101");
  EXPECT_TRUE(PaymentReferences().empty());
  EXPECT_EQ(TablesDigest(kReceiptTables), before);
}
INSTANTIATE_TEST_SUITE_P(PrintedOrNot, ChqCancelTest, ::testing::Bool());

// Back asks nothing and also hands the numbers back; Go Back keeps the window.
TEST_F(ChqPreviewTest, BackHandsTheNumbersBackWithoutAskingAndGoBackKeepsTheRun) {
  NumberedRun("501", 2);
  bool keptAfterGoBack = false;
  loop.steps.push_back([&] {
    CChqPreview* preview = Preview();
    ASSERT_TRUE(preview);
    platform::HeadlessAlerts::Instance().QueueAnswer(1);  // "Go Back"
    preview->DoCommand(kItemMessage | CChqPreview::kCancel);
    keptAfterGoBack = Preview() == preview && run.cheques->GetNumItems() == 2 && NextNumber() == "503";
    const size_t asked = Shown().size();
    preview->ItemHit(CChqPreview::kBack);
    EXPECT_EQ(Shown().size(), asked);
  });
  EXPECT_FALSE(RunChequePreviewStep(run));
  EXPECT_TRUE(keptAfterGoBack);
  EXPECT_TRUE(run.back);
  EXPECT_EQ(NextNumber(), "501");
}

TEST_F(ChqPreviewTest, AnElectronicRunNotPrintedAsksAboutElectronicPaymentsAndHandsThePaymentsOn) {
  run.electronic = true;
  NumberedRun("AP000701", 2);
  std::string button;
  loop.steps.push_back([&] {
    CChqPreview* preview = Preview();
    ASSERT_TRUE(preview);
    Str255 title;
    preview->GetTextString(CChqPreview::kCreate, title, 255);
    button = PText(title);
    preview->ItemHit(CChqPreview::kCreate);
  });
  EXPECT_TRUE(RunChequePreviewStep(run));
  EXPECT_EQ(button, "Next");
  EXPECT_EQ(LastAlertText(),
            "Are you sure you want to create and post the payment records and proceed to Electronic Payments now? "
            "You have not printed anything.");
  ASSERT_NE(run.payments, nullptr);
  EXPECT_EQ(run.payments->RecordsInSelection(), 2);
  int electronic = 0;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 type;
    if (PText(t.RType(type)) == "CPC") electronic += t.RPaymentMethod() == 3;
  });
  EXPECT_EQ(electronic, 2);
  EXPECT_EQ(Faults(), "");
}

}  // namespace
}  // namespace qs_test

namespace qs_test {
namespace {

// The entry window prints a saved payment through the preview, view-only: one cheque made
// from the payment, nothing created or handed back, no confirmation asked.
TEST_F(ChqPreviewTest, AnExistingPaymentPrintsAsAChequeViewOnly) {
  NumberedRun("801", 1);
  loop.steps.push_back([&] { Preview()->ItemHit(CChqPreview::kCreate); });
  ASSERT_TRUE(RunChequePreviewStep(run));
  uint32_t payment = 0;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
    Str255 type;
    if (PText(t.RType(type)) == "CPC") payment = s.SequenceNumber();
  });
  ASSERT_NE(payment, 0u);
  int printed = 0;
  std::string printedNumber;
  double printedAmount = 0;
  InstallChequeFormPrinter([&](const std::string&, const tChequeRunPB& one, const PayRunOutput&) {
    ++printed;
    auto* cheque = static_cast<CTempChqInfo*>(one.cheques->NthItem(1));
    printedNumber = PText(cheque->reference);
    printedAmount = cheque->RGross();
    return ChequeFormPrinted{true, true};
  });
  gChequeRunPrintHooks.formDocuments = [] { return std::vector<std::string>{"Cheque Form"}; };
  ASSERT_TRUE(gTrnEntryHooks.printPaymentAsCheque) << "installed with the form printer";
  const std::string before = TablesDigest(kReceiptTables), next = NextNumber();
  std::vector<std::string> faults;
  bool createShown = true, backShown = true;
  loop.steps.push_back([&] {
    CChqPreview* preview = Preview();
    ASSERT_TRUE(preview);
    faults = PreviewLayoutFaults(preview, CChqPreview::kViewOnlyForm);
    createShown = preview->GetPane(CChqPreview::kCreate)->IsVisible();
    backShown = preview->GetPane(CChqPreview::kBack)->IsVisible();
    preview->SelectMenuItem(CChqPreview::kWhat, CChqPreview::kFirstFormEntry);
    preview->ItemHit(CChqPreview::kWhat);
    preview->ItemHit(CChqPreview::kPrint);  // prints and closes
  });
  const size_t asked = Shown().size();
  gTrnEntryHooks.printPaymentAsCheque(nullptr, payment);
  EXPECT_TRUE(loop.steps.empty()) << "no confirmation in view-only mode";
  EXPECT_EQ(faults, std::vector<std::string>{});
  EXPECT_FALSE(createShown);
  EXPECT_FALSE(backShown);
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(printedNumber, "801");
  EXPECT_NEAR(printedAmount, 10, 1e-9);
  EXPECT_EQ(Shown().size(), asked);
  EXPECT_EQ(TablesDigest(kReceiptTables), before);
  EXPECT_EQ(NextNumber(), next);
  InstallChequeFormPrinter(nullptr);
  EXPECT_FALSE(gTrnEntryHooks.printPaymentAsCheque);
}

}  // namespace
}  // namespace qs_test

namespace qs_test {
namespace {

// Random runs one after another: a first number typed at or above the series' next,
// cheques dragged, printed and confirmed with any answer, then created, cancelled or sent
// back. No payment reference of the bank repeats, and the series always continues above
// every number a payment carries or a confirmed print spent.
TEST_F(ChqPreviewTest, RandomRunsNeverRepeatANumberAndTheSeriesStaysAboveEveryNumberSpent) {
  std::mt19937 random(4242);
  int printed = 0;
  InstallRecordingChequePrinter(&printed);
  SetSeries("1000");
  std::set<int64_t> used;  // numbers on payments or spent by printing
  auto numberOf = [](const std::string& reference) { return std::stoll(reference); };
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    run.cheques->DisposeItems();
    run.back = false;
    const int64_t first = numberOf(NextNumber()) + int64_t(random() % 3);
    const int count = 2 + int(random() % 4);
    NumberedRun(std::to_string(first), count, "R" + std::to_string(round) + "S");
    const int action = int(random() % 3);     // 0 create, 1 cancel, 2 back
    const int answer = int(random() % 4);     // 0 no print, 1 to 3 the confirmation's answers
    std::vector<std::string> spent;
    loop.steps.push_back([&] {
      CChqPreview* preview = Preview();
      ASSERT_TRUE(preview);
      for (int drags = int(random() % 3); drags > 0; --drags) {
        const int32_t from = 1 + int32_t(random() % count), to = 1 + int32_t(random() % count);
        run.cheques->MoveToIndex(run.cheques->NthItem(from), to);
        Swap_Chqs_Proc(&run, from, to);
      }
      if (answer == 1) PrintAndConfirm(CChqPrtConfirm::kAllPrinted);
      if (answer == 2) PrintAndConfirm(CChqPrtConfirm::kNotPrinted);
      if (answer == 3) PrintAndConfirm(CChqPrtConfirm::kPrintedUpTo, std::to_string(first + int64_t(random() % count)));
      if (answer == 1 || answer == 3) spent = Numbers();
      if (action == 0) preview->ItemHit(CChqPreview::kCreate);
      if (action == 1) preview->HitCancel();
      if (action == 2) {
        run.back = true;
        preview->HitCancel();
      }
    });
    RunChequePreviewStep(run);
    ASSERT_TRUE(loop.steps.empty());
    for (const std::string& number : spent) used.insert(numberOf(number));
    std::multiset<std::string> references;
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 type, ref;
      if (PText(t.RType(type)) != "CPC") return;
      references.insert(PText(t.ROurRef(ref)));
      used.insert(numberOf(PText(t.ROurRef(ref))));
    });
    for (const std::string& reference : references) EXPECT_EQ(references.count(reference), 1u) << reference;
    if (!used.empty()) EXPECT_GT(numberOf(NextNumber()), *used.rbegin()) << "next " << NextNumber();
  }
  EXPECT_EQ(Faults(), "");
}

}  // namespace
}  // namespace qs_test

namespace qs_test {
namespace {

// The preview remembers, in the document's settings, the print options of each kind of
// output, and the choice of what to print when "remember" is ticked: a second run opens
// with them. Options changed in one kind are not taken for another.
class ChqPreviewChoicesTest : public ChequeRunFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ChequeRunFixture::SetUp();
    InstallChequeFormPrinter([](const std::string&, const tChequeRunPB&, const PayRunOutput&) {
      return ChequeFormPrinted{true, false};
    });
    gChequeRunPrintHooks.formDocuments = [] { return std::vector<std::string>{"Remittance Form"}; };
    // The output and page-setup dialogs record the options they were given and leave the
    // next ones the test chose; the options are stored by the preview itself.
    gChequeRunPrintHooks.outputDialog = [this](PayRunOutput& output, bool) {
      seen.emplace_back(output.options.bytes.begin(), output.options.bytes.end());
      output.options.bytes.assign(next.begin(), next.end());
      return true;
    };
    gListPrintHooks.pageSetup = [](ListPrintOptions& options) {
      gChoicesTest->seen.emplace_back(options.bytes.begin(), options.bytes.end());
      options.bytes.assign(gChoicesTest->next.begin(), gChoicesTest->next.end());
      return true;
    };
    gChoicesTest = this;
  }
  void TearDown() override {
    gChoicesTest = nullptr;
    ChequeRunFixture::TearDown();
  }
  void Choose(CChqPreview* preview, int16_t entry) {
    preview->SelectMenuItem(CChqPreview::kWhat, entry);
    preview->ItemHit(CChqPreview::kWhat);
  }
  // The run's cheques replaced by new ones, for a further run.
  void NewRun(const std::string& first, const std::string& prefix) {
    run.cheques->DisposeItems();
    NumberedRun(first, 2, prefix);
  }

  static inline ChqPreviewChoicesTest* gChoicesTest = nullptr;
  std::vector<std::string> seen;
  std::string next;
};

TEST_P(ChqPreviewChoicesTest, ASecondRunOpensWithTheOptionsAndTheRememberedChoice) {
  const bool keep = GetParam();
  NumberedRun("301", 2, "S");
  int16_t openedWith = 0;
  loop.steps.push_back([&] {
    CChqPreview* preview = Preview();
    ASSERT_TRUE(preview);
    openedWith = preview->SelectedMenuItem(CChqPreview::kWhat);
    Choose(preview, CChqPreview::kFirstFormEntry);
    next = "forms";
    preview->ItemHit(CChqPreview::kPrint);
    Choose(preview, CChqPreview::kSummaryEntry);
    next = "summary";
    preview->ItemHit(CChqPreview::kPageSetup);
    preview->SetCheck(CChqPreview::kKeepChoice, keep);
    preview->ItemHit(CChqPreview::kCreate);
  });
  ASSERT_TRUE(RunChequePreviewStep(run));
  EXPECT_EQ(openedWith, CChqPreview::kRemittanceEntry);
  EXPECT_EQ(seen, (std::vector<std::string>{"", ""}));

  // The choices are the document's: they survive saving and opening it again.
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(::OpenDocumentFile(folder.Path("Books.qsd")), noErr);
  NewRun("401", "T");
  seen.clear();
  next = "";
  loop.steps.push_back([&] {
    CChqPreview* preview = Preview();
    ASSERT_TRUE(preview);
    openedWith = preview->SelectedMenuItem(CChqPreview::kWhat);
    for (int16_t entry : {CChqPreview::kSummaryEntry, CChqPreview::kFirstFormEntry, CChqPreview::kRemittanceEntry}) {
      Choose(preview, entry);
      preview->ItemHit(CChqPreview::kPageSetup);
    }
    preview->ItemHit(CChqPreview::kBack);
  });
  EXPECT_FALSE(RunChequePreviewStep(run));
  EXPECT_EQ(openedWith, keep ? CChqPreview::kSummaryEntry : CChqPreview::kRemittanceEntry);
  EXPECT_EQ(seen, (std::vector<std::string>{"summary", "forms", ""}));
  EXPECT_EQ(Faults(), "");
}
INSTANTIATE_TEST_SUITE_P(KeptOrNot, ChqPreviewChoicesTest, ::testing::Bool());

// A remembered entry past the pop-up's end (its form document since removed) opens on the
// remittance advice.
TEST_F(ChqPreviewTest, ARememberedFormNoLongerListedOpensOnTheRemittance) {
  UserSettingsBlobStorage()->PutShortObject(CChqPreview::kChoiceType, CChqPreview::kChoiceNumber, 7);
  NumberedRun("311", 1);
  int16_t openedWith = 0;
  loop.steps.push_back([&] {
    openedWith = Preview()->SelectedMenuItem(CChqPreview::kWhat);
    Preview()->ItemHit(CChqPreview::kBack);
  });
  EXPECT_FALSE(RunChequePreviewStep(run));
  EXPECT_EQ(openedWith, CChqPreview::kRemittanceEntry);
}

}  // namespace
}  // namespace qs_test
