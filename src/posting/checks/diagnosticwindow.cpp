// The Diagnostics window: the run of the checks, the log, the progress bars that keep the
// window answering while a check works, and the Repair menu with the small repairs the
// window carries out itself.
#include "posting/checks/diagnosticwindow.h"

#include <algorithm>
#include <cstring>

#include "app/shell/appcommands.h"
#include "app/document/docfile.h"
#include "app/document/document.h"
#include "app/document/sessionstate.h"
#include "app/shell/shellhelpers.h"
#include "database/blockfile.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/bytes/bloblist.h"
#include "foundation/core/country.h"
#include "foundation/core/dates.h"
#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "foundation/files/xdatafile.h"
#include "framework/core/application.h"
#include "framework/core/bartender.h"
#include "framework/core/clipboard.h"
#include "framework/forms/formtemplate.h"
#include "framework/core/machineevent.h"
#include "framework/forms/modal.h"
#include "framework/forms/progress.h"
#include "framework/views/window.h"
#include "framework/forms/xedittext.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/events.h"
#include "platform/memory.h"
#include "platform/menu.h"
#include "platform/nativeview.h"
#include "posting/checks/codepage.h"
#include "posting/checks/fscheck.h"
#include "posting/checks/ledgercheck.h"
#include "posting/checks/repairs.h"
#include "posting/engine/repost.h"
#include "posting/checks/transactioncheck.h"
#include "schema/schema.h"

// Runs the ticked checks one after another inside a modal window and offers single repairs from a
// pop-up menu. The window passes itself to the checks as their feedback object, so their log
// lines, progress steps and stop queries all come back to its methods. UpdateProgress is where a
// working check gives time to the event loop: a click on Stop arrives there, sets stop_, and the
// check learns of it when it next asks Stopped. Until the run ends, running_ makes the key,
// command, click and close handlers turn away nearly everything else. The end of the file
// registers the command that opens the window and builds a Debug menu with one item per named
// table.
extern bool gForceReindex;  // the database's: the indexes are rebuilt at the next open

// printLog may be empty: the Print item is then disabled and the print command does nothing.
DiagnosticHooks gDiagnosticHooks;

namespace {

constexpr int32_t kDiagnosticsCommand = 1006;
constexpr int32_t kPageSetupCommand = 8, kPrintCommand = 9, kCopyCommand = 19;
constexpr int16_t kDebugMenuId = 99;
constexpr int32_t kFirstTableCommand = 10000;
// A held log is written out once it grows past this size, so holdLog cannot let the pending text
// grow without bound.
constexpr size_t kHeldLogBytes = 65536;
constexpr uint32_t kSlowRedrawTicks = 5;
constexpr const char* kSeparator = "-----------------------------------------------------";
constexpr uint8_t kGSTTaxType = 2;

constexpr int16_t kBoxes[] = {CDiagnostic::kFileSystemBox, CDiagnostic::kIndexBox,
                              CDiagnostic::kLedgerBox, CDiagnostic::kTransactionBox};

// Relies on the form numbering each progress bar directly after its check box; renumbering one
// without the other sends progress to the wrong item.
int16_t BarOf(int16_t box) { return int16_t(box + 1); }

uint32_t Modifiers() { return platform::CurrentEventModifierFlags(); }

std::string Now() {
  Str255 text;
  NumberFormatter().FmtDtoP(-3, CurrentDateTime(), text);
  return PToStd(text);
}

// True only when the document's sublocale is QC and its tax table has a code Q whose type is 2.
// Missing country settings, tax table or rate count as no repair needed. The \001 in the literal
// is the length byte of a Pascal string.
bool QuebecTaxCodeNeedsRepair() {
  if (!gDocCountrySettings || MatchPCStrings(gDocCountrySettings->subLocale, "QC") != 0) return false;
  if (!gTaxTab) return false;
  CTaxRate* rate = gTaxTab->GetTaxRateRec(reinterpret_cast<ConstStringPtr>("\001Q"));
  return rate && uint8_t(rate->RType()) == kGSTTaxType;
}

}  // namespace

// ---- the window ----

bool CDiagnostic::IForm(int16_t number, CObject* data, CBureaucrat* theCaller) {
  if (!CForm::IForm(number, data, theCaller)) return false;
  UseAsWindowLog(dynamic_cast<CXEditText*>(GetPane(kLogItem, kItemEditText)));
  target = this;
  BecomeGopher();
  KeysToWindow();
  // The verbose box shows only when Option is held while the window opens; Start reads its state
  // again for each run.
  SetItemVisibility(kVerboseBox, (Modifiers() & platform::kOptionKeyFlag) != 0);
  for (int16_t box : kBoxes) SetCheck(box, true);
  // Hitting each box once sends it through CheckBoxHit, which sets its bar and the Start button.
  // The ledger box comes last, so its bar stays the current one until another box is hit or a run
  // begins.
  for (int16_t box : {kFileSystemBox, kIndexBox, kTransactionBox, kLedgerBox}) ItemHit(box);
  if (UserIsReadOnly()) {
    HideItem(kRepairItem);
    HideItem(kRepairsItem);
  }
  // Printing goes through the report engine's output dialog; without it there is none.
  if (!gDiagnosticHooks.printLog) DisableItem(kPrintItem);
  return true;
}

void CDiagnostic::Dispose() {
  // The checks leave their searches in the transactions selection.
  if (gTransactions) gTransactions->ClearSelection();
  // With no current bar, a late SetProgressSteps or UpdateProgress returns at once instead of
  // touching a pane that is going away.
  current_ = nullptr;
  CForm::Dispose();
}

// Puts a CProgressControl in the place of the four bar items and leaves other items to the base
// class. Bar finds these panes again by a cast to that type.
CPane* CDiagnostic::InstallListPane(const tTemplate& entry, int16_t item, CView* enclosure) {
  if (item != kFileSystemBar && item != kIndexBar && item != kLedgerBar && item != kTransactionBar)
    return CForm::InstallListPane(entry, item, enclosure);
  auto* bar = new CProgressControl;
  bar->IProgressControl(enclosure, this, entry, item);
  return bar;
}

// Item numbers start at 1 and the array at 0. A number out of range or a pane of another type
// gives null, which the progress methods accept as having no bar.
CProgressControl* CDiagnostic::Bar(int16_t item) const {
  if (item < 1 || item > itemCount) return nullptr;
  return dynamic_cast<CProgressControl*>(items[item - 1].pane);
}

bool CDiagnostic::ItemUsable(int16_t item) {
  if (item < 1 || item > itemCount || !items[item - 1].pane) return false;
  CPane* pane = items[item - 1].pane;
  return pane->IsVisible() && pane->IsEnabled();
}

void CDiagnostic::HitDefault() {
  // Return acts as a click on Start, only while Start can be clicked.
  if (!running_ && defaultItem && ItemUsable(defaultItem)) ItemHit(defaultItem);
}

void CDiagnostic::HitCancel() {
  // Escape acts as a click on Done; never under a running check.
  if (!running_ && cancelItem && ItemUsable(cancelItem)) ItemHit(cancelItem);
}

bool CDiagnostic::Close(bool quitting) {
  // Diagnose is still on the stack while its checks pump events, and it goes on using the window
  // after each one, so closing must wait until the run ends.
  if (running_) {
    platform::Beep();
    return false;
  }
  return CForm::Close(quitting);
}

void CDiagnostic::DoKeyDown(int key, CMachineEvent* event) {
  if (running_ && key == kEscapeChar) return;
  CForm::DoKeyDown(key, event);
}

void CDiagnostic::DoCommand(int32_t command) {
  if (running_) {
    // Only Stop reaches the window while a check runs; menu commands wait for the end.
    if (command == (kItemMessage | kStopItem)) CForm::DoCommand(command);
    return;
  }
  switch (command) {
    case kCopyCommand:
      PutLinesToClipboard(LogText());
      return;
    case kPrintCommand:
      if (gDiagnosticHooks.printLog) gDiagnosticHooks.printLog(LogText());
      return;
    case kPageSetupCommand:
      return;
    case cmdClose:  // Ctrl+W
      Close(false);
      return;
    default:
      CForm::DoCommand(command);
  }
}

void CDiagnostic::UpdateMenus() {
  CForm::UpdateMenus();
  if (!gBartender || running_) return;
  gBartender->EnableCmd(kPageSetupCommand);
  if (gDiagnosticHooks.printLog) gBartender->EnableCmd(kPrintCommand);
  gBartender->EnableCmd(kCopyCommand);
}

void CDiagnostic::ItemHit(int16_t item) {
  // A check pumps events from within Diagnose; without this test a second click on Start would
  // begin a run inside the running one.
  if (running_ && item != kStopItem) return;
  CForm::ItemHit(item);
  switch (item) {
    case kFileSystemBox:
    case kIndexBox:
    case kLedgerBox:
    case kTransactionBox:
      CheckBoxHit(item);
      break;
    case kStartItem:
      // stop_ keeps its value after a stopped run, so it must be cleared first or Diagnose would
      // skip each check.
      stop_ = false;
      verbose = IsSet(kVerboseBox);
      Diagnose();
      break;
    case kStopItem:
      stop_ = true;
      break;
    case kPrintItem:
      DoCommand(kPrintCommand);
      break;
    case kDoneItem:
      // The base class's version is called on purpose: this class's HitCancel turns Escape into a
      // hit on Done and would come straight back here.
      CForm::HitCancel();
      break;
    case kVerboseBox:
      verbose = IsSet(kVerboseBox);
      break;
    case kRepairsItem:
      EnableRepairs();
      break;
    case kRepairItem: {
      // The modifier keys are read before the menu opens, so Shift and Option must be held at the
      // click on the Repair button.
      auto entries = RepairMenu(Modifiers());
      platform::Menu menu("Repair");
      for (const auto& [title, code] : entries) menu.Append(title, code);
      int16_t chosen = menu.PopUp();
      // The window may have been closed while its menu was up.
      if (Disposed(this)) return;
      // The choice is a position counted from 1, and positions shift with the entries offered.
      // Third is the UTF-8 conversion for a local document but clearing all settings for a remote
      // one, so the action is taken from the entry's code and never from the position.
      if (chosen >= 1 && chosen <= int16_t(entries.size())) PerformRepair(entries[chosen - 1].second);
      break;
    }
    default:
      break;
  }
}

void CDiagnostic::CheckBoxHit(int16_t box) {
  bool on = IsSet(box);
  SetItemEnable(BarOf(box), on);
  MakeCurrent(BarOf(box));
  SetProgressSteps(100);
  UpdateProgress(0);
  if (on) EnableItem(kStartItem);
}

void CDiagnostic::MakeCurrent(int16_t bar) {
  current_ = Bar(bar);
  // The new bar starts with nothing drawn; a value kept from the previous bar would make
  // UpdateProgress misjudge how far this one has moved.
  drawnValue_ = 0;
}

void CDiagnostic::EnableRepairs() {
  // A read-only user has this item hidden by IForm, so the usability test also keeps repairs off
  // for them.
  if (!ItemUsable(kRepairsItem) || repairsEnabled) return;
  if (!YesNoAlert("Enable repairs?",
                  "Repairs change the document. Until the document is saved, Rollback takes "
                  "each repair back.",
                  nullptr, "Enable", "Cancel"))
    return;
  // This flag lengthens the Repair menu and lets Diagnose offer the reposting; the fix box shown
  // next is read when the ledger check starts.
  repairsEnabled = true;
  ShowItem(kFixBox);
  LogLine("Repairs enabled: follow the instructions of technical support carefully. Until the "
          "document is saved, Rollback takes each repair back.");
}

// ---- the run ----

void CDiagnostic::ShowRunning(bool running) {
  // Set before the items change, since the event handlers go by running_ and not by the look of
  // the buttons.
  running_ = running;
  SetItemVisibility(kStartItem, !running);
  SetItemVisibility(kStopItem, running);
  SetItemEnable(kStopItem, running);
  for (int16_t item : {kDoneItem, kRepairItem, kRepairsItem}) SetItemEnable(item, !running);
  SetItemEnable(kPrintItem, !running && gDiagnosticHooks.printLog);
  for (int16_t box : kBoxes) SetItemEnable(box, !running);
  if (running) return;
  for (int16_t box : kBoxes) DisableItem(BarOf(box));
  // Checks that were begun have had their boxes unticked by now, while those a stop prevented are
  // still ticked. After a stop during the second of four checks, two boxes remain and Start can
  // run just those; after a full run none remain and Start is disabled.
  bool anyTicked = std::any_of(std::begin(kBoxes), std::end(kBoxes), [this](int16_t box) { return IsSet(box); });
  SetItemEnable(kStartItem, anyTicked);
  KeysToWindow();
}

void CDiagnostic::KeysToWindow() {
  // The toolkit gives the keys to its focused text view, whose Copy takes only its
  // selection: a button holds the focus instead, and the keys reach the window.
  if (!window || !window->GetNativeWindow()) return;
  // Start is preferred; Done takes the focus when Start is hidden or disabled, as after a full
  // run.
  for (int16_t item : {kStartItem, kDoneItem})
    if (ItemUsable(item) && items[item - 1].pane->nativeView) {
      window->GetNativeWindow()->MakeFirstResponder(items[item - 1].pane->nativeView);
      return;
    }
}

void CDiagnostic::Diagnose() {
  ShowRunning(true);
  // Must be matched by the decrement at the end of this method, before the window returns to its
  // idle state.
  ++gEventLoopNesting;  // the window's own session: the checks pump its events
  LogLine("Diagnostic run started: " + Now());
  LogLine(kSeparator);
  LogLine(std::string("^4 version: ") + kVersionNumber);
  Str255 name;
  GetCurrentDocumentName(name, true);
  LogLine("Diagnosing document: " + PToStd(name));
  LogLine("");
  // Answers whether the check should run: its box must be ticked and Stop not pressed. It also
  // makes the check's bar current, so progress reported from inside the check lands there, on a
  // scale of 100 until the check sets its own.
  auto begin = [this](int16_t box, const char* heading) {
    if (!IsSet(box) || Stopped()) return false;
    LogLine(heading);
    MakeCurrent(BarOf(box));
    EnableItem(BarOf(box));
    SetProgressSteps(100);
    return true;
  };
  // Unticks the box even when the check was stopped partway, so a later Start does not repeat it
  // unless the user ticks it again.
  auto end = [this](int16_t box) {
    FlushLog();
    SetCheck(box, false);
    DisableItem(BarOf(box));
  };
  if (begin(kFileSystemBox, "File system integrity...")) {
    DoBlockIntegrity(this);
    // Whatever the block check left in holdLog, the lines of the following checks are to be
    // written out as they come.
    holdLog = false;
    end(kFileSystemBox);
  }
  if (begin(kIndexBox, "Index integrity...")) {
    CBlockFile* file = gIFS ? gIFS->BlockFile() : nullptr;
    // The block count is unsigned but the steps are signed: 3,000,000,000 blocks would turn
    // negative, so the count is capped at 2,147,483,647.
    SetProgressSteps(file ? int32_t(std::min<uint32_t>(file->TotalBlocks(), INT32_MAX)) : 0);
    if (gIFS) DoIndexIntegrity(this, gIFS);
    end(kIndexBox);
  }
  if (begin(kLedgerBox, "Ledger integrity...")) {
    fixBalances = IsSet(kFixBox);
    DoLedgerIntegrity(this);
    end(kLedgerBox);
  }
  if (begin(kTransactionBox, "Transaction integrity...")) {
    DoTransactionIntegrity(this);
    end(kTransactionBox);
    // Offered only within the transaction check's branch, so a run with that box unticked never
    // proposes reposting. The question comes last in the condition, so the user is not asked
    // unless there are errors, repairs are enabled and the run was not stopped.
    if (balanceErrors != 0 && repairsEnabled && !Stopped() &&
        YesNoAlert("Fix account balances?", "Repost transactions in all open periods to GL"))
      RepostAll(this);
  }
  LogLine(kSeparator);
  LogLine(Now());
  LogLine("");
  // Writes out lines still pending should a check have left holdLog set.
  FlushLog();
  --gEventLoopNesting;
  ShowRunning(false);
}

// ---- feedback ----

void CDiagnostic::LogLine(const std::string& line) {
  Str255 text;
  StdToP(line, text);
  LogError(text);
}

void CDiagnostic::LogError(ConstStringPtr line) {
  Str255 text;
  // Works on a copy, because the next steps change the text in place and the caller's line is
  // const. The length byte is copied too: a line of 10 characters takes 11 bytes.
  std::memcpy(text, line, size_t(line[0]) + 1);
  // Parameters go in before the UTF-8 check, so text they bring into the line is checked as well.
  InsertParams(text);
  // A damaged document's bytes never reach the text view as they are.
  ForceValidUTF8(text + 1, text[0]);
  pending_.append(reinterpret_cast<const char*>(text + 1), text[0]);
  pending_ += '\r';
  // While held, lines gather up to and including 65536 bytes; the line that passes this sends the
  // whole batch to the view.
  if (holdLog && pending_.size() <= kHeldLogBytes) return;
  FlushLog();
}

void CDiagnostic::LogInfo(ConstStringPtr line) { LogError(line); }

void CDiagnostic::FlushLog() {
  if (pending_.empty()) return;
  // log_ keeps the full text apart from the view, so Copy and Print work from it even if the form
  // has no log pane.
  log_ += pending_;
  if (auto* log = dynamic_cast<CXEditText*>(GetPane(kLogItem, kItemEditText)))
    log->AppendText(pending_.data(), pending_.size());
  pending_.clear();
}

std::string CDiagnostic::LogText() {
  // Held lines are written out first; otherwise a copy or print would miss the newest ones.
  FlushLog();
  return log_;
}

void CDiagnostic::SetProgressSteps(int32_t steps) {
  if (!current_) return;
  current_->maximum = steps;
  current_->value = 0;
  current_->Update(0);
  drawnValue_ = 0;
  startTicks_ = GetCurrentTicks();
  // Zero makes the last drawing look long past, so the first step after this is drawn without
  // waiting.
  drawTicks_ = 0;
}

// Called for each step of a check, so most calls must be cheap: it stores the value and returns
// unless enough ticks have passed since the last drawing. Only a call that draws also pumps
// events, which makes this the pace at which Stop is noticed.
void CDiagnostic::UpdateProgress(int32_t step) {
  if (!current_) return;
  int32_t most = current_->maximum;
  // Under a pixel of movement the bar is redrawn less often.
  uint32_t wait = 1;
  // With a maximum of 1000 on a bar 200 wide, one pixel is 5 steps: a move of 3 since the last
  // drawing waits 5 ticks, a move of 5 or more waits 1. With fewer steps than pixels the quotient
  // is 0, and forward steps use the short wait.
  if (current_->width > 0 && int64_t(step) - drawnValue_ < int64_t(most / current_->width)) wait = kSlowRedrawTicks;
  uint32_t now = GetCurrentTicks();
  // The last step is drawn regardless of time, so the bar ends full. A maximum of 0 also passes:
  // the key test of the UTF-8 conversion sets 0 steps and reports step 0 per key, and each report
  // is drawn.
  if (step < most && now - drawTicks_ < wait) {
    current_->value = step;
    return;
  }
  current_->Update(step);
  drawnValue_ = step;
  gSleepTime = 0;
  // Repairs chosen from the menu report here too, but with running_ false, so they get their bar
  // drawn and no events handled in the middle of their work.
  if (running_) PumpEvents();
  drawTicks_ = now;
}

void CDiagnostic::PumpEvents() {
  // Written before the events are handled, so the log is up to date when the window is redrawn or
  // a click is taken.
  FlushLog();
  platform::QSApplication::Shared().RunPendingEvents();
  if (gApplication) gApplication->ProcessEvent();
}

// Stays true from the click on Stop until the next Start, so the checks still to come are skipped
// as well.
bool CDiagnostic::Stopped() { return stop_; }

// ---- the Repair menu ----

std::vector<std::pair<std::string, int16_t>> CDiagnostic::RepairMenu(uint32_t modifiers) const {
  // Builds title and code pairs for this moment: the document's state, the repairs flag and the
  // held keys decide which appear. The Shift and Option entries also need repairs to be enabled;
  // the keys alone do not bring them up.
  bool shift = (modifiers & platform::kShiftKeyFlag) != 0;
  bool alt = (modifiers & platform::kOptionKeyFlag) != 0;
  std::vector<std::pair<std::string, int16_t>> menu;
  menu.emplace_back("Reindex...", kReindex);
  menu.emplace_back("Clear print settings...", kClearPrintSettings);
  if (DocumentIsOpenHere() && !DocumentIsRemote()) menu.emplace_back("Convert to UTF8...", kConvertUTF8);
  menu.emplace_back("Clear all settings...", kClearAllSettings);
  menu.emplace_back("Fix Inexact Zero Stock Quantities...", kInexactZeroStock);
  if (QuebecTaxCodeNeedsRepair()) menu.emplace_back("Repair Q tax code type", kQuebecFix);
  if (repairsEnabled) {
    menu.emplace_back("Check and fix mis-finalised GST...", kMisfinalisedGST);
    menu.emplace_back("Check and fix PL End of Year Roll Over...", kYearEndPL);
    menu.emplace_back("Check and fix Serial Inventory...", kSerialInventory);
    menu.emplace_back("Fix invoice completion...", kInvoiceCompletion);
    if (shift) {
      menu.emplace_back("Transmogrify Product Codes", kReCodeProducts);
      menu.emplace_back("Transmogrify Job Codes", kReCodeJobs);
    }
    if (alt) menu.emplace_back("Install Debug menu", kDebugMenu);
  }
  if (deltaTypesFound) menu.emplace_back("Clear delta system types", kClearDeltaTypes);
  return menu;
}

void CDiagnostic::AskReindex() {
  if (!gBackup) return;
  if (!YesNoAlert("Are you sure you want to reindex the file?",
                  "To reindex, I have to close the document and reopen it. Continue?", nullptr,
                  "Reindex", "Cancel"))
    return;
  // Command 1006 closes the document once the window has gone; the open rebuilds the indexes.
  // Closed at once rather than from an urgent chore: a window the command line opened runs
  // inside the urgent pass, where no further chore runs until it closes.
  gForceReindex = true;
  // Reached only after the user agreed and gForceReindex was set; the flag has to be in place
  // before the document is opened again.
  CForm::HitCancel();
}

void CDiagnostic::ClearSettings(bool all) {
  const char* title = all ? "Remove ALL settings from this file?" : "Remove all printer settings from this file?";
  const char* text = all ? "This includes all window positions, page setups, logo, custom columns, "
                           "preferred sort order etc."
                         : "";
  if (!YesNoAlert(title, text, nullptr, "Remove", "Don't Remove")) return;
  auto strip = [](CXDataFile* storage, std::initializer_list<OSType> types) {
    if (!storage || !storage->blobList) return;
    for (OSType type : types) storage->blobList->StripType(type);
  };
  if (all) {
    if (CXDataFile* settings = UserSettingsBlobStorage(); settings && settings->blobList) {
      // The types are collected before any is stripped, since stripping changes the list that the
      // index is walking. Items that are not CResource objects add no type.
      std::vector<OSType> types;
      CBlobList* list = settings->blobList;
      for (int32_t i = 1; i <= list->GetNumItems(); ++i)
        if (auto* blob = dynamic_cast<CResource*>(list->NthItem(i))) types.push_back(blob->type);
      for (OSType type : types) list->StripType(type);
    }
    strip(WindowPositionBlobStorage(), {'RECT', 'WPLC'});
  }
  // The printer settings a user keeps are in the user settings; clearing everything also
  // takes the document's local copies.
  strip(all ? LocalSettingsBlobStorage() : UserSettingsBlobStorage(), {'PREC', 'DOCI', 'MPPa'});
}

void CDiagnostic::PerformRepair(int16_t action) {
  // Confirmation is not uniform: reindexing and clearing settings ask in their own methods, the
  // year-end and serial repairs are asked about here, and the others are called directly. An
  // unknown code does nothing.
  switch (action) {
    case kReindex:
      AskReindex();
      break;
    case kClearPrintSettings:
      ClearSettings(false);
      break;
    case kClearAllSettings:
      ClearSettings(true);
      break;
    case kQuebecFix:
      DoQuebecFix(this);
      break;
    case kYearEndPL:
      if (YesNoAlert("Check and fix PL End of Year Roll Over?", "")) FixYearEndPL(this);
      break;
    case kReCodeProducts:
      ReCodeProducts(kReCodeProductField);
      break;
    case kReCodeJobs:
      ReCodeJobs(kReCodeJobField);
      break;
    case kClearDeltaTypes:
      ClearDeltaSystemTypes();
      break;
    case kInvoiceCompletion: {
      int32_t count = 0;
      // The count is shown only on success; after an error no message is given here.
      if (FixInvoiceCompletion(&count) == noErr) {
        Str255 text;
        psprintf(text, "%d invoices were marked as complete", int(count));
        SimpleAlert("Operation complete", PToStd(text).c_str(), 1);
      }
      break;
    }
    case kInexactZeroStock:
      FixInexactZeroStockQuantities(this);
      break;
    case kConvertUTF8:
      // The conversion runs without running_ being set, so disabling these buttons is what stands
      // in for the run's guard. They are enabled again whatever the outcome, which the user reads
      // in the log, as SetCodePage's result is not used.
      for (int16_t item : {kStartItem, kDoneItem, kRepairItem}) DisableItem(item);
      SetCodePage(this);
      for (int16_t item : {kStartItem, kDoneItem, kRepairItem}) EnableItem(item);
      break;
    case kMisfinalisedGST:
      break;  // the mis-finalised tax repair has nothing to mend in this program
    case kDebugMenu:
      InstallDebugMenu();
      break;
    case kSerialInventory:
      if (YesNoAlert("Check and fix Serial Inventory?", "")) FixSerialQuantities(this);
      break;
    default:
      break;
  }
}

// ---- the command and the Debug menu ----

void InstallDiagnosticsCommand() {
  CommandMaker maker;
  maker.run = [](int32_t) {
    // Each use of the command makes a new window, so the log, the ticks and the enabling of
    // repairs do not carry over from an earlier one.
    auto* window = new CDiagnostic;
    return ModalForm(window, CDiagnostic::kForm, nullptr, nullptr);
  };
  RegisterCommandMaker(kDiagnosticsCommand, std::move(maker));
}

extern const char kMenuText_debugmenu[];

void InstallDebugMenu() {
  platform::Menu* bar = platform::MainMenu();
  // The menu is tagged with its negated id, -99, and finding that tag means it is already
  // installed, so a second call adds nothing.
  if (!bar || bar->FindTag(-kDebugMenuId) != 0) return;
  std::string error;
  std::shared_ptr<platform::Menu> authored = BuildMenuBar(kMenuText_debugmenu, &error);
  // Text that cannot be built, or whose first item has no submenu, leaves the menu bar as it was.
  if (!authored || authored->Count() < 1 || !authored->Item(1)->submenu) return;
  std::shared_ptr<platform::Menu> debug = authored->Item(1)->submenu;
  for (int16_t table = 0; table < gSchema8.tableCount; ++table) {
    const tFileSchema& file = gSchema8.tables[table];
    if (file.fieldCount <= 0 || !file.name) continue;
    // The command number carries the table: table 5 gets 10005. Tables without fields or a name
    // are skipped, but the numbers of the others do not close up.
    debug->Append(PToStd(file.name), kFirstTableCommand + table);
    // Chosen, the item sends its command, as the authored menus' items do.
    debug->Item(debug->Count())->action = "doCommand:";
  }
  // Each item is offered while a list window of its table is registered.
  debug->willOpen = [](platform::Menu& menu) {
    for (int16_t n = 1; n <= menu.Count(); ++n)
      if (platform::MenuItem* item = menu.Item(n)) item->enabled = ApplicationCommandAvailable(item->tag);
  };
  // Run once now, so the items have the right state before the menu is first opened.
  debug->willOpen(*debug);
  int16_t n = bar->Append(debug->Title(), -kDebugMenuId);
  bar->SetSubmenu(n, debug);
  if (gBartender) gBartender->SetDimOption(kDebugMenuId, kDimNone);
}
