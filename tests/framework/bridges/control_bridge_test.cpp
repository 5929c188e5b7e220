// The control bridges: scroll views that follow each other, pop-ups that open only when
// the focus may move to them and read keys as the framework does, and tab views and
// buttons that let drops and tool tips through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/bridge_fixture.h"
#include "framework/views/panorama.h"
#include "framework/bridges/qscontrols.h"
#include "platform/pasteboard.h"

namespace qs_test {
namespace {

class ControlBridgeTest : public BridgeTest {
 protected:
  // A scroll pane with a panorama of 1000 x 1000 pixels.
  CScrollPane* NewScroller(CWindow* window, int h, int v) {
    auto* scroll = new CScrollPane;
    scroll->IScrollPane(window, window->GetSupervisor(), 150, 100, h, v, 5, 5, true, true, false);
    auto* panorama = new CPanorama;
    panorama->IPanorama(scroll, scroll, 149, 99, 1, 1, 5, 5);
    panorama->SetBounds(LongRect{0, 0, 1000, 1000});
    scroll->InstallPanorama(panorama);
    return scroll;
  }
  static platform::NPoint Origin(CScrollPane* scroll) {
    return scroll->ScrollView()->ContentView()->BoundsOrigin();
  }
};

TEST_F(ControlBridgeTest, ASynchronisedHeaderFollowsItsBodyHorizontallyOnly) {
  CWindow* window = NewBridgeWindow(500, 400);
  CScrollPane* body = NewScroller(window, 10, 120);
  CScrollPane* header = NewScroller(window, 10, 10);
  CScrollPane* side = NewScroller(window, 200, 120);
  header->ScrollView()->ScrollDocumentToPoint({0, 30});
  header->ScrollBridge()->SetSynchronizedScrollViewHorizVert(body->ScrollView(), nullptr);
  side->ScrollBridge()->SetSynchronizedScrollViewHorizVert(nullptr, body->ScrollView());
  int headerReflections = header->ScrollView()->Reflections();

  body->ScrollView()->UserScrollTo({48, 64});
  EXPECT_EQ(Origin(header).x, 48);
  EXPECT_EQ(Origin(header).y, 30);  // its own
  EXPECT_EQ(Origin(side).x, 0);
  EXPECT_EQ(Origin(side).y, 64);
  EXPECT_EQ(header->ScrollView()->Reflections(), headerReflections + 1);

  // Set again, the partner is observed once: one move, one follow.
  header->ScrollBridge()->SetSynchronizedScrollViewHorizVert(body->ScrollView(), nullptr);
  body->ScrollView()->UserScrollTo({96, 64});
  EXPECT_EQ(Origin(header).x, 96);
  EXPECT_EQ(header->ScrollView()->Reflections(), headerReflections + 2);
  body->ScrollView()->UserScrollTo({96, 80});  // a vertical move leaves the header be
  EXPECT_EQ(header->ScrollView()->Reflections(), headerReflections + 2);

  header->ScrollBridge()->StopSynchronizing();
  body->ScrollView()->UserScrollTo({10, 80});
  EXPECT_EQ(Origin(header).x, 96);

  // A partner that goes first is forgotten: the follower outlives it safely.
  header->ScrollBridge()->SetSynchronizedScrollViewHorizVert(body->ScrollView(), nullptr);
  body->Dispose();
  side->ScrollBridge()->StopSynchronizing();
  header->Dispose();
}

// An edit field whose entry does not validate: it keeps the focus while refusing.
class StubbornField : public CBureaucrat {
 public:
  void UnbecomeGopher() override {
    if (!refusing) CBureaucrat::UnbecomeGopher();
  }
  bool refusing = true;
};

TEST_F(ControlBridgeTest, APopUpDoesNotOpenWhileTheFieldBeingLeftRefuses) {
  CWindow* window = NewBridgeWindow(300, 200);
  window->Activate();
  RecordingControl* popup = NewControl(window, platform::ControlKind::PopUp, 4, 10, 10);
  popup->NativeControlView()->SetItems({"Cash", "Bank", "Card"});
  popup->wantsFocus = 1;
  StubbornField field;
  field.IBureaucrat(Director(window));
  CBureaucrat::SetGopher(&field);
  int shown = platform::PopupCount();
  platform::ScriptPopupChoice(2);
  Click(window, 20, 15);
  EXPECT_EQ(platform::PopupCount(), shown);
  EXPECT_TRUE(popup->goodClicks.empty());
  EXPECT_EQ(CBureaucrat::GetGopher(), &field);

  field.refusing = false;
  Click(window, 20, 15);
  EXPECT_EQ(platform::PopupCount(), shown + 1);
  EXPECT_EQ(CBureaucrat::GetGopher(), popup);
  EXPECT_EQ(popup->goodClicks, std::vector<int16_t>{1});
  EXPECT_EQ(popup->NativeControlView()->Value(), 2);
  CBureaucrat::SetGopher(nullptr);
}

TEST_F(ControlBridgeTest, APopUpTakesKeysAndControlClicksAsThePane) {
  CWindow* window = NewBridgeWindow(300, 200);
  RecordingControl* popup = NewControl(window, platform::ControlKind::PopUp, 4, 10, 10);
  popup->wantsFocus = 1;
  ASSERT_TRUE(popup->BecomeGopher());
  Key(window, platform::kTabKeyCode, "\t");
  Key(window, platform::kLeftArrowKeyCode, "");
  Key(window, 0, "b");
  Key(window, 122, "");  // a function key types nothing
  EXPECT_EQ(popup->keys, (std::vector<int>{9, 28, 'b', 0}));
  int shown = platform::PopupCount();
  gClicks = 5;
  Click(window, 20, 15, platform::kControlKeyFlag);
  EXPECT_EQ(popup->events, (std::vector<std::string>{"click 5", "menu"}));  // the count is kept
  EXPECT_EQ(platform::PopupCount(), shown);
}

TEST_F(ControlBridgeTest, ControlsShowTheirPanesToolTipsAndTabsPassDropsToTheWindow) {
  CWindow* window = NewBridgeWindow(300, 200);
  Director(window)->helpTexts[3 << 16] = "Save!Saves the entry";
  RecordingControl* button = NewControl(window, platform::ControlKind::PushButton, 3, 10, 10);
  RecordingControl* tabs = NewControl(window, platform::ControlKind::TabView, 5, 10, 40);
  button->SetHasToolTip(3, 0);
  platform::NativeView* view = button->nativeView;
  EXPECT_EQ(view->Client()->ToolTip(view->ToolTips()[0].userData, {}), "Save");
  EXPECT_NE(dynamic_cast<QSButton*>(view->Client()), nullptr);
  EXPECT_NE(dynamic_cast<QSTabView*>(tabs->nativeView->Client()), nullptr);
  Director(window)->dropAnswer = 0;
  EXPECT_EQ(tabs->nativeView->Client()->PerformDrop(platform::Pasteboard::General()), 0);
  EXPECT_EQ(Director(window)->drops, 1);
  // A pass-through button leaves plain clicks to its window.
  button->optionFlag = 1;
  Click(window, 20, 15);
  EXPECT_TRUE(button->goodClicks.empty());
  Click(window, 20, 15, platform::kOptionKeyFlag);
  EXPECT_EQ(button->goodClicks, std::vector<int16_t>{1});
}

}  // namespace
}  // namespace qs_test
