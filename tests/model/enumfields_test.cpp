// Payment methods and colour names: fixed texts, the document's own names, pop-up items.
#include "model/records/enumfields.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/text/pstring.h"
#include "model/document/docglobals.h"
#include "schema/schema.h"
#include "support/fail_capture.h"
#include "support/pstr.h"

namespace {

using qs_test::P;

// The document's names, installed for one test.
class WithDocument : public testing::Test {
 protected:
  // The functions under test read the document's names through the global gDocGlobals, so each
  // test points it at the fixture's own copy. TearDown must clear it again, because the copy dies
  // with the fixture and later tests without a document would follow a dangling pointer.
  void SetUp() override { gDocGlobals = &globals; }
  void TearDown() override { gDocGlobals = nullptr; }
  // The table's position in the list below picks the row of colourNames, and number counts from 1
  // because colour 0, None, has no stored name. NameColour(kProductFile, 2, "Crimson") therefore
  // writes colourNames[3][1]. A table outside the list writes nothing, and number must not be 0.
  void NameColour(int16_t table, int16_t number, const char* name) {
    // The order matters: it has to match the rows of colourNames, and the list needs at least
    // kColourTableCount entries for the loop.
    const int16_t tables[] = {kAccountFile, kTransactionFile, kNameFile, kProductFile,
                              kJobFile,     kJobSheetFile,    kAssetFile};
    for (int slot = 0; slot < kColourTableCount; ++slot)
      if (tables[slot] == table) StdToP(name, globals.colourNames[slot][number - 1]);
  }
  tDocGlobals globals;
};

std::string ColourName(int16_t number, int16_t table) {
  Str255 name;
  GetColourName(number, name, table);
  return PToStd(name);
}

std::string EnumText(int16_t table, int16_t field, int16_t value) {
  Str255 text;
  GetEnumerationText(table, field, value, text);
  return PToStd(text);
}

// The same number is tried in both tables: 34 counts for transactions but not for names, and 50
// the other way round. Table and field decide together.
TEST(EnumFields, OnlyThePaymentMethodFieldsAreEnumerated) {
  EXPECT_TRUE(IsEnumField(kTransactionFile, 34));
  EXPECT_TRUE(IsEnumField(kNameFile, 50));
  EXPECT_TRUE(IsEnumField(kNameFile, 88));
  EXPECT_FALSE(IsEnumField(kNameFile, 34));
  EXPECT_FALSE(IsEnumField(kTransactionFile, 50));
  // For a field without an enumeration the text lookups answer mildly, with a null menu or an
  // empty text, whereas the two item conversions treat the call as a program error.
  EXPECT_EQ(GetEnumerationMenuString(kAccountFile, 4), nullptr);
  EXPECT_EQ(EnumText(kAccountFile, 4, 1), "");
  EXPECT_THROW(EnumerationToMenuItem(kAccountFile, 4, 1), qs_test::FailCalled);
  EXPECT_THROW(MenuItemToEnumeration(kAccountFile, 4, 1), qs_test::FailCalled);
}

// Item 1 is None and item 2 the separator, so a method v above 0 sits at item v + 2: method 5 is
// item 7.
TEST(EnumFields, MenuItemsSkipTheSeparatorAfterNone) {
  struct Case {
    int16_t value, item;
  };
  for (Case c : {Case{0, 1}, Case{1, 3}, Case{5, 7}, Case{9, 11}})
    EXPECT_EQ(EnumerationToMenuItem(kNameFile, 50, c.value), c.item) << c.value;
  // The way back is not one to one: the separator, item 2, also reads as 0.
  for (Case c : {Case{0, 1}, Case{0, 2}, Case{1, 3}, Case{5, 7}, Case{9, 11}})
    EXPECT_EQ(MenuItemToEnumeration(kTransactionFile, 34, c.item), c.value) << c.item;
}

// Methods 5 to 9 take their names from payMethodNames, starting at index 0, so index 1 is method
// 6. An entry left empty reads as "Method" and its number.
TEST_F(WithDocument, PaymentMethodTextsUseTheDocumentsNamesOrMethodN) {
  StdToP("Bitcoin", globals.payMethodNames[1]);  // method 6
  struct Case {
    int16_t value;
    const char* text;
  };
  // Value 0 and values outside 1 to 9, here 10 and -1, give an empty text and not "None"; that
  // word appears in the menu alone.
  const Case cases[] = {{0, ""},
                        {1, "Cash"},
                        {2, "Cheque"},
                        {3, "Electronic [Direct Debit]"},
                        {4, "Credit Card"},
                        {5, "Method 5"},
                        {6, "Bitcoin"},
                        {7, "Method 7"},
                        {9, "Method 9"},
                        {10, ""},
                        {-1, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(EnumText(kNameFile, 50, c.value), c.text) << c.value;
    EXPECT_EQ(EnumText(kTransactionFile, 34, c.value), c.text) << c.value;
  }
  // The menu's wording depends on the field: method 3 is plain "Electronic" for transactions but
  // keeps "[Direct Debit]" for field 88 of names, although the single text above is the same for
  // both tables tried. "(-" is the separator that takes up item 2.
  EXPECT_STREQ(GetEnumerationMenuString(kTransactionFile, 34),
               "None;(-;Cash;Cheque;Electronic;Credit Card;Method 5;Bitcoin;Method 7;Method 8;Method 9");
  EXPECT_STREQ(GetEnumerationMenuString(kNameFile, 88),
               "None;(-;Cash;Cheque;Electronic [Direct Debit];Credit Card;Method 5;Bitcoin;Method 7;Method 8;Method 9");
}

TEST(ColourNames, DefaultNamesByNumberAndBack) {
  const char* names[] = {"None", "Orange", "Red", "Magenta", "Cyan", "Blue", "Green", "Brown"};
  for (int16_t n = 0; n < 8; ++n) {
    Str255 name;
    GetDefaultColourName(n, name);
    EXPECT_EQ(PToStd(name), names[n]);
    EXPECT_EQ(GetDefaultColourNumber(P(names[n])), n);
  }
  Str255 name;
  // A number past the last colour, 7, falls back to None.
  GetDefaultColourName(8, name);
  EXPECT_EQ(PToStd(name), "None");
  EXPECT_EQ(GetDefaultColourNumber(P("mAgEnTa")), 3);
  // An unknown name also gives 0, the number of None, so the number cannot tell the two apart.
  // IsGoodDefaultColourName does: it takes an empty text, a name in either case or a number up to
  // 7, and refuses "Purple" and "8".
  EXPECT_EQ(GetDefaultColourNumber(P("Purple")), 0);
  EXPECT_TRUE(IsGoodDefaultColourName(P("")));
  EXPECT_TRUE(IsGoodDefaultColourName(P("brown")));
  EXPECT_TRUE(IsGoodDefaultColourName(P("7")));
  EXPECT_FALSE(IsGoodDefaultColourName(P("8")));
  EXPECT_FALSE(IsGoodDefaultColourName(P("Purple")));
}

TEST(ColourNames, ColourFieldsAreTheSevenTablesFields) {
  for (int16_t table = 0; table < gSchema8.tableCount; ++table) {
    for (int16_t field = 0; field < gSchema8.tables[table].fieldCount; ++field) {
      // The field's name alone is not enough; its table must also be one that FileHasColourField
      // reports.
      bool named = PToStd(gSchema8.tables[table].fields[field].name) == "Colour" && FileHasColourField(table) > 0;
      EXPECT_EQ(IsColourField(table, field), named) << table << "." << field;
    }
  }
}

TEST_F(WithDocument, EachTableNamesItsOwnColours) {
  NameColour(kProductFile, 2, "Crimson");
  NameColour(kTransactionFile, 4, "Overdue");
  struct Case {
    const char* name;
    int16_t table;
    int16_t number;  // GetColourNumber
    bool good;       // IsGoodColourName
  };
  // Number and validity are separate answers. "9" is read as 9 without a range check and refused
  // by the validity test, while "crimson" for accounts gives 0 and is refused, since the name
  // belongs to products.
  const Case cases[] = {
      {"Crimson", kProductFile, 2, true},
      {"CRIMSON", kProductFile, 2, true},
      {"crimson", kAccountFile, 0, false},
      {"Red", kAccountFile, 2, true},
      {"Red", kProductFile, 2, false},  // renamed for products; the default name still reads
      {"overdue", kTransactionFile, 4, true},
      {"overdue", kDetailFile, 4, true},  // detail lines use the transaction names
      {"Overdue", kNameFile, 0, false},
      {"9", kAccountFile, 9, false},
      {"7", kAccountFile, 7, true},
      {"", kAccountFile, 0, true},
      {"none", kJobFile, 0, true},
      {"Red", kLedgerFile, 2, false},  // a table without colours
      {"", kLedgerFile, 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetColourNumber(P(c.name), c.table), c.number) << c.name << " in " << c.table;
    EXPECT_EQ(IsGoodColourName(P(c.name), c.table), c.good) << c.name << " in " << c.table;
  }
  EXPECT_EQ(ColourName(2, kProductFile), "Crimson");
  EXPECT_EQ(ColourName(2, kAccountFile), "Red");
  EXPECT_EQ(ColourName(4, kTransactionFile), "Overdue");
  // Detail lines borrow the transaction names when a name is turned into a number, but not when a
  // number is turned into a name, so 4 reads as None here.
  EXPECT_EQ(ColourName(4, kDetailFile), "None");
  EXPECT_EQ(ColourName(3, kLedgerFile), "None");
  EXPECT_EQ(ColourName(0, kProductFile), "None");
  EXPECT_EQ(ColourName(8, kProductFile), "None");
}

TEST_F(WithDocument, StoredNamesAreCutToNineBytesOnACharacterBoundary) {
  // The nine letters are followed by a two-byte character, eleven bytes in all. The nine kept end
  // just before that character.
  StdToP("Aquamarin\xC3\xA9", globals.colourNames[0][0]);  // longer than a name may be
  EXPECT_EQ(ColourName(1, kAccountFile), "Aquamarin");
}

TEST_F(WithDocument, ColourNameArraysHoldTheDefaultsOrTheTablesNames) {
  // With -1 the default names come back, one every kColourNameBytes bytes, with None in the first
  // place.
  unsigned char* defaults = GetColourNamesArray(-1);
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(PToStd(defaults), "None");
  EXPECT_EQ(PToStd(defaults + 7 * kColourNameBytes), "Brown");
  // The document set-up copies the default names into each table's names.
  unsigned char* accounts = GetColourNamesArray(kAccountFile);
  ASSERT_NE(accounts, nullptr);
  // A table's own array has no place for None, so every name moves down by one: Green, colour 6,
  // is copied from place 6 to place 5.
  for (int n = 1; n <= 7; ++n)
    CopyPString(defaults + n * kColourNameBytes, accounts + (n - 1) * kColourNameBytes);
  EXPECT_EQ(ColourName(6, kAccountFile), "Green");
  // Detail lines share the very array of the transactions, so a change through one shows in the
  // other.
  EXPECT_EQ(GetColourNamesArray(kDetailFile), GetColourNamesArray(kTransactionFile));
  EXPECT_EQ(GetColourNamesArray(kLedgerFile), nullptr);
  // Without a document there is no table array to return, yet the name lookup still answers from
  // the defaults.
  gDocGlobals = nullptr;
  EXPECT_EQ(GetColourNamesArray(kAccountFile), nullptr);
  EXPECT_EQ(ColourName(6, kAccountFile), "Green");
}

}  // namespace
