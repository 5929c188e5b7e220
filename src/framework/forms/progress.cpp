// The progress window and its bar, the procedural interface long work calls, and the
// hooks through which the lower layers (the copy of a document, reindexing, journal scans,
// purges, long scripts) reach it.
//
// Timing, in ticks of 1/60 s: the window shows at the first update 30 ticks or more after
// it was made, unless the work is already half done (or of unknown length, which always
// shows); updates are drawn at most every 5 ticks, or every 25 once a step moves the bar
// by less than a pixel. While it shows, every drawn update handles the waiting events once,
// which is how the Stop button reaches the work that polls ProgressStopped.
#include "framework/forms/progress.h"

#include <algorithm>
#include <cstring>

#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "foundation/text/textencoding.h"
#include "foundation/files/xdatafile.h"
#include "framework/core/appdelegate.h"
#include "framework/core/application.h"
#include "framework/views/desktop.h"
#include "framework/forms/formtemplate.h"
#include "framework/core/machineevent.h"
#include "framework/forms/modal.h"
#include "framework/views/window.h"
#include "framework/forms/xwindow.h"
#include "framework/views/windowpos.h"
#include "platform/application.h"
#include "platform/nativeview.h"

int32_t gProgressNesting = 0;

namespace {

constexpr int16_t kStopItem = 1;
constexpr int16_t kBarItem = 2;
constexpr int16_t kMessageItem = 3;
constexpr uint32_t kShowAfterTicks = 30;
constexpr uint32_t kRedrawTicks = 5;
constexpr int16_t kProgressMessages = 80;

// The message's place when no static text maker is installed: one line of text.
class CProgressMessage : public CPane, public MFormField {
 public:
  void Draw(const LongRect&) override {
    if (!IsHQRendering()) return;
    SmallFont();
    BlackPen();
    LongRect box = frame;
    WriteText(text.c_str(), int16_t(std::min<size_t>(text.size(), 32767)), &box, 'L');
  }
  std::string FieldText() override { return text; }
  void SetFieldText(const std::string& value) override {
    text = value;
    Refresh();
  }
  std::string text;
};

}  // namespace

// ---- the bar ----

void CProgressControl::IProgressControl(CView* enclosure, CBureaucrat* supervisor,
                                        const tTemplate& entry, int16_t item) {
  LongRect r = entry.rect;
  r.bottom = r.top + 13;
  r.top += 1;
  IControl(enclosure, supervisor, int16_t(r.right - r.left), 12, r.left, r.top, entry.hSizing,
           entry.vSizing, platform::ControlKind::Progress, item);
  maximum = 1;
  value = 0;
  SetValue(0);
}

void CProgressControl::StartIndeterminate() {
  if (indeterminate) return;
  indeterminate = 1;
  if (auto* control = NativeControlView()) control->SetRange(0, 0);
}

void CProgressControl::Update(int32_t newValue) {
  value = newValue;
  if (maximum > 0) {
    indeterminate = 0;
    SetMaxValue(maximum);
    SetValue(newValue);
  }
  Refresh();
}

void CProgressControl::SetValue(int32_t newValue) {
  if (auto* control = NativeControlView()) control->SetValue(double(newValue));
}

void CProgressControl::SetMaxValue(int32_t newMaximum) {
  if (maximum <= 0) return;
  indeterminate = 0;
  if (auto* control = NativeControlView()) control->SetRange(0, double(newMaximum));
}

// ---- the window ----

std::string ProgressMessageText(int16_t message) {
  Str255 text;
  if (message >= 1 && message <= kProgressMessages)
    GetIndStringFromResource(text, kProgressStringList, message);
  else
    text[0] = 0;
  if (text[0] == 0) CopyCtoPstr("Please wait a moment...", text, 255);
  InsertParams(text);
  ForceValidUTF8(text + 1, text[0]);
  return PToStd(text);
}

bool CProgress::IProgress(int16_t message, int32_t maximum) {
  _EnterModalState(this);
  // A form that fails disposes of itself, which leaves the modal state again.
  if (!IForm(kProgressForm, nullptr, nullptr)) return false;
  if (bar) bar->maximum = maximum;
  if (!gNoGUI) ChMessage(message);
  stopped = stoppable = 0;
  DisableItem(kStopItem);
  shown = 0;
  openedAt = GetCurrentTicks();
  lastUpdate = 0;
  return true;
}

void CProgress::TweakItem(tTemplate* entry) {
  // Kept for the panes made here when no control maker is installed.
  int16_t item = int16_t(std::count_if(items.begin(), items.end(),
                                       [](const Item& i) { return i.kind != 0; }) + 1);
  if (item == kStopItem) {
    stopRect_ = entry->rect;
    std::memcpy(stopTitle_, entry->title, entry->title[0] + 1);
  } else if (item == kMessageItem) {
    messageRect_ = entry->rect;
  }
}

CPane* CProgress::InstallListPane(const tTemplate& entry, int16_t item, CView* enclosure) {
  if (item != kBarItem) return CForm::InstallListPane(entry, item, enclosure);
  bar = new CProgressControl;
  bar->IProgressControl(enclosure, this, entry, item);
  return bar;
}

void CProgress::Setup(CObject* data) {
  CForm::Setup(data);
  if (itemCount >= kStopItem && !items[kStopItem - 1].pane) {
    const LongRect& r = stopRect_;
    auto* button = new CButton;
    button->IControl(window, this, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left,
                     r.top, 0, 0, platform::ControlKind::PushButton, kStopItem);
    button->SetCommand(kItemMessage | kStopItem);
    if (stopTitle_[0] == 0) CopyCtoPstr("Stop", stopTitle_, 255);
    button->SetTitle(stopTitle_);
    button->wantsFocus = kFocusControl;
    items[kStopItem - 1].pane = button;
  }
  if (itemCount >= kMessageItem && !items[kMessageItem - 1].pane) {
    const LongRect& r = messageRect_;
    auto* text = new CProgressMessage;
    text->IPane(window, this, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left, r.top,
                0, 0);
    items[kMessageItem - 1].pane = text;
  }
}

void CProgress::Before(CObject*) {
  lastHitItem = 0;
  changed = 0;
}

void CProgress::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  if (item == kStopItem) stopped = 1;
}

void CProgress::DoKeyDown(int key, CMachineEvent* event) {
  // Escape and Command-period stop as the button does, while it may.
  bool command = event && event->ModifierKeyWasDown(cmdKey);
  if (key == kEscapeChar || (key == '.' && command)) {
    if (stoppable) DoCommand(kItemMessage | kStopItem);
    return;
  }
  CForm::DoKeyDown(key, event);
}

void CProgress::ChMessage(int16_t message) { ChMessageText(ProgressMessageText(message).c_str()); }

void CProgress::ChMessageText(const char* text) {
  if (itemCount < kMessageItem || !items[kMessageItem - 1].pane) return;
  std::string valid = text ? text : "";
  ForceValidUTF8(valid.data(), int32_t(valid.size()));
  SetTextCString(kMessageItem, valid.c_str());
  if (window) window->Update();
}

void CProgress::Reset(int32_t newMaximum) {
  if (!bar) return;
  bar->maximum = newMaximum;
  bar->value = 0;
  bar->Update(0);
  if (window) window->Update();
}

void CProgress::SetStoppable(bool canStop, bool cancelTitle) {
  stoppable = canStop;
  if (itemCount < kStopItem) return;
  SetItemEnable(kStopItem, canStop);
  if (cancelTitle) SetTextCString(kStopItem, "Cancel");
}

void CProgress::AutoUpdate() { Update(bar ? bar->value + 1 : 0); }

void CProgress::BeginSession() {
  if (!window) return;
  BeginWorkSession(this);
  modalSession = 1;
}

void CProgress::Update(int32_t newValue) {
  if (gNoGUI || !bar) return;
  int32_t most = bar->maximum;
  int32_t previous = bar->value;
  if (stepFactor == 0) stepFactor = 1;
  // A bar too narrow to show one step per pixel is redrawn less often; a bar of no width
  // is never divided by.
  if (bar->width > 0 && int64_t(most / bar->width) > int64_t(newValue) - previous)
    stepFactor = 5;
  uint32_t now = GetCurrentTicks();
  if (most > newValue && now - lastUpdate < uint32_t(kRedrawTicks * stepFactor)) {
    bar->value = newValue;
    return;
  }
  bool wasShown = shown;
  if (now - openedAt >= kShowAfterTicks && (most == 0 || most / 2 > previous)) shown = 1;
  if (most == 0) bar->StartIndeterminate();
  if (shown) {
    if (!wasShown) BeginSession();
    bar->Update(newValue);
    lastUpdate = now;
    gSleepTime = 0;
    ProgressProcessAnyEvent();
    return;
  }
  lastUpdate = now;
  gSleepTime = 0;
  bar->value = newValue;
}

void CProgress::ProgressProcessAnyEvent() {
  if (modalSession) StepWorkSession(this);
}

void CProgress::Dispose() {
  if (modalSession) {
    modalSession = 0;
    EndWorkSession(this);
  }
  if (gProgress == this) gProgress = nullptr;
  bar = nullptr;
  // It never closes through Close, which saves a form's place: it opens next where the
  // user last put it.
  SaveWindowPos(WindowPositionStorage());
  CForm::Dispose();
  _ExitModalState();
  if (gDesktop) gDesktop->DoDeferredUpdates();
}

// ---- the modal session of work ----

void BeginWorkSession(CForm* form) {
  CWindow* window = form->window;
  if (!window) return;
  window->Show();
  window->Select();
  window->Update();
  form->BecomeGopher();
  if (window->nativeWindow) {
    window->nativeWindow->modal = true;
    window->nativeWindow->AttributesChanged();
  }
  ++gEventLoopNesting;
}

void StepWorkSession(CForm* form) {
  DetectDisposal(form);
  platform::QSApplication::Shared().RunPendingEvents();
  ForgetDisposal(form);
}

void EndWorkSession(CForm* form) {
  --gEventLoopNesting;
  CWindow* window = form->window;
  if (window && window->nativeWindow) {
    window->nativeWindow->modal = false;
    window->nativeWindow->AttributesChanged();
  }
}

// ---- the procedural interface ----

CProgress* CurrentProgress() { return static_cast<CProgress*>(gProgress); }

CProgress* ProgressOpen(int16_t message, int32_t maximum, bool othersLive) {
  if (gNoGUI) return nullptr;
  if (CProgress* progress = CurrentProgress()) {
    ++gProgressNesting;
    progress->othersLive = othersLive;
    return progress;
  }
  auto* progress = new CProgress;
  // A window that could not be built leaves none: every later call does nothing.
  if (!progress->IProgress(message, maximum)) return nullptr;
  progress->othersLive = othersLive;
  gProgress = progress;
  return progress;
}

void ProgressUpdate() {
  CProgress* progress = CurrentProgress();
  if (progress && gProgressNesting == 0) progress->Update(progress->bar ? progress->bar->value + 1 : 1);
}

void ProgressUpdateCount(int32_t value) {
  CProgress* progress = CurrentProgress();
  if (progress && gProgressNesting == 0) progress->Update(value);
}

bool ProgressStopped() {
  CProgress* progress = CurrentProgress();
  return progress && progress->Stopped();
}

void ProgressSetStoppable(bool stoppable, bool cancelTitle) {
  if (CProgress* progress = CurrentProgress()) progress->SetStoppable(stoppable, cancelTitle);
}

void ProgressClose() {
  if (gProgressNesting > 0) {
    --gProgressNesting;
    return;
  }
  if (CProgress* progress = CurrentProgress()) {
    gProgress = nullptr;
    progress->Close(false);
  }
}

// ---- hooks ----

namespace {

void OpenForWork(int16_t message, int32_t steps) { ProgressOpen(message, steps, false); }

void OpenForScript(const char* message, bool stoppable) {
  CProgress* progress = ProgressOpen(0, 0, false);
  if (!progress) return;
  if (message && *message && gProgressNesting == 0) progress->ChMessageText(message);
  ProgressSetStoppable(stoppable, false);
}

bool ProgressDefers(CWindow* window) {
  CProgress* progress = CurrentProgress();
  return progress && !progress->othersLive && progress->window != window;
}

}  // namespace

void InstallProgressHooks() {
  gProgressHooks.open = OpenForWork;
  gProgressHooks.setStoppable = [](bool stoppable) { ProgressSetStoppable(stoppable, false); };
  gProgressHooks.update = ProgressUpdate;
  gProgressHooks.stopped = ProgressStopped;
  gProgressHooks.setValue = ProgressUpdateCount;
  gProgressHooks.close = ProgressClose;
  gProgressHooks.openForScript = OpenForScript;
  gWindowHooks.progressDefers = ProgressDefers;
}
