// The financial year and company details windows in the real program over the sample
// company: Lists > Periods... shows only the two name lists of a document set up before,
// a period renamed and OK; Lists > Company Details..., Logo..., a PNG chosen in the file
// chooser, OK in both. Quit saves; the document read back holds the name and the logo.
// Pictures of each window land in the build folder.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/logo.h"
#include "gui/lists/debuglist_program.h"
#include "framework/views/imagedata.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/periods.h"
#include "platform/memory.h"

namespace qs_program {
namespace periods_program {

constexpr int kListsTitleX = 183, kListsItemX = 240, kPeriodsItemY = 238, kCompanyItemY = 313;
constexpr char kPeriodsWindow[] = "^Financial Year$";
constexpr char kCompanyWindow[] = "^Company Details$";
constexpr char kLogoWindow[] = "^Company Logo$";
constexpr char kChooser[] = "^Choose an image file$";
// Where the forms put things: the period names list's first name cell, the company's
// Logo... button, the logo window's Choose a File... and OK, the company's OK.
constexpr int kFirstPeriodNameX = 500, kFirstPeriodNameY = 62;
constexpr int kLogoButtonX = 80, kLogoButtonY = 439;
constexpr int kChooseFileX = 430, kChooseFileY = 211, kLogoOKX = 460, kLogoOKY = 301;
constexpr int kCompanyOKX = 595, kCompanyOKY = 439;

class PeriodsProgram : public DebugListProgram {
 protected:
  static void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> words = {"xdotool", "key", "--delay", "120"};
    words.insert(words.end(), keys.begin(), keys.end());
    RunProgram(words);
  }
  static void TypeText(const std::string& text) { RunProgram({"xdotool", "type", "--delay", "80", text}); }
};

TEST_F(PeriodsProgram, PeriodNamesAndTheCompanyLogoAreKept) {
  const std::string logo = home_ + "/logo.png";
  ASSERT_TRUE(WritePlainPNG(logo, 300, 150, 0x2266aaff));
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Books");
  ASSERT_FALSE(books.empty());

  const std::string periods =
      ChooseFromMenu(books, kListsTitleX, kListsItemX, kPeriodsItemY, kPeriodsWindow, "setup-periods-lists-menu");
  ASSERT_FALSE(periods.empty()) << "Lists > Periods... opened no window";
  qs_gui::SpinFor(0.8);
  Shot(periods, "setup-periods-names-only");
  ClickIn(periods, kFirstPeriodNameX, kFirstPeriodNameY, 0.5);
  Keys({"ctrl+a"});
  TypeText("Fst");
  Keys({"Tab"});
  qs_gui::SpinFor(0.3);
  Shot(periods, "setup-periods-renamed");
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(periods, x, y, width, height));
  ClickIn(periods, width - 65, height - 21, 0.5);
  EXPECT_TRUE(Closes(*program, kPeriodsWindow)) << "OK left the periods window up";

  const std::string company = ChooseFromMenu(books, kListsTitleX, kListsItemX, kCompanyItemY, kCompanyWindow);
  ASSERT_FALSE(company.empty()) << "Lists > Company Details... opened no window";
  qs_gui::SpinFor(0.8);
  Shot(company, "setup-company-details");
  ClickIn(company, kLogoButtonX, kLogoButtonY, 0.3);
  const std::string logoWindow = WindowOf(*program, kLogoWindow, 10);
  ASSERT_FALSE(logoWindow.empty()) << "Logo... opened no window";
  ClickIn(logoWindow, kChooseFileX, kChooseFileY, 0.3);
  const std::string chooser = WaitForWindow(kChooser);
  ASSERT_FALSE(chooser.empty()) << "no file chooser";
  qs_gui::SpinFor(1.0);
  RunProgram({"xdotool", "windowfocus", "--sync", chooser});
  Keys({"ctrl+l"});
  qs_gui::SpinFor(0.5);
  TypeText(logo);
  qs_gui::SpinFor(0.8);
  ShotOf(chooser, "setup-logo-chooser");
  Keys({"Return"});
  EXPECT_TRUE(SpinUntil([&] { return ShownWindow(kChooser).empty(); }, kLoadedSeconds));
  qs_gui::SpinFor(0.8);
  Shot(logoWindow, "setup-logo-chosen");
  ClickIn(logoWindow, kLogoOKX, kLogoOKY, 0.5);
  EXPECT_TRUE(Closes(*program, kLogoWindow));
  ClickIn(company, kCompanyOKX, kCompanyOKY, 0.5);
  EXPECT_TRUE(Closes(*program, kCompanyWindow));
  Quit(program);

  ASSERT_EQ(OpenDocumentFile(document_.c_str()), noErr);
  Str255 name;
  gPeriods.GetPerName(1, name);
  EXPECT_EQ(PToStd(name), "Fst");
  OSType kind = 0;
  Handle stored = LoadLogo(&kind);
  EXPECT_NE(stored, nullptr) << "the chosen logo was not kept";
  EXPECT_EQ(kind, kLogoRasterType);
  int16_t w = 0, h = 0;
  if (stored) QTGetBounds(stored, &w, &h);
  EXPECT_EQ(h, 144) << "scaled to the logo height";
  DisposeHandle(stored);
  EXPECT_TRUE(LogoIsPrinted());
  EXPECT_EQ(CloseOpenDocument(), noErr);
}

}  // namespace periods_program
}  // namespace qs_program
