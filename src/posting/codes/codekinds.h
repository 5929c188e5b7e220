// Inside the code changes: the context every kind shares (progress or yielding, the
// refusal text, the log event, the tables announced) and one entry per group of kinds.
// Each entry runs inside the nested abortable transaction UpdateLedgers opened; answering
// false (after Refuse) takes back everything it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mactypes.h"

class CAccount;
class CDepartment;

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

// A new blank ledger for the account and an optional department (null: without one),
// written.
void CreateLedger(const CAccount& account, const CDepartment* department);

// Points the auto-allocation rules' splits at the new account code; a departmentalised
// account keeps each split's department.
void FixAutoAllocationSplits(ConstStringPtr oldCode, ConstStringPtr newCode, bool departmentalised);

// Kinds 4, 5, 7, 8, 9, 10 and 12: departments, groups and classifications.
bool DepartmentKind(uint8_t kind, ConstStringPtr from, ConstStringPtr to, tCodeChange& change);
// Kind 3: from merged into to.
bool MergeAccounts(ConstStringPtr from, ConstStringPtr to, tCodeChange& change);
