// The address dialog of e-mailed output.
#include "lists/mail/mailform.h"

#include <algorithm>
#include <string>

#include "app/document/globals.h"
#include "app/document/prefs.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "framework/core/bureaucrat.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "framework/forms/xtabs.h"
#include "framework/views/window.h"
#include "lists/complete/autofill.h"
#include "lists/filters/recordmenus.h"
#include "lists/filters/xreclist.h"
#include "lists/recordlist.h"
#include "model/business/names.h"
#include "model/records/recordqueries.h"
#include "render/email.h"
#include "schema/schema.h"

namespace {
// The remembered contact choice in the document's globals.
constexpr int kChoiceSection = 1;
// The choice is read and written at this offset of the section above, so moving either one would
// make existing documents lose their remembered choice.
constexpr uint32_t kChoiceOffset = 64;
// Pop-up items before the roles: the first and second contact, then a separator.
constexpr int16_t kFirstRoleItem = 4;
// The roles fill items 4 to 19 of the pop-up and bits 0 to 15 of a choice.
constexpr int kRoleCount = 16;
// Counts the characters of UTF-8 text by skipping continuation bytes (10xxxxxx): "é" is two bytes
// and counts as one. The recipients' limit and selection offsets are compared in these units, not
// in bytes.
int32_t Chars(const std::string& text) {
  int32_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}
}  // namespace

CMailForm::CMailForm() { filters = 0; }

// Item 6 gives 1 << 2, or 4. Item 1, the separator at 3 and anything past the last role fall back
// to the first contact.
int32_t CMailForm::ChoiceOfItem(int16_t item) {
  if (item == 2) return kSecondBuiltInContact;
  if (item >= kFirstRoleItem && item < kFirstRoleItem + kRoleCount) return int32_t(1) << (item - kFirstRoleItem);
  return kFirstBuiltInContact;
}

int16_t CMailForm::ItemOfChoice(int32_t choice) {
  // The second contact shows as itself, or the pop-up would name the first while Add used
  // the second; a single role bit shows as its role, anything else as the first contact.
  if (choice == kSecondBuiltInContact) return 2;
  // A choice of 4 matches at n = 2 and gives item 6; a choice with several bits set, such as 5,
  // matches no turn and falls through.
  for (int n = 0; n < kRoleCount; ++n)
    if (choice == int32_t(1) << n) return int16_t(kFirstRoleItem + n);
  return 1;
}

int32_t CMailForm::RememberedChoice() { return gGlobals.Long(kChoiceSection, kChoiceOffset); }

void CMailForm::RememberChoice(int32_t choice) {
  // An unchanged choice returns here, so picking the same item again writes nothing to the
  // document.
  if (gGlobals.Long(kChoiceSection, kChoiceOffset) == choice) return;
  gGlobals.SetLong(kChoiceSection, kChoiceOffset, choice);
  CSession::WriteGlobals(kDocGlobalsArea);
}

void CMailForm::FillContactPopup(int16_t item) {
  auto* popup = dynamic_cast<CPopup*>(GetPane(item, 0));
  if (!popup) return;
  // Emptied first, so that filling twice does not double the items. The three fixed entries must
  // go in before the roles, because kFirstRoleItem counts on the roles starting at 4.
  popup->PDelAllItems();
  popup->PAppendMenu("First Contact;Second Contact;(-");
  BuildContactRolesPopup(popup);
}

// Tab 2 counts only while separate addresses are allowed; otherwise the dialog behaves as the
// recipients tab throughout.
bool CMailForm::OnSeparateTab() { return allowSeparateAddresses && SelectedTab(kTabsItem) == 2; }

void CMailForm::Setup(CObject* data) {
  auto* record = dynamic_cast<CRecord*>(data);
  auto* names = new CXRecList;
  names->IXRecList(this, kColumnSet, selection, kNamesItem, kPlainRecordListClass, record);
  if (names->list) names->list->SetSelectionMode(CListPane::kSelectable | CListPane::kDoubleClickAccepts);
  pane = names;
  // The record was for the list built above, so the base gets no data. The list is already in
  // `pane` by the time the base sets up.
  CForm::Setup(nullptr);
  if (window) window->SetTitleString("Email");

  SetFieldString(kSubjectItem, PToStd(subject));
  if (auto* to = dynamic_cast<CXEditText*>(GetPane(kRecipientsItem, kItemEditText))) {
    to->SetLengthLimit(kMostRecipientChars);
    to->SetTextPtr(Recipients().data(), int32_t(Recipients().size()));
  }
  if (auto* body = dynamic_cast<CXEditText*>(GetPane(kMessageItem, kItemEditText))) body->SetLengthLimit(kMostMessageChars);
  if (!allowSeparateAddresses)
    if (auto* tabs = dynamic_cast<CTabControl*>(GetPane(kTabsItem, 0))) tabs->ReplaceTabsMenu("Address Email…");
  FillContactPopup(kContactItem);
  FillContactPopup(kEachContactItem);
  // One choice drives both pop-ups, and AddHighlightedAddresses reads it from toContact.
  toContact = RememberedChoice();
  SelectMenuItem(kContactItem, ItemOfChoice(toContact));
  SelectMenuItem(kEachContactItem, ItemOfChoice(toContact));

  const auto& app = gGlobals.app;
  if (app.useSmtp) {
    SetFieldString(kMessageItem, message);
    std::string from;
    GetReplyTo(from);
    SetTextCString(kRouteNote,
                   ("Will send message(s) from " + from + ", via " + PToStd(app.smtp) + ".").c_str());
  } else {
    // The message belongs to SMTP: the names and their controls take its room.
    // The labels are placed alike, the message field sits in a scroller of its own.
    const int32_t by = GetPane(kMessageLabel, 0)->vLocation - GetPane(kContactLabel, 0)->vLocation;
    // With the message label at 100 and the contact label at 220, `by` is -120: the controls rise
    // by 120, and the list's top edge rises with them while its bottom stays, so the list grows.
    HideItem(kMessageItem);
    HideItem(kMessageLabel);
    for (int16_t item : {kContactLabel, kContactItem, kEachContactItem, kAddItem, kEachListNote, kAddListNote}) {
      CPane* moved = GetPane(item, 0);
      moved->Place(moved->hLocation, moved->vLocation + by, true);
    }
    if (pane) pane->ChangeSize(LongRect{by, 0, 0, 0}, true);
    SetTextCString(kRouteNote, "Will create message(s) in your default email client.");
  }
  // Opens on the separate tab when the caller preset it, or when the last accepted dialog that
  // offered the tabs was left there.
  if (allowSeparateAddresses && (useSeparateAddresses || gMailFormUseSeparateAddresses)) CForm::SelectTab(kTabsItem, 2);
  // Needed even when the tab did not change, since this call sets which items show and loads the
  // rows.
  ShowTab(allowSeparateAddresses ? SelectedTab(kTabsItem) : 1);
}

void CMailForm::Before(CObject* data) {
  CFileList::Before(data);
  // Set once the controls are made: Add waits for a highlighted name.
  SetItemEnable(kAddItem, false);
  GoToField(kRecipientsItem);
  ValidityCheck();
}

// Swaps the controls of the two tabs, then refills the one shared selection. The rows are rebuilt
// last because they come from that selection.
void CMailForm::ShowTab(int32_t tab) {
  const bool each = tab == 2;
  for (int16_t item : {kRecipientsItem, kToLabel, kAddItem, kContactItem, kAddListNote}) SetItemVisibility(item, !each);
  for (int16_t item : {kEachContactItem, kEachNote, kEachListNote}) SetItemVisibility(item, each);
  if (!selection) return;
  // Without a search function the separate tab lists all the names, like the other tab.
  if (each && addresseeSearchFn)
    addresseeSearchFn(selection, addresseeSearchContext);
  else
    selection->AllRecords();
  RebuildRows(false);
  Redraw();
}

// Walks a copy of the highlighted names and inserts each one's addresses at the caret, replacing
// any selected text. Names that cannot be read or have no "@" in their addresses are passed over.
void CMailForm::AddHighlightedAddresses() {
  auto* to = dynamic_cast<CXEditText*>(GetPane(kRecipientsItem, kItemEditText));
  if (!to || !selection || !pane || !pane->list) return;
  CSelection* chosen = CSelection::New(kNameFile, "mail names");
  CopyHighlighted(chosen);
  auto* name = dynamic_cast<CName*>(MakeNativeRecord(kNameFile));
  if (name) {
    name->IRecord(chosen);
    for (chosen->FirstRecord(); !chosen->EndSelection(); chosen->NextRecord()) {
      name->Read();
      if (name->ReadError()) continue;
      const std::string addresses = name->GetAllContactEmailsForRole(toContact);
      if (addresses.find('@') == std::string::npos) continue;
      // Text and selection are read afresh each turn, because the previous name's insertion moved
      // both.
      const std::string now = to->GetString();
      int32_t start = 0, end = 0;
      to->GetSelect(start, end);
      std::string insert = addresses;
      const int32_t length = Chars(now);
      // The comma goes in only when the insertion point is at the end of text already there.
      if (!now.empty() && start >= length) insert = ", " + insert;
      // Selected text is about to be replaced, so it does not count: 1990 characters with 5
      // selected leave room for 14 more. The first name that does not fit ends the loop, and
      // shorter ones after it are not tried.
      if (Chars(now) - (end - start) + Chars(insert) > kMostRecipientChars) break;
      Str255 piece;
      // Inserted in pieces: a P-string holds 255 bytes.
      for (size_t at = 0; at < insert.size();) {
        size_t take = std::min<size_t>(255, insert.size() - at);
        while (take > 0 && at + take < insert.size() && (uint8_t(insert[at + take]) & 0xC0) == 0x80) --take;
        StdToP(insert.substr(at, take), piece);
        to->InsString(piece);
        at += take;
      }
      to->SetChanged(true);
    }
    name->Dispose();
  }
  chosen->Dispose();
  ValidityCheck();
}

void CMailForm::ItemHit(int16_t item) {
  CFileList::ItemHit(item);
  switch (item) {
    case kTabsItem:
      ShowTab(SelectedTab(kTabsItem));
      ValidityCheck();
      break;
    case kRecipientsItem:
      AutoFillEmail(dynamic_cast<CXEditText*>(GetPane(kRecipientsItem, kItemEditText)));
      ValidityCheck();
      break;
    case kSubjectItem:
      ValidityCheck();
      break;
    case kAddItem:
      AddHighlightedAddresses();
      break;
    case kNamesItem:
      SetItemEnable(kAddItem, pane && pane->list && pane->list->Highlight().PopCount() > 0 && !OnSeparateTab());
      break;
    case kDoubleClickItem: {
      // Repeats the Add button's conditions, because a double click arrives through
      // ModifyHighlight without passing the button.
      if (OnSeparateTab() || !pane || !pane->list || pane->list->Highlight().PopCount() == 0) break;
      AddHighlightedAddresses();
      break;
    }
    case kContactItem:
    case kEachContactItem: {
      const int16_t chosen = SelectedMenuItem(item);
      // The other tab's pop-up follows, so switching tabs never shows a different choice.
      SelectMenuItem(item == kContactItem ? kEachContactItem : kContactItem, chosen);
      toContact = ChoiceOfItem(chosen);
      RememberChoice(toContact);
      RebuildRows(true);
      Redraw();
      break;
    }
    default:
      break;
  }
}

void CMailForm::DoKeyDown(int key, CMachineEvent* event) {
  auto* to = dynamic_cast<CXEditText*>(GetPane(kRecipientsItem, kItemEditText));
  if ((key == ',' || key == ';') && to && CBureaucrat::GetGopher() == to) {
    int32_t start = 0, end = 0;
    to->GetSelect(start, end);
    // Only selected text gets this treatment; with a bare caret the separator is typed as usual.
    if (end > start) {
      // The completion offered is taken, then the separator typed after it.
      to->SetSelect(end, end);
      // A P-string built by hand: the length 2, the separator and a space.
      const char typed[3] = {2, char(key), ' '};
      to->InsString(reinterpret_cast<ConstStringPtr>(typed));
      to->SetChanged(true);
      ValidityCheck();
      return;
    }
  }
  CFileList::DoKeyDown(key, event);
}

void CMailForm::ModifyHighlight() { ItemHit(kDoubleClickItem); }

// Sending through SMTP needs a subject and, on the recipients tab, an "@" among the recipients.
// Through the user's own mail client nothing is required.
void CMailForm::ValidityCheck() {
  bool ok = true;
  if (gGlobals.app.useSmtp) {
    ok = !GetFieldString(kSubjectItem).empty();
    if (ok && !OnSeparateTab()) ok = GetFieldString(kRecipientsItem).find('@') != std::string::npos;
  }
  valid = ok ? 1 : 0;
  SetItemEnable(kSendItem, ok);
}

void CMailForm::After() {
  std::string text = GetFieldString(kSubjectItem);
  StdToP(text.substr(0, 255), subject);
  useSeparateAddresses = OnSeparateTab() ? 1 : 0;
  // Kept only when the tabs were offered, so a run without them does not overwrite the last
  // choice.
  if (allowSeparateAddresses) gMailFormUseSeparateAddresses = useSeparateAddresses != 0;
  SetRecipients(GetFieldString(kRecipientsItem));
  message = GetFieldString(kMessageItem);
  CFileList::After();
}

void CMailForm::Dispose() {
  // These presets are shared by the whole class; cleared here, they do not carry over into the
  // next dialog.
  addresseeSearchFn = nullptr;
  addresseeSearchContext = nullptr;
  allowSeparateAddresses = 0;
  CFileList::Dispose();
}

CMailForm* OpenMailForm(bool modal) {
  CSelection* names = CSelection::New(kNameFile, "mail names");
  names->AllRecords();
  CRecord* record = MakeNativeRecord(kNameFile);
  record->IRecord(names);
  auto* form = new CMailForm;
  if (modal) _EnterModalState(form);
  if (form->IFileList(CMailForm::kForm, CMailForm::kColumnSet, names, 0, -1, record)) return form;
  // Undoes the modal state entered before the form was opened. On success the state is left on for
  // ModalForm.
  if (modal) _ExitModalState();
  return nullptr;
}

bool RunMailForm() {
  CMailForm* form = OpenMailForm(true);
  return form && ModalForm(form, 0, nullptr, nullptr);
}
