// The record list's part in its window: the record commands (print, copy records, copy
// column settings), menu enabling and the contextual menu, the double click, taking the
// keyboard (and with it the form's finding), and keeping the highlight on its records
// across reloads and re-sorts.
#include <fstream>
#include <iterator>
#include <vector>
#include <unistd.h>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/appdelegate.h"
#include "framework/core/bartender.h"
#include "framework/core/clipboard.h"
#include "framework/core/contextmenu.h"
#include "framework/forms/form.h"
#include "framework/views/panorama.h"
#include "lists/columnsoverride.h"
#include "lists/listreport.h"
#include "lists/recordlist.h"
#include "lists/related/showrelated.h"
#include "lists/search/finddialogs.h"
#include "model/records/record.h"
#include "platform/alert.h"
#include "platform/memory.h"

namespace {

enum : int32_t {
  cmdPageSetup = 8,
  cmdPrint = 9,
  cmdCopy = 19,
  cmdPaste = 20,
  cmdHelp = 1001,
  cmdSelectAll = 3006,
  cmdNew = 3008,
  cmdModify = 3009,
  cmdDelete = 3010,
  cmdDuplicate = 3011,
  cmdSpeak = 3016,
  cmdSpeakAgain = 3017,
  cmdShowRelated = 2016,
  cmdColours = 3023,
  cmdInvert = 3033,
  cmdReplace = 3034,
  cmdJoin = 3098,
  cmdCustomise = 3100,
  cmdCopyColumns = 80103,
  cmdPasteColumns = 80104,
};
constexpr int kEnterKey = 3;
constexpr tPrivilege kCopyRecordsPrivilege = 45;
constexpr tPrivilege kReplacePrivilege = 113;
constexpr OSType kColumnSettingsType = 'UBLO';

void EnableCommand(int32_t command) {
  // Without the hook, enabling a command does nothing.
  if (gListHooks.enableCommand) gListHooks.enableCommand(command);
}

}  // namespace

// ---- Commands ---------------------------------------------------------------------------

void CRecordList::DoCommand(int32_t command) {
  switch (command) {
    case cmdPageSetup:
      PageSetup(kPrintOptionsNumber);
      return;
    case cmdPrint:
      RecordPrint();
      return;
    case cmdCopy:
      // Holding shift copies XML; otherwise the canonical text is copied.
      if (Allowed(kCopyRecordsPrivilege)) CopyRecords(ModifierKeyIsDown(shiftKey));
      return;
    case cmdSelectAll:
    case cmdSpeak:
    case cmdSpeakAgain:
    case cmdInvert:
      // Sent to CListPane by name, because the default branch goes straight to CListBase and would
      // pass over it.
      CListPane::DoCommand(command);
      return;
    case cmdReplace:
      // UpdateMenus tests the same conditions, but they are repeated here since a command can be
      // sent without going through the menu.
      if (ReplaceAllowed() && !UserIsReadOnly()) Replace(this, false);
      return;
    case cmdJoin:
      if (joinAllowed) JoinList(this, kJoinByTransactionType, nullptr, nullptr);
      return;
    case cmdCopyColumns: {
      RecordListOwner* owner = Owner();
      CopyColumnSettings(owner ? owner->OwnerListId() : 0, cols, stretchColumn);
      return;
    }
    default:
      // Commands with no case above end here, among them kTableChangedCommand from ReadFault and
      // the cmdModify that a double click sends.
      CListBase::DoCommand(command);
  }
}

void CRecordList::RecordPrint() {
  // The hooks called below without a null test rely on this check.
  if (!ListPrintingAvailable()) return;
  ListPrintOptions options;
  gListPrintHooks.readOptions(kPrintOptionsNumber, options);
  // A job name already in the stored options is kept; the form's name just fills an empty one.
  if (options.jobName.empty())
    if (auto* owner = dynamic_cast<CForm*>(form)) options.jobName = PToStd(owner->name);
  // Set afresh for each print from whether rows are highlighted now, so a stored choice from an
  // earlier print does not carry over.
  if (gListPrintHooks.setHighlightedOnly)
    gListPrintHooks.setHighlightedOnly(options, highlight != nullptr && highlight->PopCount() > 0);
  Str255 sorted;
  GetSortedColumnName(sorted);
  if (!gListPrintHooks.usablePageFormat(options)) return;
  // Leaving here, or at the page format test, skips writeOptions, so an abandoned print does not
  // store its choices.
  if (!gListPrintHooks.printDialog(options, PToStd(sorted))) return;
  // Both stay false when there is no listChoices hook, which prints the whole list without
  // subtotals.
  bool highlightedOnly = false, subtotal = false;
  if (gListPrintHooks.listChoices) gListPrintHooks.listChoices(options, highlightedOnly, subtotal);
  PrintList(options, highlightedOnly, subtotal);
  gListPrintHooks.writeOptions(kPrintOptionsNumber, options);
}

bool CRecordList::CanonicalExportSelection(CSelection* selection, std::string& path) {
  // With no export hook this is false, which CopyRecords answers with a beep.
  return gRecordListHooks.exportSelection != nullptr &&
         gRecordListHooks.exportSelection(record, selection, false, path);
}

void CRecordList::CopyRecords(bool asXML) {
  CSelection* selection = Selection();
  if (selection == nullptr || highlight == nullptr || highlight->PopCount() == 0) return;
  // A copy is narrowed to the highlighted rows, since narrowing the list's own selection would
  // change the rows on show.
  auto* chosen = dynamic_cast<CSelection*>(selection->Copy());
  if (chosen == nullptr) return;
  // UseSubset gets its own copy of the set, which is disposed here, so the list's highlight is
  // left alone.
  CSet* rows = highlight->Copy();
  chosen->UseSubset(rows);
  rows->Dispose();
  std::string path;
  bool written;
  if (asXML)
    written = gRecordListHooks.exportSelection != nullptr &&
              gRecordListHooks.exportSelection(record, chosen, true, path);
  else
    written = CanonicalExportSelection(chosen, path);
  // Disposed before the result is tested, so the failing paths release it too.
  chosen->Dispose();
  if (!written || path.empty()) {
    platform::Beep();
    return;
  }
  // Binary mode keeps the bytes as the export wrote them.
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // The temporary file is removed before memory is asked for, so the failure below does not leave
  // it behind.
  unlink(path.c_str());
  Handle h = NewHandle(Size(text.size()));
  if (h == nullptr || gClipboard == nullptr) {
    DisposeHandle(h);
    platform::Beep();
    return;
  }
  std::copy(text.begin(), text.end(), *h);
  // The clipboard is cleared once the new text is ready, so each earlier failure leaves its former
  // contents in place.
  gClipboard->ClearClipboard();
  gClipboard->PutUTF8Text(h);
  DisposeHandle(h);
}

bool CRecordList::ReplaceAllowed() {
  auto* owner = dynamic_cast<CForm*>(form);
  // The form decides when there is one; a list outside a CForm allows replacing.
  return owner == nullptr || owner->ReplaceAllowed();
}

void CRecordList::UpdateMenus() {
  if (updatingMenus) return;
  // Needs a highlighted row and no modal state, which is why the contextual menu offers Replace
  // instead of Join while modal.
  if (joinAllowed && highlight != nullptr && highlight->PopCount() > 0 && !gModal) EnableCommand(cmdJoin);
  if (highlight != nullptr && highlight->PopCount() > 0 && ReplaceAllowed() && !UserIsReadOnly())
    EnableCommand(cmdReplace);
  // Depends on what the clipboard holds, not on the highlight, so column settings can be pasted
  // with no row chosen.
  if (gClipboard != nullptr && gClipboard->TypeAvailable(kColumnSettingsType) && !UserIsReadOnly())
    EnableCommand(cmdPasteColumns);
  if (highlight != nullptr && highlight->PopCount() > 0) EnableCommand(cmdCopy);
  CListPane::UpdateMenus();
}

void CRecordList::AddContextualCommands(CContextMenu* menu) {
  menu->AddCommands({cmdShowRelated, cmdCopy, cmdSelectAll});
  menu->AddCommands({cmdNew, cmdModify, cmdDelete, cmdDuplicate});
  // One place in the menu serves both: Replace while modal, Join otherwise.
  menu->AddCommands({gModal ? cmdReplace : cmdJoin});
  menu->AddCommands({cmdColours});
  menu->AddCommands({cmdPrint, cmdPaste, cmdHelp});
  menu->AddCommands({cmdCustomise, cmdCopyColumns, cmdPasteColumns});
  CListPane::AddContextualCommands(menu);
}

void CRecordList::DoDoubleClick(CMachineEvent* event) {
  // The modes are tried in order: a list with both bits set handles the click itself and does not
  // accept.
  if (selectionMode & kOwnDoubleClick) {
    CListPane::DoDoubleClick(event);
  } else if (selectionMode & kDoubleClickAccepts) {
    // Acts as if Enter had been pressed, sent to CListBase directly and so past CListPane's key
    // handling.
    CListBase::DoKeyDown(kEnterKey, event);
  } else if (highlight != nullptr && highlight->PopCount() == 1 && gBartender != nullptr &&
             gBartender->UpdateAndTestEnabled(cmdModify)) {
    // Reached with exactly one highlighted row, and after the menus were brought up to date, so
    // Modify is not sent while it is disabled.
    DoCommand(cmdModify);
  }
}

// ---- The sort column --------------------------------------------------------------------

int16_t CRecordList::SortColumn() {
  RecordListOwner* owner = Owner();
  return owner != nullptr ? owner->OwnerSortColumn() : -1;
}

void CRecordList::GetSortedColumnName(StringPtr name) {
  const int16_t column = SortColumn();
  if (column >= 0 && column < columns && cols[size_t(column)].title && !cols[size_t(column)].title->empty()) {
    StdToP(*cols[size_t(column)].title, name);
    return;
  }
  CopyCtoPstr("<none>", name, 255);
}

// ---- The keyboard and enabling ----------------------------------------------------------

bool CRecordList::BecomeGopher() {
  if (GetGopher() != this && !IsActive() && !activating) {
    // Activate may itself ask this list to take the keyboard; the flag stops that inner call from
    // activating again.
    activating = 1;
    Activate();
    activating = 0;
  }
  if (!CListPane::BecomeGopher()) return false;
  // The form's finding is pointed at this list after the base class has accepted the keyboard, so
  // a refusal leaves it on its former list.
  if (focusBorderWanted && formSearchContext)
    if (auto* owner = dynamic_cast<CForm*>(form)) {
      RecordListOwner* listOwner = Owner();
      owner->SetFindingState(supervisor, Selection(), listOwner ? listOwner->OwnerListId() : 0);
    }
  return true;
}

void CRecordList::UnbecomeGopher() {
  CListPane::UnbecomeGopher();
  // Tested after the base call, because the list may still hold the keyboard then and must in that
  // case stay active.
  if (GetGopher() != this && IsActive()) Deactivate();
}

void CRecordList::Enable() {
  CListPane::Enable();
  if (RecordListOwner* owner = Owner()) owner->EnableHeading(true);
}

void CRecordList::Disable() {
  CListPane::Disable();
  if (RecordListOwner* owner = Owner()) owner->EnableHeading(false);
}

// ---- Row count and the kept highlight ---------------------------------------------------

void CRecordList::ChangedListSize() {
  ClearRowCache();
  CSelection* selection = Selection();
  // The row count is updated first, because the new highlight set is sized from it.
  rows = selection != nullptr ? selection->RecordsInSelection() : 0;
  auto* none = new CSet;
  none->ISet(rows);
  if (highlight != nullptr) highlight->Dispose();
  // The old set is disposed and replaced by an empty one, so callers who want to keep the
  // highlight take it with GetHighlight beforehand.
  highlight = none;
  FitToRows();
  NotifyHighlight();
  Refresh();
}

void CRecordList::ChangedListSize_RetainHighlight() {
  CSelection* selection = Selection();
  const int32_t before = rows;
  rows = selection != nullptr ? selection->RecordsInSelection() : 0;
  FitToRows();
  NotifyHighlight();
  // Only the band between the old and the new last row changed.
  const int32_t line = LineHeight();
  // Going from 100 rows to 97 at height 16 redraws from 1552 to 1600. An unchanged count gives an
  // empty band and no redraw.
  LongRect band{std::min(before, rows) * line, bounds.left, std::max(before, rows) * line,
                std::max(frame.right, bounds.right)};
  if (band.bottom > band.top) RefreshRect(band);
}

void CRecordList::GetHighlight(FlatSet& kept) {
  kept.Clear();
  if (!retainHighlight || highlight == nullptr) return;
  const int16_t preference = gGlobals.app.highlightRetentionThresh;
  const int32_t threshold = preference > 0 ? preference : kDefaultHighlightRetention;
  // With the default of 10, nine highlighted rows are kept and ten are not. Larger highlights
  // leave the kept set empty, which limits the look-up done later.
  if (highlight->PopCount() >= threshold) return;
  kept.FromSet(*highlight, Selection());
}

// The second half of a pair: GetHighlight runs before the reload or re-sort, while row numbers
// still match the old order, and this runs after it.
void CRecordList::ReapplyHighlight(const FlatSet& kept) {
  if (!retainHighlight) return;
  CSelection* selection = Selection();
  if (!kept.Empty() && selection != nullptr) {
    auto* next = new CSet;
    // Sized by the current row count, so the list must have taken its new size before this is
    // called.
    next->ISet(rows);
    // Looked up together: each alone may walk the whole order.
    std::vector<int32_t> slots(size_t(kept.Count())), found(size_t(kept.Count()));
    for (int32_t n = 0; n < kept.Count(); ++n) slots[size_t(n)] = kept.Slot(n);
    selection->IndexesFromSlots(slots.data(), kept.Count(), found.data());
    for (int32_t row : found)
      if (row >= 0 && row < rows) next->Select(row);  // records gone from the selection drop out
    // The new set is handed over here and is not disposed by this method.
    ReplaceHighlight(next);
  }
  if (focusRowMode) {
    const int32_t first = highlight->NextMember(0);
    // With nothing highlighted, focus and anchor go back to row 0, so neither keeps a row from the
    // old order.
    focusRow = anchor = first < 0 ? 0 : first;
  }
  ScrollToSelection();
}
