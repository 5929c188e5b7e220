// The expression editor under GTK, as a calculated column opens it: the column value's
// title and calculation, the names and function lines, the operator buttons. What GTK
// allocates passes the layout check, a click on a button as the X server sends it inserts
// into the expression, and the window is left as a PNG to look at.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xwindow.h"
#include "framework/view_fixture.h"
#include "gui/framework/layout_faults.h"
#include "gui/platform/window_support.h"
#include "lists/fielddialog.h"
#include "lists/fieldlist.h"
#include "lists/namespace.h"
#include "lists/stringlistpane.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {
namespace {

class FieldDialogGuiNames : public MNameSpace {
 public:
  void AddNamesToNameTable(CNameTable* table, unsigned char) override {
    Str255 name;
    StdToP("Gross", name);
    table->Insert(MakeVariable(name, VNUMBER, 1.0));
  }
  void AddNamesToStringList(CFieldList* list) override {
    Str255 name;
    for (const char* field : {"Gross", "Date", "Description", "Reference"}) {
      StdToP(field, name);
      list->AddField(name, 1);
    }
  }
  bool Strict() override { return true; }
};

class FieldDialogGui : public ViewTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    ViewTest::SetUp();
    platform::SetClock(nullptr);
    gFormTemplateTable = kBuiltInFormTemplates;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
  }
  void TearDown() override {
    for (auto& maker : gFormItemMakers) maker = nullptr;
    ViewTest::TearDown();
  }
};

TEST_F(FieldDialogGui, TheColumnValueEditorFitsAndItsButtonsInsertWhereTheUserClicks) {
  FieldDialogGuiNames names;
  Str255 text;
  Str31 name;
  StdToP("Round(Gross * 0.15, 2)", text);
  StdToP("GST", name);
  FieldDialogParams block;
  block.mode = CFieldDialog::kColumnValueMode;
  block.provider = &names;
  block.text = text;
  block.textSize = 224;
  block.name = name;
  block.nameSize = 32;
  auto* dialog = new CFieldDialog;
  ASSERT_TRUE(dialog->IForm(CFieldDialog::kForm, &block, nullptr));
  platform::NativeWindow* native = dialog->xwindow->nativeWindow;
  ASSERT_TRUE(gw::ShowAndWait(*native));
  gw::PumpFor(100);

  FormTemplate formTemplate{};
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CFieldDialog::kForm);
  ASSERT_TRUE(entry && ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  std::vector<std::string> faults = AllocationFaults(*dialog, formTemplate, *native);
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  EXPECT_TRUE(platform::gtk::WriteWindowPNG(*native, gw::OutputPath("fielddialog_column_value.png")));

  // The caret at the end of the calculation; a click on "*" as the X server sends it.
  auto* expression = dynamic_cast<CXEditText*>(dialog->GetPane(CFieldDialog::kExpressionItem, 0));
  ASSERT_TRUE(expression);
  EXPECT_EQ(gEditText, expression);
  GtkWidget* button = WidgetOfPane(dialog->GetPane(17, 0));
  ASSERT_TRUE(button && GTK_IS_BUTTON(button));
  GdkWindow* where = gtk_button_get_event_window(GTK_BUTTON(button));
  ASSERT_TRUE(where);
  gw::Click(where, gdk_window_get_width(where) / 2.0, gdk_window_get_height(where) / 2.0, 1, 0, 1000);
  gw::PumpFor(100);
  EXPECT_EQ(expression->GetString(), "Round(Gross * 0.15, 2) * ");
  EXPECT_EQ(gEditText, expression);
  EXPECT_TRUE(dialog->changed);
  dialog->Dispose();
  gw::PumpFor(20);

  // The filter's name and scope take the same row.
  block.mode = CFieldDialog::kFilterMode;
  dialog = new CFieldDialog;
  ASSERT_TRUE(dialog->IForm(CFieldDialog::kForm, &block, nullptr));
  native = dialog->xwindow->nativeWindow;
  ASSERT_TRUE(gw::ShowAndWait(*native));
  gw::PumpFor(100);
  EXPECT_TRUE(dialog->GetPane(CFieldDialog::kScopeItem, 0)->IsVisible());
  faults = AllocationFaults(*dialog, formTemplate, *native);
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  EXPECT_TRUE(platform::gtk::WriteWindowPNG(*native, gw::OutputPath("fielddialog_filter.png")));
  dialog->Dispose();
  gw::PumpFor(20);
}

}  // namespace
}  // namespace qs_test
