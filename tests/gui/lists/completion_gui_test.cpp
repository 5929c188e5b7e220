// The completion floater under the real GTK backend: keys typed into an account field of a
// form over a real document bring up an override-redirect popup under the field, the
// window keeps the keyboard, the down arrow moves the highlight and Tab takes the account;
// a picture of the floater is left to look at.
#include <gtk/gtk.h>

#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/form_fixture.h"
#include "framework/forms/completion.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/xedittext.h"
#include "gui/platform/window_support.h"
#include "lists/complete/autocomplete.h"
#include "lists/complete/autofill.h"
#include "lists/complete/complete_fixture.h"
#include "model/records/record.h"
#include "platform/gtk/gtkbackend.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

// An entry window's account field: each change of item 1 completes it.
class AccountFieldForm : public CForm {
 public:
  void DoCommand(int32_t command) override {
    CForm::DoCommand(command);
    if (command == (kItemMessage | 1))
      if (auto* field = dynamic_cast<CXEditText*>(GetPane(1, kItemEditText))) AutoFillAcctOrAccDept(field, '-');
  }
};

class GtkCompletion : public FormTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    FormTest::SetUp();
    InstallTextMakers();
    gFormTemplateTable = CompiledFixtureForms("edit", {"130-fields.txt"});
    ASSERT_TRUE(folder.Made());
    ASSERT_TRUE(OpenCompletionDocument(folder.Path("Accounts.qsd")));
    for (auto [code, description] : {std::pair{"1000", "Bank current account"}, {"1010", "Bank savings account"},
                                     {"1200", "Trade debtors"}, {"2000", "Trade creditors"}})
      AddCompletionRecord(kAccountFile, {{4, code}, {8, description}});
  }
  void TearDown() override {
    KillAutoCompletionFloater();
    if (form) form->Dispose();
    form = nullptr;
    CloseCompletionDocument();
    for (auto& maker : gFormItemMakers) maker = nullptr;
    FormTest::TearDown();
  }

  void TypeKey(guint keyval) {
    guint16 code = gw::KeycodeOf(keyval);
    gw::PutKey(*window, code, keyval, 0, true);
    gw::PutKey(*window, code, keyval, 0, false);
    gw::PumpFor(30);
  }
  CXEditText* Edit(int16_t item) { return dynamic_cast<CXEditText*>(form->GetPane(item, kItemEditText)); }

  TempFolder folder{"completiongui"};
  CForm* form = nullptr;
  platform::NativeWindow* window = nullptr;
};

TEST_F(GtkCompletion, TypedCodeShowsAPopupUnderTheFieldAndTabTakesTheHighlightedAccount) {
  form = Open<AccountFieldForm>(130);
  ASSERT_TRUE(form);
  window = form->xwindow->nativeWindow;
  ASSERT_TRUE(gw::ShowAndWait(*window));
  form->GoToField(1);
  gw::PumpFor(100);
  ASSERT_EQ(gEditText, Edit(1));

  TypeKey('1');
  ASSERT_TRUE(gAutoComplete && gAutoComplete->IsShowing());
  platform::NativeWindow* popup = TheAutoComplete()->window->nativeWindow;
  GtkWidget* toplevel = gw::ToplevelWidget(*popup);
  ASSERT_TRUE(toplevel);
  EXPECT_TRUE(gw::PumpUntil([&] { return gtk_widget_get_mapped(toplevel) != FALSE; }));
  EXPECT_EQ(gtk_window_get_window_type(GTK_WINDOW(toplevel)), GTK_WINDOW_POPUP);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(toplevel)), GTK_WINDOW(gw::ToplevelWidget(*window)));
  // The popup lies under the field, and the form's window keeps the keyboard.
  gint x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(toplevel), &x, &y);
  LongRect frame, global;
  Edit(1)->GetFrame(frame);
  Edit(1)->FrameToGlobalR(frame, global);
  EXPECT_EQ(x, global.left);
  EXPECT_EQ(y, global.bottom + 4);
  EXPECT_EQ(gEditText, Edit(1));

  TypeKey('0');
  EXPECT_EQ(TheAutoComplete()->pane->rowCount, 2);
  EXPECT_EQ(TheAutoComplete()->pane->highlighted, 0);
  TypeKey(GDK_KEY_Down);
  EXPECT_EQ(TheAutoComplete()->pane->highlighted, 1);
  EXPECT_EQ(gEditText, Edit(1)) << "the arrow stayed with the floater";
  gw::PumpFor(100);
  // The window as the user sees it, the floater over it.
  cairo_surface_t* below = window->RenderContent();
  cairo_surface_t* above = popup->RenderContent();
  cairo_t* cr = cairo_create(below);
  cairo_set_source_surface(cr, above, popup->ContentRect().x - window->ContentRect().x,
                           popup->ContentRect().y - window->ContentRect().y);
  cairo_paint(cr);
  cairo_destroy(cr);
  EXPECT_EQ(cairo_surface_write_to_png(below, gw::OutputPath("completion_floater.png").c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(above);
  cairo_surface_destroy(below);

  TypeKey(GDK_KEY_Tab);
  EXPECT_EQ(Edit(1)->GetString(), "1010");
  EXPECT_FALSE(gAutoComplete);
  EXPECT_NE(gEditText, Edit(1));
}

}  // namespace
}  // namespace qs_test
