// The auto-allocation rules in the real program: the rules a document file holds, read after
// the program quit, and a rule window drawn but for its blinking caret.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "gui/transactions/trnform_program.h"
#include "model/business/servicerecords.h"
#include "posting/oracles.h"
#include "schema/schema.h"

namespace qs_program {
namespace autosplits_program {

constexpr char kNavigator[] = "^Generated Books$";
constexpr char kRulesWindow[] = "^Auto-Allocation Rules$";
constexpr char kRuleWindow[] = "^\\*?Auto-Allocation Rule$";
// The navigator's Lists menu and its Auto-splits item, from the window's top left.
constexpr int kAutoSplitsItemY = 165;
// The rules list: its first row and its toolbar's New tool, in the window's content.
constexpr int kRulesFirstRowY = 87;
constexpr int kRulesNewX = 206, kRulesNewY = 30;

struct StoredRule {
  std::string match, account1, account2;
  double percent = 0, amount2 = 0;
  int32_t flags = 0;
};

class RulesProgram : public trnform_program::TrnFormProgram {
 protected:
  // Drawn, a text field's blinking caret aside: two looks a moment apart differ in no more
  // than a caret's column of pixels.
  static bool SettledButForCaret(const std::string& window) {
    constexpr size_t kCaretBytes = 3 * 24;
    std::string last = WindowPixels(window);
    return SpinUntil(
        [&] {
          g_usleep(150'000);
          std::string now = WindowPixels(window);
          size_t differing = 0;
          if (now.size() == last.size())
            for (size_t i = 0; i < now.size() && differing <= kCaretBytes; ++i) differing += now[i] != last[i];
          const bool settled = !now.empty() && now.size() == last.size() && differing <= kCaretBytes;
          last = std::move(now);
          return settled;
        },
        10);
  }

  // The document's rules in record order, its books checked.
  std::vector<StoredRule> StoredRules(const std::string& document) {
    std::vector<StoredRule> rules;
    ReadStored(document, [&] {
      qs_test::Walk<CSplit>(kAutoSplitFile, [&](CSplit& rule, CSelection&) {
        StoredRule r;
        Str255 text;
        rule.RSplitMatch(text);
        r.match = PToStd(text);
        rule.RSplitAcct1(text);
        r.account1 = PToStd(text);
        rule.RSplitAcct2(text);
        r.account2 = PToStd(text);
        r.percent = rule.RSplitPercent();
        r.amount2 = rule.RSplitAmt2();
        r.flags = rule.RFlags();
        rules.push_back(r);
      });
      EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
    });
    return rules;
  }
};

}  // namespace autosplits_program
}  // namespace qs_program
