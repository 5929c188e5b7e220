// Modal dialogs run under GTK as the program runs them: steps act on the dialog once its
// window is on the screen, while the caller's modal loop runs, and a dialog the steps leave
// up is cancelled rather than left waiting.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <utility>

#include "framework/forms/form.h"
#include "framework/forms/modal.h"
#include "framework/realforms_fixture.h"
#include "gui/platform/window_support.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {

inline GtkWidget* ItemWidget(CForm* form, int16_t item) {
  return gw::WidgetOf(*form->GetPane(item, 0)->nativeView);
}

using DialogSteps = std::function<void(CForm* form, platform::NativeWindow& window)>;

// The steps run once, on the top modal form, as soon as its window is shown. Steps asked
// for again replace those still waiting; steps still waiting when the test ends are dropped
// with it, never run on a later test's dialog.
inline DialogSteps& PendingDialogSteps() {
  static DialogSteps pending;
  return pending;
}
inline GSource*& PendingDialogSource() {
  static GSource* source = nullptr;
  return source;
}
inline void CancelDialogSteps() {
  if (GSource* source = std::exchange(PendingDialogSource(), nullptr)) {
    g_source_destroy(source);
    g_source_unref(source);
  }
  PendingDialogSteps() = nullptr;
}
class DialogStepsEnder : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { CancelDialogSteps(); }
};
inline const bool kDialogStepsEnded =
    (testing::UnitTest::GetInstance()->listeners().Append(new DialogStepsEnder), true);

inline void WhenDialogShown(DialogSteps steps) {
  CancelDialogSteps();
  PendingDialogSteps() = std::move(steps);
  GSource* source = g_timeout_source_new(100);
  g_source_set_callback(source, [](gpointer) -> gboolean {
    CForm* form = ModalStackForm(stateTOS - 1);
    if (!form || !form->xwindow || !form->xwindow->nativeWindow) return G_SOURCE_CONTINUE;
    platform::NativeWindow& window = *form->xwindow->nativeWindow;
    if (!gw::ShowAndWait(window)) return G_SOURCE_CONTINUE;
    // Waiting for the window runs the loop: on a loaded machine the safety may have
    // cancelled the form meanwhile, which leaves nothing to act on.
    if (ModalStackForm(stateTOS - 1) != form || !PendingDialogSteps()) return G_SOURCE_CONTINUE;
    DialogSteps steps = std::exchange(PendingDialogSteps(), nullptr);
    CancelDialogSteps();  // this source is destroyed once it returns
    steps(form, window);
    return G_SOURCE_REMOVE;
  }, nullptr, nullptr);
  g_source_attach(source, nullptr);
  PendingDialogSource() = source;
}

// Cancels the top modal form two minutes on (a loaded machine can be slow to show it and the
// dialogs it leads to), unless it has gone out of scope by then.
class DialogSafety {
 public:
  DialogSafety() : source_(g_timeout_source_new(120000)) {
    g_source_set_callback(source_, [](gpointer) -> gboolean {
      if (CForm* form = ModalStackForm(stateTOS - 1)) form->HitCancel();
      return G_SOURCE_REMOVE;
    }, nullptr, nullptr);
    g_source_attach(source_, nullptr);
  }
  ~DialogSafety() {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  DialogSafety(const DialogSafety&) = delete;
  DialogSafety& operator=(const DialogSafety&) = delete;

 private:
  GSource* source_;
};

class GtkDialogTest : public RealFormsTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  // The display's real pointer, where an earlier program's test left it, would stand over
  // a button of the dialog and take part in its synthesized clicks: it goes to a corner.
  void SetUp() override {
    RealFormsTest::SetUp();
    GdkDisplay* display = gdk_display_get_default();
    if (GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr)
      if (GdkDevice* pointer = gdk_seat_get_pointer(seat))
        gdk_device_warp(pointer, gdk_display_get_default_screen(display), 0, 0);
    if (display) gdk_display_sync(display);
  }
  // Steps a test's dialog never took are not left to the next test's.
  void TearDown() override {
    CancelDialogSteps();
    RealFormsTest::TearDown();
  }
};

}  // namespace qs_test
