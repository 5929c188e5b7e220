// The rules of the chart of accounts that ask the open document: whether an account,
// department or general code may go, and the look-ups of accounts and departments by code.
//
// Each question is asked through a selection of its own, made for it and disposed after,
// so that no rule leaves a selection the rest of the program holds changed. Codes compare
// with letter case ignored. Whether a code is used by other records compares it with their
// codes as they stand: "@" is a letter there, and only an explicit pattern matches others.
#include <algorithm>
#include <cstring>
#include <string>

#include "database/fssearch.h"
#include "database/fsselection.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/document/docglobals.h"
#include "model/ledgers/ledger.h"
#include "schema/schema.h"
#include "model/ledgers/taxtable.h"

namespace {

// A selection of one table of the open document for one question.
class TableQuery {
 public:
  explicit TableQuery(int16_t table) : table(table), selection(gIFS ? CSelection::New(table, "") : nullptr) {}
  ~TableQuery() {
    if (selection) selection->Dispose();
  }
  TableQuery(const TableQuery&) = delete;
  TableQuery& operator=(const TableQuery&) = delete;

  explicit operator bool() const { return selection != nullptr; }

  // Records whose field matches the pattern; indexed fields through their key.
  int32_t Count(int16_t field, ConstStringPtr pattern, int32_t enough = INT32_MAX) {
    // Through the key, stopping at enough rather than counting every match.
    if (Indexed(field))
      return enough == INT32_MAX ? selection->Exists(KeyOf(field), pattern)
                                 : selection->CountMatchesUpTo(field, kRelEqual, pattern, nullptr, enough);
    return CountWhere(field, enough, [&](ConstStringPtr stored) { return CompPStrings(stored, pattern) == 0; });
  }
  // Records whose field holds the code; through the key unless the code would be a pattern
  // to it.
  int32_t CountEqual(int16_t field, ConstStringPtr code, int32_t enough = INT32_MAX) {
    if (Indexed(field) && !HoldsWildcard(code)) return selection->Exists(KeyOf(field), code);
    return CountWhere(field, enough, [&](ConstStringPtr stored) { return MatchPStrings(stored, code) == 0; });
  }

  // Walks every record of the table; visit answers false to stop.
  template <class Visit>
  void ForEach(Visit visit) {
    if (!selection) return;
    selection->AllRecords();
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord())
      if (!visit()) return;
  }

  // A text field of the current record.
  void Text(int16_t field, StringPtr text) {
    const tFieldSchema& schema = gSchema8.tables[table].fields[field];
    unsigned char stored[256] = {};
    selection->FetchField(field, stored, int16_t(std::min<int>(schema.length, 256)));
    CopyPStringLL(stored, text, int16_t(std::min<int>(schema.length, 256)));
  }

  // A field of the record with that code (by the code's key) into out; false when none.
  bool Lookup(int16_t codeField, ConstStringPtr code, int16_t field, void* out, int16_t size) {
    if (!selection || code[0] == 0) return false;
    const tFieldSchema& schema = gSchema8.tables[table].fields[codeField];
    return selection->Lookup(schema.keyNumber, code, field, out, size);
  }

  CSelection* Selection() const { return selection; }

  template <class Test>
  int32_t CountWhere(int16_t field, int32_t enough, Test test) {
    int32_t found = 0;
    ForEach([&] {
      Str255 stored;
      Text(field, stored);
      if (test(stored)) ++found;
      return found < enough;
    });
    return found;
  }

 private:
  bool Indexed(int16_t field) const {
    return selection && (gSchema8.tables[table].fields[field].flags & kFieldIndexed);
  }
  int16_t KeyOf(int16_t field) const { return int16_t(gSchema8.tables[table].fields[field].keyNumber); }

  int16_t table;
  CSelection* selection;
};

void Pattern(ConstStringPtr code, const char* tail, StringPtr pattern) {
  CopyPString(code, pattern);
  ConcatCtoPString(pattern, tail);
}

// Whether a stored account text is the account's code, alone or with a department after
// '-', the code compared as it stands.
bool IsCodeOrCodeWithDept(ConstStringPtr stored, ConstStringPtr code) {
  if (MatchPStrings(stored, code) == 0) return true;
  if (stored[0] <= code[0] || stored[code[0] + 1] != '-') return false;
  Str255 head;
  CopyPString(stored, head);
  head[0] = code[0];
  return MatchPStrings(head, code) == 0;
}

bool CodeIsBusy(int16_t table, ConstStringPtr code) {
  return gCodeUsedInOpenRecord != nullptr && gCodeUsedInOpenRecord(table, code);
}

bool Suppressed() {
  return gDocGlobals && gDocGlobals->gstProcessingSuppressed;
}

// Name fields holding the debtors and creditors control accounts.
constexpr int16_t kNameRecAccount = 35;
constexpr int16_t kNamePayAccount = 36;
// Tax code fields: the code and the tax paid and received accounts.
constexpr int16_t kTaxCodeField = 4;
constexpr int16_t kTaxPaidAccount = 5;
constexpr int16_t kTaxRecAccount = 6;
constexpr int16_t kDetailAccount = 6;
constexpr int16_t kLinkDept = 4;

// Whether a ledger record of the account holds a balance.
bool AccountHasBalances(ConstStringPtr code) {
  TableQuery ledgers(kLedgerFile);
  if (!ledgers) return false;
  auto* ledger = new CLedger;
  ledger->IRecord(ledgers.Selection());
  bool found = false;
  if (!HoldsWildcard(code)) {
    // Through the Concat key: the account's ledgers alone, not the whole table.
    Str255 pattern;
    Pattern(code, "-@", pattern);
    CSelection* selection = ledgers.Selection();
    selection->Search(kSearchNew, CLedger::kConcat, kRelEqual, pattern);
    for (selection->FirstRecord(); !selection->EndSelection() && !found; selection->NextRecord()) {
      Str255 concat;
      ledgers.Text(CLedger::kConcat, concat);
      if (!IsCodeOrCodeWithDept(concat, code)) continue;
      ledger->Read();
      found = !ledger->AllZeroBalances();
    }
    ledger->Dispose();
    return found;
  }
  ledgers.ForEach([&] {
    Str255 concat;
    ledgers.Text(CLedger::kConcat, concat);
    if (IsCodeOrCodeWithDept(concat, code)) {
      ledger->Read();
      found = !ledger->AllZeroBalances();
    }
    return !found;
  });
  ledger->Dispose();
  return found;
}

}  // namespace

// The tax table when it is loaded, else the TaxRate table itself.
bool CAccount::TaxCodeExists(ConstStringPtr code) {
  if (gTaxTab) return gTaxTab->Exists(code);
  return code[0] > 0 && TableQuery(kTaxRateFile).CountEqual(kTaxCodeField, code, 1) > 0;
}

bool CAccount::IsDeletable() {
  Str255 code, pattern;
  RCode(code);
  if (IsLinkedPrefAcct(code)) return false;
  // A detail line posted to it, under any department or none; through the index unless the
  // code would be a pattern there.
  TableQuery details(kDetailFile);
  Pattern(code, "-@", pattern);
  if (HoldsWildcard(code) ? details.CountWhere(kDetailAccount, 1, [&](ConstStringPtr stored) {
        return IsCodeOrCodeWithDept(stored, code);
      }) > 0
                          : details.Count(kDetailAccount, pattern, 1) > 0 || details.Count(kDetailAccount, code, 1) > 0)
    return false;
  // Another account closing to it.
  TableQuery accounts(kAccountFile);
  Str255 ownPandL;
  RPandL(ownPandL);
  int32_t closing = accounts.CountEqual(kPandL, code) - (MatchPStrings(ownPandL, code) == 0 ? 1 : 0);
  if (closing > 0) return false;
  uint16_t system = RSystem();
  if (SystemAccountType(system) != 0 && accounts && accounts.Selection()->Exists(gSchema8.tables[kAccountFile].fields[kSystem].keyNumber, &system) < 2)
    return false;
  if (AccountHasBalances(code)) return false;
  if (system == TwoLetterCode("AP")) return TableQuery(kNameFile).CountEqual(kNamePayAccount, code, 1) == 0;
  if (system == TwoLetterCode("AR")) return TableQuery(kNameFile).CountEqual(kNameRecAccount, code, 1) == 0;
  if (system == TwoLetterCode("GP") || system == TwoLetterCode("GR")) {
    if (gTaxTab) return !gTaxTab->ContainsAccount(code);
    TableQuery taxCodes(kTaxRateFile);
    return taxCodes.CountEqual(kTaxPaidAccount, code, 1) == 0 && taxCodes.CountEqual(kTaxRecAccount, code, 1) == 0;
  }
  if (system == TwoLetterCode("BK")) {
    Str255 currency;
    RCurrency(currency);
    if (currency[0] > 0) return true;
    // Another bank account in the base currency must remain.
    bool another = false;
    accounts.ForEach([&] {
      uint16_t otherSystem = 0;
      accounts.Selection()->FetchField(kSystem, &otherSystem, 2);
      Str255 otherCode, otherCurrency;
      accounts.Text(kCode, otherCode);
      accounts.Text(kCurrency, otherCurrency);
      another = otherSystem == system && otherCurrency[0] == 0 && MatchPStrings(otherCode, code) != 0;
      return !another;
    });
    return another;
  }
  return true;
}

bool CAccount::IsBusy() {
  Str255 code;
  RCode(code);
  return CodeIsBusy(kAccountFile, code);
}

bool CDepartment::IsBusy() {
  Str255 code;
  RCode(code);
  return CodeIsBusy(kDepartmentFile, code);
}

bool CDepartment::IsDeletable() {
  Str255 code;
  RCode(code);
  return TableQuery(kLinkFile).CountEqual(kLinkDept, code, 1) == 0;
}

bool CGeneral::IsBusy() {
  Str255 code;
  RCode(code);
  return CodeIsBusy(kGeneralFile, code);
}

bool CGeneral::IsDeletable() {
  Str255 code;
  RCode(code);
  Str255 raw;
  RRawCode(raw);
  switch (raw[0] > 0 ? raw[1] : ' ') {
    case kCategoryPrefix:
      return TableQuery(kAccountFile).CountEqual(CAccount::kCategory, code, 1) == 0 && !IsBusy();
    case kClassificationPrefix:
      return TableQuery(kDepartmentFile).CountEqual(CDepartment::kClassification, code, 1) == 0;
    case kGroupPrefix:
      return TableQuery(kAccountFile).CountEqual(CAccount::kGroup, code, 1) == 0;
    default:
      return true;
  }
}

void LookupAccountTaxRate(ConstStringPtr code, StringPtr taxCode) {
  taxCode[0] = 0;
  if (Suppressed()) {
    StdToP("*", taxCode);
    return;
  }
  Str255 account;
  ExtractAccount(code, account);
  unsigned char stored[8] = {};
  if (TableQuery(kAccountFile).Lookup(CAccount::kCode, account, CAccount::kTaxCode, stored, sizeof stored - 2))
    CopyPStringLL(stored, taxCode, 6);
}

void FullAccountName(ConstStringPtr code, StringPtr name) {
  name[0] = 0;
  if (code[0] == 0 || code[code[0]] == '-' || code[1] == '@') return;
  Str255 account, dept;
  ExtractAccount(code, account);
  unsigned char description[64] = {};
  if (TableQuery(kAccountFile).Lookup(CAccount::kCode, account, CAccount::kDescription, description, sizeof description))
    CopyPStringLL(description, name, sizeof description);
  ExtractDept(code, dept);
  if (dept[0] == 0) return;
  if (dept[1] == '@') {
    ConcatCtoPString(name, " (all depts)");
  } else if (dept[0] >= 2 && dept[1] == '~' && dept[2] == '~') {
    ConcatCtoPString(name, " (currency delta)");
  } else {
    unsigned char deptName[36] = {};
    if (TableQuery(kDepartmentFile).Lookup(CDepartment::kCode, dept, CDepartment::kDescription, deptName, sizeof deptName)) {
      Str255 cut;
      CopyPStringLL(deptName, cut, sizeof deptName);
      ConcatCtoPString(name, " (");
      ConcatPStrings(name, cut);
      ConcatCtoPString(name, ")");
    }
  }
}

bool NonPostingAcct(ConstStringPtr code) {
  int16_t flags = 0;
  return TableQuery(kAccountFile).Lookup(CAccount::kCode, code, CAccount::kFlags, &flags, 2) && flags < 0;
}

bool NonPostingDept(ConstStringPtr code) {
  int16_t flags = 0;
  return TableQuery(kDepartmentFile).Lookup(CDepartment::kCode, code, CDepartment::kFlags, &flags, 2) && flags < 0;
}
