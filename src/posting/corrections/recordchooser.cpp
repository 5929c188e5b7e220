// The record chooser is the plain choice list (its find, filters and accept rules) run over
// a copy of the caller's candidates, retitled and with a prompt. The copy is what the list
// shows and what finds narrow; the caller's selection changes only on Continue.
#include "posting/corrections/recordchooser.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/modal.h"
#include "framework/views/picture.h"
#include "framework/views/window.h"
#include "lists/choice/chooserecs.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "model/records/record.h"
#include "platform/alert.h"
#include "schema/schema.h"

// Builds a modal list window around a tSelectRecordPB and turns the highlighted rows into the
// answer. IForm copies the candidates and makes a record to read them with, Setup and Before fill
// in the texts and the first highlight, and After passes the narrowed copy back through the block.
// ChooseRecord wraps SelectRecords for callers that want one sequence number. Summing and opening
// names go through gRecordChooserHooks, whose pointers are tested before use.
RecordChooserHooks gRecordChooserHooks;

namespace {

constexpr int16_t kForm = 14709;
constexpr int16_t kPromptItem = 3;
constexpr int16_t kContinueItem = 5;
constexpr int16_t kIconItem = 7;
constexpr int32_t kNewRecordCommand = 3008;
constexpr int32_t kDeleteRecordCommand = 3010;
constexpr int32_t kModifyRecordCommand = 3011;
constexpr int32_t kSumRecordCommand = 3023;
constexpr const char* kCancelIcon = "ICON5017";

// Goes through a Str255 because InsertParams works in place on a Pascal string; text and inserted
// parameters together have to fit in 255 characters.
std::string Expanded(const std::string& text) {
  Str255 p;
  StdToP(text, p);
  InsertParams(p);
  return PToStd(p);
}

bool MentionsCancel(const std::string& title) {
  std::string lower(title);
  // The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
  // char can hold.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return lower.find("cancel") != std::string::npos;
}

class CSelectRecord : public CEscapeList {
 public:
  bool IForm(int16_t formID, CObject* data, CBureaucrat* supervisor) override {
    block = dynamic_cast<tSelectRecordPB*>(data);
    if (!block || !block->candidates) {
      Dispose();
      return false;
    }
    copy = static_cast<CSelection*>(block->candidates->Copy());
    record = MakeNativeRecord(copy->FileNum());
    if (!record) {
      // The copy is disposed and cleared here so that Dispose, which ends whatever copy still
      // points to, does not end it a second time.
      copy->Dispose();
      copy = nullptr;
      Dispose();
      return false;
    }
    record->IRecord(copy);
    request.selection = copy;
    request.record = record;
    request.columnSet = block->columnSet;
    request.singleChoice = block->singleSelection;
    request.filterTab = 0;
    return CEscapeList::IForm(formID, &request, supervisor);
  }

  void Setup(CObject* data) override {
    CEscapeList::Setup(data);
    if (pane && pane->list) pane->list->DoubleClickAccept(false);  // a double click opens the row
    const std::string title = Expanded(block->title);
    if (window) window->SetTitleString(title.c_str());
    SetTextCString(kPromptItem, Expanded(block->prompt).c_str());
    ShowItem(kPromptItem);
    SetTextCString(kContinueItem, "Continue");
    if (auto* icon = dynamic_cast<CPicture*>(GetPane(kIconItem, 0))) {
      // The expanded title is tested, so a "cancel" that arrives through a parameter counts too.
      if (MentionsCancel(title)) std::snprintf(icon->placeholder, sizeof icon->placeholder, "%s", kCancelIcon);
    }
  }

  void Before(CObject* data) override {
    CEscapeList::Before(data);
    // The highlight is a record number, not a sequence number. The default -1 fails the first
    // test, and a record that is not among the candidates fails the second, so neither highlights
    // a row.
    if (block->highlight >= 0 && copy->Test(block->highlight)) HighlightRecord(block->highlight);
    EnableAccept();
  }

  void After() override {
    // The copy narrowed to the highlighted rows becomes the caller's selection.
    if (pane && pane->list) {
      CSet* rows = pane->list->Highlight().Copy();
      copy->UseSubset(rows);
      rows->Dispose();
    } else {
      // Without a list nothing was highlighted, so the caller gets an empty selection instead of
      // the full set of candidates.
      copy->ClearSelection();
    }
    block->candidates->UseSelection(copy, false);
    CForm::After();
  }

  void DoCommand(int32_t command) override {
    switch (command) {
      // The same three commands are disabled in UpdateMenus; swallowing them here keeps them from
      // CEscapeList should one still arrive.
      case kNewRecordCommand:
      case kDeleteRecordCommand:
      case kModifyRecordCommand:
        return;  // choosing only
      case kSumRecordCommand:
        if (IsTransactions() && HighlightedCount() > 0 && gRecordChooserHooks.sumHighlighted)
          gRecordChooserHooks.sumHighlighted(this);
        return;
      default:
        CEscapeList::DoCommand(command);
    }
  }

  void UpdateMenus() override {
    // The inherited update runs first so that the settings below have the last word on these
    // commands.
    CEscapeList::UpdateMenus();
    if (!gBartender) return;
    gBartender->DisableCmd(kNewRecordCommand);
    gBartender->DisableCmd(kDeleteRecordCommand);
    gBartender->DisableCmd(kModifyRecordCommand);
    if (IsTransactions() && HighlightedCount() > 0) gBartender->EnableCmd(kSumRecordCommand);
  }

  void ModifyHighlight() override {
    if (IsTransactions()) {
      CEscapeList::ModifyHighlight();
      return;
    }
    if (!gRecordChooserHooks.openNames || !pane || !pane->list || HighlightedCount() == 0) {
      platform::Beep();
      return;
    }
    // The hook receives a separate copy narrowed to the highlighted names, so the list keeps its
    // rows. It is not disposed here, because the hook may keep it.
    CSelection* names = static_cast<CSelection*>(copy->Copy());
    CSet* rows = pane->list->Highlight().Copy();
    names->UseSubset(rows);
    rows->Dispose();
    gRecordChooserHooks.openNames(names, this);
  }

  void Dispose() override {
    // The copy and its record are the window's own; the caller's selection is untouched.
    CSelection* ownCopy = copy;
    // Both pointers are cleared before the inherited Dispose, so a repeated call finds nothing
    // left to end. The record goes before the selection it was initialised on, and both outlast
    // the inherited teardown.
    CRecord* ownRecord = record;
    copy = nullptr;
    record = nullptr;
    CEscapeList::Dispose();
    if (ownRecord) ownRecord->Dispose();
    if (ownCopy) ownCopy->Dispose();
  }

 private:
  bool IsTransactions() const { return copy && copy->FileNum() == kTransactionFile; }

  tSelectRecordPB* block = nullptr;
  tChoiceRequest request;
  CSelection* copy = nullptr;  // owned
  CRecord* record = nullptr;   // owned
};

}  // namespace

bool SelectRecords(tSelectRecordPB& block) {
  if (!block.candidates) return false;
  return ModalForm(new CSelectRecord, kForm, &block, nullptr);
}

uint32_t ChooseRecord(CSelection* candidates, const std::string& title, const std::string& prompt,
                      int16_t columnSet, int32_t highlight) {
  if (!candidates || candidates->RecordsInSelection() == 0) return 0;
  tSelectRecordPB block;
  block.title = title;
  block.prompt = prompt;
  // SelectRecords narrows the block's selection on Continue, so a copy is handed over and the
  // caller's candidates keep their records.
  block.candidates = static_cast<CSelection*>(candidates->Copy());
  block.highlight = highlight;
  block.columnSet = columnSet;
  block.singleSelection = 1;
  uint32_t chosen = 0;
  // Continue with no row highlighted leaves an empty selection, which answers 0 just as a
  // cancelled window does.
  if (SelectRecords(block) && block.candidates->RecordsInSelection() == 1) {
    block.candidates->FirstRecord();
    chosen = block.candidates->SequenceNumber();
  }
  block.candidates->Dispose();
  return chosen;
}
