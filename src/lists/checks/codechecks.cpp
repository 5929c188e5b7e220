// The code checks of accounts, names, products, jobs, asset categories and tax rates.
#include "lists/checks/codechecks.h"

#include <algorithm>
#include <cstring>

#include "app/document/docfile.h"
#include "app/document/docpreferences.h"
#include "app/document/sessionstate.h"
#include "app/shell/appcommands.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/rform.h"
#include "framework/forms/xedittext.h"
#include "lists/checks/checksupport.h"
#include "lists/complete/autofill.h"
#include "lists/search/dosearch.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/business/jobs.h"
#include "model/ledgers/ledger.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "schema/schema.h"

using namespace codecheck;

// Turns what the user typed in a code field into one existing record's code, for accounts,
// products, jobs, asset categories and tax rates. Each of these checks searches for the text,
// accepts a single match, and otherwise opens a choice list, from which some can also make a new
// record. True lets the user leave the field, and false means the typed text was written back. The
// globals here link the checks with the lists and record forms: gTabbed asks for a list on an
// empty field, gPopDepartment carries the department, and the gNewest and gOTF values describe a
// record being made.
Str31 gPopDepartment;
// Each holds the starting code for a new record. The product and job checks read it again after
// the form is accepted, to find the new record.
Str255 gNewestAccount, gNewestName, gNewestProd, gNewestJob;
// True only while the matching new-record form runs from a check, and reset as soon as it returns.
bool gOTFAccount, gOTFName, gOTFProd, gOTFJob;
Str63 gOTFJobName;
CodeCheckHooks gCodeCheckHooks;

namespace {

constexpr int16_t kAccountFormClass = 0, kProductFormClass = 9, kJobFormClass = 10;
constexpr int16_t kAccountForm = 3114, kJobForm = 8637;
constexpr int16_t kProductFormOld = 19699, kProductForm = 17528;
constexpr uint16_t kCompletedJob = 0x434F;  // "CO"
constexpr uint16_t kBankSystem = 0x424B;    // "BK"
constexpr int16_t kTopSecurityLevel = 5;
constexpr int16_t kCurrentAssetType = 0x4341;  // "CA"
// The account and job limits cut the typed text before it is offered as a new code: "12345678@"
// starts a new account as "1234567".
constexpr size_t kCodeLimit = 255, kAccountCodeLimit = 7, kJobCodeLimit = 9;

// Finds the field number by name at run time. Callers test the result before they search with it.
int16_t FieldOf(int16_t table, const char* name) {
  Str255 text;
  StdToP(name, text);
  return FindFieldNum(table, text);
}

void StoreP(const std::string& text, StringPtr out) { StdToP(text, out); }


// A selection of the table that the check owns for its run.
class Candidates {
 public:
  Candidates(int16_t table, const char* name) : selection(CSelection::New(table, name)) {}
  ~Candidates() { selection->Dispose(); }
  // Copying is ruled out because both copies would dispose the same selection. get() lends the
  // pointer and keeps ownership here.
  Candidates(const Candidates&) = delete;
  Candidates& operator=(const Candidates&) = delete;
  CSelection* operator->() const { return selection; }
  CSelection* get() const { return selection; }
  int32_t Count() const { return selection->RecordsInSelection(); }

 private:
  CSelection* selection;
};

void NarrowToSecurity(CSelection* accounts) {
  const int16_t level = GetLoggedInUserSecurityLevel();
  // A user of level 3 keeps accounts of levels up to 3. From level 5 upwards nothing is taken out.
  if (level < kTopSecurityLevel) accounts->Search(kSearchNarrow, CAccount::kSecurityLevel, kRelLessEqual, int(level));
}

void AllAccounts(CSelection* accounts) {
  // AllRecords replaces the selection and drops earlier narrowing, so the security limit must be
  // applied again after it.
  accounts->AllRecords();
  NarrowToSecurity(accounts);
}

}  // namespace

// ---- accounts ----

namespace {

// The account chosen in the list or found: header or above the user's level sends the
// user back; otherwise the field is filled with the department joined. 1 accepted,
// 0 back to the list.
int AcceptAccount(CXEditText* field, CSelection* candidates, bool checkSecurity, unsigned char* fullName,
                  short* typeOut, bool joinDepartment, tFilterID filterTab) {
  OwnedRecord<CAccount> owned(candidates);
  CAccount& account = *owned.get();
  candidates->SeekToIndex(0);
  account.Read();
  const bool header = account.TestFlags(kHeaderFlag);
  const int16_t level = GetLoggedInUserSecurityLevel();
  // The field is untouched at this point, so the caller can simply open the list again.
  if (header || (checkSecurity && level < kTopSecurityLevel && account.GetShort(CAccount::kSecurityLevel) > level))
    return 0;
  Str255 code;
  account.RCode(code);
  std::string text = PToStd(code);
  // A lone "-" or " " marks that no department was chosen and is not joined. Account "100" with
  // department "SAL" becomes "100-SAL"; with the mark "-" it stays "100".
  if (joinDepartment && gPopDepartment[0] != 0 &&
      !(gPopDepartment[0] == 1 && (gPopDepartment[1] == '-' || gPopDepartment[1] == ' ')))
    text += "-" + PToStd(gPopDepartment);
  FillField(field, text);
  ShowNotes(kAccountFile, candidates->SequenceNumber(), filterTab == 1, filterTab == 2);
  if (fullName) {
    Str255 name;
    // The code buffer is reused for the joined text, so the full name covers the department too.
    StdToP(text, code);
    FullAccountName(code, name);
    std::memcpy(fullName, name, size_t(name[0]) + 1);
  }
  if (typeOut) *typeOut = short(account.RType());
  return 1;
}

// The ledger found for the whole text, when it may be taken at once.
bool AcceptLedger(CXEditText* field, CSelection* ledgers, bool checkSecurity, unsigned char* fullName,
                  short* typeOut, tFilterID filterTab) {
  OwnedRecord<CLedger> owned(ledgers);
  CLedger& ledger = *owned.get();
  ledgers->SeekToIndex(0);
  ledger.Read();
  Str255 accountCode, deptCode;
  ledger.RCode(accountCode);
  ledger.RDept(deptCode);
  // A non-posting account or department is turned down before anything is written. The caller then
  // falls back to a list of accounts.
  if (NonPostingAcct(accountCode) || (deptCode[0] != 0 && NonPostingDept(deptCode))) return false;
  Candidates account(kAccountFile, "ledger account");
  SearchText(account.get(), kSearchNew, CAccount::kCode, kRelEqual, PToStd(accountCode));
  if (checkSecurity) NarrowToSecurity(account.get());
  // The ledger counts only if its account is found as well. With the security check on, an account
  // above the user's level is narrowed away and the ledger is turned down.
  if (account.Count() != 1) return false;
  Str255 code;
  ledger.RAccCode(code);
  // The selection has to be placed on its first record before its sequence number is read, and the
  // lambda keeps the two together.
  ShowNotes(kAccountFile, [&] {
    account->SeekToIndex(0);
    return account->SequenceNumber();
  }(), filterTab == 1, filterTab == 2);
  FillField(field, PToStd(code));
  if (typeOut) *typeOut = short(ledger.RType());
  if (fullName) {
    Str255 name;
    FullAccountName(code, name);
    std::memcpy(fullName, name, size_t(name[0]) + 1);
  }
  return true;
}

}  // namespace

// Looks for the typed text as a ledger and its account part as an account. A single usable ledger
// wins, then a single account if no ledger is required, and otherwise the user picks from a list
// until a choice is accepted or cancelled.
bool CheckAccount(CXEditText* field, unsigned char ledgerRequired, unsigned char deptOptional, tFilterID filterTab) {
  StHoldFormOpen hold(field);  // its window stays while a list or a record window is up for it
  std::string text = ReadField(field, kCodeLimit);
  if (text.empty()) {
    if (!gTabbed) return true;
    text = "@";
  }
  const bool tabbed = gTabbed;
  // The Tab is used up here, so it can't open a second list for a later empty field.
  gTabbed = false;
  // The ledger search needs the dash: "100" becomes "100-", while "100-SAL" stays as it is.
  if (text.find('-') == std::string::npos) text += "-";
  Str255 whole, part;
  StdToP(text, whole);
  ExtractAccount(whole, part);
  Candidates accounts(kAccountFile, "account check");
  SearchText(accounts.get(), kSearchNew, CAccount::kCode, kRelEqual, PToStd(part));
  NarrowToSecurity(accounts.get());
  Candidates ledgers(kLedgerFile, "ledger check");
  SearchText(ledgers.get(), kSearchNew, CLedger::kConcat, kRelEqual, text);
  // A department left by an earlier check would otherwise be joined to this account.
  gPopDepartment[0] = 0;

  if (ledgers.Count() == 1) {
    if (AcceptLedger(field, ledgers.get(), true, nullptr, nullptr, filterTab)) return true;
    // The ledger was turned down, so the narrow match gives way to every account the user may see.
    AllAccounts(accounts.get());
  } else if (ledgers.Count() == 0) {
    // A single account is kept for direct acceptance only when no ledger is required. If several
    // ledgers matched, the accounts found by code stay as they are.
    if (ledgerRequired || accounts.Count() != 1) AllAccounts(accounts.get());
  }
  (void)tabbed;
  // Read again from the field, so the added "-" and the "@" put in for an empty field don't show
  // up in the list or in a refusal.
  const std::string typed = WithoutTrailingAt(ReadField(field, kCodeLimit));
  for (;;) {
    if (accounts.Count() != 1) {
      if (GuardedOut(field)) return true;
      DropHidden(accounts.get(), CAccount::kCode);
      const bool allowNew = CanMakeRecordForm(kAccountFormClass);
      // Set before each list. If the mark "-" or " " is still there afterwards, AcceptAccount
      // joins no department.
      if (ledgerRequired) gPopDepartment[0] = 0;
      else if (deptOptional) StdToP("-", gPopDepartment);
      else StdToP(" ", gPopDepartment);
      const bool chooser = (kDocumentType & (2 | 4)) == 0;
      if (RunChoiceList(accounts.get(), 990, typed, allowNew, filterTab, chooser)) {
        StoreP(BeforeWildcard(typed, kAccountCodeLimit), gNewestAccount);
        field->SetChanged(false);
        gOTFAccount = true;
        RunNewRecordForm(kAccountFile, kAccountFormClass, kAccountForm);
        gOTFAccount = false;
        // The list comes back with all accounts whether or not the new-account form was accepted,
        // so the user still makes the choice.
        AllAccounts(accounts.get());
        continue;
      }
      // A cancelled list leaves no record, and the typed text is put back.
      if (accounts.Count() != 1) return Refuse(field, typed);
      MarkFormModified(field);
    }
    if (AcceptAccount(field, accounts.get(), true, nullptr, nullptr, true, filterTab)) return true;
    // A header or an account above the user's level was chosen, so the search widens before the
    // next round.
    AllAccounts(accounts.get());
  }
}

namespace {

// The accounts of the wanted type (or any non-system one, or also banks), and the code.
void AccountsOfType(CSelection* accounts, short type, const std::string* code) {
  // A null code means every account, which fills the list when the typed code gives no single
  // match.
  if (code)
    SearchText(accounts, kSearchNew, CAccount::kCode, kRelEqual, *code);
  else
    accounts->AllRecords();
  if (type == kAnyAccountType || type == kAnyOrBankAccountType) {
    Candidates banks(kAccountFile, "banks");
    if (type == kAnyOrBankAccountType) {
      // The banks are copied out before the next narrowing, which removes all system accounts, and
      // are added back by the union.
      banks->UseSelection(accounts, false);
      SearchTwoLetter(banks.get(), kSearchNarrow, CAccount::kSystem, kRelEqual, kBankSystem);
    }
    SearchTwoLetter(accounts, kSearchNarrow, CAccount::kSystem, kRelEqual, kNoSystem);
    if (type == kAnyOrBankAccountType) accounts->Union(banks.get());
  } else if (SystemAccountType(uint16_t(type)) != 0) {
    // A system type is matched on the system field. An ordinary type is matched on the type field
    // and must also have a blank system field.
    SearchTwoLetter(accounts, kSearchNarrow, CAccount::kSystem, kRelEqual, uint16_t(type));
  } else {
    SearchTwoLetter(accounts, kSearchNarrow, CAccount::kType, kRelEqual, uint16_t(type));
    SearchTwoLetter(accounts, kSearchNarrow, CAccount::kSystem, kRelEqual, kNoSystem);
  }
}

void LedgersOfType(CSelection* ledgers, short type, const std::string& text) {
  // Follows the same type rules as AccountsOfType, but on ledger fields and with the text
  // including its dash.
  SearchText(ledgers, kSearchNew, CLedger::kConcat, kRelEqual, text);
  if (type == kAnyAccountType || type == kAnyOrBankAccountType) {
    Candidates banks(kLedgerFile, "bank ledgers");
    if (type == kAnyOrBankAccountType) {
      banks->UseSelection(ledgers, false);
      SearchTwoLetter(banks.get(), kSearchNarrow, CLedger::kSystem, kRelEqual, kBankSystem);
    }
    SearchTwoLetter(ledgers, kSearchNarrow, CLedger::kSystem, kRelEqual, kNoSystem);
    if (type == kAnyOrBankAccountType) ledgers->Union(banks.get());
  } else if (SystemAccountType(uint16_t(type)) != 0) {
    SearchTwoLetter(ledgers, kSearchNarrow, CLedger::kSystem, kRelEqual, uint16_t(type));
  } else {
    SearchTwoLetter(ledgers, kSearchNarrow, CLedger::kType, kRelEqual, uint16_t(type));
    SearchTwoLetter(ledgers, kSearchNarrow, CLedger::kSystem, kRelEqual, kNoSystem);
  }
}

}  // namespace

// Like CheckAccount, but limited to accounts of one type or to those matching a search expression,
// and without the security limit. It can also return the full name and type of the account it
// accepts.
bool CheckTypeAccount(CXEditText* field, short type, unsigned char* fullName, unsigned char alwaysList,
                      tFilterID filterTab, short* typeOut, unsigned char const* expression) {
  StHoldFormOpen hold(field);  // its window stays while a list or a record window is up for it
  std::string text = ReadField(field, kCodeLimit);
  if (text.empty()) {
    if (fullName) fullName[0] = 0;
    if (!gTabbed) return true;
    text = "@";
  }
  gTabbed = false;
  const std::string typed = WithoutTrailingAt(text);
  if (text.find('-') == std::string::npos) text += "-";
  Str255 whole, part;
  StdToP(text, whole);
  ExtractAccount(whole, part);
  const std::string code = PToStd(part);
  Candidates accounts(kAccountFile, "type account check");
  Candidates ledgers(kLedgerFile, "type ledger check");
  // A non-empty expression replaces the type, which is then not used at all.
  const bool byExpression = expression && expression[0] != 0;
  // Refills the list without the typed code but with the same limit, so a wider list still offers
  // only suitable accounts.
  auto allOfType = [&] {
    if (byExpression) {
      accounts->AllRecords();
      DoSearch(expression, accounts.get(), false, true, nullptr, true);
    } else {
      AccountsOfType(accounts.get(), type, nullptr);
    }
  };
  if (byExpression) {
    SearchText(accounts.get(), kSearchNew, CAccount::kCode, kRelEqual, code);
    DoSearch(expression, accounts.get(), false, true, nullptr, true);
    // The expression applies to accounts, so the ledgers are reached by joining on the account
    // code and only then narrowed by the typed text.
    ledgers->JoinFrom(accounts.get(), true, CAccount::kCode, CLedger::kAccountCode);
    SearchText(ledgers.get(), kSearchNarrow, CLedger::kConcat, kRelEqual, text);
  } else {
    AccountsOfType(accounts.get(), type, &code);
    LedgersOfType(ledgers.get(), type, text);
  }

  if (ledgers.Count() == 1) {
    // A single usable ledger is taken even when alwaysList is set.
    if (AcceptLedger(field, ledgers.get(), false, fullName, typeOut, filterTab)) return true;
    allOfType();
  } else if (ledgers.Count() == 0) {
    if (alwaysList || accounts.Count() != 1) allOfType();
  }
  for (;;) {
    if (alwaysList || accounts.Count() != 1) {
      // Cleared before the list runs, so that its single choice goes on to be accepted and doesn't
      // open the list again.
      alwaysList = 0;
      if (GuardedOut(field)) return true;
      DropHidden(accounts.get(), CAccount::kCode);
      StdToP(" ", gPopDepartment);
      if (RunChoiceList(accounts.get(), 990, typed, CanMakeRecordForm(kAccountFormClass), filterTab)) {
        StoreP(BeforeWildcard(typed, kAccountCodeLimit), gNewestAccount);
        field->SetChanged(false);
        gOTFAccount = true;
        RunNewRecordForm(kAccountFile, kAccountFormClass, kAccountForm);
        gOTFAccount = false;
        allOfType();
        // Forces the list after a new account, even when only one account of the type exists.
        alwaysList = 1;
        continue;
      }
      if (accounts.Count() != 1) return Refuse(field, typed);
      MarkFormModified(field);
    }
    // The department isn't joined here, so the field receives the plain account code.
    if (AcceptAccount(field, accounts.get(), false, fullName, typeOut, false, filterTab)) return true;
    allOfType();
    alwaysList = 1;
  }
}

// Customer type times 256 plus supplier type, set by CheckName before it opens the new-name form:
// 512 is a debtor who is not a supplier.
int16_t gNewNameTypes = 0;

// ---- products, jobs, asset categories, tax rates ----

namespace {

// The code of the selection's only record into the field, with its notes.
bool AcceptCode(CXEditText* field, CSelection* selection, int16_t codeField, int16_t table, bool first,
                bool second) {
  // The selection must hold one record. Its stored code replaces the typed text, so a pattern such
  // as "WID@" ends as the full code.
  FillField(field, FirstText(selection, codeField));
  // A negative table number means there are no notes to show, as for asset categories.
  if (table >= 0) {
    selection->SeekToIndex(0);
    ShowNotes(table, selection->SequenceNumber(), first, second);
  }
  return true;
}

// Step 1 shared by products, jobs and asset categories: the text, or "@" after Tab; empty
// when the empty field is simply accepted.
bool StartText(CXEditText* field, std::string& text) {
  text = ReadField(field, kCodeLimit);
  // Marked unchanged at the start. FillField sets the mark again when a code is accepted or
  // refused.
  field->SetChanged(false);
  if (text.empty()) {
    if (!gTabbed) return false;
    text = "@";
  }
  gTabbed = false;
  return true;
}

}  // namespace

// Tries the text as a product code, then as a bar code, and only then falls back to all products.
// Several matches by code go straight to the list, without a bar code search.
bool CheckProduct(CXEditText* field, unsigned char mayAdd, unsigned char stockOnly, tFilterID filterTab) {
  StHoldFormOpen hold(field);  // its window stays while a list or a record window is up for it
  std::string text;
  if (!StartText(field, text)) return true;
  const bool allowNew = mayAdd && codecheck::Allowed(92) && CanMakeRecordForm(kProductFormClass);
  const bool first = filterTab == 12, second = filterTab == 18 || filterTab == 33;
  Candidates products(kProductFile, "product check");
  auto narrowStock = [&] {
    // Called again after AllRecords, which would otherwise bring back products that are not stock.
    if (stockOnly) SearchText(products.get(), kSearchNarrow, CProduct::kType, kRelEqual, "S");
  };
  SearchText(products.get(), kSearchNew, CProduct::kCode, kRelEqual, text);
  narrowStock();
  if (products.Count() == 1) return AcceptCode(field, products.get(), CProduct::kCode, kProductFile, first, second);
  if (products.Count() == 0) {
    const int16_t barCode = FieldOf(kProductFile, "BarCode");
    if (barCode > 0) SearchText(products.get(), kSearchNew, barCode, kRelEqual, text);
    if (products.Count() == 1) {
      // The field held a bar code and is about to hold the product code, so the form's data has
      // changed.
      MarkFormModified(field);
      return AcceptCode(field, products.get(), CProduct::kCode, kProductFile, first, second);
    }
    if (products.Count() == 0) {
      products->AllRecords();
      narrowStock();
    }
  }
  if (GuardedOut(field)) return true;
  DropHidden(products.get(), CProduct::kCode);
  const int16_t columns = (kDocumentType & (2 | 4)) ? 953 : 973;
  if (RunChoiceList(products.get(), columns, text, allowNew, filterTab)) {
    StoreP(BeforeWildcard(text, kCodeLimit), gNewestProd);
    gOTFProd = true;
    const int16_t form = (kDocumentType & (2 | 4)) ? kProductForm : kProductFormOld;
    const bool accepted = RunNewRecordForm(kProductFile, kProductFormClass, form);
    gOTFProd = false;
    // Searches for the code in gNewestProd after the form, not for the typed text. A cancelled
    // form empties the selection and so ends in a refusal.
    if (accepted) SearchText(products.get(), kSearchNew, CProduct::kCode, kRelEqual, PToStd(gNewestProd));
    else products->ClearSelection();
  }
  if (products.Count() != 1) return Refuse(field, text);
  MarkFormModified(field);
  return AcceptCode(field, products.get(), CProduct::kCode, kProductFile, first, second);
}

namespace {

bool UseCompletedJob() {
  // Without the privilege the answer is no, and the question is not asked.
  if (!codecheck::Allowed(128)) return false;
  return YesNoAlert("Job is marked as Completed. Do you really want to use it?",
                    "The job has already been fully billed, so it should not be used", nullptr, "Use Job",
                    "Don't Use Job");
}

bool JobIsCompleted(CSelection* jobs) {
  // Needs a record in the selection, so callers check the count first.
  jobs->SeekToIndex(0);
  OwnedRecord<CJob> job(jobs);
  job->Read();
  return job->RStatus() == kCompletedJob;
}

}  // namespace

bool CheckJob(CXEditText* field, unsigned char mayAdd, tFilterID filterTab) {
  StHoldFormOpen hold(field);  // its window stays while a list or a record window is up for it
  std::string text;
  if (!StartText(field, text)) return true;
  const bool allowNew = mayAdd && codecheck::Allowed(85) && CanMakeRecordForm(kJobFormClass);
  const bool first = filterTab == 39, second = filterTab == 11 || filterTab == 16;
  Candidates jobs(kJobFile, "job check");
  SearchText(jobs.get(), kSearchNew, CJob::kCode, kRelEqual, text);
  // The order matters: the count guards the status read, and the question is asked only for a
  // completed job.
  if (jobs.Count() == 1 && (!JobIsCompleted(jobs.get()) || UseCompletedJob()))
    return AcceptCode(field, jobs.get(), CJob::kCode, kJobFile, first, second);
  // None, or a completed job refused: every job (the list never shows completed ones).
  if (jobs.Count() <= 1) jobs->AllRecords();
  for (;;) {
    if (GuardedOut(field)) return true;
    DropHidden(jobs.get(), CJob::kCode);
    // Repeated in each round because AllRecords brings the completed jobs back.
    SearchTwoLetter(jobs.get(), kSearchNarrow, CJob::kStatus, kRelNotEqual, kCompletedJob);
    if (RunChoiceList(jobs.get(), 969, text, allowNew, filterTab)) {
      StoreP(BeforeWildcard(text, kJobCodeLimit), gNewestJob);
      gOTFJob = true;
      const bool accepted = RunNewRecordForm(kJobFile, kJobFormClass, kJobForm);
      gOTFJob = false;
      if (accepted) SearchText(jobs.get(), kSearchNew, CJob::kCode, kRelEqual, PToStd(gNewestJob));
      else jobs->ClearSelection();
    }
    if (jobs.Count() != 1) return Refuse(field, text);
    MarkFormModified(field);
    // A job just made in the form hasn't been through the list's narrowing, so its status is
    // tested here too.
    if (!JobIsCompleted(jobs.get()) || UseCompletedJob())
      return AcceptCode(field, jobs.get(), CJob::kCode, kJobFile, first, second);
    // The user declined the job, so the next round offers the full list again.
    jobs->AllRecords();
  }
}

bool CheckAssetCat(CXEditText* field, unsigned char allowNew, tFilterID filterTab) {
  StHoldFormOpen hold(field);  // its window stays while a list or a record window is up for it
  std::string text;
  if (!StartText(field, text)) return true;
  const int16_t codeField = FieldOf(kAssetCatFile, "Code");
  // Without a code field there is nothing to search, and the typed text is refused.
  if (codeField < 0) return Refuse(field, text);
  Candidates categories(kAssetCatFile, "asset category check");
  SearchText(categories.get(), kSearchNew, codeField, kRelEqual, text);
  if (categories.Count() == 1) return AcceptCode(field, categories.get(), codeField, -1, false, false);
  if (categories.Count() == 0) categories->AllRecords();
  if (GuardedOut(field)) return true;
  DropHidden(categories.get(), codeField);
  // No category can be made from here: a New request ends as a refusal.
  if (RunChoiceList(categories.get(), 969, text, allowNew, filterTab)) categories->ClearSelection();
  if (categories.Count() != 1) return Refuse(field, text);
  MarkFormModified(field);
  return AcceptCode(field, categories.get(), codeField, -1, false, false);
}

bool CheckTaxCode(CXEditText* field, unsigned char allowType3, unsigned char allowTypes01, unsigned char quickAccept) {
  StHoldFormOpen hold(field);  // its window stays while a list or a record window is up for it
  std::string text = ReadField(field, kCodeLimit);
  // Types 0 and 1 depend on one flag and type 3 on the other. Any other type, such as 2, is
  // allowed.
  auto typeAllowed = [&](int type) {
    if (type == 3) return allowType3 != 0;
    if (type == 0 || type == 1) return allowTypes01 != 0;
    return true;
  };
  if (quickAccept && gTaxTab && !text.empty()) {
    Str255 code;
    StdToP(text, code);
    // A code known to the tax table with an allowed type passes without a database search, and the
    // field is left as typed.
    if (CTaxRate* rate = gTaxTab->GetTaxRateRec(code); rate && typeAllowed(rate->RType())) return true;
  }
  // An empty field becomes "@" whether or not Tab was pressed, unlike in the other checks.
  if (text.empty()) text = "@";
  gTabbed = false;
  const int16_t typeField = FieldOf(kTaxRateFile, "Type");
  Candidates rates(kTaxRateFile, "tax check");
  SearchText(rates.get(), kSearchNew, kTaxRateTaxCode, kRelEqual, text);
  if (typeField > 0) {
    // The same type rules as typeAllowed, written as searches. They are skipped if the table has
    // no such field.
    if (!allowType3) rates->Search(kSearchNarrow, typeField, kRelNotEqual, 3);
    if (!allowTypes01) {
      rates->Search(kSearchNarrow, typeField, kRelNotEqual, 1);
      rates->Search(kSearchNarrow, typeField, kRelNotEqual, 0);
    }
  }
  auto take = [&] {
    const std::string code = FirstText(rates.get(), kTaxRateTaxCode);
    // A difference in case alone leaves the field as typed: "gst" is not rewritten to "GST".
    if (Lower(code) != Lower(text)) FillField(field, code);
    return true;
  };
  if (rates.Count() == 1) return take();
  if (rates.Count() == 0) rates->AllRecords();
  if (GuardedOut(field)) return true;
  // New is not offered, so the answer is ignored and only the selection's count decides.
  RunChoiceList(rates.get(), 1799, text, false, 43);
  if (rates.Count() != 1) return Refuse(field, text);
  MarkFormModified(field);
  return take();
}

bool CheckDept(unsigned char const* /*code*/, unsigned char* /*out*/, tFilterID /*filterTab*/) { return false; }

// Returns a filter with one star for each level below 5: level 3 gives "s=**" and level 5 gives
// "s=". The text is in a static buffer, so it must be used or copied before the next call.
const char* GetUserSecFilterStr() {
  static char filter[8];
  const int16_t level = GetLoggedInUserSecurityLevel();
  // The cap of 5 also protects the buffer: two characters, five stars and the end mark fill its 8
  // bytes.
  const int stars = level >= kTopSecurityLevel ? 0 : std::min(kTopSecurityLevel - level, 5);
  std::strcpy(filter, "s=");
  for (int i = 0; i < stars; ++i) std::strcat(filter, "*");
  return filter;
}

// Connects the document preferences to the account completion and check. It must run before those
// hooks are used.
void InstallCodeChecks() {
  gDocPrefsAccountHooks.complete = [](CXEditText* field) { AutoFillAcctOrAccDept(field, 1); };
  // The work-in-progress control account must be a current asset.
  gDocPrefsAccountHooks.check = [](CXEditText* field) {
    // With alwaysList at 0, a single match is taken without a list. The null expression makes the
    // type decide.
    return CheckTypeAccount(field, kCurrentAssetType, nullptr, 0, 0, nullptr, nullptr);
  };
}
