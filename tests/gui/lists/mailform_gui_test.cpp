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
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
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
  form->Dispose();
  gw::PumpFor(20);
}

}  // namespace
}  // namespace qs_test
