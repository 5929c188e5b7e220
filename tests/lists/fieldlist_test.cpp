// Field lists from the schema: the numbering a picker reads back (plain, 0x4000 added,
// negated), hidden fields only in debug mode, credentials never, names qualified by table
// or prefix, the detail line's computed amounts with and without the second tax, and the
// sort within sections.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/core/country.h"
#include "foundation/core/fail.h"
#include "foundation/text/pstring.h"
#include "lists/fieldlist.h"
#include "schema/schema.h"

namespace qs_test {
namespace {

using FieldItems = std::vector<std::pair<std::string, int32_t>>;

// Copies the rows in list order as name and number pairs, so that a whole list can be compared at
// once. Rows count from 1.
FieldItems FieldListItems(const CFieldList& list) {
  FieldItems items;
  for (int32_t n = 1; n <= list.Count(); ++n) items.emplace_back(list.Text(n), list.GetNumber(n));
  return items;
}

class FieldList : public ::testing::Test {
 protected:
  void SetUp() override {
    ischema(gSchema8);
    list = new CFieldList;
    list->IFieldList();
  }
  void TearDown() override {
    list->Dispose();
    gGodMode = false;
    // A test may point this global at settings on its own stack, which are gone by now, so it must
    // not stay set.
    gDocCountrySettings = nullptr;
  }
  FieldItems Items() { return FieldListItems(*list); }
  // The schema calls add to whatever the list already holds, so a new list is needed before each
  // independent case.
  void Reset() {
    list->Dispose();
    list = new CFieldList;
    list->IFieldList();
  }
  CFieldList* list = nullptr;
};

TEST_F(FieldList, SchemaListsNumberFieldsByTheirMarkingAndLeaveCredentialsOut) {
  // Login: Slot (0) and FREE (3) are hidden, Password (6) is a credential.
  const FieldItems plain = {{"SequenceNumber", 1}, {"LastModifiedTime", 2}, {"Initials", 4}, {"Name", 5},
                            {"SecurityLevel", 7}};
  // The numbers are the schema's own and not row positions. Hidden fields therefore leave gaps: 2
  // is followed by 4, and 5 by 7.
  list->GetSchemaFieldList(kLoginFile);
  FieldItems got = Items();
  ASSERT_GE(got.size(), plain.size());
  EXPECT_EQ(FieldItems(got.begin(), got.begin() + 5), plain);
  for (const auto& [name, number] : got) EXPECT_NE(name, "Password");

  Reset();
  // The marking shares one argument with the table number. Field 1 then reads back as 0x4000 + 1 =
  // 0x4001.
  list->GetSchemaFieldList(CFieldList::kMarkOffset | kLoginFile);
  got = Items();
  EXPECT_EQ(got[0], (std::pair<std::string, int32_t>{"SequenceNumber", 0x4001}));
  EXPECT_EQ(got[2], (std::pair<std::string, int32_t>{"Initials", 0x4004}));

  Reset();
  list->GetSchemaFieldList(CFieldList::kMarkNegated | kLoginFile);
  got = Items();
  // From field 4 on only.
  EXPECT_EQ(got[0], (std::pair<std::string, int32_t>{"Initials", -4}));
  EXPECT_EQ(got[1], (std::pair<std::string, int32_t>{"Name", -5}));
  for (const auto& [name, number] : got) EXPECT_NE(name, "Password");

  // Tables the schema lacks add nothing.
  Reset();
  // Tables count from 0, so the table count itself is the first number out of range. In -1 every
  // bit is set, the marking bits included, and it must still add nothing.
  list->GetSchemaFieldList(gSchema8.tableCount);
  list->GetSchemaFieldList(-1);
  list->GetSchemaFieldList(CFieldList::kMarkOffset | 0x7FFF);
  EXPECT_EQ(list->Count(), 0);
}

TEST_F(FieldList, HiddenFieldsAppearOnlyInDebugMode) {
  for (bool debug : {false, true}) {
    Reset();
    // The flag has to be set before the list is filled, because it decides which fields are added.
    gGodMode = debug;
    list->GetSchemaFieldList(kLoginFile);
    Str255 name;
    CopyCtoPstr("FREE", name, 255);
    // FindString gives the row from 1, or -1 when the name is absent, so a positive result means
    // found.
    EXPECT_EQ(list->FindString(name) > 0, debug) << debug;
    CopyCtoPstr("Slot", name, 255);
    EXPECT_EQ(list->FindString(name) > 0, debug) << debug;
    // A credential stays out even then.
    CopyCtoPstr("Password", name, 255);
    EXPECT_EQ(list->FindString(name), -1) << debug;
  }
}

TEST_F(FieldList, PrefixedListsQualifyNamesAndAlwaysLeaveHiddenFieldsOut) {
  // Debug mode would show hidden fields in a plain list. With it on, the absence of FREE below
  // shows that prefixed lists ignore the mode.
  gGodMode = true;
  Str255 prefix;
  CopyCtoPstr("Line", prefix, 255);
  struct Case {
    int16_t table;
    bool prefixed;
    std::pair<std::string, int32_t> first;
  } cases[] = {
      {kLoginFile, false, {"Login.SequenceNumber", 1}},
      {kLoginFile, true, {"Line.SequenceNumber", 1}},
      // Detail names hold their table already; a prefix replaces it.
      {kDetailFile, false, {"Detail.SequenceNumber", 1}},
      {kDetailFile, true, {"Line.SequenceNumber", 1}},
  };
  for (const Case& c : cases) {
    Reset();
    // A null prefix means the names are qualified by their table.
    list->GetSchemaFieldListPrefixed(c.table, c.prefixed ? prefix : nullptr);
    FieldItems got = Items();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], c.first) << c.table << c.prefixed;
    for (const auto& [name, number] : got) {
      // Names are qualified here, so the search looks for the word anywhere in the name and not
      // for an exact match.
      EXPECT_EQ(name.find("FREE"), std::string::npos) << name;
      EXPECT_EQ(name.find("Password"), std::string::npos) << name;
    }
  }
}

// The amounts are asked for with a special value in place of a table number. Both tax rows carry
// the number 11, so the number alone does not tell them apart.
TEST_F(FieldList, DetailAmountsOfferTheTaxTiersOnlyWithTheSecondTax) {
  tCountrySettings settings;
  gDocCountrySettings = &settings;
  Str255 prefix;
  CopyCtoPstr("Line", prefix, 255);
  struct Case {
    bool twoTiers;
    bool prefixed;
    FieldItems items;
  } cases[] = {
      {false, false, {{"Detail.Net", 12}}},
      {true, false, {{"Detail.Net", 12}, {"Detail.Tax1Amt", 11}, {"Detail.Tax2Amt", 11}}},
      {true, true, {{"Line.Net", 12}, {"Line.Tax1Amt", 11}, {"Line.Tax2Amt", 11}}},
  };
  for (const Case& c : cases) {
    Reset();
    // The global points at this object, so changing the flag here is enough for the next call to
    // see it.
    settings.twoTierTax = c.twoTiers;
    list->GetSchemaFieldListPrefixed(CFieldList::kDetailAmounts, c.prefixed ? prefix : nullptr);
    EXPECT_EQ(Items(), c.items);
  }
  // No document: one tier.
  Reset();
  gDocCountrySettings = nullptr;
  list->GetSchemaFieldListPrefixed(CFieldList::kDetailAmounts, nullptr);
  EXPECT_EQ(Items(), (FieldItems{{"Detail.Net", 12}}));
}

TEST_F(FieldList, SortSectionsSortsBetweenSeparatorsAndKeepsThem) {
  Str255 name;
  // Three separators make four sections, one of them empty. Each is sorted without regard to case,
  // so "alpha" comes before "Beta", and no name crosses a separator: "A" stays in the last
  // section. The two adjacent separators both remain.
  for (const char* text : {"pear", "Apple", "(-", "zeta", "Beta", "alpha", "(-", "(-", "b", "A"}) {
    CopyCtoPstr(text, name, 255);
    list->AddString(name);
  }
  list->SortSections();
  FieldItems got = Items();
  std::vector<std::string> names;
  for (const auto& [n, number] : got) {
    names.push_back(n);
    // Strings added without a field number read back as 0, before and after sorting.
    EXPECT_EQ(number, 0);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Apple", "pear", "(-", "alpha", "Beta", "zeta", "(-", "(-", "A", "b"}));
}

}  // namespace
}  // namespace qs_test
