// The dispatch of the chart's code changes and what every kind shares: the nested
// abortable transaction, the progress window or the event-loop pass per record, the audit
// log event and the tables announced to the open windows.
#include "posting/codes/updateledgers.h"

#include <cstring>
#include <exception>
#include <memory>

#include "app/shell/changenotify.h"
#include "app/document/startup.h"
#include "database/fsselection.h"
#include "database/pulse.h"
#include "database/session.h"
#include "database/undolog.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/log.h"
#include "model/document/docglobals.h"
#include "framework/core/application.h"
#include "framework/forms/progress.h"
#include "platform/application.h"
#include "posting/checks/doclog.h"
#include "posting/codes/codekinds.h"

namespace codedispatch {

// The chart's code changes and merges, in the session journal.
constexpr tDBTransaction kTransCodeChange = 8;
// "Updating the chart of accounts structure..."
constexpr int16_t kChartProgressMessage = 7;

uint8_t sUpdateLedgerMessages = 1;

uint32_t EventCode(const char* text) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
         uint32_t(uint8_t(text[3]));
}

}  // namespace codedispatch

uint32_t gCodeChangeYieldInterval = 10;

void UpdateLedger_Messages(uint8_t on) { codedispatch::sUpdateLedgerMessages = on; }
bool UpdateLedgerMessagesOn() { return codedispatch::sUpdateLedgerMessages != 0; }

void tCodeChange::Expect(int32_t records) {
  if (records > 0) gUndoLog.Expect(size_t(records));
}

void tCodeChange::OpenProgress(int32_t maximum) {
  Expect(maximum);
  if (!codedispatch::sUpdateLedgerMessages || progressOpen_) return;
  ProgressOpen(codedispatch::kChartProgressMessage, maximum, false);
  progressOpen_ = true;
}

void tCodeChange::Step() {
  if (codedispatch::sUpdateLedgerMessages) {
    if (progressOpen_) ProgressUpdate();
    return;
  }
  Yield();
}

void tCodeChange::Yield() {
  if (codedispatch::sUpdateLedgerMessages) return;
  gSleepTime = 0;
  // An exception from an event handler must not end the change half done.
  try {
    platform::QSApplication::Shared().RunPendingEvents();
    if (gApplication) gApplication->ProcessEvent();
  } catch (const std::exception&) {
  }
}

void tCodeChange::CloseProgress() {
  if (!progressOpen_) return;
  progressOpen_ = false;
  ProgressClose();
}

tCodeChange::~tCodeChange() { CloseProgress(); }

StCodeChangePulse::StCodeChangePulse(tCodeChange& change) {
  if (UpdateLedgerMessagesOn()) return;
  pulse_ = std::make_unique<StEnginePulse>([](void* c) { static_cast<tCodeChange*>(c)->Yield(); }, &change,
                                           gCodeChangeYieldInterval);
}

StCodeChangePulse::~StCodeChangePulse() = default;

bool tCodeChange::Refuse(std::string text) {
  why = std::move(text);
  return false;
}

void tCodeChange::Log(const char* event, ConstStringPtr text1, ConstStringPtr text2, ConstStringPtr text3) {
  if (gLog) gLog->Log(codedispatch::EventCode(event), text1, text2, text3);
}

bool UpdateLedgers(uint8_t kind, ConstStringPtr from, ConstStringPtr to, std::string* why) {
  if (kind > chgDeptClass) return true;
  tCodeChange change;
  change.kind = kind;
  // The linked account lives in memory only: an abort puts it back by hand.
  Str15 linkedAccount = {};
  if (gDocGlobals) std::memcpy(linkedAccount, gDocGlobals->linkedAccount, sizeof linkedAccount);
  const uint32_t writeFailures = gRecordWriteFailures;
  StAbortableTransaction transaction(codedispatch::kTransCodeChange);
  // The searches of a large account's lines run for long without a record to count: they
  // let the event loop run too.
  StCodeChangePulse pulse(change);
  bool kept = false;
  try {
    switch (kind) {
      case chgMergeAccounts:
        kept = MergeAccounts(from, to, change);
        break;
      case chgDeptCode:
      case chgGroupCode:
      case chgClassCode:
      case chgGroupDepts:
      case chgDeptGroups:
      case chgAccountGroup:
      case chgDeptClass:
        kept = DepartmentKind(kind, from, to, change);
        break;
      default:
        kept = AccountKind(kind, from, to, change);
        break;
    }
  } catch (const ShutdownException&) {
    throw;
  } catch (const std::exception& failure) {
    change.why = failure.what();
    kept = false;
  }
  change.CloseProgress();
  // A table that refused a record does not throw; the change is then incomplete.
  if (kept && gRecordWriteFailures != writeFailures) kept = change.Refuse("A record could not be written.");
  if (!kept) {
    transaction.Abort();
    if (gDocGlobals) std::memcpy(gDocGlobals->linkedAccount, linkedAccount, sizeof linkedAccount);
    if (why) *why = change.why;
    return false;
  }
  // A large change's journal goes to the disk while the loop still runs; the flush that
  // ends the caller's transaction then waits for the last entries alone.
  CSession::SettleUnderPulse();
  transaction.Commit();
  if (!change.announce.empty()) NotifyFilesChanged(change.announce);
  return true;
}

void InstallCodeChangeHooks() {
  gStartupHooks.updateLedgers = [](ConstStringPtr account) {
    std::string why;
    const unsigned char none[1] = {0};
    if (!UpdateLedgers(chgNewAccount, none, account, &why))
      ConsoleOutput("[ERROR] no ledgers for the new account %#s: %s", account, why.c_str());
  };
}
