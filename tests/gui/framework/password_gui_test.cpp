// The document password prompt under GTK, run the way the login runs it: typed text shows as
// bullets, the show-password box reveals it, and OK hands the password back.
#include <gtk/gtk.h>

#include <string>

#include "framework/modal.h"
#include "framework/realforms_fixture.h"
#include "framework/xedittext.h"
#include "gui/platform/control_harness.h"
#include "gui/platform/window_support.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {
namespace {

struct PromptRun {
  bool hiddenWhileTyped = false;
  std::string typedShown;
  bool shownAfterBox = false;
  bool boxChecked = false;
  bool reachedOK = false;
};
PromptRun* gRun = nullptr;

GtkWidget* ItemWidget(CForm* form, int16_t item) {
  return gw::WidgetOf(*form->GetPane(item, 0)->nativeView);
}

class GtkPassword : public RealFormsTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void TearDown() override {
    gRun = nullptr;
    RealFormsTest::TearDown();
  }
};

TEST_F(GtkPassword, TypedTextIsHiddenUntilShownAndOKReturnsIt) {
  PromptRun run;
  gRun = &run;
  CAccess::prompt = "Password for “Books”:";
  g_timeout_add(200, [](gpointer) -> gboolean {
    CForm* form = ModalStackForm(stateTOS - 1);
    if (!form || !form->xwindow || !form->xwindow->nativeWindow) return G_SOURCE_CONTINUE;
    platform::NativeWindow& window = *form->xwindow->nativeWindow;
    if (!gw::ShowAndWait(window)) return G_SOURCE_CONTINUE;
    form->GoToField(2);
    gw::PumpFor(100);
    for (char c : std::string("tr0ub4dor")) qs_gui::PressKey(window, gdk_unicode_to_keyval(guint32(c)));
    GtkWidget* entry = ItemWidget(form, 2);
    gRun->hiddenWhileTyped = GTK_IS_ENTRY(entry) && !gtk_entry_get_visibility(GTK_ENTRY(entry));
    gRun->typedShown = GTK_IS_ENTRY(entry) ? gtk_entry_get_text(GTK_ENTRY(entry)) : "";
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("password_hidden.png"));
    qs_gui::ClickCentre(ItemWidget(form, 3));
    gRun->shownAfterBox = gw::PumpUntil([&] {
      GtkWidget* now = ItemWidget(form, 2);
      return GTK_IS_ENTRY(now) && gtk_entry_get_visibility(GTK_ENTRY(now));
    });
    gw::PumpFor(50);
    gRun->boxChecked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ItemWidget(form, 3)));
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("password_shown.png"));
    gRun->reachedOK = true;
    qs_gui::ClickCentre(ItemWidget(form, 1));
    return G_SOURCE_REMOVE;
  }, nullptr);
  // A prompt the steps above fail to end is cancelled rather than left waiting.
  static bool safetyFired = false;
  safetyFired = false;
  guint safety = g_timeout_add(15000, [](gpointer) -> gboolean {
    safetyFired = true;
    if (CForm* form = ModalStackForm(stateTOS - 1)) form->HitCancel();
    return G_SOURCE_REMOVE;
  }, nullptr);
  std::string typed;
  bool remember = true;
  EXPECT_TRUE(AskDocumentPassword(typed, remember));
  if (!safetyFired) g_source_remove(safety);
  EXPECT_TRUE(run.reachedOK);
  EXPECT_TRUE(run.hiddenWhileTyped);
  EXPECT_EQ(run.typedShown, "tr0ub4dor");
  EXPECT_TRUE(run.shownAfterBox);
  EXPECT_TRUE(run.boxChecked);
  EXPECT_EQ(typed, "tr0ub4dor");
  EXPECT_FALSE(remember);
  EXPECT_EQ(stateTOS, 0);
}

}  // namespace
}  // namespace qs_test
