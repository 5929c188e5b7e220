// The entry window's item hits: completion while typing in the code fields, the entry
// items and their enabling, the buttons, icons and drill-downs, the Hold / deposit / post
// toggle / process-mode interlock, the faces of the OK and Next buttons, the margins, the
// auto-split of a typed amount and the drop-ship address. The form also hits numbers that
// are not items of its template to run shared parts of this: 888 the Hold logic without
// the privilege test, 994 the line buttons' enabling, 999 the OK and Next faces, 47 the
// margins of the whole transaction.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/document/docfile.h"
#include "app/document/sessionstate.h"
#include "app/shell/appcommands.h"
#include "app/shell/commandstrings.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/core/application.h"
#include "framework/forms/formicon.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/forms/smalldialogs.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/xbutton.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xstatictext.h"
#include "framework/forms/xtabs.h"
#include "framework/views/control.h"
#include "framework/views/picture.h"
#include "lists/checks/checksupport.h"
#include "lists/complete/autocomplete.h"
#include "lists/complete/autofill.h"
#include "lists/grid/edlist.h"
#include "lists/notes/stickynote.h"
#include "lists/panes/xiconpane.h"
#include "lists/stringlist.h"
#include "lists/validation/validation.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/transactions/detail.h"
#include "model/ledgers/ledger.h"
#include "model/business/names.h"
#include "model/ledgers/periods.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "schema/schema.h"
#include "transactions/entry/trndetails.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/entry/recursetup.h"
#include "posting/reminders/recurring.h"
#include "transactions/entry/trnform.h"
#include "transactions/list/transsettings.h"

namespace {

using namespace trnitem;

// Pseudo items the form hits itself.
constexpr int16_t kHoldHit = 888, kHitToolsHit = 994, kHitButtonsHit = 999;
// Hits 47 and 50 are also the numbers of panes in their own groups, so the same constant both
// starts the calculation and is shown or hidden by it.
constexpr int16_t kTotalMargins = 47, kLineMargins = 50;
// Margin panes: the whole transaction's, the current line's, the item layout's marks.
constexpr int16_t kLineLabel = 39, kTotalLabel = 45, kCost = 46, kLineMarginPct = 48, kLineProfit = 49,
                  kProfit = 51, kMarginPct = 52, kMarginEnd = 53;
constexpr int16_t kItemMarks[] = {121, 122, 123};
// Hit 60 distributes the amount at once. Item 61 is a check box: setting it distributes straight
// away, and while it is set each hit on the gross field during invoice payment runs 60 again.
constexpr int16_t kHitDistribute = 60, kHitAutoDistribute = 61;
constexpr int16_t kOpenDescription = 99, kDropShip = 111;
// Hits that leave the record as it was.
constexpr int16_t kQuietHits[] = {kTabs, kOK, kPrevious, kNext, kTotalMargins, kPost, kPrint, kHitToolsHit, kHitButtonsHit};

// One privilege, kHitOverridePricing, guards both the Hold box and the terms button, so a change
// to its number affects both.
constexpr tPrivilege kPayInvoices = 54, kProcessOrders = 51, kViewNames = 101, kHitOverridePricing = 111,
                     kSeeMargins = 123;
constexpr int16_t kNameFormClass = 4, kNameForm = 19833, kHitProductFormClass = 9, kHitProductForm = 19699;
constexpr int16_t kDropShipColumns = 982;
constexpr int32_t kMaxLines = 9999;
// The smallest difference in an amount that counts as a change. Smaller ones are floating-point
// noise, and rewriting the fields for them would serve nothing.
constexpr double kHitMoved = 0.0001;
constexpr int32_t kHitHasScanFlag = fTrans_HasScan;
constexpr int16_t kUntaxedAccountFlag = 0x20;
constexpr uint16_t kDiscountableLine = fDetail_discountable;
constexpr int16_t kRedColour = 2;
constexpr char kHitCashTabs[] = "By Account;By Item";
constexpr char kForeignBankTip[] =
    "You will be asked for a clearing account and an amount for this bank account when you OK the transaction.";

// Null when the item is missing or is some other kind of pane. Layouts differ, so callers test the
// result before using it.
CXEditText* Field(CForm& form, int16_t item) { return dynamic_cast<CXEditText*>(form.GetPane(item)); }

// A missing icon reads as state 0, the same as a toggle that is off, so a form without the pane
// needs no special case.
int16_t HitsIconState(CForm& form, int16_t item) {
  auto* icon = dynamic_cast<MFormIcon*>(form.GetPane(item));
  return icon ? icon->IconState() : 0;
}

void HitsSetIconState(CForm& form, int16_t item, int16_t state) {
  if (auto* icon = dynamic_cast<MFormIcon*>(form.GetPane(item))) icon->SetIconState(state);
}

// Returns early when the colour is already right, which spares a redraw each time the margins are
// worked out again.
void SetColour(CForm& form, int16_t item, int16_t colour) {
  auto* text = dynamic_cast<CXStaticText*>(form.GetPane(item));
  if (!text || text->colourIndex == colour) return;
  text->colourIndex = colour;
  text->Refresh();
}

void HitsShowItems(CForm& form, std::initializer_list<int16_t> items, bool on) {
  for (int16_t item : items) form.SetItemVisibility(item, on);
}

// The field with the keyboard lets go of it when it is this window's; false when it refuses.
bool FieldLetsGo(CForm& form) {
  // No field with the keyboard, or one belonging to another window, counts as having let go, since
  // there is nothing here to hold the caller back.
  if (!gEditText || !gEditText->WorksUnder(&form)) return true;
  auto* field = dynamic_cast<MFormField*>(gEditText);
  // A text pane that is not a form field has no exit check to run and passes. Otherwise the
  // field's own ExitField decides, and callers must stop on false.
  return !field || field->ExitField();
}

// The shell's privilege test (the command hooks' when set).
bool Permits(tPrivilege privilege) {
  return gAppCommandHooks.allowed ? gAppCommandHooks.allowed(privilege, false) : Allowed(privilege, false);
}

// The length test comes first and keeps the index into b in range. The casts to unsigned char
// matter because tolower is undefined for negative char values, which accented letters can be.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t n = 0; n < a.size(); ++n)
    if (std::tolower(static_cast<unsigned char>(a[n])) != std::tolower(static_cast<unsigned char>(b[n]))) return false;
  return true;
}

// The records of the table whose field equals the text (at most limit characters), as a
// selection of their own; the caller disposes of it.
CSelection* RecordsWithCode(int16_t table, int16_t field, const std::string& code, size_t limit) {
  // Null means the selection could not be made, which differs from an empty selection. Callers
  // check for null before asking for a count.
  CSelection* found = CSelection::New(table, "trnhits");
  if (!found) return nullptr;
  Str255 text;
  StdToP(code.substr(0, limit), text);
  // A blank code is answered with an empty selection and no search, so it matches nothing whatever
  // the table holds in that field.
  if (text[0] == 0) {
    found->ClearSelection();
    return found;
  }
  found->Search(kSearchNew, field, kRelEqual, text);
  return found;
}

// For callers that need only the number: the selection is disposed of here. A selection that could
// not be made counts as 0, like a code that is not found.
int32_t CountWithCode(int16_t table, int16_t field, const std::string& code, size_t limit) {
  CSelection* found = RecordsWithCode(table, field, code, limit);
  if (!found) return 0;
  const int32_t count = found->RecordsInSelection();
  found->Dispose();
  return count;
}

// The records of a table whose field equals a code, the first of them read; the
// selection and record go with it.
template <typename Record>
class FoundRecords {
 public:
  // Builds the selection first, then the record bound to it. With no match no record is made, so
  // record is null exactly when count is zero or less, until Release is called.
  FoundRecords(int16_t table, int16_t field, const std::string& code, size_t limit)
      : selection(RecordsWithCode(table, field, code, limit)) {
    count = selection ? selection->RecordsInSelection() : 0;
    if (count <= 0) return;
    record = new Record;
    record->IRecord(selection);
    selection->FirstRecord();
    record->Read();
  }
  // The record goes before the selection it was bound to. Either may be null, after an empty
  // search or after Release.
  ~FoundRecords() {
    if (record) record->Dispose();
    if (selection) selection->Dispose();
  }
  // A copy would hold the same two pointers and dispose of both a second time, so copying is ruled
  // out.
  FoundRecords(const FoundRecords&) = delete;
  FoundRecords& operator=(const FoundRecords&) = delete;
  // The one record found; null for none or several.
  Record* Unique() const { return count == 1 ? record : nullptr; }
  // The selection, for a caller that takes it over; the record is gone after.
  CSelection* Release() {
    // Disposes of the record and clears both pointers, so the destructor leaves the selection to
    // its new owner. Pointers got earlier from Unique or record are dead from here on, so read
    // what you need first. count keeps its old value.
    if (record) record->Dispose();
    record = nullptr;
    CSelection* released = selection;
    selection = nullptr;
    return released;
  }

  // record holds the first match even when there are several. Use Unique where an ambiguous code
  // must not be acted on, and record where the first will do.
  CSelection* selection = nullptr;
  Record* record = nullptr;
  int32_t count = 0;
};

using FoundNames = FoundRecords<CName>;

// Returning by value works although copying is deleted, because the object is built directly in
// the caller's variable. Storing the result in a named local and moving it out would not compile.
FoundNames NamesWithCode(const std::string& code) { return FoundNames(kNameFile, CName::kCode, code, 11); }

// An account-department code as the Ledger table keys it: with a '-' when it has none.
std::string LedgerKey(std::string code) {
  // For example \"400\" becomes \"400-\", while \"400-10\" already has its dash and is left alone.
  // Without the dash an account with no department would not equal its key in the table.
  if (code.find('-') == std::string::npos) code += '-';
  return code;
}

// The completion filter of the name field by type: customers or debtors, suppliers or
// creditors.
const char* NameFilter(uint16_t type) {
  switch (type) {
    case kCR:
    case kQU:
    case kSO: return "C=Y";
    case kDI: return "C=YY";
    case kPO:
    case kCI: return "S=YY";
    case kCP: return "S=Y";
    default: return "";
  }
}

// A remembered toggle (print or post): set at state 2, cleared at 0 when it was set.
void RememberToggle(tTransSettingId id, int16_t state) {
  // State 1, on for now, writes nothing, so a toggle used for a single transaction leaves the
  // remembered choice as it was. The read before clearing avoids writing a 0 over a 0.
  if (state == 2) WriteTransSetting(id, 1);
  else if (state == 0 && ReadTransSetting(id) != 0) WriteTransSetting(id, 0);
}

// The post or print toggle: a picture of its own for each state (off, on, remembered; the
// images follow one another from the first), drawn at their size, and its name as a tip.
class CToggleIcon : public CXIconPane {
 public:
  // The state is held to 0..2 before it is added to the first image: the post toggle at state 2
  // draws 9640 + 2 = 9642. The image is loaded only when that number differs from the current one,
  // so ordinary redraws don't load again.
  void Draw(const LongRect&) override {
    const auto id = int16_t(firstIcon + std::clamp<int16_t>(selected, 0, 2));
    if (id != iconID) {
      iconID = id;
      LoadImage();
    }
    // The second argument is true when the toggle is disabled or its window is not the active one,
    // so both cases are drawn alike.
    DrawXIcon(0, !enabled || !WindowIsActive(), false);
  }
  void GetToolTipString(int32_t, StringPtr tip) override { StdToP(tipText, tip); }

  int16_t firstIcon = 0;
  std::string tipText;
};

constexpr int16_t kPostToggleIcon = 9640;
constexpr int16_t kPrintToggleIcon = 9650;

}  // namespace

// ---- the hits ----

void CTrnForm::ItemHit(int16_t item) {
  // What the user does changes the transaction; loading fills items quietly.
  bool quiet = loading;
  // Only the general mark is withheld for these hits. Cases below that do alter the record set
  // changed themselves, such as kPost with serial tracking on, or kNext with the post toggle on.
  for (int16_t q : kQuietHits) quiet = quiet || item == q;
  // An existing nonzero value of changed is kept and not overwritten with 1.
  if (!quiet && !changed) changed = 1;
  lastHitItem = item;
  if (item == kTabs) {
    if (ScriptHost() && gFormScriptHooks.itemHit) gFormScriptHooks.itemHit(this, item);
  } else {
    // The inherited handling can end with this window disposed of. The watch is set before the
    // call and tested straight after it, because any member touched later would belong to a dead
    // object. Tab hits skip the inherited call and reach the script hook directly.
    DetectDisposal(this);
    CRForm::ItemHit(item);
    if (Disposed(this)) return;
  }
  CTransaction* trans = Trans();
  const bool posted = trans && trans->IsPosted();

  // Mode 3 of a purchase order needs both privileges. Lacking either, the menu goes back to entry
  // 1 before the switch runs, so the process-mode case below sees the corrected choice.
  if (item == processModeItem && transType == kPO && SelectedMenuItem(item) == 3 &&
      !(Permits(kPayInvoices) && Permits(kProcessOrders)))
    SelectMenuItem(item, 1);

  switch (item) {
    // Typing into the code fields.
    case kName: {
      CXEditText* field = Field(*this, kName);
      // Completion runs only while the user is typing: the field must hold the keyboard and have
      // been changed. Hits from filling the form by code fall out here.
      if (!field || gEditText != field || !field->IsChanged()) break;
      if (gNames) AutoFill(field, gNames, 4, NameFilter(transType));
      // One match or more enables the icon, but its drill-down needs exactly one. With a code
      // shared by two names the icon is live and the click only beeps.
      SetItemEnable(kNameIcon, CountWithCode(kNameFile, CName::kCode, GetFieldString(kName), 11) > 0);
      break;
    }
    case kToFrom:
    case kDescription:
      if (CXEditText* field = Field(*this, item))
        AutoFillHistory(field, item == kToFrom ? -2 : -1, GetHistoryTypeFilter(int16_t(transType)));
      break;
    case kAnalysis:
    case kSalesperson:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case kFlag:
      if (CXEditText* field = Field(*this, item)) AutoFillCustom(field);
      break;
    case kJournalAccount:
      if (CXEditText* field = Field(*this, item)) {
        AutoFillAcctOrAccDept(field, 1);
        // The count looks for the full account-department key, so a typed account without a
        // department is first given its dash by LedgerKey.
        SetItemEnable(kOpenAccount,
                      CountWithCode(kLedgerFile, CLedger::kConcat, LedgerKey(GetFieldString(item)), 15) > 0);
      }
      break;
    case kJournalProduct:
    case kFreightCode:
      if (CXEditText* field = Field(*this, item)) {
        if (gProducts) AutoFill(field, gProducts, 4, "");
        // The two product fields share this code but have an icon each: kOpenProduct for the
        // journal line and item 90 for the freight code.
        SetItemEnable(item == kJournalProduct ? kOpenProduct : int16_t(90),
                      CountWithCode(kProductFile, 4, GetFieldString(item), 31) > 0);
      }
      break;

    // Entry items.
    case kDetailFrame:
    case kHitToolsHit: {
      // Without a list of lines yet there is nothing to count, so the limit does not stand in the
      // way.
      const bool lines = !details || details->GetNumItems() <= kMaxLines;
      const bool open = !payingInvoices && !posted;
      SetItemEnable(kInsertLine, lines && open);
      // Rows count from 0, so an active row of -1 means that no line is chosen and there is
      // nothing to delete.
      SetItemEnable(kDeleteLine, grid && grid->ActiveCell().v >= 0 && open);
      SetItemEnable(kAllocate, lines && open);
      break;
    }
    case kBank: {
      // Choosing a bank brings a disabled default-bank box back to life, cleared, so the new
      // choice is not taken as the default until the user ticks it.
      if (CPane* pane = GetPane(kDefaultBank); pane && !pane->IsEnabled()) {
        EnableItem(kDefaultBank);
        SetCheck(kDefaultBank, false);
      }
      DetermineCurrency();
      const int16_t chosen = SelectedMenuItem(kBank);
      // The menu and the bank list both count from 1 and must stay in the same order, since the
      // entry's position is used to fetch the code.
      if (bankList && chosen >= 1 && chosen <= bankList->Count()) {
        Str255 code;
        bankList->GetString(chosen, code);
        FoundRecords<CAccount> bank(kAccountFile, CAccount::kCode, PToStd(code), 15);
        if (bank.record) {
          CheckForNotes(this, kAccountFile, int(bank.selection->SequenceNumber()), 1, 1);
          Str255 bankCurrency, transCurrency;
          bank.record->RCurrency(bankCurrency);
          if (trans) trans->RCurrency(transCurrency);
          // Only a reminder: the bank stays chosen when its currency differs from the
          // transaction's. BankChanged runs afterwards in every case, even when no account record
          // was found.
          if (trans && !SameIgnoringCase(PToStd(bankCurrency), PToStd(transCurrency)))
            DisplayCoachTip(GetPane(kBank), kForeignBankTip);
        }
      }
      BankChanged();
      break;
    }
    case kGross:
      if (!payingInvoices) {
        auto* tabs = GetPane(kTabs);
        const bool itemTab = tabs && SelectedTab(kTabs) == 2;
        // The automatic split is for names set up for it, on non-orders, while the second tab is
        // not the chosen one. It replaces line amounts, so the conditions keep it away from item
        // lines.
        if (nameAutoSplit && !isOrder && !itemTab && gTrnEntryHooks.splitAmount) {
          std::vector<TrnSplitPart> parts;
          {
            // The inner block ends the name search before ApplySplit, which looks up the same name
            // again with a selection of its own. Only the parts are carried out of it.
            FoundNames names = NamesWithCode(GetFieldString(kName));
            if (CName* name = names.Unique()) parts = gTrnEntryHooks.splitAmount(*name, GetFloat(kGross));
          }
          // An empty result means that there is no split to make, and the existing lines are left
          // untouched.
          if (!parts.empty()) ApplySplit(parts);
        }
      } else if (IsSet(kHitAutoDistribute)) {
        ItemHit(kHitDistribute);
      }
      SetWindowTitle();
      break;
    case kPayMethod:
      // The bank, branch and account texts belong to the previous payment method, so a new method
      // starts with them blank. A posted transaction keeps its own.
      if (!posted && trans) {
        const unsigned char empty[1] = {0};
        trans->SetText(kTransSpecialBank, empty);
        trans->SetText(kTransSpecialBranch, empty);
        trans->SetText(kTransSpecialAccount, empty);
      }
      SetBankTextString();
      break;
    case kWithName:
      // For kDI and kCI the name is required, so they take this branch whatever the box says.
      // Other types take it only with the box set.
      if (IsSet(kWithName) || transType == kDI || transType == kCI) {
        EnableItem(kName);
        GoToField(kName);
      } else {
        SetFieldString(kName, "");
        DisableItem(kName);
        DisableItem(kNameIcon);
        // Without a name there are no invoices to pay, so invoice payment is left before the tabs
        // are replaced and the currency is determined again from the emptied name.
        if (payingInvoices) SwitchToInvoicePayment(false);
        if (tabSet != kHitCashTabs) {
          tabSet = kHitCashTabs;
          if (auto* tabs = dynamic_cast<CTabControl*>(GetPane(kTabs))) tabs->ReplaceTabsMenu(kHitCashTabs);
        }
        SetBankTextString();
        DetermineCurrency();
      }
      break;
    case kOwnMailing:
    case kOwnDelivery: {
      const bool mailing = item == kOwnMailing;
      const int16_t address = mailing ? kMailing : kDelivery;
      // Setting the box opens the address for typing. Clearing it looks up the standard address
      // again, and the pair of flags limits that to the one address: mailing passes true, false
      // and delivery false, true.
      if (IsSet(item)) {
        EnableItem(address);
        GoToField(address);
      } else {
        LookupAddresses(mailing, !mailing);
      }
      // Index 2 stands for the mailing address and 3 for delivery. GetDropShipAddress marks index
      // 3 as well, and the two must agree.
      fieldTouched[mailing ? 2 : 3] = true;
      break;
    }
    case kHitDistribute:
    case kHitAutoDistribute:
      // Clearing the automatic box only stops later distribution; what has been spread over the
      // invoices stays.
      if (item == kHitAutoDistribute && !IsSet(kHitAutoDistribute)) break;
      if (invoiceList && invoiceList->GetNumItems() > 0 && gTrnEntryHooks.distributeToInvoices) {
        gTrnEntryHooks.distributeToInvoices(GetFloat(kGross), 0, invoicePane, invoiceList,
                                            tDate(GetDate(trnitem::kDate)));
        SumColumns();
        ValidityCheck();
      }
      break;
    case kPriceLevel:
      if (trans) {
        // The menu counts from 1 and '@' is the character just before 'A', so entry 1 gives 'A'
        // and entry 3 gives 'C'. Reordering the menu would change the meaning of the stored codes.
        trans->WPriceCode(char('@' + SelectedMenuItem(kPriceLevel)));
        RecalcPricing(false);
      }
      break;
    case kFreightAmount:
      SumColumns();
      // The gross follows the new total in sums[3], and is rewritten only when it really moved.
      // SumColumns must run first, or the comparison would use the total from before the freight
      // changed.
      if (std::fabs(GetFloat(kGross) - sums[3]) >= kHitMoved) {
        SetFloat(kGross, sums[3]);
        ShowBaseAmount();
      }
      ValidityCheck();
      SetWindowTitle();
      break;
    case kInsertLine: DoCommand(kAddLineCommand); break;
    case kDeleteLine: DoCommand(kDeleteLineCommand); break;
    case kAllocate: DoCommand(3077); break;

    // Buttons, icons and navigation.
    case kOK: OKRecord(); return;
    case kPrevious:
      // The active field is noted before the move, since the focus may be elsewhere once another
      // record is loaded.
      returnField = FindActiveItemID();
      PreviousRecord();
      return;
    case kNext:
      // With the post toggle on, an unposted transaction counts as changed even if nothing was
      // typed. The toggle alone is a quiet hit, so without this it would leave no mark to act on.
      if (HitsIconState(*this, kPost) != 0 && !posted) changed = 1;
      returnField = FindActiveItemID();
      NextRecord();
      return;
    case kNameIcon: {
      if (!Permits(kViewNames)) break;
      CXEditText* field = Field(*this, kName);
      if (field) field->SetChanged(false);
      if (!FieldLetsGo(*this)) break;
      if (field) field->BecomeGopher();
      FoundNames names = NamesWithCode(GetFieldString(kName));
      CName* name = names.Unique();
      if (!name) {
        platform::Beep();
        break;
      }
      // Terms, tax code and hold state are copied before the drill-down, because Release below
      // disposes of the name record. They hold the values from before the name could be edited.
      // nameHoldMatched tells whether the Hold box agreed with the name at that moment.
      nameTermsBefore = transType == kCI ? name->RCreditorTerms() : name->RDebtorTerms();
      Str255 taxCode;
      name->RTaxCode(taxCode);
      CopyPStringLL(taxCode, nameTaxCodeBefore, sizeof nameTaxCodeBefore);
      if (transType == kDI) nameHoldMatched = name->RHold() == IsSet(kHold);
      DoDrillDown(this, dynamic_cast<CObservable*>(field), kNameFormClass, kNameForm, names.Release(), "");
      break;
    }
    case kOpenProduct: DrillDownToProduct(kJournalProduct); break;
    case 90: DrillDownToProduct(kFreightCode); break;
    case kOpenAccount: {
      CXEditText* field = Field(*this, kJournalAccount);
      if (!field) break;
      AutoFillAcctOrAccDept(field, 1);
      // Read after the completion and before the mark is cleared, so that it can be put back at
      // the end. Opening the account thus neither adds nor loses an unsaved edit of the field.
      const bool wasChanged = field->IsChanged();
      field->SetChanged(false);
      if (!FieldLetsGo(*this)) break;
      Str255 code, account;
      StdToP(GetFieldString(kJournalAccount).substr(0, 15), code);
      // The field may hold an account with a department, while the account table is searched by
      // the account part alone.
      ExtractAccount(code, account);
      CSelection* found = RecordsWithCode(kAccountFile, CAccount::kCode, PToStd(account), 15);
      if (found && found->RecordsInSelection() == 1 && gTrnEntryHooks.openAccountForm) {
        // Primary codes are locked while the account form is open, so the code this field refers
        // to can't be altered there. The earlier value is restored, not plain false, in case the
        // lock was already on.
        const bool locked = gLockPrimaryKeyCodes;
        gLockPrimaryKeyCodes = true;
        gTrnEntryHooks.openAccountForm(found);
        gLockPrimaryKeyCodes = locked;
      } else {
        if (found) found->Dispose();
        platform::Beep();
      }
      GoToField(kJournalAccount);
      if (CXEditText* again = Field(*this, kJournalAccount)) {
        again->SelectAll();
        again->SetChanged(wasChanged);
      }
      break;
    }
    case kOpenDescription: {
      GoToField(kDescription);
      CXEditText* field = Field(*this, kDescription);
      if (!field || gEditText != field) break;
      TextRecord text;
      text.text = GetFieldString(kDescription);
      field->GetSelect(text.selStart, text.selEnd);
      // Copies, because the window works on text itself through a pointer. The selection the user
      // left in the field is put back from these even when the window is cancelled.
      const int32_t start = text.selStart, end = text.selEnd;
      DetectDisposal(this);
      gAccepted = false;
      const bool accepted = ModalForm(new CTextWindow, CTextWindow::kForm, &text, this);
      // The window can be disposed of while the modal form runs, so nothing of this object may be
      // touched before this test.
      if (Disposed(this)) return;
      if (accepted) {
        changed = 1;
        fieldTouched[0] = true;
      }
      GoToField(kDescription);
      if (accepted) SetFieldString(kDescription, text.text);
      if (CXEditText* again = Field(*this, kDescription)) again->SetSelect(start, end);
      break;
    }
    case kBankDetails: {
      if (!gTrnEntryHooks.editReceiptDetails || !trans) break;
      TrnReceiptDetails details;
      Str255 text;
      details.method = SelectedMenuItem(kPayMethod);
      trans->Fetch(kTransSpecialBank, text);
      details.bank = PToStd(text);
      trans->Fetch(kTransSpecialBranch, text);
      details.branch = PToStd(text);
      trans->Fetch(kTransSpecialAccount, text);
      details.account = PToStd(text);
      details.theirRef = GetFieldString(kTheirRef).substr(0, 31);
      details.nameCode = GetFieldString(kName);
      // A full copy taken before the dialog, against which its result is compared. Only a
      // difference beyond upper and lower case writes the three bank texts and marks the
      // transaction changed.
      const TrnReceiptDetails before = details;
      if (!gTrnEntryHooks.editReceiptDetails(this, details)) break;
      auto differs = [](const std::string& a, const std::string& b) { return !SameIgnoringCase(a, b); };
      if (differs(before.bank, details.bank) || differs(before.branch, details.branch) ||
          differs(before.account, details.account)) {
        for (auto [field, value] : {std::pair{kTransSpecialBank, &details.bank},
                                    std::pair{kTransSpecialBranch, &details.branch},
                                    std::pair{kTransSpecialAccount, &details.account}}) {
          StdToP(*value, text);
          trans->SetText(int16_t(field), text);
        }
        changed = 1;
        fieldTouched[13] = true;
      }
      // Their reference is written on every accepted dialog, separately from the bank texts, and
      // cut to 31 characters as it was when passed in. The record and the visible field are set
      // from the same text so that they agree.
      StdToP(details.theirRef.substr(0, 31), text);
      trans->WTheirRef(text);
      SetTextString(kTheirRef, text);
      break;
    }
    case kDropShip: GetDropShipAddress(); break;
    case kAttachment: {
      attachmentChanged = true;
      changed = 1;
      auto* picture = dynamic_cast<CPicture*>(GetPane(kAttachment));
      const bool has = picture && picture->HavePic();
      // Only the scan bit is set or cleared and the other flags stay as they are. It follows
      // whether the pane holds a picture now, so removing the attachment clears it.
      if (trans) trans->WFlags(has ? (trans->RFlags() | kHitHasScanFlag) : (trans->RFlags() & ~kHitHasScanFlag));
      if (picture) {
        std::snprintf(picture->placeholder, sizeof picture->placeholder, "%s", has ? "hasattachment" : "attachment");
        picture->Refresh();
      }
      break;
    }
    case kTerms:
      if (!Permits(kHitOverridePricing) || !gTrnEntryHooks.editTerms) break;
      // Due dates are brought up to date before the dialog opens and again after it is accepted,
      // as the terms they rest on may then differ.
      SetDueDates(false, true);
      if (gTrnEntryHooks.editTerms(this)) {
        SetDueDates(false, true);
        if (ReadTransSetting(tTransSettingId::kTaxCodeSetting) == 2 && grid) {
          FoundNames names = NamesWithCode(GetFieldString(kName));
          grid->RelookupTaxCodes(names.Unique(), false, nullptr, true);
        }
      }
      break;

    // Toggles and check boxes.
    case kHold:
    case kHoldHit: {
      if (item == kHold && !Permits(kHitOverridePricing)) {
        // The click has already turned the box by the time the hit arrives, so refusing it means
        // turning it back.
        SetCheck(kHold, !IsSet(kHold));
        break;
      }
      const bool hold = IsSet(kHold);
      if (trans && hold != trans->RHold()) changed = 1;
      // Hold excludes deposit, posting and order processing. Each is both switched off and
      // disabled, and the process menu goes back to entry 1. The button faces are refreshed last,
      // when the states they read are final.
      if (hold) {
        SetCheck(kDeposit, false);
        DisableItem(kDeposit);
        DisableItem(kPost);
        HitsSetIconState(*this, kPost, 0);
        if (processModeItem && GetPane(processModeItem)) {
          DisableItem(processModeItem);
          SelectMenuItem(processModeItem, 1);
        }
        ItemHit(kHitButtonsHit);
      } else {
        EnableItem(kDeposit);
        // Leaving Hold makes posting available again but does not switch it on. It stays disabled
        // for a posted transaction, during invoice payment and for a read-only user.
        SetItemEnable(kPost, !posted && !payingInvoices && !UserIsReadOnly());
        if (processModeItem && GetPane(processModeItem)) SetItemEnable(processModeItem, !payingInvoices);
      }
      break;
    }
    case kDeposit:
      if (IsSet(kDeposit)) {
        SetCheck(kHold, false);
        DisableItem(kHold);
        DisableItem(kPost);
        // A deposit on a non-order is to be posted, so a toggle that is off goes to state 1. One
        // already at 1 or 2 is left alone, which keeps a remembered choice. Clearing the deposit
        // box later does not turn the toggle off.
        if (HitsIconState(*this, kPost) == 0 && !isOrder) {
          HitsSetIconState(*this, kPost, 1);
          ItemHit(kHitButtonsHit);
        }
      } else {
        EnableItem(kHold);
        SetItemEnable(kPost, !posted && !UserIsReadOnly());
      }
      break;
    case kPost: {
      const int16_t state = HitsIconState(*this, kPost);
      RememberToggle(tTransSettingId::kRememberPost, state);
      // States 1 and 2 both mean that the transaction will be posted, so either one rules out
      // Hold. State 0 gives the Hold box back.
      if (state != 0) {
        SetCheck(kHold, false);
        DisableItem(kHold);
        if (TransOption(tTransSettingId::kSerialTracking)) changed = 1;
      } else {
        EnableItem(kHold);
      }
      ItemHit(kHitButtonsHit);
      break;
    }
    case kPrint:
      RememberToggle(tTransSettingId::kRememberPrint, HitsIconState(*this, kPrint));
      ItemHit(kHitButtonsHit);
      break;
    case kRecurring:
    case kRecurrence:
      // The box acts only as it becomes set; clearing it drops the schedule at the save.
      if (item == kRecurring && !IsSet(kRecurring)) break;
      EditRecurrence(item == kRecurrence);
      break;

    // The OK and Next buttons.
    case kHitButtonsHit: {
      // Orders have no use for the post toggle here: a process mode beyond the first entry takes
      // its place. A posted transaction never counts as about to post.
      const bool postingHit = isOrder ? (processModeItem && SelectedMenuItem(processModeItem) > 1)
                                      : (HitsIconState(*this, kPost) != 0 && !posted);
      const bool printing = HitsIconState(*this, kPrint) != 0;
      auto* ok = dynamic_cast<CXOButton*>(GetPane(kOK));
      auto* next = dynamic_cast<CXOButton*>(GetPane(kNext));
      Str255 okTitle, nextTitle;
      if (postingHit || printing) {
        // Posting adds 1, printing 2, and an order being processed another 100. A journal to post
        // and print gives 3, so OK shows 603 and Next 613; an order with both gives 103, so 703
        // and 713. An order that only prints gives 2, so 602 and 612.
        const int16_t offset = int16_t(postingHit + 2 * printing + (isOrder && postingHit ? 100 : 0));
        okTitle[0] = nextTitle[0] = 0;
        if (ok) ok->SetPushButtonIcon(int16_t(600 + offset), okTitle);
        if (next) next->SetPushButtonIcon(int16_t(610 + offset), nextTitle);
      } else {
        StdToP("OK", okTitle);
        StdToP("Next", nextTitle);
        if (ok) ok->SetPushButtonIcon(1, okTitle);
        if (next) next->SetPushButtonIcon(1, nextTitle);
      }
      // Items count from 1 and the array from 0. The key is set here again so that O still works
      // for OK when the face is a picture without a title.
      if (ok) items[size_t(kOK - 1)].key = 'O';
      actionPending = postingHit || printing;
      break;
    }

    // Margins.
    case kTotalMargins:
    case kLineMargins: {
      if (item == kTotalMargins)
        for (int16_t mark : kItemMarks) SetItemVisibility(mark, itemLayout);
      // Margins need all of these: the item layout, the setting, one of the four selling types, no
      // invoice payment and the privilege. Missing any one leads to the hiding branch below.
      const bool margins = itemLayout && TransOption(tTransSettingId::kShowMargins) &&
                           (transType == kCR || transType == kDI || transType == kSO || transType == kQU) &&
                           !payingInvoices && Permits(kSeeMargins);
      // Sales in the transaction's currency count at its rate; without a rate there is no
      // margin to show.
      double rate = 1;
      Str255 currency = {0};
      if (trans) trans->RCurrency(currency);
      // The currency text is filled only when there is a transaction, so testing its first byte,
      // the length, also guards the use of trans in the next line.
      if (margins && MultiCurrencyEnabled() && currency[0]) {
        rate = trans->RExchangeRate();
        // A rate this close to zero is treated as not set. The period's rate is tried in its
        // place: the current period's for an order, the transaction's own otherwise.
        if (std::fabs(rate) < 0.00005) {
          const tPeriod period = isOrder ? gPeriods.CurrentPeriod() : trans->RPeriod();
          rate = CurrencyRateOrZero(currency, period);
        }
      }
      if (!margins || rate == 0) {
        // The hit for the whole transaction hides the line's panes too. The line hit hides nothing
        // by itself, so a change that takes margins away must be followed by hit 47.
        if (item == kTotalMargins)
          HitsShowItems(*this, {kMarginEnd, kTotalLabel, kCost, kTotalMargins, kProfit, kMarginPct, kLineLabel,
                            kLineMarginPct, kLineProfit, kLineMargins},
                    false);
        break;
      }
      if (item == kTotalMargins) {
        HitsShowItems(*this, {kTotalLabel, kCost, kTotalMargins, kProfit, kMarginPct}, true);
        // Only sales are divided by the rate; cost is used as it stands. For example sales of 200
        // at a rate of 2 count as 100, and against a cost of 60 leave a profit of 40, or 40
        // percent.
        const double sales = (isOrder ? orderLinesGross : sums[1] - sums[0]) / rate;
        const double cost = isOrder ? sums[4] : sums[5];
        if (std::fabs(GetFloat(kCost) - cost) >= kHitMoved) {
          SetFloat(kCost, cost);
          SetColour(*this, kProfit, sales - cost < 0 ? kRedColour : 0);
          SetColour(*this, kMarginPct, sales - cost < 0 ? kRedColour : 0);
        }
        if (std::fabs(GetFloat(kProfit) - (sales - cost)) >= kHitMoved) SetFloat(kProfit, sales - cost);
        if (std::fabs(sums[1] - sums[0]) <= kHitMoved) {
          HitsShowItems(*this, {kMarginPct, kMarginEnd}, false);
        } else {
          // Dividing by the absolute value keeps the percentage's sign the same as the profit's.
          // Sales of -100 against a cost of -60 give a profit of -40 and -40 percent; a plain
          // division would show +40.
          SetFloat(kMarginPct, (sales - cost) / std::fabs(sales) * 100);
          HitsShowItems(*this, {kMarginPct, kMarginEnd}, true);
        }
        break;
      }
      if (!grid) break;
      CDetail* line = grid->DetailAt(grid->ActiveCell().v);
      if (!line) break;
      double sales = 0, cost = 0;
      if (transType == kSO || transType == kQU) {
        const tDate date = tDate(GetDate(trnitem::kDate));
        // The order gross is worked out before it is read two lines below. Orders are valued by
        // ordered quantity and gross less tax, other types by stock quantity and net.
        line->CalcOrderGross(transType, date);
        cost = line->RCostPrice() * line->ROrderQty();
        sales = line->ROrderGross() - line->ROrderLineTax(kSO, date);
      } else {
        cost = line->RCostPrice() * line->RStockQty();
        sales = line->RNet(transType);
      }
      sales /= rate;
      SetFloat(kLineProfit, sales - cost);
      // A line without sales has no margin to give.
      if (std::fabs(sales) < kHitMoved)
        SetFieldString(kLineMarginPct, "");
      else
        SetFloat(kLineMarginPct, (sales - cost) / std::fabs(sales) * 100);
      HitsShowItems(*this, {kLineLabel, kLineMarginPct, kLineProfit, kLineMargins}, true);
      break;
    }

    // Tabs, journal kinds, the quote and order switch and the process modes.
    case kTabs:
      if (!loading) HitTab();  // loading lays the tab out itself
      break;
    // The address panel and the custom-field rows.
    case kExpand: ShowAddressPanel(!expanded, true); break;
    // The same switch of the address panel as kExpand, differing only in the second argument.
    case 997: ShowAddressPanel(!expanded, false); break;
    case 995:
    case 996: LayOutCustomRows(); break;
    case 998: HitJournalKind(); break;
    case kQuote:
    case kSalesOrder: HitQuoteOrSalesOrder(item); break;
    case kPOProcess:
    case kSOProcess:
    case kQUProcess: HitProcessMode(item); break;
    default: break;
  }
}

// ---- helpers of the hits ----

void CTrnForm::ApplySplit(const std::vector<TrnSplitPart>& parts) {
  // Writes one part to each line from the top, adding lines first when there are too few: two
  // parts on a one-line grid add one line. Existing lines are reused, so their accounts and
  // amounts are overwritten.
  if (!grid || !details) return;
  const tDate date = tDate(GetDate(trnitem::kDate));
  while (grid->rows < int32_t(parts.size())) grid->AddLine(0, -1);
  for (int32_t row = 0; row < grid->rows; ++row) {
    CDetail* line = grid->DetailAt(row);
    if (!line) continue;
    if (row < int32_t(parts.size())) {
      const TrnSplitPart& part = parts[size_t(row)];
      Str255 code;
      StdToP(part.account.substr(0, 15), code);
      line->WAccount(code);
      line->WGross(part.amount);
      // Tax is worked out from the account and gross just written, so both must be set before this
      // call.
      grid->RecalcTax(line, int16_t(row), true, date);
      Str255 accountCode;
      ExtractAccount(code, accountCode);
      FoundRecords<CAccount> account(kAccountFile, CAccount::kCode, PToStd(accountCode), 15);
      // The line is marked discountable unless its account is found and carries the untaxed flag.
      // An account that is not found therefore leaves the line marked.
      if (!(account.record && account.record->TestFlags(kUntaxedAccountFlag))) line->SetFlags(kDiscountableLine, kDiscountableLine);
    } else {
      // Lines past the last part stay, at nothing.
      line->WGross(0);
      grid->RecalcTax(line, int16_t(row), true, date);
    }
  }
  {
    // Tax codes are looked up again once all lines have their accounts. Unique gives null when the
    // name's code matches none or several, and the grid is then called without a name.
    FoundNames names = NamesWithCode(GetFieldString(kName));
    grid->RelookupTaxCodes(names.Unique(), true, nullptr, false);
  }
  grid->Refresh();
  // Lines may have been added, so the insert, delete and allocate buttons are enabled afresh.
  // Unless the form is loading, this hit also marks the transaction changed.
  ItemHit(kDetailFrame);
}

void CTrnForm::GetDropShipAddress() {
  CSelection* names = CSelection::New(kNameFile, "dropship");
  if (!names) return;
  names->Search(kSearchNew, CName::kKind, kRelGreaterEqual, 1);
  Str255 hidden;
  StdToP("~@", hidden);
  // Narrows the first result instead of searching anew, so a name must pass both tests to be
  // offered.
  names->Search(kSearchNarrow, CName::kCode, kRelNotEqual, hidden);
  codecheck::RunChoiceList(names, kDropShipColumns, "", false, 0);
  // The choice list works on this same selection, and exactly one record left in it is taken as
  // the choice. None or several leave the delivery address as it was.
  if (names->RecordsInSelection() == 1) {
    names->FirstRecord();
    auto* name = new CName;
    name->IRecord(names);
    name->Read();
    Str255 delivery;
    name->RDeliveryString(delivery);
    name->Dispose();
    SetTextString(kDelivery, delivery);
    EnableItem(kDelivery);
    // The address now differs from the name's own, so the own-delivery box is set and the field
    // opened for editing, as if the user had ticked the box.
    SetCheck(kOwnDelivery, true);
    fieldTouched[3] = true;
  }
  names->Dispose();
}

void CTrnForm::DrillDownToProduct(int16_t item) {
  CXEditText* field = Field(*this, item);
  if (!field) return;
  const bool wasChanged = field->IsChanged();
  // The changed mark is taken off while the field gives up the keyboard and is put back at the end
  // from wasChanged, so looking at the product does not lose the fact of an edit.
  field->SetChanged(false);
  if (!FieldLetsGo(*this)) return;
  BecomeGopher();
  CSelection* found = RecordsWithCode(kProductFile, 4, GetFieldString(item), 32);
  if (found && found->RecordsInSelection() == 1) {
    // The selection is handed to the drill-down and is not disposed of here. Only the other
    // branch, with none or several matches, disposes of it.
    DoDrillDown(this, nullptr, kHitProductFormClass, kHitProductForm, found, "");
  } else {
    if (found) found->Dispose();
    platform::Beep();
  }
  GoToField(item);
  if (CXEditText* again = Field(*this, item); again && gEditText == again) {
    again->SelectAll();
    again->SetChanged(wasChanged);
  }
}

// These buttons do their work through hooks, so without the hook a click would do nothing. This
// only disables: a hook set after the call does not bring its button back.
void CTrnForm::DisableUnservedButtons() {
  if (!gTrnEntryHooks.editReceiptDetails) DisableItem(kBankDetails);
  if (!gTrnEntryHooks.editTerms) DisableItem(kTerms);
  if (!gTrnEntryHooks.printTransaction) DisableItem(kPrint);
  if (!gTrnEntryHooks.distributeToInvoices) {
    DisableItem(kHitDistribute);
    DisableItem(kHitAutoDistribute);
  }
}

void CTrnForm::EditRecurrence(bool scheduleButton) {
  CTransaction* trans = Trans();
  // The box's state before the click: the button leaves it, the box itself was clear.
  const bool wasSet = scheduleButton && IsSet(kRecurring);
  // Nothing can be scheduled without a transaction and its selection, or while a field refuses to
  // let go. A click on the box has already set it, so it is cleared again; the button leaves the
  // box alone.
  if (!trans || !selection || !FieldLetsGo(*this)) {
    if (!scheduleButton) SetCheck(kRecurring, false);
    return;
  }
  SetCheck(kRecurring, true);
  // A new transaction's schedule waits under a key of the window's own until the save
  // gives the transaction its number and moves the schedule to it.
  if (mode == kExistingMode)
    recurringSeq = int32_t(selection->SequenceNumber());
  else if (recurringSeq == 0)
    recurringSeq = UnsavedScheduleRef();
  const int32_t sequence = recurringSeq;
  // The number is left in a global for as long as the modal form runs and reset to 0 afterwards,
  // on both OK and cancel.
  gTrnSeqHACK = sequence;
  CSelection* schedules = CSelection::New(kMessageFile, "schedule");
  // Finds the schedules already tied to this transaction or to the window's temporary key, so
  // opening the form a second time before the save shows what was entered the first time.
  schedules->Search(kSearchNew, CMessage::kRef, kRelEqual, sequence);
  BecomeGopher();
  const tDate date = TransDate();
  // Proposes the same day of the following month: a transaction of 15 March starts on 15 April.
  // The default is shared by the whole class, so it is cleared once the form closes and does not
  // reach other schedules.
  CMessage::defaultStart = MakeDate(int16_t(DayOf(date)), int16_t(MonthOf(date) + 1), YearOf(date));
  const bool accepted = ModalForm(new CRecurSetup, CRecurSetup::kForm, schedules, nullptr);
  CMessage::defaultStart = 0;
  gTrnSeqHACK = 0;
  if (accepted) {
    trans->WRecurring(true);
    changed = 1;
  } else {
    // Cancelled: the box is as it was before the click.
    SetCheck(kRecurring, wasSet);
  }
}

void CTrnForm::InstallToggles() {
  for (int16_t item : {kPost, kPrint}) {
    CPane* old = GetPane(item);
    // An item that already answers as a form icon is left alone, so a second call does not replace
    // a toggle and lose its state.
    if (!old || dynamic_cast<MFormIcon*>(old)) continue;
    auto* toggle = new CToggleIcon;
    toggle->firstIcon = item == kPost ? kPostToggleIcon : kPrintToggleIcon;
    // The toggle takes over the old pane's enclosure, size, position and sizing, so it sits and
    // stretches just as the template laid the item out.
    toggle->IXIconPane(old->GetEnclosure(), this, int16_t(old->width), int16_t(old->height), old->hLocation,
                       old->vLocation, old->hSizing, old->vSizing, toggle->firstIcon, true, 1, nullptr);
    toggle->naturalSize = 1;
    toggle->toggling = 1;  // a click turns the state before the form hears of it
    toggle->itemNumber = item;
    toggle->tipText = item == kPost ? "Post" : "Print";
    toggle->SetHasToolTip(item, 0);
    if (!old->IsVisible()) toggle->Hide();
    // The swap comes last, after the old pane's geometry and visibility have been read. From here
    // on the hits reach the toggle under the same item number.
    ReplaceItem(item, toggle, kItemIconButton);
  }
}
