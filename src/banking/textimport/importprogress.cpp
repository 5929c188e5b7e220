// The import progress window and the modal wait the importers run between their passes.
//
// The window is modal from its making to its end: a pass runs inside the code that made it,
// and each drawn move of the bar handles the waiting events once (at most every 10 ticks),
// which is how Stop reaches the pass. Between passes the importer waits for a button with
// GetModalFormItemHit; Import, Close and the back button end that wait, Stop, Print and
// Rejects act in the window.
#include "banking/textimport/importprogress.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/document/sessionstate.h"
#include "app/shell/launching.h"
#include "banking/import/textimport.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/files/filespec.h"
#include "foundation/files/textfile.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "foundation/text/textencoding.h"
#include "framework/core/application.h"
#include "framework/core/bartender.h"
#include "framework/core/clipboard.h"
#include "framework/core/machineevent.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/forms/progress.h"
#include "framework/forms/xedittext.h"
#include "framework/views/window.h"
#include "platform/application.h"
#include "platform/nativeview.h"

ImportProgressHooks gImportProgressHooks;

namespace {

constexpr int32_t kCloseCommand = 8, kPrintCommand = 9, kCopyCommand = 19;
constexpr int16_t kImportingHeading = 9;  // "Importing data…"
constexpr const char* kWaitText = "Please wait...";
constexpr const char* kMissingMessage = "Some kind of error that you can't do anything about - sorry.";

// Shared by every import progress window: the tick of the last drawn move.
uint32_t gImportProgressStamp = 0;

std::vector<const CImportProgress*>& LiveWindows() {
  static std::vector<const CImportProgress*> live;
  return live;
}

}  // namespace

bool CImportProgress::Alive(const CImportProgress* window) {
  const auto& live = LiveWindows();
  return window && std::find(live.begin(), live.end(), window) != live.end();
}

bool CImportProgress::IForm(int16_t number, CObject* theImporter, CBureaucrat* supervisor) {
  LiveWindows().push_back(this);
  _EnterModalState(this);
  importer = theImporter;
  // A form that fails disposes of itself, which leaves the modal state again.
  if (!CForm::IForm(number, nullptr, supervisor)) return false;
  UseAsWindowLog(dynamic_cast<CXEditText*>(GetPane(kLogItem, kItemEditText)));
  target = this;
  BecomeGopher();
  stopped = 0;
  gImportProgressStamp = 0;  // a new window shows its first move at once
  if (noBackButton) HideItem(kBackItem);
  HideItem(kRejectsItem);
  SetState(kChecking);
  if (window && !gNoGUI) {
    BeginWorkSession(this);
    session_ = 1;
  }
  return true;
}

CPane* CImportProgress::InstallListPane(const tTemplate& entry, int16_t item, CView* enclosure) {
  if (item != kBarItem) return CForm::InstallListPane(entry, item, enclosure);
  bar = new CProgressControl;
  bar->IProgressControl(enclosure, this, entry, item);
  return bar;
}

void CImportProgress::Dispose() {
  std::erase(LiveWindows(), this);
  if (session_) {
    session_ = 0;
    EndWorkSession(this);
  }
  bar = nullptr;
  importer = nullptr;
  rejects = nullptr;
  CForm::Dispose();
  _ExitModalState();
}

bool CImportProgress::Usable(int16_t item) {
  if (item < 1 || item > itemCount || !items[size_t(item - 1)].pane) return false;
  CPane* pane = items[size_t(item - 1)].pane;
  return pane->IsVisible() && pane->IsEnabled();
}

void CImportProgress::SetState(int16_t state) {
  auto enable = [this](std::initializer_list<int16_t> on, std::initializer_list<int16_t> off) {
    for (int16_t item : on) EnableItem(item);
    for (int16_t item : off) DisableItem(item);
    // Printing waits for the report engine's output dialog.
    if (!gImportProgressHooks.printLog) DisableItem(kPrintItem);
  };
  const char* status = nullptr;
  std::string rejectsText;
  int16_t defaultButton = -1;
  switch (state) {
    case kChecking:
      enable({kStopItem}, {kCloseItem, kPrintItem, kBackItem, kImportItem});
      status = kWaitText;
      break;
    case kCheckPassed:
      if (UserIsReadOnly()) {
        enable({kCloseItem, kPrintItem, kBackItem}, {kStopItem, kImportItem});
        status = "Can't import into a file that has been opened as Read-Only.";
        defaultButton = kCloseItem;
      } else {
        enable({kCloseItem, kPrintItem, kBackItem, kImportItem}, {kStopItem});
        status = "There are no errors in the data. You may click Import to begin the import.";
        defaultButton = kImportItem;
      }
      break;
    case kImporting:
      enable({kStopItem}, {kCloseItem, kPrintItem, kBackItem, kImportItem});
      status = kWaitText;
      ChMessage(kImportingHeading);
      break;
    case kStopped:
      enable({kCloseItem, kPrintItem, kBackItem}, {kStopItem, kImportItem});
      status = stopped ? "The process was stopped."
                       : "There were errors in the data. It cannot be imported.";
      defaultButton = kBackItem;
      break;
    case kDone:
    case kDoneNoBack:
      if (state == kDone)
        enable({kCloseItem, kPrintItem, kBackItem}, {kStopItem, kImportItem});
      else
        enable({kCloseItem, kPrintItem}, {kStopItem, kImportItem});
      status = "Done. Click Close to finish.";
      defaultButton = kCloseItem;
      break;
    case kDoneWithRejects: {
      enable({kCloseItem, kPrintItem, kBackItem}, {kStopItem, kImportItem});
      defaultButton = kCloseItem;
      auto* theImporter = dynamic_cast<CImport*>(importer);
      rejects = theImporter ? theImporter->rejects : nullptr;
      if (!rejects) break;  // the status stays and Rejects stays hidden
      ShowItem(kRejectsItem);
      EnableItem(kRejectsItem);
      Str255 name;
      rejects->GetRealName(name);
      rejectsText = "Some records were rejected and written to file '" + PToStd(name) +
                    "'. Click 'Rejects' to show the rejects file.";
      status = rejectsText.c_str();
      break;
    }
    default:
      return;
  }
  state_ = state;
  if (status) {
    std::string text = status;
    ForceValidUTF8(text.data(), int32_t(text.size()));
    SetTextCString(kStatusItem, text.c_str());
  }
  if (defaultButton > 0) ChangeDefaultButton(defaultButton);
  if (window) window->Update();
}

void CImportProgress::ChMessage(int16_t message) {
  SetTextCString(kHeadingItem, ProgressMessageText(message).c_str());
  if (window) window->Update();
}

void CImportProgress::Reset(int32_t maximum) {
  if (!bar) return;
  bar->maximum = maximum;
  bar->value = 0;
  bar->Update(0);
}

void CImportProgress::SetLimit(int32_t maximum) {
  if (!bar) return;
  bar->maximum = maximum;
  if (maximum == 0)
    bar->StartIndeterminate();
  else
    bar->Update(bar->value);
}

void CImportProgress::UpdateProgress(int32_t value) {
  if (!bar) return;
  uint32_t now = GetCurrentTicks();
  if (now - gImportProgressStamp < kUpdateTicks && int64_t(value) + 1 < bar->maximum) return;
  gImportProgressStamp = now;
  bar->Update(value);
  gSleepTime = 0;
  if (session_) StepWorkSession(this);
}

void CImportProgress::AppendLine(std::string line) {
  CutUTF8(line, kLogLineBytes);
  ForceValidUTF8(line.data(), int32_t(line.size()));
  line += '\r';
  log_ += line;
  if (auto* log = dynamic_cast<CXEditText*>(GetPane(kLogItem, kItemEditText)))
    log->AppendText(line.data(), line.size());
}

void CImportProgress::LogError(int32_t line, int16_t message) {
  Str255 text;
  GetIndStringFromResource(text, kImportMessageList, message);
  std::string whole = text[0] ? PToStd(text) : std::string(kMissingMessage);
  if (line != 0) whole = "Line " + std::to_string(line) + ": " + whole;
  CutUTF8(whole, 255);
  StdToP(whole, text);
  InsertParams(text);
  AppendLine(PToStd(text));
}

void CImportProgress::Log(ConstStringPtr text) { AppendLine(PToStd(text)); }

void CImportProgress::LogText(const std::string& text) { AppendLine(text); }

void CImportProgress::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  switch (item) {
    case kStopItem:
      stopped = 1;
      break;
    case kPrintItem:
      DoCommand(kPrintCommand);
      break;
    case kRejectsItem:
      if (rejects) {
        rejects->Close();
        if (CFileSpec* spec = rejects->GetFileSpec()) {
          FinderReveal(spec);
          spec->Dispose();
        }
      }
      break;
    case kImportItem:
    case kCloseItem:
    case kBackItem:
      // The waiting import reads the hit.
      platform::QSApplication::Shared().AbortModal();
      break;
    default:
      break;
  }
}

void CImportProgress::HitDefault() {
  if (defaultItem && Usable(defaultItem)) ItemHit(defaultItem);
}

void CImportProgress::HitCancel() {
  // Escape stops a running pass, and otherwise closes when Close may be clicked.
  int16_t item = Usable(kStopItem) ? kStopItem : kCloseItem;
  if (Usable(item)) DoCommand(kItemMessage | item);
}

void CImportProgress::DoKeyDown(int key, CMachineEvent* event) {
  bool command = event && event->ModifierKeyWasDown(cmdKey);
  if (key == kEscapeChar || (key == '.' && command)) {
    HitCancel();
    return;
  }
  CForm::DoKeyDown(key, event);
}

void CImportProgress::DoCommand(int32_t command) {
  switch (command) {
    case kCloseCommand:
      return;  // the import ends the window, never the Close command
    case kCopyCommand:
      PutLinesToClipboard(log_);
      return;
    case kPrintCommand:
      if (gImportProgressHooks.printLog) gImportProgressHooks.printLog(log_);
      return;
    default:
      CForm::DoCommand(command);
  }
}

void CImportProgress::UpdateMenus() {
  CForm::UpdateMenus();
  if (!gBartender) return;
  gBartender->EnableCmd(kCloseCommand);
  gBartender->EnableCmd(kCopyCommand);
  if (gImportProgressHooks.printLog) gBartender->EnableCmd(kPrintCommand);
}

int16_t GetModalFormItemHit(CForm* form) {
  gModalItem = 0;
  if (!form || !form->window) return 0;
  CWindow* window = form->window;
  // A form some caller already watches stays watched after the wait.
  const bool watched = !Disposed(form);
  DetectDisposal(form);
  (form->target ? form->target : form)->BecomeGopher();
  window->Show();
  window->Select();
  window->modalLoop = 1;  // closed meanwhile, the form's disposal ends the run
  if (window->nativeWindow && !window->nativeWindow->modal) {
    window->nativeWindow->modal = true;  // the other windows wait for it
    window->nativeWindow->AttributesChanged();
  }
  ++gEventLoopNesting;
  int16_t hit = 0;
  auto& application = platform::QSApplication::Shared();
  for (;;) {
    int aborts = application.ModalAborts();
    application.RunModal();
    if (Disposed(form)) break;
    const int32_t command = gModalItem;
    const int16_t item = int16_t(command & 0xFFFF);
    if ((command & kItemMessage) && !(command & (kItemLeaving | kItemEntering)) && item >= 1 &&
        item <= form->itemCount && form->KindOf(item) != kItemEditText) {
      hit = item;
      break;
    }
    gModalItem = 0;
    // A loop that returned without being ended has nothing more to run.
    if (application.ModalAborts() == aborts) break;
  }
  --gEventLoopNesting;
  if (!Disposed(form)) {
    window->modalLoop = 0;
    if (!watched) ForgetDisposal(form);
  }
  return hit;
}
