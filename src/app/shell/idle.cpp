// The application's idle tasks. They run about once a second in front and every five
// seconds in the background, from the top of the chain of command; none runs while the
// mouse button is down or alerts are suppressed, and the date and save steps wait while a
// modal form, an alert or a save panel is up.
#include "app/shell/idle.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/shell/changenotify.h"
#include "app/document/document.h"
#include "app/document/sessionstate.h"
#include "app/document/startup.h"
#include "app/network/updatecheck.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/crashreport.h"
#include "foundation/core/dates.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/core/panels.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/appdelegate.h"
#include "framework/core/application.h"
#include "framework/core/chore.h"

IdleServices gIdleServices;
IdleState gIdleState;

namespace {

constexpr uint32_t kTenMinutes = 36000;  // ticks
constexpr uint32_t kStuckCursorTicks = 21;
constexpr int32_t kSaveOffsetRange = 1800;  // seconds
constexpr int32_t kForcedSaveHour = 23;
constexpr uint32_t kIdleSecondsPerDay = 86400;
constexpr int16_t kTransactionTable = 5;
constexpr tDBTransaction kTransAddTransaction = 30;

// The timers start with the process, so the first ten-minute steps come ten minutes in.
[[maybe_unused]] const bool kTimersStarted = (ResetIdleState(), true);

bool ModalOrPanelUp() {
  return gModal || gInSavePanel;
}

// Drawn again on each pass while it is 0.
void DrawSaveOffset() {
  if (gIdleState.saveOffset != 0) return;
  long drawn = gIdleServices.random ? gIdleServices.random() : ::random();
  gIdleState.saveOffset = int32_t((drawn < 0 ? -(drawn + 1) : drawn) % kSaveOffsetRange);
}

// The day's recurring work, at the first pass of the day after the stored one; a jump of
// more than a day (the computer slept) raises nothing. The transactions the pass makes
// are one operation of the journal, so a crash keeps them all or none.
void DoDaysWork(tDate today) {
  if (gIdleState.storedDate != 0 && today == gIdleState.storedDate + kIdleSecondsPerDay && !gModal) {
    int32_t outcome = 0;
    if (gStartupHooks.createRecurringTrans) {
      StSessionTransaction pass(kTransAddTransaction);
      outcome = gStartupHooks.createRecurringTrans();
    }
    PostRecurringMessage(outcome);
    NotifyFilesChanged({kTransactionTable});
    DoMessagesOfTheDay(false);
  }
  gIdleState.storedDate = today;
}

// Once each evening, when the hour (less the offset) is 23 and the document has not been
// saved since that hour began, the document is saved.
void ForceDailySave(tDate now) {
  if (gInSavePanel || gModal || gAlertIsUp > 0) return;
  if (!DocumentIsOpenHere() || DocumentIsRemote() || DocIsReadOnly() || DocumentIsReadOnly()) return;
  tDate shifted = now - tDate(gIdleState.saveOffset);
  if (HourOf(shifted) < kForcedSaveHour) return;
  tDate windowStart = shifted - shifted % kIdleSecondsPerDay + kForcedSaveHour * 3600 + tDate(gIdleState.saveOffset);
  if (gLastSaveTime >= windowStart && gLastSaveTime <= now) return;
  LogToFile("forcing daily save");
  gLastSaveTime = now;
  SaveOpenDocument();
}

void RecoverAutosaves() {
  CFileSpec autosaveFolder;
  autosaveFolder.SpecifyItemOfFolder(gAppSupportFolderSpec.GetNativePathString(), "Autosave");
  struct stat info{};
  if (::stat(autosaveFolder.GetNativePathString().c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  CFileSpec support;
  support.Specify(&gAppSupportFolderSpec);
  TraverseFolder(nullptr, &support, 0, 1, Find_QS_AutoSaves);
}

}  // namespace

void ResetIdleState() {
  gIdleState = IdleState{};
  gIdleState.urgentTimer = GetCurrentTicks();
  gIdleState.touchTimer = gIdleState.urgentTimer;
}

void DoIdleTasks() {
  if (alertEventSuppression != 0 || gMouseIsDown) return;
  if (gIdleServices.speechIdle) gIdleServices.speechIdle();

  if (TestWaitedTicks(gIdleState.urgentTimer, kTenMinutes)) {
    gIdleState.urgentTimer = GetCurrentTicks();
    if (gApplication) gApplication->AssignUrgentChore(new GbgCol);
  }
  if (TestWaitedTicks(gIdleState.touchTimer, kTenMinutes)) {
    // The working file's date shows other programs the document is in use.
    if (DocumentIsOpenHere() && !DocumentIsRemote() && !WorkingCopyPath().empty()) {
      CFileSpec working;
      working.Specify(WorkingCopyPath().c_str());
      working.BumpDate();
    }
    gIdleState.touchTimer = GetCurrentTicks();
  }

  if (DocumentIsOpen() && !LocalDocumentOpeningInProgress()) {
    DrawSaveOffset();
    DoDaysWork(CurrentDate());
    ForceDailySave(CurrentDateTime());
  }

  if (gWatch && gWatch->Spinning() && gWatch->TicksSinceLastAnim() >= kStuckCursorTicks) gWatch->Done();

  if (FetchedDocumentWaiting() && !gProgress && !gMouseIsDown && !ModalOrPanelUp()) {
    std::string document;
    if (TakeFetchedDocument(&document) && gIdleServices.softwareUpdateCheck)
      gIdleServices.softwareUpdateCheck(document);
  }

  if (!gIdleState.oncePerRunDone && !ModalOrPanelUp()) {
    gIdleState.oncePerRunDone = true;
    CheckForCrashLog();
    RecoverAutosaves();
  }
}

// ---- Autosaves ----------------------------------------------------------------------------

int32_t AutosaveProcessID(const std::string& name) {
  size_t blank = name.rfind(' ');
  if (blank == std::string::npos) return 0;
  size_t dot = name.find('.', blank);
  if (dot == std::string::npos) return 0;
  int64_t pid = 0;
  for (size_t i = blank + 1; i < dot; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    pid = pid * 10 + (name[i] - '0');
    if (pid > INT32_MAX) return 0;
  }
  return int32_t(pid);
}

bool AutosaveWriterIsRunning(int32_t pid) {
  if (pid <= 0) return false;
  std::string proc = "/proc/" + std::to_string(pid);
  struct stat info{};
  if (::stat(proc.c_str(), &info) != 0 || info.st_uid != ::getuid()) return false;
  // Same executable file: the same device and inode as our own.
  struct stat theirs{}, ours{};
  if (::stat((proc + "/exe").c_str(), &theirs) != 0 || ::stat("/proc/self/exe", &ours) != 0) return false;
  return theirs.st_dev == ours.st_dev && theirs.st_ino == ours.st_ino;
}

uint8_t Find_QS_AutoSaves(void*, CFileSpec* item, int16_t, tNodeKind kind) {
  if (kind == kNodeFolder || !item) return 0;
  std::string path = item->GetNativePathString();
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() < 8 || ::strncasecmp(name.c_str(), "Autosave", 8) != 0) return 0;
  if (AutosaveWriterIsRunning(AutosaveProcessID(name))) return 0;
  std::string recovered = folder + "/Recovered " + name;
  // Never over an earlier recovery: that file may hold work nobody has looked at yet.
  if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, recovered.c_str(), RENAME_NOREPLACE) != 0) {
    ConsoleOutput("[ERROR] autosave %s not recovered: %s", path.c_str(),
                  errno == EEXIST ? "a recovered copy already exists" : "cannot rename");
    return 0;
  }
  CFileSpec spec;
  spec.Specify(recovered.c_str());
  if (gIdleServices.openDocument) {
    gIdleServices.openDocument(&spec);
  } else if (gApplication) {
    gApplication->OpenDocument(&spec);
  }
  return 0;
}
