// The font dialog on its built-in template with the real item makers and the fonts fontconfig
// lists: which fonts and sizes it offers, names it takes as they stand, the style boxes for
// one and for several selected texts, and the numbers fonts go by.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "framework/views/canvas.h"
#include "framework/forms/fontdialog.h"
#include "framework/realforms_fixture.h"
#include "framework/forms/xpopup.h"
#include "platform/application.h"
#include "platform/fonts.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

// The pinned fonts, in the order of their PostScript names, by their display names.
const std::vector<std::string> kPinnedFonts = {
    "DejaVuMathTeXGyre-Regular",      // its only full name is its PostScript name
    "DejaVu Sans",
    "DejaVu Sans Bold",
    "DejaVu Sans Bold Oblique",
    "DejaVu Sans ExtraLight",
    "DejaVu Sans Oblique",
    "DejaVu Sans Condensed",
    "DejaVu Sans Condensed Bold",
    "DejaVu Sans Condensed Bold Oblique",
    "DejaVu Sans Condensed Oblique",
    "DejaVu Sans Mono",
    "DejaVu Sans Mono Bold",
    "DejaVu Sans Mono Bold Oblique",
    "DejaVu Sans Mono Oblique",
    "DejaVu Serif",
    "DejaVu Serif Bold",
    "DejaVu Serif Bold Italic",
    "DejaVu Serif Italic",
    "DejaVu Serif Condensed",
    "DejaVu Serif Condensed Bold",
    "DejaVu Serif Condensed Bold Italic",
    "DejaVu Serif Condensed Italic",
};
const std::vector<std::string> kSizes = {"9", "10", "11", "12", "13", "14",
                                         "18", "24", "36", "48", "64", "72"};

// A modal loop that runs one step of the user's; a dialog still up after it is cancelled.
class OneStepLoop : public platform::RunLoopBackend {
 public:
  void ScheduleTimer(const std::shared_ptr<platform::RepeatingTimer>&) override {}
  void RunModal() override {
    if (step)
      std::exchange(step, nullptr)();
    else if (CForm* left = ModalStackForm(stateTOS - 1))
      left->HitCancel();
  }
  void AbortModal() override {}
  void Terminated() override {}
  std::function<void()> step;
};

class FontDialog : public RealFormsTest {
 protected:
  void SetUp() override {
    RealFormsTest::SetUp();
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    gFontNumberHooks = {};
    gPartFontMask = gPartSizeMask = gPartLeadingMask = 0;
    gPartStyleOnMask = gPartStyleOffMask = 0;
  }
  void TearDown() override {
    if (form) form->Dispose();
    form = nullptr;
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    gFontNumberHooks = {};
    RealFormsTest::TearDown();
  }
  CMacFontForm* Open(tFontPB& block) {
    auto* made = new CMacFontForm;
    if (!made->IForm(CMacFontForm::kForm, &block, nullptr)) return nullptr;
    form = made;
    return made;
  }
  std::vector<std::string> Items(int16_t item) {
    std::vector<std::string> texts;
    MFormPopup* popup = form->GetPopup(item);
    for (int16_t n = 1; n <= popup->MenuItemCount(); ++n) texts.push_back(popup->MenuItemText(n));
    return texts;
  }
  int32_t Box(int16_t item) { return dynamic_cast<CControl*>(form->GetPane(item, 0))->GetValue(); }
  // The dialog run as its callers run it, the step doing what the user does.
  bool Run(tFontPB& block, CFontRegistry* registry, std::function<void(CForm*)> step) {
    loop.step = [step] {
      CForm* shown = ModalStackForm(stateTOS - 1);
      if (step) step(shown);
      shown->HitDefault();
    };
    return DoFontDialog(registry, &block);
  }
  OneStepLoop loop;
  CForm* form = nullptr;
};

TEST_F(FontDialog, OffersTheInstalledFontsByPostScriptNameAndKeepsAFontThatIsNotThere) {
  tFontPB block;
  block.name = "Helvetica";
  ASSERT_TRUE(Open(block));
  std::vector<std::string> expected = kPinnedFonts;
  expected.push_back("(-");  // a separator, then the block's own font
  expected.push_back("Helvetica");
  EXPECT_EQ(Items(1), expected);
  EXPECT_EQ(form->SelectedMenuItemStr(1), "Helvetica");
  EXPECT_EQ(Items(2), kSizes);
  EXPECT_EQ(form->SelectedMenuItemStr(2), "12");
  form->Dispose();
  form = nullptr;

  block.name = "DejaVu Serif Bold";
  ASSERT_TRUE(Open(block));
  EXPECT_EQ(Items(1), kPinnedFonts);  // nothing appended for an installed font
  EXPECT_EQ(form->SelectedMenuItemStr(1), "DejaVu Serif Bold");
}

// A user's fonts may be named anything: fontconfig renames three of the pinned ones as it
// scans them, with its cache in a folder of the test's own.
class FontDialogRenamed : public FontDialog {
 protected:
  void SetUp() override {
    FontDialog::SetUp();
    ASSERT_TRUE(folder.Made());
    std::string config =
        "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>"
        "<dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>" +
        folder.Path("cache") + "</cachedir>" +
        Rename("DejaVuSansMono", "fullname", "Mono; Light (Test)") +
        Rename("DejaVuSerif", "fullname", "(Serif") +
        Rename("DejaVuSans-ExtraLight", "postscriptname", ".DejaVuSans-ExtraLight") +
        "</fontconfig>";
    renamed = FcConfigCreate();
    ASSERT_TRUE(FcConfigParseAndLoadFromMemory(
        renamed, reinterpret_cast<const FcChar8*>(config.c_str()), FcTrue));
    ASSERT_TRUE(FcConfigBuildFonts(renamed));
    previous = FcConfigReference(nullptr);
    ASSERT_TRUE(FcConfigSetCurrent(renamed));
  }
  void TearDown() override {
    if (previous) {
      FcConfigSetCurrent(previous);
      FcConfigDestroy(previous);
    }
    if (renamed) FcConfigDestroy(renamed);
    FontDialog::TearDown();
  }
  static std::string Rename(const char* postScriptName, const char* what, const char* to) {
    return std::string("<match target=\"scan\"><test name=\"postscriptname\"><string>") +
           postScriptName + "</string></test><edit name=\"" + what +
           "\" mode=\"assign_replace\"><string>" + to + "</string></edit></match>";
  }
  TempFolder folder{"fontconfig"};
  FcConfig* renamed = nullptr;
  FcConfig* previous = nullptr;
};

TEST_F(FontDialogRenamed, NamesWithSemicolonsAndParenthesesStayTextAndHiddenFontsStayOut) {
  tFontPB block;
  block.number = FindFontFamilyNumberFromName("(Serif");
  bool accepted = Run(block, nullptr, [&](CForm* shown) {
    form = shown;
    std::vector<std::string> items = Items(1);
    std::vector<std::string> expected = kPinnedFonts;
    expected.erase(std::find(expected.begin(), expected.end(), "DejaVu Sans ExtraLight"));
    *std::find(expected.begin(), expected.end(), "DejaVu Sans Mono") = "Mono; Light (Test)";
    *std::find(expected.begin(), expected.end(), "DejaVu Serif") = "(Serif";
    EXPECT_EQ(items, expected);
    // Each a whole item, enabled: not split at ";" nor disabled by its "(".
    EXPECT_EQ(form->SelectedMenuItemStr(1), "(Serif");
    auto* fonts = dynamic_cast<CPopup*>(form->GetPane(1, kItemPopup));
    for (int16_t n = 1; n <= fonts->PCountMItems(); ++n)
      EXPECT_TRUE(fonts->PGetMenuHandle()->Item(n)->enabled) << items[size_t(n - 1)];
    form->SelectMenuItemStr(1, "Mono; Light (Test)");
    form->ItemHit(1);
    form = nullptr;
  });
  EXPECT_TRUE(accepted);
  EXPECT_EQ(block.name, "Mono; Light (Test)");
  EXPECT_EQ(block.number, FindFontFamilyNumberFromName("Mono; Light (Test)"));
  EXPECT_EQ(FindFontNameFromFamilyNumber(block.number), "Mono; Light (Test)");
}

TEST_F(FontDialog, SizesOutsideTheListAreOfferedAsTheyAreAndCappedAt255) {
  struct Case {
    int16_t size;
    std::string shown;
    bool appended;
    int16_t after;
  };
  for (const Case& c : {Case{12, "12", false, 12}, Case{9, "9", false, 9}, Case{72, "72", false, 72},
                        Case{17, "17", true, 17}, Case{300, "255", true, 255},
                        Case{255, "255", true, 255}, Case{0, "1", true, 1}}) {
    tFontPB block;
    block.size = c.size;
    std::string shown;
    std::vector<std::string> items;
    EXPECT_TRUE(Run(block, nullptr, [&](CForm* dialog) {
      shown = dialog->SelectedMenuItemStr(2);
      items.clear();
      for (int16_t n = 1; n <= dialog->GetPopup(2)->MenuItemCount(); ++n)
        items.push_back(dialog->GetPopup(2)->MenuItemText(n));
    })) << c.size;
    std::vector<std::string> expected = kSizes;
    if (c.appended) expected.insert(expected.end(), {"(-", c.shown});
    EXPECT_EQ(shown, c.shown) << c.size;
    EXPECT_EQ(items, expected) << c.size;
    EXPECT_EQ(block.size, c.after) << c.size;
  }
  // A size chosen from the list.
  tFontPB block;
  EXPECT_TRUE(Run(block, nullptr, [](CForm* dialog) { dialog->SelectMenuItemStr(2, "36"); }));
  EXPECT_EQ(block.size, 36);
  EXPECT_EQ(gPartSizeMask, 1);
}

TEST_F(FontDialog, PlainAndTheThreeStylesExcludeEachOther) {
  tFontPB block;
  block.style = 4 | 1;
  block.styleSpare = 0x55;
  ASSERT_TRUE(Open(block));
  EXPECT_EQ((std::vector<int32_t>{Box(3), Box(4), Box(5), Box(6)}),
            (std::vector<int32_t>{0, 1, 0, 1}));
  // The clicks in order and the boxes after each: Plain, Bold, Italic, Underline.
  struct Step {
    int16_t click;
    std::vector<int32_t> after;
  };
  for (const Step& step : {Step{3, {1, 0, 0, 0}},    // Plain clears the styles
                           Step{3, {1, 0, 0, 0}},    // and cannot be cleared by itself
                           Step{5, {0, 0, 1, 0}},    // a style clears Plain
                           Step{4, {0, 1, 1, 0}},
                           Step{5, {0, 1, 0, 0}},
                           Step{4, {1, 0, 0, 0}}}) {  // clearing the last checks Plain
    form->HitButton(step.click, false, true);
    EXPECT_EQ((std::vector<int32_t>{Box(3), Box(4), Box(5), Box(6)}), step.after)
        << "after clicking " << step.click;
  }
  form->HitButton(6, false, true);
  form->HitButton(5, false, true);
  form->AcceptForm();
  EXPECT_EQ(block.style, 2 | 4);
  EXPECT_EQ(block.styleSpare, 0);
  EXPECT_EQ(gPartStyleOnMask, 0);  // only a multiple selection reports its masks
}

TEST_F(FontDialog, AMultipleSelectionLeftMixedKeepsItsFontsAndSizesAndReportsOnlyWhatWasSet) {
  tFontPB block;
  block.name = "DejaVu Sans";
  block.size = 14;
  block.mixed = 1;
  block.styleOn = 1 | 2;   // bold everywhere, italic in some
  block.styleOff = 2 | 4;  // underline nowhere
  gPartFontMask = 0;
  ASSERT_TRUE(Open(block));
  for (int16_t popup : {1, 2}) {
    std::vector<std::string> items = Items(popup);
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[items.size() - 2], "(-");
    EXPECT_EQ(items.back(), "mixed");
    EXPECT_EQ(form->SelectedMenuItemStr(popup), "mixed");
  }
  EXPECT_EQ((std::vector<int32_t>{Box(3), Box(4), Box(5), Box(6)}),
            (std::vector<int32_t>{2, 1, 2, 0}));
  form->SelectMenuItemStr(2, "18");
  form->HitButton(6, false, true);  // underline everywhere now
  form->AcceptForm();
  EXPECT_EQ(block.name, "DejaVu Sans");
  EXPECT_EQ(gPartFontMask, 0) << "the fonts were left mixed";
  EXPECT_EQ(block.size, 18);
  EXPECT_EQ(gPartSizeMask, 1);
  // Italic stays mixed: in neither mask.
  EXPECT_EQ(gPartStyleOnMask, 1 | 4);
  EXPECT_EQ(gPartStyleOffMask, 0);
  EXPECT_EQ(block.fontSet, 0);
  EXPECT_EQ(block.sizeSet, 1);
  EXPECT_EQ(block.styleOn, 1 | 4);
  EXPECT_EQ(block.styleOff, 0);
  form->Dispose();
  form = nullptr;

  // Once the fonts have been set, the font shows rather than "mixed".
  block.fontSet = 1;
  ASSERT_TRUE(Open(block));
  EXPECT_EQ(form->SelectedMenuItemStr(1), "DejaVu Sans");
  EXPECT_EQ(Items(1), kPinnedFonts);
}

TEST_F(FontDialog, LeadingShowsOnRequestAndStylesCanBeOffered) {
  tFontPB block;
  block.showLeading = 1;
  block.leading = -4;
  block.noStyles = 1;
  ASSERT_TRUE(Open(block));
  EXPECT_TRUE(form->GetPane(9, 0)->IsVisible());
  EXPECT_TRUE(form->GetPane(10, 0)->IsVisible());
  EXPECT_EQ(form->GetLong(10), -4);
  for (int16_t item = 3; item <= 6; ++item) EXPECT_FALSE(form->GetPane(item, 0)->IsEnabled());
  form->SetLong(10, 24);
  form->AcceptForm();
  EXPECT_EQ(block.leading, 24);
  form->Dispose();
  form = nullptr;

  tFontPB plain;
  ASSERT_TRUE(Open(plain));
  EXPECT_FALSE(form->GetPane(9, 0)->IsVisible());
  EXPECT_FALSE(form->GetPane(10, 0)->IsVisible());
  EXPECT_TRUE(form->GetPane(4, 0)->IsEnabled());
}

TEST_F(FontDialog, CancellingLeavesTheBlockAsItCame) {
  tFontPB block;
  block.number = 22;
  block.size = 10;
  block.style = 1;
  loop.step = [] { ModalStackForm(stateTOS - 1)->HitCancel(); };
  EXPECT_FALSE(DoFontDialog(nullptr, &block));
  EXPECT_EQ(block.number, 22);
  EXPECT_EQ(block.name, "Courier");  // named from its number on the way in
  EXPECT_EQ(block.size, 10);
  EXPECT_EQ(block.style, 1);
}

TEST_F(FontDialog, FamilyNumbersGoBothWaysAndARegistryNumbersFontsItself) {
  struct Case {
    int16_t number;
    std::string name;
  };
  for (const Case& c : {Case{0, gSystemFontName}, Case{21, "Helvetica"}, Case{22, "Courier"},
                        Case{20, "Times"}}) {
    EXPECT_EQ(FindFontNameFromFamilyNumber(c.number), c.name) << c.number;
    EXPECT_EQ(FindFontFamilyNumberFromName(c.name), c.number) << c.name;
  }
  EXPECT_EQ(FindFontNameFromFamilyNumber(1), gSystemFontName);  // the application font
  EXPECT_EQ(FindFontFamilyNumberFromName("helvetica"), 21);
  EXPECT_EQ(FindFontNameFromFamilyNumber(500), "");  // no such family
  // Every installed font has a number of its own that finds it again (the system font's is 0).
  std::vector<int16_t> numbers;
  for (const platform::InstalledFont& font : platform::InstalledFonts()) {
    int16_t number = FindFontFamilyNumberFromName(font.displayName);
    if (font.displayName != gSystemFontName) {
      EXPECT_GE(number, 1024) << font.displayName;
    }
    EXPECT_EQ(FindFontNameFromFamilyNumber(number), font.displayName);
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), number), 0) << font.displayName;
    numbers.push_back(number);
  }
  EXPECT_EQ(numbers.size(), kPinnedFonts.size());

  // With the report engine's registry, its indexes number the fonts.
  static std::vector<std::string> asked;
  asked.clear();
  gFontNumberHooks.registryFontName = [](CFontRegistry*, int16_t index) {
    asked.push_back("name " + std::to_string(index));
    return std::string(index == 3 ? "DejaVu Sans Mono" : "");
  };
  gFontNumberHooks.registryFontIndex = [](CFontRegistry*, const std::string& name) {
    asked.push_back("index " + name);
    return int16_t(7);
  };
  auto* registry = reinterpret_cast<CFontRegistry*>(&asked);
  tFontPB block;
  block.number = 3;
  std::string shown;
  EXPECT_TRUE(Run(block, registry, [&](CForm* dialog) {
    shown = dialog->SelectedMenuItemStr(1);
    dialog->SelectMenuItemStr(1, "DejaVu Serif");
  }));
  EXPECT_EQ(shown, "DejaVu Sans Mono");
  EXPECT_EQ(block.number, 7);
  EXPECT_EQ(asked, (std::vector<std::string>{"name 3", "index DejaVu Serif"}));
}

}  // namespace
}  // namespace qs_test
