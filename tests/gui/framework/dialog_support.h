// Modal dialogs run under GTK as the program runs them: steps act on the dialog once its
// window is on the screen, while the caller's modal loop runs, and a dialog the steps leave
// up is cancelled rather than left waiting.
#pragma once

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
// for again replace those still waiting.
inline DialogSteps& PendingDialogSteps() {
  static DialogSteps pending;
  return pending;
}
inline guint& PendingDialogSource() {
  static guint source = 0;
  return source;
}
inline void CancelDialogSteps() {
  if (PendingDialogSource() != 0) g_source_remove(PendingDialogSource());
  PendingDialogSource() = 0;
  PendingDialogSteps() = nullptr;
}
inline void WhenDialogShown(DialogSteps steps) {
  CancelDialogSteps();
  PendingDialogSteps() = std::move(steps);
  PendingDialogSource() = g_timeout_add(200, [](gpointer) -> gboolean {
    CForm* form = ModalStackForm(stateTOS - 1);
    if (!form || !form->xwindow || !form->xwindow->nativeWindow) return G_SOURCE_CONTINUE;
    platform::NativeWindow& window = *form->xwindow->nativeWindow;
    if (!gw::ShowAndWait(window)) return G_SOURCE_CONTINUE;
    // Waiting for the window runs the loop: on a loaded machine the safety may have
    // cancelled the form meanwhile, which leaves nothing to act on.
    if (ModalStackForm(stateTOS - 1) != form) return G_SOURCE_CONTINUE;
    PendingDialogSource() = 0;
    std::exchange(PendingDialogSteps(), nullptr)(form, window);
    return G_SOURCE_REMOVE;
  }, nullptr);
}

// Cancels the top modal form 45 seconds on (a loaded machine can be slow to show it), unless
// it has gone out of scope by then.
class DialogSafety {
 public:
  DialogSafety() {
    fired_ = false;
    source_ = g_timeout_add(45000, [](gpointer) -> gboolean {
      fired_ = true;
      if (CForm* form = ModalStackForm(stateTOS - 1)) form->HitCancel();
      return G_SOURCE_REMOVE;
    }, nullptr);
  }
  ~DialogSafety() {
    if (!fired_) g_source_remove(source_);
  }
  DialogSafety(const DialogSafety&) = delete;
  DialogSafety& operator=(const DialogSafety&) = delete;

 private:
  static inline bool fired_ = false;
  guint source_ = 0;
};

class GtkDialogTest : public RealFormsTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  // Steps a test's dialog never took are not left to the next test's.
  void TearDown() override {
    CancelDialogSteps();
    RealFormsTest::TearDown();
  }
};

}  // namespace qs_test
