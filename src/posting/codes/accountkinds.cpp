// The account kinds of the chart's code changes: a new account gets its ledgers (one per
// department of its group, else one without department), a deleted account loses them,
// a new account code reaches every record that names the account, and category codes
// reach accounts and ledgers.
//
// Every refusal is found before the first write: the kind looks up all it needs first.
#include <set>
#include <string>
#include <vector>

#include "database/fssearch.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/business/jobs.h"
#include "model/ledgers/ledger.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "posting/codes/codekinds.h"
#include "posting/codes/updateledgers.h"
#include "schema/schema.h"

// Named, not anonymous: a unity build puts the other kinds' files beside this one.
namespace accountkinds {

// Packs two characters with the first in the high byte: "PL" becomes 0x504C. Going through uint8_t
// keeps a character above 127 from being sign-extended into the other byte.
uint16_t TwoLetters(const char* code) { return uint16_t(uint8_t(code[0]) << 8 | uint8_t(code[1])); }

std::string QuotedCode(ConstStringPtr code) { return "\"" + PToStd(code) + "\""; }

// Keeps the records whose field names the account; a code that holds a wildcard makes the
// searches find more.
void KeepAccount(CSelection* selection, int16_t field, ConstStringPtr code) {
  // Without a wildcard the search result stands as it is. Otherwise the strangers are collected
  // first and removed after the walk, so that the selection does not change while it is being
  // stepped through.
  if (!HoldsWildcard(code)) return;
  std::vector<int32_t> others;
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    Str255 stored;
    selection->FetchField(field, stored, sizeof stored);
    if (!AccountPartIs(stored, code)) others.push_back(selection->RecordNumber());
  }
  for (int32_t record : others) selection->RemoveFromSelection(record);
}

// The records whose field is the account with or without a department.
void SelectAccountRefs(CSelection* selection, int16_t field, ConstStringPtr code, bool first = true) {
  // With first false the hits are added to the selection, which lets one selection cover several
  // account fields. Nothing is filtered for wildcards here, so callers must test each stored field
  // again before changing it, as the product, job and split account steps do.
  Str255 pattern;
  AllDepartmentsPattern(code, pattern);
  selection->Search(first ? kSearchNew : kSearchExtend, field, kRelEqual, code);
  selection->Search(kSearchExtend, field, kRelEqual, pattern);
}

// Replaces whatever the selection held. Unlike SelectAccountRefs it filters the hits, so callers
// can rewrite or delete the selected records without another test.
void SelectByPattern(CSelection* selection, int16_t field, ConstStringPtr code) {
  Str255 pattern;
  AllDepartmentsPattern(code, pattern);
  selection->Search(kSearchNew, field, kRelEqual, pattern);
  KeepAccount(selection, field, code);
}

// The records whose code field holds exactly the code.
int32_t CountCodes(CSelection* selection, int16_t field, ConstStringPtr code) {
  // The search result stays selected, and callers rely on it: after a count of one they go to the
  // first record and read it. For a code with a wildcard the count covers exact matches, not
  // everything the search brought.
  selection->Search(kSearchNew, field, kRelEqual, code);
  if (!HoldsWildcard(code)) return selection->RecordsInSelection();
  int32_t count = 0;
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    Str255 stored;
    selection->FetchField(field, stored, sizeof stored);
    if (MatchPStrings(stored, code) == 0) ++count;
  }
  return count;
}

// Changes a to z and leaves other bytes alone. NewAccount uses the result as the key under which
// two spellings of a department count as the same.
std::string Upper(ConstStringPtr text) {
  std::string out = PToStd(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

// ---- kind 0 ----

bool NewAccount(ConstStringPtr code, tCodeChange& change) {
  // The account record must be stored before this runs. Existing ledgers and the group's
  // departments are gathered and checked first; CreateLedger is called once nothing can be refused
  // any more. A repeated call therefore adds just the ledgers that are still missing.
  tWalk<CAccount> accounts(kAccountFile, "new account");
  if (!UsableAccountCode(code) || CountCodes(accounts.selection, CAccount::kCode, code) != 1)
    return change.Refuse("The account " + QuotedCode(code) + " does not exist, or not once.");
  accounts.selection->FirstRecord();
  CAccount& account = *accounts.record;
  account.Read();
  Str255 group;
  account.RSet(group);

  // Ledgers it has already (a repeated call) are not made twice.
  std::set<std::string> existing;
  // The set holds the department of each ledger found; a ledger without department is entered as
  // the empty string, which the test for a group without departments looks up.
  tWalk<CLedger> ledgers(kLedgerFile, "existing ledgers");
  SelectByPattern(ledgers.selection, CLedger::kConcat, code);
  for (ledgers.selection->FirstRecord(); !ledgers.selection->EndSelection(); ledgers.selection->NextRecord()) {
    ledgers.record->Read();
    Str255 dept;
    ledgers.record->RDept(dept);
    existing.insert(Upper(dept));
  }

  // The group's departments, each found before the first ledger is made.
  std::vector<std::string> departments;
  tWalk<CDepartment> lookup(kDepartmentFile, "group departments");
  if (group[0] != 0) {
    tWalk<CDeptSetLink> links(kLinkFile, "group links");
    links.selection->Search(kSearchNew, CDeptSetLink::kGroup, kRelEqual, group);
    for (links.selection->FirstRecord(); !links.selection->EndSelection(); links.selection->NextRecord()) {
      links.record->Read();
      Str255 dept;
      links.record->RDept(dept);
      // A department that is missing, or stored more than once, refuses the whole change while no
      // ledger has been made yet.
      if (CountCodes(lookup.selection, CDepartment::kCode, dept) != 1)
        return change.Refuse("The department " + QuotedCode(dept) + " of group " + QuotedCode(group) + " does not exist.");
      departments.push_back(PToStd(dept));
    }
  }

  // Covers an account without a group and also a group that has no links. Both get a single ledger
  // without department, unless one is there already.
  if (departments.empty()) {
    if (!existing.count("")) CreateLedger(account, nullptr);
  }
  for (const std::string& text : departments) {
    Str255 dept;
    StdToP(text, dept);
    // insert answers false in second when the department is already in the set. That skips ledgers
    // from an earlier call as well as a department linked twice to the group: links SYD, syd and
    // MEL make two ledgers.
    if (!existing.insert(Upper(dept)).second) continue;
    // Called for its search, not its count: it selects this department again, as the lookup
    // selection still stands on the last one checked above.
    CountCodes(lookup.selection, CDepartment::kCode, dept);
    lookup.selection->FirstRecord();
    lookup.record->Read();
    CreateLedger(account, lookup.record);
  }
  change.Log("NACC", code);
  change.announce = {kAccountFile, kLedgerFile};
  return true;
}

// ---- kind 1 ----

bool DeleteAccount(ConstStringPtr code, tCodeChange& change) {
  // Expects the account record to be gone already and cleans up its ledgers. An empty code is
  // turned away before any search, since the last step deletes whatever the pattern finds.
  if (code[0] == 0) return change.Refuse("No account was named.");
  {
    // Own scope, so that the account walk is ended before the lines are searched; the line check
    // below is enclosed for the same reason.
    tWalk<CAccount> accounts(kAccountFile, "deleted account");
    if (CountCodes(accounts.selection, CAccount::kCode, code) != 0)
      return change.Refuse("The account " + QuotedCode(code) + " still exists: its ledgers stay.");
  }
  {
    // Its ledgers hold what its lines posted: they go only with the lines.
    tWalk<CDetail> lines(kDetailFile, "deleted account lines");
    SelectByPattern(lines.selection, CDetail::kAccount, code);
    if (lines.Count() != 0)
      return change.Refuse("The account " + QuotedCode(code) + " still has transactions: its ledgers stay.");
  }
  tWalk<CLedger> ledgers(kLedgerFile, "deleted ledgers");
  SelectByPattern(ledgers.selection, CLedger::kConcat, code);
  // An account that has no ledgers is no failure: the deletion is passed over and the change is
  // still logged and announced.
  if (ledgers.Count() > 0 && !ledgers.selection->TryDeleteSelection())
    return change.Refuse("The ledgers of account " + QuotedCode(code) + " could not be deleted.");
  change.Log("DACC", code);
  change.announce = {kAccountFile, kLedgerFile};
  return true;
}

// ---- kind 2 ----

struct tRecode {
  // Both codes are borrowed pointers and must outlive the recode. departmentalised and system are
  // filled from the account's record under its new code.
  ConstStringPtr from;
  ConstStringPtr to;
  bool departmentalised = false;
  uint16_t system = 0;
};

// Each product's sales, stock and cost-of-goods accounts in this order.
void RecodeProducts(tWalk<CProduct>& products, const tRecode& r) {
  constexpr int16_t kFields[] = {CProduct::kSalesAcct, CProduct::kStockAcct, CProduct::kCOGAcct};
  products.ForEachLocked([&](CProduct& product) {
    for (int16_t field : kFields) {
      Str255 stored, carried;
      product.GetText(field, stored);
      // A product is selected when any one of the three fields names the account, so the others
      // may hold different accounts. Each field is tested by itself and left alone when it does
      // not refer to the old code.
      if (!CarriedReference(stored, r.from, r.to, r.departmentalised, carried)) continue;
      product.SetText(field, carried);
    }
    product.Write();
    return true;
  });
}

// Run for accounts whose system code is BK. The record and the selection are released by hand, so
// the handler has to do it as well before passing the exception on; the record goes before the
// selection it reads through.
void RecodeBankReconciliations(const tRecode& r) {
  CSelection* recs = CSelection::New(kBankRecsFile, "bank reconciliations");
  CRecord* rec = MakeNativeRecord(kBankRecsFile);
  rec->IRecord(recs);
  constexpr int16_t kAccountField = 4;
  try {
    recs->Search(kSearchNew, kAccountField, kRelEqual, r.from);
    KeepAccount(recs, kAccountField, r.from);
    for (recs->FirstRecord(); !recs->EndSelection(); recs->NextRecord()) {
      rec->ReadWithLock();
      rec->SetText(kAccountField, r.to);
      rec->Write();
    }
  } catch (...) {
    rec->Dispose();
    recs->Dispose();
    throw;
  }
  rec->Dispose();
  recs->Dispose();
}

// Runs after the account itself has been renamed: the new code must exist once and the old one
// must be gone. The refusals come first, then most of the selections by the old code, then the
// writes table by table. The account's system code decides which extra tables are touched.
bool NewAccountCode(ConstStringPtr from, ConstStringPtr to, tCodeChange& change) {
  // When both codes match, the tests for a leftover old account and for ledgers on the new code
  // are skipped; they would find the account itself and its own ledgers and refuse the change.
  const bool sameCode = MatchPStrings(from, to) == 0;
  if (from[0] == 0) return change.Refuse("No account was named.");
  if (!UsableAccountCode(to)) return change.Refuse(QuotedCode(to) + " cannot be an account code.");
  tRecode r{from, to};
  {
    tWalk<CAccount> accounts(kAccountFile, "recoded account");
    if (CountCodes(accounts.selection, CAccount::kCode, to) != 1)
      return change.Refuse("The account " + QuotedCode(to) + " does not exist, or not once.");
    accounts.selection->FirstRecord();
    accounts.record->Read();
    // Read now because the steps below branch on it: PL for closing accounts, BK for bank
    // reconciliations, GR and GP for the tax table, AR and AP for the control accounts of names.
    r.system = accounts.record->RSystem();
    r.departmentalised = accounts.record->IsDepartmentalised();
    if (!sameCode && CountCodes(accounts.selection, CAccount::kCode, from) != 0)
      return change.Refuse("The account " + QuotedCode(from) + " still exists.");
  }

  tWalk<CLedger> ledgers(kLedgerFile, "recoded ledgers");
  if (!sameCode) {
    // Ledgers left on the new code would become duplicates of the ones carried there.
    SelectByPattern(ledgers.selection, CLedger::kConcat, to);
    if (ledgers.Count() != 0) return change.Refuse("The account " + QuotedCode(to) + " already has ledgers.");
  }
  // Reuses the selection that has just looked for ledgers on the new code. The order matters: from
  // here on it must hold the old code's ledgers, which are the ones rewritten below.
  SelectByPattern(ledgers.selection, CLedger::kConcat, from);
  tWalk<CDetail> lines(kDetailFile, "recoded lines");
  change.Yield();
  SelectByPattern(lines.selection, CDetail::kAccount, from);
  change.Yield();
  tWalk<CTransaction> transactions(kTransactionFile, "recoded contras");
  transactions.selection->Search(kSearchNew, kTransContra, kRelEqual, from);
  KeepAccount(transactions.selection, kTransContra, from);
  change.Yield();
  tWalk<CProduct> products(kProductFile, "recoded products");
  SelectAccountRefs(products.selection, CProduct::kSalesAcct, from);
  // The two further searches extend the first, so a product that uses the account in several
  // fields is still one record of the selection and RecodeProducts handles its three fields in one
  // write.
  SelectAccountRefs(products.selection, CProduct::kCOGAcct, from, false);
  SelectAccountRefs(products.selection, CProduct::kStockAcct, from, false);
  tWalk<CJob> jobs(kJobFile, "recoded jobs");
  SelectAccountRefs(jobs.selection, CJob::kWIPAccount, from);
  tWalk<CAccount> closing(kAccountFile, "closing accounts");
  // Accounts name a profit and loss account in their PandL field, so this search is needed just
  // when the recoded account is one.
  if (r.system == TwoLetters("PL")) {
    closing.selection->Search(kSearchNew, CAccount::kPandL, kRelEqual, from);
    KeepAccount(closing.selection, CAccount::kPandL, from);
  }

  change.OpenProgress(ledgers.Count() + lines.Count() + transactions.Count() + closing.Count() + products.Count() +
                      jobs.Count());

  ledgers.ForEachLocked([&](CLedger& ledger) {
    ledger.WCode(to);
    ledger.Write();
    change.Step();
    return true;
  });

  if (r.system == TwoLetters("BK")) RecodeBankReconciliations(r);
  // The tax table is held in memory and may not exist, hence the pointer test. It is told of the
  // new code directly instead of through a walk over records.
  if ((r.system == TwoLetters("GR") || r.system == TwoLetters("GP")) && gTaxTab) gTaxTab->AccountRenamed(from, to);

  lines.ForEachLocked([&](CDetail& line) {
    Str255 stored, carried;
    line.RConcatKey(stored);
    // A line keeps its department whatever the account's group says now.
    CarriedReference(stored, from, to, true, carried);
    line.WAccount(carried);
    line.Write();
    change.Step();
    return true;
  });
  lines.selection->ClearSelection();
  change.Yield();

  transactions.ForEachLocked([&](CTransaction& transaction) {
    transaction.WContra(to);
    transaction.Write();
    change.Step();
    return true;
  });

  if (r.system == TwoLetters("AR") || r.system == TwoLetters("AP")) {
    // One walk serves both kinds of control account. For AR the receivable field is searched and
    // written, for AP the payable one; the search and the write must use the same side.
    const bool receivable = r.system == TwoLetters("AR");
    const int16_t field = receivable ? CName::kRecAccount : CName::kPayAccount;
    tWalk<CName> names(kNameFile, "control account names");
    names.selection->Search(kSearchNew, field, kRelEqual, from);
    KeepAccount(names.selection, field, from);
    names.ForEachLocked([&](CName& name) {
      receivable ? name.WAccRec(to) : name.WAccPay(to);
      name.Write();
      return true;
    });
  }

  closing.ForEachLocked([&](CAccount& account) {
    account.WPandL(to);
    account.Write();
    return true;
  });

  change.Yield();
  RecodeProducts(products, r);

  jobs.ForEachLocked([&](CJob& job) {
    Str255 stored;
    job.GetText(CJob::kWIPAccount, stored);
    // The search for jobs was not filtered, so a code with a wildcard can bring in jobs of other
    // accounts. Those are left unwritten.
    if (!AccountPartIs(stored, from)) return true;
    job.WWIPAccount(to);
    job.Write();
    return true;
  });

  {
    // A separate walk from the control accounts above, because split accounts can name any
    // account, whatever its system code.
    tWalk<CName> names(kNameFile, "split account names");
    SelectAccountRefs(names.selection, CName::kSplitAcct1, from);
    SelectAccountRefs(names.selection, CName::kSplitAcct2, from, false);
    names.ForEachLocked([&](CName& name) {
      Str255 stored, carried;
      name.RSplitAcct1(stored);
      // The name was selected for either of its two split accounts, so each is tested on its own;
      // the one that refers to another account keeps its value.
      if (CarriedReference(stored, from, to, r.departmentalised, carried)) name.WSplitAcct1(carried);
      name.RSplitAcct2(stored);
      if (CarriedReference(stored, from, to, r.departmentalised, carried)) name.WSplitAcct2(carried);
      name.Write();
      return true;
    });
  }

  change.Yield();
  FixAutoAllocationSplits(from, to, r.departmentalised);
  CarryCurrencyAccounts(from, to, r.departmentalised);
  CarryGlobalAccounts(from, to, r.departmentalised);

  // Logged after the last write, so a recode that ends early with an exception leaves no CACC
  // entry from here.
  change.Log("CACC", from, to);
  change.CloseProgress();
  change.announce = {kAccountFile, kLedgerFile, kDetailFile};
  return true;
}

// ---- kinds 6 and 11 ----

bool NewCategoryCode(ConstStringPtr from, ConstStringPtr to, tCodeChange& change) {
  // The empty code is every account without a category, not a category.
  if (from[0] == 0) return change.Refuse("No category was named.");
  // Both selections are made and counted before the first write. Accounts and ledgers each store
  // the category, so both have to be changed or they would disagree. The new code may be empty,
  // which takes the records out of the category.
  tWalk<CAccount> accounts(kAccountFile, "recategorised accounts");
  accounts.selection->Search(kSearchNew, CAccount::kCategory, kRelEqual, from);
  tWalk<CLedger> ledgers(kLedgerFile, "recategorised ledgers");
  ledgers.selection->Search(kSearchNew, CLedger::kCategory, kRelEqual, from);
  change.OpenProgress(accounts.Count() + ledgers.Count());
  accounts.ForEachLocked([&](CAccount& account) {
    Str255 stored;
    account.RCategory(stored);
    // The search can find more than the exact code, so the stored text is compared again before it
    // is replaced. The step is counted either way: 12 accounts and 30 ledgers selected make 42
    // steps, the total given to OpenProgress.
    if (MatchPStrings(stored, from) == 0) {
      account.WCategory(to);
      account.Write();
    }
    change.Step();
    return true;
  });
  ledgers.ForEachLocked([&](CLedger& ledger) {
    Str255 stored;
    ledger.RCategory(stored);
    if (MatchPStrings(stored, from) == 0) {
      ledger.WCategory(to);
      ledger.Write();
    }
    change.Step();
    return true;
  });
  change.Log("CCAT", from, to);
  change.CloseProgress();
  change.announce = {kAccountFile};
  return true;
}

// Copies an account's category to its ledgers; the account record itself is not written here. An
// account without ledgers changes nothing and still succeeds.
bool AccountCategory(ConstStringPtr account, ConstStringPtr category, tCodeChange& change) {
  tWalk<CLedger> ledgers(kLedgerFile, "account category");
  SelectByPattern(ledgers.selection, CLedger::kConcat, account);
  ledgers.ForEachLocked([&](CLedger& ledger) {
    ledger.WCategory(category);
    ledger.Write();
    return true;
  });
  change.Log("CACT", account, category);
  return true;
}

}  // namespace accountkinds

// The meaning of from and to depends on the kind: a new account arrives in to, a deleted one in
// from, and for the account category from is the account and to its category. A kind not listed
// here does nothing and answers true.
bool AccountKind(uint8_t kind, ConstStringPtr from, ConstStringPtr to, tCodeChange& change) {
  switch (kind) {
    case chgNewAccount:
      return accountkinds::NewAccount(to, change);
    case chgDeleteAccount:
      return accountkinds::DeleteAccount(from, change);
    case chgAccountCode:
      return accountkinds::NewAccountCode(from, to, change);
    case chgCategoryCode:
      return accountkinds::NewCategoryCode(from, to, change);
    case chgAccountCategory:
      return accountkinds::AccountCategory(from, to, change);
    default:
      return true;
  }
}
