// Icon items and a tab strip under GTK, driven as a user drives them: the fixture form's
// icon buttons made by the real item maker answer clicks as the X server sends them (the
// one that takes no clicks stays silent, the hidden one is not shown), a form pressing an
// icon item presses it and sets its state, and the strip across the top answers a click on a tab and the
// arrow keys. Pictures of the window are left in the build folder.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "framework/realforms_fixture.h"
#include "framework/forms/xwindow.h"
#include "gui/lists/content_click.h"
#include "gui/platform/window_support.h"
#include "lists/panes/tabpane.h"
#include "lists/panes/xiconpane.h"
#include "platform/clock.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {
namespace {

constexpr int16_t kIconForm = 160;
constexpr int16_t kStripItem = 20;
enum : guint16 { kIconGuiXLeft = 113, kIconGuiXRight = 114 };

class IconHitForm : public CForm {
 public:
  void ItemHit(int16_t item) override { hits.push_back(item); }
  void DoCommand(int32_t command) override {
    if (command >= 7001 && command <= 7003) {
      tabCommands.push_back(command);
      return;
    }
    CForm::DoCommand(command);
  }
  std::vector<int16_t> hits;
  std::vector<int32_t> tabCommands;
};

void IconGuiClickAt(CWindow* window, CPane* pane, int x, int y) {
  ClickContentAt(window, gw::WidgetOf(*pane->nativeView), x, y);
}

class IconPanesGui : public RealFormsTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    RealFormsTest::SetUp();
    platform::SetClock(nullptr);
    gFormTemplateTable = CompiledFixtureForms("lists", {"160-iconpanes.txt"});
    InstallIconPaneHooks();
  }
  void TearDown() override {
    gFormHooks.hitIconButton = nullptr;
    RealFormsTest::TearDown();
  }
  static LongRect InWindow(CPane* pane) {
    LongRect r = pane->frame;
    pane->FrameToWindR(r);
    return r;
  }
  void ClickMiddle(CWindow* window, CPane* pane) {
    LongRect r = InWindow(pane);
    IconGuiClickAt(window, pane, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
};

TEST_F(IconPanesGui, IconItemsAndATabStripAnswerTheUsersClicksAndArrows) {
  auto* form = Open<IconHitForm>(kIconForm);
  ASSERT_NE(form, nullptr);
  CWindow* window = form->xwindow;
  ASSERT_TRUE(gw::ShowAndWait(*window->nativeWindow));
  static const int16_t icons[3] = {0, 324, 0};
  CTabPane* strip = ShowSampleTabStrip(window, form, kStripItem, icons);
  gw::PumpFor(100);

  auto icon = [&](int16_t item) { return dynamic_cast<CXIconPane*>(form->GetPane(item, 0)); };
  ASSERT_NE(icon(1), nullptr) << "the real maker made the icon item";
  EXPECT_EQ(icon(1)->iconID, 320);
  EXPECT_TRUE(icon(1)->HasImage());
  EXPECT_FALSE(icon(3)->IsEnabled());
  EXPECT_FALSE(icon(4)->IsVisible());
  SaveContentPicture(window, "iconpanes-gui-start.png");

  ClickMiddle(window, icon(1));
  ASSERT_TRUE(gw::PumpUntil([&] { return form->hits.size() == 1; }));
  ClickMiddle(window, icon(3));  // takes no clicks
  ClickMiddle(window, icon(2));
  ASSERT_TRUE(gw::PumpUntil([&] { return form->hits.size() == 2; }));
  EXPECT_EQ(form->hits, (std::vector<int16_t>{1, 2}));
  // The form pressing an icon item (a key, a script) presses it.
  form->HitButton(1, true, true);
  form->HitButton(3, true, true);
  EXPECT_EQ(form->hits, (std::vector<int16_t>{1, 2, 1}));
  // The form sets and reads an icon item's state.
  form->SetCheck(2, true);
  EXPECT_EQ(icon(2)->GetSelect(), 2);
  EXPECT_TRUE(form->IsSet(2));
  EXPECT_EQ(form->GetFieldString(2), "2");
  form->SetCheck(2, false);
  EXPECT_FALSE(form->IsSet(2));
  form->SetRadio(1);
  EXPECT_EQ(icon(1)->GetSelect(), 2);

  // Tab 1 (the middle one) is clicked; the strip then takes the arrows.
  LongRect r = InWindow(strip);
  const int middle = (r.left + r.right) / 2;
  IconGuiClickAt(window, strip, middle, r.top + 12);
  ASSERT_TRUE(gw::PumpUntil([&] { return form->tabCommands.size() == 1; }));
  EXPECT_EQ(strip->GetTabNum(), 1);
  gw::PumpFor(100);  // the strip redraws on the next pass
  SaveContentPicture(window, "iconpanes-gui-tab1.png");
  strip->BecomeGopher();
  platform::NativeWindow& native = *window->nativeWindow;
  gw::PutKey(native, kIconGuiXRight, GDK_KEY_Right, 0);
  gw::PutKey(native, kIconGuiXRight, GDK_KEY_Right, 0, false);
  ASSERT_TRUE(gw::PumpUntil([&] { return form->tabCommands.size() == 2; }));
  gw::PutKey(native, kIconGuiXRight, GDK_KEY_Right, 0);
  gw::PutKey(native, kIconGuiXRight, GDK_KEY_Right, 0, false);
  ASSERT_TRUE(gw::PumpUntil([&] { return form->tabCommands.size() == 3; }));
  EXPECT_EQ(strip->GetTabNum(), 0) << "wrapped";
  gw::PutKey(native, kIconGuiXLeft, GDK_KEY_Left, 0);
  gw::PutKey(native, kIconGuiXLeft, GDK_KEY_Left, 0, false);
  ASSERT_TRUE(gw::PumpUntil([&] { return form->tabCommands.size() == 4; }));
  EXPECT_EQ(form->tabCommands, (std::vector<int32_t>{7002, 7003, 7001, 7003}));
  // A click left of the strip's first tab chooses nothing.
  IconGuiClickAt(window, strip, 20, r.top + 12);
  gw::PumpFor(200);
  EXPECT_EQ(form->tabCommands.size(), 4u);
  gw::PumpFor(100);
  SaveContentPicture(window, "iconpanes-gui-tab2.png");
  form->Close(false);
}

}  // namespace
}  // namespace qs_test
