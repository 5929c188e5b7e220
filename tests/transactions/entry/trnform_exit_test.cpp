// Leaving the entry window's fields over a real document, the fields entered, typed into
// and left by Tab or by the mouse: the name check's kinds of name and choice filter per
// type, an empty name checked only when tabbed out, the name's salesperson, references in
// their series' format, the amount's prompt discount, a date re-rating the lines whose tax
// rate changed in between, periods opened for a later date, and a receipt's bank details.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/scripted_runloop.h"
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/core/machineevent.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "lists/choice/chooserecs.h"
#include "model/transactions/detail.h"
#include "model/records/enumfields.h"
#include "model/business/names.h"
#include "model/ledgers/periods.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "lists/validation/validation.h"
#include "model/business/product.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "transactions/entry/trndetails.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/entry/trnform.h"
#include "transactions/list/transforms_fixture.h"
#include "transactions/list/transsettings.h"

namespace trnform_exit_test {

using namespace qs_test;
using namespace trnitem;

constexpr uint16_t kNoSystemAccount = 0x2020;  // two blanks

// The tips go to a global because the hook is a plain function pointer, and a lambda that captures
// the fixture could not be assigned to it.
std::vector<std::string> gTips;

// What a choice list showed: its codes and filter.
struct ListSeen {
  std::vector<std::string> codes;
  int16_t filter = -1;
};

// The fixture swaps process-wide state for its own: the run loop, the coach tip hook and the
// default type of a new transaction. A test opens a window with OpenNew, queues the answers and
// list steps it expects, and then leaves a field, as the alerts and lists come up inside that
// call.
class TrnExitTest : public TransFormsTest {
 protected:
  void SetUp() override {
    TransFormsTest::SetUp();
    InstallTransactionEntry();
    InstallChoiceLists();
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    // OpenNew chooses its type through this static default, so the value found here is kept for
    // TearDown to put back.
    savedType = CTransaction::defaultNewType;
    savedTip = gFormHooks.displayCoachTipAsync;
    gFormHooks.displayCoachTipAsync = [](const std::string& text, int16_t) { gTips.push_back(text); };
    gTips.clear();
    gTabbed = false;
    platform::HeadlessAlerts::Instance().Reset();
  }
  void TearDown() override {
    // The window is closed first, while the hook and run loop it was opened with are still in
    // place.
    Close();
    gTabbed = false;
    gFormHooks.displayCoachTipAsync = savedTip;
    CTransaction::defaultNewType = savedType;
    // The application holds the address of a member of this fixture, so it must be let go before
    // the fixture is destroyed.
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    platform::HeadlessAlerts::Instance().Reset();
    ClearClassMakers();
    TransFormsTest::TearDown();
  }

  CTrnForm* OpenNew(const char* type) {
    // One test may open several windows in turn; the last is disposed of here, so no caller has to
    // close it.
    Close();
    // The two letters are packed with the first in the high byte: "DI" gives 0x4449. The casts to
    // uint8_t keep a signed char from spilling into the other byte.
    CTransaction::defaultNewType = uint16_t(uint8_t(type[0]) << 8 | uint8_t(type[1]));
    CSelection* none = CSelection::New(kTransactionFile, "new");
    none->ClearSelection();
    form = dynamic_cast<CTrnForm*>(new_by_enum(CTrnForm::kClass));
    EXPECT_NE(form, nullptr);
    // A form that declines to open is dropped without being disposed of, and the tests see a null
    // pointer.
    if (form && !form->IForm(CTrnForm::kForm, none, nullptr)) form = nullptr;
    // Receipts and payments can be made without a name, so the box is ticked and the name field
    // enabled before a test can enter it.
    if (form && (form->transType == kCR || form->transType == kCP)) {
      form->SetCheck(kWithName, true);
      form->EnableItem(kName);
    }
    // Whatever opening the window raised is forgotten, so the tests can compare whole lists of
    // alerts and tips with what their own steps caused.
    platform::HeadlessAlerts::Instance().Reset();
    gTips.clear();
    return form;
  }
  void Close() {
    if (form) form->Dispose();
    form = nullptr;
    // The global would otherwise go on pointing at a field of the window just disposed of.
    gEditText = nullptr;
  }
  // Null comes back when the item is missing or is not a text field, so callers that dereference
  // the result rely on the item being one.
  CXEditText* Field(int16_t item) { return dynamic_cast<CXEditText*>(form->GetPane(item)); }
  // A field of a layer the window has not shown (the expanded rows, an order's freight),
  // shown as that layer shows it.
  void Reveal(int16_t item) {
    form->ShowItem(item);
    form->EnableItem(item);
  }

  // Enters the field, types the text into it and leaves it, by Tab or by a click into
  // another field; whether the field let the user go.
  bool TypeAndLeave(int16_t item, const std::string& text, bool tab = false, int16_t clickInto = kDescription) {
    CXEditText* field = Field(item);
    if (!field) return false;
    form->GoToField(item);
    if (gEditText != field) ADD_FAILURE() << "item " << item << " did not take the keyboard";
    // Empty text in an already empty field leaves it untouched and not marked as changed, like a
    // user passing through. Empty text in a filled field is a real edit that clears it. The
    // difference decides whether a check runs on leaving.
    if (!text.empty() || field->GetTextLength() > 0) {
      field->SetTextPtr(text.data(), text.size());
      field->SetChanged(true);
    }
    if (tab)
      field->DoKeyDown(kTabChar, nullptr);
    else
      form->GoToField(clickInto);
    // The keyboard's owner is the test of leaving: a check that refuses the value leaves gEditText
    // on the same field.
    return gEditText != field;
  }

  // The ordinary kind is set before fill runs, so a caller can override it. The default is an
  // empty function, which has to be tested before it is called.
  static uint32_t AddName(const std::string& code, const std::function<void(CName&)>& fill = {}) {
    return AddRecord<CName>(kNameFile, [&](CName& name) {
      Str255 p;
      StdToP(code, p);
      name.WCode(p);
      name.WKind(CName::kOrdinary);
      if (fill) fill(name);
    });
  }
  // The next choice list: looked at, then cancelled.
  void WhenListCancel(std::vector<ListSeen>* seen) {
    // The step runs later, inside the list's modal loop, so it must be queued before the field is
    // left and the vector must outlive it.
    loop.steps.push_back([seen] {
      // The stack is searched from the top, so with several modal windows up the frontmost list is
      // the one read and cancelled.
      for (int n = kModalStackSize - 1; n >= 0; --n)
        if (auto* list = dynamic_cast<CChooseRecs*>(ModalStackForm(n))) {
          ListSeen one;
          one.filter = list->GetFilterTab();
          for (int32_t row = 0; row < list->RowCount(); ++row) {
            // The codes are read from the selection's records row by row, which moves its current
            // record. That does no harm here because the list is cancelled straight afterwards.
            list->selection->SeekToIndex(row);
            Str255 code;
            list->selection->FetchField(CName::kCode, code, sizeof code);
            one.codes.push_back(PToStd(code));
          }
          seen->push_back(one);
          list->HitCancel();
          return;
        }
      ADD_FAILURE() << "no choice list is up";
    });
  }
  static std::vector<std::string> AlertTitles() {
    std::vector<std::string> titles;
    // Only the main message is kept; a test that needs the informative text has to read the alerts
    // itself.
    for (const auto& alert : platform::HeadlessAlerts::Instance().Shown()) titles.push_back(alert.messageText);
    return titles;
  }

  ScriptedRunLoop loop;
  CTrnForm* form = nullptr;
  uint16_t savedType = 0;
  void (*savedTip)(const std::string&, int16_t) = nullptr;
};

TEST_F(TrnExitTest, AnEmptyNameTabbedOutListsTheTypesKindOfNameWithItsFilterAndClickedOutIsLeft) {
  // Two of the narrowest kinds, so that the check has a list to offer rather than one name.
  for (const char* code : {"DEB1", "DEB2"}) AddName(code, [](CName& name) { name.WCustType(2); });
  // A type of 2 is the narrow kind and 1 the wider one. Invoices in either direction and purchase
  // orders list only the 2s, while payments, receipts, quotes and sales orders take both.
  AddName("CUS", [](CName& name) { name.WCustType(1); });
  for (const char* code : {"CRE1", "CRE2"}) AddName(code, [](CName& name) { name.WSuppType(2); });
  AddName("SUP", [](CName& name) { name.WSuppType(1); });
  struct Case {
    const char* type;
    std::vector<std::string> listed;
    int16_t filter;
  };
  // The expected codes stand in alphabetical order because the list's own are sorted before the
  // comparison; a new case has to keep to that. The filter follows the side: 31 for suppliers and
  // 30 for customers.
  const Case cases[] = {
      {"CI", {"CRE1", "CRE2"}, 31},
      {"PO", {"CRE1", "CRE2"}, 31},
      {"CP", {"CRE1", "CRE2", "SUP"}, 31},
      {"CR", {"CUS", "DEB1", "DEB2"}, 30},
      {"QU", {"CUS", "DEB1", "DEB2"}, 30},
      {"SO", {"CUS", "DEB1", "DEB2"}, 30},
      {"DI", {"DEB1", "DEB2"}, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_NE(OpenNew(c.type), nullptr);
    // Clicked out of, the empty field is simply left.
    std::vector<ListSeen> seen;
    EXPECT_TRUE(TypeAndLeave(kName, ""));
    EXPECT_TRUE(seen.empty());
    // Tabbed out of, the check offers every name of the type.
    WhenListCancel(&seen);
    TypeAndLeave(kName, "", true);
    // Cancelling the list must not leave the highlighted name behind in the field.
    EXPECT_EQ(form->GetFieldString(kName), "");
    ASSERT_EQ(seen.size(), 1u);
    std::vector<std::string> codes = seen[0].codes;
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, c.listed);
    EXPECT_EQ(seen[0].filter, c.filter);
    // An empty queue shows that the list really came up and used its step. Clearing it afterwards
    // keeps one type's failure from upsetting the next.
    EXPECT_TRUE(loop.steps.empty());
    loop.steps.clear();
  }
}

TEST_F(TrnExitTest, ANameFillsToFromAndASalespersonThatDiffersIgnoringCase) {
  AddName("SP1", [](CName& name) {
    name.WCustType(2);
    name.SetText(CName::kName, std::string_view("Spencer Ltd"));
    name.SetText(43, std::string_view("jo"));
  });
  struct Case {
    const char* before;
    const char* after;
  };
  // The name's salesperson is "jo". A blank or different one is replaced, but "JO" and "Jo" count
  // as the same and keep the case they were typed in.
  for (const Case& c : {Case{"", "jo"}, Case{"AL", "jo"}, Case{"JO", "JO"}, Case{"Jo", "Jo"}}) {
    SCOPED_TRACE(c.before);
    ASSERT_NE(OpenNew("DI"), nullptr);
    // The salesperson is set directly, without entering the field, so only leaving the name can
    // change it.
    form->SetFieldString(kSalesperson, c.before);
    EXPECT_TRUE(TypeAndLeave(kName, "SP1"));
    EXPECT_EQ(form->GetFieldString(kToFrom), "Spencer Ltd");
    EXPECT_EQ(form->GetFieldString(kSalesperson), c.after);
  }
}

TEST_F(TrnExitTest, AnUnknownNameKeepsTheUserInTheFieldAndAHeldOneShowsItsTip) {
  AddName("HELD", [](CName& name) {
    // The name is both customer and supplier so that one record serves the sale and the purchase
    // below, where the wording of the tip differs.
    name.WCustType(2);
    name.WSuppType(2);
    name.WHold(true);
  });
  // With HELD this makes two names a sale can take, enough for the check to offer a list.
  AddName("OTHER", [](CName& name) { name.WCustType(2); });
  ASSERT_NE(OpenNew("DI"), nullptr);
  std::vector<ListSeen> seen;
  WhenListCancel(&seen);
  EXPECT_FALSE(TypeAndLeave(kName, "NOSUCH"));
  EXPECT_EQ(seen.size(), 1u);
  // The field stays marked as changed, so the next attempt to leave it is checked again.
  EXPECT_TRUE(Field(kName)->IsChanged());

  struct Case {
    const char* type;
    const char* tip;
  };
  for (const Case& c : {Case{"DI", "Customer is on hold"}, Case{"CI", "Supplier is on hold"}}) {
    ASSERT_NE(OpenNew(c.type), nullptr);
    // Being on hold is a warning, not a refusal: the field is left, the hold box is ticked and
    // exactly one tip appears.
    EXPECT_TRUE(TypeAndLeave(kName, "HELD"));
    EXPECT_TRUE(form->IsSet(kHold)) << c.type;
    EXPECT_EQ(gTips, std::vector<std::string>{c.tip});
  }
}

TEST_F(TrnExitTest, AReferenceIsPaddedByItsSeriesSettingButNeverAnOrders) {
  struct Case {
    const char* type;
    tTransSettingId padding;
    int32_t width;
    const char* typed;
    const char* kept;
  };
  // The setting is not the number of digits itself: 4 gives six, so R12 becomes R000012, and 2
  // gives four, so Q5 becomes Q0005. At 0 the reference stays as typed. The order's row sets the
  // quotes' padding to show that an order does not borrow it.
  const Case cases[] = {
      {"CR", tTransSettingId::kPaddingCR, 4, "R12", "R000012"},
      {"CR", tTransSettingId::kPaddingCR, 0, "R12", "R12"},
      {"DI", tTransSettingId::kPaddingDI, 4, "INV7", "INV000007"},
      {"QU", tTransSettingId::kPaddingQU, 2, "Q5", "Q0005"},
      {"SO", tTransSettingId::kPaddingQU, 4, "S9", "S9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.typed + " " + std::to_string(c.width));
    // All three settings are cleared for each case, so a width left by the one before cannot pass
    // for this one's.
    for (tTransSettingId id : {tTransSettingId::kPaddingCR, tTransSettingId::kPaddingDI, tTransSettingId::kPaddingQU})
      WriteTransSetting(id, 0);
    ASSERT_NE(OpenNew(c.type), nullptr);
    // The setting changes with the window already open, so the result shows the value in force
    // when the field is left.
    WriteTransSetting(c.padding, c.width);
    EXPECT_TRUE(TypeAndLeave(kOurRef, c.typed));
    EXPECT_EQ(form->GetFieldString(kOurRef), c.kept);
  }
}

// The 15th of the month so many months after the date's.
tDate MidMonthAfter(tDate date, int months) {
  // Months are counted from zero so that the division carries into the year: December and 3 more
  // gives 11 + 3 = 14, which is month 3 of the next year. The 15th exists in every month.
  const int month = MonthOf(date) - 1 + months;
  return MakeDate(15, int16_t(month % 12 + 1), int16_t(YearOf(date) + month / 12));
}

std::string DiscountText(double percent, int16_t format, tDate date) {
  Str255 amount, when;
  // The expected text is built with the program's own formatter and short date, so it follows the
  // number and date settings in force instead of fixing one form of them.
  NumberFormatter().FmtFtoP(tFmtIndex(format), percent, amount);
  ShortDate(date, when);
  return PToStd(amount) + "% disc by " + PToStd(when);
}

TEST_F(TrnExitTest, TheAmountSetsThePromptDiscountUpAfreshOnlyWhenItCrossesZero) {
  AddName("PPD", [](CName& name) {
    name.WCustType(2);
    name.WDebtorTerms(30);
    name.WPromptReceiptTerms(10);
    name.WPromptReceiptDiscount(2.5f);
  });
  // Ten days of prompt terms from 10 March give 20 March, the date the discount text must name.
  const tDate date = MakeDate(10, 3, 2021), discountBy = MakeDate(20, 3, 2021);
  struct Case {
    float before;  // the discount already set up
    const char* amount;
    float after;
    std::string text;
  };
  // Crossing means passing between a positive amount and one that is zero or less, so 0 to -50 is
  // not a crossing. The format tells the two paths apart: 9 where the discount is set up afresh
  // and 10 where it is only refreshed.
  const Case cases[] = {
      {0, "100", 2.5f, DiscountText(2.5, 9, discountBy)},      // set up afresh
      {0, "-50", 0, ""},                                      // refreshed: none to show
      {2.5f, "0", 0, ""},                                     // set up afresh: nothing to discount
      {2.5f, "200", 2.5f, DiscountText(2.5, 10, discountBy)},  // refreshed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.amount) + " after " + std::to_string(c.before));
    ASSERT_NE(OpenNew("DI"), nullptr);
    form->SetFieldString(kName, "PPD");
    form->SetDate(trnitem::kDate, int32_t(date));
    // The starting amount must be in place before the due dates are set, because that is when the
    // starting discount is worked out: 100 gives 2.5 and 0 gives none.
    form->SetFloat(kGross, c.before > 0 ? 100 : 0);
    form->SetDueDates(true, true);
    // A wrong starting discount would make the case test another path, so the test stops here.
    ASSERT_FLOAT_EQ(form->promptDiscountPct, c.before);
    EXPECT_TRUE(TypeAndLeave(kGross, c.amount));
    EXPECT_FLOAT_EQ(form->promptDiscountPct, c.after);
    EXPECT_EQ(form->GetFieldString(kPromptDiscount), c.text);
  }
}

TEST_F(TrnExitTest, ADateAcrossARatesChangeReratesOnlyItsLinesAndBack) {
  ASSERT_NE(gTaxTab, nullptr);
  ASSERT_GE(gTaxTab->GetNumItems(), 2);
  const tDate change = MakeDate(1, 7, 2021), before = MakeDate(20, 6, 2021), after = MakeDate(10, 7, 2021);
  // The rates are altered in the loaded table itself, where the window looks them up. The first
  // charges 10 percent before 1 July 2021 and 20 from then on, and the two dates used lie on
  // either side.
  CTaxRate* moving = gTaxTab->NthRate(1);
  CTaxRate* steady = gTaxTab->NthRate(2);
  moving->WType(kTaxValueAdded);
  moving->WRate1(10);
  moving->WRate2(20);
  moving->WDate(change);
  steady->WType(kTaxValueAdded);
  // Both rates are 5, so no choice of date can change what this code charges.
  steady->WRate1(5);
  steady->WRate2(5);
  steady->WDate(MakeDate(1, 1, 2000));
  Str255 movingCode, steadyCode;
  moving->RCode(movingCode);
  steady->RCode(steadyCode);

  ASSERT_NE(OpenNew("DI"), nullptr);
  form->SetDate(trnitem::kDate, int32_t(before));
  // Setting the field directly does not count as leaving it, so the date that the next change is
  // measured from has to be given by hand.
  form->loadedTransDate = before;
  // The new document's own lines are removed so that records 1 and 2, counted from one, are the
  // two added here.
  form->details->DisposeItems();
  for (ConstStringPtr code : {static_cast<ConstStringPtr>(movingCode), static_cast<ConstStringPtr>(steadyCode)}) {
    auto* line = static_cast<CDetail*>(form->details->MakeSubRecord());
    line->WTaxRate(code);
    line->WCredit(100);
    // A tax typed over by hand stays on a line whose rate did not change.
    line->WTax(7);
    // The gross matches the hand-typed tax, 100 + 7, so each line is consistent before the date
    // changes.
    line->WGross(107);
    form->details->Append(line);
  }
  // The lines were added behind the grid's back, so it is given the list again.
  if (form->Grid()) form->Grid()->SetList(form->details);
  auto tax = [&](int32_t n) { return dynamic_cast<CDetail*>(form->details->NthRecord(n))->RTax(); };
  auto gross = [&](int32_t n) { return dynamic_cast<CDetail*>(form->details->NthRecord(n))->RGross(); };

  Str255 text;
  ShortDate(after, text);
  EXPECT_TRUE(TypeAndLeave(trnitem::kDate, PToStd(text)));
  // The tax is worked out anew on the net of 100 at 20 percent, and the typed 7 is lost on this
  // line. The steady line keeps its 7, where a recalculation would have made it 5.
  EXPECT_DOUBLE_EQ(tax(1), 20);
  EXPECT_DOUBLE_EQ(gross(1), 120);
  EXPECT_DOUBLE_EQ(tax(2), 7);
  EXPECT_EQ(form->loadedTransDate, after);

  ShortDate(before, text);
  EXPECT_TRUE(TypeAndLeave(trnitem::kDate, PToStd(text)));
  // Going back gives 10, the earlier rate's tax, and not the 7 typed at the start: a re-rated line
  // does not remember what it replaced.
  EXPECT_DOUBLE_EQ(tax(1), 10);
  EXPECT_DOUBLE_EQ(gross(1), 110);
  EXPECT_DOUBLE_EQ(tax(2), 7);
}

TEST_F(TrnExitTest, ADateUpToSixMonthsOnAsksOnceAndOpensThePeriodsSevenIsNotOffered) {
  for (const int months : {1, 3, 6, 7}) {
    SCOPED_TRACE(months);
    // Periods opened in one pass stay open for the next, so the current period and the date are
    // worked out afresh each time.
    const tPeriod current = gPeriods.CurrentPeriod();
    const tDate end = gPeriods.REndDate(current);
    const tDate date = MidMonthAfter(end, months);
    ASSERT_NE(OpenNew("DI"), nullptr);
    // The first answer is queued only where the offer is expected. At seven months it would be
    // taken by the period check's alert and let the date stand.
    if (months < 7) platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Open Periods
    // The alert that would let a date beyond the open periods stand is refused.
    platform::HeadlessAlerts::Instance().QueueAnswer(1);
    Str255 text;
    ShortDate(date, text);
    const bool left = TypeAndLeave(trnitem::kDate, PToStd(text));
    const std::vector<std::string> titles = AlertTitles();
    if (months < 7) {
      ASSERT_FALSE(titles.empty());
      EXPECT_EQ(titles[0], "Open period(s) now?");
      // One question covers the whole gap, even when six periods have to be opened.
      EXPECT_EQ(std::count(titles.begin(), titles.end(), "Open period(s) now?"), 1);
      EXPECT_TRUE(left);
      EXPECT_GE(gPeriods.REndDate(gPeriods.CurrentPeriod()), date);
      // Opening goes just as far as the date needs: the period that contains it is the current one
      // afterwards.
      EXPECT_EQ(gPeriods.FindPeriod(date, true), gPeriods.CurrentPeriod());
      EXPECT_NE(gPeriods.CurrentPeriod(), current);
    } else {
      // The single alert is the period check's own; the offer to open periods never came.
      EXPECT_EQ(titles.size(), 1u);
      EXPECT_EQ(std::count(titles.begin(), titles.end(), "Open period(s) now?"), 0);
      EXPECT_EQ(gPeriods.CurrentPeriod(), current);
      // Refused by the period check, the date keeps the user.
      EXPECT_FALSE(left);
      EXPECT_TRUE(Field(trnitem::kDate)->IsChanged());
    }
    platform::HeadlessAlerts::Instance().Reset();
  }
}

TEST_F(TrnExitTest, DontOpenPeriodsLeavesThemAndARefusedDateKeepsTheField) {
  const tPeriod current = gPeriods.CurrentPeriod();
  const tDate date = MidMonthAfter(gPeriods.REndDate(current), 2);
  ASSERT_NE(OpenNew("DI"), nullptr);
  // Answers are used in the order queued, so these two must match the order of the alerts: first
  // the offer, then the check of the date.
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // Don't Open Periods
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // the date out of range: No
  Str255 text;
  ShortDate(date, text);
  EXPECT_FALSE(TypeAndLeave(trnitem::kDate, PToStd(text)));
  EXPECT_EQ(gPeriods.CurrentPeriod(), current);
  EXPECT_EQ(AlertTitles().size(), 2u);
  // The refused date is already recorded as the loaded one, so the next change is measured from it
  // and not from the date the window opened with.
  EXPECT_EQ(form->loadedTransDate, date);
}

TEST_F(TrnExitTest, AReceiptKeepsItsOwnBankDetailsAndTakesTheNamesOnlyWhenItHasNone) {
  AddName("BANKED", [](CName& name) {
    name.WCustType(2);
    name.WBank(reinterpret_cast<ConstStringPtr>("\3ANZ"));
    // The length is octal, so \10 stands for the eight characters of the branch.
    name.WBranch(reinterpret_cast<ConstStringPtr>("\10Queen St"));
    name.WBankAccountName(reinterpret_cast<ConstStringPtr>("\7J Smith"));
  });
  struct Case {
    const char* bank;
    const char* branch;
    const char* account;
    const char* shown;
  };
  // The details are taken as a whole: one part of the receipt's own is enough to keep out all of
  // the name's, so BNZ is not filled up with a branch from the name. Empty parts are skipped with
  // their commas.
  const Case cases[] = {
      {"", "", "", "ANZ, Queen St, J Smith"},
      {"BNZ", "", "", "BNZ"},
      {"", "Lambton", "A Payer", "Lambton, A Payer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ASSERT_NE(OpenNew("CR"), nullptr);
    CTransaction* trans = form->Transaction();
    // The receipt's own details are written to the record before the name is left, as it is
    // leaving the name that chooses between them.
    trans->SetText(kTransSpecialBank, std::string_view(c.bank));
    trans->SetText(kTransSpecialBranch, std::string_view(c.branch));
    trans->SetText(kTransSpecialAccount, std::string_view(c.account));
    EXPECT_TRUE(TypeAndLeave(kName, "BANKED"));
    EXPECT_EQ(form->GetFieldString(73), c.shown);
  }
  // Other types show none.
  ASSERT_NE(OpenNew("DI"), nullptr);
  // The text is planted first so that an empty result shows the field being cleared and not merely
  // left alone.
  form->SetFieldString(73, "left over");
  form->SetBankTextString();
  EXPECT_EQ(form->GetFieldString(73), "");
}

TEST_F(TrnExitTest, ACustomValidationChecksAChangedFieldOrAnEmptyOneTabbedOutOf) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  // This first window serves only to learn which definition the field uses. Each case opens
  // another after the definition is stored.
  const int16_t key = Field(kUser1)->validationList;
  ASSERT_NE(key, 0);
  StoreValidationDefinition(key, "Expr:Length(_value) > 3;At least four letters", 0);
  struct Case {
    const char* typed;
    bool tab;
    bool leaves;
  };
  // Three letters fail the expression and four pass. An empty field is also too short, but a click
  // out of it skips the check because nothing changed, while Tab brings it on.
  for (const Case& c : {Case{"abc", false, false}, Case{"abcd", false, true}, Case{"", false, true}, Case{"", true, false}}) {
    SCOPED_TRACE(std::string(c.typed) + (c.tab ? " tab" : " click"));
    ASSERT_NE(OpenNew("DI"), nullptr);
    Reveal(kUser1);
    EXPECT_EQ(TypeAndLeave(kUser1, c.typed, c.tab), c.leaves);
    EXPECT_EQ(Field(kUser1)->coachTip, c.leaves ? "" : "At least four letters");
    // Touched means typed into, whether or not the value was accepted: "abc" is refused and still
    // counts.
    EXPECT_EQ(form->fieldTouched[4], c.typed[0] != 0);
  }
}

TEST_F(TrnExitTest, AJournalsAccountTipsAgainstAStockOrOtherNonIncomeOrExpenseAccount) {
  // The account types are two letters packed into 16 bits, the first in the high byte. A current
  // asset, a current liability and an expense give one account for each outcome below.
  AddAccount("1300", uint16_t('C' << 8 | 'A'), kNoSystemAccount, "", nullptr);
  AddAccount("2100", uint16_t('C' << 8 | 'L'), kNoSystemAccount, "", nullptr);
  AddAccount("6000", uint16_t('E' << 8 | 'X'), kNoSystemAccount, "", nullptr);
  WriteTransSetting(tTransSettingId::kJournalKind, 4);
  struct Case {
    const char* code;
    const char* tip;
  };
  // The tips only advise: the field is left and the code kept in all three cases. The stock
  // account has a wording of its own, other balance sheet accounts share the general one, and an
  // expense account gives none.
  const Case cases[] = {
      {"1300", "An Income or Expense account should normally be used here. Using your regular stock account as the "
               "journal contra is probably the wrong thing to do. Be sure you know what you are doing."},
      {"2100", "An Income or Expense account should normally be used here. Be sure you know what your are doing if "
               "using a different account type."},
      {"6000", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_NE(OpenNew("JN"), nullptr);
    EXPECT_TRUE(TypeAndLeave(kJournalAccount, c.code, false, kDescription));
    EXPECT_EQ(form->GetFieldString(kJournalAccount), c.code);
    EXPECT_EQ(gTips, c.tip ? std::vector<std::string>{c.tip} : std::vector<std::string>{});
  }
}

TEST_F(TrnExitTest, ProductsTheTransactionMayNotTakeAreRefusedWithTheirVerb) {
  auto product = [](const char* code, const char* type, int32_t flags, double cost) {
    AddRecord<CProduct>(kProductFile, [&](CProduct& item) {
      Str255 p;
      StdToP(code, p);
      item.WCode(p);
      StdToP(type, p);
      item.WType(p);
      // The mask of all bits replaces the whole set of flags, so a product has exactly those given
      // and no default can make it bought, sold or stocked.
      item.SetFlags(~0, flags);
      item.WCostPrice(cost);
    });
  };
  product("SERVICE", "P", 0, 0);
  // The bit 0x2 makes this one bought but not sold, so the same code passes on a purchase order
  // and is refused on a sales order.
  product("FREIGHT", "S", 0x2, 12.5);
  product("SHIPONLY", "S", 0, 0);
  WriteTransSetting(tTransSettingId::kJournalKind, 4);
  ASSERT_NE(OpenNew("JN"), nullptr);
  Reveal(kJournalProduct);
  EXPECT_FALSE(TypeAndLeave(kJournalProduct, "SERVICE", false, kDescription));
  EXPECT_EQ(AlertTitles(), std::vector<std::string>{"You don\u2019t stock this product."});
  EXPECT_TRUE(Field(kJournalProduct)->IsChanged());
  // A refused product must not bring in a value, so the journal's amount stays at zero.
  EXPECT_EQ(form->GetFloat(kJournalValue), 0);

  struct Case {
    const char* type;
    const char* code;
    bool leaves;
    const char* alert;
    double freight;
  };
  const Case cases[] = {
      {"PO", "FREIGHT", true, nullptr, 12.5},
      {"PO", "SHIPONLY", false, "You don\u2019t buy this product.", 0},
      {"SO", "FREIGHT", false, "You don\u2019t sell this product.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.code);
    ASSERT_NE(OpenNew(c.type), nullptr);
    Reveal(kFreightCode);
    // The amount has to be shown as well, because an accepted code fills it from the product's
    // cost and the test then checks that it is enabled.
    Reveal(kFreightAmount);
    EXPECT_EQ(TypeAndLeave(kFreightCode, c.code, false, kDescription), c.leaves);
    EXPECT_EQ(AlertTitles(), c.alert ? std::vector<std::string>{c.alert} : std::vector<std::string>{});
    // The amount is looked at only for an accepted code; the refusals are judged by the alert and
    // by the user staying in the field.
    if (c.leaves) {
      EXPECT_DOUBLE_EQ(form->GetFloat(kFreightAmount), c.freight);
      EXPECT_TRUE(form->GetPane(kFreightAmount)->IsEnabled());
    }
  }
}

TEST_F(TrnExitTest, TabPastTheFieldsMovesIntoTheLinesWhenThereAreAny) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  CEditTrnDetails* lines = form->Grid();
  ASSERT_NE(lines, nullptr);
  // A new document starts with at least one line, and without one there would be no row for Tab to
  // move into.
  ASSERT_GE(lines->rows, 1);
  form->GoToField(kDescription);
  // A true result means that the lines took the keyboard, so the form must not go on to a field of
  // its own.
  EXPECT_TRUE(form->TabbedOutOfLastField(kFocusText));
  EXPECT_EQ(lines->ActiveCell().v, 0);
  // The keyboard goes back to a field first, so that Shift-Tab also starts from outside the lines.
  form->GoToField(kDescription);
  EXPECT_TRUE(form->ShiftTabbedOutOfFirstField(kFocusText));
  EXPECT_GE(lines->ActiveCell().v, 0);
  // Paying invoices with no invoice list to move into, the form's own order holds.
  form->payingInvoices = true;
  EXPECT_FALSE(form->TabbedOutOfLastField(kFocusText));
  form->payingInvoices = false;
}

TEST_F(TrnExitTest, ANameBringsItsPriceLevelTermsMethodAddressDiscountAndOrderNumberRule) {
  AddName("FULL", [](CName& name) {
    name.WCustType(2);
    name.WName(reinterpret_cast<ConstStringPtr>("\11Full Name"));
    name.WAddress(1, reinterpret_cast<ConstStringPtr>("\11High St 1"));
    name.WPriceCode('C');
    // Thirty days from the document's date give the due date, so the date is set before the name
    // is entered.
    name.WDebtorTerms(30);
    name.SetShort(CName::kReceiptMethod, 3);
    name.WDiscount(7.5);
    name.SetFlags(1, 1);  // wants an order number
  });
  ASSERT_NE(OpenNew("DI"), nullptr);
  const tDate date = MakeDate(10, 3, 2021);
  form->SetDate(trnitem::kDate, int32_t(date));
  // With a mailing address of its own the document would have no need of the name's, so the box is
  // cleared first.
  form->SetCheck(kOwnMailing, false);
  EXPECT_TRUE(TypeAndLeave(kName, "FULL"));
  EXPECT_EQ(form->Transaction()->RPriceCode(), 'C');
  // The price level is a letter in the record and a position in the menu: C is the third item.
  EXPECT_EQ(form->SelectedMenuItem(kPriceLevel), 3);
  EXPECT_EQ(tDate(form->GetDate(kDueDate)), CalcDueDate(date, 30));
  // The payment method is stored as a number whose place in the menu is looked up, so the expected
  // item goes through the same translation.
  EXPECT_EQ(form->SelectedMenuItem(kPayMethod), EnumerationToMenuItem(kTransactionFile, kTransPaymentMethod, 3));
  EXPECT_NE(form->GetFieldString(kMailing).find("High St 1"), std::string::npos);
  EXPECT_DOUBLE_EQ(form->nameDiscount, 7.5);
  EXPECT_TRUE(form->orderNumberRequired);
  // Neither hold nor tip: an ordinary name brings its settings in silently, unlike the held one
  // tested above.
  EXPECT_FALSE(form->IsSet(kHold));
  EXPECT_TRUE(gTips.empty());
}

}  // namespace trnform_exit_test
