// The job window: building it at the size the document's job costing asks for, loading a
// job, the tabs and their layers, the code, client, project and account checks, the pricing
// basis, validity and the save.
#include "setup/jobs/jobform.h"

#include <cmath>
#include <string>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/bartender.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/popupfillers.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "framework/views/window.h"
#include "lists/checks/codechecks.h"
#include "lists/complete/autofill.h"
#include "lists/filters/xreclist.h"
#include "lists/recordlist.h"
#include "lists/validation/validation.h"
#include "model/business/jobs.h"
#include "model/business/names.h"
#include "model/document/docsettings.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "schema/schema.h"
#include "setup/accountchecks.h"
#include "setup/jobs/joblist.h"
#include "transactions/list/transsettings.h"

// Runs the editing of one job from loading to saving. Setup fits the window to the job costing
// setting, and Before fills a CJob with defaults and copies it into the items. While the user
// works, ItemHit and ExitTextField check what is typed and ValidityCheck decides which buttons
// work. After checks once more, copies the items back into the record and writes it in one
// transaction. A number drawn from the job series stays in drawnNumber until a save uses it or a
// cancel returns it.
bool gDickedWithStatus = false;

namespace {

constexpr tDBTransaction kNewJobKind = 3, kChangedJobKind = 4;
constexpr int16_t kJobCodeUsedAlert = 6, kJobCodeInUseAlert = 71;
constexpr int16_t kClientNameForm = 19833, kClientFormClass = 4;
constexpr tPrivilege kChangeJobsPrivilege = 86, kOpenClientPrivilege = 101;
constexpr int16_t kDownArrowKey = 125, kDownArrowChar = 31;
constexpr tFilterID kClientFilterTab = 0, kProjectFilterTab = 42, kWIPFilterTab = 19;
// The document's own labels of the job categories, after those of products and names.
constexpr uint16_t kJobCategoryLabels = 862, kLabelWidth = 12;

// Every item of the extended layout; the tab 1 and tab 2 layers. Ended by 0.
constexpr int16_t kFullLayer[] = {1,  2,  20, 21, 22, 23, 24, 25, 26, 27, 28, 30, 31, 32, 33, 35, 36, 37, 38,
                                  40, 41, 42, 43, 44, 45, 46, 47, 53, 54, 55, 56, 57, 58, 59, 60, 66, 67, 68,
                                  69, 70, 71, 72, 73, 61, 62, 63, 76, 0};
constexpr int16_t kTab1Layer[] = {63, 21, 53, 54, 55, 56, 57, 58, 59, 60, 66, 67, 68, 69, 70, 71, 72, 73, 2,
                                  22, 23, 24, 26, 62, 25, 27, 28, 30, 31, 33, 35, 37, 38, 40, 41, 42, 43, 44,
                                  45, 46, 47, 76, 0};
constexpr int16_t kTab2Layer[] = {20, 36, 0};
// The validation lists checked by a save, in this order.
constexpr int16_t kValidatedItems[] = {16, 17, 18, 19, 22, 57, 58, 59, 70, 71, 72, 73, 60};

// The longest text an edit item takes, and the edit modes to add to it. A mode of 0 leaves the
// item's modes as they are.
struct JobFieldLimit {
  int16_t item;
  int16_t limit;
  uint32_t mode;
};
// Shared by the job code and the project, because a project is itself the code of another job and
// must be typed under the same rules.
constexpr uint32_t kCodeMode = kEditUpperCase | kEditSpaceToUnderscore | kEditNoAt;
// The lengths for the codes, texts, categories and custom fields agree with the sizes After reads
// them back with, so a change here needs the same change there. The work-in-progress account is
// the exception: After asks for one character more than its limit.
constexpr JobFieldLimit kJobLimits[] = {
    {CJobForm::kCode, 9, kCodeMode},
    {CJobForm::kDescription, 255, 0},
    {CJobForm::kClient, 11, kEditAtTabs | kEditSpaceToUnderscore | kEditNoLeadingSpace | kEditUpperCase},
    {16, 15, 0}, {17, 15, 0}, {18, 15, 0}, {19, 15, 0},
    {CJobForm::kComment, 1020, 0},
    {CJobForm::kProject, 9, kCodeMode},
    {CJobForm::kManager, 3, kEditUpperCase},
    {CJobForm::kWIPAccount, 13, kEditAtTabs | kEditSpaceToUnderscore | kEditUpperCase},
    {CJobForm::kOrderNum, 31, 0}, {CJobForm::kContact, 63, 0}, {CJobForm::kPhone, 19, 0},
    {57, 255, 0}, {58, 255, 0}, {59, 15, 0}, {60, 15, 0}, {70, 15, 0}, {71, 15, 0}, {72, 15, 0}, {73, 15, 0},
};

// Indexed by status menu entry minus 1, so entry 2 is kJobActive. Before searches it to select the
// entry and After reads it to store the status, so its order must stay that of the menu.
constexpr uint16_t kStatusOfEntry[] = {kJobQuoted, kJobActive, kJobCompleted};
// Indexed by tab number minus 3, since the entry list belongs to tabs 3 to 5.
constexpr uint16_t kEntryStatusOfTab[] = {kEntryPending, kEntryProcessed, TwoLetterCode("BU")};

// Items 16 to 19, 57 to 60 and 70 to 73. They share the AutoFillCustom completion and the
// CustomValidate check on exit.
bool IsCustomItem(int16_t item) {
  return (item >= CJobForm::kCategory1 && item <= CJobForm::kCategory4) ||
         (item >= CJobForm::kCustom1 && item <= CJobForm::kCustom4) ||
         (item >= CJobForm::kCustom5 && item <= CJobForm::kCustom8);
}

// The item's Custom field number (1 to 8); 0 for another item.
int16_t CustomNumber(int16_t item) {
  // The numbering runs on over a gap in the item numbers: item 59 is field 3 and item 71 is field
  // 6. Items 61 to 69 give 0, which lets callers loop from kCustom1 to kCustom8 and skip what is
  // not a custom field.
  if (item >= CJobForm::kCustom1 && item <= CJobForm::kCustom4) return int16_t(item - CJobForm::kCustom1 + 1);
  if (item >= CJobForm::kCustom5 && item <= CJobForm::kCustom8) return int16_t(item - CJobForm::kCustom5 + 5);
  return 0;
}

// A blank code never counts as existing, so callers have to refuse blanks themselves.
bool JobCodeExists(ConstStringPtr code) { return code[0] != 0 && AnyMatching(kJobFile, CJob::kCode, code); }

// The name with exactly this code: its name and colour; false when not exactly one.
bool FindClient(ConstStringPtr code, StringPtr name, int16_t* colour) {
  // Cleared first, so a failed lookup leaves an empty name. The colour is left untouched on
  // failure, and the caller must give it a starting value.
  name[0] = 0;
  if (code[0] == 0) return false;
  CSelection* names = CSelection::New(kNameFile, "job client");
  names->Search(kSearchNew, CName::kCode, kRelEqual, code);
  // A code held by two names is treated like an unknown one, since there is no telling which was
  // meant.
  const bool one = names->RecordsInSelection() == 1;
  if (one) {
    names->FirstRecord();
    auto* client = new CName;
    client->IRecord(names);
    client->Read();
    client->GetText(CName::kName, name);
    if (colour) *colour = client->RColour();
    client->Dispose();
  }
  names->Dispose();
  return one;
}

}  // namespace

// Null when there is no record or it is of another type, so callers that can meet either case test
// the result.
CJob* CJobForm::Job() const { return dynamic_cast<CJob*>(record); }

// Settles the selection and the record before the base form starts, so that the base class finds a
// CJob in place.
bool CJobForm::IForm(int16_t number, CObject* data, CBureaucrat* owner) {
  // The selection passed in is used only when the opener has not already set one.
  if (auto* given = dynamic_cast<CSelection*>(data); given && !selection) selection = given;
  // A record of another type is replaced, because the window reads and writes its values through
  // Job(), which would give null for it.
  if (record && !dynamic_cast<CJob*>(record)) {
    record->Dispose();
    record = nullptr;
  }
  if (!record && selection) {
    record = new CJob;
    record->IRecord(selection);
  }
  // Tells the base form which items of this window are its Previous, Next and OK buttons.
  previousItem = kPrevious;
  nextItem = kNext;
  okItem = kOK;
  return CRForm::IForm(number, data, owner);
}

void CJobForm::Dispose() {
  // The list owns its record; the selection it shows is ours.
  if (entrySelection) entrySelection->Dispose();
  entrySelection = nullptr;
  entries = nullptr;
  CRForm::Dispose();
}

// Prepares what does not depend on the job shown: field limits, category labels, the entries list
// and the frame. Before then fills in the values.
void CJobForm::Setup(CObject* data) {
  CRForm::Setup(data);
  // Read once here, so a window already set up keeps its layout when the setting changes later.
  extended = DocSettings().extendedJobCosting;
  for (const JobFieldLimit& f : kJobLimits) {
    auto* field = dynamic_cast<CXEditText*>(GetPane(f.item));
    if (!field) continue;
    field->SetLengthLimit(f.limit);
    // Added to the modes the field already has, not put in their place.
    if (f.mode) field->SetMode(field->GetMode() | f.mode);
  }
  for (int16_t n = 0; n < 4; ++n) {
    Str255 label;
    // Labels lie 12 bytes apart from offset 862, so the third (n = 2) starts at 886. An empty
    // label leaves the form's own wording standing.
    gGlobals.Text(6, {uint16_t(kJobCategoryLabels + n * kLabelWidth), uint8_t(kLabelWidth)}, label);
    if (label[0]) {
      std::string text = PToStd(label);
      // The test above guarantees at least one character, which back() needs. A label that already
      // ends in a colon does not get a second.
      if (text.back() != ':') text += ':';
      SetFieldString(int16_t(kCategoryLabel1 + n), text);
    }
  }
  if (extended) {
    entrySelection = CSelection::New(kJobSheetFile, "job window entries");
    // Starts empty: the entries are searched for only when one of their tabs is opened.
    entrySelection->ClearSelection();
    entryRecord = new CJobEntry;
    entryRecord->IRecord(entrySelection);
    entries = new CXRecList;
    entries->paneClass = kPlainRecordListClass;
    entries->IRecList(this, kEntriesColumnSet, entrySelection, kEntries, false, false, true, entryRecord);
    if (window) window->SetSizeRect({480, 560, 5000, 4000});
  } else {
    SetLayerEnabling(kFullLayer, false);
    SetLayerVisibility(kFullLayer, false);
    HideItem(kStatus);
    HideItem(kStatusLabel);
    // Cut to the small frame: the buttons follow the bottom edge up.
    if (window) {
      window->ChangeSize(720, 200);
      // The smallest and largest sizes are equal, which fixes the window at 200 high and 720 wide.
      window->SetSizeRect({200, 720, 200, 720});
    }
  }
  if (auto* colour = dynamic_cast<CPopup*>(GetPane(kColour))) SetPopupColours(*colour, kJobFile);
  currentTab = 1;
  ItemEnabling(kTabs);
}

// Shows the client's name and enables its button only when the code finds exactly one name.
// Otherwise the name goes blank and the button is disabled.
void CJobForm::ShowClient(ConstStringPtr code) {
  Str255 name;
  int16_t colour = 0;
  const bool one = FindClient(code, name, &colour);
  SetTextString(kClientName, name);
  SetItemEnable(kClientButton, one);
}

// Works in two steps: defaults for a new or duplicated job go into the record first, then the
// items are filled from the record. A default written after its item was filled would not show.
void CJobForm::Before(CObject* data) {
  LoadRec();
  CJob* job = Job();
  if (!job) {
    CRForm::Before(data);
    return;
  }
  if (!Allowed(kChangeJobsPrivilege) || DocIsReadOnly()) readOnly = 1;
  Str255 text;
  job->RCode(text);
  // The code can be edited only if no other open record uses this job's code, codes are not locked
  // and the window is not read only. The first condition matters just for an existing job, whose
  // code others may already refer to.
  SetItemEnable(kCode, !(mode == kExistingMode && CodeUsedInOpenRecord(kJobFile, text, this)) &&
                           !gLockPrimaryKeyCodes && !readOnly);
  // A new job's code: the one asked for on the fly, else the series' next number.
  drawnNumber.clear();
  // A code supplied this way draws nothing from the series, so drawnNumber stays empty and a
  // cancel has nothing to return.
  if (job->IsNew() && gNewestJob[0] != 0) {
    job->WCode(gNewestJob);
  } else if (mode != kExistingMode) {
    Str255 number = {0};
    // Remembered only when the service really gave a number, so that only a drawn number can be
    // handed back.
    if (NumberService::GetNextReferenceNumberAndIncrementIfShared(kJB, number, reinterpret_cast<const unsigned char*>("\x00")))
      drawnNumber = PToStd(number);
    job->WCode(number);
  }
  // Applies to duplicates too: a copy starts today and does not inherit the target and end dates
  // of its source.
  if (mode != kExistingMode) {
    job->WStartDate(CurrentDate());
    job->WTargetDate(0);
    job->WEndDate(0);
  }
  // Only a brand new job takes the remembered colour and pricing basis. A duplicate keeps those of
  // the job it copies.
  if (mode == kNewRecordMode) {
    job->WColour(int16_t(ReadTransSetting(tTransSettingId::kNewJobColour)));
    const bool markup = DocSettings().newJobsFlagged;
    job->SetFlags(kFlagMarkup | kFlagQuote, markup ? kFlagMarkup : kFlagQuote);
  }
  const int16_t colour = job->RColour();
  // Colours begin at the third menu entry: colour 3 selects entry 5, and no colour selects entry
  // 1. After subtracts the same 2.
  SelectMenuItem(kColour, colour > 0 ? int16_t(colour + 2) : 1);
  job->RCode(text);
  SetTextString(kCode, text);
  if (window) window->SetTitleString(mode == kExistingMode ? ("Job " + PToStd(text)).c_str() : "New Job");
  job->RProject(text);
  SetTextString(kProject, text);
  job->GetText(CJob::kWIPAccount, text);
  SetTextString(kWIPAccount, text);
  job->RDesc(text);
  SetTextString(kDescription, text);
  SetFieldString(kComment, job->RLongComment());
  SetDate(kStartDate, job->RStartDate());
  SetDate(kTargetDate, job->RTargetDate());
  SetDate(kEndDate, job->REndDate());
  job->RManager(text);
  SetTextString(kManager, text);
  job->RContact(text);
  SetTextString(kContact, text);
  job->RPhone(text);
  SetTextString(kPhone, text);
  job->ROrderNo(text);
  SetTextString(kOrderNum, text);
  for (int16_t n = 1; n <= 4; ++n) {
    job->RCategory(n, text);
    SetTextString(int16_t(kCategory1 + n - 1), text);
  }
  for (int16_t item = kCustom1; item <= kCustom8; ++item) {
    if (const int16_t n = CustomNumber(item)) {
      job->RUser(n, text);
      SetTextString(item, text);
    }
  }
  SetFloat(kPercentComplete, job->RPercentComplete());
  // Pricing: the window holds both values; the save keeps the chosen one.
  heldMarkup = job->RMarkup();
  heldQuote = job->RQuote();
  // A job without the markup flag is shown as a quote, whether or not its quote flag is set.
  shownBasis = job->TestFlags(kFlagMarkup) ? kMarkupEntry : kQuoteEntry;
  SelectMenuItem(kBasis, shownBasis);
  SetFloat(kAmount, shownBasis == kMarkupEntry ? heldMarkup : heldQuote);
  amountEdited = false;
  const uint16_t status = job->RStatus();
  for (int16_t entry = 1; entry <= 3; ++entry)
    if (kStatusOfEntry[entry - 1] == status) SelectMenuItem(kStatus, entry);
  job->RClient(text);
  SetTextString(kClient, text);
  ShowClient(text);
  SetFloat(kBilled, job->RBilled());
  job->RCode(loadedCode);
  // An empty loadedCode makes any code typed for a new or duplicated job count as changed, so it
  // is checked against the existing jobs.
  if (mode != kExistingMode) loadedCode[0] = 0;
  ItemEnabling(kTabs);
  // An existing job opens in the field last used on this tab, which helps when paging through
  // jobs. A new or duplicated one starts at the code.
  const int16_t remembered = mode == kExistingMode ? tabField[currentTab] : 0;
  GoToField(remembered ? remembered : kCode);
  CRForm::Before(data);
  ValidityCheck();
}

void CJobForm::EnterTextField(int16_t item) {
  activeItem = item;
  CRForm::EnterTextField(item);
}

// Reacts only to the tab item. Setup and Before call it as well as a click, so it must also work
// when the tab has not changed. The small layout counts as tab 1.
void CJobForm::ItemEnabling(int16_t item) {
  if (item != kTabs) return;
  const int16_t tab = extended ? int16_t(SelectedTab(kTabs)) : 1;
  if (tab != currentTab && activeItem) {
    // The field being left must let go before the tab changes.
    if (gEditText && gEditText->WorksUnder(this) && !ExitTextField(activeItem)) {
      // The tab control has already moved by now, so it is set back to match the layer still
      // showing.
      SelectTab(kTabs, currentTab);
      return;
    }
    // Remembers the field being left, to return to it when the user comes back to this tab.
    tabField[currentTab] = activeItem;
  }
  // Anything outside 1 to 5 becomes 1. This keeps the index into tabField valid, and also the one
  // FillEntries makes from the tab number.
  currentTab = tab < 1 || tab > 5 ? 1 : tab;
  if (extended) {
    SetLayerVisibility(kTab1Layer, currentTab == 1);
    // Kept out of the tab 1 layer because it depends on the basis as well as on the tab.
    SetItemVisibility(kPercentSign, currentTab == 1 && SelectedMenuItem(kBasis) == kMarkupEntry);
    SetLayerVisibility(kTab2Layer, currentTab == 2);
    if (currentTab <= 2) {
      ShowEntries(false);
    } else {
      // Searched afresh each time, so the list follows the code now in the window.
      FillEntries();
      ShowEntries(true);
      if (entries) listPane = entries->list;
    }
  }
  const int16_t focus = tabField[currentTab];
  if (focus && GetPane(focus) && GetPane(focus)->IsVisible()) GoToField(focus);
}

void CJobForm::ShowEntries(bool show) {
  SetItemVisibility(kEntries, show);
  // The list stands in the item's place: it shows and hides itself.
  if (entries) show ? entries->Show() : entries->Hide();
  // Cleared only when it points at this list, so another pane set as listPane is left alone.
  if (!show && listPane && entries && listPane == entries->list) listPane = nullptr;
}

// Needs currentTab to be 3, 4 or 5 when there is a code, which ItemEnabling sees to before
// calling. It uses the code in the window, not the one in the record.
void CJobForm::FillEntries() {
  if (!entrySelection) return;
  Str255 code;
  GetTextString(kCode, code, 9);
  // Without a code there is no job to match, so the list is emptied instead of searched.
  if (code[0] == 0) {
    entrySelection->ClearSelection();
  } else {
    entrySelection->Search(kSearchNew, CJobEntry::kJob, kRelEqual, code);
    // Narrows the job's entries to the status of the tab: tab 4 takes index 1, the processed ones.
    entrySelection->Search(kSearchNarrow, CJobEntry::kStatus, kRelEqual, int(kEntryStatusOfTab[currentTab - 3]));
  }
  if (entries && entries->list) {
    // The list learns its new length before it is told to show the new contents.
    entries->list->ChangedListSize();
    entries->DoCommand(CRecList::kContentsChanged);
  }
}

// Trades the amount on display for the one held for the other basis. With a markup of 15 and a
// held quote of 500, choosing quote stores 15 and shows 500; choosing markup again brings back 15.
void CJobForm::SwitchBasis() {
  const int16_t chosen = SelectedMenuItem(kBasis);
  // Choosing the entry already shown must not replace the typed amount with the older held one.
  if (chosen == shownBasis) return;
  // The amount typed for the basis being left is held, not lost.
  const double typed = GetFloat(kAmount);
  if (shownBasis == kMarkupEntry) heldMarkup = typed;
  else heldQuote = typed;
  shownBasis = chosen;
  SetFloat(kAmount, chosen == kMarkupEntry ? heldMarkup : heldQuote);
  SetItemVisibility(kPercentSign, extended && currentTab == 1 && chosen == kMarkupEntry);
  amountEdited = false;
}

// Opens the client in a modal form of its own and refreshes the name here if that form was
// accepted.
void CJobForm::OpenClient() {
  if (!Allowed(kOpenClientPrivilege, true)) return;
  // The client field has to pass its own check first, so that the window opened belongs to the
  // code finally accepted.
  if (gEditText && gEditText->WorksUnder(this) && activeItem == kClient && !ExitTextField(kClient)) return;
  Str255 code;
  GetTextString(kClient, code, 11);
  CSelection* names = CSelection::New(kNameFile, "job client window");
  if (code[0]) names->Search(kSearchNew, CName::kCode, kRelEqual, code);
  else names->ClearSelection();
  // A form is made only for exactly one matching name and a registered class maker. In the other
  // cases the selection is disposed of here and the user hears a beep.
  auto* form = names->RecordsInSelection() == 1 && HasClassMaker(kClientFormClass)
                   ? dynamic_cast<CRForm*>(new_by_enum(kClientFormClass))
                   : nullptr;
  if (!form) {
    names->Dispose();
    platform::Beep();
    return;
  }
  names->FirstRecord();
  form->selection = names;
  CRecord* client = MakeNativeRecord(kNameFile);
  client->IRecord(names);
  form->record = client;
  const bool keptLock = gLockPrimaryKeyCodes;
  // Locks codes while the client is open, since this job refers to it by the code read above. The
  // earlier setting is put back afterwards because it may have been locked already.
  gLockPrimaryKeyCodes = true;
  const bool accepted = ModalForm(form, kClientNameForm, names, nullptr);
  gLockPrimaryKeyCodes = keptLock;
  if (accepted) {
    ShowClient(code);
    changed = 1;
  }
  GoToField(kClient);
}

void CJobForm::ItemHit(int16_t item) {
  CRForm::ItemHit(item);
  switch (item) {
    case kOK:
      // Taken before OKRecord, after which the items may no longer exist.
      GetTextString(kCode, gNewestJob, 9);
      OKRecord();  // the window may be gone
      return;
    case kPrevious:
    case kNext:
      tabField[currentTab] = activeItem;
      if (item == kNext) {
        // Cleared so that a new job that follows draws a series number in Before instead of taking
        // the code left here.
        gNewestJob[0] = 0;
        NextRecord();
      } else {
        PreviousRecord();
      }
      return;
    case kCancel:
      return;
    case kTabs:
      ItemEnabling(kTabs);
      return;
    default:
      break;
  }
  // Items handled above have returned, so paging, tabs and Cancel do not mark the job as changed.
  // What gets this far does, including the client and note buttons.
  changed = 1;
  auto* field = dynamic_cast<CXEditText*>(GetPane(item));
  switch (item) {
    case kClient: {
      if (!field) break;
      CSelection* names = CSelection::New(kNameFile, "job client completion");
      names->AllRecords();
      AutoFill(field, names, 0, "C=YY");
      names->Dispose();
      Str255 code, name;
      GetTextString(kClient, code, 11);
      // The button follows the code at each keystroke or completion, while the name is updated on
      // leaving the field.
      SetItemEnable(kClientButton, FindClient(code, name, nullptr));
      break;
    }
    case kStatus:
      gDickedWithStatus = true;
      // Touching the status fills in today as the end date, whichever entry is chosen, but an end
      // date already there is kept.
      if (GetFieldString(kEndDate).empty()) SetDate(kEndDate, CurrentDate());
      break;
    case kProject:
      if (field) {
        CSelection* jobs = CSelection::New(kJobFile, "job project completion");
        jobs->AllRecords();
        AutoFill(field, jobs, 0, "");
        jobs->Dispose();
      }
      ValidityCheck();
      break;
    case kBasis:
      SwitchBasis();
      break;
    case kAmount:
      amountEdited = true;
      break;
    case kClientButton:
      OpenClient();
      break;
    case kNote:
      DoCommand(kNewStickyNoteCommand);
      break;
    default:
      if ((IsCustomItem(item) || item == kManager) && field) AutoFillCustom(field);
      break;
  }
}

// Returns false to hold the user in the field. Codes, client, project and account are checked here
// and followed by ValidityCheck, so the buttons reflect the accepted text.
bool CJobForm::ExitTextField(int16_t item) {
  auto* field = dynamic_cast<CXEditText*>(GetPane(item));
  const bool fieldChanged = field && field->IsChanged();
  // True for a field that needs no new check: it is unchanged, and either holds text or was not
  // left with gTabbed set. An empty field left with gTabbed set is therefore still checked.
  const bool keptAsIs = field && !fieldChanged && (!GetFieldString(item).empty() || !gTabbed);
  if (IsCustomItem(item)) {
    if (keptAsIs) return true;
    return !field || CustomValidate(field, 0);
  }
  switch (item) {
    case kCode: {
      Str255 code;
      GetTextString(kCode, code, 31);
      // The job's own code is no clash, hence the comparison with loadedCode. A blank passes here,
      // and ValidityCheck then disables OK.
      if (code[0] != 0 && MatchPStrings(code, loadedCode) != 0 && JobCodeExists(code)) {
        SetAlertParams(PToStd(code));
        StdAlert(2, kJobCodeUsedAlert);
        return false;
      }
      ValidityCheck();
      return CRForm::ExitTextField(item);
    }
    case kClient: {
      if (keptAsIs) return CRForm::ExitTextField(item);
      // Offers the job's description to the name check as gOTFJobName, and clears it right after
      // so that no later check picks it up.
      GetTextString(kDescription, gOTFJobName, 63);
      Str255 name = {0};
      int16_t colour = 0;
      const bool ok = CheckName(field, name, 1, 0, 1, &colour, 0, kClientFilterTab, nullptr);
      gOTFJobName[0] = 0;
      SetTextString(kClientName, ok ? name : reinterpret_cast<const unsigned char*>("\x00"));
      Str255 code, found;
      GetTextString(kClient, code, 11);
      SetItemEnable(kClientButton, ok && FindClient(code, found, nullptr));
      // Marking the field changed makes keptAsIs false at the next exit, so the client is looked
      // up again.
      if (field) field->SetChanged(true);
      changed = 1;
      ValidityCheck();
      if (!ok) GoToField(kClient);
      return ok;
    }
    case kProject: {
      bool ok = true;
      if (fieldChanged) {
        changed = 1;
        ok = CheckJob(field, 1, kProjectFilterTab);
      }
      ValidityCheck();
      return ok;
    }
    case kWIPAccount: {
      bool ok = true;
      if (!keptAsIs && field)
        ok = CheckTypeAccount(field, int16_t(TwoLetterCode("CA")), nullptr, 1, kWIPFilterTab, nullptr, nullptr);
      ValidityCheck();
      return ok;
    }
    case kStartDate:
    case kTargetDate:
    case kEndDate:
      // Dates are taken as typed; the save reads them.
      return true;
    case kAmount:
      if (fieldChanged) amountEdited = true;
      return CRForm::ExitTextField(item);
    default:
      return CRForm::ExitTextField(item);
  }
}

// Needs a code and a client, and in the extended layout a work-in-progress account too. A changed
// code on an existing job is not tested for clashes here; ExitTextField and After do that.
void CJobForm::ValidityCheck() {
  Str255 code, client, wip;
  GetTextString(kCode, code, 9);
  GetTextString(kClient, client, 11);
  GetTextString(kWIPAccount, wip, 14);
  bool ok = code[0] != 0 && client[0] != 0 && (!extended || wip[0] != 0);
  if (ok && mode != kExistingMode && JobCodeExists(code)) ok = false;
  valid = ok;
  ButtonHighlighting(kPrevious, kNext, kOK);
}

// Previous works only for an existing job that is not the first, and Next only while there are
// more records. Both are off for a job made on the fly, where OK becomes the default button.
void CJobForm::ButtonHighlighting(int16_t previous, int16_t next, int16_t ok) {
  const bool onTheFly = gOTFJob;
  const bool first = !selection || selection->IsFirstRecord();
  SetItemEnable(ok, valid);
  SetItemEnable(next, valid && moreRecords && !onTheFly);
  SetItemEnable(previous, valid && mode == kExistingMode && !first && !onTheFly);
  ChangeDefaultButton(onTheFly || !moreRecords ? ok : next);
}

// Clears drawnNumber once the number is returned, so a second call does nothing and no number goes
// back twice.
void CJobForm::GiveBackDrawnNumber() {
  if (drawnNumber.empty()) return;
  Str255 number;
  StdToP(drawnNumber, number);
  NumberService::PutBackReferenceNumberIfShared(kJB, number, reinterpret_cast<const unsigned char*>("\x00"));
  drawnNumber.clear();
}

void CJobForm::CancelForm() {
  if (mode != kExistingMode) GiveBackDrawnNumber();
  CRForm::CancelForm();
}

bool CJobForm::CloseWind(CWindow* closing) {
  // Closing a changed window asks, as every form does: typed work is never lost silently.
  return CForm::CloseWind(closing);
}

void CJobForm::DoCommand(int32_t command) {
  if (command == kShowClientCommand) {
    // Goes through ItemHit so that the menu command, the key and the button take the same path.
    ItemHit(kClientButton);
    return;
  }
  CRForm::DoCommand(command);
}

void CJobForm::UpdateMenus() {
  CRForm::UpdateMenus();
  if (activeItem == kClient && gEditText && gEditText->WorksUnder(this)) if (gBartender) gBartender->EnableCmd(kShowClientCommand);
  if (gBartender) gBartender->EnableCmd(kNewStickyNoteCommand);
}

void CJobForm::DoKeyDown(int key, CMachineEvent* event) {
  // Accepts the arrow as a character or as a key code.
  const bool down = key == kDownArrowChar || key == kDownArrowKey;
  if (down && activeItem == kClient && ModifierKeyIsDown(cmdKey)) {
    ItemHit(kClientButton);
    return;
  }
  CRForm::DoKeyDown(key, event);
}

// Tells whether this window refers to a code. It compares the text in the client and project
// items, so a reference not yet saved counts too.
bool CJobForm::CodeUsedInRecord(int16_t table, ConstStringPtr code) {
  if (readOnly || !record) return false;
  Str255 own;
  switch (table) {
    case kNameFile:
      GetTextString(kClient, own, 11);
      return own[0] != 0 && MatchPStrings(own, code) == 0;
    case kJobFile:
      GetTextString(kProject, own, 9);
      if (own[0] != 0 && MatchPStrings(own, code) == 0) return true;
      Job()->RCode(own);
      return MatchPStrings(own, code) == 0;
    default:
      return false;
  }
}

// Saves the job. A refusal at any step returns without the closing message, leaving the window
// open with the typed values. What follows the transaction runs only after it was committed.
void CJobForm::After() {
  CJob* job = Job();
  if (readOnly || !job) {
    SendClosingMessage();
    return;
  }
  auto refuse = [this] { valid = 0; };
  // 1. The validation lists, in order.
  const tDoingWhat doing = mode == kNewRecordMode ? kDoingNew : mode == kDuplicateMode ? kDoingDuplicate : kDoingModify;
  for (int16_t item : kValidatedItems)
    if (!CheckValidation(dynamic_cast<CXEditText*>(GetPane(item)), doing)) return refuse();
  // 2. The code.
  Str255 code;
  GetTextString(kCode, code, 9);
  // Tested again because leaving the field lets a blank code through. An unchanged code of an
  // existing job is skipped, as it would find the job itself.
  const bool codeChanged = mode != kExistingMode || MatchPStrings(code, loadedCode) != 0;
  if (code[0] == 0 || (codeChanged && JobCodeExists(code))) {
    StdAlert(2, kJobCodeInUseAlert);
    GoToField(kCode);
    return refuse();
  }
  job->WCode(code);
  // 3-7. The window's values.
  const int16_t colourEntry = SelectedMenuItem(kColour);
  // Undoes the shift made in Before: entry 5 stores colour 3, and entries 1 and 2 store no colour.
  job->WColour(colourEntry > 2 ? int16_t(colourEntry - 2) : 0);
  Str255 text;
  GetTextString(kProject, text, 9);
  job->WProject(text);
  GetTextString(kDescription, text, 255);
  job->WDesc(text);
  job->WLongComment(GetFieldString(kComment));
  GetTextString(kWIPAccount, text, 14);
  job->WWIPAccount(text);
  job->WEndDate(GetDate(kEndDate));
  GetTextString(kManager, text, 3);
  job->WManager(text);
  GetTextString(kContact, text, 63);
  job->WContact(text);
  GetTextString(kPhone, text, 19);
  job->WPhone(text);
  GetTextString(kOrderNum, text, 31);
  job->WOrderNo(text);
  for (int16_t n = 1; n <= 4; ++n) {
    GetTextString(int16_t(kCategory1 + n - 1), text, 15);
    job->WCategory(n, text);
  }
  job->WTargetDate(GetDate(kTargetDate));
  for (int16_t item = kCustom1; item <= kCustom8; ++item) {
    if (const int16_t n = CustomNumber(item)) {
      // The first two custom fields hold up to 255 characters and the other six 15, as in
      // kJobLimits.
      GetTextString(item, text, n <= 2 ? 255 : 15);
      job->WUser(n, text);
    }
  }
  job->WPercentComplete(float(GetFloat(kPercentComplete)));
  job->WStartDate(GetDate(kStartDate));
  const bool markup = SelectedMenuItem(kBasis) == kMarkupEntry;
  // Exactly one of the two flags ends up set, whatever the record held before.
  job->SetFlags(kFlagMarkup | kFlagQuote, markup ? kFlagMarkup : kFlagQuote);
  const int16_t statusEntry = SelectedMenuItem(kStatus);
  if (statusEntry >= 1 && statusEntry <= 3) job->WStatus(kStatusOfEntry[statusEntry - 1]);
  const double amount = GetFloat(kAmount);
  // The basis not chosen is saved as 0. With markup chosen at 15 and a quote of 500 held, the job
  // keeps markup 15 and quote 0.
  job->WMarkup(markup ? amount : 0);
  job->WQuote(markup ? 0 : amount);
  GetTextString(kClient, text, 11);
  job->WClient(text);
  // 9. Written in one transaction; the notes join it through the record form.
  {
    StAbortableTransaction save(mode == kExistingMode ? kChangedJobKind : kNewJobKind);
    try {
      job->Write();
      // The defaults for the next new job are written in the same transaction, so a failed save
      // takes them back too.
      if (mode == kNewRecordMode) {
        WriteTransSetting(tTransSettingId::kNewJobColour, job->RColour());
        WriteTransSetting(tTransSettingId::kNewJobsFlagged, markup ? 1 : 0);
      }
    } catch (const DieException& failure) {
      save.Abort();
      SimpleAlert("The job was not saved.", failure.what(), 2);
      return refuse();
    }
    save.Commit();
  }
  if (mode == kNewRecordMode) {
    // 8. The next new job starts as this one.
    tDocSettings& settings = DocSettings();
    // Changed only after the commit, so the settings in memory do not get ahead of the document.
    settings.newJobsFlagged = markup;
  }
  // The drawn number is spent once a job holds it; one the user typed over goes back.
  if (!drawnNumber.empty() && PToStd(code) != drawnNumber) GiveBackDrawnNumber();
  // From here on the number belongs to the saved job, and a later cancel must not return it.
  drawnNumber.clear();
  heldMarkup = markup ? amount : 0;
  heldQuote = markup ? 0 : amount;
  changed = 0;
  const bool added = mode != kExistingMode;
  // Read before the base form finishes, as the selection may move on to another record then.
  const int32_t slot = selection ? selection->RecordNumber() : -1;
  CForm::After();
  // Only a new or duplicated job adds a record; a changed one already has its place in the lists.
  if (added && slot >= 0) NotifyRecordAdded(slot, record);
  // A status changed in a window the list left open may move the job to another view.
  if (gDickedWithStatus && gJobsList && !added) gJobsList->DoCommand(CJobList::kRefreshCommand);
  SendClosingMessage();
}

// Must run before anything opens this window by its class number.
void InstallJobForm() {
  RegisterClassMaker(CJobForm::kClass, [] { return static_cast<CObject*>(new CJobForm); });
}
