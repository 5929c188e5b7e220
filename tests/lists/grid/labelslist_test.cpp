// The Preferences' label lists: which rows each list has, where each label is kept in the
// document globals and how the typed labels go back, on a copy of the globals.
#include "lists/grid/labelslist.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/document/globals.h"
#include "foundation/country.h"
#include "foundation/pstring.h"
#include "schema/schema.h"

namespace labelslist_test {

std::string Text(const CGlobal& g, tGlobalText place) {
  Str255 text;
  g.Text(6, place, text);
  return PToStd(text);
}

class LabelRowsTest : public testing::Test {
 protected:
  void SetUp() override { ischema(gSchema8); }
  CGlobal globals;
};

TEST_F(LabelRowsTest, ElevenTransactionFieldsWithTheirLengthsInStoredOrder) {
  globals.SetText(6, gtext::kProductDeptName, "Rep");
  globals.SetText(6, tGlobalText{348, 16}, "Region");     // user1Name
  globals.SetText(6, tGlobalText{1866, 16}, "Eighth");    // user8Name
  globals.SetText(6, tGlobalText{396, 16}, "Cost centre"); // analysisName
  globals.SetText(6, tGlobalText{412, 16}, "Marker");     // flagName
  auto rows = LabelRows(kFieldLabels, globals);
  ASSERT_EQ(rows.size(), size_t(kFieldLabelRows));
  const char* names[] = {"Salesperson", "User1", "User2", "User3", "User4", "User5",
                         "User6",       "User7", "User8", "Flag",  "Analysis"};
  const std::string table = PToStd(gSchema8.tables[kTransactionFile].name);
  for (int n = 0; n < kFieldLabelRows; ++n) {
    EXPECT_EQ(rows[n].name, table + "." + names[n]);
    EXPECT_EQ(rows[n].length, n == 0 ? 19 : 15);
    EXPECT_TRUE(rows[n].editable);
  }
  EXPECT_EQ(rows[0].label, "Rep");
  EXPECT_EQ(rows[1].label, "Region");
  EXPECT_EQ(rows[8].label, "Eighth");
  EXPECT_EQ(rows[9].label, "Marker");
  EXPECT_EQ(rows[10].label, "Cost centre");

  std::vector<std::string> typed;
  for (const tLabelRow& row : rows) typed.push_back(row.label);
  typed[4] = "Fourth";
  typed[0] = std::string(25, 's');  // longer than the field allows
  StoreLabels(kFieldLabels, typed, globals);
  EXPECT_EQ(Text(globals, tGlobalText{1802, 16}), "Fourth");
  EXPECT_EQ(Text(globals, gtext::kProductDeptName), std::string(19, 's'));
  EXPECT_EQ(Text(globals, tGlobalText{396, 16}), "Cost centre");
}

TEST_F(LabelRowsTest, NinePaymentMethodsTheFirstFourFixed) {
  globals.SetText(6, gtext::kPayMethod5, "Voucher");
  auto rows = LabelRows(kPaymentMethodLabels, globals);
  ASSERT_EQ(rows.size(), size_t(kPaymentMethodRows));
  EXPECT_EQ(rows[0].label, "Cash");
  EXPECT_EQ(rows[1].label, PToStd(gCheque));
  EXPECT_EQ(rows[3].name, "Credit Card");
  EXPECT_EQ(rows[4].name, "Method 5");
  EXPECT_EQ(rows[8].name, "Method 9");
  EXPECT_EQ(rows[4].label, "Voucher");
  for (int n = 0; n < kPaymentMethodRows; ++n) {
    EXPECT_EQ(rows[n].editable, n >= 4);
    EXPECT_EQ(rows[n].length, 11);
  }
  std::vector<std::string> typed = {"Changed", "x", "x", "x", "Voucher", "", "", "Barter", "Crypto"};
  StoreLabels(kPaymentMethodLabels, typed, globals);
  EXPECT_EQ(Text(globals, gtext::kPayMethod5), "Voucher");
  EXPECT_EQ(Text(globals, tGlobalText{1008, 12}), "Crypto");  // method 9
  EXPECT_EQ(Text(globals, tGlobalText{996, 12}), "Barter");
  EXPECT_EQ(LabelRows(kPaymentMethodLabels, globals)[0].label, "Cash");  // fixed rows stay
}

TEST_F(LabelRowsTest, SixteenNumberedRolesStoredJoinedWithoutTheirSeparator) {
  globals.SetText(6, gtext::kContactRoles, "Payables;Receivables;CEO");
  auto rows = LabelRows(kNumberedLabels, globals);
  ASSERT_EQ(rows.size(), size_t(kRoleRows));
  EXPECT_EQ(rows[0].name, "1");
  EXPECT_EQ(rows[15].name, "16");
  EXPECT_EQ(rows[2].label, "CEO");
  EXPECT_EQ(rows[3].label, "");
  EXPECT_EQ(rows[0].length, 15);

  std::vector<std::string> typed;
  for (const tLabelRow& row : rows) typed.push_back(row.label);
  typed[1] = "Rec;eivables";   // a ";" would split the role in two
  typed[3] = "Tab\there";      // a control byte would void the list when the document opens
  typed[15] = "Sixteenth role name";
  StoreLabels(kNumberedLabels, typed, globals);
  EXPECT_EQ(Text(globals, gtext::kContactRoles), "Payables;Rec eivables;CEO;Tab here;;;;;;;;;;;;Sixteenth role ");
  auto again = LabelRows(kNumberedLabels, globals);
  EXPECT_EQ(again[1].label, "Rec eivables");
  EXPECT_EQ(again[15].label, "Sixteenth role ");

  // Sixteen full names fit the stored field.
  std::vector<std::string> full(kRoleRows, std::string(20, 'r'));
  StoreLabels(kNumberedLabels, full, globals);
  for (const tLabelRow& row : LabelRows(kNumberedLabels, globals)) EXPECT_EQ(row.label, std::string(15, 'r'));
}

TEST_F(LabelRowsTest, PreferencesItemsNameTheirKinds) {
  EXPECT_EQ(LabelKindOfItem(152), kFieldLabels);
  EXPECT_EQ(LabelKindOfItem(154), kPaymentMethodLabels);
  EXPECT_EQ(LabelKindOfItem(183), kNumberedLabels);
  EXPECT_EQ(LabelKindOfItem(153), -1);
}

}  // namespace labelslist_test
