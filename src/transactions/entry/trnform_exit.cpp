// The entry window's fields as the user enters and leaves them: custom validations and the
// completion history of the free-text fields; the name code looked up, with its terms,
// prices, hold, salesperson, payment method, tax codes, addresses, currency, bank and open
// invoices following; the reference brought into its series' format; a new date re-rating
// tax, moving the period and perhaps opening periods; the amount's prompt discount; a
// journal's account, product and quantity; an order's freight code. Tab past the last field
// (Shift-Tab before the first) moves into the line list; closing the window is Cancel.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/shell/appcommands.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/forms/popupfillers.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "framework/views/picture.h"
#include "lists/checks/codechecks.h"
#include "lists/complete/autocomplete.h"
#include "lists/grid/editlist.h"
#include "lists/grid/edlist.h"
#include "lists/stringlist.h"
#include "lists/validation/validation.h"
#include "model/ledgers/currency.h"
#include "model/transactions/detail.h"
#include "model/records/enumfields.h"
#include "model/business/names.h"
#include "model/ledgers/periodmenus.h"
#include "model/ledgers/periodops.h"
#include "model/ledgers/periods.h"
#include "model/business/product.h"
#include "model/transactions/refnumbers.h"
#include "model/records/subfile.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "schema/schema.h"
#include "transactions/entry/payrequest.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/entry/trnform.h"
#include "transactions/list/transsettings.h"

namespace {

using namespace trnitem;

// Items without a name of their own in the form's table.
constexpr int16_t kExitLineLabel = 39, kExitMarginPercent = 48, kExitMarginCost = 49, kExitMarginLabel = 50;
constexpr int16_t kExitPayInvoices = 60;
constexpr int16_t kExitBankText = 73;
constexpr int16_t kExitFreightOpen = 90;
constexpr int16_t kExitHoldLogic = 888;
constexpr int16_t kExitUser8 = 28;

constexpr int32_t kExitWantsOrderNumber = 1;
constexpr int32_t kExitProductBought = 0x2, kExitProductSold = 0x4;
constexpr int16_t kExitWrongProductAlert = 124, kExitNoMorePeriodsAlert = 102;
constexpr tPrivilege kExitAutoOpenPeriod = 36;
constexpr int16_t kExitNameSalesperson = 43;  // of the Name table
constexpr int16_t kExitMostLines = 9999;
constexpr int kExitFurthestMonths = 7;  // a date this many months on opens nothing

// Packs two characters into 16 bits, the first in the high byte: 'C','A' gives 0x4341. Going
// through uint8_t keeps a negative char from spreading its sign bits over the high byte.
constexpr uint16_t AccountTypeCode(char a, char b) { return uint16_t(uint8_t(a) << 8 | uint8_t(b)); }

// The kinds of name each type takes and the choice list's filter.
struct tNameKindOfType {
  uint16_t type;
  // Zero means the type does not deal with that side. ExitNameField takes a non-zero customerType
  // to mean the name is on the customer side.
  int16_t customerType, supplierType;
  tFilterID filter;
};
// A type left out of this table, such as kJN, has no name to check: the lookup gives null and
// ExitNameField lets the field go at once.
constexpr tNameKindOfType kNameKindsByType[] = {
    {kCI, 0, 2, 31}, {kPO, 0, 2, 31}, {kCP, 0, 1, 31}, {kCR, 1, 0, 30},
    {kQU, 1, 0, 30}, {kSO, 1, 0, 30}, {kDI, 2, 0, 30},
};

const tNameKindOfType* NameKindForType(uint16_t type) {
  for (const tNameKindOfType& kind : kNameKindsByType)
    if (kind.type == type) return &kind;
  return nullptr;
}

// These are the same four types that have a non-zero customerType in kNameKindsByType, so a type
// added there on the customer side belongs here too, or its hold tip will say "Supplier".
bool HoldTipNamesCustomer(uint16_t type) { return type == kDI || type == kQU || type == kSO || type == kCR; }

// Folds only A to Z. Other bytes, accented letters included, pass unchanged, so two texts
// differing in the case of such a letter still compare as different.
std::string FoldedCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

bool MayOpenPeriodsOnTheFly(tPrivilege privilege) {
  // An installed hook decides instead of Allowed; the two are not combined.
  return gAppCommandHooks.allowed ? gAppCommandHooks.allowed(privilege, false) : Allowed(privilege, false);
}

void ShowExitTip(const std::string& text) {
  // Without a hook the tip is silently dropped, so nothing may depend on the user having seen it.
  if (gFormHooks.displayCoachTipAsync) gFormHooks.displayCoachTipAsync(text, 0);
}

void RefuseProductUse(const char* verb) {
  SetAlertParams(verb);
  StdAlert(2, kExitWrongProductAlert);
}

// Whether the field's validation list has a definition.
bool HasValidationDefinition(CXEditText* field) {
  if (!field || field->validationList == 0) return false;
  Str255 definition;
  // Byte 0 of a Str255 is its length, so a load that leaves the buffer alone still reads as no
  // definition.
  definition[0] = 0;
  LoadValidationDefinition(field->validationList, definition, nullptr);
  return definition[0] != 0;
}

// Months from the end of the period to the date; 0 counts as 1.
int MonthsBeyondPeriod(tDate periodEnd, tDate date) {
  // For a period ending 31 March and a date of 15 May this is 5 - 3 = 2. Across a year end,
  // December to January is (1 - 12) + 12 = 1.
  const int months = (MonthOf(date) - MonthOf(periodEnd)) + 12 * (YearOf(date) - YearOf(periodEnd));
  return months == 0 ? 1 : months;
}

}  // namespace

// ---- entering ----

void CTrnForm::EnterTextField(int16_t item) {
  CForm::EnterTextField(item);
  for (int16_t hidden : {kExitLineLabel, kExitMarginPercent, kExitMarginCost, kExitMarginLabel}) HideItem(hidden);
  CTransaction* trans = Trans();
  const bool open = !payingInvoices && !(trans && trans->IsPosted());
  // A form without a grid counts as having room. Allocating is tied to the same test as inserting
  // a line.
  const bool roomForLines = open && (!grid || grid->rows <= kExitMostLines);
  SetItemEnable(kInsertLine, roomForLines);
  // A negative row means no cell is active, so there would be no line to delete.
  SetItemEnable(kDeleteLine, open && grid && grid->ActiveCell().v >= 0);
  SetItemEnable(kAllocate, roomForLines);
  // Leaving an empty code field runs its check, and so its choice list.
  if (item == kName || item == kJournalAccount || item == kJournalProduct)
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(item)); field && field->GetTextLength() == 0)
      field->SetChanged(true);
}

// ---- leaving ----

bool CTrnForm::ExitTextField(int16_t item) {
  // An item that is not an edit field gives null here, which then counts as unchanged and empty.
  auto* field = dynamic_cast<CXEditText*>(GetPane(item));
  // Read once at the start, because the handlers below raise and lower the changed flag themselves
  // while they work.
  const bool changedText = field && field->IsChanged();
  const bool empty = !field || field->GetTextLength() == 0;
  CTransaction* trans = Trans();

  const bool custom = item == kAnalysis || item == kSalesperson || (item >= kUser1 && item <= kExitUser8) || item == kFlag;
  if (custom) {
    // Slots 0 to 3 of fieldTouched belong to the four free-text fields in the switch below; the
    // user fields follow from slot 4, so kUser1 is 4 and the next item is 5. The mark is made
    // before validation and stays even if that refuses the text.
    if (item >= kUser1 && item <= kExitUser8 && changedText) fieldTouched[4 + item - kUser1] = true;
    // An empty, unchanged field is validated only when the user tabs out of it; clicking elsewhere
    // passes without a check. A refusal returns before the switch, so none of the item's own
    // handling runs.
    if (HasValidationDefinition(field) && (changedText || (empty && gTabbed)) && !CustomValidate(field, 0)) return false;
  }

  switch (item) {
    case kDescription:
    case kToFrom:
    case kMailing:
    case kDelivery: {
      if (changedText && !empty && (item == kDescription || item == kToFrom))
        AddToHistory(GetFieldString(item), item == kDescription ? kHistoryDescriptions : kHistoryToFor,
                     GetHistoryTypeFilter(int16_t(transType)));
      if (changedText) fieldTouched[item == kDescription ? 0 : item == kToFrom ? 1 : item == kMailing ? 2 : 3] = true;
      return CRForm::ExitTextField(item);
    }
    case kName: return ExitNameField(field, changedText, empty);
    case kOurRef:
      if (changedText && trans) {
        const std::string typed = GetFieldString(kOurRef).substr(0, 31);
        // A payment whose reference differs from the reserved one by more than letter case is
        // marked to keep what was typed.
        if (transType == kCP && FoldedCase(typed) != FoldedCase(PToStd(reservedRef))) keepReference = true;
        // Every type other than kCR and kDI falls through to the quote setting here; the type test
        // below stops the rest from using it.
        const tTransSettingId padding = transType == kCR   ? tTransSettingId::kPaddingCR
                                        : transType == kDI ? tTransSettingId::kPaddingDI
                                                           : tTransSettingId::kPaddingQU;
        const int32_t width = ReadTransSetting(padding);
        if ((transType == kCR || transType == kDI || transType == kQU) && width != 0) {
          Str255 text;
          StdToP(typed, text);
          FormatReferenceNumber(text, int16_t(width + 2));
          // The field is rewritten only if formatting changed more than letter case, so a
          // reference already in shape stays as typed.
          if (FoldedCase(PToStd(text)) != FoldedCase(typed)) SetTextString(kOurRef, text);
        }
      }
      return CRForm::ExitTextField(item);
    case trnitem::kDate: return changedText ? ExitDateField(field) : CRForm::ExitTextField(item);
    case kGross:
      if (changedText) {
        const double amount = GetFloat(kGross);
        // The test turns round with the discount. At 0 percent an amount of 100 passes true; at
        // 2.5 percent 100 passes false and 0 passes true. The 0.0001 and 0.005 margins keep
        // floating-point residue from counting as a discount or an amount.
        SetDueDates(false, std::fabs(promptDiscountPct) < 0.0001 ? amount > 0.005 : amount < 0.005);
      }
      return CRForm::ExitTextField(item);
    case kFlag:
      if (trans) {
        Str255 flag;
        StdToP(GetFieldString(kFlag).substr(0, 255), flag);
        trans->WFlag(flag);
      }
      return CRForm::ExitTextField(item);
    case kJournalAccount:
      // An empty field left by Tab is checked as well, even though its text has not changed.
      if (changedText || (empty && gTabbed)) return ExitJournalAccount(field);
      return CRForm::ExitTextField(item);
    case kJournalProduct:
      if (changedText) return ExitJournalProduct(field);
      return CRForm::ExitTextField(item);
    case kJournalQuantity:
      if (changedText) {
        Str255 code;
        StdToP(GetFieldString(kJournalProduct).substr(0, 31), code);
        // The value follows the quantity at the product's average value: 3 at 2.50 gives 7.50. If
        // the code is blank or does not load, the value already shown is left alone.
        if (code[0] && productSel && product && productSel->LoadRecordByCode(code, nullptr, 0, CProduct::kCode, product))
          SetFloat(kJournalValue, GetFloat(kJournalQuantity) * product->RAverageValue());
      }
      return CRForm::ExitTextField(item);
    case kFreightCode:
      if (changedText || (empty && gTabbed)) return ExitFreightCode(field);
      return CRForm::ExitTextField(item);
    default: return CRForm::ExitTextField(item);
  }
}

// Checks the code first, then loads the record and takes its terms, and only then refreshes what
// depends on the name: invoices, due dates, tax codes, currency and bank. Later steps read what
// earlier ones stored, so the order matters.
bool CTrnForm::ExitNameField(CXEditText* field, bool changedText, bool empty) {
  const tNameKindOfType* kind = NameKindForType(transType);
  if (!kind || !field) return true;
  // An active pay-invoice request forces the full pass even though nobody typed in the field;
  // otherwise an untouched field goes straight to the base class.
  if (!(changedText || (empty && gTabbed) || gPayInvoiceRequest.active)) return CRForm::ExitTextField(kName);
  CTransaction* trans = Trans();
  const bool posted = trans && trans->IsPosted();

  Str255 fullName;
  fullName[0] = 0;
  short colour = 0;
  const bool found = CheckName(field, fullName, kind->customerType, kind->supplierType, 1, &colour, isOrder ? 1 : 0,
                               kind->filter, nullptr);
  // Whatever the check left in the buffer is discarded on failure, so a refused code also blanks
  // the to/from text.
  if (!found) fullName[0] = 0;
  SetTextString(kToFrom, fullName);
  fieldTouched[1] = true;
  ShowNameColour(colour);
  SetItemEnable(kNameIcon, found);
  if (payingInvoices) SetItemEnable(kExitPayInvoices, found);

  Str255 code;
  StdToP(GetFieldString(kName).substr(0, 11), code);
  const std::string typed = PToStd(code);
  bool known = false;
  // A code containing '@' may pass the check but is not loaded as a record, and a posted
  // transaction does not take over the name's present terms. In both cases known stays false.
  if (found && typed.find('@') == std::string::npos && !posted && code[0] && nameSel && nameRecord &&
      nameSel->LoadRecordByCode(code, nullptr, 0, CName::kCode, nameRecord)) {
    known = true;
    nameKnown = true;
    TakeNameState(kind->customerType != 0);
  }

  if (!isOrder) {
    if (!payingInvoices) {
      ShowItem(kRecurring);
      ShowItem(kRecurrence);
    }
    // With a loaded record its own types are used; otherwise the general kinds from the table
    // stand in.
    CheckForInvoices(known ? nameRecord->RCustType() : kind->customerType,
                     known ? nameRecord->RSuppType() : kind->supplierType);
    if (payingInvoices) SetItemEnable(kExitPayInvoices, found);
  }
  // This overrides the earlier setting of the icon: passing the check is not enough, the code must
  // also be found in the code index.
  SetItemEnable(kNameIcon, code[0] && nameSel && nameSel->Exists(nameSel->KeyNumber(CName::kCode), code) > 0);

  bool result = found;
  bool reentered = false;
  if (found) {
    if ((transType == kDI || transType == kCI) && !posted) {
      SetDueDates(true, true);
      if (grid && ReadTransSetting(tTransSettingId::kTaxCodeSetting) == 2)
        grid->RelookupTaxCodes(GetNameRec(), false, nullptr, true);
    }
    ValidityCheck();
  } else {
    ValidityCheck();
    if (!empty) {
      // Exit handling acts on the changed flag, so it is lowered while the focus moves, to keep
      // the move from starting this check again. It is raised afterwards so that the next attempt
      // to leave is checked.
      field->SetChanged(false);
      GoToField(kName);
      field->SetChanged(true);
      reentered = true;
    }
  }

  SetBankTextString();
  DetermineCurrency();
  if ((transType == kCP || transType == kCR) && trans && bankList) {
    Str255 currency, bank;
    trans->RCurrency(currency);
    if (currency[0]) {
      bank[0] = 0;
      GetPreferredBankForCurrency(currency, transType, bank);
      // List positions count from 1 and serve directly as menu items; 0 means there is no
      // preferred bank or it is not in the list, and the present choice stays. BankChanged runs
      // either way.
      const int32_t at = bank[0] ? bankList->FindString(bank) : 0;
      if (at >= 1) SelectMenuItem(kBank, int16_t(at));
      BankChanged();
    }
  }
  // Skipped once the user has been sent back to the field, so one bad code does not bring up a
  // second round of validation. Otherwise the custom validation's answer becomes the result.
  if (!reentered && HasValidationDefinition(field)) result = CustomValidate(field, 0);
  return result;
}

// Copies the name's terms into the form and the transaction. It reads the shared nameRecord, so
// the caller must have loaded the right name just before.
void CTrnForm::TakeNameState(bool customerSide) {
  CTransaction* trans = Trans();
  orderNumberRequired = customerSide && nameRecord->TestFlags(kExitWantsOrderNumber);
  nameDiscount = nameRecord->RDiscount();
  const bool hold = nameRecord->RHold();
  SetCheck(kHold, hold);
  if (hold) ShowExitTip(HoldTipNamesCustomer(transType) ? "Customer is on hold" : "Supplier is on hold");
  ItemHit(kExitHoldLogic);

  // Must be read before the new code is written to the transaction, since the comparison further
  // down decides whether lines are repriced.
  const char formerPrice = trans ? trans->RPriceCode() : 'A';
  Str255 letter;
  nameRecord->RPriceCode(letter);
  // The letter is a Pascal string, so its first character is at index 1; a blank one counts as
  // level 'A'.
  const char price = letter[0] ? char(letter[1]) : 'A';
  if (trans) trans->WPriceCode(price);
  // '@' comes just before 'A' in ASCII, so 'A' gives menu item 1 and 'C' gives item 3.
  SelectMenuItem(kPriceLevel, int16_t(price - '@'));
  if (grid) grid->RelookupTaxCodes(nameRecord, false, nullptr, false);

  Str255 salesperson;
  nameRecord->GetText(kExitNameSalesperson, salesperson);
  if (salesperson[0] && FoldedCase(PToStd(salesperson)) != FoldedCase(GetFieldString(kSalesperson))) {
    SetTextString(kSalesperson, salesperson);
    auto* field = dynamic_cast<CXEditText*>(GetPane(kSalesperson));
    // A field out of sight (the rows not expanded) cannot take the keyboard: going there
    // would send the focus round to the first field.
    if (field && field->IsVisible() && field->IsEnabled()) GoToField(kSalesperson);
    // Marked as changed even when the focus did not go there, so that leaving the field treats the
    // filled-in salesperson like typed text.
    if (field) field->SetChanged(true);
    ItemHit(kSalesperson);
  }

  // A name holds separate methods for receiving and for paying; the four customer-side types use
  // the first, all others the second.
  const bool receives = transType == kCR || transType == kDI || transType == kSO || transType == kQU;
  const int16_t method = nameRecord->GetShort(receives ? CName::kReceiptMethod : CName::kPaymentMethod);
  SelectMenuItem(kPayMethod, EnumerationToMenuItem(kTransactionFile, kTransPaymentMethod, method));
  nameAutoSplit = std::fabs(nameRecord->RSplitPercent()) >= 0.0001;
  // Lines are repriced only if the level really changed, so entering a name with the same price
  // code leaves the existing prices alone.
  if (itemLayout && !payingInvoices && price != formerPrice) {
    RecalcPricing(false);
    lastHitItem = kName;
  }
  // An address whose "own" box is set is passed as false, which keeps it out of the lookup.
  LookupAddresses(!IsSet(kOwnMailing), !IsSet(kOwnDelivery));
}

// Works from loadedTransDate, the date the lines were last taxed at, to the date now in the field.
// Tax is redone first, then the period is settled, then invoices and due dates follow.
bool CTrnForm::ExitDateField(CXEditText* field) {
  CTransaction* trans = Trans();
  tDate date = tDate(GetDate(trnitem::kDate));
  const bool posted = trans && trans->IsPosted();

  // Lines whose tax rate changes between the old date and the new are taxed at the new.
  if (transType != kJN && details && gTaxTab) {
    // Taking the lower and higher date makes the test work in both directions. Moving from 10
    // March to 20 April, a rate dated 1 April falls inside and its lines are redone; one dated 1
    // January does not.
    const tDate low = std::min(loadedTransDate, date), high = std::max(loadedTransDate, date);
    bool rerated = false;
    for (int32_t n = details->GetNumItems(); n >= 1; --n) {
      auto* line = dynamic_cast<CDetail*>(details->NthRecord(n));
      if (!line) continue;
      Str255 code;
      line->RTaxRate(code);
      const CTaxRate* rate = code[0] ? gTaxTab->GetTaxRateRec(code) : nullptr;
      if (!rate || rate->RDate() < low || rate->RDate() > high) continue;
      const double net = line->RNet(transType);
      // The net stays fixed and the gross follows from it: a net of 200 at a rate of 0.15 gives
      // tax 30 and gross 230. Tax is stored first because the gross reads it back.
      line->WTax(net * gTaxTab->GetTaxRate(code, date));
      line->WGross(net + line->RTax());
      rerated = true;
    }
    if (rerated) {
      if (!payingInvoices && grid) grid->Refresh();
      lastHitItem = 0;
      ValidityCheck(0);
      lastHitItem = trnitem::kDate;
    }
  }

  if (!posted && !isOrder) {
    tPeriod period = gPeriods.FindPeriod(date, true);
    if (date > gPeriods.REndDate(gPeriods.CurrentPeriod())) {
      // The changed flag is lowered while alerts may be up, so that a focus change meanwhile does
      // not count as leaving an edited date.
      field->SetChanged(false);
      period = OpenSomeMorePeriods(date);
      field->SetChanged(true);
    }
    if (!CheckDateVsPeriod(date, period, false)) {
      // The lines have already been re-rated for this date, so the next comparison must start from
      // it even though the date was refused. The raised flag makes the next exit run the whole
      // check again.
      loadedTransDate = tDate(GetDate(trnitem::kDate));
      field->SetChanged(true);
      return false;
    }
    // The encoding must match the way the menu was filled. OpenSomeMorePeriods refills it with
    // unlocked periods and clears openPeriodsOnly, so the flag is read only after that call.
    SelectMenuItem(kPeriod, openPeriodsOnly ? OpenPerEncode(period) : UnlockedPerEncode(period));
    ItemHit(kPeriod);
  }

  loadedTransDate = date;
  if (payingInvoices && (transType == kCP || transType == kCR) && !posted && gTrnEntryHooks.validateInvoicesForDate)
    gTrnEntryHooks.validateInvoicesForDate(invoicePane, date);
  if (transType == kCI || (transType == kDI && !posted)) SetDueDates(true, false);

  if (date == 0) {
    SysBeep(10);
    return false;
  }
  // An order cannot fall due before its own date: dated 10 May with a due date of 3 May, it
  // becomes due on 10 May.
  if (isOrder && tDate(GetDate(kDueDate)) < date) SetDate(kDueDate, int32_t(date));
  return true;
}

bool CTrnForm::ExitJournalAccount(CXEditText* field) {
  Str255 name;
  name[0] = 0;
  short type = 0;
  const bool valid = CheckTypeAccount(field, kAnyAccountType, name, 1, 28, &type, nullptr);
  // An empty field can pass the check, but it has no account type to advise on. The tips below are
  // advice only and leave the result unchanged.
  if (valid && field->GetTextLength() > 0) {
    const uint16_t accountType = uint16_t(type);
    if (accountType == AccountTypeCode('C', 'A'))
      ShowExitTip("An Income or Expense account should normally be used here. Using your regular stock account as the "
          "journal contra is probably the wrong thing to do. Be sure you know what you are doing.");
    else if (accountType != AccountTypeCode('I', 'N') && accountType != AccountTypeCode('S', 'A') &&
             accountType != AccountTypeCode('C', 'S') && accountType != AccountTypeCode('E', 'X'))
      ShowExitTip("An Income or Expense account should normally be used here. Be sure you know what your are doing if "
          "using a different account type.");
  }
  if (!valid) name[0] = 0;
  SetTextString(kJournalAccountName, name);
  ItemHit(kJournalAccount);
  return valid;
}

// A code must pass three tests: the product check, the grid finding an account for it, and the
// product being stocked. A failure in any of them zeroes the value and returns the user to the
// field.
bool CTrnForm::ExitJournalProduct(CXEditText* field) {
  bool valid = CheckProduct(field, 1, 0, 14);
  Str255 code;
  StdToP(GetFieldString(kJournalProduct).substr(0, 31), code);
  bool loaded = false;
  if (valid && code[0]) {
    loaded = productSel && product && productSel->LoadRecordByCode(code, nullptr, 0, CProduct::kCode, product);
    if (loaded && details && grid) {
      // The grid knows which account the product's line posts to; the line is only asked.
      auto* line = static_cast<CDetail*>(details->MakeSubRecord());
      // The temporary line carries only the stock code. It is disposed of right after the
      // question, so it must not be kept or used later.
      line->WStockCode(code);
      valid = grid->InsertAccount(line, product);
      line->Dispose();
    }
    if (loaded && !product->TestFlags(CProduct::kStocked)) {
      RefuseProductUse("stock");
      valid = false;
    }
  }
  // Refused or blank codes give 0, so no value from an earlier product lingers. Otherwise 4 at an
  // average of 12.50 gives 50.
  SetFloat(kJournalValue, valid && loaded ? GetFloat(kJournalQuantity) * product->RAverageValue() : 0);
  SetTextString(kJournalProductName, valid ? code : reinterpret_cast<ConstStringPtr>(""));
  if (!valid) {
    field->SetChanged(false);
    GoToField(kJournalProduct);
    field->SetChanged(true);
  }
  ItemHit(kJournalProduct);
  return valid;
}

bool CTrnForm::ExitFreightCode(CXEditText* field) {
  bool valid = CheckProduct(field, 1, 1, 27);
  CTransaction* trans = Trans();
  Str255 code;
  StdToP(GetFieldString(kFreightCode).substr(0, 31), code);
  bool priced = false;
  if (valid) {
    changed = 1;
    const bool loaded = code[0] && productSel && product &&
                        productSel->LoadRecordByCode(code, nullptr, 0, CProduct::kCode, product);
    SetItemEnable(kExitFreightOpen, loaded);
    if (loaded) {
      // A purchase order needs a product flagged as bought, an order or quote one flagged as sold.
      // The changed flag is raised on refusal so that the code is checked again on the next exit.
      if (transType == kPO && !product->TestFlags(kExitProductBought)) {
        RefuseProductUse("buy");
        field->SetChanged(true);
        valid = false;
      } else if ((transType == kSO || transType == kQU) && !product->TestFlags(kExitProductSold)) {
        RefuseProductUse("sell");
        field->SetChanged(true);
        valid = false;
      }
      EnableItem(kFreightAmount);
      const char priceCode = trans ? trans->RPriceCode() : 'A';
      // A purchase order takes the product's cost; the other types take the selling price at the
      // transaction's price level for a quantity of 1.
      SetFloat(kFreightAmount, transType == kPO ? product->RCostPrice()
                                                : product->RUnitPrice(priceCode, kPriceCharged, 1, nullptr, true));
      priced = true;
    }
  }
  // Reached for a refused code and also for an accepted blank one: without a loaded product there
  // is no freight to charge, so the amount is zeroed and closed to typing.
  if (!priced) {
    SetFloat(kFreightAmount, 0);
    DisableItem(kFreightAmount);
  }
  ItemHit(kFreightAmount);
  // Read only after the freight amount's own hit handling has run, and written to both the field
  // and the transaction so that the two agree.
  SetFloat(kOrderTotal, orderGross);
  if (trans) trans->WOrderTotal(orderGross);
  return valid;
}

// ---- periods ----

int16_t CTrnForm::OpenSomeMorePeriods(tDate date) {
  // Opening needs the database to itself. On failure the current period is returned unchanged, and
  // there is no exclusive mode to give back.
  if (!TryEnterSingleUserMode(false, false)) {
    SimpleAlert("The date is in a new period, but the new period can't be opened right now",
                "Opening a new period requires exclusive access to the database. There are currently other users "
                "logged on.");
    return gPeriods.CurrentPeriod();
  }
  const int months = MonthsBeyondPeriod(gPeriods.REndDate(gPeriods.CurrentPeriod()), date);
  // The tests run in this order: a date 7 or more months on is never offered, the user is asked
  // next, and the privilege is looked at only after a yes.
  if (months < kExitFurthestMonths &&
      YesNoAlert("Open period(s) now?",
                 "The period/month for which this transaction is dated is not open yet.Click Open Periods to open the "
                 "period(s) now",
                 nullptr, "Open Periods", "Don't Open Periods") &&
      MayOpenPeriodsOnTheFly(kExitAutoOpenPeriod)) {
    int opened = 0;
    // The period end is read afresh on each pass. With the current period ending 31 March and a
    // date of 15 May, April and then May are opened, and the loop ends. The month count is a
    // second limit, should the end date not advance as expected.
    while (gPeriods.REndDate(gPeriods.CurrentPeriod()) < date && opened < months) {
      if (!CanOpenNewPeriod()) {
        StdAlert(2, kExitNoMorePeriodsAlert);
        break;
      }
      // A failure stops the loop, but the periods opened before it stay open and still count for
      // the menu.
      if (!OpenPeriod(kOpenQuietly)) break;
      ++opened;
    }
    if (opened > 0) {
      if (auto* popup = dynamic_cast<CPopup*>(GetPane(kPeriod))) {
        popup->PDelAllItems();
        AppendUnlockedPerNames(*popup, true, true);
      }
      openPeriodsOnly = false;
    }
  }
  // Pairs with the successful TryEnterSingleUserMode above, so every path past that point has to
  // come through here; an early return would skip it.
  DoneSingleUserOperation(true);
  // This may still end before the date if the user declined or opening stopped; ExitDateField then
  // puts it to CheckDateVsPeriod.
  return gPeriods.CurrentPeriod();
}

// ---- the name and the receipt's bank ----

CName* CTrnForm::GetNameRec() {
  Str255 code;
  StdToP(GetFieldString(kName).substr(0, 11), code);
  if (code[0] == 0 || !nameSel || !nameRecord) return nullptr;
  // The result is the form's shared nameRecord, not a copy, so the next load into it changes what
  // the caller holds.
  return nameSel->LoadRecordByCode(code, nullptr, 0, CName::kCode, nameRecord) ? nameRecord : nullptr;
}

void CTrnForm::SetBankTextString() {
  CTransaction* trans = Trans();
  if (transType != kCR || !trans) {
    SetFieldString(kExitBankText, "");
    return;
  }
  Str255 bank, branch, account;
  trans->GetText(kTransSpecialBank, bank);
  trans->GetText(kTransSpecialBranch, branch);
  trans->GetText(kTransSpecialAccount, account);
  // Details stored on the transaction win as a set: if any one of the three is filled, nothing is
  // taken from the name, so two sources are never mixed.
  if (bank[0] == 0 && branch[0] == 0 && account[0] == 0) {
    if (CName* name = GetNameRec()) {
      const int16_t method = MenuItemToEnumeration(kTransactionFile, kTransPaymentMethod, SelectedMenuItem(kPayMethod));
      name->RBankDetails(method, bank, branch, account);
    }
  }
  std::string text = PToStd(bank);
  // Separators appear only between parts that are present: bank and account without a branch read
  // "bank, account", and an account alone has no leading comma.
  if (bank[0] && branch[0]) text += ", ";
  text += PToStd(branch);
  if ((bank[0] || branch[0]) && account[0]) text += ", ";
  text += PToStd(account);
  SetFieldString(kExitBankText, text);
}

// ---- Tab out of the fields; closing ----

// The list Tab moves into: the invoices being paid, else the lines; null while it has no rows.
CEditList* CTrnForm::ListToTabInto() {
  // An invoice pane that is not an edit list becomes null here and is treated like a list without
  // rows.
  CEditList* list = payingInvoices ? dynamic_cast<CEditList*>(invoicePane) : grid;
  return list && list->rows > 0 ? list : nullptr;
}

bool CTrnForm::TabbedOutOfLastField(int16_t focusClass) {
  CEditList* list = ListToTabInto();
  // With no list to move into, the base class decides where the focus goes, so Tab still works on
  // an empty form.
  if (!list) return CForm::TabbedOutOfLastField(focusClass);
  list->GoToNextCell();
  return true;
}

bool CTrnForm::ShiftTabbedOutOfFirstField(int16_t focusClass) {
  CEditList* list = ListToTabInto();
  if (!list) return CForm::ShiftTabbedOutOfFirstField(focusClass);
  list->GoToPrevCell();
  return true;
}

bool CTrnForm::CloseWind(CWindow*) {
  HitCancel();
  return true;
}
