// The account window: one account of the chart created, duplicated or changed. The window
// edits the record; its save decides, in a fixed order, whether a change of code, type,
// department group or security level may be made, and then carries the change through the
// document with the ledger maintenance services, all in one database transaction that is
// taken back whole when any part refuses.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/rform.h"
#include "platform/mactypes.h"

class CAccount;
class CLedger;
class CPopup;

class CAccountForm : public CRForm {
 public:
  static constexpr int16_t kForm = 3114;
  static constexpr int16_t kClass = 0;
  enum : int16_t {
    kTabs = 1, kCode = 2, kDescription = 3, kType = 4, kSecurity = 5, kBankNumber = 6, kTaxCode = 7,
    kComments = 8, kCategory = 9, kCategory2 = 10, kCategory3 = 11, kCategory4 = 12, kGroup = 13,
    kColour = 14, kAccountantCode = 15, kPrintedCheque = 16, kPrintedDigits = 17, kManualCheque = 18,
    kManualDigits = 19, kPandL = 20, kOK = 23, kCancel = 24, kPrevious = 25, kNext = 26,
    kReconcile = 27, kUnbanked = 29, kChequeNote = 30, kJobRequired = 31, kBankType = 33,
    kBankNote = 34, kCurrency = 39, kShared = 42, kHeader = 43, kEditCheques = 44, kDiscountable = 45,
    kClassification = 46, kNoteButton = 47, kCashflow = 48, kCashforecast = 49, kEBITDA = 54,
  };
  // Type menu entries: 1 to 4 income and expense, 5 to 10 balance sheet, 11 a separator,
  // 12 to 17 the system types.
  enum : int16_t { kEntryPL = 12, kEntryGR = 13, kEntryGP = 14, kEntryAP = 15, kEntryAR = 16, kEntryBank = 17 };
  // Department group and classification menus: entry 1 none, 2 a separator.
  static constexpr int16_t kNoGroupEntry = 1;

  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  void Dispose() override;
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;
  void EnterTextField(int16_t item) override;
  bool ExitTextField(int16_t item) override;
  void ValidityCheck() override;
  void LoadHelpString(StringPtr text, int16_t list, int16_t item) override;
  void UpdateMenus() override;
  bool CodeUsedInRecord(int16_t table, ConstStringPtr code) override;
  void ButtonHighlighting(int16_t previous, int16_t next, int16_t ok) override;

  // The department group menu for the record as it stands (see the .cpp).
  void DoSetMenu();
  // The department of the group that takes an account's balances when it joins it: empty
  // when the document keeps no departments, the group has none, or not exactly one was
  // chosen.
  std::string ChooseDept(const std::string& group);

  CAccount* Account() const;
  bool CodeLocked() const { return codeLocked; }
  int16_t LoadedGroupEntry() const { return loadedGroupEntry; }

  // A system type the caller wants for the next new account ("" none); every load clears it.
  static std::string typeHint;

 private:
  // The type entry applied to the record and the items that follow from it; hitType: the
  // menu itself was hit (tab 2 shown for a bank account).
  void ApplyType(bool hitType);
  void ApplyGroup();
  void ShowTab(int16_t tab);
  bool IsBankEntry(int16_t entry) const;
  bool IsSystemEntry(int16_t entry) const { return entry >= kEntryPL; }
  // The header box was checked: its checks in order; false, the box unchecked and the tip
  // shown, at the first that fails.
  bool HeaderAllowed();
  void PadCheque(int16_t field, int16_t digitsMenu);
  bool FormatBankNumber();
  void ReadCode(StringPtr code);
  // The menu's selected entry's text, "" for entry 1.
  std::string ChosenCode(int16_t menu);
  void FillCodeMenu(int16_t menu, int16_t table, char prefix);
  void FillPandLMenu();
  CPopup* Popup(int16_t item);
  // The save's steps after the checks, in one transaction; false, nothing written, with
  // the reason in why. The P&L account given in place of the account's own goes to
  // repairedPandL.
  bool SaveChanges(const std::string& chosenDept, std::string* why, std::string* repairedPandL);
  void PutBackLoadedCode();

  Str255 loadedCode = {};
  uint16_t loadedType = 0;
  uint16_t loadedSystem = 0;
  int16_t loadedSecurity = 0;
  std::string loadedCategory;
  std::string loadedGroup;
  std::string loadedClass;
  int16_t loadedGroupEntry = kNoGroupEntry;
  bool codeLocked = false;
  bool badType = false;
  // What After noted of the change.
  bool categoryChanged = false, typeChanged = false, groupChanged = false, securityChanged = false;
  bool ownPandL = false;
  bool typeClassChanged = false;
};

// Whether a currency names the code as a linked account, or a product or job uses it as
// an account (exact matches).
bool IsLinked(ConstStringPtr code);
// Whether the ledger's balance at each past year end still held lies within ±0.0001.
bool AllClosingBalsAreZero(CLedger& ledger);
// Whether a code pattern ("code-@"), or failing that the plain code, matches one of the
// document's control, default and linked account settings.
bool IsGlobalControl(ConstStringPtr pattern);

// A proposed account code made usable: every "-", "@" and character below "!" becomes "_".
void CleanAccountCode(StringPtr code);

// The remembered defaults of the next new account: blank system type, IN and "G" at start.
struct AccountDefaults {
  uint16_t system = 0x2020;
  uint16_t type = 0x494E;  // "IN"
  std::string taxCode = "G";
  std::string category;
};
extern AccountDefaults gAccountDefaults;

// Registers the window with the class makers and fills the entry hooks that open it.
void InstallAccountForm();
