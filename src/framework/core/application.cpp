// The application object: the top of the chain of command, its directors, and the idle
// and urgent passes.
//
// The urgent list is the one structure other threads touch. Its lock is held only to
// read and change the list, never while a chore runs: a chore may run for as long as an
// alert or a document open takes, and a thread queuing a chore meanwhile must not wait
// for it. Each queued chore gets a serial number; a pass offers the chores queued before
// it began, in order, and those the chores it performs queue on the main thread (they are
// reached in the same pass); those other threads queue meanwhile wait for the next pass,
// which it posts.
#include "framework/core/application.h"

#include <algorithm>
#include <climits>
#include <thread>
#include <vector>

#include "foundation/core/alerts.h"
#include "foundation/core/country.h"
#include "foundation/core/critical.h"
#include "foundation/core/error.h"
#include "foundation/files/filespec.h"
#include "foundation/text/numformat.h"
#include "foundation/core/log.h"
#include "foundation/core/objects.h"
#include "framework/core/appleevent.h"
#include "framework/core/bartender.h"
#include "framework/core/chore.h"
#include "framework/core/clipboard.h"
#include "framework/views/desktop.h"
#include "framework/core/director.h"
#include "framework/views/listbase.h"
#include "framework/views/view.h"
#include "framework/views/window.h"
#include "platform/aedesc.h"
#include "platform/application.h"
#include "platform/mainqueue.h"
#include "platform/menu.h"

int32_t gSleepTime = 0;
int32_t gEventLoopNesting = 1;
bool gAccepted = false;
CApplication* gApplication = nullptr;

namespace {

// How long a pass waits before trying again chores that must wait (a modal form is up)
// or an alert that keeps it from running: one tick, so the loop never spins on it.
constexpr uint32_t kRetryTicks = 1;

class Hold {
 public:
  explicit Hold(CriticalSection& section) : section_(section) { section_.Enter(); }
  ~Hold() { section_.Leave(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  CriticalSection& section_;
};

}  // namespace

void (*gUrgentPassRunner)() = nullptr;

void PostUrgentPass(uint32_t delayTicks) {
  platform::PostToMainQueueAfter(delayTicks, [] {
    if (gUrgentPassRunner) {
      gUrgentPassRunner();
    } else if (gApplication) {
      gApplication->PerformUrgentChores();
    }
  });
}

struct CApplication::UrgentChores {
  struct Entry {
    CChore* chore;
    uint64_t serial;
  };
  CriticalSection lock;
  std::vector<Entry> entries;  // in the order queued, so serials ascend
  uint64_t nextSerial = 1;
  bool pending = false;
  bool running = false;     // a pass is under way (main thread)
  bool passPosted = false;  // a pass waits in the main queue to run at once
  std::thread::id passThread;  // the thread of the pass under way
  uint64_t queuedInPass = 0;   // the last chore the pass's own chores queued
  CChore* busy = nullptr;   // the chore the pass is offering or performing
  bool busyKilled = false;  // killed meanwhile: disposed when the pass lets go of it
};

// ---- Life -----------------------------------------------------------------------------

void CApplication::IApplication() {
  IBureaucrat(nullptr);
  directors = new CList;
  directors->IList();
  idleChores = new CList;
  idleChores->IList();
  urgent_ = new UrgentChores;
  running = 1;
  quitting = 0;
  gSleepTime = 0;
  SetGopher(this);
}

void CApplication::InitToolbox() {
  InspectSystem();
  if (!gFormat) gFormat = new CNumFormatter;
}

void CApplication::InspectSystem() {
  ::InspectSystem();
}

void CApplication::LocaleChanged() {
  if (!gFormat) return;
  ConsoleOutput("Regional settings were changed");
  gFormat->INumFormatter();
  if (gDesktop) gDesktop->RefreshWindows();
}

void CApplication::MakeDesktop() {
  if (gDesktop) return;
  gDesktop = new CDesktop;
  gDesktop->IDesktop(this);
}

void CApplication::MakeDecorator() {
  if (gDecorator) return;
  gDecorator = new CDecorator;
  gDecorator->IDecorator();
}

void CApplication::Dispose() {
  if (directors) {
    while (directors->GetNumItems() > 0)
      static_cast<CDirector*>(directors->LastItem())->Dispose();
    directors->Dispose();
    directors = nullptr;
  }
  if (idleChores) {
    idleChores->DisposeAll();
    idleChores = nullptr;
  }
  if (urgent_) {
    for (auto& entry : urgent_->entries) entry.chore->Dispose();
    delete urgent_;
    urgent_ = nullptr;
  }
  if (madeBartender_ && gBartender) {
    gBartender->Dispose();
    gBartender = nullptr;
    platform::SetMainMenu(nullptr);
    gLocalisationHooks.setMenuTitle = nullptr;
    gLocalisationHooks.setCommandText = nullptr;
    gListHooks.enableCommand = nullptr;
    gContextMenuHooks.updateAllMenus = nullptr;
  }
  if (gApplication == this) gApplication = nullptr;
  CBureaucrat::Dispose();
}

// ---- The end of the chain ---------------------------------------------------------------

void CApplication::Notify(CTask*) {}
void CApplication::DoKeyDown(int, CMachineEvent*) {}
void CApplication::DoAutoKey(char, CMachineEvent*) {}
void CApplication::DoKeyUp(char, CMachineEvent*) {}
void CApplication::DoCommand(int32_t) {}
void CApplication::UpdateMenus() {}

void CApplication::MakeClipboard() {
  gClipboard = new CClipboard;
  gClipboard->IClipboard(this);
}

void CApplication::SetUpMenus() {
  platform::SetMainMenu(BuildMainMenuBar());
  if (gBartender) gBartender->Dispose();
  gBartender = new CBartender;
  gBartender->IBartender();
  madeBartender_ = true;
  // Localised menu titles and command texts go to the bar's items.
  gLocalisationHooks.setMenuTitle = [](int16_t menuId, const char* title) {
    platform::Menu* bar = platform::MainMenu();
    if (bar && title && *title) bar->SetText(bar->FindTag(-int32_t(menuId)), title);
  };
  gLocalisationHooks.setCommandText = [](int32_t command, const char* text) {
    if (gBartender) gBartender->SetCmdString(command, text);
  };
  gListHooks.enableCommand = [](int32_t command) {
    if (gBartender) gBartender->EnableCmd(command);
  };
  gContextMenuHooks.updateAllMenus = [] {
    if (gBartender) gBartender->UpdateAllMenus();
  };
}
void CApplication::OpenDocument(CFileSpec*) {}

bool CApplication::ChooseFile(CFileSpec* spec) {
  const unsigned char noPrompt[1] = {0};
  return spec->AskOpen(noPrompt, fileTypeCount > 0 ? fileTypes : nullptr, fileTypeCount);
}

OSErr CApplication::HandleAppleEvent(const AEDesc* event, AEDesc* reply, int64_t refCon) {
  OSType eventClass = 0;
  OSType eventID = 0;
  AEGetAttributePtr(event, keyEventClassAttr, typeType, nullptr, &eventClass, sizeof eventClass,
                    nullptr);
  AEGetAttributePtr(event, keyEventIDAttr, typeType, nullptr, &eventID, sizeof eventID, nullptr);
  auto* wrapper = new CAppleEvent;
  AutoDispose going(&wrapper);
  wrapper->IAppleEvent(event, reply, refCon, eventClass, eventID);
  DoAppleEvent(wrapper);
  return wrapper->GetErrorResult();
}

// ---- Directors --------------------------------------------------------------------------

void CApplication::AddDirector(CDirector* director) {
  if (directors && director && !directors->Includes(director)) directors->Append(director);
}

void CApplication::RemoveDirector(CDirector* director) {
  if (directors) directors->Remove(director);
}

void CApplication::Suspend() {
  suspending = true;
  for (int32_t i = 1; directors && i <= directors->GetNumItems(); ++i)
    static_cast<CDirector*>(directors->NthItem(i))->Suspend();
  suspending = false;
  if (gDesktopHooks.killToolTip) gDesktopHooks.killToolTip(true);
}

void CApplication::Resume() {
  for (int32_t i = 1; directors && i <= directors->GetNumItems(); ++i)
    static_cast<CDirector*>(directors->NthItem(i))->Resume();
}

namespace {

// The window in front: the platform's main window, or while it has none (no window is
// shown, or none has been made key) the ordinary window opened first.
CWindow* FrontWindow() {
  if (!gDesktop) return nullptr;
  if (CWindow* top = gDesktop->GetTopWindow()) return top;
  if (gDesktop->windows && gDesktop->windows->GetNumItems() > 0)
    return static_cast<CWindow*>(gDesktop->windows->FirstItem());
  return nullptr;
}

}  // namespace

void CApplication::Quit() {
  running = 0;
  while (CWindow* window = FrontWindow()) {
    auto* director = static_cast<CDirector*>(window->GetSupervisor());
    if (!director || !director->Quit()) {
      running = 1;
      return;
    }
    // A director that said yes and kept its window would have us ask it for ever.
    if (FrontWindow() == window) {
      running = 1;
      return;
    }
  }
  if (quitting) {
    quitting = 0;  // the platform's own termination request is under way
    return;
  }
  quitting = 1;
  platform::QSApplication::Shared().Terminate();
  quitting = 0;
}

void CApplication::EventLoopBody() {
  ++gEventLoopNesting;
  ProcessEvent();
  PerformUrgentChores();
  --gEventLoopNesting;
}

// ---- The idle pass ------------------------------------------------------------------------

void CApplication::Idle(CMachineEvent*) {
  if (gAlertIsUp > 0) return;
  int32_t least = INT32_MAX;
  if (!GetGopher()) {
    SetGopher(this);
  } else {
    for (CBureaucrat* b = GetGopher(); b;) {
      CBureaucrat* next = b->GetSupervisor();
      int32_t sleep = kDawdleSleep;
      b->Dawdle(sleep);
      least = std::min(least, sleep);
      b = next;
    }
  }
  // A chore may assign or cancel chores while it runs: each is offered only while it is
  // still in the list.
  std::vector<CChore*> order;
  for (int32_t i = 1; i <= idleChores->GetNumItems(); ++i)
    order.push_back(static_cast<CChore*>(idleChores->NthItem(i)));
  for (CChore* chore : order) {
    if (!idleChores->Includes(chore)) continue;
    int32_t sleep = INT32_MAX;
    chore->Perform(sleep);
    least = std::min(least, sleep);
  }
  auto isFinished = [](CObject* item) { return static_cast<CChore*>(item)->finished != 0; };
  while (CObject* chore = idleChores->FirstSuccess(isFinished)) {
    idleChores->Remove(chore);
    chore->Dispose();
  }
  gSleepTime = least;
}

void CApplication::AssignIdleChore(CChore* chore) {
  if (!chore) return;
  idleChores->Append(chore);
  gSleepTime = 0;
}

void CApplication::CancelIdleChore(CChore* chore) {
  idleChores->Remove(chore);
}

// ---- The urgent pass ----------------------------------------------------------------------

void CApplication::AssignUrgentChore(CChore* chore) {
  bool post;
  {
    Hold hold(urgent_->lock);
    if (chore) {
      if (urgent_->running && std::this_thread::get_id() == urgent_->passThread)
        urgent_->queuedInPass = urgent_->nextSerial;
      urgent_->entries.push_back({chore, urgent_->nextSerial++});
    }
    urgent_->pending = true;
    post = !urgent_->passPosted;
    urgent_->passPosted = true;
  }
  if (post) PostUrgentPass(0);
}

void CApplication::KillUrgentsWithID(int32_t identifier) {
  std::vector<CChore*> doomed;
  {
    Hold hold(urgent_->lock);
    if (!urgent_->pending) return;
    auto& entries = urgent_->entries;
    auto keep = entries.begin();
    for (auto& entry : entries) {
      if (entry.chore->identifier != identifier) {
        *keep++ = entry;
      } else if (entry.chore == urgent_->busy) {
        urgent_->busyKilled = true;
      } else {
        doomed.push_back(entry.chore);
      }
    }
    entries.erase(keep, entries.end());
  }
  for (CChore* chore : doomed) chore->Dispose();
}

int32_t CApplication::UrgentChoreCount() {
  Hold hold(urgent_->lock);
  return int32_t(urgent_->entries.size());
}

void CApplication::PerformUrgentChores() {
  // Panes whose drawing was put off off the main thread are redrawn here.
  if (gDesktop && gDesktop->deferredUpdatesPending) gDesktop->DoDeferredUpdates();
  UrgentChores& u = *urgent_;
  uint64_t last = 0;
  bool underAlert = false;
  {
    Hold hold(u.lock);
    u.passPosted = false;
    if (!u.pending || u.running) return;  // never inside itself
    underAlert = gAlertIsUp > 0;
    if (!underAlert) {
      u.running = true;
      u.passThread = std::this_thread::get_id();
      u.queuedInPass = 0;
      last = u.nextSerial - 1;
    }
  }
  if (underAlert) {
    // Nothing runs under an alert; try again once it may have closed.
    PostUrgentPass(kRetryTicks);
    return;
  }

  uint64_t offered = 0;
  CChore* chore = nullptr;
  try {
    for (;;) {
      {
        Hold hold(u.lock);
        last = std::max(last, u.queuedInPass);
        auto next = std::upper_bound(u.entries.begin(), u.entries.end(), offered,
                                     [](uint64_t serial, const UrgentChores::Entry& entry) {
                                       return serial < entry.serial;
                                     });
        if (next == u.entries.end() || next->serial > last) break;
        chore = next->chore;
        offered = next->serial;
        u.busy = chore;
        u.busyKilled = false;
      }
      bool perform = chore->SafeToDoNow() && !chore->inProgress;
      if (perform) {
        Hold hold(u.lock);
        perform = !u.busyKilled;
      }
      if (perform) {
        chore->inProgress = 1;
        int32_t sleep = INT32_MAX;
        chore->Perform(sleep);
        chore->inProgress = 0;
      }
      bool killed;
      {
        Hold hold(u.lock);
        killed = u.busyKilled;
        u.busy = nullptr;
        u.busyKilled = false;
      }
      if (killed) chore->Dispose();
      chore = nullptr;
    }
  } catch (...) {
    if (chore) chore->inProgress = 0;
    Hold hold(u.lock);
    u.busy = nullptr;
    u.busyKilled = false;
    u.running = false;
    throw;
  }
  FinishUrgentPass(last);
}

void CApplication::FinishUrgentPass(uint64_t lastOffered) {
  UrgentChores& u = *urgent_;
  std::vector<CChore*> done;
  bool remain;
  bool onlyDeferring = true;
  bool postNow = false;
  {
    Hold hold(u.lock);
    auto keep = u.entries.begin();
    for (auto& entry : u.entries) {
      bool offered = entry.serial <= lastOffered;
      if (offered && !entry.chore->MustDefer() && !entry.chore->inProgress) {
        done.push_back(entry.chore);
      } else {
        if (!offered) onlyDeferring = false;
        *keep++ = entry;
      }
    }
    u.entries.erase(keep, u.entries.end());
    remain = !u.entries.empty();
    u.pending = remain;
    u.running = false;
    if (remain && !onlyDeferring && !u.passPosted) {
      u.passPosted = true;
      postNow = true;
    }
  }
  for (CChore* chore : done) chore->Dispose();
  if (remain && onlyDeferring)
    PostUrgentPass(kRetryTicks);
  else if (postNow)
    PostUrgentPass(0);
}
