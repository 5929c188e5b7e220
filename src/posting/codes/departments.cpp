// Departments, groups and classifications: new codes carried through the records that
// name them (kinds 4, 5, 7 and 12), and the entry of every department kind. The kinds
// that reshape an account's ledgers as groups gain and lose departments (8, 9 and 10)
// are in groupledgers.cpp.
//
// Every kind looks up and refuses what it cannot do before its first write, so that a
// refusal leaves nothing for the enclosing transaction to take back but its own record.
#include "posting/codes/departments.h"

#include <cctype>
#include <functional>

#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/business/jobs.h"
#include "model/business/names.h"
#include "model/business/servicerecords.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/offledger.h"
#include "model/business/product.h"
#include "posting/codes/codekinds.h"
#include "posting/codes/coderecords.h"
#include "posting/codes/groupledgers.h"
#include "posting/codes/updateledgers.h"
#include "schema/schema.h"

namespace {

// Products: their sales, stock and cost-of-goods accounts, in the order they are rewritten.
constexpr int16_t kProductAccounts[] = {CProduct::kSalesAcct, CProduct::kStockAcct, CProduct::kCOGAcct};
// Product flags a rewritten sales (cost-of-goods) account clears.
constexpr int32_t kSalesAcctFlag = 64, kCOGAcctFlag = 32;

std::string FieldText(const CRecord& record, int16_t field) {
  Str255 p;
  record.GetText(field, p);
  return CodeText(p);
}
void SetFieldText(CRecord& record, int16_t field, const std::string& text) { record.SetText(field, text); }

// The department kind 4 is renaming, for the predicates of its whole-table filters.
std::string sChangingDept;

bool OfChangingDept(const CRecord& record, int16_t field) {
  return SameCode(DeptPartOf(FieldText(record, field)), sChangingDept);
}
bool ProductDept_Proc(CRecord* record) {
  for (int16_t field : kProductAccounts)
    if (OfChangingDept(*record, field)) return true;
  return false;
}
bool JobDept_Proc(CRecord* record) { return OfChangingDept(*record, CJob::kWIPAccount); }
bool LinkedRDept_Proc(CRecord* record) { return OfChangingDept(*record, COffLedger::kLinkedAccountR); }
bool LinkedUDept_Proc(CRecord* record) { return OfChangingDept(*record, COffLedger::kLinkedAccountU); }

// An account-department code on another department: the account part, "-" and dept.
std::string OnDept(const std::string& code, const std::string& dept) {
  return AccountPartOf(code) + "-" + dept;
}

// Codes a rename may take: not empty, not the delta ledgers' department, no wildcard.
bool UsableCode(const std::string& code) {
  Str255 p;
  StdToP(code, p);
  return !code.empty() && !SameCode(code, kDeltaDept) && !HoldsWildcard(p);
}

void Announce(tCodeChange& change, std::initializer_list<int32_t> tables) {
  for (int32_t table : tables) change.announce.push_back(table);
}

// What a stored split account becomes, for the length of one CarrySplitAccounts: empty
// when it stays as it is.
using SplitCarry = std::function<std::string(const std::string&)>;
SplitCarry sSplitCarry;

constexpr int16_t kNameSplitFields[] = {CName::kSplitAcct1, CName::kSplitAcct2};
constexpr int16_t kRuleSplitFields[] = {CSplit::kSplitAcct1, CSplit::kSplitAcct2, CSplit::kSplitAcct3,
                                        CSplit::kSplitAcct4};

template <const auto& Fields>
bool SplitCarried_Proc(CRecord* record) {
  for (int16_t field : Fields)
    if (!sSplitCarry(FieldText(*record, field)).empty()) return true;
  return false;
}

template <class Record, const auto& Fields>
void CarrySplitFields(int16_t table) {
  CodeRecords<Record> records(table);
  records.Sel().AllRecords();
  records.Sel().SearchGeneral(&records.Rec(), SplitCarried_Proc<Fields>, nullptr);
  records.Each(true, [&](Record& record) {
    for (int16_t field : Fields)
      if (std::string moved = sSplitCarry(FieldText(record, field)); !moved.empty())
        SetFieldText(record, field, moved);
    record.CRecord::Write();
  });
}

// The names' bank-statement split accounts and the auto-allocation rules' accounts follow
// the ledger they named, as the detail lines do: carry answers a stored code's new value.
// Neither field is indexed, so each table is filtered once by a predicate.
void CarrySplitAccounts(const SplitCarry& carry, tCodeChange& change) {
  struct Scope {
    ~Scope() { sSplitCarry = nullptr; }
  } scope;
  sSplitCarry = [&carry](const std::string& code) { return code.empty() ? std::string() : carry(code); };
  CarrySplitFields<CName, kNameSplitFields>(kNameFile);
  CarrySplitFields<CSplit, kRuleSplitFields>(kAutoSplitFile);
  Announce(change, {kNameFile, kAutoSplitFile});
}

bool DeptCode(const std::string& from, const std::string& to, tCodeChange& change) {
  if (!UsableCode(from) || !UsableCode(to))
    return change.Refuse("The department code " + InQuotes(from.empty() ? to : from) +
                         " cannot be changed to " + InQuotes(to) + ".");
  CodeRecords<CLedger> ledgers(kLedgerFile);
  CodeRecords<CDeptSetLink> links(kLinkFile);
  CodeRecords<CDetail> lines(kDetailFile);
  // A new code already on ledgers would give two ledgers one key.
  if (!SameCode(from, to) && ledgers.Where(CLedger::kDepartment, to).Count() > 0)
    return change.Refuse("The department " + InQuotes(to) + " already has ledgers.");
  ledgers.Where(CLedger::kDepartment, from);
  links.Where(CDeptSetLink::kDept, from);
  lines.Where(CDetail::kDept, from);
  sChangingDept = from;
  CodeRecords<CProduct> products(kProductFile);
  products.Sel().AllRecords();
  products.Sel().SearchGeneral(&products.Rec(), ProductDept_Proc, nullptr);
  CodeRecords<CJob> jobs(kJobFile);
  jobs.Sel().AllRecords();
  jobs.Sel().SearchGeneral(&jobs.Rec(), JobDept_Proc, nullptr);

  change.OpenProgress(ledgers.Count() + links.Count() + lines.Count() + products.Count() + jobs.Count());
  Str255 newDept;
  StdToP(to, newDept);
  ledgers.Each(true, [&](CLedger& ledger) {
    ledger.WDept(newDept);
    ledger.CRecord::Write();
    change.Step();
  });
  links.Each(true, [&](CDeptSetLink& link) {
    link.WDept(newDept);
    link.CRecord::Write();
    change.Step();
  });
  lines.Each(true, [&](CDetail& line) {
    line.WDept(newDept);
    line.CRecord::Write();
    change.Step();
  });
  products.Each(true, [&](CProduct& product) {
    for (int16_t field : kProductAccounts)
      if (OfChangingDept(product, field)) SetFieldText(product, field, OnDept(FieldText(product, field), to));
    product.CRecord::Write();
    change.Step();
  });
  jobs.Each(true, [&](CJob& job) {
    SetFieldText(job, CJob::kWIPAccount, OnDept(FieldText(job, CJob::kWIPAccount), to));
    job.CRecord::Write();
    change.Step();
  });
  // Currencies' realised, then unrealised, gain accounts.
  const std::pair<int16_t, bool (*)(CRecord*)> linked[] = {{COffLedger::kLinkedAccountR, LinkedRDept_Proc},
                                                           {COffLedger::kLinkedAccountU, LinkedUDept_Proc}};
  for (const auto& entry : linked) {
    const int16_t field = entry.first;
    CodeRecords<COffLedger> currencies(kOffLedgerFile);
    currencies.Where(COffLedger::kKind, CodeText(kCurrencyKind));
    currencies.Sel().SearchGeneral(&currencies.Rec(), entry.second, nullptr);
    currencies.Each(true, [&](COffLedger& currency) {
      SetFieldText(currency, field, OnDept(FieldText(currency, field), to));
      currency.CRecord::Write();
    });
  }
  sChangingDept.clear();
  CarrySplitAccounts(
      [&](const std::string& code) {
        return SameCode(DeptPartOf(code), from) ? OnDept(code, to) : std::string();
      },
      change);
  change.Log("CDEP", PText(from), PText(to));
  change.CloseProgress();
  Announce(change, {kDepartmentFile, kLinkFile, kLedgerFile, kDetailFile, kProductFile, kJobFile, kOffLedgerFile});
  return true;
}

bool GroupCode(const std::string& from, const std::string& to, tCodeChange& change) {
  if (!UsableCode(from) || !UsableCode(to))
    return change.Refuse("The department group " + InQuotes(from.empty() ? to : from) +
                         " cannot be given the code " + InQuotes(to) + ".");
  CodeRecords<CAccount> accounts(kAccountFile);
  CodeRecords<CDeptSetLink> links(kLinkFile);
  accounts.Where(CAccount::kGroup, from);
  links.Where(CDeptSetLink::kGroup, from);
  change.OpenProgress(accounts.Count() + links.Count());
  Str255 group;
  StdToP(to, group);
  accounts.Each(true, [&](CAccount& account) {
    account.WSet(group);
    account.CRecord::Write();
    change.Step();
  });
  links.Each(true, [&](CDeptSetLink& link) {
    link.WSet(group);
    link.CRecord::Write();
    change.Step();
  });
  change.Log("CSET", PText(from), PText(to));
  change.CloseProgress();
  return true;
}

// Ledgers without a department, and the delta ledgers, carry no classification.
bool ClassifiedLedger(const CLedger& ledger) {
  Str255 dept;
  ledger.RDept(dept);
  return dept[0] != 0 && !SameCode(CodeText(dept), kDeltaDept);
}

bool ClassCode(const std::string& from, const std::string& to, tCodeChange& change) {
  CodeRecords<CDepartment> departments(kDepartmentFile);
  CodeRecords<CLedger> ledgers(kLedgerFile);
  departments.Where(CDepartment::kClassification, from);
  ledgers.Where(CLedger::kClassification, from);
  change.OpenProgress(departments.Count() + ledgers.Count());
  Str255 classification;
  StdToP(to, classification);
  departments.Each(true, [&](CDepartment& department) {
    department.WClass(classification);
    department.CRecord::Write();
    change.Step();
  });
  ledgers.Each(false, [&](CLedger& ledger) {
    if (ClassifiedLedger(ledger)) {
      ledgers.Rec().ReadWithLock();
      ledger.WClass(classification);
      ledger.CRecord::Write();
    }
    change.Step();
  });
  change.Log("CCLS", PText(from), PText(to));
  change.CloseProgress();
  return true;
}

bool DeptClass(const std::string& dept, const std::string& classification, tCodeChange& change) {
  if (!UsableCode(dept)) return change.Refuse("The department " + InQuotes(dept) + " cannot be classified.");
  CodeRecords<CLedger> ledgers(kLedgerFile);
  ledgers.Where(CLedger::kDepartment, dept);
  Str255 p;
  StdToP(classification, p);
  ledgers.Each(true, [&](CLedger& ledger) {
    ledger.WClass(p);
    ledger.CRecord::Write();
  });
  change.Log("CDCL", PText(dept), PText(classification));
  return true;
}

}  // namespace

void FixDeptAccountReferences(const std::string& source, const std::string& dept, tCodeChange& change) {
  const bool bare = source.find('-') == std::string::npos;
  const std::string pattern = bare ? source + "-@" : source;
  const std::string account = AccountPartOf(source);
  const std::string target = dept.empty() ? account : account + "-" + dept;
  // Equal to source, or (a bare source) one of its account-department codes.
  auto refers = [&](const std::string& code) {
    return bare ? AccountPartIs(PText(code), PText(source)) : SameCode(code, source);
  };
  // Selects the records whose fields equal source or match the pattern.
  auto select = [&](auto& records, std::initializer_list<int16_t> fields) {
    int16_t mode = kSearchNew;
    for (int16_t field : fields) {
      records.Where(field, source, mode);
      mode = kSearchExtend;
      if (bare) records.Where(field, pattern, mode);
    }
  };

  CodeRecords<COffLedger> currencies(kOffLedgerFile);
  select(currencies, {COffLedger::kLinkedAccountU, COffLedger::kLinkedAccountR});
  currencies.Each(true, [&](COffLedger& currency) {
    for (int16_t field : {COffLedger::kLinkedAccountU, COffLedger::kLinkedAccountR})
      if (refers(FieldText(currency, field))) SetFieldText(currency, field, target);
    currency.CRecord::Write();
  });

  CodeRecords<CProduct> products(kProductFile);
  select(products, {CProduct::kSalesAcct, CProduct::kCOGAcct, CProduct::kStockAcct});
  products.Each(true, [&](CProduct& product) {
    for (int16_t field : kProductAccounts) {
      const std::string code = FieldText(product, field);
      if (!refers(code)) continue;
      const size_t dash = code.find('-');
      if (dept.empty())
        SetFieldText(product, field, dash == std::string::npos ? code : code.substr(0, dash));
      else
        SetFieldText(product, field, (dash == std::string::npos ? code + "-" : code.substr(0, dash + 1)) + dept);
      if (field == CProduct::kSalesAcct) product.SetFlags(kSalesAcctFlag, 0);
      if (field == CProduct::kCOGAcct) product.SetFlags(kCOGAcctFlag, 0);
    }
    product.CRecord::Write();
  });

  CodeRecords<CJob> jobs(kJobFile);
  select(jobs, {CJob::kWIPAccount});
  jobs.Each(true, [&](CJob& job) {
    SetFieldText(job, CJob::kWIPAccount, target);
    job.CRecord::Write();
  });

  CarrySplitAccounts([&](const std::string& code) { return refers(code) ? target : std::string(); }, change);
  Announce(change, {kJobFile, kOffLedgerFile, kProductFile});
}

bool DepartmentKind(uint8_t kind, ConstStringPtr from, ConstStringPtr to, tCodeChange& change) {
  const std::string a = CodeText(from), b = CodeText(to);
  switch (kind) {
    case chgDeptCode:
      return DeptCode(a, b, change);
    case chgGroupCode:
      return GroupCode(a, b, change);
    case chgClassCode:
      return ClassCode(a, b, change);
    case chgDeptClass:
      return DeptClass(a, b, change);
    case chgGroupDepts:
      return GroupDepartmentsChanged(a, b, change);
    case chgDeptGroups:
      return DepartmentLinked(a, change);
    case chgAccountGroup:
      return AccountGroupChanged(a, b, change);
    default:
      return change.Refuse("The change of kind " + std::to_string(kind) + " is not one of departments.");
  }
}
