// Pop-up menus built from records: a field of a selection, the bank accounts with their
// balances, the control accounts of a currency, the stock locations and the contact roles;
// the company's address on one line.
//
// Texts from records go into menus as items taken as they stand, so a ";" or "(" in a
// description never splits or dims an item; only the definitions the menus are documented
// to take (codes joined by ";") are read as menu syntax.
#include "lists/filters/recordmenus.h"

#include <algorithm>
#include <string>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/forms/xpopup.h"
#include "lists/filters/tablerecords.h"
#include "lists/stringlist.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/ledgers/ledger.h"
#include "model/business/names.h"
#include "model/ledgers/periods.h"
#include "model/records/record.h"
#include "platform/menu.h"
#include "schema/schema.h"

Str255 one_bank;
// Currency_Proc and BankSelectionToMenu both read this, so a window sets it before it builds a
// bank menu. The predicates take only the record, which is why what they look for is held in
// globals.
Str255 sBank_Currency;
int16_t sBank_Currency_Index = 0;

namespace {

constexpr tPrivilege kSeeBankBalancesPrivilege = 69;
constexpr tFmtIndex kBankBalanceFormat = 3;
constexpr int16_t kReconcileFlag = 1;  // the accounts reconciled keep it clear
constexpr int16_t kUnbankedFlag = 2;   // the unbanked accounts carry it
constexpr int16_t kListIDField = 4, kListItemField = 5;
constexpr char kStockLocationsListName[] = "Stock Locations";
constexpr char kNoRolesItem[] = "None Specified";

// Calls `each` with the field's text of every record of the record's selection, in order.
template <class Each>
void ForEachFieldText(CRecord* record, int16_t field, Each each) {
  CSelection* sel = record->Selection();
  if (sel == nullptr) return;
  for (int32_t i = 0; i < sel->RecordsInSelection(); ++i) {
    // A record that can't be read is passed over, so a menu or list built here can have fewer
    // entries than the selection has records.
    if (!record->ReadAtIndex(i)) continue;
    Str255 text;
    record->TryFetch(field, text);
    each(text);
  }
}

// The length bytes are compared first, so strings of different lengths are settled without a call;
// MatchPStrings answers 0 for a match.
bool SameIgnoringCase(ConstStringPtr a, ConstStringPtr b) { return a[0] == b[0] && MatchPStrings(a, b) == 0; }

// An empty currency field stands for the local currency, so only foreign accounts count as having
// their own.
bool HasOwnCurrency(CRecord* account) {
  Str255 currency;
  account->GetText(CAccount::kCurrency, currency);
  return currency[0] != 0;
}

bool HasFlag(CRecord* account, int16_t flag) { return (account->GetShort(CAccount::kFlags) & flag) != 0; }

bool CodeIsShown(CRecord* account) {
  Str255 code;
  account->GetText(CAccount::kCode, code);
  // The length is tested first because code[1] holds no character of an empty code. An empty code
  // counts as shown.
  return code[0] == 0 || code[1] != '~';
}

// Accounts of the system type; without `all`, header accounts (Flags below 0) and codes
// starting "~" are left out.
void SelectSystemAccounts(CSelection* sel, CRecord* account, uint16_t systemType, bool all) {
  sel->Search(kSearchNew, CAccount::kSystem, kRelEqual, int(systemType));
  if (all) return;
  // Each later search works on what the one before left: first the system type, then Flags of 0 or
  // more, then the code test. With `all` only the first is made.
  sel->Search(kSearchNarrow, CAccount::kFlags, kRelGreaterEqual, 0);
  sel->SearchGeneral(account, CodeIsShown, nullptr);
}

void SortByCode(CSelection* sel) { sel->SortByKey(sel->KeyNumber(CAccount::kCode), kAscending); }

// The balance of the account's own ledger (no department) this period; 0 without one.
double ThisPeriodBalance(ConstStringPtr code) {
  // The ledger is read through a selection and record of its own, so a caller stepping through
  // accounts keeps its place.
  TableRecords ledgers(kLedgerFile);
  Str255 concat;
  CopyPString(code, concat);
  // The key sought is the code followed by a dash with nothing after it: account "1100" is looked
  // up as "1100-", which a ledger with a department after the dash does not equal.
  ConcatCtoPString(concat, "-");
  ledgers.Selection()->SearchRaw(kSearchNew, CLedger::kConcat, kRelEqual, concat, nullptr);
  auto* ledger = dynamic_cast<CLedger*>(ledgers.Record());
  // The order matters: the cast may give null, and index 0 may be read only when the selection
  // holds a record. Any of the three failing answers a balance of 0.
  if (ledger == nullptr || ledgers.Selection()->RecordsInSelection() == 0 || !ledger->ReadAtIndex(0)) return 0;
  return ledger->RBalance(gPeriods.CurrentPeriod());
}

// The currency the control accounts are sought in; empty for the local one.
Str255 gControlCurrency;
// The currency sought reaches this predicate through gControlCurrency, which Serverside_ARAP_Menu
// sets before it searches.
bool InControlCurrency(CRecord* account) {
  Str255 currency;
  account->GetText(CAccount::kCurrency, currency);
  return SameIgnoringCase(currency, gControlCurrency);
}

std::string RolesText() {
  Str255 roles;
  gGlobals.Text(6, gtext::kContactRoles, roles);
  // Trailing semicolons are trimmed so that they add no empty items after the last role:
  // "Buyer;Seller;;" becomes "Buyer;Seller", and a text of semicolons alone becomes empty.
  std::string text = PToStd(roles);
  while (!text.empty() && text.back() == ';') text.pop_back();
  return text;
}

void AppendCapped(StringPtr out, std::string_view text) {
  // A P-string's length byte can't exceed 255, so text that doesn't fit is cut. With 250
  // characters in `out` there is room for 5: an 8-character text adds its first 5 and the length
  // becomes 255.
  const size_t room = 255 - out[0];
  text = text.substr(0, std::min(room, text.size()));
  std::copy(text.begin(), text.end(), out + 1 + out[0]);
  out[0] = static_cast<unsigned char>(out[0] + text.size());
}

}  // namespace

// --- Selections as menus and lists ---

void SelectionToMenu(CRecord* record, int16_t field, CPopup* popup) {
  platform::Menu* menu = popup->PGetMenuHandle();
  ForEachFieldText(record, field, [&](ConstStringPtr text) { menu->Append(PToStd(text)); });
  // The items went straight into the menu rather than through the pop-up, so the pop-up is synced
  // once after the last of them.
  popup->SyncNative();
}

std::string SelectionToMenuString(CRecord* record, int16_t field) {
  std::string menu;
  ForEachFieldText(record, field, [&](ConstStringPtr text) {
    if (!menu.empty()) menu += ';';
    menu += PToStd(text);
  });
  return menu;
}

CStringList* SelectionToList(CRecord* record, int16_t field) {
  auto* list = new CStringList;
  list->IStringList();
  AppendSelToList(list, record, field);
  return list;
}

void AppendSelToList(CStringList* list, CRecord* record, int16_t field) {
  ForEachFieldText(record, field, [&](ConstStringPtr text) { list->AddString(text); });
}

void UseSelectedStrings(CList* list, CSet* set) {
  // From the end, so that the positions still to test stay where they were.
  for (int32_t position = list->GetNumItems() - 1; position >= 0; --position) {
    if (set->Test(position)) continue;
    // Set positions count from 0 and list items from 1, so position 2 is item 3.
    CObject* item = list->NthItem(position + 1);
    // The item leaves the list before it is disposed of, so the list never holds a dead object.
    list->Remove(item);
    item->Dispose();
  }
}

void SelectUsedStrings(CStringList* all, CStringList* used, CSet* set) {
  set->SelectNone();
  for (int32_t n = 1; n <= used->Count(); ++n) {
    Str255 text;
    used->GetString(n, text);
    const int32_t position = all->FindString(text);
    // FindString counts from 1, so a string found at 3 selects position 2. The range test drops
    // strings that `all` lacks and positions beyond the set's extent.
    if (position >= 1 && position - 1 < set->Extent()) set->Select(position - 1);
  }
}

// --- Bank accounts ---

bool OneBank_Proc(CRecord* account) {
  Str255 code;
  account->GetText(CAccount::kCode, code);
  return SameIgnoringCase(code, one_bank);
}
bool UnBanked_Proc(CRecord* account) { return HasFlag(account, kUnbankedFlag) && !HasOwnCurrency(account); }
bool RealBank_Proc(CRecord* account) { return !HasFlag(account, kUnbankedFlag) && !HasOwnCurrency(account); }
bool AllCurrencies_Proc(CRecord* account) { return !HasFlag(account, kUnbankedFlag); }
bool AllCurrenciesAndUnbanked_Proc(CRecord*) { return true; }
bool Reconcile_Proc(CRecord* account) { return !HasFlag(account, kReconcileFlag); }
bool Currency_Proc(CRecord* account) {
  Str255 currency;
  account->GetText(CAccount::kCurrency, currency);
  return SameIgnoringCase(currency, sBank_Currency);
}
bool Currency_RealBank_Proc(CRecord* account) {
  return Currency_Proc(account) && !HasFlag(account, kUnbankedFlag);
}

void BankSelectionToMenu(CRecord* account, CPopup* popup) {
  CSelection* sel = account->Selection();
  if (sel == nullptr) return;
  platform::Menu* menu = popup->PGetMenuHandle();
  // The privilege is asked once for the whole menu; without it no ledger is looked up at all.
  const bool balances = Allowed(kSeeBankBalancesPrivilege);
  for (int32_t i = 0; i < sel->RecordsInSelection(); ++i) {
    if (!account->ReadAtIndex(i)) continue;
    Str255 code, description, currency;
    account->GetText(CAccount::kCode, code);
    account->GetText(CAccount::kDescription, description);
    account->GetText(CAccount::kCurrency, currency);
    std::string text = PToStd(code) + ": " + PToStd(description);
    if (balances) {
      Str255 amount;
      FormatCurrency(ThisPeriodBalance(code), currency, kBankBalanceFormat, amount);
      text += ": " + PToStd(amount);
    }
    // The item number comes from Append rather than from `i`, because skipped records and items
    // already in the menu put the two out of step.
    const int16_t item = menu->Append(text);
    // Each match overwrites the one before, so with several accounts in the currency the last one
    // listed is kept.
    if (SameIgnoringCase(currency, sBank_Currency)) sBank_Currency_Index = item;
  }
  popup->SyncNative();
}

CStringList* MakeBankMenuList(CPopup* popup, tBankPredicate predicate) {
  TableRecords accounts(kAccountFile);
  CSelection* sel = accounts.Selection();
  CRecord* account = accounts.Record();
  // A null predicate is replaced by a lambda without captures, which converts to the plain
  // function pointer that SearchGeneral is given.
  const tBankPredicate test = predicate != nullptr ? predicate : [](CRecord* a) { return !HasOwnCurrency(a); };
  const uint16_t bank = TwoLetterCode("BK");
  // An account asked for by its code is listed even when that code starts with "~", so the code
  // test is left out here; header accounts are still excluded on this first try.
  if (predicate == OneBank_Proc) {
    sel->Search(kSearchNew, CAccount::kSystem, kRelEqual, int(bank));
    sel->Search(kSearchNarrow, CAccount::kFlags, kRelGreaterEqual, 0);
  } else {
    SelectSystemAccounts(sel, account, bank, false);
  }
  sel->SearchGeneral(account, test, nullptr);
  // The second try starts a new search over the whole system type, headers and "~" codes included,
  // but still applies the predicate, so the menu can stay empty.
  if (sel->RecordsInSelection() == 0) {
    SelectSystemAccounts(sel, account, bank, true);
    sel->SearchGeneral(account, test, nullptr);
  }
  SortByCode(sel);
  BankSelectionToMenu(account, popup);
  // The codes are read from the same sorted selection that filled the menu, which keeps them in
  // step with its items. Sorting between the two calls would pair items with the wrong codes.
  CStringList* codes = SelectionToList(account, CAccount::kCode);
  Str255 preferred;
  gGlobals.Text(6, gtext::kPreferredBank, preferred);
  // List positions and menu items both count from 1, so a preferred code third in the list makes
  // item 3 the default in a pop-up that began empty. A code not found passes 0.
  popup->PSetDfltItem(int16_t(std::max<int32_t>(codes->FindString(preferred), 0)));
  return codes;
}

// --- Control accounts ---

std::string Serverside_ARAP_Menu(ConstStringPtr currency, uint16_t systemType) {
  TableRecords accounts(kAccountFile);
  CSelection* sel = accounts.Selection();
  CRecord* account = accounts.Record();
  // The currency is sought before the fallback, so that a usable account in another
  // currency never leaves this currency's pop-up empty.
  CopyPString(currency, gControlCurrency);
  SelectSystemAccounts(sel, account, systemType, false);
  sel->SearchGeneral(account, InControlCurrency, nullptr);
  // The fallback lets in headers and "~" codes but keeps the currency test, so accounts of another
  // currency are never offered.
  if (sel->RecordsInSelection() == 0) {
    SelectSystemAccounts(sel, account, systemType, true);
    sel->SearchGeneral(account, InControlCurrency, nullptr);
  }
  SortByCode(sel);
  return SelectionToMenuString(account, CAccount::kCode);
}

void Build_ARAP_Menus(ConstStringPtr currency, CPopup* receivables, CPopup* payables) {
  // The codes are appended as menu syntax, split at each ";". Items already in the pop-up are not
  // removed here, so a caller rebuilding a menu empties it first.
  receivables->PAppendMenu(Serverside_ARAP_Menu(currency, TwoLetterCode("AR")).c_str());
  payables->PAppendMenu(Serverside_ARAP_Menu(currency, TwoLetterCode("AP")).c_str());
}

// --- Stock locations ---

void BuildLocationMenu(platform::Menu* menu) {
  TableRecords lists(kListsFile);
  CSelection* sel = lists.Selection();
  Str255 name;
  StdToP(kStockLocationsListName, name);
  sel->SearchRaw(kSearchNew, kListIDField, kRelEqual, name, nullptr);
  // The sort comes after the search and before the walk, since ForEachFieldText follows the
  // selection's order.
  sel->SortByKey(sel->KeyNumber(kListItemField), kAscending);
  ForEachFieldText(lists.Record(), kListItemField, [&](ConstStringPtr item) {
    if (item[0] != 0) menu->Append(PToStd(item));
  });
}

// --- Contact roles ---

void BuildCheckedContactRolesPopup(CPopup* popup, int16_t mask) {
  // The items are added only to an empty pop-up; later calls just renew the first item's text and
  // the ticks.
  if (popup->PCountMItems() == 0) {
    Str255 head;
    // This makes two items, the heading and the separator "(-", so the roles start at item 3. The
    // loop below relies on that offset.
    StdToP(std::string(kNoRolesItem) + ";(-", head);
    popup->PAppendMenu(head);
    const std::string roles = RolesText();
    if (!roles.empty()) popup->PAppendMenu(roles.c_str());
  }
  Str255 names;
  GetContactRoleName(mask, names);
  if (names[0] == 0) StdToP(kNoRolesItem, names);
  popup->PSetItem(1, names);
  for (int16_t item = 3; item <= popup->PCountMItems(); ++item) {
    const int bit = item - 3;
    // Mask 5 has bits 0 and 2 set, which ticks items 3 and 5. The cast keeps a mask with its top
    // bit set from being sign-extended, and items past the sixteenth role stay unticked.
    popup->PCheckItem(item, bit < 16 && (uint16_t(mask) & (1u << bit)) != 0);
  }
}

void BuildContactRolesPopup(CPopup* popup) {
  // The roles are added alone, without heading, separator or ticks, so in a pop-up that began
  // empty role n is item n + 1, counting roles from 0.
  const std::string roles = RolesText();
  if (!roles.empty()) popup->PAppendMenu(roles.c_str());
}

// --- The company ---

void AddressString(StringPtr out, ConstStringPtr separator) {
  gGlobals.Text(7, gtext::kName, out);
  for (const tGlobalText& field : {gtext::kAddr1, gtext::kAddr2}) {
    Str255 line;
    gGlobals.Text(7, field, line);
    // An empty line is skipped together with its separator, so a missing second line leaves no
    // separator at the end.
    if (line[0] == 0) continue;
    AppendCapped(out, PToStd(separator));
    AppendCapped(out, PToStd(line));
  }
  Str255 phone;
  gGlobals.Text(7, gtext::kPhone, phone);
  // The phone is added only after some other text, so the result never starts with ". Ph. ".
  if (out[0] != 0 && phone[0] != 0) {
    AppendCapped(out, ". Ph. ");
    AppendCapped(out, PToStd(phone));
  }
}
