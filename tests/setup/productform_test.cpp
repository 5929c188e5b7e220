// The product window over the sample company, headless: its two templates, validity as
// the two trading sides and the code change, the remembered accounts of new products, the
// save with its privileged count and buy price in one transaction, and the window opened
// from elsewhere with its code locked.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "database/session.h"
#include "database/tablefile.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/views/window.h"
#include "lists/checks/checks_fixture.h"
#include "model/business/product.h"
#include "posting/addrecord.h"
#include "posting/oracles.h"
#include "setup/products/prodform.h"
#include "setup/products/productwindow.h"
#include "support/pstr.h"
#include "support/fieldlengths.h"
#include "transactions/list/transsettings.h"

namespace productform_test {

using F = CProdFormCash;
using qs_test::P;

// Opens the product window on a stored or a new product, types and ticks as a user would, and
// compares what the window shows with what the product table holds afterwards. Stored copies a
// record into this plain struct, so values read before a save can be set against those read after
// it. Open replaces the form of an earlier call, and OK counts as successful only when the window
// has gone. Tests of refused saves compare digests from Everything instead. Several globals steer
// the window, so the fixture resets them around each test.
struct StoredProduct {
  bool found = false;
  std::string salesAcct, costAcct, sellUnit, buyUnit, description;
  double count = 0, buyPrice = 0, sellPrice = 0;
  int32_t flags = 0;
};

// Holds one form at a time. The pointer may outlive the form it names, since OK disposes of it, so
// the helpers ask Disposed before they touch it.
class ProductWindow : public qs_test::ChecksFixture {
 protected:
  void SetUp() override {
    ChecksFixture::SetUp();
    InstallProductForm();
    // An empty Pascal string: its length byte is zero, so no code is waiting for the next new
    // product.
    gNewestProd[0] = 0;
    gOTFProd = false;
    gLockPrimaryKeyCodes = false;
  }
  void TearDown() override {
    CloseForm();
    // The hook is global; left in place, it would make writes in later tests fail.
    gRecordStoreFault = nullptr;
    gOTFProd = false;
    gLockPrimaryKeyCodes = false;
    ChecksFixture::TearDown();
  }

  // An empty code: a new product.
  F* Open(const std::string& code) {
    CloseForm();
    CSelection* selection = CSelection::New(kProductFile, "product window");
    if (code.empty()) {
      // An emptied selection is what makes the window start a new product.
      selection->ClearSelection();
    } else {
      selection->Search(kSearchNew, CProduct::kCode, kRelEqual, P(code).data());
      EXPECT_EQ(selection->RecordsInSelection(), 1) << code;
      selection->FirstRecord();
    }
    form = new F;
    // The selection and the record are attached before IForm, which builds the window from them.
    form->selection = selection;
    auto* product = new CProduct;
    product->IRecord(selection);
    form->record = product;
    DetectDisposal(form);
    // When the form cannot be built the pointer is dropped, so the caller's check for null stops
    // the test and CloseForm has nothing to do.
    if (!form->IForm(F::kForm, selection, nullptr)) {
      ForgetDisposal(form);
      form = nullptr;
    }
    return form;
  }
  // Can be called at any time: it does nothing without a form, and a form already closed by OK is
  // only taken off the watch.
  void CloseForm() {
    if (form && !Disposed(form)) form->Dispose();
    if (form) ForgetDisposal(form);
    form = nullptr;
  }
  // False when no form is held, so a failed Open never looks like a window that closed.
  bool Gone() const { return form && Disposed(form); }
  // Goes through the steps of typing into a field: set the text, mark it changed, tell the form,
  // then leave the field. The mark is needed because setting the text from code is not an edit by
  // the user. The result says whether the field let the focus go, which it may refuse for a bad
  // entry.
  bool Type(int16_t item, const std::string& text, bool tabbed = true) {
    form->SetFieldString(item, text);
    if (auto* field = dynamic_cast<CXEditText*>(form->GetPane(item))) field->SetChanged(true);
    form->ItemHit(item);
    // Set only while the field is being left, so that no later exit is mistaken for a press of
    // Tab.
    gTabbed = tabbed;
    const bool left = form->ExitTextField(item);
    gTabbed = false;
    return left;
  }
  void Tick(int16_t box, bool on) {
    form->SetCheck(box, on);
    form->ItemHit(box);
  }
  // A save that is refused leaves the window open, so the result is false.
  bool OK() {
    form->ItemHit(F::kOK);
    return Gone();
  }
  bool Enabled(int16_t item) { return form->GetPane(item)->IsEnabled(); }
  // Validity is read from the OK button, the one place where the window shows it.
  bool Valid() { return Enabled(F::kOK); }

  // Walks the whole product table and copies the record whose code matches. For a code that is not
  // there, found stays false and the other fields keep their empty defaults.
  static StoredProduct Stored(const std::string& code) {
    StoredProduct s;
    qs_test::Walk<CProduct>(kProductFile, [&](CProduct& p, CSelection&) {
      Str255 text;
      p.RCode(text);
      // Returns from the lambda only, so the walk goes on to the next product.
      if (PToStd(text) != code) return;
      s.found = true;
      p.RSalesAcct(text), s.salesAcct = PToStd(text);
      p.RCOGSAcct(text), s.costAcct = PToStd(text);
      p.RSellUnit(text), s.sellUnit = PToStd(text);
      p.RBuyUnit(text), s.buyUnit = PToStd(text);
      s.description = p.RLongDesc();
      s.count = p.RCount();
      s.buyPrice = p.RBuyPrice();
      s.sellPrice = p.GetDouble(CProduct::kSellPrice);
      // -1 has every bit set, so the whole flag word comes back and callers can test single flags
      // in it.
      s.flags = p.TestFlags(-1);
    });
    return s;
  }
  // Stores a count behind the window's back. The walk finds the record's sequence number, and a
  // second selection then holds that record alone for the update. The count has to be written
  // between ReadForPrivilegedUpdate and WritePrivileged.
  static void SetCount(const std::string& code, double count) {
    uint32_t sequence = 0;
    qs_test::Walk<CProduct>(kProductFile, [&](CProduct& p, CSelection& s) {
      Str255 text;
      p.RCode(text);
      if (PToStd(text) == code) sequence = s.SequenceNumber();
    });
    // Zero means that no product had the code, and the search below would then look for a record
    // that does not exist.
    ASSERT_NE(sequence, 0u);
    CSelection* one = CSelection::New(kProductFile, "count");
    one->Search(kSearchNew, 1, kRelEqual, int32_t(sequence));
    one->FirstRecord();
    auto* product = new CProduct;
    product->IRecord(one);
    product->ReadForPrivilegedUpdate();
    product->WCount(count);
    product->WritePrivileged();
    product->Dispose();
    one->Dispose();
  }
  // Two equal digests mean that a refused save left no trace in the products, accounts, ledgers or
  // stickies.
  static std::string Everything() {
    return qs_test::TablesDigest({kProductFile, kAccountFile, kLedgerFile, kStickiesFile});
  }

  F* form = nullptr;
};

TEST_F(ProductWindow, BothTemplatesPassTheLayoutCheckAndShowTheSameItems) {
  // One list for each template, filled in the order of the loop. They are compared as vectors, so
  // the items must match in order as well as in number.
  std::vector<int16_t> numbers[2];
  int n = 0;
  for (int16_t number : {F::kForm, F::kSimpleForm}) {
    SCOPED_TRACE(number);
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, number);
    ASSERT_NE(entry, nullptr);
    FormTemplate formTemplate{};
    ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
    EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{});
    for (const auto& item : formTemplate.items) numbers[n].push_back(item.number);
    ++n;
  }
  EXPECT_EQ(numbers[0], numbers[1]);
  ASSERT_NE(Open("WID-S"), nullptr);
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, F::kForm);
  FormTemplate formTemplate{};
  ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  // The same check runs again on the window as built, since it may differ from what the template
  // alone describes.
  EXPECT_EQ(CheckFormLayout(BuiltFormLayout(*form, formTemplate)), std::vector<std::string>{});
  EXPECT_TRUE(form->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/product-window.png"));
  // The sample's widget is bought and sold: both sides show their account names.
  EXPECT_EQ(form->GetFieldString(F::kSalesAcct), "4000");
  EXPECT_EQ(form->GetFieldString(F::kSalesName), "Widget Sales");
  EXPECT_EQ(form->GetFieldString(F::kCostName), "Cost of Widgets Sold");
}

// Each field takes what the product keeps: a unit of "each" stays whole through a save that
// changed only the buy price.
TEST_F(ProductWindow, TheFieldsTakeTheLengthsTheProductKeepsAndASaveKeepsTheUnitWhole) {
  ASSERT_NE(Open("WID-S"), nullptr);
  EXPECT_GE(qs_test::ExpectEditLengthsFollowTheSchema(*form, F::kForm, kProductFile, "product"), 10);
  const StoredProduct before = Stored("WID-S");
  // The sample must hold the four letters to begin with, or keeping the unit whole would prove
  // nothing.
  ASSERT_EQ(before.sellUnit, "each");
  ASSERT_TRUE(Type(F::kBuyPrice, "3.25"));
  ASSERT_TRUE(OK());
  const StoredProduct after = Stored("WID-S");
  EXPECT_DOUBLE_EQ(after.buyPrice, 3.25);
  EXPECT_EQ(after.sellUnit, "each");
  EXPECT_EQ(after.buyUnit, before.buyUnit);
}

TEST_F(ProductWindow, ACodeAloneIsValidWhileNeitherSideIsTicked) {
  ASSERT_NE(Open(""), nullptr);
  EXPECT_FALSE(Valid());
  // With neither box ticked, the accounts, prices and count are closed to typing.
  for (int16_t item : {F::kSalesAcct, F::kCOGAcct, F::kSellPrice, F::kBuyPrice, F::kCount})
    EXPECT_FALSE(Enabled(item)) << item;
  Type(F::kCode, "BOLT");
  EXPECT_TRUE(Valid());
  ASSERT_TRUE(OK());
  const StoredProduct bolt = Stored("BOLT");
  ASSERT_TRUE(bolt.found);
  EXPECT_EQ(bolt.salesAcct, "");
  EXPECT_EQ(bolt.costAcct, "");
}

// Each round opens a new product with a valid code, so the accounts alone decide the result. The
// text is set and the form told, but the field is not left, so validity has to follow while the
// user is still typing.
TEST_F(ProductWindow, ValidityFollowsTheAccountsOfTheTickedSides) {
  struct Case {
    const char* what;
    const char* sales;  // nullptr: not sold
    const char* cost;   // nullptr: not bought
    bool valid;
  };
  const Case cases[] = {
      {"sold to a sales account", "4000", nullptr, true},
      {"bought with a cost account", nullptr, "5000", true},
      {"both sides", "4100", "5000", true},
      {"a cost account that does not exist", "4000", "5999", false},
      {"a sales account that does not exist", "4999", "5000", false},
      {"a sold product without its account", "", nullptr, false},
      {"a department the account has no ledger of", "4000-ZZ", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(Open(""), nullptr);
    Type(F::kCode, "NEWP");
    if (c.sales) {
      // The box is ticked first, because ticking fills in the remembered account and would
      // overwrite one typed earlier.
      Tick(F::kSold, true);
      platform::HeadlessAlerts::Instance().Reset();
      form->SetFieldString(F::kSalesAcct, c.sales);
      form->ItemHit(F::kSalesAcct);
    }
    if (c.cost) {
      Tick(F::kBought, true);
      form->SetFieldString(F::kCOGAcct, c.cost);
      form->ItemHit(F::kCOGAcct);
    }
    EXPECT_EQ(Valid(), c.valid);
  }
}

TEST_F(ProductWindow, ValidityIsWorkedOutOnlyAfterTheCodeAccountsOrBoxes) {
  ASSERT_NE(Open(""), nullptr);
  Type(F::kCode, "NUT");
  ASSERT_TRUE(Valid());
  // Emptying the field from code sends no hit, so the form does not know of it until an item that
  // matters is hit.
  form->SetFieldString(F::kCode, "");
  form->ItemHit(F::kDescription);  // any other item keeps the state
  EXPECT_TRUE(Valid());
  form->ItemHit(F::kCode);
  EXPECT_FALSE(Valid());
}

TEST_F(ProductWindow, TickingASideFillsTheLastNewProductsAccountAndUntickingClearsIt) {
  Str255 remembered;
  StdToP("5000", remembered);
  // The remembered account has to be stored before the box is ticked, which is when it is read.
  WriteTransText(tTransSettingId::kDefaultProductCOGS, remembered);
  ASSERT_NE(Open(""), nullptr);
  Type(F::kCode, "WASHER");
  Tick(F::kBought, true);
  EXPECT_EQ(form->GetFieldString(F::kCOGAcct), "5000");
  EXPECT_EQ(form->GetFieldString(F::kCostName), "Cost of Widgets Sold");
  EXPECT_EQ(gEditText, form->GetPane(F::kCOGAcct));  // the focus is there
  EXPECT_TRUE(Enabled(F::kBuyPrice));
  EXPECT_TRUE(Valid());
  // Unticking must empty the account as well as dim it, or a product no longer bought would be
  // saved with a cost account.
  Tick(F::kBought, false);
  EXPECT_EQ(form->GetFieldString(F::kCOGAcct), "");
  EXPECT_EQ(form->GetFieldString(F::kCostName), "");
  EXPECT_FALSE(Enabled(F::kCOGAcct));
  EXPECT_FALSE(Enabled(F::kBuyPrice));
}

// The sales side filled by its box shows the account's name, and keeps it when the field
// is left unchanged, as the cost side does.
TEST_F(ProductWindow, AnAccountFilledByItsBoxShowsItsNameBesideIt) {
  Str255 remembered;
  StdToP("4000", remembered);
  WriteTransText(tTransSettingId::kDefaultProductSales, remembered);
  ASSERT_NE(Open(""), nullptr);
  Type(F::kCode, "WASHER");
  Tick(F::kSold, true);
  EXPECT_EQ(form->GetFieldString(F::kSalesAcct), "4000");
  EXPECT_EQ(form->GetFieldString(F::kSalesName), "Widget Sales");
  // Leaving the field without a change takes a different path from typing, and it must not blank
  // the name.
  EXPECT_TRUE(form->ExitTextField(F::kSalesAcct));
  EXPECT_EQ(form->GetFieldString(F::kSalesName), "Widget Sales");
}

TEST_F(ProductWindow, ANewProductsAccountsAreOfferedToTheNextNewOne) {
  ASSERT_NE(Open(""), nullptr);
  Type(F::kCode, "SPRING");
  Tick(F::kSold, true);
  // 4100 replaces whatever the tick filled in, and it is this typed account that the save must
  // remember.
  Type(F::kSalesAcct, "4100");
  Tick(F::kBought, true);
  Type(F::kCOGAcct, "5000");
  ASSERT_TRUE(OK());
  Str255 text;
  ReadTransText(tTransSettingId::kDefaultProductSales, text);
  EXPECT_EQ(PToStd(text), "4100");
  // The first window closed on OK, so the account offered here can come only from the stored
  // setting.
  ASSERT_NE(Open(""), nullptr);
  Tick(F::kSold, true);
  EXPECT_EQ(form->GetFieldString(F::kSalesAcct), "4100");
  // Changing an existing product remembers nothing.
  ASSERT_NE(Open("WID-S"), nullptr);
  // 4200 differs from the remembered 4100, so a save that wrongly stored it would show below.
  Type(F::kSalesAcct, "4200");
  ASSERT_TRUE(OK());
  ReadTransText(tTransSettingId::kDefaultProductSales, text);
  EXPECT_EQ(PToStd(text), "4100");
}

TEST_F(ProductWindow, AnAccountTypedWithAtIsCheckedAndKeepsOnlyTheCode) {
  ASSERT_NE(Open(""), nullptr);
  Type(F::kCode, "AXLE");
  Tick(F::kSold, true);
  // The at sign asks for a check of the account and is then taken off: "4100@" leaves "4100", and
  // the field lets go.
  EXPECT_TRUE(Type(F::kSalesAcct, "4100@"));
  EXPECT_EQ(form->GetFieldString(F::kSalesAcct), "4100");
  EXPECT_EQ(form->GetFieldString(F::kSalesName), "Repair Income");
  EXPECT_TRUE(Valid());
}

TEST_F(ProductWindow, TheBuyUnitFollowsTheSellUnitAsItIsTyped) {
  ASSERT_NE(Open(""), nullptr);
  Tick(F::kSold, true);
  Tick(F::kBought, true);
  form->SetFieldString(F::kSellUnit, "box");
  // Only the hit is sent and the field is not left, so the buy unit has to follow at each change.
  form->ItemHit(F::kSellUnit);
  EXPECT_EQ(form->GetFieldString(F::kBuyUnit), "box");
}

TEST_F(ProductWindow, ACodeChangedToAnothersIsRefusedAndBackToItsOwnAccepted) {
  ASSERT_NE(Open("WID-S"), nullptr);
  // WID-L belongs to another product. WID-S is taken too, but by the very record being edited, so
  // going back to it must be accepted.
  Type(F::kCode, "WID-L");
  EXPECT_FALSE(Valid());
  Type(F::kCode, "WID-S");
  EXPECT_TRUE(Valid());
}

TEST_F(ProductWindow, ANewCodeTakenMeanwhileIsRefusedWithAlert71AndNothingWritten) {
  ASSERT_NE(Open(""), nullptr);
  Type(F::kCode, "CLIP");
  ASSERT_TRUE(Valid());
  // The code is stored behind the open window, after the window has already found it free, so only
  // the save itself can catch the clash.
  qs_test::AddRecord<CProduct>(kProductFile, [](CProduct& p) { p.WCode(P("CLIP").data()); });
  Type(F::kDescription, "Paper clip");  // the window's validity stands until the code is looked at again
  // Taken after the other CLIP is added, so the digest includes that record and shows only what
  // the refused save might write.
  const std::string before = Everything();
  platform::HeadlessAlerts::Instance().Reset();
  EXPECT_FALSE(OK());
  ASSERT_FALSE(platform::HeadlessAlerts::Instance().Shown().empty());
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown().back().messageText, StdAlertText(71));
  EXPECT_EQ(Everything(), before);
}

TEST_F(ProductWindow, AnExistingProductStoresItsCountOnlyWhenChanged) {
  // Gives the product a count the window does not know as typed. The first save leaves the count
  // field alone, and the 5 must survive it.
  SetCount("WID-L", 5);
  ASSERT_NE(Open("WID-L"), nullptr);
  Tick(F::kCounted, true);
  EXPECT_TRUE(Enabled(F::kCount));
  Type(F::kDescription, "Large widget, boxed");
  ASSERT_TRUE(OK());
  EXPECT_EQ(Stored("WID-L").count, 5);
  EXPECT_EQ(Stored("WID-L").description, "Large widget, boxed");
  EXPECT_TRUE(Stored("WID-L").flags & F::kFlagCounted);
  ASSERT_NE(Open("WID-L"), nullptr);
  // Now the count is typed, so this save must store 7 in place of 5.
  Type(F::kCount, "7");
  Type(F::kBuyPrice, "11.5");
  ASSERT_TRUE(OK());
  EXPECT_EQ(Stored("WID-L").count, 7);
  EXPECT_DOUBLE_EQ(Stored("WID-L").buyPrice, 11.5);
  // A new product keeps the count and buy price typed too.
  ASSERT_NE(Open(""), nullptr);
  Type(F::kCode, "PIN");
  Tick(F::kCounted, true);
  Type(F::kCount, "3");
  Tick(F::kBought, true);
  Type(F::kCOGAcct, "5000");
  Type(F::kBuyPrice, "0.25");
  ASSERT_TRUE(OK());
  EXPECT_EQ(Stored("PIN").count, 3);
  EXPECT_DOUBLE_EQ(Stored("PIN").buyPrice, 0.25);
}

// The fault hook is a lambda without captures, so its counters have to live outside the test.
int gProductWrites = 0, gProductFailAt = 0;

// Fails the first write of the save, then the second, and so on, until the save needs fewer writes
// than the number set to fail. After each failure the tables must be as before and the window must
// still hold what was typed.
TEST_F(ProductWindow, AFailedWriteAnywhereInTheSaveWritesNothingAndKeepsTheWindowAsTyped) {
  const std::string before = Everything();
  bool saved = false;
  // The limit of 50 ends the loop if the save never succeeds, and the check after it then fails.
  for (gProductFailAt = 1; !saved && gProductFailAt < 50; ++gProductFailAt) {
    SCOPED_TRACE(gProductFailAt);
    ASSERT_NE(Open("WID-S"), nullptr);
    Type(F::kDescription, "Small widget, new");
    Type(F::kBuyPrice, "6");
    Tick(F::kCounted, true);
    Type(F::kCount, "12");
    // Counting starts after the typing, so that the numbers refer to the writes of the save alone.
    gProductWrites = 0;
    gRecordStoreFault = [](int16_t, tPRec) {
      return ++gProductWrites == gProductFailAt ? OSErr(-36) : OSErr(noErr);
    };
    platform::HeadlessAlerts::Instance().Reset();
    saved = OK();
    // The hook comes off before the tables are read or another window is opened.
    gRecordStoreFault = nullptr;
    // Leaving by break skips the increment. If the save makes two writes, rounds 1 and 2 fail,
    // round 3 succeeds and the counter stays at 3, which is the least accepted below.
    if (saved) break;
    EXPECT_EQ(Everything(), before);
    ASSERT_FALSE(platform::HeadlessAlerts::Instance().Shown().empty());
    EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown().back().messageText, "The product was not saved.");
    EXPECT_EQ(form->GetFieldString(F::kDescription), "Small widget, new");
    EXPECT_EQ(form->GetFieldString(F::kCount), "12");
  }
  ASSERT_TRUE(saved);
  EXPECT_GE(gProductFailAt, 3);  // the record and its privileged update both write
  EXPECT_EQ(Stored("WID-S").count, 12);
  EXPECT_EQ(Stored("WID-S").description, "Small widget, new");
}

TEST_F(ProductWindow, OpenedFromElsewhereTheCodeIsLockedAndOnTheFlyOKIsTheDefault) {
  CSelection* one = CSelection::New(kProductFile, "drill-down");
  one->Search(kSearchNew, CProduct::kCode, kRelEqual, P("GEAR-10").data());
  bool codeLocked = false;
  // DoProductOrResForm does not return until its window closes, so the work on that window is
  // queued beforehand and runs inside the modal loop.
  loop.steps.push_back([&] {
    auto* shown = dynamic_cast<F*>(ModalStackForm(0));
    // A failure here leaves only the lambda; codeLocked then stays false and the check after the
    // call fails too.
    ASSERT_NE(shown, nullptr);
    codeLocked = !shown->GetPane(F::kCode)->IsEnabled();
    shown->ItemHit(F::kOK);
  });
  EXPECT_TRUE(DoProductOrResForm(one));
  EXPECT_TRUE(codeLocked);
  // The lock is global and must end with the window, or the next product opened normally could not
  // have its code changed.
  EXPECT_FALSE(gLockPrimaryKeyCodes);
  one->Dispose();
  // On the fly: the typed code, OK the default, no stepping.
  gOTFProd = true;
  // Both globals must be set before Open, because the form reads them while it is being built.
  StdToP("HINGE", gNewestProd);
  ASSERT_NE(Open(""), nullptr);
  EXPECT_EQ(form->GetFieldString(F::kCode), "HINGE");
  EXPECT_EQ(form->defaultItem, F::kOK);
  EXPECT_FALSE(Enabled(F::kNext));
  EXPECT_FALSE(Enabled(F::kPrevious));
}

}  // namespace productform_test
