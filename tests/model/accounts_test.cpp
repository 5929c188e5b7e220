// Account and general records on their own: defaults, field checks, general-code
// prefixes, account types and the splitting of account-department codes.
#include "model/ledgers/accounts.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/core/country.h"
#include "foundation/core/fail.h"
#include "foundation/text/pstring.h"
#include "model/document/docglobals.h"
#include "support/pstr.h"

namespace {

using qs_test::P;

// Keeps a detached record, made with a null selection so that no document is needed, and gives it
// up through Dispose rather than delete when the test ends.
template <class T>
struct Made {
  Made() {
    record = new T;
    record->IRecord(nullptr);
  }
  ~Made() { record->Dispose(); }
  T* operator->() const { return record; }
  T* record;
};

std::string Text(const CRecord& record, int16_t field) {
  Str255 text;
  record.GetText(field, text);
  return PToStd(text);
}

// Unpacks a two-letter code, so that a failed check prints letters rather than a number.
std::string TwoLetters(uint16_t code) {
  Str255 text;
  Type2Str(code, text);
  return PToStd(text);
}

TEST(Account, NewAccountIsAnOrdinaryExpenseTaxedG) {
  Made<CAccount> account;
  account->SetText(CAccount::kGroup, std::string_view("SALES"));
  account->New();
  EXPECT_TRUE(account->IsNew());
  // An account with no system type reads as two spaces, not as an empty string, so a test for "no
  // system type" must not look for an empty text.
  EXPECT_EQ(TwoLetters(account->RSystem()), "  ");
  EXPECT_EQ(TwoLetters(account->RType()), "EX");
  EXPECT_EQ(Text(*account.record, CAccount::kTaxCode), "G");
  EXPECT_FALSE(account->IsDepartmentalised());
  // The stamp depends on when the test runs, so the check asks only that New has filled it in.
  EXPECT_GT(account->GetStamp(CAccount::kCreated), 0u);
}

TEST(Account, TaxCodeReadsAsStarWhileTaxProcessingIsSuppressed) {
  Made<CAccount> account;
  account->New();
  tDocGlobals globals;
  globals.gstProcessingSuppressed = true;
  // The pointer is to a local, so it has to be cleared again before the test returns.
  gDocGlobals = &globals;
  Str255 text;
  account->RGstType(text);
  EXPECT_EQ(PToStd(text), "*");
  account->Fetch(CAccount::kTaxCode, text);
  EXPECT_EQ(PToStd(text), "*");
  // Clearing the globals is also part of the test. With none set the same record reads "G" again,
  // so the star is put in on reading and the stored code was never changed.
  gDocGlobals = nullptr;
  account->Fetch(CAccount::kTaxCode, text);
  EXPECT_EQ(PToStd(text), "G");
}

TEST(Account, FieldChecksOfColourAndEBITDA) {
  Made<CAccount> account;
  account->New();
  struct Case {
    int16_t field;
    const char* proposed;
    bool allowed;
  };
  // A colour is accepted by name or by number. EBITDA takes an empty text or exactly one of I, T
  // and D, so "ID" fails although both letters are allowed singly. The description is refused here
  // whatever its text looks like.
  const Case cases[] = {
      {CAccount::kColour, "Blue", true},  {CAccount::kColour, "Purple", false},
      {CAccount::kColour, "3", true},     {CAccount::kEBITDA, "", true},
      {CAccount::kEBITDA, "I", true},     {CAccount::kEBITDA, "T", true},
      {CAccount::kEBITDA, "D", true},     {CAccount::kEBITDA, "X", false},
      {CAccount::kEBITDA, "ID", false},   {CAccount::kDescription, "Anything", false},
  };
  for (const Case& c : cases) {
    P proposed(c.proposed);
    EXPECT_EQ(account->TestMutability(c.field, proposed), c.allowed) << c.field << " " << c.proposed;
  }
}

TEST(Account, TaxCodeOfASystemAccountNeverChanges) {
  Made<CAccount> account;
  account->New();
  account->WSystem(TwoLetterCode("BK"));
  P proposed("g");
  // The refusal must hold even with this switch on. The switch is global, so it is turned off
  // again below, and EXPECT rather than ASSERT lets the test reach that line after a failed check.
  gGodMode = true;
  EXPECT_FALSE(account->TestMutability(CAccount::kTaxCode, proposed));
  gGodMode = false;
}

TEST(Account, FlagsAndLongComment) {
  Made<CAccount> account;
  account->New();
  // 0x8000 is the sign bit of the 16-bit flags field, so with it set the field reads as a negative
  // number. Code that tests flags has to mask them and not ask whether the value is above zero.
  account->SetFlags(int16_t(0x8000), true);
  EXPECT_TRUE(account->TestFlags(int16_t(0x8000)));
  EXPECT_LT(account->GetShort(CAccount::kFlags), 0);
  account->SetFlags(int16_t(0x8000), false);
  EXPECT_EQ(account->GetShort(CAccount::kFlags), 0);
  // A long comment is cut without an error: of 1500 characters the first 1020 are kept.
  std::string comment(1500, 'c');
  account->WLongComment(comment);
  EXPECT_EQ(account->RLongComment(), std::string(1020, 'c'));
}

TEST(General, CodesAreStoredBehindTheObjectsPrefix) {
  Made<CGeneral> general;
  general->ChangePrefix(CGeneral::kCategoryPrefix);
  // The stored code holds eight characters with the prefix, so seven are left for the caller:
  // "ABCDEFGHIJ" is kept as "C" and "ABCDEFG". RCode and Fetch both take the prefix off again.
  general->WCode(P("ABCDEFGHIJ"));
  EXPECT_EQ(Text(*general.record, CGeneral::kCode), "CABCDEFG");
  Str255 code;
  general->RCode(code);
  EXPECT_EQ(PToStd(code), "ABCDEFG");
  general->Fetch(CGeneral::kCode, code);
  EXPECT_EQ(PToStd(code), "ABCDEFG");
  general->ChangePrefix(CGeneral::kYearPrefix);
  // Stash adds the current prefix just as WCode does, and RRawCode is the reader that leaves it
  // on.
  general->Stash(CGeneral::kCode, P("2025"));
  general->RRawCode(code);
  EXPECT_EQ(PToStd(code), "Y2025");
  StdToP("X1", code);
  // Prefix works on the caller's string in place and does not touch the record.
  general->Prefix(code);
  EXPECT_EQ(PToStd(code), "YX1");
  general->WLong(-7);
  EXPECT_EQ(general->RLong(), -7);
}

TEST(AccountTypes, NamesAndTheBalanceSheetTypesOfSystemTypes) {
  // The names of GP and GR are built from this global, so a name other than GST shows that it is
  // looked up and not fixed.
  StdToP("VAT", gTaxName);
  struct Case {
    const char* code;
    const char* name;
    const char* systemCountsAs;
  };
  // An empty last column means that SystemAccountType gives 0, as it does for types that are not
  // system types. SA and CS have no name of their own.
  const Case cases[] = {
      {"AP", "Accounts Payable", "CL"}, {"AR", "Accounts Receivable", "CA"}, {"BK", "Bank", "CA"},
      {"CA", "Current Asset", ""},      {"CL", "Current Liability", ""},     {"EX", "Expense", ""},
      {"FA", "Fixed Asset", ""},        {"GP", "VAT Paid", "CA"},            {"GR", "VAT Received", "CL"},
      {"IN", "Income", ""},             {"PL", "Profit & Loss", "SF"},       {"SF", "Shareholders' Funds", ""},
      {"TA", "Term Asset", ""},         {"TL", "Term Liability", ""},        {"SA", "unchanged", ""},
      {"CS", "unchanged", ""},
  };
  for (const Case& c : cases) {
    uint16_t code = Str2Type(P(c.code));
    Str255 name;
    // The name is filled beforehand because AccountTypeName leaves its output alone for a code it
    // does not know. Callers must therefore give it a sensible starting value.
    StdToP("unchanged", name);
    AccountTypeName(code, name);
    EXPECT_EQ(PToStd(name), c.name) << c.code;
    uint16_t type = SystemAccountType(code);
    EXPECT_EQ(type == 0 ? std::string() : TwoLetters(type), c.systemCountsAs) << c.code;
  }
  StdToP("GST", gTaxName);
}

TEST(AccountCodes, AccountAndDepartmentParts) {
  struct Case {
    const char* code;
    const char* account;
    const char* dept;
  };
  // With a dash among the first seven characters the code splits there. Without one the account is
  // bytes 1 to 7, the department starts at byte 9, and byte 8 belongs to neither: "1234567XABCD"
  // loses its X. A department holds five characters at most, so WELLINGTON becomes WELLI.
  const Case cases[] = {
      {"", "", ""},
      {"1000", "1000", ""},
      {"1000-WEL", "1000", "WEL"},
      {"1000-WELLINGTON", "1000", "WELLI"},
      {"-WEL", "", "WEL"},
      {"12345678-AB", "1234567", "-AB"},  // no "-" among the first 7: the department from byte 9
      {"1234567XABCD", "1234567", "ABCD"},
      {"ABCDEFGHIJKL", "ABCDEFG", "IJKL"},
      {"1000-", "1000", ""},
      {"1000-@", "1000", "@"},
  };
  for (const Case& c : cases) {
    Str255 account, dept;
    ExtractAccount(P(c.code), account);
    ExtractDept(P(c.code), dept);
    EXPECT_EQ(PToStd(account), c.account) << c.code;
    EXPECT_EQ(PToStd(dept), c.dept) << c.code;
  }
}

TEST(AccountCodes, LinkedAccountIgnoresLetterCase) {
  // With no document globals there is no linked account to compare with, and the answer is false
  // rather than a failure.
  EXPECT_FALSE(IsLinkedPrefAcct(P("ABC")));
  tDocGlobals globals;
  StdToP("abc", globals.linkedAccount);
  gDocGlobals = &globals;
  EXPECT_TRUE(IsLinkedPrefAcct(P("ABC")));
  EXPECT_FALSE(IsLinkedPrefAcct(P("ABD")));
  EXPECT_FALSE(IsLinkedPrefAcct(P("")));
  gDocGlobals = nullptr;
}

}  // namespace
