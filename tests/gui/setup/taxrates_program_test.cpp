// The tax code list and the tax code window in the real program over the sample company:
// Lists > Tax Rates..., New for a code of 10 % and one of 5 %, then a combined code of both,
// the second compounded, which shows 15.5 %; OK in the list. Quit saves; the document read
// back holds the three codes. Again: a code added and the list cancelled leaves no code.
// Pictures of the list, each kind of window and the menu land in the build folder.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/document/document.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "gui/lists/debuglist_program.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "posting/oracles.h"
#include "schema/schema.h"

namespace qs_program {
namespace taxrates_program {

// Lists > Tax Rates..., the menu's item above its last.
constexpr int kListsTitleX = 183, kListsItemX = 240, kTaxRatesItemY = 340;
constexpr char kListWindow[] = "^Tax Rates$";
constexpr char kCodeWindow[] = "^\\*?(New Tax Code|Tax Code.*)$";
// The list's toolbar: its New tool.
constexpr int kNewToolX = 30, kNewToolY = 30;
// The tax code window (form 9248): its fields and buttons where the form puts them.
constexpr int kCodeX = 186, kCodeY = 27, kNameX = 300, kNameY = 59, kTypeX = 288, kTypeY = 91;
constexpr int kReceivedX = 246, kReceivedY = 139, kPaidX = 246, kPaidY = 171;
constexpr int kRate1X = 277, kRate1Y = 279, kRate2X = 277, kRate2Y = 335;
constexpr int kAddX = 58, kAddY = 309;
// The grid's compound column, second row.
constexpr int kCompoundX = 441, kSecondRowY = 174;
constexpr int kOKX = 442, kOKY = 401;

struct StoredCode {
  bool found = false;
  int16_t type = 0;
  double rate = 0;
  std::string formula;
};

class TaxRatesProgram : public DebugListProgram {
 protected:
  static void TypeText(const std::string& text) { RunProgram({"xdotool", "type", "--delay", "80", text}); }
  void Field(const std::string& window, int x, int y, const std::string& text) {
    ClickIn(window, x, y, 0.4);
    TypeText(text);
    qs_gui::SpinFor(0.3);
  }
  std::string OpenList(const std::string& books, const char* shot = nullptr) {
    return ChooseFromMenu(books, kListsTitleX, kListsItemX, kTaxRatesItemY, kListWindow, shot);
  }
  std::string NewCode(Program& program, const std::string& list) {
    std::string window;
    for (int attempt = 0; attempt < 5 && window.empty(); ++attempt) {
      ClickIn(list, kNewToolX, kNewToolY, 0.3);
      window = WindowOf(program, kCodeWindow, 10);
    }
    return window;
  }
  // A plain code with its accounts and one rate, saved with OK.
  void PlainCode(Program& program, const std::string& list, const std::string& code, const std::string& rate) {
    const std::string window = NewCode(program, list);
    ASSERT_FALSE(window.empty()) << "New opened no tax code window";
    Field(window, kCodeX, kCodeY, code);
    Field(window, kNameX, kNameY, code + " tax");
    Field(window, kReceivedX, kReceivedY, "2100");
    Field(window, kPaidX, kPaidY, "1300");
    Field(window, kRate1X, kRate1Y, rate);
    Field(window, kRate2X, kRate2Y, rate);
    qs_gui::SpinFor(0.5);
    Shot(window, "setup-taxrates-" + code);
    ClickIn(window, kOKX, kOKY, 0.5);
    EXPECT_TRUE(Closes(program, kCodeWindow)) << code << ": OK left the window up";
  }
  // The list's OK or Cancel, at its bottom right.
  void CloseList(Program& program, const std::string& list, bool ok) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(list, x, y, width, height));
    ClickIn(list, ok ? width - 56 : width - 154, height - 23, 0.5);
    EXPECT_TRUE(Closes(program, kListWindow)) << "the list stayed up";
  }
  StoredCode Stored(const std::string& code) {
    StoredCode s;
    qs_test::Walk<CTaxRate>(kTaxRateFile, [&](CTaxRate& r, CSelection&) {
      Str255 text;
      if (PToStd(r.RCode(text)) != code) return;
      s.found = true;
      s.type = r.RType();
      s.rate = r.RRate2();
      s.formula = PToStd(r.RCombination(text));
    });
    return s;
  }
};

TEST_F(TaxRatesProgram, CodesOfTenAndFiveAndTheirCompoundStandAndACancelledCodeGoes) {
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Books");
  ASSERT_FALSE(books.empty());
  std::string list = OpenList(books, "setup-taxrates-lists-menu");
  ASSERT_FALSE(list.empty()) << "Lists > Tax Rates... opened no list";
  qs_gui::SpinFor(0.8);
  Shot(list, "setup-taxrates-list");
  PlainCode(*program, list, "TEN", "10");
  PlainCode(*program, list, "FIVE", "5");

  const std::string combined = NewCode(*program, list);
  ASSERT_FALSE(combined.empty());
  Field(combined, kCodeX, kCodeY, "BOTH");
  Field(combined, kNameX, kNameY, "Ten and five");
  // The type menu's third entry, by the arrow keys from the one shown.
  ClickIn(combined, kTypeX, kTypeY, 1.0);
  ScreenshotOf("setup-taxrates-type-menu", 0, 0, 1280, 800);
  RunProgram({"xdotool", "key", "--delay", "200", "Down", "Down", "Return"});
  qs_gui::SpinFor(0.8);
  ClickIn(combined, kAddX, kAddY, 0.5);
  TypeText("TEN");
  ClickIn(combined, kAddX, kAddY, 0.5);
  TypeText("FIVE");
  qs_gui::SpinFor(0.3);
  // The second row's compound box: the code typed is taken as the click leaves its cell.
  ClickIn(combined, kCompoundX, kSecondRowY, 0.8);
  Shot(combined, "setup-taxrates-combined");
  ClickIn(combined, kOKX, kOKY, 0.5);
  EXPECT_TRUE(Closes(*program, kCodeWindow));
  qs_gui::SpinFor(0.5);
  Shot(list, "setup-taxrates-list-after");
  CloseList(*program, list, true);

  // Again: a code added, then Cancel.
  list = OpenList(books);
  ASSERT_FALSE(list.empty());
  PlainCode(*program, list, "GONE", "1");
  CloseList(*program, list, false);
  Quit(program);

  ASSERT_EQ(OpenDocumentFile(document_.c_str()), noErr);
  EXPECT_TRUE(Stored("TEN").found);
  EXPECT_DOUBLE_EQ(Stored("FIVE").rate, 5);
  const StoredCode both = Stored("BOTH");
  EXPECT_EQ(both.type, kTaxCombined);
  EXPECT_EQ(both.formula, "TEN*FIVE");
  ASSERT_NE(gTaxTab, nullptr);
  EXPECT_NEAR(gTaxTab->GetTaxRate(reinterpret_cast<ConstStringPtr>("\x04" "BOTH"), CurrentDate()), 0.155, 1e-9);
  EXPECT_FALSE(Stored("GONE").found) << "the cancelled list left its code";
  EXPECT_EQ(CloseOpenDocument(), noErr);
}

}  // namespace taxrates_program
}  // namespace qs_program
