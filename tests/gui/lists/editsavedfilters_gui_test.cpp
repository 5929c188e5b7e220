// The Filter Functions window under GTK over a document with saved filters: the filters of
// the view listed, the buttons at the foot, and what GTK allocates passes the layout check.
// The filter of a highlighted row opens in the expression editor's filter mode with the
// scopes of a list that has tabs and tab sets. Both windows are left as PNGs to look at; the
// highlighted row shows its highlight.
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xwindow.h"
#include "framework/view_fixture.h"
#include "gui/framework/layout_faults.h"
#include "gui/platform/window_support.h"
#include "lists/fielddialog.h"
#include "lists/listpane.h"
#include "lists/filters/editsavedfilters.h"
#include "lists/filters/filters_fixture.h"
#include "lists/filters/xreclist.h"
#include "lists/recordlist.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {
namespace {

// Whether some pixel of the window's content has the colour (16-bit channels).
bool ShowsColour(const platform::NativeWindow& window, const RGBColor& colour) {
  GdkWindow* bin = gtk_layout_get_bin_window(platform::gtk::ContentLayoutOf(window));
  GdkPixbuf* pixels = gdk_pixbuf_get_from_window(bin, 0, 0, gdk_window_get_width(bin), gdk_window_get_height(bin));
  if (pixels == nullptr) return false;
  const int width = gdk_pixbuf_get_width(pixels), height = gdk_pixbuf_get_height(pixels);
  const int stride = gdk_pixbuf_get_rowstride(pixels), step = gdk_pixbuf_get_n_channels(pixels);
  const guchar* bytes = gdk_pixbuf_read_pixels(pixels);
  bool found = false;
  for (int y = 0; y < height && !found; ++y)
    for (int x = 0; x < width && !found; ++x) {
      const guchar* p = bytes + y * stride + x * step;
      found = p[0] == colour.red >> 8 && p[1] == colour.green >> 8 && p[2] == colour.blue >> 8;
    }
  g_object_unref(pixels);
  return found;
}

class EditSavedFiltersGui : public ViewTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    ViewTest::SetUp();
    platform::SetClock(nullptr);
    document = std::make_unique<FilterDocument>();
    ASSERT_TRUE(document->ready);
    InstallFilterWindows();
  }
  void TearDown() override {
    RemoveFilterWindows();
    document.reset();
    ViewTest::TearDown();
  }
  static std::vector<std::string> Faults(CForm& form, int16_t number, platform::NativeWindow& native) {
    FormTemplate formTemplate{};
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, number);
    if (!entry || !ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) return {"no template"};
    return AllocationFaults(form, formTemplate, native);
  }
  std::unique_ptr<FilterDocument> document;
};

TEST_F(EditSavedFiltersGui, TheFiltersOfTheViewFitTheWindowAndOpenInTheirEditor) {
  GetFilterMenuString(kTransactionFile, 2, 41);  // the built-in filters
  AddFilter(kTransactionFile, 2, 41, "Big `ones`", "Gross > 1000");
  auto* editor = new CEditSavedFilters;
  editor->IEditSavedFilters(kTransactionFile, 2, 41, true, true);
  ASSERT_TRUE(editor->IForm(CEditSavedFilters::kForm, nullptr, nullptr));
  platform::NativeWindow* native = editor->xwindow->nativeWindow;
  // Put on the screen as the modal loop does: a window the framework thinks hidden
  // repaints no single rows.
  editor->xwindow->Select();
  ASSERT_TRUE(gw::ShowAndWait(*native));
  gw::PumpFor(150);
  ASSERT_TRUE(editor->pane && editor->pane->list);
  EXPECT_EQ(editor->pane->list->rows, 5);  // the four due filters and the one added
  std::vector<std::string> faults = Faults(*editor, CEditSavedFilters::kForm, *native);
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  editor->pane->list->SetSelect(0, false, true);
  editor->ItemHit(CEditSavedFilters::kListItem);
  gw::PumpFor(100);
  EXPECT_TRUE(platform::gtk::WriteWindowPNG(*native, gw::OutputPath("editsavedfilters.png")));
  EXPECT_TRUE(ShowsColour(*native, CListPane::kActiveHighlight)) << "the highlighted row is not painted";

  // The highlighted filter in the expression editor, as Edit opens it (shown modeless here).
  Str255 name, function;
  StdToP("Big `ones`", name);
  StdToP("Gross > 1000", function);
  FieldDialogParams block;
  block.mode = CFieldDialog::kFilterMode;
  block.provider = editor;
  block.text = function;
  block.textSize = 224;
  block.name = name;
  block.nameSize = 32;
  block.scope = 2;
  auto* dialog = new CFieldDialog;
  ASSERT_TRUE(dialog->IForm(CFieldDialog::kForm, &block, nullptr));
  platform::NativeWindow* dialogWindow = dialog->xwindow->nativeWindow;
  dialog->xwindow->Select();
  ASSERT_TRUE(gw::ShowAndWait(*dialogWindow));
  gw::PumpFor(150);
  EXPECT_TRUE(dialog->GetPane(CFieldDialog::kScopeItem, 0)->IsVisible());
  EXPECT_EQ(dialog->SelectedMenuItem(CFieldDialog::kScopeItem), 2);
  faults = Faults(*dialog, CFieldDialog::kForm, *dialogWindow);
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  EXPECT_TRUE(platform::gtk::WriteWindowPNG(*dialogWindow, gw::OutputPath("editsavedfilters_filter.png")));
  dialog->Dispose();
  gw::PumpFor(20);
  editor->Dispose();
  gw::PumpFor(20);
}

}  // namespace
}  // namespace qs_test
