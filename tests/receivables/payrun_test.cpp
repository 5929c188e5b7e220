// The supplier payment run's first two steps over a real document: marking (the amounts
// Pay in Full gives, the pay amounts the one-invoice editor takes, the payment-method
// filter and Next's threshold), counting and grouping into cheques (head offices, credit
// notes, the summary and reference, number widths, a shortened range), and the numbering
// rules: a colliding first number refused before any series moves, the series after a run
// above every number it used, and, over random runs with typed numbers, Back and cancel,
// no payment reference repeated for a bank.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/core/country.h"
#include "app/shell/commandstrings.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/progress.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/views/window.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transactiontypes.h"
#include "posting/transfer_book.h"
#include "receivables/minireceipt_fixture.h"
#include "receivables/headoffice.h"
#include "receivables/payrun/chequebuild.h"
#include "receivables/payrun/chequerun.h"
#include "receivables/payrun/markpay.h"
#include "receivables/payrun/processpay.h"

namespace qs_test {
namespace {

// Exercises the supplier payment run from marked invoices to numbered cheques, partly by calling
// the selecting, counting and building functions directly and partly by driving the two windows.
// One run record carries the settings, the chosen invoices and the built cheques between those
// steps, and both windows work on it. The helpers post invoices and write their pay amounts
// straight to the records, after which a test counts, builds or opens a window. The number series
// lives in the document, so tests read its next number before and after an action to see what was
// taken or returned.
constexpr const char* kBank = "1000";

class PayRunTest : public MiniReceiptFixture {
 protected:
  // The cheque list must exist before a build, since the helpers read it without a null test.
  // Starting the series at 100001 lets the tests state the numbers they expect.
  void SetUp() override {
    MiniReceiptFixture::SetUp();
    run.date = CurrentDate();
    run.period = gPeriods.CurrentPeriod();
    run.cheques = new CList;
    run.cheques->IList();
    SetSeries(kCQ, "100001");
  }
  // The forms go first because they were opened on the run. The cheques are disposed before the
  // list that holds them, and the invoice selection is null when no test step chose one.
  void TearDown() override {
    CloseForms();
    run.cheques->DisposeItems();
    run.cheques->Dispose();
    if (run.invoices) run.invoices->Dispose();
    MiniReceiptFixture::TearDown();
  }

  static void SetSeries(uint16_t series, const std::string& next, const std::string& bank = kBank) {
    StSessionTransaction operation(25);
    Str255 ref, code;
    StdToP(next, ref);
    StdToP(bank, code);
    NumberService::ChangeSequence(series, ref, code);
  }
  // Reads the series without taking from it, so calling this twice gives the same number. The
  // tests that compare the series before and after an action depend on that.
  static std::string NextNumber(uint16_t series = kCQ, const std::string& bank = kBank) {
    Str255 code, next;
    StdToP(bank, code);
    NumberService::Int_GetNextReferenceNumber(series, next, code);
    return PToStd(next);
  }
  // The defaults give a supplier on credit who is paid by cheque. The method is written in a
  // second step, on the name record that AddCustomer has just made.
  static void AddSupplier(const std::string& code, int16_t supplierType = 2, int16_t method = 2) {
    AddCustomer(code, "1100", "", 0, supplierType);
    StSessionTransaction operation(25);
    Str255 p;
    StdToP(code, p);
    Records().UpdateName(p, [&](CName& name) { name.SetShort(CName::kPaymentMethod, method); });
  }
  // A posted purchase invoice (a credit note for a negative gross) marked with the pay amount.
  static uint32_t Invoice(const std::string& ref, const std::string& supplier, double gross, double pay) {
    InvoiceSpec spec;
    spec.ourRef = ref;
    spec.name = supplier;
    spec.contra = "2100";
    spec.gross = gross;
    spec.purchase = true;
    const uint32_t sequence = AddPostedInvoice(spec);
    EXPECT_NE(sequence, 0u) << ref;
    // Written directly to the posted record, so a test can set up a marking without the marking
    // window or its range check.
    SetPay(sequence, pay);
    return sequence;
  }
  static void SetPay(uint32_t sequence, double pay) {
    ChangeRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) { t.WPayAmount(pay); });
  }
  static double PayOf(uint32_t sequence) {
    // A value no test uses as a pay amount, so a sequence number that is not found cannot pass for
    // an unmarked invoice.
    double pay = -99;
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
      if (s.SequenceNumber() == sequence) pay = t.RPayAmount();
    });
    return pay;
  }
  // The caller takes over the new selection and must dispose of it or hand it to a form.
  CSelection* SelectOne(uint32_t sequence) {
    CSelection* one = CSelection::New(kTransactionFile, "");
    one->Search(kSearchNew, 1, kRelEqual, int32_t(sequence));
    return one;
  }

  // The run's cheques: number, payee, amount, invoices.
  struct ChequeSeen {
    std::string number, name;
    double amount = 0;
    size_t invoices = 0;
  };
  // Copies the values out, so the result stays usable after the list is rebuilt. The list counts
  // its items from 1.
  std::vector<ChequeSeen> Cheques() const {
    std::vector<ChequeSeen> seen;
    for (int32_t n = 1; n <= run.cheques->GetNumItems(); ++n) {
      auto* cheque = static_cast<CTempChqInfo*>(run.cheques->NthItem(n));
      seen.push_back({PToStd(cheque->reference), PToStd(cheque->nameCode), cheque->RGross(),
                      cheque->Allocations().size()});
    }
    return seen;
  }
  // Steps 1 and 2 without windows: the invoices, then the cheques from the first number.
  bool Build(const std::string& first, int32_t wanted = 0) {
    // Drops the selection of an earlier build, so a test may build several times in the same run.
    if (run.invoices) run.invoices->Dispose();
    run.invoices = SelectInvoicesToPay(run);
    StdToP(kBank, run.bankAccount);
    StdToP(first, run.firstNumber);
    // An electronic run takes its width from the first number and a cheque run takes it from the
    // bank account, so both must be in the run before this line.
    run.numberWidth = run.electronic ? ElectronicWidthCode(run.firstNumber) : ChequeWidthCode(run.bankAccount);
    const PayRunCounts counts = CountPayRun(run.invoices, 0, CurrentDate());
    // A wanted count of zero stands for as many cheques as the marked invoices allow. Tests that
    // build twice expect the list to hold the latest run's cheques alone.
    return BuildRunCheques(run, wanted > 0 ? wanted : counts.cheques);
  }
  // Counts over its own selection and disposes of it, leaving the invoices already chosen for the
  // run untouched.
  PayRunCounts Count() {
    CSelection* invoices = SelectInvoicesToPay(run);
    const PayRunCounts counts = CountPayRun(invoices, 0, CurrentDate());
    invoices->Dispose();
    return counts;
  }

  // Returns null when the form refuses to open, which is how a test sees the refusal. The pointer
  // is cleared as well, so CloseForms does not touch a form that never opened.
  CProcessPay* OpenProcess() {
    process = new CProcessPay;
    DetectDisposal(process);
    if (!process->IForm(CProcessPay::kForm, &run, nullptr)) {
      ForgetDisposal(process);
      process = nullptr;
    }
    return process;
  }
  CMarkForPayment* OpenMarking() {
    marking = new CMarkForPayment;
    DetectDisposal(marking);
    if (!marking->IForm(CMarkForPayment::kForm, &run, nullptr)) {
      ForgetDisposal(marking);
      marking = nullptr;
    }
    return marking;
  }
  // Runs at teardown even when a failed assertion ended the test early. A form that closed itself
  // through OK, Cancel or Back is not disposed a second time, but its disposal record is still
  // dropped.
  void CloseForms() {
    for (CForm** form : {reinterpret_cast<CForm**>(&process), reinterpret_cast<CForm**>(&marking)}) {
      if (*form && !Disposed(*form)) (*form)->Dispose();
      if (*form) ForgetDisposal(*form);
      *form = nullptr;
    }
  }
  // Plays a user typing into a field and leaving it. The result tells whether the field let go,
  // which is also true when the form corrects the text on the way out.
  bool Type(CForm* form, int16_t item, const std::string& text) {
    form->SetFieldString(item, text);
    form->ItemHit(item);
    return form->ExitTextField(item);
  }
  // Reads the rows through the marking window's own selection, so that window must be open.
  // Sorting makes the comparison independent of the order in which the list shows them.
  std::vector<std::string> ListedRefs() {
    std::vector<std::string> refs;
    CSelection* listed = marking->selection;
    auto* t = new CTransaction;
    t->IRecord(listed);
    for (listed->FirstRecord(); !listed->EndSelection(); listed->NextRecord()) {
      t->Read();
      Str255 p;
      t->Fetch(kTransOurRef, p);
      refs.push_back(PToStd(p));
    }
    t->Dispose();
    std::sort(refs.begin(), refs.end());
    return refs;
  }
  static std::vector<std::string> LayoutFaults(CForm* form, int16_t number) {
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, number);
    FormTemplate formTemplate{};
    // A missing or unreadable template comes back as a fault of its own, so a comparison with an
    // empty list fails instead of passing unchecked.
    if (!entry || !ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) return {"no template"};
    std::vector<std::string> faults = CheckFormLayout(TemplateLayout(formTemplate));
    if (form) {
      const std::vector<std::string> built = CheckFormLayout(BuiltFormLayout(*form, formTemplate));
      faults.insert(faults.end(), built.begin(), built.end());
    }
    return faults;
  }

  // Shared by the direct calls and both windows: what a window sets here, such as the payment
  // method or the back flag, is what the test then inspects.
  tChequeRunPB run;
  CProcessPay* process = nullptr;
  CMarkForPayment* marking = nullptr;
};

// ---- marking ----

TEST_F(PayRunTest, PayInFullTakesWhatIsDueLessWhatIsPaidAndClearTakesItAway) {
  AddSupplier("ALPHA");
  // The expected amount is the gross, or the prompt amount while its date is still ahead, less
  // what is paid. With 40 paid, a prompt amount of 95 due tomorrow gives 55, and the same terms a
  // day too late give 100 - 40 = 60. A credit note keeps its negative sign.
  struct Case {
    const char* name;
    double gross, paid, prompt;
    int promptDays;  // from today; 0: no prompt-payment terms
    double expected;
  } cases[] = {
      {"part paid", 100, 40, 0, 0, 60},
      {"prompt amount in time", 100, 40, 95, 1, 55},
      {"prompt amount due today", 100, 0, 95, 0, 100},  // no date set: gross
      {"prompt date passed", 100, 40, 95, -1, 60},
      {"credit note", -20, 0, 0, 0, -20},
  };
  int n = 0;
  for (const Case& c : cases) {
    const uint32_t invoice = Invoice("PI" + std::to_string(++n), "ALPHA", c.gross, 0);
    ChangeRecord<CTransaction>(kTransactionFile, invoice, [&](CTransaction& t) {
      t.WAmtPaid(c.paid);
      t.WPromptPaymentGross(c.prompt);
      if (c.promptDays != 0) t.WPromptDiscountDueDate(tDate(int32_t(CurrentDate()) + c.promptDays));
    });
    // Marking runs on a selection of this one invoice, so the rows already tested are not marked
    // again.
    CSelection* one = SelectOne(invoice);
    EXPECT_EQ(PayCreditors(one, true, CurrentDate()), 0);
    EXPECT_NEAR(PayOf(invoice), c.expected, 1e-9) << c.name;
    PayCreditors(one, false, CurrentDate());
    EXPECT_EQ(PayOf(invoice), 0) << c.name;
    one->Dispose();
  }
}

TEST_F(PayRunTest, ThePayAmountStaysBetweenNothingAndWhatIsOutstanding) {
  // The limit is the gross less the paid amount, here 100 - 40 = 60, with less than a cent of
  // slack: 60.001 passes and 60.01 does not. Credit notes mirror this below zero, so -20 with -5
  // paid allows -15 but not -20. Zero is allowed on both sides.
  struct Case {
    double gross, paid, pay;
    bool allowed;
  } cases[] = {
      {100, 40, 60, true},     {100, 40, 60.001, true}, {100, 40, 60.01, false}, {100, 40, -0.01, false},
      {100, 40, 0, true},      {-20, 0, -20, true},     {-20, 0, -20.01, false}, {-20, 0, 0.01, false},
      {-20, 0, -20.001, true}, {-20, -5, -15, true},    {-20, -5, -20, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PayAmountAllowed(c.gross, c.paid, c.pay), c.allowed) << c.gross << " " << c.paid << " " << c.pay;
}

TEST_F(PayRunTest, TheOneInvoiceEditorShowsTheInvoiceAndTakesOnlyAPayAmountInRange) {
  AddSupplier("ALPHA");
  const uint32_t invoice = Invoice("PI1", "ALPHA", 100, 0);
  ChangeRecord<CTransaction>(kTransactionFile, invoice, [](CTransaction& t) { t.WAmtPaid(40); });
  CSelection* one = SelectOne(invoice);
  // The selection has to stand on the invoice before the editor opens on it.
  one->FirstRecord();
  auto* editor = new CPayCred;
  editor->selection = one;
  auto* record = new CTransaction;
  record->IRecord(one);
  editor->record = record;
  DetectDisposal(editor);
  ASSERT_TRUE(editor->IForm(CPayCred::kForm, nullptr, nullptr));
  EXPECT_EQ(LayoutFaults(editor, CPayCred::kForm), std::vector<std::string>{});
  EXPECT_EQ(editor->GetFieldString(CPayCred::kName), "ALPHA : ALPHA");
  EXPECT_NEAR(editor->GetFloat(CPayCred::kOutstanding), 60, 1e-9);
  EXPECT_TRUE(editor->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/payrun-paycred.png"));
  // One cent over the 60 outstanding dims OK, and the 55 typed next lights it again, so the button
  // follows the field both ways.
  Type(editor, CPayCred::kPayAmount, "60.01");
  EXPECT_FALSE(editor->GetPane(CPayCred::kOK)->IsEnabled());
  Type(editor, CPayCred::kPayAmount, "55");
  EXPECT_TRUE(editor->GetPane(CPayCred::kOK)->IsEnabled());
  editor->ItemHit(CPayCred::kOK);
  EXPECT_TRUE(Disposed(editor));
  // This editor is not one of the fixture's two forms, so CloseForms knows nothing of it and the
  // test drops the disposal record itself.
  ForgetDisposal(editor);
  EXPECT_NEAR(PayOf(invoice), 55, 1e-9);
}

TEST_F(PayRunTest, TheListFollowsThePaymentMethodAndNextNeedsMoreThanHalfACent) {
  AddSupplier("CASHCO", 2, 1);
  AddSupplier("CHQCO", 2, 2);
  Invoice("C1", "CASHCO", 10, 0);
  Invoice("Q1", "CHQCO", 10, 0);
  const uint32_t held = Invoice("Q2", "CHQCO", 10, 0);
  // A held invoice must stay out of the list under every method tried below, although Q1 from the
  // same supplier appears.
  ChangeRecord<CTransaction>(kTransactionFile, held, [](CTransaction& t) { t.WHold(true); });
  ASSERT_NE(OpenMarking(), nullptr);
  EXPECT_EQ(LayoutFaults(marking, CMarkForPayment::kForm), std::vector<std::string>{});
  EXPECT_EQ(ListedRefs(), (std::vector<std::string>{"C1", "Q1"}));
  // Menu rows are not method codes: row 3 puts method 1 into the run.
  marking->SelectMenuItem(CMarkForPayment::kMethod, 3);  // Cash
  marking->ItemHit(CMarkForPayment::kMethod);
  EXPECT_EQ(run.paymentMethod, 1);
  EXPECT_EQ(ListedRefs(), std::vector<std::string>{"C1"});
  marking->SelectMenuItem(CMarkForPayment::kMethod, 4);  // Cheque
  marking->ItemHit(CMarkForPayment::kMethod);
  EXPECT_EQ(ListedRefs(), std::vector<std::string>{"Q1"});
  EXPECT_FALSE(marking->GetPane(CMarkForPayment::kNext)->IsEnabled());

  // The total over the listed invoices decides.
  for (const auto& [pay, enabled] : std::vector<std::pair<double, bool>>{{0.004, false}, {0.006, true}}) {
    // The sequence number was not kept when Q1 was posted, so it is looked up again by its
    // reference.
    uint32_t q1 = 0;
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
      Str255 p;
      t.Fetch(kTransOurRef, p);
      if (PToStd(p) == "Q1") q1 = s.SequenceNumber();
    });
    SetPay(q1, pay);
    // The pay amount changed behind the window's back. Hitting the same method repeats the search,
    // which refreshes the total that Next depends on: 0.004 leaves it dim and 0.006 enables it.
    marking->ItemHit(CMarkForPayment::kMethod);  // searches again
    EXPECT_EQ(marking->GetPane(CMarkForPayment::kNext)->IsEnabled(), enabled) << pay;
  }
  EXPECT_TRUE(marking->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/payrun-marking.png"));
}

TEST_F(PayRunTest, PayInFullShowsTheProgressWindowOneStepAnInvoice) {
  AddSupplier("ALPHA");
  Invoice("P1", "ALPHA", 100, 0);
  Invoice("P2", "ALPHA", 40, 0);
  ASSERT_NE(OpenMarking(), nullptr);
  for (int32_t row = 0; row < marking->RowCount(); ++row) marking->pane->list->Highlight().Select(row);
  // What the progress window says as each invoice is stored.
  static std::vector<std::string> seen;
  seen.clear();
  // The fault hook serves here as an observer: it notes the progress window's text and bar, then
  // returns noErr so the store goes ahead. Stores to other tables are passed over.
  gRecordStoreFault = [](int16_t table, tPRec) -> OSErr {
    if (table != kTransactionFile) return noErr;
    CProgress* progress = CurrentProgress();
    seen.push_back(progress && progress->bar ? progress->GetFieldString(3) + " " +
                                                   std::to_string(progress->bar->value) + " of " +
                                                   std::to_string(progress->bar->GetMaxValue())
                                             : "no progress window");
    return noErr;
  };
  marking->ItemHit(CMarkForPayment::kPayInFull);
  // The hook is global, so it is removed before any later store can add to the list.
  gRecordStoreFault = nullptr;
  // The first store already sees "1 of 2", so the bar advances before the invoice is written, not
  // after.
  EXPECT_EQ(seen, (std::vector<std::string>{"Marking for Payment\u2026 1 of 2", "Marking for Payment\u2026 2 of 2"}));
  EXPECT_EQ(CurrentProgress(), nullptr);
  EXPECT_NEAR(marking->ListedTotal(), 140, 1e-9);
}

// The Details report goes to the report engine, dim without one; a script tool's command
// passes through the list and reaches the script that added the tool.
TEST_F(PayRunTest, TheMarkingWindowPrintsDetailsAndPassesScriptToolsOn) {
  AddSupplier("ALPHA");
  Invoice("P1", "ALPHA", 100, 0);
  ASSERT_NE(OpenMarking(), nullptr);
  // With no print hook installed the command is dim, and sending it anyway must do nothing. Once
  // the hook is set, the same command is enabled and delivers the report name.
  EXPECT_FALSE(gBartender->UpdateAndTestEnabled(CMarkForPayment::kDetailsReportCommand));
  marking->DoCommand(CMarkForPayment::kDetailsReportCommand);  // inert
  static std::vector<std::string> reports, tools;
  reports.clear();
  tools.clear();
  gNavHooks.printNamedReport = [](const std::string& name) {
    reports.push_back(name);
    return true;
  };
  gFormScriptHooks.toolChosen = [](CForm* form, int16_t index, const std::string& name) {
    tools.push_back(std::to_string(form->formNumber) + " " + std::to_string(index) + " " + name);
  };
  EXPECT_TRUE(gBartender->UpdateAndTestEnabled(CMarkForPayment::kDetailsReportCommand));
  marking->DoCommand(CMarkForPayment::kDetailsReportCommand);
  ASSERT_TRUE(marking->ScriptAddToolIcon(5005, "first", "First"));
  ASSERT_TRUE(marking->ScriptAddToolIcon(5005, "second", "Second"));
  // Tool commands count from zero, so adding 1 reaches the second tool. The command four places
  // further matches no tool and must not reach the hook.
  marking->DoCommand(kFirstScriptToolCommand + 1);
  marking->DoCommand(kFirstScriptToolCommand + 5);  // no such tool
  // Both hooks are global and would otherwise stay in place for the tests that follow.
  gNavHooks.printNamedReport = nullptr;
  gFormScriptHooks.toolChosen = nullptr;
  EXPECT_EQ(reports, std::vector<std::string>{"Details"});
  EXPECT_EQ(tools, std::vector<std::string>{"12938 1 second"});
}

// ---- counting and grouping ----

TEST_F(PayRunTest, BranchesArePaidThroughTheirHeadOfficeOnlyWhenItIsOnCredit) {
  AddSupplier("DOVA.", 2);  // on credit: pays for its branches
  AddSupplier("DOVA.NORTH");
  AddSupplier("DOVA.SOUTH");
  AddSupplier("KORU.", 1);  // cash only: its branches pay for themselves
  AddSupplier("KORU.EAST");
  AddSupplier("KORU.WEST");
  // Four invoices become three cheques. The DOVA. branches share one for 30 + 20 = 50 in the head
  // office's name, while the two KORU. branches get one apiece. The numbers 100001 to 100003 are
  // spent, so the series stands at 100004.
  Invoice("DN", "DOVA.NORTH", 30, 30);
  Invoice("DS", "DOVA.SOUTH", 20, 20);
  Invoice("KE", "KORU.EAST", 7, 7);
  Invoice("KW", "KORU.WEST", 8, 8);
  ASSERT_TRUE(Build("100001"));
  const std::vector<ChequeSeen> cheques = Cheques();
  ASSERT_EQ(cheques.size(), 3u);
  EXPECT_EQ(cheques[0].name, "DOVA.");
  EXPECT_EQ(cheques[0].number, "100001");
  EXPECT_NEAR(cheques[0].amount, 50, 1e-9);
  EXPECT_EQ(cheques[0].invoices, 2u);
  EXPECT_EQ(cheques[1].name, "KORU.EAST");
  EXPECT_EQ(cheques[2].name, "KORU.WEST");
  EXPECT_EQ(cheques[2].number, "100003");
  EXPECT_EQ(NextNumber(), "100004");
  // The head office's own code is never cut.
  Str255 code;
  StdToP("DOVA.", code);
  EXPECT_FALSE(GetHeadOffice(code, CName::kSupplierType));
  EXPECT_EQ(PToStd(code), "DOVA.");
}

TEST_F(PayRunTest, ASupplierWhoseCreditNotesOutweighItsInvoicesMakesNoChequeWhereverItSorts) {
  // Two runs told apart by payment method: the credit-note supplier sorts last in the
  // first (cash) and first in the second (cheque).
  struct Case {
    int16_t method;
    const char* credited;
    const char* other;
  } cases[] = {{1, "ZED", "AAA"}, {2, "BBB", "YYY"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.credited);
    AddSupplier(c.credited, 2, c.method);
    AddSupplier(c.other, 2, c.method);
    Invoice(std::string(c.credited) + "1", c.credited, 50, 50);
    // With the invoice of 50 this leaves the supplier at -30, so there is nothing to pay and no
    // cheque, although both records are marked.
    Invoice(std::string(c.credited) + "2", c.credited, -80, -80);
    Invoice(std::string(c.other) + "1", c.other, 12.5, 12.5);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.credited);
    run.paymentMethod = c.method;
    const PayRunCounts counts = Count();
    // The three marked records are two invoices and one credit note, which is why two are to be
    // processed. Of the two names one gets a cheque, for 12.5, and the summary reports the other
    // as remaining unprocessed.
    EXPECT_EQ(counts.marked, 3);
    EXPECT_EQ(counts.toProcess, 2);
    EXPECT_EQ(counts.cheques, 1);
    EXPECT_EQ(counts.creditNotes, 1);
    EXPECT_EQ(counts.names, 2);
    EXPECT_NEAR(counts.total, 12.5, 1e-9);
    const std::string summary = PayRunSummary(counts, run.currency);
    EXPECT_NE(summary.find("3 invoices are marked for processing\r2 invoices will be processed: 1 " +
                           PToStd(gcheque) + " for a total value of"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("\r1 credit note is included in invoices to be processed."), std::string::npos);
    EXPECT_NE(summary.find("\r1 creditor(s) will remain unprocessed because of credit notes."), std::string::npos);
    // Read from the series instead of written as a constant, because the second case carries on
    // after the number the first one spent.
    const std::string first = NextNumber();
    ASSERT_TRUE(Build(first));
    ASSERT_EQ(Cheques().size(), 1u);
    EXPECT_EQ(Cheques()[0].name, c.other);
    EXPECT_EQ(Cheques()[0].number, first);
    EXPECT_EQ(std::stoll(NextNumber()), std::stoll(first) + 1) << "the cheque not made spends no number";
  }
}

TEST_F(PayRunTest, TheWindowShowsTheRunAndShortensARangeToTheChequesPossible) {
  // Five suppliers with one invoice each make five cheques, so the range the window proposes runs
  // from 100001 to 100005.
  const double amounts[] = {246.91, 246.91, 246.91, 246.91, 246.92};  // 1234.56
  for (int n = 0; n < 5; ++n) {
    AddSupplier("S" + std::to_string(n));
    Invoice("I" + std::to_string(n), "S" + std::to_string(n), amounts[n], amounts[n]);
  }
  ASSERT_NE(OpenProcess(), nullptr);
  EXPECT_EQ(LayoutFaults(process, CProcessPay::kForm), std::vector<std::string>{});
  EXPECT_EQ(process->GetFieldString(CProcessPay::kFirst), "100001");
  EXPECT_EQ(NextNumber(), "100002") << "the window holds its first number";
  EXPECT_EQ(process->GetFieldString(CProcessPay::kLast), "100005");
  // The reference is empty until one is typed: the total is no reference.
  EXPECT_EQ(process->GetFieldString(CProcessPay::kReference), "");
  EXPECT_TRUE(process->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/payrun-process.png"));

  process->SetCheck(CProcessPay::kChooseLast, true);
  process->ItemHit(CProcessPay::kChooseLast);
  platform::HeadlessAlerts::Instance().Reset();
  // Ten numbers are asked for but only five cheques are possible. The field accepts the entry and
  // then shows 100005, so a maintainer must not expect a refusal here.
  EXPECT_TRUE(Type(process, CProcessPay::kLast, "100010"));
  EXPECT_EQ(process->GetFieldString(CProcessPay::kLast), "100005");
  EXPECT_EQ(process->ChequesWanted(), 5);
  // Two cheques: the summary follows and the reference stays empty; a typed one stays.
  EXPECT_TRUE(Type(process, CProcessPay::kLast, "100002"));
  // Both ends of the range count: 100001 to 100002 is two cheques.
  EXPECT_EQ(process->ChequesWanted(), 2);
  EXPECT_EQ(process->GetFieldString(CProcessPay::kReference), "");
  EXPECT_TRUE(Type(process, CProcessPay::kReference, "MAY RUN"));
  EXPECT_TRUE(Type(process, CProcessPay::kLast, "100003"));
  EXPECT_EQ(process->GetFieldString(CProcessPay::kReference), "MAY RUN");

  // OK builds the shortened range 100001 to 100003, which leaves the series at 100004 and not
  // after the five numbers first proposed.
  process->HitDefault();
  ASSERT_TRUE(Disposed(process));
  EXPECT_EQ(Cheques().size(), 3u);
  EXPECT_EQ(NextNumber(), "100004");
  EXPECT_EQ(PToStd(run.reference), "MAY RUN");
  EXPECT_EQ(PToStd(run.bankAccount), kBank);
}

TEST_F(PayRunTest, CancelHandsTheHeldNumberBackAndBackAsksForTheMarkingAgain) {
  AddSupplier("ALPHA");
  Invoice("A1", "ALPHA", 10, 10);
  ASSERT_NE(OpenProcess(), nullptr);
  // Opening the window takes its first number from the series at once. Closing by Cancel or by
  // Back must return it, or 100001 would be lost without a cheque.
  EXPECT_EQ(NextNumber(), "100002");
  process->HitCancel();
  EXPECT_EQ(NextNumber(), "100001");
  EXPECT_FALSE(run.back);
  ASSERT_NE(OpenProcess(), nullptr);
  process->ItemHit(CProcessPay::kBack);
  // Both ways out return the number; this flag is what tells them apart for whoever opened the
  // window.
  EXPECT_TRUE(run.back);
  EXPECT_EQ(NextNumber(), "100001");
}

TEST_F(PayRunTest, AnElectronicRunKeepsTheWidthOfItsFirstNumber) {
  run.electronic = true;
  // Electronic runs draw on a different series from cheques, so this one is set separately.
  SetSeries(kAP, "000123");
  for (const char* code : {"E1", "E2", "E3"}) {
    AddSupplier(code);
    Invoice(std::string(code) + "-I", code, 5, 5);
  }
  Str255 first;
  StdToP("000123", first);
  EXPECT_EQ(ElectronicWidthCode(first), 4);
  ASSERT_TRUE(Build("000123"));
  std::vector<std::string> numbers;
  for (const ChequeSeen& cheque : Cheques()) numbers.push_back(cheque.number);
  // The leading zeros must survive the counting: the number after "000123" is "000124", not "124".
  EXPECT_EQ(numbers, (std::vector<std::string>{"000123", "000124", "000125"}));
  EXPECT_EQ(NextNumber(kAP), "000126");
  EXPECT_EQ(run.numberWidth, 4);
}

TEST_F(PayRunTest, StepTwoRefusesWithAReasonWhenNothingCanBePaid) {
  AddSupplier("ONLYCR", 2, 1);
  AddSupplier("UNMARKED", 2, 4);
  Invoice("X1", "ONLYCR", -5, -5);
  Invoice("X2", "UNMARKED", 5, 0);
  // One method has nothing but a credit note and the other an invoice with no pay amount. Both
  // lead to zero cheques, the same refusal and an untouched series.
  for (int16_t method : {1, 4}) {
    SCOPED_TRACE(method);
    run.paymentMethod = method;
    platform::HeadlessAlerts::Instance().Reset();
    EXPECT_EQ(OpenProcess(), nullptr);
    ASSERT_FALSE(Shown().empty());
    EXPECT_EQ(Shown().back().messageText, "No cheques to produce");
    EXPECT_EQ(NextNumber(), "100001");
  }
}

// A run pays at most 32767 invoices: one more is refused before anything is held, and the
// limit itself passes. The invoices are bare records, as many as the limit asks.
TEST_F(PayRunTest, StepTwoRefusesMoreMarkedInvoicesThanARunPays) {
  AddSupplier("MANY");
  Str255 extra;
  StdToP("EXTRA", extra);
  {
    StSessionTransaction adding(25);
    CSelection* table = CSelection::New(kTransactionFile, "");
    auto* invoice = new CTransaction;
    invoice->IRecord(table);
    Str255 type, name;
    StdToP("CII", type);
    StdToP("MANY", name);
    // The loop includes the limit itself, so it writes one record more than a run may pay.
    for (int32_t n = 0; n <= kMostInvoicesInRun; ++n) {
      invoice->New();
      // The first record gets a reference of its own, so the test can find it later and unmark it.
      if (n == 0) invoice->WOurRef(extra);
      invoice->WType(type);
      invoice->WDebtorCreditor(name);
      invoice->WPeriod(gPeriods.CurrentPeriod());
      invoice->WTransDate(CurrentDate());
      invoice->WGross(1);
      invoice->WPayAmount(1);
      invoice->Write();
    }
    invoice->Dispose();
    table->Dispose();
  }
  EXPECT_EQ(OpenProcess(), nullptr);
  ASSERT_FALSE(Shown().empty());
  EXPECT_EQ(Shown().back().messageText, "Too many invoices marked");
  EXPECT_EQ(NextNumber(), "100001") << "nothing held";

  CSelection* one = CSelection::New(kTransactionFile, "");
  one->Search(kSearchNew, kTransOurRef, kRelEqual, extra);
  ASSERT_EQ(one->RecordsInSelection(), 1);
  one->FirstRecord();
  const uint32_t sequence = one->SequenceNumber();
  one->Dispose();
  // Clearing one pay amount brings the marked invoices down to exactly the limit, which must be
  // accepted.
  SetPay(sequence, 0);
  platform::HeadlessAlerts::Instance().Reset();
  ASSERT_NE(OpenProcess(), nullptr) << (Shown().empty() ? "" : Shown().back().messageText);
  // The invoices share one supplier, so the full limit still makes a single cheque.
  EXPECT_EQ(process->ChequesWanted(), 1);
}

// A document whose bank accounts are all unbanked offers the run no bank: OK stays dim and
// makes no cheque, and Cancel closes with the series as it was.
TEST_F(PayRunTest, WithNoBankToDrawOnTheProcessingWindowKeepsOKDim) {
  AddSupplier("ALPHA");
  Invoice("A1", "ALPHA", 10, 10);
  UnbankEveryBank();
  ASSERT_NE(OpenProcess(), nullptr);
  EXPECT_EQ(process->GetPopup(CProcessPay::kBank)->MenuItemCount(), 0) << "an unbanked account is offered";
  EXPECT_FALSE(process->GetPane(CProcessPay::kOK)->IsEnabled());
  // No series to start from, but a first number typed makes a range all the same.
  EXPECT_TRUE(Type(process, CProcessPay::kFirst, "500"));
  EXPECT_EQ(process->GetFieldString(CProcessPay::kLast), "00000500") << "one cheque, padded to the width";
  EXPECT_FALSE(process->GetPane(CProcessPay::kOK)->IsEnabled());
  EXPECT_TRUE(process->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/payrun-process-nobank.png"));
  // The default action is tried although OK is dim: the window must stay open and the run must
  // stay without cheques.
  process->HitDefault();
  EXPECT_FALSE(Disposed(process)) << "OK closed the window without a bank";
  EXPECT_EQ(run.cheques->GetNumItems(), 0);
  process->HitCancel();
  EXPECT_TRUE(Disposed(process));
  EXPECT_EQ(NextNumber(), "100001");
}

// ---- numbers ----

TEST_F(PayRunTest, AFirstNumberThatAPaymentFromTheBankCarriesIsRefusedBeforeNumbering) {
  AddSupplier("ALPHA");
  AddSupplier("BETA");
  Invoice("A1", "ALPHA", 10, 10);
  Invoice("B1", "BETA", 10, 10);
  // The colliding number is placed one past the first, so the check has to cover the whole range
  // and not just the number typed.
  AddCashHeader("100051", "SUPP", 1, false, kBank);
  AddCashHeader("200001", "SUPP", 1, false, "1050");  // another bank's payment is no collision
  // The digest of both tables is compared after the refusal, to show that nothing was written
  // before the collision was found.
  const std::string before = TablesDigest({kTransactionFile, kAccountFile});
  platform::HeadlessAlerts::Instance().Reset();
  EXPECT_FALSE(Build("100050"));  // the second cheque would be 100051
  ASSERT_FALSE(Shown().empty());
  EXPECT_EQ(Shown().back().messageText, "Cheque number already used");
  EXPECT_EQ(Shown().back().informativeText, "100051 has already been used on a payment from this bank account.");
  EXPECT_EQ(Cheques().size(), 0u);
  EXPECT_EQ(TablesDigest({kTransactionFile, kAccountFile}), before);
  EXPECT_EQ(NextNumber(), "100001");
  // 200001 is used by another bank only, so cheques 200000 and 200001 may be made and the series
  // moves on to 200002.
  EXPECT_TRUE(Build("200000"));
  EXPECT_EQ(NextNumber(), "200002");
  // Electronic numbers collide with any payment's reference.
  run.electronic = true;
  SetSeries(kAP, "100001");
  // The same first number now fails, because the payment 200001 counts against an electronic run
  // whichever bank it was drawn on.
  EXPECT_FALSE(Build("200000"));
}

// Random runs: marks, typed first numbers (some colliding), payments made for some runs and
// the numbers handed back for others (the preview's cancel), Back in the processing window.
// No bank ever carries one payment reference twice, and the series stays above every
// number used.
TEST_F(PayRunTest, RandomRunsNeverRepeatAPaymentReferenceForABank) {
  // The seed is fixed, so a failing round can be reproduced with the same marks and numbers.
  std::mt19937 random(80);
  std::vector<uint32_t> invoices;
  for (int n = 0; n < 8; ++n) AddSupplier("R" + std::to_string(n));
  for (int n = 0; n < 24; ++n)
    invoices.push_back(Invoice("RI" + std::to_string(n), "R" + std::to_string(random() % 8), 10 + n, 0));
  std::map<std::string, std::set<std::string>> used;  // bank -> references
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    // About one invoice in three is marked with 1 to 5, below the smallest gross of 10, and the
    // others are reset to zero so no marking carries over from the round before.
    for (uint32_t invoice : invoices) SetPay(invoice, random() % 3 == 0 ? 1 + random() % 5 : 0);
    const PayRunCounts counts = Count();
    if (counts.cheques == 0) continue;
    std::string first = NextNumber();
    // Gives 100001 to 100040, which may lie below the series, among used numbers or above them.
    if (random() % 3 == 0) first = std::to_string(100001 + random() % 40);  // typed, perhaps used
    platform::HeadlessAlerts::Instance().Reset();
    if (!Build(first)) {
      // A refused build has to tell the user why; the round then ends with nothing to pay or hand
      // back.
      EXPECT_FALSE(Shown().empty());
      continue;
    }
    const std::vector<ChequeSeen> cheques = Cheques();
    if (random() % 4 == 0) {
      // The preview cancelled: every number goes back.
      StSessionTransaction operation(51);
      // Numbers go back last one first, the reverse of the order in which the run took them.
      for (auto it = cheques.rbegin(); it != cheques.rend(); ++it) {
        Str255 ref, bank;
        StdToP(it->number, ref);
        StdToP(kBank, bank);
        NumberService::PutBackReferenceNumberIfShared(kCQ, ref, bank);
      }
      continue;
    }
    StSessionTransaction operation(11);
    for (const ChequeSeen& cheque : cheques) {
      // The insert reports false when the set already holds the number, which is the repeated
      // reference this test looks for. The payment posted next makes the number count as used in
      // later rounds.
      EXPECT_TRUE(used[kBank].insert(cheque.number).second) << cheque.number << " used twice";
      AddCashHeader(cheque.number, cheque.name, cheque.amount, false, kBank);
    }
    const std::string next = NextNumber();
    // A typed number may be lower than the series. If it stands at 100030 and the run used 100005,
    // the next number must still stay above the highest one used, not fall back to 100006.
    for (const std::string& number : used[kBank]) EXPECT_GT(std::stoll(next), std::stoll(number)) << next;
  }
  // Rounds can end early through no marks, a refusal or a cancel, so this makes sure that enough
  // payments were made for the checks above to mean something.
  EXPECT_GT(used[kBank].size(), 5u);
}

}  // namespace
}  // namespace qs_test
