// What the code-change kinds share below the dispatch: account-department codes and the
// references that follow an account to a new code (the document's own settings, the
// currencies' accounts, the auto-allocation rules), and making a ledger.
#include <cstring>

#include "app/document/globals.h"
#include "database/fssearch.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/document/docglobals.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/offledger.h"
#include "model/business/servicerecords.h"
#include "posting/codes/codekinds.h"
#include "schema/schema.h"

// The copy is limited to 250 so that the two characters appended below still fit a Str255. Each
// append raises the length byte first and then writes at the new last position: "1200" of length 4
// becomes "1200-@" of length 6.
void AllDepartmentsPattern(ConstStringPtr code, StringPtr pattern) {
  CopyPStringLL(code, pattern, 250);
  pattern[++pattern[0]] = '-';
  pattern[++pattern[0]] = '@';
}

// Compares the part before the first "-" and demands equal lengths first, so "1200-SAL" (dash at
// 5, length 4) names "1200" but "12001-SAL" does not. An empty code names nothing, which keeps
// empty stored fields from matching.
bool AccountPartIs(ConstStringPtr stored, ConstStringPtr code) {
  if (code[0] == 0) return false;
  int dash = Position(stored, '-', 1);
  int length = dash == 0 ? stored[0] : dash - 1;
  if (length != code[0]) return false;
  Str255 account;
  account[0] = uint8_t(length);
  std::memcpy(account + 1, stored + 1, std::size_t(length));
  return MatchPStrings(account, code) == 0;
}

// The account is written to out before dept is read, so dept must not share out's buffer.
void JoinAccountDept(ConstStringPtr account, ConstStringPtr dept, StringPtr out) {
  CopyPString(account, out);
  if (dept[0] == 0) return;
  out[++out[0]] = '-';
  ConcatPStrings(out, dept);
}

namespace {

// The department of a stored "account-dept": everything after the first "-".
void DepartmentOf(ConstStringPtr stored, StringPtr dept) {
  dept[0] = 0;
  int dash = Position(stored, '-', 1);
  if (dash == 0) return;
  // For "1200-SAL" the length is 8 and the dash is at 5, leaving 3 characters; a code ending in
  // its dash gives an empty department.
  dept[0] = uint8_t(stored[0] - dash);
  std::memcpy(dept + 1, stored + dash + 1, dept[0]);
}

void AccountOf(ConstStringPtr code, StringPtr account) {
  int dash = Position(code, '-', 1);
  CopyPString(code, account);
  // Shortening the length byte is enough to drop the department: "1200-SAL" becomes "1200" with
  // length 4.
  if (dash != 0) account[0] = uint8_t(dash - 1);
}

// Rewrites one stored field of width bytes (the length byte included) in place.
bool CarryField(unsigned char* field, int width, ConstStringPtr oldAccount, ConstStringPtr newCode, bool keepDepartment) {
  // The new value is built in a separate buffer because field is also the input; a field that does
  // not name the account is left as it was.
  Str255 carried;
  if (!CarriedReference(field, oldAccount, newCode, keepDepartment, carried)) return false;
  CopyPStringLL(carried, field, int16_t(width));
  return true;
}

}  // namespace

bool CarriedReference(ConstStringPtr stored, ConstStringPtr oldAccount, ConstStringPtr newCode, bool keepDepartment,
                      StringPtr out) {
  if (!AccountPartIs(stored, oldAccount)) return false;
  if (!keepDepartment) {
    CopyPString(newCode, out);
    return true;
  }
  Str255 account, dept;
  AccountOf(newCode, account);
  DepartmentOf(stored, dept);
  // The stored department wins and newCode's only fills a gap: moving to "1300-ADM", a stored
  // "1200-SAL" becomes "1300-SAL" and a plain "1200" becomes "1300-ADM".
  if (dept[0] == 0) DepartmentOf(newCode, dept);
  JoinAccountDept(account, dept, out);
  return true;
}

bool UsableAccountCode(ConstStringPtr code) {
  // The first "-" ends the account part wherever codes are split, so a code holding one would be
  // read as an account with a department.
  return code[0] > 0 && code[0] <= 7 && Position(code, '-', 1) == 0 && !HoldsWildcard(code);
}

void CarryGlobalAccounts(ConstStringPtr oldAccount, ConstStringPtr newCode, bool keepDepartment) {
  if (gDocGlobals == nullptr) return;
  tDocGlobals& doc = *gDocGlobals;
  Str255 account;
  AccountOf(newCode, account);
  bool changed = false;
  // The |= evaluates its right side each time, so the later fields are still carried after an
  // earlier one has changed; a || would skip them.
  changed |= CarryField(doc.paymentsBankAccount, kBankAccountBytes, oldAccount, account, false);
  changed |= CarryField(doc.receiptsBankAccount, kBankAccountBytes, oldAccount, account, false);
  changed |= CarryField(doc.settings.defaultWIPAccount, sizeof doc.settings.defaultWIPAccount, oldAccount, account, false);
  changed |= CarryField(doc.debtorWriteOffAccount, kAccountDeptBytes, oldAccount, newCode, keepDepartment);
  changed |= CarryField(doc.creditorWriteOffAccount, kAccountDeptBytes, oldAccount, newCode, keepDepartment);
  changed |= CarryField(doc.pstAccount, kAccountDeptBytes, oldAccount, newCode, keepDepartment);
  // Kept in memory only, so nothing to journal.
  CarryField(doc.linkedAccount, sizeof doc.linkedAccount, oldAccount, account, false);
  if (!changed) return;
  // The changed model has to reach the sections before the globals area is written.
  gGlobals.ModelToSections();
  CSession::WriteGlobals(kDocGlobalsArea);
}

void CarryCurrencyAccounts(ConstStringPtr oldAccount, ConstStringPtr newCode, bool keepDepartment) {
  tWalk<COffLedger> currencies(kOffLedgerFile, "currency accounts");
  currencies.selection->Search(kSearchNew, COffLedger::kKind, kRelEqual, kCurrencyKind);
  Str255 account;
  AccountOf(newCode, account);
  COffLedger& currency = *currencies.record;
  for (currencies.selection->FirstRecord(); !currencies.selection->EndSelection(); currencies.selection->NextRecord()) {
    // Read without a lock first, so currencies that do not name the account are neither locked nor
    // written.
    currency.Read();
    Str255 stored, carried;
    bool changed = false;
    currency.RLinkedU(stored);
    if (CarriedReference(stored, oldAccount, newCode, keepDepartment, carried)) {
      // Here changed also means that the lock is already held. Only the first change rereads the
      // record with its lock; rereading before a later one would lose the values set but not yet
      // written.
      if (!changed) currency.ReadWithLock();
      currency.WLinkedU(carried);
      changed = true;
    }
    currency.RLinkedR(stored);
    if (CarriedReference(stored, oldAccount, newCode, keepDepartment, carried)) {
      if (!changed) currency.ReadWithLock();
      currency.WLinkedR(carried);
      changed = true;
    }
    for (int16_t field : {COffLedger::kPreferredBankCR, COffLedger::kPreferredBankCP}) {
      currency.GetText(field, stored);
      // The preferred banks hold an account without a department, so they are matched by account
      // part and given the bare account whatever keepDepartment says.
      if (!AccountPartIs(stored, oldAccount)) continue;
      if (!changed) currency.ReadWithLock();
      currency.SetText(field, account);
      changed = true;
    }
    // One write covers up to four changed fields.
    if (changed) currency.Write();
  }
}

void FixAutoAllocationSplits(ConstStringPtr oldCode, ConstStringPtr newCode, bool departmentalised) {
  // Every one of the four accounts counts, so the whole (small) table is filtered.
  tWalk<CSplit> rules(kAutoSplitFile, "rules");
  rules.selection->AllRecords();
  CSplit& rule = *rules.record;
  for (rules.selection->FirstRecord(); !rules.selection->EndSelection(); rules.selection->NextRecord()) {
    rule.Read();
    bool changed = false;
    for (int n = 1; n <= CSplit::kAccountCount; ++n) {
      Str255 stored, carried;
      rule.RSplitAcct(n, stored);
      // A rule may name the old account several times, with different departments, so each of its
      // accounts is tested and carried separately.
      if (!CarriedReference(stored, oldCode, newCode, departmentalised, carried)) continue;
      // As with the currencies, the lock is taken once, before the first change, so that earlier
      // changes to the same rule survive.
      if (!changed) rule.ReadWithLock();
      rule.WSplitAcct(n, carried);
      changed = true;
    }
    if (changed) rule.Write();
  }
}

// No search is made for a ledger that already has this account and department, so the caller must
// know there is none. The category, type and system values are copied from the account, the
// classification from the department.
void CreateLedger(const CAccount& account, const CDepartment* department) {
  tWalk<CLedger> ledgers(kLedgerFile, "new ledger");
  CLedger& ledger = *ledgers.record;
  ledger.New();
  Str255 text;
  account.RCode(text);
  ledger.WCode(text);
  if (department) {
    department->RCode(text);
    ledger.WDept(text);
    department->RClass(text);
    ledger.WClass(text);
  } else {
    // Without a department, both the department and the classification are set to the empty
    // string.
    text[0] = 0;
    ledger.WDept(text);
    ledger.WClass(text);
  }
  account.RCategory(text);
  ledger.WCategory(text);
  ledger.WType(account.RType());
  ledger.WSystem(account.RSystem());
  ledger.Write();
}
