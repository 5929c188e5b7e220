// The version check at open and the profit-and-loss repair it runs. The repair is one
// abortable database transaction of the session journal: a crash part-way leaves the
// journal without it, so the restore gives the document as before; a refusal takes back
// the new account and the PandL changes, and the document opens as it was.
#include "posting/checks/versioncheck.h"
#include "posting/checks/diagnosticfeedback.h"

#include <cstring>
#include <string>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/shell/shellhelpers.h"
#include "app/document/startup.h"
#include "database/fsselection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/document/documentqueries.h"
#include "model/ledgers/ledger.h"
#include "model/records/recordqueries.h"
#include "posting/checks/doclog.h"
#include "posting/engine/repost.h"
#include "schema/schema.h"

namespace {

constexpr uint16_t kTypeSF = TwoLetterCode("SF");
constexpr uint16_t kVersionSystemPL = TwoLetterCode("PL");
constexpr int32_t kFirstPLCode = 3700;
constexpr int32_t kLastPLCode = 99999;

constexpr char kEdition[] = "S";
// The platform the log names where the stamp's edition ran.
constexpr char kPlatform[] = "Linux";

// A selection of one table and a record object over it, ended with the scope.
template <class Record>
struct Bound {
  explicit Bound(int16_t table) : selection(CSelection::New(table, "")), record(new Record) {
    record->IRecord(selection);
  }
  ~Bound() {
    record->Dispose();
    selection->Dispose();
  }
  Bound(const Bound&) = delete;
  Bound& operator=(const Bound&) = delete;
  CSelection* selection;
  Record* record;
};

bool AccountCodeTaken(Bound<CAccount>& accounts, ConstStringPtr code) {
  accounts.selection->Search(kSearchNew, CAccount::kCode, kRelEqual, code);
  return accounts.selection->RecordsInSelection() != 0;
}

// "3700", "3701", ...: the first code no account has; false when all are taken.
bool FreePLCode(Bound<CAccount>& accounts, StringPtr code) {
  for (int32_t n = kFirstPLCode; n <= kLastPLCode; ++n) {
    StdToP(std::to_string(n), code);
    if (!AccountCodeTaken(accounts, code)) return true;
  }
  return false;
}

void MakePLAccount(Bound<CAccount>& accounts, ConstStringPtr code) {
  CAccount& account = *accounts.record;
  account.New();
  account.WCode(code);
  account.WType(kTypeSF);
  account.WSystem(kVersionSystemPL);
  Str255 text;
  StdToP("Retained Earnings", text);
  account.WDescription(text);
  StdToP("*", text);
  account.WGstType(text);
  account.WCreated(CurrentDateTime());
  account.Write();

  Bound<CLedger> ledgers(kLedgerFile);
  CLedger& ledger = *ledgers.record;
  ledger.New();
  ledger.WCode(code);
  ledger.WType(kTypeSF);
  ledger.WSystem(kVersionSystemPL);
  ledger.Write();
}

// Every income and expense account names the new account as its PandL; false when one
// could not be locked.
bool PointIncomeStatementAt(Bound<CAccount>& accounts, ConstStringPtr code) {
  accounts.selection->AllRecords();
  for (accounts.selection->FirstRecord(); !accounts.selection->EndSelection(); accounts.selection->NextRecord()) {
    CAccount& account = *accounts.record;
    account.Read();
    if (account.ReadError() != noErr || !IsProfitAndLossType(account.RType())) continue;
    if (!account.TryReadWithLock()) return false;
    account.WPandL(code);
    account.Write();
    account.Unlock();
  }
  return true;
}

void TellRepairRefused() {
  ConsoleOutput("[FAIL]  %s (%s, %d)", "Missing PL - please call technical support", __func__, __LINE__);
  SimpleAlert("The profit and loss account could not be made.",
              "The document has no profit and loss account, and its ledgers do not balance in the oldest "
              "period, so they cannot be rebuilt. Nothing has been changed. Please call technical support.",
              2);
}

}  // namespace

void AppVersionStamp(StringPtr stamp) {
  StdToP(std::string(kEdition) + "/" + kVersionNumber, stamp);
}

void AppVersionCheck() {
  if (gIFS == nullptr || DocIsReadOnly()) return;
  Str255 stamp, stored;
  AppVersionStamp(stamp);
  gGlobals.Text(6, gtext::kLastUsedVersion, stored);
  if (MatchPStrings(stamp, stored) == 0) return;

  StAbortableTransaction check(kTransRepair);
  Str255 edition, platform, version;
  StdToP(kEdition, edition);
  StdToP(kPlatform, platform);
  StdToP(kVersionNumber, version);
  gLog->Log(MakeFourCC("aver"), edition, platform, version);
  if (!MissingPLRepair()) return;  // taken back whole: tried again at the next open
  gGlobals.SetText(6, gtext::kLastUsedVersion, stamp);
  CSession::WriteGlobals(kDocGlobalsArea);
  check.Commit();
}

bool MissingPLRepair() {
  if (gIFS == nullptr || !Records().ProfitAndLossAccounts().empty()) return true;
  Bound<CAccount> accounts(kAccountFile);
  Str255 code;
  if (!FreePLCode(accounts, code)) {
    ConsoleOutput("[ERROR] no free code for a profit and loss account");
    TellRepairRefused();
    return false;
  }
  StAbortableTransaction repair(kTransRepair);
  MakePLAccount(accounts, code);
  if (!PointIncomeStatementAt(accounts, code) || !TryRepostAll()) {
    repair.Abort();
    TellRepairRefused();
    return false;
  }
  repair.Commit();
  return true;
}

double CalcActual(CLedger& ledger, tPeriod p) {
  Str255 concat;
  ledger.RConcat(concat);
  return Queries().PostedMovement(concat, p, false);
}

void SubstReturns(char* text, int32_t length) {
  for (int32_t i = 0; i < length; ++i)
    if (text[i] == '\r') text[i] = '\v';
}

int16_t VersionUpdate(int16_t) {
  return 1;
}

void KillWindowRects() {}

void InstallVersionCheckHooks() {
  gStartupHooks.appVersionCheck = AppVersionCheck;
}
