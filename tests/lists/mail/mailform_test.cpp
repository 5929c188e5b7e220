// The address dialog over the sample company's names: the contact pop-ups and the
// remembered choice (kept in the document across a close and reopen), Add, completion
// with "," and ";", tab 2 with the addressee search, and when Send is allowed.
#include "lists/mail/mailform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/document/docfile.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/prefs.h"
#include "app/sample_company.h"
#include "app/shell/appresources.h"
#include "app/shell_fixture.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/core/machineevent.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xtabs.h"
#include "lists/complete/autofill.h"
#include "lists/mail/mail_names.h"
#include "lists/filters/filters.h"
#include "lists/recordlist.h"
#include "lists/reclist.h"
#include "model/business/names.h"
#include "model/business/servicerecords.h"
#include "model/document/currentuser.h"
#include "render/email.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace mailform_test {

using namespace qs_test;

// Drives the address dialog over a real document as a user would: a test sets a menu, tab or
// field, calls ItemHit so that the form reacts, and reads back panes, row counts and the CMailForm
// statics. Those statics, gGlobals and the hook tables outlive a form, so SetUp and TearDown put
// them in a known state. Open has to come before To, Shown, Enabled, Highlight and Key, which use
// form unchecked. Disposal is tracked, so a test may close the dialog itself or leave it to
// TearDown.
class MailFormTest : public DocumentAppTest {
 protected:
  void SetUp() override {
    DocumentAppTest::SetUp();
    gFormTemplateTable = kBuiltInFormTemplates;
    // Emptied first, so that no maker left by an earlier test stands beside those installed next.
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    InstallSavedFilters();
    ASSERT_TRUE(folder.Made());
    path = folder.Path("Dova Widgets.quillstack");
    ASSERT_TRUE(OpenSampleCompany(path));
    // The names are records of the document, so it must be open by now. The address book is
    // forgotten after this, so completion cannot answer from one gathered without them.
    AddMailNames();
    gGlobals.app.useSmtp = false;
    gGlobals.app.autoCompleteEmails = true;
    ForgetAddressBook();
    CMailForm::ForgetRecipients();
    CMailForm::useSeparateAddresses = 0;
    gMailFormUseSeparateAddresses = false;
  }
  void TearDown() override {
    // The dialog goes before the document closes, because its selection and list stand on that
    // document's records.
    if (form && !Disposed(form)) form->Dispose();
    ForgetDisposal(form);
    CMailForm::ForgetRecipients();
    CMailForm::subject[0] = 0;
    CMailForm::message.clear();
    gGlobals.app.useSmtp = false;
    gGlobals.app.autoCompleteEmails = false;
    ForgetAddressBook();
    // The reopening test can stop between its close and its open, so there may be no document to
    // close.
    if (DocumentIsOpenHere()) CloseOpenDocument();
    InstallAppResources(nullptr, 0);
    for (auto& maker : gFormItemMakers) maker = nullptr;
    gFileListFilterHooks = {};
    ResetModalStack();
    DocumentAppTest::TearDown();
  }
  // Overwrites form, so a test that opens the dialog twice must have disposed of the first one.
  void Open() {
    form = OpenMailForm(false);
    ASSERT_NE(form, nullptr);
    DetectDisposal(form);
  }
  CXEditText* To() { return dynamic_cast<CXEditText*>(form->GetPane(CMailForm::kRecipientsItem, kItemEditText)); }
  bool Shown(int16_t item) { return form->GetPane(item, 0)->IsVisible(); }
  bool Enabled(int16_t item) { return form->GetPane(item, 0)->IsEnabled(); }
  // Highlights the rows of the names with these codes.
  void Highlight(std::initializer_list<const char*> codes) {
    CRecordList* list = form->pane->list;
    // Clears the old highlight, so exactly the given codes end up highlighted.
    list->SelectNone();
    CRecord* name = MakeNativeRecord(kNameFile);
    name->IRecord(form->selection);
    int32_t row = 0;
    // row starts at 0 and steps with the selection's current record, which makes it the list's row
    // number. One record object is read again for each name, and a code that no name has
    // highlights nothing.
    for (form->selection->FirstRecord(); !form->selection->EndSelection(); form->selection->NextRecord(), ++row) {
      name->Read();
      Str255 code;
      name->GetText(CName::kCode, code);
      for (const char* wanted : codes)
        if (PToStd(code) == wanted) list->SetSelect(row, true, false);
    }
    name->Dispose();
  }
  void Key(char key) {
    CMachineEvent event;
    // No native event lies behind this one; the character reaches the form as DoKeyDown's first
    // argument.
    event.SetMacEvent(nullptr);
    form->DoKeyDown(key, &event);
  }

  TempFolder folder;
  std::string path;
  CMailForm* form = nullptr;
};

TEST_F(MailFormTest, EitherContactPopupSetsBothAndTheChoiceWhichTheDocumentKeeps) {
  struct Case {
    int16_t popup, item;
    int32_t choice;
  };
  // From item 4 on, the items stand for roles and store a bit: item 4 is role 0, 1 << 0 = 1, and
  // item 6 is role 2, 1 << 2 = 4. Items 1 and 2 store 0x10000 and 0x20000, clear of those role
  // bits.
  const Case cases[] = {
      {CMailForm::kContactItem, 6, 4},       // role 2
      {CMailForm::kEachContactItem, 6, 4},
      {CMailForm::kEachContactItem, 2, 0x20000},
      {CMailForm::kContactItem, 4, 1},       // role 0
      {CMailForm::kContactItem, 1, 0x10000},
      {CMailForm::kEachContactItem, 2, 0x20000},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // This sets one pop-up. The hit that follows makes the form copy the choice to the other
    // pop-up, to toContact and to the document's globals.
    form->SelectMenuItem(c.popup, c.item);
    form->ItemHit(c.popup);
    EXPECT_EQ(form->SelectedMenuItem(CMailForm::kContactItem), c.item);
    EXPECT_EQ(form->SelectedMenuItem(CMailForm::kEachContactItem), c.item);
    EXPECT_EQ(CMailForm::toContact, c.choice);
    EXPECT_EQ(gGlobals.Long(1, 64), c.choice);
  }
  // A remembered second contact opens as itself.
  form->Dispose();
  Open();
  EXPECT_EQ(form->SelectedMenuItem(CMailForm::kContactItem), 2);
  form->SelectMenuItem(CMailForm::kContactItem, 6);
  form->ItemHit(CMailForm::kContactItem);
  form->Dispose();
  // With the static holding another value, the 4 found after reopening can have come from the
  // document alone.
  CMailForm::toContact = 0x10000;

  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(::OpenDocumentFile(path), noErr);
  // Checked before the dialog opens: the value is back with the document, and the form then takes
  // it into toContact.
  EXPECT_EQ(gGlobals.Long(1, 64), 4);
  Open();
  EXPECT_EQ(CMailForm::toContact, 4);
  EXPECT_EQ(form->SelectedMenuItem(CMailForm::kContactItem), 6);
  EXPECT_EQ(form->SelectedMenuItem(CMailForm::kEachContactItem), 6);
}

TEST_F(MailFormTest, AddInsertsTheHighlightedNamesContactsForTheChoice) {
  Open();
  EXPECT_FALSE(Enabled(CMailForm::kAddItem));
  Highlight({"AAJB", "AAMQ", "AANO"});
  // Stands for the click that would have made the highlight; on it the form looks at the list and
  // enables Add.
  form->ItemHit(CMailForm::kNamesItem);
  EXPECT_TRUE(Enabled(CMailForm::kAddItem));
  form->ItemHit(CMailForm::kAddItem);
  // Three names are highlighted but two addresses appear: AANO has no address and adds nothing,
  // not even a separator.
  EXPECT_EQ(To()->GetString(), "Jo Bloggs <jo@bloggs.example>, Mary Quant <mary@quant.example>");

  // The second contact, after what is there; role 2 only where a contact holds it.
  form->SelectMenuItem(CMailForm::kContactItem, 2);
  form->ItemHit(CMailForm::kContactItem);
  Highlight({"AAMQ"});
  form->ItemHit(CMailForm::kAddItem);
  EXPECT_EQ(To()->GetString(),
            "Jo Bloggs <jo@bloggs.example>, Mary Quant <mary@quant.example>, Ann Quant <ann@quant.example>");
  To()->SetTextPtr("", 0);
  form->SelectMenuItem(CMailForm::kContactItem, 6);
  form->ItemHit(CMailForm::kContactItem);
  // Role 2 is bit 4. Jo's contact has role value 4 and matches; Mary's contacts have no role set,
  // so she is passed over and her first contact does not stand in.
  Highlight({"AAJB", "AAMQ"});
  form->ItemHit(CMailForm::kDoubleClickItem);  // a double click adds as Add does
  EXPECT_EQ(To()->GetString(), "Jo Bloggs <jo@bloggs.example>");
  Highlight({"AANO"});
  form->ItemHit(CMailForm::kAddItem);
  // A name that yields nothing leaves the field as it was, with no trailing comma.
  EXPECT_EQ(To()->GetString(), "Jo Bloggs <jo@bloggs.example>");
}

TEST_F(MailFormTest, TypedAddressesCompleteAndACommaOrSemicolonAcceptsTheCompletion) {
  Open();
  form->GoToField(CMailForm::kRecipientsItem);
  To()->SetTextPtr("mary", 4);
  // The caret is put after the typed letters, where it would be after real typing.
  To()->SetSelect(4, 4);
  form->ItemHit(CMailForm::kRecipientsItem);
  EXPECT_EQ(To()->GetString(), "mary@quant.example");
  // The part that was filled in stays selected, so going on typing would replace it.
  EXPECT_EQ(To()->SelectedText(), "@quant.example");
  // A comma is the exception: it keeps the selected completion and adds itself and a space.
  Key(',');
  EXPECT_EQ(To()->GetString(), "mary@quant.example, ");
  // The field now holds 20 characters and then "ann". Only the address being typed is completed,
  // and the finished one before it is left alone.
  const std::string typed = To()->GetString() + "ann";
  To()->SetTextPtr(typed.data(), int32_t(typed.size()));
  To()->SetSelect(int32_t(typed.size()), int32_t(typed.size()));
  form->ItemHit(CMailForm::kRecipientsItem);
  EXPECT_EQ(To()->GetString(), "mary@quant.example, ann@quant.example");
  // The separator typed is the one kept, so the two kinds can stand in one field.
  Key(';');
  EXPECT_EQ(To()->GetString(), "mary@quant.example, ann@quant.example; ");
}

TEST_F(MailFormTest, SeparateAddressesLastChosenOpenOnTabTwoOverTheAddresseeSearch) {
  CMailForm::allowSeparateAddresses = 1;
  gMailFormUseSeparateAddresses = true;
  // Narrows the names to the single code AAJB, which is why tab 2 shows one row below. It captures
  // nothing and gets all it needs from its arguments.
  CMailForm::addresseeSearchFn = [](CSelection* names, void*) {
    Str255 code;
    StdToP("AAJB", code);
    names->Search(kSearchNew, CName::kCode, kRelEqual, code);
  };
  Open();
  EXPECT_EQ(form->SelectedTab(CMailForm::kTabsItem), 2);
  EXPECT_FALSE(Shown(CMailForm::kRecipientsItem));
  EXPECT_FALSE(Shown(CMailForm::kContactItem));
  EXPECT_TRUE(Shown(CMailForm::kEachContactItem));
  EXPECT_EQ(form->RowCount(), 1);
  // Named through CForm to reach its version, which takes an item and a tab. Choosing the tab is
  // not enough: the hit after it makes the form swap its panes and names.
  form->CForm::SelectTab(CMailForm::kTabsItem, 1);
  form->ItemHit(CMailForm::kTabsItem);
  EXPECT_TRUE(Shown(CMailForm::kRecipientsItem));
  // More than the three names added in SetUp, so the company's own are listed as well and the
  // search no longer applies.
  EXPECT_GT(form->RowCount(), 3);
  form->CForm::SelectTab(CMailForm::kTabsItem, 2);
  form->ItemHit(CMailForm::kTabsItem);
  form->HitDefault();
  ASSERT_TRUE(Disposed(form));
  EXPECT_EQ(CMailForm::useSeparateAddresses, 1);
  EXPECT_TRUE(gMailFormUseSeparateAddresses);
  // Closing forgets what only that caller could answer.
  EXPECT_EQ(CMailForm::addresseeSearchFn, nullptr);
  EXPECT_EQ(CMailForm::allowSeparateAddresses, 0);

  // A caller without separate addresses: one tab, tab 1, whatever was chosen last.
  Open();
  auto* tabs = dynamic_cast<CTabControl*>(form->GetPane(CMailForm::kTabsItem, 0));
  ASSERT_NE(tabs, nullptr);
  // The remembered choice is still true here, but without allowSeparateAddresses it has no second
  // tab to open on.
  EXPECT_EQ(tabs->TabCount(), 1);
  EXPECT_TRUE(Shown(CMailForm::kRecipientsItem));
}

TEST_F(MailFormTest, WithSmtpSendWantsASubjectAndAnAddressAndTheAnswersAreKept) {
  gGlobals.app.useSmtp = true;
  StdToP("smtp.example.com", gGlobals.app.smtp);
  StdToP("books@dova.example", gGlobals.app.replyTo);
  StdToP("Statement", CMailForm::subject);
  Open();
  EXPECT_TRUE(Shown(CMailForm::kMessageItem));
  char note[256];
  Str255 text;
  form->GetTextString(CMailForm::kRouteNote, text, 255);
  std::snprintf(note, sizeof note, "%s", PToStd(text).c_str());
  EXPECT_NE(std::string(note).find("via smtp.example.com."), std::string::npos) << note;
  EXPECT_EQ(form->GetFieldString(CMailForm::kSubjectItem), "Statement");
  EXPECT_FALSE(Enabled(CMailForm::kSendItem));  // no recipient yet
  To()->SetTextPtr("jo", 2);
  // The recipients were set from code, so a hit on another item is what gets the form to judge
  // Send again.
  form->ItemHit(CMailForm::kSubjectItem);
  // "jo" is text but not an address, and that does not satisfy Send.
  EXPECT_FALSE(Enabled(CMailForm::kSendItem));
  To()->SetTextPtr("jo@bloggs.example", 17);
  form->ItemHit(CMailForm::kSubjectItem);
  EXPECT_TRUE(Enabled(CMailForm::kSendItem));
  form->SetFieldString(CMailForm::kSubjectItem, "");
  form->ItemHit(CMailForm::kSubjectItem);
  EXPECT_FALSE(Enabled(CMailForm::kSendItem));
  form->SetFieldString(CMailForm::kSubjectItem, "Your statement");
  form->SetFieldString(CMailForm::kMessageItem, "Dear <<Contact>>");
  form->ItemHit(CMailForm::kSubjectItem);
  form->HitDefault();
  ASSERT_TRUE(Disposed(form));
  EXPECT_EQ(PToStd(CMailForm::subject), "Your statement");
  EXPECT_EQ(CMailForm::Recipients(), "jo@bloggs.example");
  // The placeholder is kept as typed; the dialog does not fill it in.
  EXPECT_EQ(CMailForm::message, "Dear <<Contact>>");
  EXPECT_EQ(CMailForm::useSeparateAddresses, 0);

  // Without SMTP the message goes and Send is always allowed.
  gGlobals.app.useSmtp = false;
  Open();
  EXPECT_FALSE(Shown(CMailForm::kMessageItem));
  EXPECT_FALSE(Shown(CMailForm::kMessageLabel));
  To()->SetTextPtr("", 0);
  form->ItemHit(CMailForm::kSubjectItem);
  // With SMTP off, even an empty recipients field leaves Send enabled.
  EXPECT_TRUE(Enabled(CMailForm::kSendItem));
}

// The sender is the logged-in user's own address when exactly one login of the user's
// initials has one and does not keep it private, else the preferences' reply-to address;
// the dialog's SMTP note names it.
TEST_F(MailFormTest, TheSenderIsTheLoginsAddressOnlyWhenOneLoginOfTheUserHasOneToShare) {
  struct Login {
    const char* initials;
    const char* email;
    const char* flags;
  };
  struct Case {
    const char* what;
    std::vector<Login> logins;
    bool fromLogin;
    const char* sender;
  };
  // Logins stay in the document from case to case, so each case has initials of its own. In the
  // first, AB's login has an address too but belongs to another user and must not count. The flags
  // value 16 marks an address as private.
  const Case cases[] = {
      {"one login", {{"Z1", "zoe@dova.example", "0"}, {"AB", "ab@dova.example", "0"}}, true, "zoe@dova.example"},
      {"kept private", {{"Z2", "zoe@dova.example", "16"}}, false, "books@dova.example"},
      {"no address", {{"Z3", "", "0"}}, false, "books@dova.example"},
  };
  StdToP("books@dova.example", gGlobals.app.replyTo);
  StdToP("smtp.example.com", gGlobals.app.smtp);
  // Static, so that the hook's lambda can read it without a capture; each case then changes the
  // user by assigning to it.
  static std::string user;
  gCurrentUserHooks.initials = [](StringPtr out) { StdToP(user, out); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    user = c.logins.front().initials;
    for (const Login& login : c.logins)
      AddCompletionRecord(kLoginFile, {{CLogin::kInitials, login.initials},
                                                       {CLogin::kEmail, login.email},
                                                       {CLogin::kFlags, login.flags}});
    std::string sender;
    // The result says whether the address came from a login; sender is filled in either way.
    EXPECT_EQ(GetReplyTo(sender), c.fromLogin);
    EXPECT_EQ(sender, c.sender);
    gGlobals.app.useSmtp = true;
    Open();
    Str255 note;
    form->GetTextString(CMailForm::kRouteNote, note, 255);
    EXPECT_EQ(PToStd(note), std::string("Will send message(s) from ") + c.sender + ", via smtp.example.com.");
    // Every case opens a dialog of its own, so this one is disposed of and its tracking dropped
    // before the next. The null leaves TearDown nothing to dispose of twice.
    form->Dispose();
    ForgetDisposal(form);
    form = nullptr;
    gGlobals.app.useSmtp = false;
  }
  gCurrentUserHooks = {};
}

}  // namespace mailform_test
