// Accepting and cancelling the entry window over a real document: the accept flag and
// totals row by the item hit last and the journal's kind, the final checks before a save
// (each refusal leaving the document and the window as they were), OK through the save,
// and Cancel with its question and the reserved number given back.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/windows/about.h"
#include "database/selection.h"
#include "foundation/core/dates.h"
#include "foundation/files/filespec.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/formscript.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "framework/views/picture.h"
#include "framework/views/window.h"
#include "lists/complete/autocomplete.h"
#include "lists/grid/edlist.h"
#include "lists/grid/editlist.h"
#include "lists/stringlist.h"
#include "lists/validation/validation.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/document/docglobals.h"
#include "model/ledgers/ledger.h"
#include "model/business/names.h"
#include "model/business/servicerecords.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "posting/addrecord.h"
#include "posting/oracles.h"
#include "schema/schema.h"
#include "transactions/entry/trnform_fixture.h"
#include "transactions/list/transsettings.h"

namespace trnaccept_test {

using namespace qs_test;
using namespace trnitem;

// The window with its save noted: the save itself is not what these tests look at.
// The count outlives a window that closed.
class SaveNotingForm : public CTrnForm {
 public:
  void After() override {
    ++saves;
    if (refuseSave) valid = 0;
  }
  static inline int saves = 0;
  bool refuseSave = false;
};

// Fixture for the tests below. Its helpers act on the window held in form, so a test opens one
// first through OpenNew, OpenExisting, Open or OpenNoting, and closes it before opening the next.
// The record helpers are static and write straight to the document's tables, with or without a
// window.
class TrnAcceptTest : public TrnWindowTest {
 public:
  // The case tables' set-ups reach the window through the fixture.
  using TrnWindowTest::form;

 protected:
  void SetUp() override {
    TrnWindowTest::SetUp();
    // Some tests change this global switch. The value is taken here and put back in TearDown, so a
    // test that stops early on a failed ASSERT still leaves the switch as it found it.
    savedSwitch = gTheSwitch;
  }
  void TearDown() override {
    gTheSwitch = savedSwitch;
    TrnWindowTest::TearDown();
    // The product named here has no name: the next test's document must not see it cached.
    InvalidateAllAutoCompleteCaches();
  }

 public:
  // Opens the counting window on the given selection and starts the count at zero. The fixture's
  // form is set to the same object, so helpers such as Line and SetLines work on it. Returns null,
  // with form null too, when IForm refuses.
  SaveNotingForm* OpenNoting(CSelection* chosen) {
    SaveNotingForm::saves = 0;
    auto* noting = new SaveNotingForm;
    form = noting;
    // The watch starts before IForm, so Disposed can later tell whether OK or Cancel closed the
    // window without touching a freed object. A failed opening takes the watch off again.
    DetectDisposal(form);
    if (!form->IForm(CTrnForm::kForm, chosen, nullptr)) {
      ForgetDisposal(form);
      form = nullptr;
      return nullptr;
    }
    return noting;
  }
  SaveNotingForm* OpenNotingNew(const char* type) {
    CTransaction::defaultNewType = Code(type);
    CSelection* none = CSelection::New(kTransactionFile, "new");
    none->ClearSelection();
    return OpenNoting(none);
  }

  // Adds an account and a ledger record under the same code, with a blank department. Any nonzero
  // system code makes the type "CA", zero makes it "EX"; passing "AR" as the system code gives the
  // control account that several tests need refused.
  static void AddAccount(const std::string& code, uint16_t system, int16_t flags = 0,
                         const std::string& currency = "") {
    AddRecord<CAccount>(kAccountFile, [&](CAccount& account) {
      Str255 p;
      StdToP(code, p);
      account.WCode(p);
      account.WType(TwoLetterCode(system ? "CA" : "EX"));
      account.WSystem(system);
      account.SetShort(CAccount::kFlags, flags);
      StdToP(currency, p);
      account.SetText(CAccount::kCurrency, p);
    });
    AddRecord<CLedger>(kLedgerFile, [&](CLedger& ledger) {
      Str255 p;
      StdToP(code, p);
      ledger.WCode(p);
      ledger.WDept(reinterpret_cast<ConstStringPtr>("\0"));
    });
  }
  // The code is written before fill runs, so a caller only has to set what its test depends on,
  // such as a credit limit or a currency.
  static void AddName(const std::string& code, const std::function<void(CName&)>& fill) {
    AddRecord<CName>(kNameFile, [&](CName& name) {
      Str255 p;
      StdToP(code, p);
      name.WCode(p);
      fill(name);
    });
  }
  // Sets both the customer and the supplier type, so the name fits sales and purchase documents
  // alike. Tests that need a name refused as a debtor set the supplier type alone.
  static void AddDebtor(const std::string& code) {
    AddName(code, [](CName& name) {
      name.WCustType(2);
      name.WSuppType(2);
    });
  }

  // Counts from 1, as NthRecord does here. The cast gives null for a missing record, and callers
  // use the result unchecked, so the line has to exist first.
  CDetail* Line(int32_t n) { return dynamic_cast<CDetail*>(form->details->NthRecord(n)); }
  // Lines on the account as the grid keeps them: net, tax and gross.
  void SetLines(const std::vector<std::pair<std::string, double>>& lines) {
    // Lines are only ever added. A window that already has more lines than asked for keeps the
    // extra ones, and an empty list changes no line and just sums the columns again.
    while (form->details->GetNumItems() < int32_t(lines.size())) {
      auto* line = dynamic_cast<CDetail*>(form->details->MakeSubRecord());
      line->New();
      form->details->Append(line);
    }
    // The list grew without the grid taking part, so a grid showing the detail lines is handed the
    // list again.
    if (form->Grid() && form->Grid()->List() == form->details) form->Grid()->SetList(form->details);
    for (size_t n = 0; n < lines.size(); ++n) {
      CDetail* line = Line(int32_t(n + 1));
      Str255 p;
      StdToP(lines[n].first, p);
      line->WAccount(p);
      const double amount = lines[n].second;
      const uint16_t type = form->transType;
      // A journal puts a positive amount in debit and a negative one in credit with its sign
      // dropped: 10 becomes debit 10, -10 becomes credit 10. The purchase and payment types named
      // below take the amount as a debit, the remaining types as a credit, sign kept.
      if (type == kJN)
        amount >= 0 ? line->WDebit(amount) : line->WCredit(-amount);
      else if (type == kCI || type == kCP || type == kPO)
        line->WDebit(amount);
      else
        line->WCredit(amount);
      // Gross keeps the sign for every type, so a journal line given as -10 has credit 10 but
      // gross -10.
      line->WGross(lines[n].second);
    }
    // Has to come after the lines are written: callers read form->sums straight afterwards.
    form->SumColumns();
  }
  // Gives one line of a column's footer as text. With no grid, a column out of range or a column
  // without a footer the answer is "(none)", so a wrong layout shows up as a failed comparison and
  // not as a crash.
  std::string Footer(int16_t column, int16_t line) {
    CEditList* grid = form->detailEdList ? form->detailEdList->grid : nullptr;
    if (!grid || column < 0 || size_t(column) >= grid->Columns().size()) return "(none)";
    const auto& footer = grid->Columns()[size_t(column)].footer;
    return footer ? GetRowText(*footer, line) : "(none)";
  }
  static const std::vector<platform::AlertSpec>& Shown() { return platform::HeadlessAlerts::Instance().Shown(); }
  // The last alert's title starts with the text before "|", its text with the rest.
  static bool LastAlertIs(const std::string& expected) {
    // Both parts are compared as prefixes. An expected string without "|" leaves the text part
    // empty, which matches whatever text the alert had. With no alert shown the answer is false.
    const auto& shown = Shown();
    if (shown.empty()) return false;
    const size_t bar = expected.find('|');
    const std::string title = expected.substr(0, bar);
    const std::string text = bar == std::string::npos ? "" : expected.substr(bar + 1);
    return shown.back().messageText.rfind(title, 0) == 0 && shown.back().informativeText.rfind(text, 0) == 0;
  }
  // The bar is put in even when the alert has no second text, which is why exact comparisons in
  // the tests end in "|".
  static std::string LastAlert() {
    const auto& shown = Shown();
    return shown.empty() ? "" : shown.back().messageText + "|" + shown.back().informativeText;
  }
  static int Beeps() { return platform::HeadlessAlerts::Instance().BeepCount(); }
  // A digest of the six tables a save could be expected to touch. Equal digests before and after a
  // call show that it left their contents alone.
  static std::string Digest() {
    return TablesDigest({kTransactionFile, kDetailFile, kNameFile, kAccountFile, kLedgerFile, kMessageFile});
  }
  // Queues the button for an alert still to come, so it must be called before the check that asks.
  // Buttons count from 0 in the order the alert lists them.
  static void Answer(int button) { platform::HeadlessAlerts::Instance().QueueAnswer(button); }
  CTransaction* Trans() { return dynamic_cast<CTransaction*>(form->record); }

  uint32_t savedSwitch = 0;
};

// ---- the running check ----

TEST_F(TrnAcceptTest, TheAcceptFlagAndTotalsRowFollowTheItemHitAndTheJournalKind) {
  AddAccount("1000", 0);
  AddAccount("2000", 0);
  AddStockedBolts();
  AddDebtor("ACME");
  // One document per case: setup changes the open window, hit is the item passed to ValidityCheck,
  // valid the accept flag expected after it. Each footer entry is a column, a line within the
  // footer and the text expected there.
  struct Case {
    const char* label;
    const char* type;
    int16_t kind;  // journals
    int16_t hit;
    std::function<void(TrnAcceptTest&)> setup;
    bool valid;
    std::vector<std::tuple<int16_t, int16_t, const char*>> footers;
  };
  // The amounts are captured by value, since the returned function runs later, from the case
  // table. SumColumns at the end brings the totals up to date before the check reads them.
  auto lines = [](double debit, double credit) {
    return [=](TrnAcceptTest& t) {
      t.Line(1)->WDebit(debit);
      t.Line(2)->WCredit(credit);
      t.form->SumColumns();
    };
  };
  // Types the text first and then runs the optional extra step, so one case can combine a field
  // with line amounts. A null extra step is skipped.
  auto field = [](int16_t item, const char* text, std::function<void(TrnAcceptTest&)> more = nullptr) {
    return [=](TrnAcceptTest& t) {
      t.form->SetFieldString(item, text);
      if (more) more(t);
    };
  };
  // A general journal needs equal sides, but 115.00005 against 115 still passes. In both "parts
  // used" cases column 4 shows the larger side, 120. Stock changes show debit less credit, 120 -
  // 115 = 5.00, and a revaluation shows 115 - 120 = -5.00 in column 5.
  const std::vector<Case> cases = {
      {"general, out of balance", "JN", 0, 0, lines(120, 115), false, {{3, 1, "120.00"}, {4, 1, "115.00"}}},
      {"general, in balance", "JN", 0, 0, lines(115, 115), true, {{3, 1, "115.00"}, {4, 1, "115.00"}}},
      {"general, a hair apart", "JN", 0, 0, lines(115.00005, 115), true, {}},
      {"parts used, no product", "JN", 1, 0, lines(120, 115), false, {{4, 1, "120.00"}}},
      {"parts used, a product", "JN", 1, kJournalProduct, field(kJournalProduct, "BOLT", lines(115, 120)), true,
       {{4, 1, "120.00"}}},
      {"parts used, an unknown product", "JN", 2, kJournalProduct, field(kJournalProduct, "NUT"), false, {}},
      {"write-off, an account", "JN", 4, kJournalAccount, field(kJournalAccount, "1000"), true, {}},
      {"write-off, an unknown account", "JN", 4, kJournalAccount, field(kJournalAccount, "9999"), false, {}},
      {"write-off, no account", "JN", 4, 0, nullptr, false, {}},
      {"stock changes", "JN", 6, 0, field(kJournalAccount, "1000", lines(120, 115)), true, {{4, 1, "5.00"}}},
      {"revaluation", "JN", 7, 0, field(kJournalAccount, "1000", lines(115, 120)), true, {{5, 1, "-5.00"}}},
      {"creation, no quantity", "JN", 5, kJournalQuantity,
       field(kJournalAccount, "1000", [](TrnAcceptTest& t) { t.form->SetFloat(kJournalQuantity, 0); }), false,
       {}},
      {"creation, a quantity", "JN", 5, kJournalQuantity,
       field(kJournalAccount, "1000", [](TrnAcceptTest& t) { t.form->SetFloat(kJournalQuantity, 2); }), true, {}},
      {"payment, no name", "CP", 0, kName, field(kName, ""), true, {}},
      {"payment, an unknown name", "CP", 0, kName, field(kName, "NOBODY"), false, {}},
      {"invoice, no name", "DI", 0, kName, field(kName, ""), false, {}},
      {"invoice, a name", "DI", 0, kName, field(kName, "ACME"), true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const int16_t kind = c.kind;
    // Invoices are stored with a known name and the others with none, so a case about the name
    // starts from a good document and spoils it in setup. The journal type is written for every
    // document; kind is 0 for those that are not journals.
    const uint32_t made = Make(c.type, [&](CTransaction* trans) {
      trans->WJournalType(tJnType(kind));
      Str255 name;
      StdToP(std::string(c.type) == "DI" ? "ACME" : "", name);
      trans->WDebtorCreditor(name);
    });
    ASSERT_NE(OpenExisting(made), nullptr);
    if (c.setup) c.setup(*this);
    form->ValidityCheck(c.hit);
    EXPECT_EQ(bool(form->valid), c.valid);
    for (auto [column, row, text] : c.footers) EXPECT_EQ(Footer(column, row), text) << column << "," << row;
    // Posted, any of these may be accepted.
    Trans()->WStatus(reinterpret_cast<ConstStringPtr>("\1P"));
    // Nothing is corrected in between: the same content and the same item, refused a moment ago in
    // some cases, now pass on the status alone.
    form->ValidityCheck(c.hit);
    EXPECT_TRUE(form->valid);
    CloseForm();
  }
}

// The discount is worked out when the amount goes from nothing to something, and anything under
// half a cent counts as nothing. From 0.004 to 10 crosses that line and fills in the date and the
// discount; from 0.006 to 10 does not, and both stay blank.
TEST_F(TrnAcceptTest, TheAmountCrossingHalfACentWorksOutThePromptDiscountAgain) {
  AddName("ACME", [](CName& name) {
    name.WCustType(2);
    name.WPromptReceiptTerms(10);
    name.WPromptReceiptDiscount(5);
  });
  for (double before : {0.004, 0.006}) {
    SCOPED_TRACE(before);
    ASSERT_NE(OpenNew("DI"), nullptr);
    form->SetFieldString(kName, "ACME");
    // Choosing the name may already have filled the discount. Blanking the field and zeroing the
    // due date means that whatever is found there later came from ValidityCheck.
    form->SetFieldString(kPromptDiscount, "");
    Trans()->WPromptDiscountDueDate(0);
    form->SetFloat(kGross, before);
    Line(1)->WCredit(10);
    Line(1)->WGross(10);
    // Passing the detail frame as the item hit stands for an edit in the lines; the check then
    // carries their gross of 10 into the amount field.
    form->ValidityCheck(kDetailFrame);
    EXPECT_DOUBLE_EQ(form->GetFloat(kGross), 10);
    const bool recomputed = Trans()->RPromptDiscountDueDate() != 0;
    EXPECT_EQ(recomputed, before < 0.005);
    EXPECT_EQ(!form->GetFieldString(kPromptDiscount).empty(), before < 0.005);
    CloseForm();
  }
}

TEST_F(TrnAcceptTest, ATypedAmountNamesTheTypeWhenTheLinesDoNotMakeIt) {
  // With this option off the total does not follow the lines, so the typed 10 and -10 survive the
  // check, and the sign of the amount decides the title.
  SetTransOption(TransSettingForType(tTransSettingId::kTotalFollowsLinesDI, kDI), false);
  ASSERT_NE(OpenNew("DI"), nullptr);
  ASSERT_NE(form->window, nullptr);
  auto title = [&] {
    Str255 text;
    form->window->GetTitle(text);
    return PToStd(text);
  };
  form->SetFloat(kGross, 10);
  form->ValidityCheck(0);
  const std::string sale = title();
  form->SetFloat(kGross, -10);
  form->ValidityCheck(0);
  EXPECT_EQ(title(), CTrnForm::TitleFor(kDI, -10, 0));
  EXPECT_NE(title(), sale);
  EXPECT_DOUBLE_EQ(form->GetFloat(kGross), -10);  // the amount stays as typed
}

// ---- the checks before a save ----

TEST_F(TrnAcceptTest, EachRefusalBeforeASaveLeavesTheDocumentAndTheWindowAsTyped) {
  AddAccount("4000", 0);
  AddAccount("4100", 0, 0x04);  // a job code required
  AddAccount("1100", kBK);
  // Passing "AR" as the system code marks this as a control account; the receipt and journal cases
  // below are refused for using it.
  AddAccount("1200", TwoLetterCode("AR"));
  AddAccount("4900", 0, 0, "EUR");
  AddDebtor("ACME");
  AddName("SUPP", [](CName& name) { name.WSuppType(2); });
  AddName("LIMIT", [](CName& name) {
    name.WCustType(2);
    name.WCreditLimit(100);
  });
  Make("DI", [](CTransaction*) {});  // reference "REF-DI"
  // SUPP's invoice number 7: a creditor's number is its own, matched with its name.
  Make("CI", [](CTransaction* trans) {
    trans->WDebtorCreditor(reinterpret_cast<ConstStringPtr>("\4SUPP"));
    // On a purchase invoice the creditor's number is stored as their reference, while the case
    // below types it into the item kOurRef. The match therefore crosses the two names.
    trans->WTheirRef(reinterpret_cast<ConstStringPtr>("\5INV-7"));
  });

  // Each case starts from a complete document and spoils one thing. The answers are queued before
  // the check, in the order the alerts are expected.
  struct Case {
    const char* label;
    const char* type;
    std::function<void(TrnAcceptTest&)> setup;
    std::vector<int> answers;
    const char* alert;  // the start of the last alert's title or text; "" for none
    // Tested only when true; false does not claim that the check was silent.
    bool beeps;
  };
  // Builds the setup for a case: name, lines, then the amount, and the extra step last so that it
  // can undo any of these.
  auto invoice = [](const char* name, std::vector<std::pair<std::string, double>> lines,
                    std::function<void(TrnAcceptTest&)> more = nullptr) {
    return [=](TrnAcceptTest& t) {
      t.form->SetFieldString(kName, name);
      t.SetLines(lines);
      // SetLines has just summed the columns, so the amount agrees with the lines: 10 and 5 give
      // 15. No case is then refused by accident over a total that does not match.
      t.form->SetFloat(kGross, t.form->sums[3]);
      if (more) more(t);
    };
  };
  const std::vector<Case> cases = {
      {"thin content, go back", "DI", invoice("ACME", {{"4000", 0}}), {1},
       "This transaction has very little information", true},
      {"order number required", "DI", invoice("ACME", {{"4000", 10}}, [](TrnAcceptTest& t) {
         // Set on the window directly and not through the name's record. This refusal comes as a
         // tip beside the field, not as an alert, hence the empty alert text and the separate look
         // at Tips at the end of the loop.
         t.form->orderNumberRequired = true;
         t.form->SetFieldString(kTheirRef, "");
       }),
       {}, "", false},
      {"duplicate reference, go back", "DI", invoice("ACME", {{"4000", 10}}, [](TrnAcceptTest& t) {
         t.form->SetFieldString(kOurRef, "REF-DI");
       }),
       {1}, "There is already a transaction of this type|Ref num is \"REF-DI\"", false},
      {"duplicate reference typed to keep the series", "DI", invoice("ACME", {{"4000", 10}}, [](TrnAcceptTest& t) {
         // The typed text ends in a single backslash. The alert quotes the reference without it,
         // yet the field must still hold it after the refusal, which the comparison of references
         // checks.
         t.form->SetFieldString(kOurRef, "REF-DI\\");
       }),
       {1}, "There is already a transaction of this type|Ref num is \"REF-DI\"", false},
      {"a creditor's invoice number again from the same creditor", "CI",
       invoice("SUPP", {{"4000", 10}}, [](TrnAcceptTest& t) { t.form->SetFieldString(kOurRef, "INV-7"); }), {1},
       "There is already a transaction of this type|Ref num is \"INV-7\"", false},
      {"no date", "DI", invoice("ACME", {{"4000", 10}}, [](TrnAcceptTest& t) { t.form->SetFieldString(trnitem::kDate, ""); }),
       {}, "The transaction date is not valid.", false},
      {"job code required", "DI", invoice("ACME", {{"4000", 10}, {"4100", 5}}), {},
       "A job code is required for account “4100”.", false},
      {"foreign account", "DI", invoice("ACME", {{"4900", 10}}, [](TrnAcceptTest&) {
         // Account 4900 is in EUR. The loop switches multi-currency off before every case, so it
         // has to be switched on here, after the window has opened.
         gDocGlobals->multiCurrencyEnabled = true;
       }),
       {}, "Only base currency accounts are allowed", false},
      {"item codes, cancel", "DI", invoice("ACME", {{"4000", 10}}, [](TrnAcceptTest& t) {
         t.Line(1)->WStockCode(reinterpret_cast<ConstStringPtr>("\4BOLT"));
       }),
       {2}, "What kind of transaction do you want this to be?", false},
      {"item codes kept, a line without", "DI", invoice("ACME", {{"4000", 10}, {"4000", 5}}, [](TrnAcceptTest& t) {
         // Answer 0 keeps the transaction as one of products, which the second line, having no
         // item code, then spoils.
         t.Line(1)->WStockCode(reinterpret_cast<ConstStringPtr>("\4BOLT"));
       }),
       {0}, "The transaction is not a valid product transaction", false},
      {"receipt on a control account", "CR", invoice("", {{"1200", 10}}), {},
       "Sorry, Debtor/Creditor control accounts are not allowed in cash transactions.", false},
      {"general journal on a control account", "JN", invoice("", {{"1200", 10}, {"4000", -10}}), {},
       "Accounts Receivable/Payable accounts are not allowed in journals.", false},
      {"stock journal without items", "JN", invoice("", {{"4000", 10}}, [](TrnAcceptTest& t) {
         t.Trans()->WJournalType(tJnType(5));
       }),
       {}, "There are no detail lines with stock codes.", false},
      {"invoice to no one known", "DI", invoice("NOBODY", {{"4000", 10}}), {}, "", true},
      {"invoice to a supplier", "DI", invoice("SUPP", {{"4000", 10}}), {},
       "“SUPP” is not a debtor. You can not enter the invoice unless you make them a debtor.", false},
      {"over the credit limit, cancel", "DI", invoice("LIMIT", {{"4000", 115}}), {2},
       "Put invoice on hold?|This invoice will put the debtor over its credit limit. Credit limit is 100.00, "
       "balance will be 115.00.",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Alerts, beeps and unused answers of the previous case must not be counted in this one,
    // because some cases expect no alert at all.
    platform::HeadlessAlerts::Instance().Reset();
    gDocGlobals->multiCurrencyEnabled = false;
    ASSERT_NE(OpenNew(c.type), nullptr);
    c.setup(*this);
    for (int answer : c.answers) Answer(answer);
    // Taken after setup and just before the check, so the comparison covers what the check did and
    // not what the case prepared.
    const std::string before = Digest();
    const std::string name = form->GetFieldString(kName), reference = form->GetFieldString(kOurRef);
    const int32_t lineCount = form->details->GetNumItems();
    // Setup may have raised tips of its own; the order number case expects exactly one.
    Tips().clear();

    EXPECT_FALSE(form->FinalValidityCheck());
    if (*c.alert) {
      EXPECT_TRUE(LastAlertIs(c.alert)) << LastAlert();
    } else {
      EXPECT_TRUE(Shown().empty()) << LastAlert();
    }
    if (c.beeps) EXPECT_GT(Beeps(), 0);
    EXPECT_EQ(Digest(), before);
    EXPECT_EQ(form->GetFieldString(kName), name);
    EXPECT_EQ(form->GetFieldString(kOurRef), reference);
    EXPECT_EQ(form->details->GetNumItems(), lineCount);
    if (std::string(c.label) == "order number required")
      EXPECT_EQ(Tips(), std::vector<std::string>{"Order number is required by this customer"});
    CloseForm();
  }
}

// One document serves all the steps, so accounts, names and options set early still hold later.
// The alerts are reset between steps wherever their number matters.
TEST_F(TrnAcceptTest, WhatTheChecksPassAndWhatTheyChangeOnTheWay) {
  AddAccount("4000", 0);
  AddAccount("4100", 0, 0x04);
  AddDebtor("ACME");
  AddName("LIMIT", [](CName& name) {
    name.WCustType(2);
    name.WCreditLimit(100);
  });
  const uint32_t own = Make("DI", [](CTransaction* trans) { trans->WDebtorCreditor(reinterpret_cast<ConstStringPtr>("\4ACME")); });

  // The transaction's own reference is no duplicate of itself; a copy of it is.
  ASSERT_NE(OpenExisting(own), nullptr);
  EXPECT_TRUE(form->FinalValidityCheck()) << LastAlert();
  EXPECT_TRUE(Shown().empty());
  CloseForm();
  CSelection* copy = SelectedTransaction(own);
  // Stepping back off the selected transaction makes the window open as a duplicate of it; the
  // mode is asserted below because the rest of the step depends on it.
  copy->PrevRecord();
  ASSERT_NE(Open(copy), nullptr);
  ASSERT_EQ(form->mode, kDuplicateMode);
  form->SetFieldString(kOurRef, "REF-DI");
  Answer(0);  // Use "REF-DI"
  EXPECT_TRUE(form->FinalValidityCheck()) << LastAlert();
  EXPECT_EQ(LastAlert(), "There is already a transaction of this type with the same reference number. What do you "
                         "want to do?|Ref num is \"REF-DI\"");
  ASSERT_EQ(Shown().back().buttons.size(), 2u);
  EXPECT_EQ(Shown().back().buttons[0].title, "Use \"REF-DI\"");
  CloseForm();
  // The check off for the type: no question.
  platform::HeadlessAlerts::Instance().Reset();
  // The option stays off for the rest of this test, so none of the later windows can be stopped by
  // the duplicate question.
  SetTransOption(TransSettingForType(tTransSettingId::kDuplicateRefCheckCI, kDI), false);
  ASSERT_NE(OpenNew("DI"), nullptr);
  form->SetFieldString(kName, "ACME");
  SetLines({{"4000", 10}});
  form->SetFieldString(kOurRef, "REF-DI");
  EXPECT_TRUE(form->FinalValidityCheck()) << LastAlert();
  CloseForm();

  // Thin content asked once, answered Record; an existing record is never asked.
  platform::HeadlessAlerts::Instance().Reset();
  ASSERT_NE(OpenNew("DI"), nullptr);
  form->SetFieldString(kName, "ACME");
  SetLines({{"4000", 0}});
  // Answer 0 records the transaction anyway; the same question answered with 1 is among the
  // refusals in the test above.
  Answer(0);
  EXPECT_TRUE(form->FinalValidityCheck());
  EXPECT_EQ(Shown().size(), 1u);
  CloseForm();

  // A line flagged to take the first line's job code takes it.
  platform::HeadlessAlerts::Instance().Reset();
  ASSERT_NE(OpenNew("DI"), nullptr);
  form->SetFieldString(kName, "ACME");
  SetLines({{"4000", 10}, {"4100", 5}});
  // Account 4100 requires a job code and the second line has none. It passes only because the
  // check copies J01 from the first line before it looks at the requirement.
  Line(1)->WJobCode(reinterpret_cast<ConstStringPtr>("\3J01"));
  Line(2)->SetFlags(16, 16);
  EXPECT_TRUE(form->FinalValidityCheck()) << LastAlert();
  Str255 job;
  Line(2)->RJobCode(job);
  EXPECT_EQ(PToStd(job), "J01");
  CloseForm();

  // "Account" strips the item codes; a general journal strips them unasked.
  for (const char* type : {"DI", "JN"}) {
    SCOPED_TRACE(type);
    platform::HeadlessAlerts::Instance().Reset();
    ASSERT_NE(OpenNew(type), nullptr);
    if (std::string(type) == "DI") form->SetFieldString(kName, "ACME");
    // The two amounts cancel out, so the journal balances as debit 10 against credit 10 and only
    // the item code is in question.
    SetLines({{"4000", 10}, {"4000", -10}});
    Line(1)->WStockCode(reinterpret_cast<ConstStringPtr>("\4BOLT"));
    Line(1)->WStockPrice(3);
    Line(1)->SetFlags(fDetail_is_time_prod | fDetail_is_freight_prod, fDetail_is_time_prod);
    // Queued for both types, though only the invoice asks. The reset at the start of the next step
    // drops the answer the journal did not use.
    Answer(1);  // Account
    EXPECT_TRUE(form->FinalValidityCheck()) << LastAlert();
    EXPECT_EQ(Shown().size(), std::string(type) == "DI" ? 1u : 0u);
    Str255 code;
    Line(1)->RStockCode(code);
    // The first byte of these strings is their length, so zero means the code is gone.
    EXPECT_EQ(code[0], 0);
    EXPECT_EQ(Line(1)->RStockPrice(), 0);
    EXPECT_EQ(Line(1)->TestFlags(fDetail_is_time_prod), 0);
    CloseForm();
  }

  // A stock journal (saved as JNS) passes with an item line; a revaluation's quantities go.
  for (int16_t kind : {5, 7}) {
    SCOPED_TRACE(kind);
    platform::HeadlessAlerts::Instance().Reset();
    ASSERT_NE(OpenNew("JN"), nullptr);
    Trans()->WJournalType(tJnType(kind));
    SetLines({{"4000", 10}});
    Line(1)->WStockCode(reinterpret_cast<ConstStringPtr>("\4BOLT"));
    Line(1)->WStockQty(3);
    Line(1)->WPostingQty(3);
    form->itemLayout = true;
    EXPECT_TRUE(form->FinalValidityCheck()) << LastAlert();
    // The creation, kind 5, keeps its quantity of 3; the revaluation, kind 7, has it set to 0 by
    // the check.
    EXPECT_EQ(Line(1)->RStockQty(), kind == 7 ? 0 : 3);
    CloseForm();
  }

  // The override switch lets a journal use a control account and a line a foreign account.
  AddAccount("1200", TwoLetterCode("AR"));
  AddAccount("4900", 0, 0, "EUR");
  gDocGlobals->multiCurrencyEnabled = true;
  gTheSwitch = 1;
  platform::HeadlessAlerts::Instance().Reset();
  ASSERT_NE(OpenNew("JN"), nullptr);
  // Each line breaks one rule: 1200 is a control account and 4900 is in a foreign currency. The
  // switch has to lift both for the check to pass.
  SetLines({{"1200", 10}, {"4900", -10}});
  EXPECT_TRUE(form->FinalValidityCheck()) << LastAlert();
  // With the switch off the same window is refused, first over the currency. Only when
  // multi-currency is off as well does the check get as far as the control account, which shows
  // the order of the two rules.
  gTheSwitch = 0;
  EXPECT_FALSE(form->FinalValidityCheck());
  EXPECT_EQ(LastAlert(), "Only base currency accounts are allowed|");
  gDocGlobals->multiCurrencyEnabled = false;
  EXPECT_FALSE(form->FinalValidityCheck());
  EXPECT_TRUE(LastAlertIs("Accounts Receivable/Payable accounts are not allowed in journals."));
  CloseForm();

  // "Hold" ticks the hold box.
  platform::HeadlessAlerts::Instance().Reset();
  ASSERT_NE(OpenNew("DI"), nullptr);
  form->SetFieldString(kName, "LIMIT");
  SetLines({{"4000", 115}});
  // SetLines changes only the lines, and the credit check goes by the amount: 115 against a limit
  // of 100. Answer 0 is Hold, so the save may go on with the box ticked.
  form->SetFloat(kGross, 115);
  Answer(0);
  EXPECT_TRUE(form->FinalValidityCheck()) << LastAlert();
  EXPECT_TRUE(form->IsSet(kHold));
  CloseForm();
}

// The same bad value is tried twice. "abc" has three letters and the rule wants more than three,
// so a new transaction is refused with a tip on the field, while an existing one passes.
TEST_F(TrnAcceptTest, AFieldItsValidationRefusesStopsTheSaveOfANewTransactionOnly) {
  AddAccount("4000", 0);
  AddDebtor("ACME");
  const uint32_t made = Make("DI", [](CTransaction* trans) { trans->WDebtorCreditor(reinterpret_cast<ConstStringPtr>("\4ACME")); });
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "existing" : "new");
    ASSERT_NE(existing ? OpenExisting(made) : OpenNew("DI"), nullptr);
    auto* field = dynamic_cast<CXEditText*>(form->GetPane(kUser1 + 1));
    ASSERT_NE(field, nullptr);
    // The definition is stored under the number of the field's own list, so the field must have
    // one before the next step can work.
    ASSERT_NE(field->validationList, 0);
    // Checked again on modifying only when its option says so; here it does not.
    StoreValidationDefinition(field->validationList, "Expr:Length(_value) > 3;At least four letters", 0);
    form->SetFieldString(kName, "ACME");
    SetLines({{"4000", 10}});
    form->SetFloat(kGross, 10);
    form->SetFieldString(kUser1 + 1, "abc");
    EXPECT_EQ(form->ValidationsOK(), existing);
    EXPECT_EQ(form->FinalValidityCheck(), existing) << LastAlert();
    if (!existing) EXPECT_FALSE(field->coachTip.empty());
    CloseForm();
  }
}

// ACME has no credit limit set here, so the question can only come from overdue invoices. Of the
// six made, two count: 40 and 45 days are past the 30 allowed, the amounts are positive, and both
// are posted under this name.
TEST_F(TrnAcceptTest, CreditControlCountsTheNamesPostedInvoicesOverdueByMoreThanTheSetting) {
  AddAccount("4000", 0);
  AddDebtor("ACME");
  AddDebtor("OTHER");
  SetTransOption(tTransSettingId::kCreditControl, true);
  WriteTransSetting(tTransSettingId::kOverdueDays, 30);
  // One reading of the clock serves all the due dates, so their distances from each other are
  // exact.
  const tDate now = CurrentDateTime();
  auto invoice = [&](const char* name, const char* status, int days, double gross) {
    Make("DI", [&](CTransaction* trans) {
      trans->SetText(kTransType, std::string_view("DII"));
      trans->SetText(kTransStatus, std::string_view(status));
      trans->SetText(kTransNameCode, std::string_view(name));
      // Dates count seconds, and a day is 86400 of them: 40 days back is 3,456,000 less than now.
      trans->WDueDate(tDate(now - uint32_t(days) * 86400));
      trans->WGross(gross);
    });
  };
  invoice("ACME", "P", 40, 50);     // overdue
  invoice("ACME", "P", 45, 20);     // overdue
  invoice("ACME", "P", 20, 50);     // not yet
  invoice("ACME", "P", 40, -10);    // a credit
  invoice("ACME", "U", 40, 50);     // not posted
  invoice("OTHER", "P", 40, 50);    // another name's
  ASSERT_NE(OpenNew("DI"), nullptr);
  form->SetFieldString(kName, "ACME");
  SetLines({{"4000", 10}});
  form->SetFloat(kGross, 10);
  // The second button goes on without holding: the check passes and the hold box stays clear.
  Answer(1);  // Don't Hold
  EXPECT_TRUE(form->FinalValidityCheck()) << LastAlert();
  EXPECT_EQ(LastAlert(), "Put invoice on hold?|This debtor has 2 overdue invoice(s).");
  EXPECT_FALSE(form->IsSet(kHold));
}

TEST_F(TrnAcceptTest, ImportedReceiptsKeepTheirQuestionMarkOnlyWhileALineUsesAnImportAccount) {
  AddAccount("4000", 0);
  AddAccount("4950", 0);
  // The length is written as three octal digits because a digit follows. Written as "\44950" the
  // escape would take in the first 4 of the code and give a wrong length byte. The bank code
  // further down is written the same way for the same reason.
  WriteTransText(tTransSettingId::kQifIncomeDefault, reinterpret_cast<ConstStringPtr>("\0044950"));
  for (const char* account : {"4950", "4000"}) {
    SCOPED_TRACE(account);
    ASSERT_NE(OpenNew("CR"), nullptr);
    SetLines({{account, 10}});
    form->SetFieldString(kFlag, "?");
    EXPECT_TRUE(form->FinalValidityCheck()) << LastAlert();
    // The check passes for both accounts; what differs is the flag. 4950 is the import default set
    // above, so its question mark stays, and on 4000 it is cleared.
    EXPECT_EQ(form->GetFieldString(kFlag), std::string(account) == "4950" ? "?" : "");
    CloseForm();
  }
}

TEST_F(TrnAcceptTest, APaymentOfInvoicesIsRefusedWhenItsCurrenciesDisagree) {
  gDocGlobals->multiCurrencyEnabled = true;
  AddAccount("1100", kBK);               // the bank, in the base currency
  AddAccount("2100", kAP, 0, "EUR");     // the payables account, in euros
  AddName("EUROS", [](CName& name) {     // a name whose own currency says dollars
    name.WSuppType(2);
    name.WCurrency(reinterpret_cast<ConstStringPtr>("\3USD"));
    name.WAccPay(reinterpret_cast<ConstStringPtr>("\0042100"));
  });
  AddName("EURO2", [](CName& name) {
    name.WSuppType(2);
    name.WCurrency(reinterpret_cast<ConstStringPtr>("\3EUR"));
    name.WAccPay(reinterpret_cast<ConstStringPtr>("\0042100"));
  });
  struct Case {
    const char* name;
    const char* recorded;
    const char* alert;
  };
  // The name is compared with its control account first: USD against EUR stops EUROS. EURO2 agrees
  // with its account, so the currency recorded in the transaction decides: USD is refused and EUR
  // passes.
  const Case cases[] = {
      {"EUROS", "USD", "The currencies of this payment do not agree|The name's currency is USD but its control "
                       "account's is EUR."},
      {"EURO2", "USD", "The currencies of this payment do not agree|This transaction is in USD but its name is now "
                       "in EUR."},
      {"EURO2", "EUR", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.recorded);
    platform::HeadlessAlerts::Instance().Reset();
    ASSERT_NE(OpenNew("CP"), nullptr);
    // The list is replaced by one this test fills itself, so the old one is disposed of first.
    if (form->bankList) form->bankList->Dispose();
    form->bankList = new CStringList;
    form->bankList->IStringList();
    form->bankList->AddString(reinterpret_cast<ConstStringPtr>("\0041100"));
    auto* banks = dynamic_cast<CPopup*>(form->GetPane(kBank));
    ASSERT_NE(banks, nullptr);
    // The popup and the list have to agree entry by entry. Emptying the popup makes 1100 its item
    // 1, matching the only string in the new list, so selecting item 1 picks that bank.
    banks->PDelAllItems();
    banks->PAppendMenu("1100");
    form->SelectMenuItem(kBank, 1);
    form->SetFieldString(kName, c.name);
    Str255 currency;
    StdToP(c.recorded, currency);
    // Written after the name is set, so the recorded currency is the one the case asks for
    // whatever the name brought with it.
    Trans()->WCurrency(currency);
    form->payingInvoices = true;
    // Adds no lines; it only sums the columns.
    SetLines({});
    const std::string before = Digest();
    EXPECT_EQ(form->FinalValidityCheck(), !*c.alert);
    if (*c.alert) EXPECT_TRUE(LastAlertIs(c.alert)) << LastAlert();
    // Compared for the passing case too: the final check by itself writes nothing to these tables.
    EXPECT_EQ(Digest(), before);
    form->payingInvoices = false;
    CloseForm();
  }
}

TEST_F(TrnAcceptTest, AMissingAttachmentIsRefusedAndTheIconEmptied) {
  AddAccount("4000", 0);
  AddDebtor("ACME");
  ASSERT_NE(OpenNew("DI"), nullptr);
  form->SetFieldString(kName, "ACME");
  SetLines({{"4000", 10}});
  const std::string path = folder.Path("scan.png");
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  // The contents do not matter, only that the file exists: the first check passes with plain text
  // in it.
  std::fputs("not really a picture", file);
  std::fclose(file);
  CFileSpec spec;
  spec.Specify(path.c_str());
  auto* picture = dynamic_cast<CQTPicture*>(form->GetPane(kAttachment));
  ASSERT_NE(picture, nullptr);
  picture->Specify(&spec);
  form->attachmentChanged = true;
  // The scan flag is set by hand so that its removal can be seen after the refusal.
  Trans()->WFlags(Trans()->RFlags() | fTrans_HasScan);
  EXPECT_TRUE(form->FinalValidityCheck()) << LastAlert();
  // Removing the file between two checks of the same window leaves its absence as the only
  // difference. Unlike the refusals in the table above, this one does change the window: the flag,
  // the picture and its file mark are cleared.
  std::remove(path.c_str());
  EXPECT_FALSE(form->FinalValidityCheck());
  EXPECT_TRUE(LastAlertIs("Image missing|The image file added to this transaction has been moved")) << LastAlert();
  EXPECT_EQ(Trans()->RFlags() & fTrans_HasScan, 0);
  EXPECT_EQ(std::string(picture->placeholder), "attachment");
  EXPECT_FALSE(picture->imageFromFile);
}

// ---- OK through the save ----

TEST_F(TrnAcceptTest, OKSavesWhatChangedOrWhatIsStillToBeDoneAndKeepsARefusedWindowOpen) {
  AddDebtor("ACME");
  struct Case {
    const char* label;
    // changed and pending are the two reasons to save; readOnly, refuse and scriptRefuses are what
    // may stand in the way. The read-only case still reaches After once, warns and closes, while a
    // refusing script stops OK before After is called.
    bool changed, pending, readOnly, refuse, scriptRefuses;
    int saves;
    bool open;  // after OK
    const char* alert;
  };
  const Case cases[] = {
      {"changed", true, false, false, false, false, 1, false, ""},
      {"nothing to do", false, false, false, false, false, 0, false, ""},
      {"posting asked for", false, true, false, false, false, 1, false, ""},
      {"the save refuses", true, false, false, true, false, 1, true, ""},
      {"the script refuses", true, false, false, false, true, 0, true, ""},
      {"read-only", true, false, true, false, false, 1, false,
       "Changes you made in this form will not be saved because you have read-only access."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    platform::HeadlessAlerts::Instance().Reset();
    const uint32_t made = Make("DI", [](CTransaction* trans) { trans->WDebtorCreditor(reinterpret_cast<ConstStringPtr>("\4ACME")); });
    SaveNotingForm* noting = OpenNoting(SelectedTransaction(made));
    ASSERT_NE(noting, nullptr);
    noting->refuseSave = c.refuse;
    // The hooks are global, so they are kept before being replaced and put back right after the
    // click, ahead of any expectation and of the next case.
    const FormScriptHooks savedScript = gFormScriptHooks;
    if (c.scriptRefuses) {
      // The validate hook needs a window that says it has a script. The mark is taken off again
      // below, before the window closes, because no real script stands behind it.
      noting->hasScriptHost = 1;
      gFormScriptHooks.validate = [](CForm*) { return false; };
    }
    // Set after opening, so that whatever the opening itself did to these flags does not count.
    form->changed = c.changed;
    form->actionPending = c.pending;
    form->readOnly = c.readOnly;
    form->ItemHit(kOK);
    gFormScriptHooks = savedScript;
    EXPECT_EQ(SaveNotingForm::saves, c.saves);
    EXPECT_EQ(!Disposed(form), c.open);
    if (*c.alert) EXPECT_EQ(LastAlert(), std::string(c.alert) + "|");
    // After a successful OK the object is gone, so its members may be read only when it was not
    // disposed of. The changed mark must survive a refusal, or the next OK would find nothing to
    // save.
    if (!Disposed(form)) {
      noting->hasScriptHost = 0;
      EXPECT_TRUE(form->changed);
    }
    CloseForm();
  }

  // A duplicate saved once is a new record after.
  const uint32_t made = Make("DI", [](CTransaction* trans) { trans->WDebtorCreditor(reinterpret_cast<ConstStringPtr>("\4ACME")); });
  CSelection* copy = SelectedTransaction(made);
  copy->PrevRecord();
  SaveNotingForm* noting = OpenNoting(copy);
  ASSERT_NE(noting, nullptr);
  ASSERT_EQ(form->mode, kDuplicateMode);
  form->changed = 1;
  // AcceptForm is called directly, which saves without closing, so the mode and the changed mark
  // can still be read.
  form->AcceptForm();
  EXPECT_EQ(SaveNotingForm::saves, 1);
  EXPECT_EQ(form->mode, kNewRecordMode);
  EXPECT_FALSE(form->changed);
}

TEST_F(TrnAcceptTest, NextAndPreviousSaveFirstAlsoWhenOnlyPostingOrPrintingIsAskedFor) {
  AddDebtor("ACME");
  auto named = [](CTransaction* trans) { trans->WDebtorCreditor(reinterpret_cast<ConstStringPtr>("\4ACME")); };
  // Made in this order, so first comes before second when all records are walked.
  const uint32_t first = Make("DI", named), second = Make("DI", named);
  for (bool pending : {false, true}) {
    SCOPED_TRACE(pending ? "pending" : "nothing to do");
    CSelection* both = CSelection::New(kTransactionFile, "both");
    both->AllRecords();
    both->FirstRecord();
    SaveNotingForm* noting = OpenNoting(both);
    ASSERT_NE(noting, nullptr);
    ASSERT_EQ(form->selection->SequenceNumber(), first);
    form->actionPending = pending;
    form->NextRecord();
    EXPECT_EQ(SaveNotingForm::saves, pending ? 1 : 0);
    EXPECT_EQ(form->selection->SequenceNumber(), second);
    // Set again because the first move has dealt with it. The count runs on within one window, so
    // the pending case expects 1 after the first move and 2 after the second.
    form->actionPending = pending;
    form->PreviousRecord();
    EXPECT_EQ(SaveNotingForm::saves, pending ? 2 : 0);
    EXPECT_EQ(form->selection->SequenceNumber(), first);
    CloseForm();
  }
}

// ---- Cancel ----

TEST_F(TrnAcceptTest, CancellingANewTransactionAsksOnlyWhenThereIsMuchToLose) {
  AddAccount("4000", 0);
  struct Case {
    const char* label;
    int lines;
    size_t description;
    size_t lineText;  // the characters of each line's description
    bool asks;
  };
  // Any one of three limits is enough to ask: more than four lines, a description over 50
  // characters, or line texts over 150 together. Three lines of 50 make exactly 150 and close
  // without asking.
  const Case cases[] = {
      {"four short lines, 50 characters", 4, 50, 10, false},
      {"four short lines, 51 characters", 4, 51, 10, true},
      {"five lines", 5, 0, 0, true},
      {"line texts of 150 characters", 3, 0, 50, false},
      {"line texts of 151 characters", 3, 0, 50, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    platform::HeadlessAlerts::Instance().Reset();
    ASSERT_NE(OpenNew("DI"), nullptr);
    SetLines(std::vector<std::pair<std::string, double>>(size_t(c.lines), {"4000", 1}));
    for (int n = 1; n <= c.lines; ++n) {
      std::string text(c.lineText, 'x');
      // The extra letter on the first line makes 51 + 50 + 50 = 151, one over the limit; the label
      // tells this case from the one before it.
      if (std::string(c.label) == "line texts of 151 characters" && n == 1) text += "y";
      Str255 p;
      StdToP(text, p);
      Line(n)->WDescription(p);
    }
    form->SetFieldString(kDescription, std::string(c.description, 'd'));
    // Queued in every case; where nothing is asked, the reset of the next case drops it.
    Answer(1);  // Don't Discard, when asked
    form->HitCancel();
    EXPECT_EQ(Shown().size(), c.asks ? 1u : 0u);
    if (c.asks) EXPECT_EQ(LastAlert(), "Are you sure you want to discard this transaction?|");
    EXPECT_EQ(!Disposed(form), c.asks);
    if (c.asks) {
      // The first Cancel left the window open, so a second one with the other answer must close
      // it.
      Answer(0);  // Discard
      form->HitCancel();
      EXPECT_TRUE(Disposed(form));
    }
    CloseForm();
  }
}

TEST_F(TrnAcceptTest, CancelGivesTheReservedNumberBackOnlyWhileTheFieldHoldsIt) {
  for (const char* type : {"DI", "CI"}) {
    SCOPED_TRACE(type);
    // The drawn number sits in a different item for each type: their reference for a purchase
    // invoice, our reference for a sales invoice.
    const int16_t item = std::string(type) == "CI" ? kTheirRef : kOurRef;
    ASSERT_NE(OpenNew(type), nullptr);
    // Copied out now, because the window that holds it is gone after Cancel.
    const std::string drawn = PToStd(form->reservedRef);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(form->GetFieldString(item), drawn);
    form->HitCancel();
    ASSERT_TRUE(Disposed(form));
    CloseForm();
    // Back: the next window draws it again; typed over, it is not given back.
    ASSERT_NE(OpenNew(type), nullptr);
    EXPECT_EQ(PToStd(form->reservedRef), drawn);
    form->SetFieldString(item, "MINE-1");
    form->HitCancel();
    CloseForm();
    ASSERT_NE(OpenNew(type), nullptr);
    // The last window was cancelled with "MINE-1" in the field, so its number stayed used and the
    // next draw has to differ.
    EXPECT_NE(PToStd(form->reservedRef), drawn);
    CloseForm();
  }
}

TEST_F(TrnAcceptTest, CancelDeletesTheRemindersOfTheNumberTheWindowNoted) {
  auto addMessage = [](int32_t ref) {
    AddRecord<CMessage>(kMessageFile, [&](CMessage& message) { message.SetLong(CMessage::kRef, ref); });
  };
  // Counts the messages under one number by narrowing all records to it. The count is read before
  // the selection is disposed of.
  auto messagesOf = [](int32_t ref) {
    CSelection* found = CSelection::New(kMessageFile, "count");
    found->AllRecords();
    found->Search(kSearchNarrow, CMessage::kRef, kRelEqual, ref);
    const int32_t count = found->RecordsInSelection();
    found->Dispose();
    return count;
  };
  addMessage(4321);
  addMessage(4322);
  ASSERT_NE(OpenNew("DI"), nullptr);
  // Cancel needs both the noted number and the recurring mark to delete. The second message, 4322,
  // shows that only the noted number goes; the window after this one notes 4322 without the mark,
  // and the message stays.
  form->recurringSeq = 4321;
  Trans()->WRecurring(true);
  form->HitCancel();
  EXPECT_EQ(messagesOf(4321), 0);
  EXPECT_EQ(messagesOf(4322), 1);
  CloseForm();
  // Recurring not set in the window: nothing deleted.
  ASSERT_NE(OpenNew("DI"), nullptr);
  form->recurringSeq = 4322;
  form->HitCancel();
  EXPECT_EQ(messagesOf(4322), 1);
}

}  // namespace trnaccept_test
