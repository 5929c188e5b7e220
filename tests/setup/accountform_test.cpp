// The account window over the sample company, headless: its layout with each tab shown,
// the type menu both ways, the remembered defaults, the bank layer's boxes and cheque
// numbers, the bank account number as the country writes it, the department group menu,
// the header box's checks, and the code the window proposes and saves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/core/country.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "posting/addrecord.h"
#include "setup/accountchecks.h"
#include "setup/accountform_fixture.h"
#include "setup/accounttypes.h"
#include "support/fieldlengths.h"

namespace accountform_test {

using qs_test::AccountFormFixture;
using F = CAccountForm;

// Drives the account window as a user would and checks both what it shows and what it stores. A
// test opens a new or existing account, types and chooses through the fixture's helpers, presses
// OK and reads the record back from the tables, so a wrong save cannot hide behind a right
// display. Sound checks the books after a save, and comparing Everything before and after proves
// that a refused save wrote nothing. The defaults, hint, mode flags, on-the-fly flag and tooltip
// are globals that SetUp resets, and tests that need other values set them before opening the
// window.
class AccountWindow : public AccountFormFixture {};

// The layout is checked twice: first from the stored templates alone, for the window and for
// template 31636, then from the live window with each tab in front, where the panes have their
// real state.
TEST_F(AccountWindow, TheTemplateAndEachTabPassTheLayoutCheck) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, F::kForm);
  ASSERT_NE(entry, nullptr);
  FormTemplate formTemplate{};
  ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{});
  const BuiltInFormTemplate* chooser = FindFormTemplateIn(kBuiltInFormTemplates, 31636);
  ASSERT_NE(chooser, nullptr);
  FormTemplate chooserTemplate{};
  ASSERT_TRUE(ReadFormTemplate(chooser->bytes, chooser->length, &chooserTemplate));
  EXPECT_EQ(CheckFormLayout(TemplateLayout(chooserTemplate)), std::vector<std::string>{});

  ASSERT_NE(Open("1000"), nullptr);  // the bank account: its layer enabled
  for (int16_t tab = 1; tab <= 4; ++tab) {
    // SelectTab only sets the control; ItemHit then makes the window react as it does to a click.
    // The two go together wherever a test changes tabs.
    form->SelectTab(F::kTabs, tab);
    form->ItemHit(F::kTabs);
    EXPECT_EQ(LayoutFaults(), std::vector<std::string>{}) << "tab " << tab;
    EXPECT_TRUE(form->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/account-tab" +
                                                          std::to_string(tab) + ".png"));
  }
  // Each tab shows its own items only.
  form->SelectTab(F::kTabs, 1);
  form->ItemHit(F::kTabs);
  EXPECT_TRUE(Shown(F::kTaxCode));
  EXPECT_FALSE(Shown(F::kBankNumber));
  EXPECT_FALSE(Shown(F::kComments));
  for (int16_t hidden : {F::kSecurity, F::kGroup, F::kPandL, F::kJobRequired, F::kCurrency, F::kClassification, F::kEBITDA})
    EXPECT_FALSE(Shown(hidden)) << hidden;
}

// ---- the type menu ----

struct TypeCase {
  // The entry is the position in the type menu, counted from 1. The type and system are the
  // two-letter codes expected in the record, and two blanks stand for no system code.
  int16_t entry;
  const char* type;
  const char* system;
};
// Entries 1 to 10 are plain types; from 12 on each also carries a system code. Entry 11 has no
// row, so the numbers are written out and not taken from the position in the table.
constexpr TypeCase kTypeCases[] = {
    {1, "IN", "  "}, {2, "SA", "  "}, {3, "EX", "  "}, {4, "CS", "  "}, {5, "CL", "  "}, {6, "CA", "  "},
    {7, "TL", "  "}, {8, "TA", "  "}, {9, "FA", "  "}, {10, "SF", "  "}, {12, "SF", "PL"}, {13, "CL", "GR"},
    {14, "CA", "GP"}, {15, "CL", "AP"}, {16, "CA", "AR"}, {17, "CA", "BK"},
};

TEST_F(AccountWindow, TheFieldsTakeTheLengthsTheAccountKeeps) {
  ASSERT_NE(OpenNew(), nullptr);
  // The helper answers a number that must be at least 8, so the check cannot pass by finding next
  // to nothing to compare.
  EXPECT_GE(qs_test::ExpectEditLengthsFollowTheSchema(*form, F::kForm, kAccountFile, "account"), 8);
}

TEST_F(AccountWindow, EachTypeEntryStoresItsTypeAndSystemAndLoadsBackIntoItsEntry) {
  int made = 0;
  for (const TypeCase& c : kTypeCases) {
    SCOPED_TRACE(c.entry);
    ASSERT_NE(OpenNew(), nullptr);
    // The counter gives each round a code of its own, T1, T2 and so on, because the accounts made
    // earlier stay in the document and a used code is refused.
    const std::string code = "T" + std::to_string(++made);
    ASSERT_TRUE(Type(F::kCode, code));
    Choose(F::kType, c.entry);
    ASSERT_TRUE(OK());
    // SF, CL and CA each occur both with and without a system code, so only the pair tells the
    // entries apart. Entry 6 stores CA with blanks, entry 17 stores CA with BK.
    const Stored s = Account(code);
    EXPECT_EQ(s.type, c.type);
    EXPECT_EQ(s.system, c.system);
    ASSERT_NE(Open(code), nullptr);
    EXPECT_EQ(form->SelectedMenuItem(F::kType), c.entry);
    // An existing system account keeps its type.
    EXPECT_EQ(Enabled(F::kType), std::string(c.system) == "  ");
    EXPECT_EQ(Sound(), "");
  }
  // The bank layer's base types.
  for (int16_t bankEntry = 1; bankEntry <= 4; ++bankEntry) {
    ASSERT_NE(OpenNew(), nullptr);
    const std::string code = "B" + std::to_string(bankEntry);
    Type(F::kCode, code);
    Choose(F::kType, F::kEntryBank);
    EXPECT_EQ(form->SelectedTab(F::kTabs), 2);  // choosing a bank shows its tab
    Choose(F::kBankType, bankEntry);
    ASSERT_TRUE(OK());
    // The bank entries 1 to 4 stand for CA, TA, CL and TL. This order differs from the type
    // menu's, where the same types are entries 6, 8, 5 and 7.
    EXPECT_EQ(Account(code).type, std::string(bankEntry == 1 ? "CA" : bankEntry == 2 ? "TA" : bankEntry == 3 ? "CL" : "TL"));
  }
  // Older documents keep the system code as the type: shown, and saved unchanged.
  ASSERT_NE(Open("1100"), nullptr);
  // The record's type is AR itself, not CA with system AR, yet the window must find the same menu
  // entry. Changing only the description must not rewrite the type to the newer form.
  EXPECT_EQ(form->SelectedMenuItem(F::kType), F::kEntryAR);
  Type(F::kDescription, "Debtors");
  ASSERT_TRUE(OK());
  EXPECT_EQ(Account("1100").type, "AR");
}

TEST_F(AccountWindow, TheModeFlagsEnableTheSystemEntries) {
  struct Case {
    uint8_t flags;
    bool existing;
    bool pl, gr, gp, ap, ar;
  };
  // Each row gives the flags, whether the account exists, and then the entries PL, GR, GP, AP and
  // AR. With flags 0 a new account is offered all five but an existing one only AP and AR; 8 takes
  // those two away from an existing account as well. For a new account 2 removes PL, and 4 removes
  // PL, AP and AR.
  const Case cases[] = {
      {0, false, true, true, true, true, true},    {0, true, false, false, false, true, true},
      {8, false, true, true, true, true, true},    {8, true, false, false, false, false, false},
      {2, false, false, true, true, true, true},   {4, false, false, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flags) + (c.existing ? " existing" : " new"));
    gDocGlobals->kindFlags = c.flags;
    // The flags must be set before the window opens, and each case opens a fresh window.
    ASSERT_NE(c.existing ? Open("6000") : OpenNew(), nullptr);
    EXPECT_EQ(EntryEnabled(F::kType, F::kEntryPL), c.pl);
    EXPECT_EQ(EntryEnabled(F::kType, F::kEntryGR), c.gr);
    EXPECT_EQ(EntryEnabled(F::kType, F::kEntryGP), c.gp);
    EXPECT_EQ(EntryEnabled(F::kType, F::kEntryAP), c.ap);
    EXPECT_EQ(EntryEnabled(F::kType, F::kEntryAR), c.ar);
  }
  // With bit 2, entry 15 is the bank account.
  gDocGlobals->kindFlags = 2;
  ASSERT_NE(OpenNew(), nullptr);
  Type(F::kCode, "BNK2");
  // The position is the one that stores AP in the table of type cases; under this flag the same
  // position must store BK.
  Choose(F::kType, F::kEntryAP);
  ASSERT_TRUE(OK());
  EXPECT_EQ(Account("BNK2").system, "BK");
}

TEST_F(AccountWindow, AnAccountOfAnUnknownTypeOpensReadOnlyWithATipNamingIt) {
  qs_test::AddRecord<CAccount>(kAccountFile, [](CAccount& a) {
    a.WCode(qs_test::P("7700"));
    a.WType(TwoLetterCode("XY"));
  });
  // The digest is taken after the odd account was added, so it covers that record too. Neither the
  // typing nor OK may change any of the tables in it.
  const std::string before = Everything();
  ASSERT_NE(Open("7700"), nullptr);
  EXPECT_TRUE(form->readOnly);
  // The tip must quote the unknown code itself, which tells the user why nothing can be edited.
  EXPECT_NE(gToolTipText.find("“XY”"), std::string::npos) << gToolTipText;
  EXPECT_FALSE(Enabled(F::kType));
  Type(F::kDescription, "changed");
  OK();
  EXPECT_TRUE(Everything() == before);
}

// ---- new accounts ----

TEST_F(AccountWindow, ANewAccountTakesTheLastSavedTypeAndTaxCodeButNeverASystemType) {
  ASSERT_NE(OpenNew(), nullptr);
  // SetUp put the defaults back to their initial state, so this first window shows the starting
  // values and not those of an earlier test.
  EXPECT_EQ(form->SelectedMenuItem(F::kType), 1);  // IN at start
  EXPECT_EQ(form->SelectedMenuItemStr(F::kTaxCode), "G");
  Type(F::kCode, "6400");
  Choose(F::kType, 3);
  ChooseText(F::kTaxCode, "E");
  ASSERT_TRUE(OK());
  ASSERT_NE(OpenNew(), nullptr);
  EXPECT_EQ(form->SelectedMenuItem(F::kType), 3);
  EXPECT_EQ(form->SelectedMenuItemStr(F::kTaxCode), "E");
  Type(F::kCode, "2200");
  // This save is of a system type, so it must not replace the remembered entry 3; otherwise the
  // next new account would start as another GR account.
  Choose(F::kType, F::kEntryGR);
  ASSERT_TRUE(OK());
  ASSERT_NE(OpenNew(), nullptr);
  EXPECT_EQ(form->SelectedMenuItem(F::kType), 3);  // a plain EX account
  // The navigator's hint wins once, then is forgotten.
  CAccountForm::typeHint = "BK";
  ASSERT_NE(OpenNew(), nullptr);
  EXPECT_EQ(form->SelectedMenuItem(F::kType), F::kEntryBank);
  EXPECT_TRUE(CAccountForm::typeHint.empty());
}

TEST_F(AccountWindow, ANewIncomeAccountClosesToTheFirstPandLAccount) {
  // A second P&L account makes the choice real: with 3700 and 3800 both present, the new income
  // account must close to 3700.
  AddAccountWithLedgers("3800", "SF", "PL");
  ASSERT_NE(OpenNew(), nullptr);
  Type(F::kCode, "4300");
  Choose(F::kType, 1);
  ASSERT_TRUE(OK());
  EXPECT_EQ(Account("4300").pandl, "3700");
  EXPECT_EQ(Sound(), "");
}

TEST_F(AccountWindow, AProposedOrPastedCodeHasUnderscoresForHyphensBlanksAndAtSigns) {
  const std::pair<const char*, const char*> cases[] = {{"9-1", "9_1"}, {"9 2", "9_2"}, {"9@3", "9_3"}};
  for (const auto& [typed, made] : cases) {
    // On the fly, gNewestAccount holds the code the user typed elsewhere, as a P-string. The
    // window reads it while opening, so both globals are set before OpenNew.
    StdToP(typed, gNewestAccount);
    gOTFAccount = true;
    ASSERT_NE(OpenNew(), nullptr);
    EXPECT_EQ(form->GetFieldString(F::kCode), made);
    CloseForm();
  }
  // On the fly a code that exists is not proposed.
  StdToP("6000", gNewestAccount);
  ASSERT_NE(OpenNew(), nullptr);
  EXPECT_EQ(form->GetFieldString(F::kCode), "");
  gOTFAccount = false;
  // A paste passes what typing stops: the save cleans it.
  ASSERT_NE(OpenNew(), nullptr);
  // The text is set without the ExitTextField that Type would call, so the hyphen is still in the
  // field when OK is pressed.
  form->SetFieldString(F::kCode, "1-1000");
  form->ItemHit(F::kCode);
  ASSERT_TRUE(OK());
  EXPECT_TRUE(Account("1_1000").found);
  EXPECT_FALSE(Account("1-1000").found);
  EXPECT_EQ(Sound(), "");
}

TEST_F(AccountWindow, TheLoadedCodeNeverCountsAsAlreadyUsedButAnotherAccountsDoes) {
  ASSERT_NE(Open("6000"), nullptr);
  // Type answers whether the field may be left. The code is in the table already, but in the
  // record being edited, so it is no duplicate.
  EXPECT_TRUE(Type(F::kCode, "6000"));
  Type(F::kDescription, "Rent and rates");
  ASSERT_TRUE(OK());
  EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());
  EXPECT_EQ(Account("6000").description, "Rent and rates");
  ASSERT_NE(Open("6000"), nullptr);
  EXPECT_FALSE(Type(F::kCode, "6100"));
  ASSERT_EQ(platform::HeadlessAlerts::Instance().Shown().size(), 1u);
  EXPECT_NE(platform::HeadlessAlerts::Instance().Shown()[0].messageText.find("“6100” is already used"), std::string::npos);
  const std::string before = Everything();
  // The refused code is still in the field, so OK must refuse as well, and the digest shows that
  // nothing was written.
  EXPECT_FALSE(OK());
  EXPECT_TRUE(Everything() == before);
}

// ---- the bank layer ----

TEST_F(AccountWindow, ABankAccountsBoxesStoreBits1And2AndAnExpenseAccountClearsThem) {
  ASSERT_NE(OpenNew(), nullptr);
  Type(F::kCode, "1050");
  Choose(F::kType, F::kEntryBank);
  EXPECT_TRUE(form->IsSet(F::kReconcile));  // a new bank account starts reconcilable
  EXPECT_TRUE(Enabled(F::kReconcile));
  // The first box is switched off and the second on, the opposite of what a new bank account
  // starts with for reconciling, so the values read back cannot be mere defaults.
  Check(F::kReconcile, false);
  Check(F::kUnbanked, true);
  ASSERT_TRUE(OK());
  // Both bits are set although the reconcile box is off: that box is stored inverted, so a set bit
  // means the account is not reconcilable, while the unbanked bit follows its box.
  EXPECT_EQ(Account("1050").flags & 3, 3);
  ASSERT_NE(Open("1050"), nullptr);
  EXPECT_FALSE(form->IsSet(F::kReconcile));
  EXPECT_TRUE(form->IsSet(F::kUnbanked));
  CloseForm();
  // A system account's type is fixed once saved: changed through the record, as a script
  // or an import would leave it, the window clears the bank bits.
  AddAccountWithLedgers("1060", "EX", "  ", 3, "3700");
  ASSERT_NE(Open("1060"), nullptr);
  EXPECT_FALSE(Enabled(F::kReconcile));
  Type(F::kDescription, "Sundries");
  ASSERT_TRUE(OK());
  // Only the description was edited. The save itself must drop both bits, because an expense
  // account has no use for them.
  EXPECT_EQ(Account("1060").flags & 3, 0);
  EXPECT_EQ(Sound(), "");
}

TEST_F(AccountWindow, ChequeDigitsPadTheNumberAndStoreTheWidthLessTwo) {
  ASSERT_NE(Open("1000"), nullptr);
  form->SelectTab(F::kTabs, 2);
  form->ItemHit(F::kTabs);
  EXPECT_FALSE(Enabled(F::kPrintedCheque));  // until cheque editing is on
  Check(F::kEditCheques, true);
  EXPECT_TRUE(Enabled(F::kPrintedCheque));
  Type(F::kPrintedCheque, "123");
  // Entry 6 asks for six digits, so 123 is padded at once to 000123.
  Choose(F::kPrintedDigits, 6);
  EXPECT_EQ(form->GetFieldString(F::kPrintedCheque), "000123");
  Type(F::kManualCheque, "77");
  // Entry 1 pads nothing: 77 stays as typed and the stored digits are 0.
  Choose(F::kManualDigits, 1);
  EXPECT_EQ(form->GetFieldString(F::kManualCheque), "77");
  ASSERT_TRUE(OK());
  Stored s = Account("1000");
  EXPECT_EQ(s.printed, "000123");
  // The record holds the width less two, so six digits are stored as 4. Opening the window again
  // must turn 4 back into entry 6.
  EXPECT_EQ(s.printedDigits, 4);
  EXPECT_EQ(s.manual, "77");
  EXPECT_EQ(s.manualDigits, 0);
  // A shared series copies the printed number and digits to the manual ones.
  ASSERT_NE(Open("1000"), nullptr);
  EXPECT_EQ(form->SelectedMenuItem(F::kPrintedDigits), 6);
  Check(F::kEditCheques, true);
  // Ticking the box copies at once, and it keeps copying: the 500 typed next is padded to 000500
  // and must reach the manual field too.
  Check(F::kShared, true);
  EXPECT_EQ(form->GetFieldString(F::kManualCheque), "000123");
  EXPECT_EQ(form->SelectedMenuItem(F::kManualDigits), 6);
  Type(F::kPrintedCheque, "500");
  EXPECT_EQ(form->GetFieldString(F::kManualCheque), "000500");
  ASSERT_TRUE(OK());
  s = Account("1000");
  EXPECT_EQ(s.manual, "000500");
  EXPECT_EQ(s.manualDigits, 4);
  EXPECT_NE(s.flags & kFlagSharedCheques, 0);
  EXPECT_EQ(Sound(), "");
}

TEST_F(AccountWindow, TheBankNumberIsWrittenInTheCountrysFormOnLeavingIt) {
  const tCountryLocalisation kept = gCountryCode;
  struct Case {
    tCountryLocalisation country;
    const char* typed;
    const char* shown;  // null: refused, left as typed
  };
  // For country 0 the last part is filled to three digits, so 00 becomes 000. Too few parts or a
  // letter is refused, while an empty number is allowed. Country 5 takes free text unchanged.
  const Case cases[] = {{0, "12-3456-7890123-00", "12-3456-7890123-000"}, {0, "12-34", nullptr}, {0, "", ""},
                        {0, "1-2-x-3", nullptr}, {5, "anything at all", "anything at all"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.country) + " " + c.typed);
    gCountryCode = c.country;
    ASSERT_NE(Open("1000"), nullptr);
    // Type answers false when the field refuses to be left, which the table marks with a null
    // text. The field must then still hold what was typed, so the user can correct it.
    EXPECT_EQ(Type(F::kBankNumber, c.typed), c.shown != nullptr);
    EXPECT_EQ(form->GetFieldString(F::kBankNumber), c.shown ? c.shown : c.typed);
  }
  // The loop leaves the global at the last case's country, so the value kept at the start is put
  // back for later tests.
  gCountryCode = kept;
}

// ---- the department group and the header box ----

TEST_F(AccountWindow, CancellingTheQuestionOfNoGroupKeepsTheGroup) {
  ASSERT_NE(Open("1510"), nullptr);
  EXPECT_EQ(form->SelectedMenuItemStr(F::kGroup), "NTH");
  EXPECT_EQ(form->GetPopup(F::kGroup)->MenuItemCount(), 3);  // none, a line, the group
  // The answer is queued before the choice, because the question comes up and is answered inside
  // Choose.
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // Cancel
  Choose(F::kGroup, F::kNoGroupEntry);
  EXPECT_EQ(form->SelectedMenuItemStr(F::kGroup), "NTH");
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown().back().messageText,
            "Are you sure you want to undepartmentalise this account?");
  const std::string before = Everything();
  Type(F::kDescription, "1510 account");
  ASSERT_TRUE(OK());
  EXPECT_EQ(Account("1510").group, "NTH");
  (void)before;
}

TEST_F(AccountWindow, AGroupWithoutDepartmentsIsRefusedWithAlert76) {
  qs_test::AddRecord<CGeneral>(kGeneralFile, [](CGeneral& g) {
    g.ChangePrefix(CGeneral::kGroupPrefix);
    g.WCode(qs_test::P("EMPTY"));
  });
  ASSERT_NE(OpenNew(), nullptr);
  Type(F::kCode, "6500");
  Choose(F::kType, 3);
  ChooseText(F::kGroup, "EMPTY");
  // The refused choice must not stay in the menu: the selection falls back to no group.
  EXPECT_EQ(form->SelectedMenuItem(F::kGroup), F::kNoGroupEntry);
  const platform::AlertSpec& shown = platform::HeadlessAlerts::Instance().Shown().back();
  // The two parts of the alert are joined, so the words are found in either of them.
  EXPECT_NE((shown.messageText + shown.informativeText).find("no departments in it"), std::string::npos);
}

struct HeaderCase {
  const char* code;
  const char* tip;  // null: allowed
};

TEST_F(AccountWindow, TheHeaderBoxsFiveChecksEachRefuseWithTheirTip) {
  // 1: the payables control of a name.
  ChangeByCode<CName>(kNameFile, CName::kCode, "BOLT", [](CName& n) { n.WAccPay(qs_test::P("2000")); });
  // 2: the only GR account; 3: a tax rate's paid account with another GP beside it.
  AddAccountWithLedgers("1310", "CA", "GP");
  // 5: a product's sales account, and a default account of the document.
  for (const char* code : {"4900", "4950", "4990"}) AddAccountWithLedgers(code, "IN", "  ", 0, "3700");
  qs_test::AddRecord<CProduct>(kProductFile, [](CProduct& p) {
    p.SetText(CProduct::kCode, std::string_view("HDR"));
    p.WSalesAcct(qs_test::P("4900"));
  });
  // The default names a department as well, 4950-N1, and must still count as a use of account
  // 4950.
  gGlobals.SetText(6, gtext::kDebtorWriteOff, "4950-N1");
  const HeaderCase cases[] = {
      {"2000", kInUseControlTip}, {"2100", kTooFewOfTypeTip}, {"1300", kInUseControlTip}, {"6000", kBalanceTip},
      {"4900", kControlOrDefaultTip}, {"4950", kControlOrDefaultTip}, {"4990", nullptr},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.code);
    // The tip is a global that would keep the last refusal's text, and an allowed case expects it
    // to be empty.
    gToolTipText.clear();
    ASSERT_NE(Open(c.code), nullptr);
    Check(F::kHeader, true);
    // A refusal must also take the tick back, so the box stays on only for 4990.
    EXPECT_EQ(form->IsSet(F::kHeader), c.tip == nullptr);
    EXPECT_EQ(gToolTipText, c.tip ? c.tip : "");
    // After a refusal the group menu must be as it was: enabled for 6000 and the sales accounts,
    // but disabled for 2000, 2100 and 1300.
    if (c.tip) EXPECT_EQ(Enabled(F::kGroup), std::string(c.code) == "6000" || std::string(c.code)[0] == '4');
  }
  // The last case, 4990, is the allowed one and its window is still open, so this saves a header
  // account. A reordered table would save another account.
  ASSERT_TRUE(OK());
  // The header mark is the top bit of the signed 16-bit flags, so a header account's flags read as
  // negative.
  EXPECT_LT(Account("4990").flags, 0);
  EXPECT_EQ(Sound(), "");
}

// ---- questions the window asks ----

TEST_F(AccountWindow, CodeUsedInRecordAnswersForEachTable) {
  ASSERT_NE(Open("4000"), nullptr);
  ChooseText(F::kCategory, "None");
  struct Case {
    int16_t table;
    const char* code;
    bool used;
  };
  // An account uses its own code, its P&L account, its tax code and its category. The last case
  // asks for 4000 in the names table, so the answer must depend on the table as well as on the
  // code.
  const Case cases[] = {
      {kAccountFile, "4000", true},  {kAccountFile, "3700", true}, {kAccountFile, "6000", false},
      {kGeneralFile, "NTH", false},  {kTaxRateFile, "G", true},    {kTaxRateFile, "E", false},
      {kOffLedgerFile, "Local", true}, {kNameFile, "4000", false},
  };
  for (const Case& c : cases) EXPECT_EQ(form->CodeUsedInRecord(c.table, qs_test::P(c.code)), c.used) << c.table << " " << c.code;
  // A balance-sheet account's P&L account is no use of it.
  Choose(F::kType, 6);
  EXPECT_FALSE(form->CodeUsedInRecord(kAccountFile, qs_test::P("3700")));
  CloseForm();
  ASSERT_NE(Open("1510"), nullptr);
  EXPECT_TRUE(form->CodeUsedInRecord(kGeneralFile, qs_test::P("NTH")));
  // Another window asks through the framework.
  EXPECT_TRUE(CodeUsedInOpenRecord(kAccountFile, qs_test::P("1510"), nullptr));
  // The third argument leaves one window out of the question, so a window can ask whether any
  // other one uses the code.
  EXPECT_FALSE(CodeUsedInOpenRecord(kAccountFile, qs_test::P("1510"), form));
  form->readOnly = 1;
  // A read-only window reports no use, not even of the account's own code.
  EXPECT_FALSE(form->CodeUsedInRecord(kAccountFile, qs_test::P("1510")));
}

TEST_F(AccountWindow, ButtonsFollowValidityTheSelectionAndOnTheFly) {
  ASSERT_NE(OpenNew(), nullptr);
  EXPECT_FALSE(Enabled(F::kOK));  // no code yet
  Type(F::kCode, "6600");
  EXPECT_TRUE(Enabled(F::kOK));
  EXPECT_FALSE(Enabled(F::kPrevious));
  CloseForm();
  // Two existing accounts: Next on the first, Previous on the second.
  CSelection* two = CSelection::New(kAccountFile, "two");
  // The @ lets the search match several accounts, and at least two are needed to have a next
  // record.
  two->Search(kSearchNew, CAccount::kCode, kRelEqual, qs_test::P("6@").data());
  ASSERT_GE(two->RecordsInSelection(), 2);
  two->FirstRecord();
  // Open finds a single account by its code, so the same steps are repeated here with the larger
  // selection. DetectDisposal lets CloseForm tell later whether the window is already gone.
  form = new CAccountForm;
  form->selection = two;
  auto* account = new CAccount;
  account->IRecord(two);
  form->record = account;
  DetectDisposal(form);
  ASSERT_TRUE(form->IForm(F::kForm, two, nullptr));
  EXPECT_TRUE(Enabled(F::kNext));
  EXPECT_FALSE(Enabled(F::kPrevious));
  EXPECT_EQ(form->defaultItem, F::kNext);
  form->ItemHit(F::kNext);
  EXPECT_TRUE(Enabled(F::kPrevious));
  // On the fly the window stays on its one record.
  gOTFAccount = true;
  // Changing the global alone does not touch the buttons; ValidityCheck works them out again. With
  // no record to move to, OK replaces Next as the default.
  form->ValidityCheck();
  EXPECT_FALSE(Enabled(F::kPrevious));
  EXPECT_FALSE(Enabled(F::kNext));
  EXPECT_EQ(form->defaultItem, F::kOK);
}

}  // namespace accountform_test
