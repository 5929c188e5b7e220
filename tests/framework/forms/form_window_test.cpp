// The form window: its native style from the header, size limits and height snapping as
// the toolkit's geometry hints, and the key display.
#include <gtest/gtest.h>

#include "foundation/core/log.h"
#include "framework/form_fixture.h"

namespace qs_test {
namespace {

using FormWindow = FormTest;

TEST_F(FormWindow, TheHeaderChoosesTheStyle) {
  struct Case {
    int16_t form;
    bool modalUp;
    uint32_t style;
  };
  using namespace platform;
  const Case cases[] = {
      {110, false,
       kTitledWindow | kMiniaturizableWindow | kClosableWindow | kResizableWindow | kDialogWindow},
      {110, true, kTitledWindow | kClosableWindow | kResizableWindow | kDialogWindow},  // a dialog's dialog
      {112, false, kTitledWindow | kMiniaturizableWindow | kDialogWindow},
      {113, false, kTitledWindow | kMiniaturizableWindow | kClosableWindow},  // no dialog
      {114, false, 0},  // borderless, floating or not
      {115, false, kTitledWindow | kMiniaturizableWindow | kClosableWindow | kUtilityWindow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.form << (c.modalUp ? " modal" : ""));
    gModal = c.modalUp;
    ASSERT_TRUE(FindFormTemplateIn(gFormTemplateTable, c.form));
    CForm* form = Open(c.form);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->xwindow->nativeWindow->style, c.style);
    form->Dispose();
    gModal = false;
  }
}

TEST_F(FormWindow, SnappedHeightsAreTheFixedPartPlusWholeSteps) {
  CForm* form = Open(110);
  ASSERT_TRUE(form);
  CXWindow* window = form->xwindow;
  window->snap = 18;
  window->snapOffset = 40;
  struct Case {
    int32_t asked, snapped;
  };
  const Case cases[] = {{300, 328}, {328, 328}, {40, 40}, {346, 346}, {0, 40}};
  for (const Case& c : cases) {
    EXPECT_EQ(window->ValidateHeight(c.asked), c.snapped) << c.asked;
    EXPECT_EQ((window->ValidateHeight(c.asked) - 40) % 18, 0);
  }
  form->Dispose();

  form = Open(110);
  window = form->xwindow;
  window->SetSnap(18);  // from no snapping: the present height's remainder is the fixed part
  EXPECT_EQ(window->snapOffset, 160 % 18);
  EXPECT_EQ(window->nativeWindow->heightIncrement, 18);
  EXPECT_EQ(window->nativeWindow->baseHeight, 160 % 18);
  ClearLastError();
  window->SetSnap(0);  // heights are divided by the snap
  EXPECT_EQ(window->snap, 1);
  EXPECT_FALSE(GetLastErrorFromLog().empty());
  EXPECT_EQ(window->nativeWindow->heightIncrement, 0);
  form->Dispose();
}

TEST_F(FormWindow, ATemplateMinimumHoldsAgainstSmallerLimits) {
  CForm* form = Open(110);
  ASSERT_TRUE(form);
  CXWindow* window = form->xwindow;
  window->SetSizeRect({50, 60, 5000, 5000});
  EXPECT_EQ(window->sizeLimits.top, 160);
  EXPECT_EQ(window->sizeLimits.left, 320);
  window->SetMaxShrink({100, 100}, false);
  EXPECT_EQ(window->sizeLimits.top, 160);
  // The toolkit is told: its frame minimum holds the content minimum.
  EXPECT_GE(window->nativeWindow->minWidth, 320);
  EXPECT_GE(window->nativeWindow->minHeight, 160);
  window->ChangeSize(320, 100);
  EXPECT_EQ(window->nativeWindow->ContentRect().height, 160);
  form->Dispose();

  // Without a template minimum the window may shrink, though not below its first limits.
  CForm* plain = Open(112);
  ASSERT_TRUE(plain);
  plain->xwindow->SetMaxShrink({30, 50}, false);
  EXPECT_EQ(plain->xwindow->sizeLimits.top, 100 - 30);
  EXPECT_EQ(plain->xwindow->sizeLimits.left, 220 - 50);
  plain->xwindow->SetMaxShrink({50, 80}, true);  // raise only: lower candidates ignored
  EXPECT_EQ(plain->xwindow->sizeLimits.top, 70);
  plain->Dispose();
}

TEST_F(FormWindow, HoldingControlShowsTheButtonsKeysAfterSixtyTicks) {
  CForm* form = Open(110);
  ASSERT_TRUE(form);
  form->xwindow->Select();
  ASSERT_EQ(gDesktop->GetTopWindow(), form->window);
  auto* ok = dynamic_cast<TestControl*>(form->GetPane(4, 0));
  ASSERT_TRUE(ok);
  CForm::FormButtonIdle(true);
  AdvanceTicks(59);
  clock.AdvanceNanoseconds(100);  // a tick is not a whole number of nanoseconds
  CForm::FormButtonIdle(true);
  EXPECT_FALSE(form->window->keyDisplay);
  AdvanceTicks(1);
  CForm::FormButtonIdle(true);
  EXPECT_TRUE(form->window->keyDisplay);
  EXPECT_TRUE(ok->showsKey);
  CForm::FormButtonIdle(false);
  EXPECT_FALSE(form->window->keyDisplay);
  EXPECT_FALSE(ok->showsKey);
  EXPECT_EQ(gStartHeldTicks, 0u);
  form->Dispose();
}

}  // namespace
}  // namespace qs_test
