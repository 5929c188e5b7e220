// The auto-allocation rule record: a new rule's share, the flags' mask, and the division of
// an amount over the rule's accounts, as a table of rules and the parts each gives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "model/business/servicerecords.h"

namespace {

// Every test here starts from one rule that New() has filled and that SetUp has given the accounts
// 100, 200, 300 and 400. The tests write flags and shares to it, call SplitThisAmount and compare
// the returned parts by position, so the order of the parts counts as well as their amounts. Flags
// go in through a mask followed by the new values. The table test reuses the same rule for all its
// cases and therefore rewrites the flags and the three shares each time.
class SplitRule : public ::testing::Test {
 protected:
  void SetUp() override {
    rule = new CSplit;
    rule->IRecord(nullptr);
    rule->New();
    const char* codes[] = {"100", "200", "300", "400"};
    // Accounts are numbered from 1 and the array from 0, so codes needs at least kAccountCount
    // entries.
    for (int n = 1; n <= CSplit::kAccountCount; ++n) {
      Str255 code;
      StdToP(codes[n - 1], code);
      rule->WSplitAcct(n, code);
    }
  }
  void TearDown() override { rule->Dispose(); }

  CSplit* rule = nullptr;
};

TEST_F(SplitRule, NewRuleGivesTheFirstAccountEverything) {
  EXPECT_DOUBLE_EQ(rule->RSplitPercent(), 100);
  // A share of 100 percent leaves no remainder, so no part for account 200 follows. With
  // kAlwaysSecond the table below expects one of 0.
  const std::vector<tSplitPart> parts = rule->SplitThisAmount(123.45);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].account, "100");
  EXPECT_DOUBLE_EQ(parts[0].amount, 123.45);
  EXPECT_FALSE(parts[0].skip);
}

TEST_F(SplitRule, SetFlagsChangesOnlyTheMaskedBits) {
  rule->SetFlags(-1, CSplit::kContains | CSplit::kSkip);
  // The mask covers kSkip and kFormula but the value holds just kFormula, so kSkip is cleared,
  // kFormula is set and kContains stays.
  rule->SetFlags(CSplit::kSkip | CSplit::kFormula, CSplit::kFormula);
  EXPECT_EQ(rule->RFlags(), CSplit::kContains | CSplit::kFormula);
  EXPECT_TRUE(rule->TestFlags(CSplit::kFormula));
  EXPECT_FALSE(rule->TestFlags(CSplit::kSkip));
}

TEST_F(SplitRule, DividesAnAmountByItsShares) {
  struct Case {
    const char* what;
    int32_t flags;
    double first, second, third, amount;
    std::vector<double> parts;
    std::vector<std::string> accounts;
  };
  // The last account in use takes what the earlier shares leave. 33.333 percent of 100 is rounded
  // to 33.33 and leaves 66.67. Shares of 60 and 70 percent give 60, then the 40 that remain, then
  // 0. A fixed 500 after 10 and 5 is cut to 85.
  const Case cases[] = {
      {"a third, the rest to the second", 0, 33.333, 0, 0, 100, {33.33, 66.67}, {"100", "200"}},
      {"fixed first above the amount", CSplit::kFixedFirst, 250, 0, 0, 100, {100, 0}, {"100", "200"}},
      {"fixed first below the amount", CSplit::kFixedFirst, 250, 0, 0, 400, {250, 150}, {"100", "200"}},
      {"whole amount, second always", CSplit::kAlwaysSecond, 100, 0, 0, 80, {80, 0}, {"100", "200"}},
      {"three lines", CSplit::kAlwaysSecond | CSplit::kExtraLineA, 50, 30, 0, 200, {100, 60, 40},
       {"100", "200", "300"}},
      {"the other extra line", CSplit::kExtraLineB, 50, 0, 0, 200, {100, 0, 100}, {"100", "200", "300"}},
      {"four lines", CSplit::kExtraLineA | CSplit::kExtraLineB, 25, 25, 25, 100, {25, 25, 25, 25},
       {"100", "200", "300", "400"}},
      {"second share cut to what remains", CSplit::kExtraLineA, 60, 70, 0, 100, {60, 40, 0}, {"100", "200", "300"}},
      {"fixed second and third", CSplit::kExtraLineA | CSplit::kExtraLineB | CSplit::kFixedSecond | CSplit::kFixedThird,
       10, 5, 500, 100, {10, 5, 85, 0}, {"100", "200", "300", "400"}},
      {"a payment out splits the same way", CSplit::kFixedFirst, 30, 0, 0, -100, {-30, -70}, {"100", "200"}},
  };
  for (const Case& c : cases) {
    // The mask of -1 replaces the whole set, so no flag of the previous case survives.
    rule->SetFlags(-1, c.flags);
    rule->WSplitPercent(c.first);
    rule->WSplitAmt2(c.second);
    rule->WSplitAmt3(c.third);
    const std::vector<tSplitPart> parts = rule->SplitThisAmount(c.amount);
    ASSERT_EQ(parts.size(), c.parts.size()) << c.what;
    double total = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
      EXPECT_NEAR(parts[i].amount, c.parts[i], 1e-9) << c.what << " part " << i;
      EXPECT_EQ(parts[i].account, c.accounts[i]) << c.what << " part " << i;
      EXPECT_FALSE(parts[i].skip) << c.what;
      total += parts[i].amount;
    }
    // Rounding must not lose or create money: the parts have to add up to the amount.
    EXPECT_NEAR(total, c.amount, 1e-9) << c.what;
  }
}

TEST_F(SplitRule, SkipRuleGivesOneMarkedPartWhateverItsShares) {
  // Without kSkip these flags would give three parts, as in the table above; kSkip overrides them.
  rule->SetFlags(-1, CSplit::kSkip | CSplit::kAlwaysSecond | CSplit::kExtraLineA);
  rule->WSplitPercent(40);
  rule->WSplitAmt2(30);
  const std::vector<tSplitPart> parts = rule->SplitThisAmount(100);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_TRUE(parts[0].skip);
  EXPECT_EQ(parts[0].account, "100");
}

}  // namespace
