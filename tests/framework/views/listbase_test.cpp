// The list pane base: text export, line heights and window snapping, keys.
#include <gtest/gtest.h>

#include <string>

#include "foundation/core/country.h"
#include "framework/core/bartender.h"
#include "framework/views/listbase.h"
#include "framework/core/machineevent.h"
#include "framework/view_fixture.h"
#include "platform/events.h"
#include "platform/menu.h"

namespace qs_test {
namespace {

class LetterList : public CListBase {
 public:
  void GetText(int32_t row, int16_t column, StringPtr text) override {
    std::string cell = std::string(1, char('a' + row - 1)) + std::to_string(column);
    CopyCtoPstr(cell.c_str(), text, 255);
  }
  void PrepareLine(int32_t row) override { prepared.push_back(row); }
  std::vector<int32_t> prepared;
};

class ListBaseTest : public ViewTest {
 protected:
  LetterList* NewList(int16_t height, int32_t rows, int16_t columns, int16_t lineHeight = 16) {
    window = NewWindow(400, 300);
    auto* list = new LetterList;
    list->lineHeight = lineHeight;
    list->IPanorama(window, window->GetSupervisor(), 200, height, 0, 0, 5, 5);
    list->rows = rows;
    list->columns = columns;
    list->ChangedListSize();
    return list;
  }
  SnappingWindow* window = nullptr;
};

TEST_F(ListBaseTest, ContentExportsAsTabsAndLineFeeds) {
  LetterList* list = NewList(160, 3, 2);
  EXPECT_EQ(list->GetContentAsString(false), "a1\ta2\nb1\tb2\nc1\tc2\n");
  EXPECT_EQ(list->prepared, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(list->GetContentAsString(true), "a1\ta2\nb1\tb2\nc1\tc2\n");  // all count as selected
  list->rows = 0;
  EXPECT_EQ(list->GetContentAsString(false), "");
  list->rows = 3;
  list->columns = 0;
  EXPECT_EQ(list->GetContentAsString(false), "");
}

TEST_F(ListBaseTest, TheLineHeightComesFromTheSmallSystemFont) {
  LetterList* list = NewList(160, 3, 2, 0);
  EXPECT_EQ(list->font, kSmallListFont);
  EXPECT_EQ(list->GetLeading(), 2);
  // DejaVu Sans at 11 points, unhinted: ascent and descent 12.8, with the leading 15.
  EXPECT_EQ(list->vScale, 15);
  EXPECT_EQ(window->snaps, (std::vector<int16_t>{15}));
  EXPECT_TRUE(list->wantsKeys);
  EXPECT_FALSE(DirectorOf(window)->buttonShortcuts);
  EXPECT_EQ(list->GetContext(), nullptr);  // measuring leaves no context behind
  list->SetFont(kLargeListFont);
  EXPECT_EQ(list->vScale, 16);
}

TEST_F(ListBaseTest, FittingTheWindowMakesWholeLinesPlusOnePixel) {
  LetterList* list = NewList(161, 20, 2);
  list->FitEnclosingWindowToMe();
  LongRect interior;
  window->GetInterior(interior);
  EXPECT_EQ(interior.bottom, 300);
  EXPECT_TRUE(window->snapLocked);
  EXPECT_EQ(window->snaps.back(), 16);
  window->Dispose();

  list = NewList(160, 20, 2);
  list->FitEnclosingWindowToMe();
  window->GetInterior(interior);
  EXPECT_EQ(interior.bottom, 317);
  EXPECT_EQ(list->height, 177);  // it stretches with the window
  // A locked window keeps its snap when a later list sets its line height.
  size_t snaps = window->snaps.size();
  list->SetLineHeight();
  EXPECT_EQ(window->snaps.size(), snaps);
}

TEST_F(ListBaseTest, TrimmingToWholeLinesShortensTheOutermostPane) {
  window = NewWindow(400, 300);
  auto* border = new CPane;
  border->IPane(window, window->GetSupervisor(), 202, 170, 0, 0, 5, 5);
  auto* list = new LetterList;
  list->lineHeight = 16;
  list->IPanorama(border, border, 200, 168, 1, 1, 5, 5);
  list->FitMeToWholeLines();
  EXPECT_EQ(border->height, 170 - 8);
  EXPECT_EQ(list->height, 160);
}

TEST_F(ListBaseTest, OtherKeysReachTheForm) {
  window = NewWindow(400, 300);
  // The list works under a pane of its own; its form is still the window's director.
  auto* boss = new RecordingDirector;
  boss->IDirector(app);
  auto* list = new LetterList;
  list->SetForm(DirectorOf(window));
  list->lineHeight = 16;
  list->IPanorama(window, boss, 200, 160, 0, 0, 5, 5);
  CMachineEvent event;
  event.SetMacEvent(platform::MakeKeyEvent(platform::kKeyDown, kPageDownKeyCode, "", 0));
  list->DoKeyDown(0, &event);
  EXPECT_TRUE(DirectorOf(window)->keys.empty());  // no scroll pane: up the chain instead
  EXPECT_EQ(boss->keys.size(), 1u);
  event.SetMacEvent(platform::MakeKeyEvent(platform::kKeyDown, 0, "x", 0));
  list->DoKeyDown('x', &event);
  ASSERT_FALSE(DirectorOf(window)->keys.empty());
  EXPECT_EQ(DirectorOf(window)->keys.back(), 'x');
}

TEST_F(ListBaseTest, PrintableListsEnableThePrintCommands) {
  static std::vector<int32_t> enabled;
  enabled.clear();
  gListHooks.enableCommand = [](int32_t command) { enabled.push_back(command); };
  LetterList* list = NewList(160, 3, 2);
  list->UpdateMenus();
  EXPECT_TRUE(enabled.empty());
  list->SetPrintable();
  list->UpdateMenus();
  EXPECT_EQ(enabled, (std::vector<int32_t>{8, 9}));
  gListHooks = {};

  // The application's menu bar: Page Setup and Print are enabled in the File menu, and
  // the list's command texts follow the localisation.
  app->SetUpMenus();
  gBartender->UpdateAllMenus();
  EXPECT_FALSE(gBartender->CmdIsEnabled(9));
  list->UpdateMenus();
  EXPECT_TRUE(gBartender->CmdIsEnabled(8));
  EXPECT_TRUE(gBartender->CmdIsEnabled(9));
  gLocalisationHooks.setCommandText(9, "Imprimer...");
  gLocalisationHooks.setMenuTitle(2, "Fichier");
  Str255 text;
  gBartender->GetCmdText(9, text);
  EXPECT_EQ(PToStd(text), "Imprimer...");
  EXPECT_EQ(platform::MainMenu()->Item(2)->text, "Fichier");
}

}  // namespace
}  // namespace qs_test
