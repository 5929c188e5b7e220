// Tool tips, balloons and coach tips: the waits (test clock), the help text's parts, where
// coach tips go, closing, and the coach-tip chore.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/core/alerts.h"
#include "framework/forms/coachtip.h"
#include "framework/form_fixture.h"
#include "framework/forms/tooltip.h"

namespace qs_test {
namespace {

const BuiltInFormTemplate* TipForms() {
  return CompiledFixtureForms("script", {"140-scripted.txt", "143-help.txt", "144-tall.txt"});
}

class Tips : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    gFormTemplateTable = TipForms();
    InstallToolTipHooks();
    gInBackground = false;
    gCurrentTipThresh = 50;
    gLastToolTipTime = 0;
  }
  void TearDown() override {
    KillToolTip(true);
    platform::HeadlessCursors::Instance().SetModifierFlags(0);
    gTipHooks = {};
    gDesktopHooks.killToolTip = nullptr;
    gAppDelegateHooks.killToolTip = nullptr;
    FormTest::TearDown();
  }
  // Whole ticks of the program's count.
  void Tick(uint64_t ticks) {
    ticks_ += ticks;
    clock.SetMonotonicNanoseconds(1'000'000'000'000 + (ticks_ * 1'000'000'000 + 59) / 60);
  }
  // The pointer moves to the item and rests there: the idle pass asks every tick until
  // the item's tip shows (the last one closed for the test's sake; its time still
  // counts); answers the ticks it took.
  int TicksUntilTip(CForm* form, int16_t item, int most = 100) {
    KillToolTip(false);
    for (int waited = 0; waited <= most; ++waited) {
      form->ShowItemBalloon(item);
      if (gToolTipDir) return waited;
      Tick(1);
    }
    return -1;
  }
  static CToolTipPane* TipPane(CDirector* director) {
    return director ? dynamic_cast<CToolTipPane*>(director->window->NthSubview(1)) : nullptr;
  }
  static LongRect Global(CDirector* director) {
    LongRect interior, global;
    director->window->GetInterior(interior);
    director->window->FrameToGlobalR(interior, global);
    return global;
  }
  uint64_t ticks_ = 0;
};

TEST_F(Tips, TipsComeAfterFiftyTicksThenFasterWhenTheyFollowEachOther) {
  CForm* form = Open(143);
  EXPECT_EQ(TicksUntilTip(form, 1), 50);
  EXPECT_EQ(TipPane(gToolTipDir)->text, "Amount");
  EXPECT_EQ(TicksUntilTip(form, 2), 25);
  EXPECT_EQ(TipPane(gToolTipDir)->text, "Date");
  EXPECT_EQ(TicksUntilTip(form, 3), 12);
  EXPECT_EQ(TipPane(gToolTipDir)->text, "Reference");
  // Plain tips sit 4 points under their item, 17 high.
  LongRect tip = Global(gToolTipDir);
  EXPECT_EQ(tip.top, 100 + 100 + 4);
  EXPECT_EQ(tip.bottom - tip.top, 17);
  // Resting long after the last tip starts again from 50.
  form->ShowItemBalloon(0);
  EXPECT_EQ(gToolTipDir, nullptr);
  Tick(60);
  EXPECT_EQ(TicksUntilTip(form, 1), 50);
  form->Dispose();
}

TEST_F(Tips, CommandShowsTheLongPartAndADisabledItemAddsItsText) {
  CForm* form = Open(143);
  platform::HeadlessCursors::Instance().SetModifierFlags(platform::kCommandKeyFlag);
  EXPECT_EQ(TicksUntilTip(form, 1), 50);
  EXPECT_EQ(TipPane(gToolTipDir)->text, "The amount paid");
  EXPECT_TRUE(TipPane(gToolTipDir)->wideMargin);
  EXPECT_EQ(Global(gToolTipDir).right - Global(gToolTipDir).left, 250);
  form->DisableItem(1);
  EXPECT_EQ(TicksUntilTip(form, 1), 25);
  EXPECT_EQ(TipPane(gToolTipDir)->text, "The amount paid It cannot change once posted");
  // Help without '!' is a balloon only.
  EXPECT_EQ(TicksUntilTip(form, 4), 12);
  EXPECT_EQ(TipPane(gToolTipDir)->text, "Only a balloon");
  platform::HeadlessCursors::Instance().SetModifierFlags(0);
  KillToolTip(false);
  EXPECT_EQ(TicksUntilTip(form, 4, 60), -1);
  form->Dispose();
}

TEST_F(Tips, NoTipsWhenThePreferenceIsOffOrTheProgramIsBehind) {
  CForm* form = Open(143);
  gTipHooks.showToolTips = [] { return false; };
  EXPECT_EQ(TicksUntilTip(form, 1, 80), -1);
  gTipHooks.showToolTips = nullptr;
  gInBackground = true;
  EXPECT_EQ(TicksUntilTip(form, 1, 80), -1);
  form->Dispose();
}

TEST_F(Tips, CoachTipsGoAboveTheWindowButNotAboveATallModalDialog) {
  CForm* form = Open(143);
  gFormHooks.displayCoachTip(form->GetPane(1), "Type the amount");
  ASSERT_NE(gCoachTipDir, nullptr);
  EXPECT_TRUE(TipPane(gCoachTipDir)->coachTip);
  LongRect tip = Global(gCoachTipDir);
  EXPECT_EQ(tip.right - tip.left, 226 + 24);
  EXPECT_EQ(tip.bottom, 100 - 16);  // above the window's content
  EXPECT_EQ((tip.left + tip.right) / 2, (100 + 420) / 2);
  // Closing the tool tip alone leaves the coach tip and the delay.
  gCurrentTipThresh = 12;
  KillToolTip(false);
  EXPECT_NE(gCoachTipDir, nullptr);
  EXPECT_EQ(gCurrentTipThresh, 12);
  KillToolTip(true);
  EXPECT_EQ(gCoachTipDir, nullptr);
  EXPECT_EQ(gCurrentTipThresh, 50);
  gAllowCoachTipBelow = true;
  DisplayCoachTip(form->GetPane(1), "Below");
  EXPECT_EQ(Global(gCoachTipDir).top, 300 + 16);
  EXPECT_FALSE(gAllowCoachTipBelow);
  Open(140)->Dispose();  // another window closing leaves it
  EXPECT_NE(gCoachTipDir, nullptr);
  form->Dispose();
  EXPECT_EQ(gCoachTipDir, nullptr);  // it goes with its window

  gModal = true;
  CForm* dialog = Open(144);
  DisplayCoachTip(dialog->GetPane(1), "Not above");
  tip = Global(gCoachTipDir);
  EXPECT_GE(tip.top, 100);  // inside the window's height, not above it
  EXPECT_EQ(tip.right, 500);
  gModal = false;
  dialog->Dispose();
}

TEST_F(Tips, ACoachTipOverTheDefaultButtonMovesUpInTwentyPointSteps) {
  CForm* dialog = Open(144);
  struct Case {
    LongRect rect;
    int32_t top;
  };
  // The buttons are at 460 to 480 globally.
  for (const Case& c : {Case{{470, 300, 500, 420}, 430}, Case{{400, 300, 430, 420}, 400},
                        Case{{15, 300, 500, 420}, 15}}) {
    LongRect rect = c.rect;
    AvoidUnderlyingControls(dialog, rect);
    EXPECT_EQ(rect.top, c.top);
  }
  dialog->Dispose();
}

TEST_F(Tips, TheCoachTipChoreWaitsForAWindowAndKeepsOffTheNavigator) {
  Str255 books, none = {0};
  CopyCtoPstr("Books", books, 255);
  ParamText(books, none, none, none);
  DisplayCoachTipAsync("First", 0);
  DisplayCoachTipAsync("Second ^0", 0);
  EXPECT_EQ(app->UrgentChoreCount(), 1);  // the newer replaces the queued one
  app->PerformUrgentChores();
  EXPECT_EQ(app->UrgentChoreCount(), 1);  // no window yet: it waits
  EXPECT_EQ(gCoachTipDir, nullptr);
  CForm* form = Open(143);
  app->PerformUrgentChores();
  EXPECT_EQ(app->UrgentChoreCount(), 0);
  ASSERT_NE(gCoachTipDir, nullptr);
  EXPECT_EQ(TipPane(gCoachTipDir)->text, "Second Books");  // filled when queued
  KillToolTip(true);

  form->formNumber = kNavigatorForm;
  DisplayCoachTipAsync("Not over the navigator", 128);
  app->PerformUrgentChores();
  EXPECT_EQ(gCoachTipDir, nullptr);
  EXPECT_EQ(platform::HeadlessCursors::Instance().SoundsPlayed().size(), 1u);
  DisplayCoachTipAsync("Over it all#", 0);
  app->PerformUrgentChores();
  ASSERT_NE(gCoachTipDir, nullptr);
  EXPECT_EQ(TipPane(gCoachTipDir)->text, "Over it all");
  gTipHooks.silent = [] { return true; };
  DisplayCoachTipAsync("Quiet#", 128);
  app->PerformUrgentChores();
  EXPECT_EQ(platform::HeadlessCursors::Instance().SoundsPlayed().size(), 1u);
  form->formNumber = 143;
  form->Dispose();

  gNoGUI = true;
  DisplayCoachTipAsync("Nothing", 0);
  EXPECT_EQ(app->UrgentChoreCount(), 0);
  gNoGUI = false;
}

}  // namespace
}  // namespace qs_test
