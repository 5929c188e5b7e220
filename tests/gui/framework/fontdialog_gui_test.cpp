// The font dialog under GTK, run as its callers run it: the pinned fonts listed as they are
// named, a font, a size and Bold chosen with the real controls, and OK handing them back.
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/forms/fontdialog.h"
#include "gui/framework/dialog_support.h"
#include "gui/framework/layout_faults.h"
#include "gui/platform/control_harness.h"
#include "platform/fonts.h"

namespace qs_test {
namespace {

struct DialogRun {
  std::vector<std::string> faults;
  std::vector<std::string> listed;  // the font combo's rows
  std::string firstShown;
  bool fontsHaveKeyboard = false;
  bool active = false;
  bool reachedOK = false;
};

std::vector<std::string> ComboRows(GtkWidget* combo) {
  std::vector<std::string> rows;
  GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
  GtkTreeIter row;
  for (bool more = gtk_tree_model_get_iter_first(model, &row); more;
       more = gtk_tree_model_iter_next(model, &row)) {
    gchar* title = nullptr;
    gtk_tree_model_get(model, &row, 0, &title, -1);
    rows.push_back(title ? title : "");
    g_free(title);
  }
  return rows;
}

int RowOf(GtkWidget* combo, const std::string& title) {
  std::vector<std::string> rows = ComboRows(combo);
  auto at = std::find(rows.begin(), rows.end(), title);
  return at == rows.end() ? -1 : int(at - rows.begin());
}

class GtkFontDialog : public GtkDialogTest {};

TEST_F(GtkFontDialog, ListsTheFontsAsNamedAndHandsBackWhatWasChosen) {
  DialogRun run;
  WhenDialogShown([&run](CForm* form, platform::NativeWindow& window) {
    run.active = gw::PumpUntil([&] { return form->window && form->window->active; });
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CMacFontForm::kForm);
    FormTemplate formTemplate{};
    if (entry && ReadFormTemplate(entry->bytes, entry->length, &formTemplate))
      run.faults = SettledAllocationFaults(*form, formTemplate, window);
    else
      run.faults = {"no readable template"};
    GtkWidget* fonts = ItemWidget(form, 1);
    run.listed = ComboRows(fonts);
    run.firstShown = form->SelectedMenuItemStr(1);
    run.fontsHaveKeyboard = CBureaucrat::GetGopher() == form->GetPane(1, 0) && !gEditText;
    // The user picks a font, a size and Bold.
    gtk_combo_box_set_active(GTK_COMBO_BOX(fonts), RowOf(fonts, "DejaVu Serif"));
    GtkWidget* sizes = ItemWidget(form, 2);
    gtk_combo_box_set_active(GTK_COMBO_BOX(sizes), RowOf(sizes, "18"));
    qs_gui::ClickCentre(ItemWidget(form, 4));
    gw::PumpUntil([&] { return form->IsSet(4); });
    gw::PumpFor(50);
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("font_dialog.png"));
    run.reachedOK = true;
    qs_gui::ClickCentre(ItemWidget(form, 7));
  });
  DialogSafety safety;
  tFontPB block;
  block.number = 0;  // the system font
  block.size = 12;
  block.showLeading = 1;
  block.leading = 2;
  bool accepted = DoFontDialog(nullptr, &block);
  EXPECT_TRUE(run.reachedOK);
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(run.active);
  EXPECT_TRUE(run.faults.empty()) << testing::PrintToString(run.faults);
  std::vector<std::string> installed;
  for (const platform::InstalledFont& font : platform::InstalledFonts())
    installed.push_back(font.displayName);
  EXPECT_EQ(run.listed, installed);
  EXPECT_EQ(run.firstShown, "DejaVu Sans");
  EXPECT_TRUE(run.fontsHaveKeyboard);
  EXPECT_EQ(block.name, "DejaVu Serif");
  EXPECT_EQ(block.number, FindFontFamilyNumberFromName("DejaVu Serif"));
  EXPECT_EQ(block.size, 18);
  EXPECT_EQ(block.style, 1);
  EXPECT_EQ(block.leading, 2);
  EXPECT_EQ(stateTOS, 0);
}

}  // namespace
}  // namespace qs_test
