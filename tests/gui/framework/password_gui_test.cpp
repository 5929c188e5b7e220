// The document password prompt under GTK, run the way the login runs it: typed text shows as
// bullets, the show-password box reveals it, and OK hands the password back. The prompt is
// the active window, so its labels are drawn black, not in the inactive grey.
#include <cairo.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>

#include "framework/forms/xedittext.h"
#include "gui/framework/dialog_support.h"
#include "gui/platform/control_harness.h"

namespace qs_test {
namespace {

struct PromptRun {
  bool hiddenWhileTyped = false;
  std::string typedShown;
  bool shownAfterBox = false;
  bool boxChecked = false;
  bool reachedOK = false;
  bool formActive = false;
  int promptDarkest = 255;  // the darkest grey level drawn in the item's rectangle
  int labelDarkest = 255;
};

// The darkest channel value of the written image inside the item's frame.
int DarkestIn(const std::string& png, CForm* form, int16_t item) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  int darkest = 255;
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    const LongRect& frame = form->GetPane(item, 0)->frame;
    int width = cairo_image_surface_get_width(image);
    int height = cairo_image_surface_get_height(image);
    int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    for (int y = std::max(0, int(frame.top)); y < std::min(height, int(frame.bottom)); ++y)
      for (int x = std::max(0, int(frame.left)); x < std::min(width, int(frame.right)); ++x) {
        const unsigned char* pixel = data + y * stride + x * 4;
        darkest = std::min({darkest, int(pixel[0]), int(pixel[1]), int(pixel[2])});
      }
  }
  cairo_surface_destroy(image);
  return darkest;
}

class GtkPassword : public GtkDialogTest {};

TEST_F(GtkPassword, TypedTextIsHiddenUntilShownAndOKReturnsIt) {
  PromptRun run;
  CAccess::prompt = "Password for “Books”:";
  WhenDialogShown([&run](CForm* form, platform::NativeWindow& window) {
    form->GoToField(2);
    gw::PumpFor(100);
    for (char c : std::string("tr0ub4dor")) qs_gui::PressKey(window, gdk_unicode_to_keyval(guint32(c)));
    GtkWidget* entry = ItemWidget(form, 2);
    run.hiddenWhileTyped = GTK_IS_ENTRY(entry) && !gtk_entry_get_visibility(GTK_ENTRY(entry));
    run.typedShown = GTK_IS_ENTRY(entry) ? gtk_entry_get_text(GTK_ENTRY(entry)) : "";
    // The focus came to the prompt: its window is active and its labels black.
    run.formActive = gw::PumpUntil([&] { return form->window && form->window->active; });
    gw::PumpFor(50);
    std::string hidden = gw::OutputPath("password_hidden.png");
    platform::gtk::WriteWindowPNG(window, hidden);
    run.promptDarkest = DarkestIn(hidden, form, 7);
    run.labelDarkest = DarkestIn(hidden, form, 5);
    qs_gui::ClickCentre(ItemWidget(form, 3));
    run.shownAfterBox = gw::PumpUntil([&] {
      GtkWidget* now = ItemWidget(form, 2);
      return GTK_IS_ENTRY(now) && gtk_entry_get_visibility(GTK_ENTRY(now));
    });
    gw::PumpFor(50);
    run.boxChecked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ItemWidget(form, 3)));
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("password_shown.png"));
    run.reachedOK = true;
    qs_gui::ClickCentre(ItemWidget(form, 1));
  });
  DialogSafety safety;
  std::string typed;
  bool remember = true;
  EXPECT_TRUE(AskDocumentPassword(typed, remember));
  EXPECT_TRUE(run.reachedOK);
  EXPECT_TRUE(run.formActive);
  EXPECT_LT(run.promptDarkest, 0x40) << "the prompt is drawn in the inactive grey";
  EXPECT_LT(run.labelDarkest, 0x40) << "the label is drawn in the inactive grey";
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
