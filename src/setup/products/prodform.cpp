// The product window: loading a product, the two trading sides enabled by their boxes,
// the account checks on leaving an account field, validity, and the save.
#include "setup/products/prodform.h"

#include <cmath>
#include <string>

#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/exceptions.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/popupfillers.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "framework/views/window.h"
#include "lists/checks/codechecks.h"
#include "lists/complete/autofill.h"
#include "model/business/product.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/ledger.h"
#include "platform/alert.h"
#include "schema/schema.h"
#include "setup/accountchecks.h"
#include "setup/products/productwindow.h"
#include "transactions/list/transsettings.h"

namespace {

constexpr tDBTransaction kNewProductKind = 3, kChangedProductKind = 4;
constexpr int16_t kProductCodeInUseAlert = 71;
constexpr int16_t kSalesFilterTab = 21, kCostFilterTab = 22;
constexpr double kHighestProductPrice = 999999999;

// The edit fields and the product fields they hold: each takes the field's length.
struct ProductField {
  int16_t item;
  int16_t field;
};
constexpr ProductField kProductFields[] = {
    {CProdFormCash::kCode, CProduct::kCode},           {CProdFormCash::kDescription, CProduct::kDescription},
    {5, CProduct::kCategory1},                         {6, CProduct::kCategory1 + 1},
    {7, CProduct::kCategory1 + 2},                     {8, CProduct::kCategory1 + 3},
    {CProdFormCash::kComment, CProduct::kComment},     {CProdFormCash::kSalesAcct, CProduct::kSalesAcct},
    {CProdFormCash::kSellUnit, CProduct::kSellUnit},   {CProdFormCash::kCOGAcct, CProduct::kCOGAcct},
    {CProdFormCash::kBuyUnit, CProduct::kBuyUnit},
};
// The items of each side beside its account field, enabled with its box.
constexpr int16_t kBuyingItems[] = {CProdFormCash::kBuyPrice, 30, 25, 33, CProdFormCash::kCostName};
constexpr int16_t kSellingItems[] = {CProdFormCash::kSellPrice, CProdFormCash::kSellUnit, CProdFormCash::kSalesName};
constexpr int16_t kSellingExtras[] = {24, 26, 36, CProdFormCash::kTaxInclusive};

// The items whose change can alter whether the product may be saved. ValidityCheck does its
// lookups only when lastItem is one of them.
bool IsValidityItem(int16_t item) {
  return item == CProdFormCash::kCode || item == CProdFormCash::kSalesAcct || item == CProdFormCash::kCOGAcct ||
         item == CProdFormCash::kBought || item == CProdFormCash::kSold;
}

}  // namespace

CProduct* CProdFormCash::Product() const { return dynamic_cast<CProduct*>(record); }

bool CProdFormCash::IForm(int16_t number, CObject* data, CBureaucrat* owner) {
  // A selection already set, as DoProductOrResForm does, is kept; the data passed in is used only
  // when there is none.
  if (auto* given = dynamic_cast<CSelection*>(data); given && !selection) selection = given;
  // A record of another class is replaced, because the rest of the form reaches its record through
  // Product(), which gives null for anything but a CProduct.
  if (record && !dynamic_cast<CProduct*>(record)) {
    record->Dispose();
    record = nullptr;
  }
  if (!record && selection) {
    record = new CProduct;
    record->IRecord(selection);
  }
  previousItem = kPrevious;
  nextItem = kNext;
  okItem = kOK;
  return CRForm::IForm(number, data, owner);
}

void CProdFormCash::Dispose() { CRForm::Dispose(); }

void CProdFormCash::Setup(CObject* data) {
  CRForm::Setup(data);
  for (const ProductField& f : kProductFields)
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(f.item)))
      field->SetLengthLimit(FieldTextLimit(kProductFile, f.field));
  if (auto* code = dynamic_cast<CXEditText*>(GetPane(kCode)))
    code->SetMode(code->GetMode() | kEditUpperCase | kEditSpaceToUnderscore | kEditNoAt);
  for (int16_t item : {kSellPrice, kBuyPrice})
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(item))) field->SetNumBounds(0, kHighestProductPrice);
  if (auto* colour = dynamic_cast<CPopup*>(GetPane(kColour))) SetPopupColours(*colour, kProductFile);
  // DoProductOrResForm sets the global lock around its modal form, which is what disables the code
  // there.
  if (gLockPrimaryKeyCodes || readOnly) {
    DisableItem(kCode);
    DisableItem(kCodeLabel);
  }
}

void CProdFormCash::Before(CObject* data) {
  LoadRec();
  CProduct* product = Product();
  if (!product) {
    CRForm::Before(data);
    return;
  }
  if (product->IsNew()) {
    // A new product starts with the code kept in gNewestProd: ItemHit stores it there on OK and
    // empties it on Next.
    product->WCode(gNewestProd);
    // The remembered colour is given only in kNewRecordMode; a new product in another mode keeps
    // the colour its record already has.
    if (mode == kNewRecordMode) product->WColour(int16_t(ReadTransSetting(tTransSettingId::kNewProductColour)));
  }
  const int16_t colour = product->GetShort(CProduct::kColour);
  // Colours start at the third menu item, so colour 3 selects item 5, and no colour selects item
  // 1. After() reverses this by taking 2 off.
  SelectMenuItem(kColour, colour > 0 ? int16_t(colour + 2) : 1);
  Str255 text;
  product->RCode(text);
  SetTextString(kCode, text);
  if (window)
    window->SetTitleString(mode == kExistingMode ? ("Product " + PToStd(text)).c_str() : "New Product");
  SetFieldString(kDescription, product->RLongDesc());
  SetFieldString(kComment, product->RLongComment());
  for (int16_t n = 1; n <= 4; ++n) {
    product->RCategory(n, text);
    SetTextString(int16_t(kCategory1 + n - 1), text);
  }
  product->RSalesAcct(text);
  SetTextString(kSalesAcct, text);
  ShowAccountName(kSalesAcct, kSalesName);
  product->RCOGSAcct(text);
  SetTextString(kCOGAcct, text);
  ShowAccountName(kCOGAcct, kCostName);
  SetFloat(kSellPrice, product->RUnitPrice('A', kPriceCharged, 1, nullptr, false));
  SetFloat(kBuyPrice, product->RBuyPrice());
  product->RSellUnit(text);
  SetTextString(kSellUnit, text);
  product->RBuyUnit(text);
  SetTextString(kBuyUnit, text);
  SetCheck(kBought, product->TestFlags(kFlagBought));
  SetCheck(kSold, product->TestFlags(kFlagSold));
  SetCheck(kCounted, product->TestFlags(kFlagCounted));
  SetCheck(kTaxInclusive, product->TestFlags(kFlagTaxInclusive));
  loadedCount = product->RCount();
  SetFloat(kCount, loadedCount);
  // The boxes set the enabling of both sides and of the count, as their clicks do, but
  // loading neither fills an account nor moves the focus.
  SetBought(IsSet(kBought));
  SetSold(IsSet(kSold));
  SetItemEnable(kCount, IsSet(kCounted));
  CRForm::Before(data);
  product->RCode(loadedCode);
  // A product being added has no earlier code to compare with, so the loaded code is left empty.
  if (mode != kExistingMode) loadedCode[0] = 0;
  // The code is one of the validity items, so setting it here makes the check below run in full
  // for the product just loaded.
  lastItem = kCode;
  ValidityCheck();
}

// Clearing the box wipes the account as well as disabling it. AccountFieldValid passes a disabled
// field, so the side that is off does not hold up saving.
void CProdFormCash::SetBought(bool on) {
  for (int16_t item : kBuyingItems) SetItemEnable(item, on);
  if (on) {
    EnableItem(kCOGAcct);
  } else {
    SetTextString(kCOGAcct, reinterpret_cast<const unsigned char*>("\x00"));
    SetTextString(kCostName, reinterpret_cast<const unsigned char*>("\x00"));
    DisableItem(kCOGAcct);
  }
}

// Works like SetBought for the selling side and also switches the extra selling items.
void CProdFormCash::SetSold(bool on) {
  for (int16_t item : kSellingItems) SetItemEnable(item, on);
  if (on) {
    EnableItem(kSalesAcct);
  } else {
    SetTextString(kSalesAcct, reinterpret_cast<const unsigned char*>("\x00"));
    SetTextString(kSalesName, reinterpret_cast<const unsigned char*>("\x00"));
    DisableItem(kSalesAcct);
  }
  for (int16_t item : kSellingExtras) SetItemEnable(item, on);
}

void CProdFormCash::ItemHit(int16_t item) {
  // The item is the last one before anything else looks at validity.
  if (item != kOK && item != kPrevious && item != kNext && item != kCancel) lastItem = item;
  CRForm::ItemHit(item);
  switch (item) {
    case kOK: {
      // The code is copied out before OKRecord, because afterwards the form and its fields may no
      // longer exist.
      GetTextString(kCode, gNewestProd, 31);
      OKRecord();  // the window may be gone
      return;
    }
    case kPrevious:
      PreviousRecord();
      return;
    case kNext:
      // Emptied so that a new product reached by Next does not begin with an older code.
      gNewestProd[0] = 0;
      NextRecord();
      return;
    case kCancel:
      return;
    default:
      break;
  }
  // Reached by items other than OK, Cancel and the two movement buttons: a hit on any of them
  // counts as a change to the product.
  changed = 1;
  lastItem = item;
  ValidityCheck();
  switch (item) {
    case kSalesAcct:
    case kCOGAcct:
      AutoFillAcctOrAccDept(dynamic_cast<CXEditText*>(GetPane(item)), 0);
      break;
    case kSellUnit: {
      // The buy unit follows the sell unit as it is typed.
      std::string unit = GetFieldString(kSellUnit);
      // The unit carried over is limited to four characters, so "DOZEN" becomes "DOZE".
      if (unit.size() > 4) unit.resize(4);
      SetFieldString(kBuyUnit, unit);
      break;
    }
    case kBought:
      SetBought(IsSet(kBought));
      if (IsSet(kBought)) {
        // The remembered account is filled in only when the field is empty, so an account already
        // typed is never replaced by it.
        if (GetFieldString(kCOGAcct).empty()) {
          Str255 remembered;
          ReadTransText(tTransSettingId::kDefaultProductCOGS, remembered);
          SetTextString(kCOGAcct, remembered);
          ShowAccountName(kCOGAcct, kCostName);
          GoToField(kCOGAcct);
        }
        // The check runs once for the account and once for the box, leaving lastItem on the box
        // that was hit.
        lastItem = kCOGAcct;
        ValidityCheck();
      }
      lastItem = kBought;
      ValidityCheck();
      break;
    case kSold:
      SetSold(IsSet(kSold));
      // Same rule as for buying: the remembered sales account is offered only to an empty field,
      // and the focus then moves there.
      if (IsSet(kSold) && GetFieldString(kSalesAcct).empty()) {
        Str255 remembered;
        ReadTransText(tTransSettingId::kDefaultProductSales, remembered);
        SetTextString(kSalesAcct, remembered);
        ShowAccountName(kSalesAcct, kSalesName);
        GoToField(kSalesAcct);
      }
      lastItem = kSalesAcct;
      ValidityCheck();
      lastItem = kSold;
      ValidityCheck();
      break;
    case kNote:
      DoCommand(kNewStickyNoteCommand);
      break;
    case kCounted:
      SetItemEnable(kCount, IsSet(kCounted));
      if (IsSet(kCounted)) GoToField(kCount);
      break;
    default:
      break;
  }
}

// The name beside an account field: the account's (and department's) name, or nothing.
void CProdFormCash::ShowAccountName(int16_t field, int16_t nameItem) {
  Str255 code, name;
  name[0] = 0;
  GetTextString(field, code, 13);
  // An empty code skips the lookup, and the name beside the field is then blanked.
  if (code[0] != 0) FullAccountName(code, name);
  SetTextString(nameItem, name);
}

bool CProdFormCash::CheckAccountField(int16_t item, int16_t nameItem, int16_t filterTab) {
  auto* field = dynamic_cast<CXEditText*>(GetPane(item));
  // A form without this field returns true, so a missing item does not count as a failed check.
  if (!field) return true;
  Str255 name = {0};
  const bool ok = CheckTypeAccount(field, kAnyAccountType, name, 1, filterTab, nullptr, nullptr);
  // A rejected account shows no name, whatever the check left in the buffer.
  if (!ok) name[0] = 0;
  SetTextString(nameItem, name);
  // A completion marker left in the field is cut off: the code is what comes before it.
  std::string text = GetFieldString(item);
  // For example "4000@" becomes "4000". This comes before ValidityCheck, which reads the code from
  // the field again.
  if (const size_t at = text.find('@'); at != std::string::npos) SetFieldString(item, text.substr(0, at));
  lastItem = item;
  ValidityCheck();
  return ok;
}

bool CProdFormCash::ExitTextField(int16_t item) {
  auto* field = dynamic_cast<CXEditText*>(GetPane(item));
  if (field && field->IsChanged()) changed = 1;
  lastItem = item;
  switch (item) {
    case kCOGAcct:
      return CheckAccountField(kCOGAcct, kCostName, kCostFilterTab);
    case kSalesAcct:
      // An unchanged sales account only has its name refreshed, unless the field is empty and was
      // left with Tab; that case goes through the full check. The cost account has no such
      // shortcut and is checked on each exit.
      if (field && !field->IsChanged() && (!GetFieldString(kSalesAcct).empty() || !gTabbed)) {
        ShowAccountName(kSalesAcct, kSalesName);
        ValidityCheck();
        return true;
      }
      return CheckAccountField(kSalesAcct, kSalesName, kSalesFilterTab);
    default:
      return CRForm::ExitTextField(item);
  }
}

// An enabled field passes only if it holds a code, the account part exists, and the ledger has an
// entry for account and department together. A missing or disabled field passes, since that side
// is not in use.
bool CProdFormCash::AccountFieldValid(int16_t item) {
  CPane* pane = GetPane(item);
  if (!pane || !pane->IsEnabled()) return true;
  Str255 code, account;
  GetTextString(item, code, 13);
  if (code[0] == 0) return false;
  ExtractAccount(code, account);
  if (account[0] == 0 || !AnyMatching(kAccountFile, CAccount::kCode, account)) return false;
  Str255 concat;
  CopyPString(code, concat);
  // The ledger is searched by account, hyphen and department, so a code without a department gets
  // the hyphen added: "4000" is looked up as "4000-", while "4000-NW" is used as it is.
  if (PToStd(code).find('-') == std::string::npos) ConcatCtoPString(concat, "-");
  return AnyMatching(kLedgerFile, CLedger::kConcat, concat);
}

void CProdFormCash::ValidityCheck() {
  // When lastItem is not a validity item, the earlier value of valid stands and only the buttons
  // are updated. Callers therefore set lastItem before calling.
  if (IsValidityItem(lastItem)) {
    Str255 code;
    GetTextString(kCode, code, 31);
    bool ok = code[0] != 0;
    // An existing product with its code unchanged skips the duplicate search, which would
    // otherwise find the product's own record.
    const bool checkCode = mode != kExistingMode || MatchPStrings(code, loadedCode) != 0;
    if (ok && checkCode && AnyMatching(kProductFile, CProduct::kCode, code)) ok = false;
    if (ok) ok = AccountFieldValid(kCOGAcct) && AccountFieldValid(kSalesAcct);
    valid = ok;
  }
  ButtonHighlighting(kPrevious, kNext, kOK);
}

// All three buttons need a valid product. Moving on also needs more records, moving back an
// existing product that is not the first, and both are off while gOTFProd is set. OK becomes the
// default when there is nothing to move on to.
void CProdFormCash::ButtonHighlighting(int16_t previous, int16_t next, int16_t ok) {
  const bool onTheFly = gOTFProd;
  const bool first = !selection || selection->IsFirstRecord();
  SetItemEnable(ok, valid);
  SetItemEnable(next, valid && moreRecords && !onTheFly);
  SetItemEnable(previous, valid && mode == kExistingMode && !first && !onTheFly);
  ChangeDefaultButton(onTheFly || !moreRecords ? ok : next);
}

// Saves in two passes inside one operation, an ordinary write and then a privileged update. A
// DieException in either takes back both, tells the user and returns false.
bool CProdFormCash::WriteProduct(double count) {
  CProduct* product = Product();
  StAbortableTransaction save(mode == kExistingMode ? kChangedProductKind : kNewProductKind);
  try {
    product->Write();
    // The count and the buy price are privileged: only a privileged update stores them.
    product->ReadForPrivilegedUpdate();
    // The price is set again because the record has just been read afresh for the privileged
    // update.
    product->WBuyPrice(GetFloat(kBuyPrice));
    // The count is written only when it differs by more than 1e-9, so rounding noise from the
    // field does not count as a new figure.
    if (std::fabs(count - product->RCount()) > 1e-9) product->WCount(count);
    product->WritePrivileged();
    // The accounts of a product saved in this mode become the defaults that ItemHit offers for the
    // next one. An empty account leaves the earlier default in place.
    if (mode == kNewRecordMode) {
      Str255 text;
      GetTextString(kSalesAcct, text, FieldTextLimit(kProductFile, CProduct::kSalesAcct));
      if (text[0]) WriteTransText(tTransSettingId::kDefaultProductSales, text);
      GetTextString(kCOGAcct, text, FieldTextLimit(kProductFile, CProduct::kCOGAcct));
      if (text[0]) WriteTransText(tTransSettingId::kDefaultProductCOGS, text);
    }
    if (mode != kExistingMode) WriteTransSetting(tTransSettingId::kNewProductColour, product->GetShort(CProduct::kColour));
  } catch (const DieException& failure) {
    save.Abort();
    SimpleAlert("The product was not saved.", failure.what(), 2);
    return false;
  }
  // Reached only when nothing was thrown, after both passes and the remembered settings.
  save.Commit();
  return true;
}

void CProdFormCash::After() {
  CProduct* product = Product();
  // A read-only form, or one without a product record, closes without writing.
  if (readOnly || !product) {
    SendClosingMessage();
    return;
  }
  // 1. The code; a new one, or one changed to another product's, is refused.
  Str255 code;
  GetTextString(kCode, code, 31);
  // The same duplicate rule as in ValidityCheck, asked again of the table at the moment of saving.
  // On refusal valid is reset and the method returns before any closing message.
  const bool codeChanged = mode != kExistingMode || MatchPStrings(code, loadedCode) != 0;
  if (code[0] == 0 || (codeChanged && AnyMatching(kProductFile, CProduct::kCode, code))) {
    StdAlert(2, kProductCodeInUseAlert);
    GoToField(kCode);
    valid = 0;
    return;
  }
  product->WCode(code);
  // 2-6. The window's values.
  const int16_t colourEntry = SelectedMenuItem(kColour);
  // Turns the menu item back into a colour: item 5 gives 3, and items 1 and 2 give 0, meaning
  // none.
  product->WColour(colourEntry > 2 ? int16_t(colourEntry - 2) : 0);
  Str255 text;
  GetTextString(kDescription, text, FieldTextLimit(kProductFile, CProduct::kDescription));
  product->WLongDesc(text);
  product->WLongComment(GetFieldString(kComment));
  for (int16_t n = 1; n <= 4; ++n) {
    // All four categories are read with the first category's length limit.
    GetTextString(int16_t(kCategory1 + n - 1), text, FieldTextLimit(kProductFile, CProduct::kCategory1));
    product->WCategory(n, text);
  }
  GetTextString(kSalesAcct, text, FieldTextLimit(kProductFile, CProduct::kSalesAcct));
  product->WSalesAcct(text);
  GetTextString(kCOGAcct, text, FieldTextLimit(kProductFile, CProduct::kCOGAcct));
  product->WCOGSAcct(text);
  product->WUnitPrice(GetFloat(kSellPrice));
  product->WBuyPrice(GetFloat(kBuyPrice));
  GetTextString(kSellUnit, text, FieldTextLimit(kProductFile, CProduct::kSellUnit));
  product->WSellUnit(text);
  GetTextString(kBuyUnit, text, FieldTextLimit(kProductFile, CProduct::kBuyUnit));
  product->WBuyUnit(text);
  // The first argument lists the four flags this window has boxes for, and the second gives their
  // new values, so the product's other flags keep theirs.
  product->SetFlags(kFlagBought | kFlagSold | kFlagCounted | kFlagTaxInclusive,
                    (IsSet(kBought) ? kFlagBought : 0) | (IsSet(kSold) ? kFlagSold : 0) |
                        (IsSet(kCounted) ? kFlagCounted : 0) | (IsSet(kTaxInclusive) ? kFlagTaxInclusive : 0));
  // 7, 8. Written together.
  if (!WriteProduct(GetFloat(kCount))) {
    valid = 0;
    return;
  }
  // Reset only once the write has succeeded; after a failure the form still counts as changed.
  changed = 0;
  const bool added = mode != kExistingMode;
  // Slot and mode are noted before the base class's After runs, so the notice that follows names
  // the record just written.
  const int32_t slot = selection ? selection->RecordNumber() : -1;
  CForm::After();
  if (added && slot >= 0) NotifyRecordAdded(slot, record);
  SendClosingMessage();
}

// Shows the first product of the selection in a modal form and returns whether it was accepted.
// Returns false without opening anything when there is no selection or InstallProductForm has not
// registered the class.
bool DoProductOrResForm(CSelection* selection) {
  if (!selection || !HasClassMaker(CProdFormCash::kClass)) return false;
  auto* form = new CProdFormCash;
  // The form works on a copy, so moving to the first record does not shift the caller's own
  // position.
  auto* own = static_cast<CSelection*>(selection->Copy());
  own->FirstRecord();
  form->selection = own;
  auto* product = new CProduct;
  product->IRecord(own);
  form->record = product;
  // Set before the form is built, because Setup reads it, and cleared afterwards so that product
  // windows opened later can edit their codes.
  gLockPrimaryKeyCodes = true;
  const bool accepted = ModalForm(form, CProdFormCash::kForm, own, nullptr);
  gLockPrimaryKeyCodes = false;
  return accepted;
}

void InstallProductForm() {
  // This registration is what HasClassMaker looks for in DoProductOrResForm.
  RegisterClassMaker(CProdFormCash::kClass, [] { return static_cast<CObject*>(new CProdFormCash); });
}
