// Saving the account window. The checks come first, in a fixed order, each refusal leaving
// the window open with nothing written. What passes is written in one abortable database
// transaction: the account, its cheque numbers, a repaired P&L account, and the change
// carried through the document (new ledgers, a new code, category, department group, type
// and security level). When any part refuses or a write fails the whole save is taken back,
// the reason shown and the loaded code put back; the remembered defaults change only once
// the save is kept.
#include <string>
#include <vector>

#include "app/shell/changenotify.h"
#include "app/windows/windowfactory.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/exceptions.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "lists/checks/checksupport.h"
#include "lists/checks/codechecks.h"
#include "lists/choice/chooserecs.h"
#include "lists/validation/validation.h"
#include "model/document/docglobals.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/ledger.h"
#include "posting/checks/doclog.h"
#include "posting/codes/securitylevel.h"
#include "posting/codes/updateledgers.h"
#include "schema/schema.h"
#include "setup/accountchecks.h"
#include "setup/accountform.h"
#include "setup/accounttypes.h"
#include "transactions/entry/trnentryhooks.h"
#include "app/shell/commandstrings.h"

namespace {

// Checks and saves the account window, and installs the hooks that open it. After copies the
// window's values into the record, compares them with the loaded ones and keeps the answers in
// member flags; SaveChanges reads those flags to decide which updates to carry through the
// document. Questions to the user are therefore settled in After, before the transaction begins. A
// refusal clears valid and returns; a kept save goes on to the remembered defaults, the inherited
// After and the notices to other windows.
constexpr tDBTransaction kNewAccountKind = 3, kChangedAccountKind = 4;
constexpr int16_t kChooseDeptForm = 31636, kDeptColumnSet = 993;
constexpr int16_t kCodeUsedAlert = 6, kEmptyGroupAlert = 13, kTypeClassAlert = 161, kPandLRepairedAlert = 100;

// The high byte is the first letter: 0x424B gives "BK". The log takes text, not packed codes.
std::string TwoLetters(uint16_t code) { return {char(code >> 8), char(code & 0xFF)}; }

// The code of the first account whose system type is PL; empty when there is none.
std::string FirstPandLAccount() {
  CSelection* accounts = CSelection::New(kAccountFile, "first P&L");
  accounts->Search(kSearchNew, CAccount::kSystem, kRelEqual, int(TwoLetterCode("PL")));
  // Sorted by code, so that among several such accounts the lowest code is chosen each time.
  accounts->SortByField(1, int(CAccount::kCode), int(kAscending));
  std::string code;
  if (accounts->RecordsInSelection() > 0) {
    accounts->FirstRecord();
    Str255 text;
    accounts->FetchField(CAccount::kCode, text, 8);
    code = PToStd(text);
  }
  accounts->Dispose();
  return code;
}

}  // namespace

// Restores the code in both the record and the field; the other values stay as entered. With no
// loaded code, neither is touched.
void CAccountForm::PutBackLoadedCode() {
  if (CAccount* account = Account()) {
    if (loadedCode[0] != 0) account->WCode(loadedCode);
  }
  if (loadedCode[0] != 0) SetTextString(kCode, loadedCode);
}

std::string CAccountForm::ChooseDept(const std::string& group) {
  // With either of these flags set no question is put. The empty answer makes After refuse the
  // save, as it does for every other empty answer.
  if (gDocGlobals && (gDocGlobals->kindFlags & (2 | 4))) return {};
  CSelection* links = CSelection::New(kLinkFile, "group departments");
  Str255 pgroup;
  StdToP(group, pgroup);
  links->Search(kSearchNew, CDeptSetLink::kGroup, kRelEqual, pgroup);
  std::string dept;
  if (links->RecordsInSelection() == 0) {
    StdAlert(2, kEmptyGroupAlert);
  } else {
    tChoiceRequest request;
    auto* link = new CDeptSetLink;
    link->IRecord(links);
    // The choice window works on links itself, and the answer is read from what it leaves there:
    // exactly one record is a choice, none or several give an empty department. The request
    // borrows the selection and the record, so both are disposed of here afterwards.
    request.selection = links;
    request.record = link;
    request.columnSet = kDeptColumnSet;
    request.singleChoice = 1;
    request.filterTab = kNoToolbarTab;
    ModalForm(new CEscapeList, kChooseDeptForm, &request, nullptr);
    if (links->RecordsInSelection() == 1) {
      links->FirstRecord();
      link->Read();
      Str255 chosen;
      link->RDept(chosen);
      dept = PToStd(chosen);
    }
    link->Dispose();
  }
  links->Dispose();
  return dept;
}

void CAccountForm::After() {
  CAccount* account = Account();
  // Nothing is saved on this path. A record that was not opened as an existing one but is no
  // longer new has already been written, so the other windows still need to hear of it.
  if (readOnly || !account) {
    if (mode != kExistingMode && account && !account->IsNew() && selection) NotifyRecordAdded(selection->RecordNumber(), record);
    SendClosingMessage();
    return;
  }
  auto refuse = [this] { valid = 0; };
  // 2. The extra categories against their validations.
  const tDoingWhat doing = mode == kNewRecordMode ? kDoingNew : mode == kDuplicateMode ? kDoingDuplicate : kDoingModify;
  for (int16_t item : {kCategory2, kCategory3, kCategory4})
    if (!CheckValidation(dynamic_cast<CXEditText*>(GetPane(item)), doing)) return refuse();
  // 3. The code, cleaned as a proposed code is: a paste or a script passes what typing stops.
  Str255 code;
  ReadCode(code);
  CleanAccountCode(code);
  // The cleaned code is shown, so an alert about it matches the field. "12-3" becomes "12_3": a
  // "-" divides account from department in ledger codes and "@" is a pattern sign, so neither may
  // stand in an account code.
  SetTextString(kCode, code);
  const bool existing = mode == kExistingMode;
  // MatchPStrings gives 0 for equal strings. An existing account with an unchanged code skips the
  // search for duplicates, which would find the account itself.
  const bool codeChanged = existing && MatchPStrings(code, loadedCode) != 0;
  if (code[0] == 0 || ((!existing || codeChanged) && AnyMatching(kAccountFile, CAccount::kCode, code))) {
    SetAlertParams(PToStd(code));
    StdAlert(2, kCodeUsedAlert);
    GoToField(kCode);
    return refuse();
  }
  // 4. The record takes the window's values.
  Str255 text;
  account->WCode(code);
  GetTextString(kAccountantCode, text, 9);
  account->WAltCode(text);
  GetTextString(kCategory2, text, 15);
  account->WCategory2(text);
  GetTextString(kCategory3, text, 15);
  account->WCategory3(text);
  GetTextString(kCategory4, text, 15);
  account->WCategory4(text);
  GetTextString(kBankNumber, text, 23);
  account->WBankAccountNum(text);
  GetTextString(kCashflow, text, 7);
  account->WCashflow(text);
  GetTextString(kCashforecast, text, 31);
  account->WCashforecast(text);
  account->SetFlags(kFlagHeader, IsSet(kHeader));
  // Stored the other way round from the box: checked clears the flag.
  account->SetFlags(kFlagNotDiscountable, !IsSet(kDiscountable));
  // Menu entries count from 1 and levels from 0, so entry 1 is level 0.
  account->WSecurityLevel(int16_t(SelectedMenuItem(kSecurity) - 1));
  account->WLongComment(GetFieldString(kComments));
  GetTextString(kDescription, text, 63);
  account->WDescription(text);
  StdToP(SelectedMenuItemStr(kPandL), text);
  account->WPandL(text);
  {
    const int16_t entry = SelectedMenuItem(kEBITDA);
    static constexpr const char* kCodes[] = {"", "", "", "D", "I", "T"};
    StdToP(entry >= 1 && entry <= 5 ? kCodes[entry] : "", text);
    account->WEBITDA(text);
  }
  // Both bank flags are cleared for an account that is not a bank account, whatever the boxes
  // show. The reconcile box is stored inverted.
  const bool bank = account->RSystem() == TwoLetterCode("BK");
  account->SetFlags(kFlagNotReconciled, bank && !IsSet(kReconcile));
  account->SetFlags(kFlagUnbanked, bank && IsSet(kUnbanked));
  account->SetFlags(kFlagJobRequired, IsSet(kJobRequired));
  StdToP(ChosenCode(kCategory), text);
  account->WCategory(text);
  StdToP(SelectedMenuItemStr(kTaxCode), text);
  account->WGstType(text);
  const int16_t colourEntry = SelectedMenuItem(kColour);
  // The first two entries mean no colour, so entry 3 is colour 1.
  account->WColour(colourEntry > 2 ? int16_t(colourEntry - 2) : 0);
  // 5. What changed.
  account->RCategory(text);
  // Compared as read back from the record, so the test is on the value that will be saved.
  categoryChanged = PToStd(text) != loadedCategory;
  // Type, system type and group are not copied above: the window puts them in the record as the
  // menus are used, and here they are just compared.
  typeChanged = account->RType() != loadedType || account->RSystem() != loadedSystem;
  account->RSet(text);
  const std::string group = PToStd(text);
  groupChanged = group != loadedGroup;
  securityChanged = account->RSecurityLevel() != loadedSecurity;
  account->RPandL(text);
  // True when an account that is not itself a PL account names itself as its P&L account;
  // SaveChanges then replaces the name with the first PL account.
  ownPandL = text[0] != 0 && MatchPStrings(text, code) == 0 && SelectedMenuItem(kType) != kEntryPL;
  // A move from EX to FA crosses between profit and loss and balance sheet; one from FA to CA does
  // not.
  typeClassChanged = IsBalanceSheetType(account->RType()) != IsBalanceSheetType(loadedType);
  std::string dept;
  // These checks apply to an account that may already have balances and uses. Those that look the
  // account up go by loadedCode, which the document still carries until SaveChanges has run.
  if (existing) {
    // 6. A code in use on an open entry screen keeps its code, group and level.
    if ((groupChanged || securityChanged || codeChanged) && CodeUsedInOpenRecord(kAccountFile, loadedCode, this)) {
      SimpleAlert("Can't change code", "The account has been used on an open transaction", 2);
      return refuse();
    }
    // 7. Joining a group: the department that takes the present balances.
    if (groupChanged && !group.empty()) {
      // Leaving a group asks nothing, and dept then goes on empty to the group update.
      SetAlertParams(PToStd(code));
      dept = ChooseDept(group);
      if (dept.empty()) {
        PutBackLoadedCode();
        return refuse();
      }
    }
    // 8. Between the classes only with every past year closed at zero.
    if (typeChanged && typeClassChanged && !LedgersClosedAtZero(loadedCode)) {
      StdAlert(2, kTypeClassAlert);
      PutBackLoadedCode();
      return refuse();
    }
    // 9. A linked account cannot become a bank account.
    if (account->RSystem() != loadedSystem && account->RSystem() == TwoLetterCode("BK") && IsLinked(loadedCode)) {
      SimpleAlert("Can't change this account to a bank account", "It is in use as a linked control account", 2);
      return refuse();
    }
  }
  // 10. Everything else together.
  std::string why, repairedPandL;
  // On failure the transaction is taken back, but the record in memory still holds the new code,
  // hence the restoring below.
  if (!SaveChanges(dept, &why, &repairedPandL)) {
    SimpleAlert("The account was not saved.", why.c_str(), 2);
    PutBackLoadedCode();
    return refuse();
  }
  gAccountDefaults.system = account->RSystem();
  gAccountDefaults.type = account->RType();
  account->RGstType(text);
  gAccountDefaults.taxCode = PToStd(text);
  account->RCategory(text);
  gAccountDefaults.category = PToStd(text);
  changed = 0;
  if (!repairedPandL.empty()) {
    SetAlertParams(repairedPandL);
    StdAlert(3, kPandLRepairedAlert);
  }
  const bool added = !existing;
  // Taken before the inherited After, so the notice below does not depend on the state that leaves
  // the selection in.
  const int32_t slot = selection ? selection->RecordNumber() : -1;
  // 11, 12.
  CForm::After();
  if (added && slot >= 0) NotifyRecordAdded(slot, record);
  SendClosingMessage();
}

bool CAccountForm::SaveChanges(const std::string& dept, std::string* why, std::string* repairedPandL) {
  CAccount* account = Account();
  const bool existing = mode == kExistingMode;
  Str255 code, text;
  account->RCode(code);
  StAbortableTransaction save(existing ? kChangedAccountKind : kNewAccountKind);
  // Lets each refusal hand on its reason, abort and return false in one statement.
  auto fail = [&](const std::string& reason) {
    if (why) *why = reason;
    save.Abort();
    return false;
  };
  try {
    // The account is written first, and the later steps read it again or carry its changes
    // further.
    account->Write();
    if (IsSet(kEditCheques) && account->RSystem() == TwoLetterCode("BK")) {
      // The record is read again for this update, so the cheque values are set after it; set
      // earlier, the read would replace them.
      account->ReadForPrivilegedUpdate();
      const int16_t printed = SelectedMenuItem(kPrintedDigits), manual = SelectedMenuItem(kManualDigits);
      // Entries 1 and 2 store 0 and entry 3 stores 1 digit.
      account->WPrintedChequeNumDigits(uint8_t(printed > 2 ? printed - 2 : 0));
      account->WManualChequeNumDigits(uint8_t(manual > 2 ? manual - 2 : 0));
      account->SetFlags(kFlagSharedCheques, IsSet(kShared));
      GetTextString(kPrintedCheque, text, 11);
      account->WPrintedChequeNumber(text);
      GetTextString(kManualCheque, text, 11);
      account->WManualChequeNumber(text);
      account->WriteCombined();
    }
    if (ownPandL) {
      const std::string first = FirstPandLAccount();
      // Read under lock before the change, as the account has been written since it was loaded. If
      // no PL account exists the name becomes blank, and After shows no notice.
      account->ReadWithLock();
      StdToP(first, text);
      account->WPandL(text);
      account->Write();
      if (repairedPandL) *repairedPandL = first;
    }
    std::string refusal;
    if (!existing) {
      // A Pascal string of length 0: a new account has no old code to pass.
      if (!UpdateLedgers(chgNewAccount, reinterpret_cast<const unsigned char*>("\x00"), code, &refusal))
        return fail(refusal);
    } else {
      // The code goes first, because the updates that follow find the ledgers by the new code.
      if (MatchPStrings(code, loadedCode) != 0 && !UpdateLedgers(chgAccountCode, loadedCode, code, &refusal))
        return fail(refusal);
      if (categoryChanged) {
        account->RCategory(text);
        if (!UpdateLedgers(chgAccountCategory, code, text, &refusal)) return fail(refusal);
      }
      if (groupChanged) {
        StdToP(dept, text);
        if (!UpdateLedgers(chgAccountGroup, code, text, &refusal)) return fail(refusal);
        NotifyFilesChanged({kAccountFile, kLedgerFile});
      }
      if (typeChanged) {
        const uint16_t type = account->RType(), system = account->RSystem();
        // Ledgers carry their own type and system type, so these must change with the account's.
        // For account "4000" the pattern is "4000-@"; returning true goes on to the next ledger.
        Str255 every;
        CopyPString(code, every);
        ConcatCtoPString(every, "-@");
        EachLedgerMatching(every, true, [&](CLedger& ledger) {
          ledger.WType(type);
          ledger.WSystem(system);
          ledger.Write();
          return true;
        });
        Str255 from, to;
        StdToP(TwoLetters(loadedType), from);
        StdToP(TwoLetters(type), to);
        gLog->Log(MakeFourCC("CATY"), code, from, to);
      }
      if (securityChanged) {
        if (!UpdateSecurityLevel(code, account->RSecurityLevel(), &refusal)) return fail(refusal);
        NotifyFilesChanged({kAccountFile, kTransactionFile, kDetailFile});
      }
    }
    // The plain ledger's classification, for an account without departments.
    const std::string chosenClass = ChosenCode(kClassification);
    account->RSet(text);
    // The group is tested before text is reused for the classification, which the lambda reads by
    // reference. For account "4000" the plain ledger is "4000-", with no department after the
    // dash.
    if (text[0] == 0 && chosenClass != loadedClass) {
      Str255 concat;
      CopyPString(code, concat);
      ConcatCtoPString(concat, "-");
      StdToP(chosenClass, text);
      EachLedgerMatching(concat, true, [&](CLedger& ledger) {
        ledger.WClass(text);
        ledger.Write();
        return false;  // the one plain ledger
      });
    }
  } catch (const DieException& failure) {
    // A write that fails throws and ends here, so it is taken back in the same way as a refusal.
    return fail(failure.what());
  }
  // Reached only when no step refused or threw; every earlier return goes through fail.
  save.Commit();
  return true;
}

// ---- installing ----

namespace {

// Opens the window on the account of the selection, modally.
void OpenAccountForm(CSelection* account) {
  // Does nothing without a selection, or before InstallAccountForm has registered the class.
  if (!account || !HasClassMaker(CAccountForm::kClass)) return;
  auto* form = new CAccountForm;
  // The window works on its own copy, so moving to the first record leaves the caller's position
  // alone. Form and record must share this copy, since After takes the slot number from it.
  auto* own = static_cast<CSelection*>(account->Copy());
  own->FirstRecord();
  form->selection = own;
  auto* record = new CAccount;
  record->IRecord(own);
  form->record = record;
  ModalForm(form, CAccountForm::kForm, own, nullptr);
}

}  // namespace

void InstallAccountForm() {
  RegisterClassMaker(CAccountForm::kClass, [] { return static_cast<CObject*>(new CAccountForm); });
  gTrnEntryHooks.openAccountForm = OpenAccountForm;
  // The hint is just stored here, for the next new account to pick up.
  gNavHooks.setAccountTypeHint = [](const std::string& type) { CAccountForm::typeHint = type; };
}
