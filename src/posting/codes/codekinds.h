// Inside the code changes: the context every kind shares (progress or yielding, the
// refusal text, the log event, the tables announced) and one entry per group of kinds.
// Each entry runs inside the nested abortable transaction UpdateLedgers opened; answering
// false (after Refuse) takes back everything it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/selection.h"
#include "posting/corrections/heldrecord.h"
#include "platform/mactypes.h"

class CAccount;
class CDepartment;

// A selection of one table with its record object, both ended with the scope, and the
// walk that rewrites its members.
template <class Record>
struct tWalk {
  explicit tWalk(int16_t table, const char* = "") : held(table), selection(held.Selection()), record(&*held) {}
  Held<Record> held;
  CSelection* selection;
  Record* record;

  int32_t Count() const { return selection->RecordsInSelection(); }

  // Visits each member, read with its write lock, in the selection's order; visit answers
  // false to stop. The walk goes through the members' addresses, tabulated first: a write
  // makes a walk along the index start again from an end, which over a large selection
  // would cost a walk per record.
  template <class Visit>
  void ForEachLocked(Visit visit) {
    if (Count() == 0) return;
    selection->Tabularise();
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      record->ReadWithLock();
      if (!visit(*record)) break;
    }
  }
};

struct tCodeChange {
  uint8_t kind = 0;
  // Why the change was refused; set through Refuse.
  std::string why;
  // Tables announced to the open windows once the change is kept.
  std::vector<int32_t> announce;

  // Opens the progress window over maximum records when the messages are on.
  void OpenProgress(int32_t maximum);
  // One record done: the progress advances, or with the messages off the event loop runs
  // one pass.
  void Step();
  // With the messages off, the event loop runs once: between the phases of a long kind,
  // where no record is counted.
  void Yield();
  void CloseProgress();
  // Records the refusal and answers false, for `return change.Refuse(...)`.
  bool Refuse(std::string text);
  // One audit-log event; texts may be null.
  void Log(const char* event, ConstStringPtr text1, ConstStringPtr text2 = nullptr,
           ConstStringPtr text3 = nullptr);

  ~tCodeChange();

 private:
  bool progressOpen_ = false;
};

// The code followed by "-@": every ledger key and detail account of the account.
void AllDepartmentsPattern(ConstStringPtr code, StringPtr pattern);
// Whether the stored "account" or "account-dept" names the account (letter case ignored).
// A search by the pattern above can find more when the code holds a wildcard.
bool AccountPartIs(ConstStringPtr stored, ConstStringPtr code);
// account, or account "-" department when the department is not empty.
void JoinAccountDept(ConstStringPtr account, ConstStringPtr dept, StringPtr out);
// The new value of a stored reference to oldAccount: newCode, or with keepDepartment the
// account part of newCode followed by the stored value's department when it has one.
// False, out untouched, when the stored value does not name oldAccount.
bool CarriedReference(ConstStringPtr stored, ConstStringPtr oldAccount, ConstStringPtr newCode, bool keepDepartment,
                      StringPtr out);
// Whether the code can become an account code: not empty, at most 7 characters, no "-"
// and no wildcard.
bool UsableAccountCode(ConstStringPtr code);

// The document's own account references (the banks new payments and receipts start with,
// the linked account, the PST account, the write-off accounts and the jobs' default WIP
// account) follow oldAccount to newCode; the bank and WIP fields take its account part.
void CarryGlobalAccounts(ConstStringPtr oldAccount, ConstStringPtr newCode, bool keepDepartment);
// The currencies' exchange-difference accounts and preferred banks likewise.
void CarryCurrencyAccounts(ConstStringPtr oldAccount, ConstStringPtr newCode, bool keepDepartment);

// A new blank ledger for the account and an optional department (null: without one),
// written.
void CreateLedger(const CAccount& account, const CDepartment* department);

// Points every account of the auto-allocation rules that names the old account at the new
// code; with departmentalised set each keeps its own department.
void FixAutoAllocationSplits(ConstStringPtr oldCode, ConstStringPtr newCode, bool departmentalised);

// Kinds 0, 1, 2, 6 and 11: accounts made, deleted and recoded, categories.
bool AccountKind(uint8_t kind, ConstStringPtr from, ConstStringPtr to, tCodeChange& change);
// Kinds 4, 5, 7, 8, 9, 10 and 12: departments, groups and classifications.
bool DepartmentKind(uint8_t kind, ConstStringPtr from, ConstStringPtr to, tCodeChange& change);
// Kind 3: from merged into to.
bool MergeAccounts(ConstStringPtr from, ConstStringPtr to, tCodeChange& change);
