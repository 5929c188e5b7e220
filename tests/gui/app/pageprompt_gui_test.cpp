// The page prompt under GTK, as a report's Go to Page opens it: it comes up on the page it
// was given, with no alert in front of it, and OK answers the page typed.
#include <gtk/gtk.h>

#include <string>

#include "framework/forms/smalldialogs.h"
#include "framework/forms/xedittext.h"
#include "gui/framework/dialog_support.h"
#include "gui/platform/control_harness.h"
#include "gui/platform/window_support.h"
#include "gui/support/messagedialog.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {
namespace {

struct PromptRun {
  bool alertUp = false;
  std::string shown;
};
PromptRun* gPrompt = nullptr;

using GtkPagePrompt = GtkDialogTest;

TEST_F(GtkPagePrompt, OpensOnItsPageWithoutAnAlertAndOKAnswersThePageTyped) {
  PromptRun run;
  gPrompt = &run;
  // Any alert that comes while the prompt opens is noted and answered.
  guint watch = g_timeout_add(50, [](gpointer) -> gboolean {
    if (GtkWidget* alert = qs_gui::MessageDialogUp()) {
      gPrompt->alertUp = true;
      gtk_dialog_response(GTK_DIALOG(alert), 0);
    }
    return G_SOURCE_CONTINUE;
  }, nullptr);
  WhenDialogShown([](CForm* form, platform::NativeWindow& window) {
    gw::PumpFor(200);
    GtkWidget* page = ItemWidget(form, 4);
    if (GTK_IS_ENTRY(page)) gPrompt->shown = gtk_entry_get_text(GTK_ENTRY(page));
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("pageprompt.png"));
    form->GoToField(4);
    gw::PumpFor(50);
    auto* field = dynamic_cast<CXEditText*>(form->GetPane(4, kItemEditText));
    if (field) field->SelectAll();
    for (char c : std::string("11")) qs_gui::PressKey(window, gdk_unicode_to_keyval(guint32(c)));
    qs_gui::PressKey(window, GDK_KEY_Return);
  });
  DialogSafety safety;
  GotoPageRecord record;
  record.pageCount = 12;
  record.page = 3;
  record.title = "Sales by customer";
  EXPECT_TRUE(ModalForm(new CGotoPage, CGotoPage::kForm, &record, nullptr));
  g_source_remove(watch);
  EXPECT_FALSE(run.alertUp);
  EXPECT_EQ(run.shown, "3");
  EXPECT_EQ(record.page, 11);
  gPrompt = nullptr;
}

}  // namespace
}  // namespace qs_test
