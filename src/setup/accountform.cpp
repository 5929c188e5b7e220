// The account window: building its menus, loading an account into it, and what each item
// does while the user edits. The save and its rules are in accountsave.cpp.
//
// The type menu maps to the record's Type and System: entries 1 to 10 are the plain types,
// 12 to 16 the system types with their base types, 17 a bank account whose base type comes
// from the bank layer's own menu. Documents of some kinds use entry 15 for the bank account.
#include "setup/accountform.h"

#include <cstring>
#include <iterator>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/country.h"
#include "foundation/core/fail.h"
#include "foundation/text/pstring.h"
#include "framework/forms/popupfillers.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "framework/views/window.h"
#include "lists/checks/codechecks.h"
#include "lists/validation/validation.h"
#include "model/document/docglobals.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/ledger.h"
#include "model/transactions/refnumbers.h"
#include "platform/alert.h"
#include "schema/schema.h"
#include "setup/accountchecks.h"
#include "setup/accounttypes.h"

// A two-letter system type for the next account window. Before reads it for a new record and
// clears it on each load that reaches that point, so it serves once.
std::string CAccountForm::typeHint;
// The type, system type and tax code a new account starts with when typeHint gives no usable
// system type.
AccountDefaults gAccountDefaults;

namespace {

// Items shown together with each tab, ended by 0.
constexpr int16_t kTabLayers[4][16] = {
    {45, 43, 7, 9, 10, 11, 12, 15, 32, 36, 37, 38, 14, 55, 56, 57},
    {44, 42, 6, 27, 29, 30, 33, 34, 35, 40, 16, 41, 17, 18, 19, 58},
    {8, 0},
    {48, 49, 50, 51, 52, 53, 0},
};
// Four rows, one for each tab. ShowTab checks a tab number against this before it is used as a
// row.
constexpr size_t kTabCount = std::size(kTabLayers);
// The items enabled only for a bank account, ended by 0.
constexpr int16_t kBankLayer[] = {44, 6, 27, 29, 30, 33, 34, 35, 40, 41, 58, 0};
// The cheque items, enabled only while cheque editing is on.
constexpr int16_t kChequeItems[] = {16, 18, 19, 17, 42};

// Entry limits, in characters.
struct FieldLimit {
  int16_t item;
  int16_t limit;
};
constexpr FieldLimit kLimits[] = {{2, 7},   {3, 63},  {6, 23},  {8, 1020}, {10, 15}, {11, 15}, {12, 15},
                                  {15, 9},  {16, 11}, {18, 11}, {48, 7},   {49, 31}};
// Code entry: upper case, blanks typed become "_", no leading blank, no "@" or "-" typed.
constexpr uint32_t kCodeEntryMode =
    kEditUpperCase | kEditNoLeadingSpace | kEditSpaceToUnderscore | kEditNoAt | kEditNoMinus;

// The account category labels of the document, after the product, name and job ones.
constexpr tGlobalText kAccountCategoryLabels[] = {{910, 12}, {922, 12}, {934, 12}};
// Used with a colon added when the document has no label of its own for the category.
constexpr const char* kCategoryFieldNames[] = {"Category2", "Category3", "Category4"};
constexpr int kStocktakeFlagSection = 4;
constexpr uint32_t kStocktakeFlagOffset = 159;
constexpr int16_t kEditAccountsPrivilege = 76;

// The EBITDA entries' codes; entry 2 is a separator.
constexpr const char* kEBITDACodes[] = {"", "", "D", "I", "T"};


// The mode flags of the open document.
uint8_t ModeFlags() { return gDocGlobals ? gDocGlobals->kindFlags : 0; }

}  // namespace

// ---- building ----

CAccount* CAccountForm::Account() const { return dynamic_cast<CAccount*>(record); }

// Null when the item is absent or is not a popup, so callers test the result before using it.
CPopup* CAccountForm::Popup(int16_t item) { return dynamic_cast<CPopup*>(GetPane(item)); }

// Makes sure the form works on an account. A selection passed as data is taken only if the form
// has none yet, and a record of another class is disposed of and replaced by a CAccount bound to
// the selection. With neither a record nor a selection there is no account, and Before then skips
// its loading.
bool CAccountForm::IForm(int16_t number, CObject* data, CBureaucrat* owner) {
  if (auto* given = dynamic_cast<CSelection*>(data); given && !selection) selection = given;
  if (record && !dynamic_cast<CAccount*>(record)) {
    record->Dispose();
    record = nullptr;
  }
  if (!record && selection) {
    record = new CAccount;
    record->IRecord(selection);
  }
  previousItem = kPrevious;
  nextItem = kNext;
  okItem = kOK;
  return CRForm::IForm(number, data, owner);
}

void CAccountForm::Dispose() { CRForm::Dispose(); }

// Rebuilds a menu from the codes that start with the prefix, keeping its first two entries. Stored
// codes carry the prefix as their first character and the menu shows them without it: with prefix
// X, a stored XNORTH of length 6 becomes NORTH of length 5.
void CAccountForm::FillCodeMenu(int16_t menu, int16_t table, char prefix) {
  CPopup* popup = Popup(menu);
  if (!popup) return;
  while (popup->PCountMItems() > 2) popup->PDelMenuItem(popup->PCountMItems());
  CSelection* codes = CSelection::New(table, "account window codes");
  const unsigned char pattern[] = {2, uint8_t(prefix), '@'};
  codes->Search(kSearchNew, CGeneral::kCode, kRelEqual, pattern);
  codes->SortByField(1, int(CGeneral::kCode), int(kAscending));
  for (codes->FirstRecord(); !codes->EndSelection(); codes->NextRecord()) {
    Str255 raw;
    codes->FetchField(CGeneral::kCode, raw, 9);
    // A code that is only the prefix would leave an empty entry.
    if (raw[0] < 2) continue;
    Str255 code;
    std::memcpy(code + 1, raw + 2, raw[0] - 1);
    code[0] = uint8_t(raw[0] - 1);
    // Added as a blank and then given its text. The Mac Menu Manager's AppendMenu reads marks such
    // as "/" and "(" as instructions, while its SetItem takes the text as it stands.
    popup->PAppendMenu(reinterpret_cast<const unsigned char*>("\x01 "));
    popup->PSetItem(popup->PCountMItems(), code);
  }
  codes->Dispose();
  popup->SyncNative();
}

// Lists the accounts of system type PL in code order, leaving out codes that begin with "~" and
// header accounts. Unlike the code menus it has no entry for "none": entry 1 is already an
// account, which is why ChosenCode treats this menu apart.
void CAccountForm::FillPandLMenu() {
  CPopup* popup = Popup(kPandL);
  if (!popup) return;
  popup->PDelAllItems();
  CSelection* accounts = CSelection::New(kAccountFile, "P&L accounts");
  accounts->Search(kSearchNew, CAccount::kSystem, kRelEqual, int(TwoLetterCode("PL")));
  accounts->SortByField(1, int(CAccount::kCode), int(kAscending));
  auto* account = new CAccount;
  account->IRecord(accounts);
  const unsigned char hidden[] = {2, '~', '@'};
  for (accounts->FirstRecord(); !accounts->EndSelection(); accounts->NextRecord()) {
    account->Read();
    Str255 code;
    account->RCode(code);
    // The header mark is the top bit of the flags, so the value read as a signed short is negative
    // when it is set. Before fills the header box by the same test.
    if (CompPStrings(code, hidden) == 0 || account->GetShort(CAccount::kFlags) < 0) continue;
    popup->PAppendMenu(reinterpret_cast<const unsigned char*>("\x01 "));
    popup->PSetItem(popup->PCountMItems(), code);
  }
  account->Dispose();
  accounts->Dispose();
  popup->SyncNative();
}

void CAccountForm::Setup(CObject* data) {
  CRForm::Setup(data);
  for (const FieldLimit& f : kLimits)
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(f.item))) field->SetLengthLimit(f.limit);
  // The entry rules are added to the mode bits the field already has, so those stay in force.
  if (auto* code = dynamic_cast<CXEditText*>(GetPane(kCode))) code->SetMode(code->GetMode() | kCodeEntryMode);
  for (size_t i = 0; i < std::size(kAccountCategoryLabels); ++i) {
    Str255 label;
    gGlobals.Text(6, kAccountCategoryLabels[i], label);
    // The labels are items 36 to 38. A blank document label falls back to the built-in name: for i
    // = 1, item 37 reads "Category3:".
    SetFieldString(int16_t(36 + i), label[0] ? PToStd(label) : std::string(kCategoryFieldNames[i]) + ":");
  }
  FillCodeMenu(kCategory, kGeneralFile, CGeneral::kCategoryPrefix);
  FillCodeMenu(kClassification, kGeneralFile, CGeneral::kClassificationPrefix);
  FillPandLMenu();
  // Hiding does not take these items out of use: Before still loads them, and ApplyGroup reads the
  // group menu to decide what the record holds.
  for (int16_t item : {kGroup, kPandL, kEBITDA, kJobRequired, kClassification, kSecurity, kCurrency}) HideItem(item);
  if (CPopup* tax = Popup(kTaxCode)) {
    tax->PDelAllItems();
    MakeTaxMenu(*tax, nullptr);
    tax->SyncNative();
  }
  if (gDocGlobals && gDocGlobals->gstProcessingSuppressed) HideItem(kTaxCode);
  if (CPopup* colour = Popup(kColour)) SetPopupColours(*colour, kAccountFile);
  // The tax control types take the document's tax name.
  if (CPopup* type = Popup(kType)) {
    for (int16_t entry : {kEntryGR, kEntryGP}) {
      Str255 text;
      type->PGetItem(entry, text);
      ReplaceGSTWithTaxName(text);
      type->PSetItem(entry, text);
    }
  }
  if (gLockPrimaryKeyCodes || readOnly)
    for (int16_t item : {kCode, kGroup, kCategory, kType}) DisableItem(item);
}

// ---- loading ----

std::string CAccountForm::ChosenCode(int16_t menu) {
  // Entry 1 of the category, classification and group menus means no choice and gives an empty
  // code. The P&L menu starts with a real account, so its entry 1 counts.
  const int16_t entry = SelectedMenuItem(menu);
  if (entry <= 1 && menu != kPandL) return {};
  return SelectedMenuItemStr(menu);
}

void CAccountForm::ReadCode(StringPtr code) {
  GetTextString(kCode, code, 7);
}

// Loads the record, gives a new one its defaults, fills the items from it, and then lets
// ApplyType, ApplyGroup and ValidityCheck settle which items are enabled. The order matters: the
// defaults must be in the record before the items are read from it, and the group menu must be
// built before its loaded entry is noted.
void CAccountForm::Before(CObject* data) {
  CAccount* account = Account();
  badType = false;
  if (!Allowed(kEditAccountsPrivilege) || DocIsReadOnly()) readOnly = 1;
  LoadRec();
  if (!account) {
    CRForm::Before(data);
    return;
  }
  // Kept for ApplyType, which compares the chosen type with what the record held on loading.
  loadedType = account->RType();
  loadedSystem = account->RSystem();
  const bool existing = mode == kExistingMode;
  Str255 code;
  if (!existing) {
    code[0] = 0;
    Str255 proposed;
    CopyPStringLL(gNewestAccount, proposed, 8);
    // A proposed code must obey the same rules as a typed one, so "A-1 B" becomes "A_1_B". It is
    // used only for an account made on the fly, and only if no account has it already; otherwise
    // the code starts blank.
    CleanAccountCode(proposed);
    if (gOTFAccount && proposed[0] != 0 && !AnyMatching(kAccountFile, CAccount::kCode, proposed))
      CopyPString(proposed, code);
    account->WCode(code);
    // A system type left in the defaults is not carried into a new account. They go back to a
    // plain EX account, so only typeHint can start a new record with a system type.
    if (gAccountDefaults.system != kBlankSystemType) {
      gAccountDefaults.system = kBlankSystemType;
      gAccountDefaults.type = TwoLetterCode("EX");
    }
  }
  account->RCode(loadedCode);
  // Blank for a new account, so ExitTextField has no code to exempt and refuses whichever typed
  // code is already on file.
  if (!existing) loadedCode[0] = 0;
  // The code of an existing account is locked while another open record uses it or the preferences
  // link to it. The lock also keeps the department group from being changed in ApplyType.
  codeLocked = existing && (CodeUsedInOpenRecord(kAccountFile, loadedCode, this) || IsLinkedPrefAcct(loadedCode));
  if (mode == kNewRecordMode) {
    // Packs the two letters with the first in the high byte: "BK" gives 0x424B. A hint of another
    // length gives 0, and the defaults are used instead.
    const uint16_t hint = typeHint.size() == 2 ? uint16_t((uint8_t(typeHint[0]) << 8) | uint8_t(typeHint[1])) : 0;
    if (hint != 0 && SystemAccountType(hint) != 0) {
      account->WSystem(hint);
      account->WType(SystemAccountType(hint));
    } else {
      account->WSystem(gAccountDefaults.system);
      account->WType(gAccountDefaults.type);
    }
    Str255 tax;
    StdToP(gAccountDefaults.taxCode, tax);
    account->WGstType(tax);
    account->WCategory(reinterpret_cast<const unsigned char*>("\x00"));
    // Read again, because the values taken before the defaults were written are out of date for a
    // new record.
    loadedType = account->RType();
    loadedSystem = account->RSystem();
  }
  typeHint.clear();

  if (window) window->SetTitleString(existing ? ("Account " + PToStd(loadedCode)).c_str() : "New Account");
  SetItemEnable(kCode, !readOnly && !codeLocked && !gLockPrimaryKeyCodes);
  Str255 text;
  SetTextString(kCode, existing ? loadedCode : code);
  account->RAltCode(text);
  SetTextString(kAccountantCode, text);
  account->RDescription(text);
  SetTextString(kDescription, text);
  loadedSecurity = account->RSecurityLevel();
  // Levels count from 0 and menu entries from 1, so level 2 is entry 3.
  SelectMenuItem(kSecurity, int16_t(loadedSecurity + 1));
  if (CPopup* security = Popup(kSecurity)) {
    const int16_t level = GetLoggedInUserSecurityLevel();
    // A user below level 5 cannot pick a level above their own: at level 2, entries 1 to 3 are
    // enabled and the rest disabled. From level 5 up, each entry is enabled.
    for (int16_t entry = 1; entry <= security->PCountMItems(); ++entry)
      level < 5 && entry > level + 1 ? security->PDisableItem(entry) : security->PEnableItem(entry);
  }
  // The classification of the account's plain ledger.
  loadedClass.clear();
  {
    // The plain ledger, the one without a department, is keyed by the code and a closing hyphen:
    // account 1200 has "1200-".
    Str255 concat;
    CopyPString(loadedCode, concat);
    ConcatCtoPString(concat, "-");
    CSelection* ledgers = CSelection::New(kLedgerFile, "plain ledger");
    if (existing) ledgers->Search(kSearchNew, CLedger::kConcat, kRelEqual, concat);
    else ledgers->ClearSelection();
    if (ledgers->RecordsInSelection() >= 1) {
      ledgers->FirstRecord();
      ledgers->FetchField(CLedger::kClassification, text, 8);
      CopyPStringLL(text, text, 8);
      loadedClass = PToStd(text);
    }
    ledgers->Dispose();
  }
  SelectMenuItemStr(kClassification, loadedClass);
  if (loadedClass.empty()) SelectMenuItem(kClassification, 1);
  SetCheck(kHeader, account->GetShort(CAccount::kFlags) < 0);
  account->RCategory2(text);
  SetTextString(kCategory2, text);
  account->RCategory3(text);
  SetTextString(kCategory3, text);
  account->RCategory4(text);
  SetTextString(kCategory4, text);
  account->RBankAccountNum(text);
  SetTextString(kBankNumber, text);
  SetFieldString(kComments, account->RLongComment());
  account->RPrintedChequeNumber(text);
  SetTextString(kPrintedCheque, text);
  account->RManualChequeNumber(text);
  SetTextString(kManualCheque, text);
  const uint8_t printedDigits = account->RPrintedChequeNumDigits(), manualDigits = account->RManualChequeNumDigits();
  // A digit count sits two entries further down the menu, so 6 digits select entry 8. Zero means
  // no fixed length and selects entry 1.
  SelectMenuItem(kPrintedDigits, printedDigits ? int16_t(printedDigits + 2) : 1);
  SelectMenuItem(kManualDigits, manualDigits ? int16_t(manualDigits + 2) : 1);
  SetCheck(kShared, account->TestFlags(kFlagSharedCheques));
  SetCheck(kJobRequired, account->TestFlags(kFlagJobRequired));
  account->RPandL(text);
  SelectMenuItemStr(kPandL, PToStd(text));
  account->REBITDA(text);
  // Entry 1 stands unless the stored code is found below, so an unknown code shows as none.
  SelectMenuItem(kEBITDA, 1);
  if (text[0] != 0)
    if (CPopup* ebitda = Popup(kEBITDA)) {
      ConcatCtoPString(text, "@");
      const int16_t entry = ebitda->FindItem(text);
      if (entry > 0) SelectMenuItem(kEBITDA, entry);
    }
  account->RCategory(text);
  loadedCategory = PToStd(text);
  if (text[0]) SelectMenuItemStr(kCategory, loadedCategory);
  else SelectMenuItem(kCategory, 1);
  const int16_t colour = account->RColour();
  // Colours are offset by two like the digit counts: colour 3 is entry 5, and no colour is entry
  // 1.
  SelectMenuItem(kColour, colour > 0 ? int16_t(colour + 2) : 1);
  account->RCashflow(text);
  SetTextString(kCashflow, text);
  account->RCashforecast(text);
  SetTextString(kCashforecast, text);
  account->RCurrency(text);
  if (text[0]) SelectMenuItemStr(kCurrency, PToStd(text));
  else SelectMenuItem(kCurrency, 1);

  account->RSet(text);
  loadedGroup = PToStd(text);
  DoSetMenu();
  // Noted only after DoSetMenu has built the menu and chosen the entry. ApplyGroup returns to it
  // when the user cancels the removal of the group.
  loadedGroupEntry = SelectedMenuItem(kGroup);
  if (IsSet(kHeader)) DisableItem(kGroup);
  account->RGstType(text);
  SelectMenuItemStr(kTaxCode, PToStd(text));

  const int16_t entry = TypeEntryOf(loadedType, loadedSystem);
  if (entry == 0) {
    // A type no entry stands for (a converted or imported document): shown, not changed.
    badType = true;
    readOnly = 1;
    if (CPopup* type = Popup(kType)) type->PSetDfltItem(0);
    // The type's two letters, high byte first, unpacked into a Pascal string of length 2.
    Str255 shown = {2, uint8_t(loadedType >> 8), uint8_t(loadedType)};
    DisplayCoachTip(GetPane(kType), "This account's type “" + PToStd(shown) +
                                        "” is not one the window offers: the account can only be viewed.");
  } else {
    SelectMenuItem(kType, entry);
    if (loadedSystem == TwoLetterCode("BK")) SelectMenuItem(kBankType, BankTypeEntry(loadedType));
  }
  const bool bank = loadedSystem == TwoLetterCode("BK");
  SetItemEnable(kReconcile, bank);
  SetItemEnable(kUnbanked, bank);
  // The record stores the exception: the flag set means not reconciled, so the box shows its
  // opposite. The discountable box below works the same way.
  SetCheck(kReconcile, bank && !account->TestFlags(kFlagNotReconciled));
  SetCheck(kUnbanked, bank && account->TestFlags(kFlagUnbanked));
  SetCheck(kDiscountable, !account->TestFlags(kFlagNotDiscountable));
  // An existing account with a system type cannot change its type; an existing plain one still
  // can, within the entries left enabled below.
  SetItemEnable(kType, !readOnly && !(existing && loadedSystem != kBlankSystemType) && !gLockPrimaryKeyCodes);
  if (CPopup* type = Popup(kType)) {
    const uint8_t flags = ModeFlags();
    const bool fresh = mode != kExistingMode;
    // With neither bit set, the PL, GR and GP entries are offered only while the account is new,
    // and bit 8 puts AP and AR under the same rule. With either bit set, PL is never offered, GR
    // and GP are, and bit 4 takes away AP and AR.
    if ((flags & (2 | 4)) == 0) {
      for (int16_t e : {kEntryPL, kEntryGR, kEntryGP}) fresh ? type->PEnableItem(e) : type->PDisableItem(e);
      if (flags & 8)
        for (int16_t e : {kEntryAP, kEntryAR}) fresh ? type->PEnableItem(e) : type->PDisableItem(e);
    } else {
      type->PDisableItem(kEntryPL);
      type->PEnableItem(kEntryGR);
      type->PEnableItem(kEntryGP);
      if (flags & 4)
        for (int16_t e : {kEntryAP, kEntryAR}) type->PDisableItem(e);
    }
  }
  // ApplyType writes the chosen entry's Type and System into the record. With a type that no entry
  // stands for, it must be passed over or the stored values would be lost, so only the tab is
  // shown.
  if (!badType) ApplyType(false);
  else ShowTab(int16_t(SelectedTab(kTabs) > 0 ? SelectedTab(kTabs) : 1));
  // Zero tells ValidityCheck that this is a fresh load, so it sets up the items that depend on the
  // type.
  lastHitItem = 0;
  CRForm::Before(data);
  // A new account counts as changed from the start, even before the user touches an item.
  changed = mode != kExistingMode ? 1 : 0;
  ValidityCheck();
}

// ---- the department group menu ----

void CAccountForm::DoSetMenu() {
  // An account that already has a group gets that group alone as entry 3, so the menu offers
  // keeping or removing it but not swapping it. Without a group, a plain account is offered the
  // groups on file, and a system account keeps only the first two entries. The record's System
  // must be up to date before this runs.
  CPopup* popup = Popup(kGroup);
  CAccount* account = Account();
  if (!popup || !account) return;
  Str255 group;
  account->RSet(group);
  while (popup->PCountMItems() > 2) popup->PDelMenuItem(popup->PCountMItems());
  const bool system = account->RSystem() != kBlankSystemType;
  if (group[0] != 0) {
    popup->PAppendMenu(reinterpret_cast<const unsigned char*>("\x01 "));
    popup->PSetItem(3, group);
    popup->PSetDfltItem(3);
    DisableItem(kClassification);
  } else {
    if (!system) {
      popup->SyncNative();
      FillCodeMenu(kGroup, kGeneralFile, CGeneral::kGroupPrefix);
    }
    popup->PSetDfltItem(1);
    EnableItem(kClassification);
  }
  popup->SyncNative();
}

// ---- items ----

bool CAccountForm::IsBankEntry(int16_t entry) const {
  return entry == kEntryBank || (entry == kEntryAP && (ModeFlags() & 2));
}

void CAccountForm::ShowTab(int16_t tab) {
  if (tab < 1 || size_t(tab) > kTabCount) tab = 1;
  // Each row is walked in full and zeros are skipped, rather than stopping at the first zero: the
  // first two rows fill all sixteen places and have no closing 0.
  for (size_t t = 0; t < kTabCount; ++t)
    for (int16_t item : kTabLayers[t])
      if (item) SetItemVisibility(item, size_t(tab) == t + 1);
  // The cheque note is for accounts that already have numbers.
  SetItemVisibility(kChequeNote, tab == 2 && mode == kExistingMode);
  const bool bank = IsBankEntry(SelectedMenuItem(kType));
  if (tab == 2 && bank) HideItem(kBankNote);
  // The pass above may have shown the tax code again, so what Setup hid is hidden once more.
  if (tab == 1 && gDocGlobals && gDocGlobals->gstProcessingSuppressed) HideItem(kTaxCode);
}

// Puts the chosen type into the record at once and then adjusts the items that depend on it. It
// also runs on loading and on each tab change, so it must do no harm when the type has not
// changed. hitType is true only when the user picked the type itself.
void CAccountForm::ApplyType(bool hitType) {
  CAccount* account = Account();
  if (!account) return;
  const int16_t entry = SelectedMenuItem(kType);
  // Read before store overwrites the system type; it tells a change to a bank account from a
  // repeated run.
  const bool wasBank = account->RSystem() == TwoLetterCode("BK");
  // A system account kept as it was loaded keeps its stored Type when that stands for the
  // same base type: older documents store the system code there.
  auto store = [&](uint16_t type, uint16_t system) {
    // An account loaded with Type and System both "BK" keeps "BK" as its Type while the chosen
    // bank type is the base type "BK" stands for. Choosing a different bank type replaces it.
    if (system != kBlankSystemType && system == loadedSystem && type == BaseTypeOf(loadedType)) type = loadedType;
    account->WType(type);
    account->WSystem(system);
  };
  if (IsBankEntry(entry)) {
    store(BankBaseType(SelectedMenuItem(kBankType)), TwoLetterCode("BK"));
    if (hitType) SelectTab(kTabs, 2);
    SetLayerEnabling(kBankLayer, !readOnly);
    // The bank items open up as a group, but the cheque items also need the cheque editing box
    // ticked.
    const bool cheques = IsSet(kEditCheques) && !readOnly;
    for (int16_t item : kChequeItems) SetItemEnable(item, cheques);
    // Only on turning into a bank account. Done on each run, this would wipe the user's ticks
    // whenever the tab changed.
    if (!wasBank) {
      SetCheck(kReconcile, true);
      SetCheck(kUnbanked, false);
    }
    DisableItem(kJobRequired);
    SetCheck(kJobRequired, false);
  } else {
    const tTypeEntry* stores = TypeEntryStores(entry);
    // Only the entries the menu holds come here; anything else is the program's fault.
    if (!stores) QS_FAIL("bad acct type");
    store(stores->type, stores->system);
    SetLayerEnabling(kBankLayer, false);
    for (int16_t item : kChequeItems) DisableItem(item);
    const bool stocktake = gGlobals.Byte(kStocktakeFlagSection, kStocktakeFlagOffset) != 0;
    if (stores->system == kBlankSystemType && stocktake) {
      EnableItem(kJobRequired);
    } else {
      DisableItem(kJobRequired);
      // Cleared as well as disabled, so a tick made under a plain type does not stay behind on a
      // type that cannot have it.
      SetCheck(kJobRequired, false);
    }
  }
  // Needs the System that store has just written. It rebuilds the group menu and selects its
  // entry, which the steps below and ApplyGroup at the end then work from.
  DoSetMenu();
  const bool system = account->RSystem() != kBlankSystemType;
  if (system) {
    SelectMenuItem(kGroup, kNoGroupEntry);
    EnableItem(kClassification);
    DisableItem(kGroup);
  } else {
    SetItemEnable(kGroup, !readOnly && !codeLocked && !gLockPrimaryKeyCodes && !IsSet(kHeader));
  }
  ShowTab(int16_t(SelectedTab(kTabs)));
  ApplyGroup();
}

// Brings the record's group in line with the menu. No choice clears the group, removing the group
// of an existing account is confirmed first, and a group without any linked department is turned
// down. While a group stands, the header box and the classification are disabled.
void CAccountForm::ApplyGroup() {
  CAccount* account = Account();
  if (!account) return;
  int16_t entry = SelectedMenuItem(kGroup);
  if (entry == kNoGroupEntry) {
    // There is nothing to confirm when the account had no group on loading or is not an existing
    // one.
    if (loadedGroupEntry == kNoGroupEntry || mode != kExistingMode || loadedGroup.empty()) {
      account->WSet(reinterpret_cast<const unsigned char*>("\x00"));
      EnableItem(kHeader);
      EnableItem(kClassification);
      return;
    }
    const int16_t answer = SimpleAlert("Are you sure you want to undepartmentalise this account?",
                                       "Departmental balances for the account will be merged.", 2, nullptr,
                                       "Undepartmentalise", "Cancel");
    if (answer == 1) {
      DisableItem(kType);
      account->WSet(reinterpret_cast<const unsigned char*>("\x00"));
      EnableItem(kHeader);
      EnableItem(kClassification);
      return;
    }
    // After Cancel the loaded group is selected again and handled below like any chosen group.
    SelectMenuItem(kGroup, loadedGroupEntry);
    entry = loadedGroupEntry;
  }
  DisableItem(kHeader);
  DisableItem(kClassification);
  Str255 group;
  StdToP(SelectedMenuItemStr(kGroup), group);
  Str255 pattern;
  CopyPString(group, pattern);
  // A group needs at least one link record. Without one, the alert is shown, the menu returns to
  // no group and the record's group is cleared.
  if (!AnyMatching(kLinkFile, CDeptSetLink::kGroup, group)) {
    StdAlert(2, 76);
    SelectMenuItem(kGroup, kNoGroupEntry);
    account->WSet(reinterpret_cast<const unsigned char*>("\x00"));
    EnableItem(kHeader);
    EnableItem(kClassification);
    return;
  }
  account->WSet(group);
}

void CAccountForm::PadCheque(int16_t field, int16_t digitsMenu) {
  const int16_t entry = SelectedMenuItem(digitsMenu);
  // Entries 1 and 2 set no length, so the number stays as typed.
  if (entry < 3) return;
  Str255 number;
  GetTextString(field, number, 11);
  FormatReferenceNumber(number, entry);
  SetTextString(field, number);
  if (IsSet(kShared)) SetTextString(field == kPrintedCheque ? kManualCheque : kPrintedCheque, number);
}

// True means the field may be left. A blank number or an account in another currency is not held
// to the country's format. On false the text stays as the user typed it.
bool CAccountForm::FormatBankNumber() {
  if (SelectedMenuItem(kCurrency) > 1) return true;
  Str255 number;
  GetTextString(kBankNumber, number, 23);
  if (number[0] == 0) return true;
  const tConform rule = CountryBankAcctIn(gCountryCode);
  if (!FormatBankAccountStr(number, rule, nullptr)) return false;
  SetTextString(kBankNumber, number);
  return true;
}

// Tests the code as it stands in the field, with the system type ApplyType last wrote to the
// record. A refusal takes the tick off again and gives its reason at the box.
bool CAccountForm::HeaderAllowed() {
  CAccount* account = Account();
  Str255 code;
  ReadCode(code);
  const std::string refusal = HeaderAccountRefusal(code, account ? account->RSystem() : kBlankSystemType);
  if (refusal.empty()) return true;
  SetCheck(kHeader, false);
  DisplayCoachTip(GetPane(kHeader), refusal);
  return false;
}

void CAccountForm::ItemHit(int16_t item) {
  CRForm::ItemHit(item);
  switch (item) {
    case kOK: OKRecord(); return;  // the window may be gone
    case kPrevious: PreviousRecord(); return;
    case kNext: NextRecord(); return;
    default: break;
  }
  changed = 1;
  switch (item) {
    case kTabs:
      ShowTab(int16_t(SelectedTab(kTabs)));
      if (!badType) ApplyType(false);
      break;
    case kType:
    case kBankType:
    case kEditCheques:
      if (!badType) ApplyType(item == kType);
      break;
    case kGroup:
      ApplyGroup();
      break;
    case kCategory2:
    case kCategory3:
    case kCategory4:
      AutoFillCustom(dynamic_cast<CXEditText*>(GetPane(item)));
      break;
    case kPrintedCheque:
    case kManualCheque:
      if (IsSet(kShared)) {
        Str255 number;
        GetTextString(item, number, 11);
        SetTextString(item == kPrintedCheque ? kManualCheque : kPrintedCheque, number);
      }
      break;
    case kPrintedDigits:
    case kManualDigits:
      // The other menu is set first; PadCheque then pads this number and copies the result to the
      // other field, so both numbers and both lengths agree.
      if (IsSet(kShared)) SelectMenuItem(item == kPrintedDigits ? kManualDigits : kPrintedDigits, SelectedMenuItem(item));
      PadCheque(item == kPrintedDigits ? kPrintedCheque : kManualCheque, item);
      break;
    case kShared:
      // Ticking makes the printed cheque's length and number the shared ones and overwrites the
      // manual ones. Unticking leaves both as they are.
      if (IsSet(kShared)) {
        SelectMenuItem(kManualDigits, SelectedMenuItem(kPrintedDigits));
        Str255 number;
        GetTextString(kPrintedCheque, number, 11);
        SetTextString(kManualCheque, number);
      }
      break;
    case kHeader:
      // A refused tick has already been cleared by HeaderAllowed, so control falls to the second
      // test, which finds the box unticked and opens the group menu again for a plain, editable
      // account.
      if (IsSet(kHeader) && HeaderAllowed()) DisableItem(kGroup);
      else if (!IsSet(kHeader) && Account() && Account()->RSystem() == kBlankSystemType && !readOnly && !codeLocked)
        EnableItem(kGroup);
      break;
    case kNoteButton:
      DoCommand(kNewStickyNoteCommand);
      break;
    default:
      break;
  }
  ValidityCheck();
}

void CAccountForm::EnterTextField(int16_t item) {
  CRForm::EnterTextField(item);
  if (item == kBankNumber) ShowItemBalloon(kBankNumber);
}

// A failed check returns false before the base class runs its own exit. Cheque numbers are never
// refused, only padded to their length.
bool CAccountForm::ExitTextField(int16_t item) {
  switch (item) {
    case kBankNumber:
      if (!FormatBankNumber()) {
        platform::Beep();
        return false;
      }
      break;
    case kCategory2:
    case kCategory3:
    case kCategory4: {
      auto* field = dynamic_cast<CXEditText*>(GetPane(item));
      if (field && field->IsChanged() && !CustomValidate(field, 0)) return false;
      break;
    }
    case kPrintedCheque:
      PadCheque(kPrintedCheque, kPrintedDigits);
      break;
    case kManualCheque:
      PadCheque(kManualCheque, kManualDigits);
      break;
    case kCode: {
      Str255 code;
      ReadCode(code);
      // The account's own loaded code is let through; without that test an existing account would
      // be refused as a duplicate of itself.
      if (code[0] != 0 && MatchPStrings(code, loadedCode) != 0 &&
          AnyMatching(kAccountFile, CAccount::kCode, code)) {
        SetAlertParams(PToStd(code));
        StdAlert(2, 6);
        return false;
      }
      break;
    }
    default:
      break;
  }
  return CRForm::ExitTextField(item);
}

void CAccountForm::ValidityCheck() {
  CForm::ValidityCheck();
  const int16_t entry = SelectedMenuItem(kType);
  // The items that depend on the type are set again only after a load, a tab change or a new type,
  // so a hit on another item does not disturb them.
  if (lastHitItem == 0 || lastHitItem == kTabs || lastHitItem == kType) {
    if (IsSystemEntry(entry)) {
      SelectMenuItem(kGroup, kNoGroupEntry);
      SelectMenuItemStr(kTaxCode, "*");
      DisableItem(kTaxCode);
      EnableItem(kClassification);
      DisableItem(kPandL);
      DisableItem(kEBITDA);
    } else if (entry >= 1 && entry <= 4) {
      for (int16_t item : {kPandL, kEBITDA, kTaxCode}) EnableItem(item);
    } else if (entry >= 5) {
      EnableItem(kTaxCode);
      DisableItem(kPandL);
      DisableItem(kEBITDA);
    }
  }
  Str255 code;
  ReadCode(code);
  // A code that is not blank is the only condition set here; duplicates are caught when the code
  // field is left.
  valid = code[0] != 0;
  ButtonHighlighting(kPrevious, kNext, kOK);
}

// An account made on the fly stands alone, so only OK is available and it is the default.
// Otherwise Next is the default while more records follow. A form without a selection counts as
// being at the first record.
void CAccountForm::ButtonHighlighting(int16_t previous, int16_t next, int16_t ok) {
  const bool onTheFly = gOTFAccount;
  const bool first = !selection || selection->IsFirstRecord();
  SetItemEnable(ok, valid);
  SetItemEnable(next, valid && moreRecords && !onTheFly);
  SetItemEnable(previous, valid && mode == kExistingMode && !first && !onTheFly);
  ChangeDefaultButton(onTheFly || !moreRecords ? ok : next);
}

void CAccountForm::LoadHelpString(StringPtr help, int16_t item, int16_t part) {
  if (SelectedMenuItem(kCurrency) <= 1) return CRForm::LoadHelpString(help, item, part);
  help[0] = 0;
  ConstStringPtr shape = CountryBankFormat0(gCountryCode);
  if (item != kBankNumber || shape[0] == 0) return;
  StdToP("In the form " + PToStd(shape) +
             "!Type your actual bank account number here. Hyphens must separate the fields. This number is used "
             "for electronic banking.",
         help);
}

void CAccountForm::UpdateMenus() {
  CRForm::UpdateMenus();
}

// Answers mostly from the menus as they stand now, so a choice not yet saved already counts as a
// use. A read-only window or one without a record uses nothing.
bool CAccountForm::CodeUsedInRecord(int16_t table, ConstStringPtr code) {
  if (readOnly || !record) return false;
  Str255 own;
  switch (table) {
    case kAccountFile: {
      // The P&L choice counts only for entries below 5, matching the types ValidityCheck enables
      // it for; the menu can hold a selection under other types too.
      if (SelectedMenuItem(kType) < 5) {
        Str255 pandl;
        StdToP(SelectedMenuItemStr(kPandL), pandl);
        if (pandl[0] && MatchPStrings(pandl, code) == 0) return true;
      }
      Account()->RCode(own);
      return MatchPStrings(own, code) == 0;
    }
    case kGeneralFile:
      for (int16_t menu : {kCategory, kGroup, kClassification}) {
        // ChosenCode turns the "none" entry into an empty string, so its wording is never taken
        // for a code.
        const std::string chosen = ChosenCode(menu);
        StdToP(chosen, own);
        if (!chosen.empty() && MatchPStrings(own, code) == 0) return true;
      }
      return false;
    case kTaxRateFile:
      StdToP(SelectedMenuItemStr(kTaxCode), own);
      return MatchPStrings(own, code) == 0;
    case kOffLedgerFile:
      StdToP(SelectedMenuItemStr(kCurrency), own);
      return MatchPStrings(own, code) == 0;
    default:
      return false;
  }
}
