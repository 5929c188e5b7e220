// Department groups and an account's departmental ledgers. A departmentalised account (a
// non-empty group) has one ledger for each department of its group and none without
// department; any other account has exactly one ledger, without department. These kinds
// keep that true as groups gain and lose departments and accounts join and leave groups:
// ledgers are retagged, made, combined and deleted, detail lines follow their ledger's
// department, and products, jobs and currencies follow the ledger their old one went into.
//
// A foreign account's delta ledger ("~~DEL") holds home-currency differences, not a
// department's balance: it is left out of every count, combination, deletion and line
// move here. Each kind first works out everything it will do and refuses, writing
// nothing, what it cannot; only then does it write.
#include "posting/codes/groupledgers.h"

#include <algorithm>
#include <vector>

#include "foundation/core/exceptions.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/ledgers/ledger.h"
#include "posting/codes/codekinds.h"
#include "posting/codes/coderecords.h"
#include "posting/codes/departments.h"
#include "schema/schema.h"

namespace {

struct LedgerRef {
  int32_t number = 0;
  std::string dept;
};

bool IsDelta(const std::string& dept) { return SameCode(dept, kDeltaDept); }

// The account's ledgers but its delta ledger, in selection order.
std::vector<LedgerRef> DepartmentLedgers(const std::string& account) {
  std::vector<LedgerRef> found;
  CodeRecords<CLedger> ledgers(kLedgerFile);
  ledgers.Where(CLedger::kConcat, account + "-@");
  ledgers.Each(false, [&](CLedger& ledger) {
    Str255 dept;
    ledger.RDept(dept);
    if (!IsDelta(CodeText(dept))) found.push_back({ledgers.Sel().RecordNumber(), CodeText(dept)});
  });
  return found;
}

// The departments linked into the group, each once, in link order.
std::vector<std::string> GroupDepartments(const std::string& group) {
  std::vector<std::string> depts;
  CodeRecords<CDeptSetLink> links(kLinkFile);
  links.Where(CDeptSetLink::kGroup, group);
  links.Each(false, [&](CDeptSetLink& link) {
    Str255 dept;
    link.RDept(dept);
    const std::string d = CodeText(dept);
    if (std::none_of(depts.begin(), depts.end(), [&](const std::string& x) { return SameCode(x, d); }))
      depts.push_back(d);
  });
  return depts;
}

bool HasDept(const std::vector<std::string>& depts, const std::string& dept) {
  return std::any_of(depts.begin(), depts.end(), [&](const std::string& d) { return SameCode(d, dept); });
}

const LedgerRef* LedgerOf(const std::vector<LedgerRef>& ledgers, const std::string& dept) {
  for (const LedgerRef& ledger : ledgers)
    if (SameCode(ledger.dept, dept)) return &ledger;
  return nullptr;
}

// The department records the kind will read, looked up once.
class Departments {
 public:
  Departments() : records_(kDepartmentFile) {}
  // Whether the department exists; on true it is the current record.
  bool Find(const std::string& dept) {
    if (dept.empty() || IsDelta(dept) || records_.Where(CDepartment::kCode, dept).Count() != 1) return false;
    records_.Sel().FirstRecord();
    records_.Rec().Read();
    return true;
  }
  CDepartment& Record() { return records_.Rec(); }
  std::string Classification(const std::string& dept) {
    if (!Find(dept)) return {};
    Str255 p;
    records_.Rec().RClass(p);
    return CodeText(p);
  }

 private:
  CodeRecords<CDepartment> records_;
};

// The first department of the list without a department record; empty when all exist.
std::string MissingDepartment(Departments& departments, const std::vector<std::string>& depts) {
  for (const std::string& dept : depts)
    if (!departments.Find(dept)) return dept.empty() ? std::string("(none)") : dept;
  return {};
}

std::string DepartmentNotFound(const std::string& dept) {
  return "The department " + InQuotes(dept) + " was not found: nothing was changed.";
}

// Whether the ledgers' balances added into the receiver (none: a new, empty ledger) stay
// within what a ledger holds. Nothing is written.
bool CombineFits(const LedgerRef* receiver, const std::vector<const LedgerRef*>& others) {
  CodeRecords<CLedger> sum(kLedgerFile), part(kLedgerFile);
  if (receiver)
    sum.Only(receiver->number, false);
  else
    sum.Rec().New();
  for (const LedgerRef* other : others)
    if (!sum.Rec().Combine(part.Only(other->number, false))) return false;
  return true;
}

// Adds the others into the receiver, which then takes the department, and deletes them.
void CombineInto(const LedgerRef& receiver, const std::vector<const LedgerRef*>& others, const std::string& dept,
                 const std::string& classification, tCodeChange& change) {
  CodeRecords<CLedger> target(kLedgerFile), part(kLedgerFile);
  target.Only(receiver.number, false);
  target.Rec().ReadForPrivilegedUpdate();
  for (const LedgerRef* other : others) {
    // CombineFits found the sum to fit, so the addition cannot be refused here.
    if (!target.Rec().Combine(part.Only(other->number, false))) throw DieException("ledger combine refused");
    change.Step();
  }
  target.Rec().WDept(PText(dept));
  target.Rec().WClass(PText(classification));
  target.Rec().WriteCombined();
  if (others.empty()) return;
  CodeRecords<CLedger> doomed(kLedgerFile);
  doomed.Sel().ClearSelection();
  for (const LedgerRef* other : others) doomed.Sel().AddToSelection(other->number);
  if (!doomed.Sel().TryDeleteSelection()) throw DieException("a combined ledger could not be deleted");
}

void RetagLedger(const LedgerRef& ledger, const std::string& dept, const std::string& classification) {
  CodeRecords<CLedger> records(kLedgerFile);
  CLedger& record = records.Only(ledger.number, true);
  record.WDept(PText(dept));
  record.WClass(PText(classification));
  record.CRecord::Write();
}

// Detail lines on the account (every department but the delta's) or on one
// account-department code move to dept.
void MoveLines(const std::string& pattern, const std::string& dept, tCodeChange& change, bool step = true) {
  CodeRecords<CDetail> lines(kDetailFile);
  lines.Where(CDetail::kAccount, pattern);
  const PText to(dept);
  lines.Each(false, [&](CDetail& line) {
    Str255 code;
    line.RConcatKey(code);
    const std::string from = DeptPartOf(CodeText(code));
    if (!IsDelta(from) && !SameCode(from, dept)) {
      line.ReadWithLock();
      line.WDept(to);
      line.CRecord::Write();
    }
    if (step) change.Step();
  });
}

int32_t LineCount(const std::string& account) {
  CodeRecords<CDetail> lines(kDetailFile);
  return lines.Where(CDetail::kAccount, account + "-@").Count();
}

// The account by its code, read; false when there is not exactly one.
bool ReadAccount(CodeRecords<CAccount>& accounts, const std::string& code) {
  if (code.empty() || accounts.Where(CAccount::kCode, code).Count() != 1) return false;
  accounts.Sel().FirstRecord();
  accounts.Rec().Read();
  return true;
}

// Makes the account's ledgers for the departments it has none for.
void CreateMissingLedgers(CAccount& account, const std::vector<LedgerRef>& have,
                          const std::vector<std::string>& depts, Departments& departments,
                          tCodeChange& change) {
  for (const std::string& dept : depts) {
    if (!LedgerOf(have, dept) && departments.Find(dept)) CreateLedger(account, &departments.Record());
    change.Step();
  }
}

// What ChangeSet will do to one account of the group, worked out before anything is written.
struct GroupAccountPlan {
  std::string code;
  int32_t accountNumber = 0;
  std::vector<LedgerRef> ledgers;
  enum { kLeaveGroup, kFirstDepartments, kReshape } action = kReshape;
  const LedgerRef* receiver = nullptr;      // kLeaveGroup: the ledger kept
  std::vector<const LedgerRef*> removed;    // ledgers combined into the receiver
};

}  // namespace

bool GroupDepartmentsChanged(const std::string& group, const std::string& receiving, tCodeChange& change) {
  if (group.empty()) return change.Refuse("No department group was named: nothing was changed.");
  const std::vector<std::string> depts = GroupDepartments(group);
  Departments departments;
  if (std::string missing = MissingDepartment(departments, depts); !missing.empty())
    return change.Refuse(DepartmentNotFound(missing));
  const std::string receivingClass = departments.Classification(receiving);

  CodeRecords<CAccount> accounts(kAccountFile);
  accounts.Where(CAccount::kGroup, group);
  std::vector<GroupAccountPlan> plans;
  plans.reserve(size_t(accounts.Count()));
  accounts.Each(false, [&](CAccount& account) {
    Str255 code;
    account.RCode(code);
    GroupAccountPlan plan;
    plan.code = CodeText(code);
    plan.accountNumber = accounts.Sel().RecordNumber();
    plan.ledgers = DepartmentLedgers(plan.code);
    plans.push_back(std::move(plan));
  });
  for (GroupAccountPlan& plan : plans) {
    std::vector<LedgerRef>& ledgers = plan.ledgers;
    if (ledgers.empty())
      return change.Refuse("The account " + InQuotes(plan.code) + " has no ledger: nothing was changed.");
    if (depts.empty()) {
      plan.action = GroupAccountPlan::kLeaveGroup;
      plan.receiver = LedgerOf(ledgers, "") ? LedgerOf(ledgers, "") : &ledgers.front();
      for (const LedgerRef& ledger : ledgers)
        if (&ledger != plan.receiver) plan.removed.push_back(&ledger);
    } else {
      if (ledgers.size() == 1 && ledgers.front().dept.empty()) {
        plan.action = GroupAccountPlan::kFirstDepartments;
      } else {
        plan.action = GroupAccountPlan::kReshape;
        for (const LedgerRef& ledger : ledgers)
          if (!HasDept(depts, ledger.dept)) plan.removed.push_back(&ledger);
        plan.receiver = LedgerOf(ledgers, receiving);
      }
      const bool needsReceiving = plan.action == GroupAccountPlan::kFirstDepartments || !plan.removed.empty();
      if (needsReceiving && !HasDept(depts, receiving))
        return change.Refuse("The receiving department " + InQuotes(receiving) + " is not in the group " +
                             InQuotes(group) + ": nothing was changed.");
    }
    if (!plan.removed.empty() && !CombineFits(plan.receiver, plan.removed))
      return change.Refuse("The balances of the account " + InQuotes(plan.code) +
                           " would not fit in one ledger: nothing was changed.");
  }

  change.OpenProgress(int32_t(plans.size()));
  for (GroupAccountPlan& plan : plans) {
    change.Step();
    CodeRecords<CAccount> account(kAccountFile);
    account.Only(plan.accountNumber, false);
    switch (plan.action) {
      case GroupAccountPlan::kLeaveGroup: {
        CombineInto(*plan.receiver, plan.removed, "", "", change);
        MoveLines(plan.code + "-@", "", change, false);
        account.Rec().ReadWithLock();
        account.Rec().WSet(PText(""));
        account.Rec().CRecord::Write();
        FixDeptAccountReferences(plan.code, "", change);
        break;
      }
      case GroupAccountPlan::kFirstDepartments: {
        RetagLedger(plan.ledgers.front(), receiving, receivingClass);
        std::vector<LedgerRef> have = {{0, receiving}};
        CreateMissingLedgers(account.Rec(), have, depts, departments, change);
        MoveLines(plan.code + "-@", receiving, change, false);
        FixDeptAccountReferences(plan.code, receiving, change);
        break;
      }
      case GroupAccountPlan::kReshape: {
        CreateMissingLedgers(account.Rec(), plan.ledgers, depts, departments, change);
        if (plan.removed.empty()) break;
        // The receiving ledger may be one just made.
        const std::vector<LedgerRef> now = DepartmentLedgers(plan.code);
        const LedgerRef* receiver = LedgerOf(now, receiving);
        if (!receiver) throw DieException("the receiving ledger was not made");
        CombineInto(*receiver, plan.removed, receiving, receivingClass, change);
        for (const LedgerRef* gone : plan.removed) {
          MoveLines(plan.code + "-" + gone->dept, receiving, change, false);
          FixDeptAccountReferences(plan.code + "-" + gone->dept, receiving, change);
        }
        break;
      }
    }
  }
  change.CloseProgress();
  return true;
}

bool DepartmentLinked(const std::string& dept, tCodeChange& change) {
  Departments departments;
  if (!departments.Find(dept)) return change.Refuse(DepartmentNotFound(dept));
  const std::string classification = departments.Classification(dept);
  std::vector<std::string> groups;
  {
    CodeRecords<CDeptSetLink> links(kLinkFile);
    links.Where(CDeptSetLink::kDept, dept);
    links.Each(false, [&](CDeptSetLink& link) {
      Str255 group;
      link.RSet(group);
      if (!HasDept(groups, CodeText(group))) groups.push_back(CodeText(group));
    });
  }
  for (const std::string& group : groups) {
    const size_t linked = GroupDepartments(group).size();
    CodeRecords<CAccount> accounts(kAccountFile);
    accounts.Where(CAccount::kGroup, group);
    accounts.Each(false, [&](CAccount& account) {
      Str255 code;
      account.RCode(code);
      const std::string accountCode = CodeText(code);
      const std::vector<LedgerRef> ledgers = DepartmentLedgers(accountCode);
      if (linked == 1) {
        // The group's first department takes over each member's single ledger.
        if (ledgers.size() != 1 || SameCode(ledgers.front().dept, dept)) return;
        RetagLedger(ledgers.front(), dept, classification);
        MoveLines(accountCode + "-@", dept, change, false);
        FixDeptAccountReferences(accountCode, dept, change);
      } else if (ledgers.size() < linked && !LedgerOf(ledgers, dept) && departments.Find(dept)) {
        CreateLedger(account, &departments.Record());
      }
    });
  }
  return true;
}

bool AccountGroupChanged(const std::string& code, const std::string& receiving, tCodeChange& change) {
  CodeRecords<CAccount> accounts(kAccountFile);
  if (!ReadAccount(accounts, code))
    return change.Refuse("The account " + InQuotes(code) + " was not found: nothing was changed.");
  CAccount& account = accounts.Rec();
  Str255 groupText;
  account.RSet(groupText);
  const std::string group = CodeText(groupText);
  const std::vector<LedgerRef> ledgers = DepartmentLedgers(code);
  if (ledgers.empty()) return change.Refuse("The account " + InQuotes(code) + " has no ledger: nothing was changed.");
  change.announce.push_back(kLedgerFile);

  if (group.empty()) {
    const LedgerRef* receiver = LedgerOf(ledgers, "") ? LedgerOf(ledgers, "") : &ledgers.front();
    std::vector<const LedgerRef*> others;
    for (const LedgerRef& ledger : ledgers)
      if (&ledger != receiver) others.push_back(&ledger);
    if (!CombineFits(receiver, others))
      return change.Refuse("The balances of the account " + InQuotes(code) +
                           " would not fit in one ledger: nothing was changed.");
    change.Log("DSST", PText(code));
    change.OpenProgress(int32_t(ledgers.size()) + LineCount(code));
    CombineInto(*receiver, others, "", "", change);
    MoveLines(code + "-@", "", change);
    FixDeptAccountReferences(code, "", change);
    change.CloseProgress();
    return true;
  }

  const std::vector<std::string> depts = GroupDepartments(group);
  Departments departments;
  if (!depts.empty()) {
    if (ledgers.size() != 1 || !ledgers.front().dept.empty())
      return change.Refuse("The account " + InQuotes(code) +
                           " already has departmental ledgers; take it out of its group first.");
    if (!HasDept(depts, receiving))
      return change.Refuse("The receiving department " + InQuotes(receiving) + " is not in the group " +
                           InQuotes(group) + ": nothing was changed.");
    if (std::string missing = MissingDepartment(departments, depts); !missing.empty())
      return change.Refuse(DepartmentNotFound(missing));
  }
  change.Log("ASST", PText(code), PText(group), PText(receiving));
  if (depts.empty()) return true;
  change.OpenProgress(int32_t(depts.size()) + LineCount(code));
  RetagLedger(ledgers.front(), receiving, departments.Classification(receiving));
  MoveLines(code + "-@", receiving, change);
  FixDeptAccountReferences(code, receiving, change);
  CreateMissingLedgers(account, {{0, receiving}}, depts, departments, change);
  change.CloseProgress();
  return true;
}
