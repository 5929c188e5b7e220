// The address dialog under GTK over the sample company's names, as an output run opens it:
// an address completed as it is typed, names added, the second tab's one message per
// record, and role 2 chosen in the contact pop-up. Each state passes the layout check as
// GTK allocates it and is left as a PNG to look at.
#include <gtk/gtk.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/prefs.h"
#include "app/sample_company.h"
#include "app/shell/appresources.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xwindow.h"
#include "framework/view_fixture.h"
#include "gui/framework/layout_faults.h"
#include "gui/platform/window_support.h"
#include "lists/complete/autofill.h"
#include "lists/mail/mail_names.h"
#include "lists/filters/filters.h"
#include "lists/mail/mailform.h"
#include "lists/recordlist.h"
#include "lists/reclist.h"
#include "model/business/names.h"
#include "platform/gtk/gtkbackend.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

class MailFormGui : public ViewTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(platform::gtk::Install()) << "no X display";
    // The theme fades a button's title between its states over a fifth of a second: a shot
    // taken sooner caught an enabled Add still grey. The shots show the state reached.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  }
  void SetUp() override {
    ViewTest::SetUp();
    std::copy(std::begin(gFormItemMakers), std::end(gFormItemMakers), std::begin(savedMakers));
    platform::SetClock(nullptr);
    InstallFormItemMakers();
    ischema(gSchema8);
    InstallSessionHooks();
    InstallSavedFilters();
    ASSERT_TRUE(folder.Made());
    ASSERT_TRUE(OpenSampleCompany(folder.Path("Dova Widgets.quillstack")));
    AddMailNames();
    gGlobals.app.autoCompleteEmails = true;
    ForgetAddressBook();
    CMailForm::ForgetRecipients();
    StdToP("Statement for March", CMailForm::subject);
  }
  void TearDown() override {
    gFormHooks = {};
    CMailForm::ForgetRecipients();
    CMailForm::subject[0] = 0;
    gGlobals.app.autoCompleteEmails = false;
    gGlobals.app.useSmtp = false;
    gMailFormUseSeparateAddresses = false;
    ForgetAddressBook();
    if (DocumentIsOpenHere()) CloseOpenDocument();
    InstallAppResources(nullptr, 0);
    gFileListFilterHooks = {};
    std::copy(std::begin(savedMakers), std::end(savedMakers), std::begin(gFormItemMakers));
    ViewTest::TearDown();
  }
  static void Shot(CForm& form, const char* name) {
    gw::PumpFor(100);
    EXPECT_TRUE(platform::gtk::WriteWindowPNG(*form.xwindow->nativeWindow, gw::OutputPath(name)));
  }
  static CXEditText* To(CMailForm& form) {
    return dynamic_cast<CXEditText*>(form.GetPane(CMailForm::kRecipientsItem, kItemEditText));
  }
  static void HighlightCode(CMailForm& form, const char* wanted) {
    CRecord* name = MakeNativeRecord(kNameFile);
    name->IRecord(form.selection);
    int32_t row = 0;
    for (form.selection->FirstRecord(); !form.selection->EndSelection(); form.selection->NextRecord(), ++row) {
      name->Read();
      Str255 code;
      name->GetText(CName::kCode, code);
      if (PToStd(code) == wanted) form.pane->list->SetSelect(row, true, false);
    }
    name->Dispose();
  }
  // The darkest ink of the item's button as it shows on the screen: black-ish for a title
  // drawn enabled, grey for a dim one.
  static int TitleInk(CForm& form, int16_t item) {
    GtkWidget* button = gw::WidgetOf(*form.GetPane(item, 0)->nativeView);
    GtkAllocation frame;
    gtk_widget_get_allocation(button, &frame);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(button), frame.x, frame.y, frame.width,
                                                 frame.height);
    if (!shot) return -1;
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    const guchar* base = gdk_pixbuf_get_pixels(shot);
    int darkest = 255;
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x) {
        const guchar* p = base + y * stride + x * channels;
        darkest = std::min(darkest, (p[0] + p[1] + p[2]) / 3);
      }
    g_object_unref(shot);
    return darkest;
  }
  void Check(CMailForm& form) {
    std::vector<std::string> faults = BuiltInFormFaults(form, CMailForm::kForm);
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  }

  TempFolder folder{"mailform"};
  FormItemMaker savedMakers[kFormItemKinds] = {};
};

TEST_F(MailFormGui, AnAddressCompletedThenNamesAddedForTheChosenRole) {
  CMailForm* form = OpenMailForm(false);
  ASSERT_TRUE(form);
  ShowFormWindow(*form);
  Check(*form);
  form->GoToField(CMailForm::kRecipientsItem);
  To(*form)->SetTextPtr("mary", 4);
  To(*form)->SetSelect(4, 4);
  form->ItemHit(CMailForm::kRecipientsItem);
  EXPECT_EQ(To(*form)->GetString(), "mary@quant.example");
  Shot(*form, "mailform_completion.png");
  form->SelectMenuItem(CMailForm::kContactItem, 6);
  form->ItemHit(CMailForm::kContactItem);
  EXPECT_EQ(CMailForm::toContact, 4);
  HighlightCode(*form, "AAJB");
  form->ItemHit(CMailForm::kNamesItem);
  EXPECT_TRUE(form->GetPane(CMailForm::kAddItem, 0)->IsEnabled());
  To(*form)->SetSelect(18, 18);
  form->ItemHit(CMailForm::kAddItem);
  EXPECT_EQ(To(*form)->GetString(), "mary@quant.example, Jo Bloggs <jo@bloggs.example>");
  EXPECT_TRUE(form->GetPane(CMailForm::kAddItem, 0)->IsEnabled());
  Shot(*form, "mailform_added_role2.png");
  form->Dispose();
  gw::PumpFor(20);
}

TEST_F(MailFormGui, SmtpShowsTheMessageAndSeparateAddressesOpenOnTabTwo) {
  gGlobals.app.useSmtp = true;
  StdToP("smtp.example.com", gGlobals.app.smtp);
  StdToP("books@dova.example", gGlobals.app.replyTo);
  CMailForm::allowSeparateAddresses = 1;
  gMailFormUseSeparateAddresses = true;
  CMailForm* form = OpenMailForm(false);
  ASSERT_TRUE(form);
  ShowFormWindow(*form);
  Check(*form);
  EXPECT_EQ(form->SelectedTab(CMailForm::kTabsItem), 2);
  form->SetFieldString(CMailForm::kMessageItem, "Dear customer,\ryour statement is attached.");
  Shot(*form, "mailform_smtp_tab2.png");
  form->CForm::SelectTab(CMailForm::kTabsItem, 1);
  form->ItemHit(CMailForm::kTabsItem);
  HighlightCode(*form, "AAMQ");
  form->ItemHit(CMailForm::kNamesItem);
  Shot(*form, "mailform_smtp_tab1.png");
  // Add, enabled by the highlighted name, is drawn as Cancel is; Send, waiting for an
  // address, is dim.
  EXPECT_TRUE(form->GetPane(CMailForm::kAddItem, 0)->IsEnabled());
  const int enabledInk = TitleInk(*form, CMailForm::kCancelItem);
  EXPECT_LT(enabledInk, 0x60);
  EXPECT_EQ(TitleInk(*form, CMailForm::kAddItem), enabledInk);
  EXPECT_GT(TitleInk(*form, CMailForm::kSendItem), enabledInk + 0x30);
  form->Dispose();
  gw::PumpFor(20);
}

}  // namespace
}  // namespace qs_test
