// The deposit window. An order deposit is a receipt (sales order) or payment (purchase
// order) of its own, written and posted at once inside an abortable database transaction
// that the entry window ends after it has written the order: kept, or taken back whole. An
// invoice's deposit is a receipt allocated to the invoice by the posting routines, kept or
// taken back within the window.
#include "transactions/entry/depositform.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>

#include "app/shell/alertchore.h"
#include "app/windows/windowfactory.h"
#include "app/document/docfile.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/core/exceptions.h"
#include "foundation/text/pstring.h"
#include "framework/forms/popupfillers.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "framework/views/window.h"
#include "lists/checks/codechecks.h"
#include "lists/complete/autofill.h"
#include "lists/filters/recordmenus.h"
#include "lists/stringlist.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/transactions/detail.h"
#include "model/records/enumfields.h"
#include "model/business/names.h"
#include "model/ledgers/periodmenus.h"
#include "model/ledgers/periods.h"
#include "model/business/product.h"
#include "model/transactions/refnumbers.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"
#include "transactions/entry/paymentorder.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/list/transsettings.h"

// Not 0 while a deposit's transaction is open. It is static, so it can still be read when the
// window that opened the transaction has gone.
int32_t CDepositForm::atomic = 0;
// The sequence number of an order deposit that was posted, and 0 until there is one. WriteDeposit
// sets it after the posting has succeeded.
int32_t CDepositForm::outDepositSeq = 0;

namespace {

// The part of the window that is shown for orders and not for invoices; zero ends the list.
constexpr int16_t kDepositOrderItems[] = {15, 16, 17, 18, 19, 20, CDepositForm::kOrderFrame, 0};
constexpr int16_t kDepositTransactionKind = 30;
constexpr int16_t kDepositTaxAlert = 134;
constexpr uint32_t kDepositCodeMode = 262172;  // upper case, no leading space, "_" for space, "@" tabs
constexpr int32_t kDepositProductBought = 0x2, kDepositProductSold = 0x4, kDepositProductStocked = 0x8,
                  kDepositSalespersonOnPurchase = 0x20, kDepositSalespersonOnSale = 0x40;
constexpr int16_t kDepositProductFilter = 36;
constexpr int16_t kDepositReferenceLength = 11;
constexpr tDBTransaction kDepositReceiptKind = 22;

// The mark behind CDepositForm::atomic while it is open, and the receipt number the
// window drew from the series. The drawn number is what goes back when the deposit is
// cancelled or taken back: a reference typed over it is no number of the series, and
// handed back it would be offered to the next receipt while the drawn one was lost.
std::optional<CSession::tAbortMark> gDepositMark;
// Empty when there is nothing to give back: no number was drawn, it has been returned already, or
// a kept deposit now owns it.
Str31 gDepositDrawn = {0};

// The number is cleared once it has been handed back, so a second call does nothing and the same
// number is not returned twice.
void GiveBackDepositNumber() {
  const unsigned char noBank[1] = {0};
  if (gDepositDrawn[0]) NumberService::PutBackReferenceNumberIfShared(kCR, gDepositDrawn, noBank);
  gDepositDrawn[0] = 0;
}

// A record of the table read by its code; null when there is none. The caller disposes
// of the record and its selection (DisposeDepositRecord).
template <class Record>
Record* DepositRecordByCode(int16_t table, int16_t field, ConstStringPtr code) {
  // An empty code is answered before anything is made. Otherwise a selection and a record are
  // made, and if the code is not found both are disposed of here, so null leaves the caller
  // nothing to clear up.
  if (code[0] == 0) return nullptr;
  CSelection* selection = CSelection::New(table, "deposit");
  auto* record = new Record;
  record->IRecord(selection);
  if (selection->LoadRecordByCode(code, nullptr, 0, field, record)) return record;
  record->Dispose();
  selection->Dispose();
  return nullptr;
}

// The selection is fetched from the record before the record is disposed of, since it could not be
// asked for afterwards. Null is accepted, so callers can pass a failed look-up straight on.
void DisposeDepositRecord(CRecord* record) {
  if (!record) return;
  CSelection* selection = record->Selection();
  record->Dispose();
  if (selection) selection->Dispose();
}

// "bank, branch, account", each part and separator only when given.
std::string DepositBankText(ConstStringPtr bank, ConstStringPtr branch, ConstStringPtr account) {
  // Bank "A" with account "12" and no branch gives "A, 12"; an account alone gives "12" with no
  // comma before it.
  std::string text = PToStd(bank);
  if (bank[0] && branch[0]) text += ", ";
  text += PToStd(branch);
  if (account[0] && (bank[0] || branch[0])) text += ", ";
  text += PToStd(account);
  return text;
}

// Compares byte for byte, so a difference in capitals alone counts as a difference.
bool DepositSameText(ConstStringPtr a, ConstStringPtr b) { return PToStd(a) == PToStd(b); }

// The field's text cut to limit bytes, never inside a character.
void DepositFieldText(CForm& form, int16_t item, size_t limit, StringPtr out) {
  // CopyPStringLL takes the size of the target with its length byte, hence the one added: a limit
  // of 11 passes 12. The buffer given as out must hold that many bytes.
  Str255 whole;
  StdToP(form.GetFieldString(item), whole);
  CopyPStringLL(whole, out, int16_t(limit + 1));
}

}  // namespace

// Keeps the open deposit, and does nothing when none is open. The mark is copied and cleared
// before the session is called, so the same transaction cannot be ended twice. The drawn number is
// forgotten and not given back, as the kept deposit now uses it.
void CDepositForm::CommitAtomic() {
  if (!gDepositMark) return;
  const CSession::tAbortMark mark = *gDepositMark;
  gDepositMark.reset();
  atomic = 0;
  gDepositDrawn[0] = 0;
  CSession::SessionEndTransaction(mark);
}

// Undoes the open deposit and reports whether the session managed it; with none open there is
// nothing to undo and the answer is true. The receipt number was drawn in Setup, before this
// transaction began, so it has to be given back separately.
bool CDepositForm::AbortAtomic() {
  if (!gDepositMark) return true;
  const CSession::tAbortMark mark = *gDepositMark;
  gDepositMark.reset();
  atomic = 0;
  const bool undone = CSession::SessionAbortTransaction(mark);
  GiveBackDepositNumber();
  return undone;
}

// A true answer also means that sourceTrans is set, and ValidityCheck and After rely on that when
// they use it without a test.
bool CDepositForm::IsOrder() const {
  if (!sourceTrans) return false;
  const uint16_t type = sourceTrans->RShortType();
  return type == kSO || type == kPO;
}

// Fills the window from the transaction passed as data: banks, the amount still to pay, a receipt
// number, the payment method and, for orders, the product, date and period. Data of another kind
// leaves sourceTrans null and the window unfilled.
void CDepositForm::Setup(CObject* data) {
  CForm::Setup(data);
  sourceTrans = dynamic_cast<CTransaction*>(data);
  // Both values are static and would otherwise carry over from an earlier deposit window.
  atomic = 0;
  outDepositSeq = 0;
  if (!sourceTrans) return;
  const uint16_t type = sourceTrans->RShortType();
  const bool order = IsOrder();

  // The bank pop-up: a foreign transaction's currency's accounts, else the document's.
  Str255 currency, base;
  sourceTrans->RCurrency(currency);
  BaseCurrency(base);
  // A blank currency means the base currency, so it does not count as foreign.
  const bool foreign = currency[0] && MatchPStrings(currency, base) != 0;
  tBankPredicate predicate = type == kPO ? RealBank_Proc : AllCurrenciesAndUnbanked_Proc;
  if (foreign && MultiCurrencyEnabled()) {
    CopyPString(currency, sBank_Currency);
    predicate = type == kPO ? Currency_RealBank_Proc : Currency_Proc;
  }
  if (auto* banks = dynamic_cast<CPopup*>(GetPane(kBank))) {
    bankList = MakeBankMenuList(banks, predicate);
    Str255 preferred;
    ReadTransText(tTransSettingId::kBankForReceipts, preferred);
    // Positions count from 1, and 0 means that the remembered bank is not in this list. The pop-up
    // then keeps its own choice.
    const int32_t at = bankList && preferred[0] ? bankList->FindString(preferred) : 0;
    if (at > 0) SelectMenuItem(kBank, int16_t(at));
  }

  // What is still to pay on it.
  double owed = sourceTrans->RGross();
  // An order takes the larger of its gross and its order total. With a gross of 80, a total of
  // 100, 20 paid and an earlier deposit of 10, the amount left is 100 - 20 - 10 = 70.
  if (order) owed = std::max(owed, sourceTrans->ROrderTotal());
  const double left = owed - sourceTrans->RPayAmount() - sourceTrans->ROrderDeposit();
  SetFloat(kAmount, left);

  if (auto* reference = dynamic_cast<CXEditText*>(GetPane(kReference))) {
    reference->SetLengthLimit(kDepositReferenceLength);
    Str255 next = {0};
    Str255 noBank = {0};
    gDepositDrawn[0] = 0;
    // When no number is drawn the reference stays as it is, and the empty gDepositDrawn means that
    // a cancel has nothing to return.
    if (NumberService::GetNextReferenceNumberAndIncrementIfShared(kCR, next, noBank)) {
      SetTextString(kReference, next);
      CopyPStringLL(next, gDepositDrawn, sizeof gDepositDrawn);
    }
  }

  // Payment methods: the fixed ones of the template, then the document's own.
  if (auto* methods = dynamic_cast<CPopup*>(GetPane(kMethod))) {
    Str255 cheque;
    GetEnumerationText(kTransactionFile, kTransPaymentMethod, PayMethCheque, cheque);
    methods->PSetItem(EnumerationToMenuItem(kTransactionFile, kTransPaymentMethod, PayMethCheque), cheque);
    AppendCustomPaymeths(*methods);
  }
  // For these types money comes in, so the payer's bank details matter. For the others the bank
  // text and its button are hidden, and the name's payment method is used in place of its receipt
  // method.
  const bool receives = type == kSO || type == kDI || type == kCR;
  if (!receives) {
    HideItem(kBankText);
    HideItem(kBankDetails);
  }
  Str255 nameCode;
  sourceTrans->RDebtorCreditor(nameCode);
  int16_t method = 0;
  if (auto* name = DepositRecordByCode<CName>(kNameFile, CName::kCode, nameCode)) {
    method = name->GetShort(receives ? CName::kReceiptMethod : CName::kPaymentMethod);
    DisposeDepositRecord(name);
  }
  // Method 0 serves for an unknown name and for a stored value outside 0 to 9.
  if (method < 0 || method > 9) method = 0;
  SelectMenuItem(kMethod, EnumerationToMenuItem(kTransactionFile, kTransPaymentMethod, method));
  bankDetails.method = method;
  // Reads the method back from the pop-up, so it must come after the item has been selected.
  SetBankTextString();
  // The button works only when the entry side has installed its editor; EditBankDetails tests the
  // same hook.
  SetItemEnable(kBankDetails, bool(gTrnEntryHooks.editReceiptDetails));

  auto* amount = dynamic_cast<CXEditText*>(GetPane(kAmount));
  if (!order) {
    // An invoice: the window ends 40 points below the order part's top.
    if (CPane* frame = GetPane(kOrderFrame); frame && window)
      window->ChangeSize(frame->hLocation + frame->width + 22, frame->vLocation + 40);
    // An invoice takes a deposit from 0.01 up to the amount left, so it cannot be negative.
    if (amount) amount->SetNumBounds(0.01, left);
    return;
  }

  SetLayerVisibility(kDepositOrderItems, true);
  // An order can also give money back, but no more than has been paid on it. With 20 paid, a
  // deposit of 10 and 70 left, the range is -30 to 70.
  if (amount) amount->SetNumBounds(-(sourceTrans->RPayAmount() + sourceTrans->ROrderDeposit()), left);
  if (auto* product = dynamic_cast<CXEditText*>(GetPane(kProduct))) {
    product->SetMode(kDepositCodeMode);
    Str255 code;
    // Sales and purchase orders each remember their own product, which WriteDeposit stores with
    // every deposit.
    ReadTransText(type == kSO ? tTransSettingId::kSODepositProduct : tTransSettingId::kPODepositProduct, code);
    SetTextString(kProduct, code);
  }
  if (auto* periods = dynamic_cast<CPopup*>(GetPane(kPeriod))) {
    AppendUnlockedPerNames(*periods, false, false);
    const tDate today = gPeriods.ClampedCurrentDate();
    SetDate(kDate, int32_t(today));
    // The period is found from the same date that is put in the date field, so the two agree when
    // the window opens.
    const int16_t item = UnlockedPerEncode(gPeriods.FindPeriod(today, true));
    periods->PSetDfltItem(item);
    SelectMenuItem(kPeriod, item);
  }
  if (type == kPO) {
    SetTextCString(kReferenceLabel, "Payment Ref:");
    if (window) window->SetTitleString("Pay Deposit");
  }
}

// Takes the bank details that the name holds for the chosen method, both for show and for the
// record. Details typed by hand are replaced, so choosing another method drops them; the payer's
// reference is left alone. An unknown name gives empty details.
void CDepositForm::SetBankTextString() {
  Str255 nameCode;
  if (sourceTrans)
    sourceTrans->RDebtorCreditor(nameCode);
  else
    nameCode[0] = 0;
  bankDetails.method = MenuItemToEnumeration(kTransactionFile, kTransPaymentMethod, SelectedMenuItem(kMethod));
  Str255 bank = {0}, branch = {0}, account = {0};
  if (auto* name = DepositRecordByCode<CName>(kNameFile, CName::kCode, nameCode)) {
    name->RBankDetails(int16_t(bankDetails.method), bank, branch, account);
    DisposeDepositRecord(name);
    SetFieldString(kBankText, DepositBankText(bank, branch, account));
  } else {
    SetFieldString(kBankText, "");
  }
  CopyPStringLL(bank, bankDetails.bank, sizeof bankDetails.bank);
  // The 22 includes the length byte, so up to 21 characters of the branch are kept.
  CopyPStringLL(branch, bankDetails.branch, 22);
  CopyPStringLL(account, bankDetails.account, sizeof bankDetails.account);
}

// The editor works on a copy, and bankDetails takes the four texts from it only when the hook
// returns true. The copy's method is the menu item, while bankDetails.method holds the enumeration
// value; a method changed in the editor is not read back.
void CDepositForm::EditBankDetails() {
  if (!gTrnEntryHooks.editReceiptDetails) return;
  bankDetails.method = MenuItemToEnumeration(kTransactionFile, kTransPaymentMethod, SelectedMenuItem(kMethod));
  TrnReceiptDetails details;
  details.method = SelectedMenuItem(kMethod);
  details.bank = PToStd(bankDetails.bank);
  details.branch = PToStd(bankDetails.branch);
  details.account = PToStd(bankDetails.account);
  details.theirRef = PToStd(bankDetails.reference);
  Str255 nameCode = {0};
  if (sourceTrans) sourceTrans->RDebtorCreditor(nameCode);
  details.nameCode = PToStd(nameCode);
  if (!gTrnEntryHooks.editReceiptDetails(nullptr, details)) return;
  Str255 text;
  StdToP(details.bank, text);
  CopyPStringLL(text, bankDetails.bank, sizeof bankDetails.bank);
  StdToP(details.branch, text);
  CopyPStringLL(text, bankDetails.branch, 22);
  StdToP(details.account, text);
  CopyPStringLL(text, bankDetails.account, sizeof bankDetails.account);
  StdToP(details.theirRef, text);
  CopyPStringLL(text, bankDetails.reference, sizeof bankDetails.reference);
  SetFieldString(kBankText, DepositBankText(bankDetails.bank, bankDetails.branch, bankDetails.account));
  changed = 1;
}

// An order needs a product that exists, is marked as sold for a sales order or bought for a
// purchase order, and is not stocked. The product is read anew on each call, so the answer follows
// the table and not an earlier look-up.
void CDepositForm::ValidityCheck() {
  valid = 1;
  if (IsOrder()) {
    Str255 code;
    DepositFieldText(*this, kProduct, 31, code);
    const bool sale = sourceTrans->RShortType() == kSO;
    auto* product = DepositRecordByCode<CProduct>(kProductFile, CProduct::kCode, code);
    const int32_t wanted = sale ? kDepositProductSold : kDepositProductBought;
    if (!product || !product->TestFlags(wanted) || product->TestFlags(kDepositProductStocked)) valid = 0;
    DisposeDepositRecord(product);
  }
  // Amounts are floating point, so anything closer to zero than 0.0001 counts as zero. Taking the
  // absolute value lets the negative amounts of an order through.
  if (valid && std::fabs(GetFloat(kAmount)) < 0.0001) valid = 0;
  SetItemEnable(kOK, valid != 0);
}

bool CDepositForm::ExitTextField(int16_t item) {
  auto* field = dynamic_cast<CXEditText*>(GetPane(item));
  if (item == kDate && field) {
    // A date nobody changed is not compared with the periods again; it only has to be there.
    if (!field->IsChanged()) return GetDate(kDate) != 0;
    tDate date = tDate(GetDate(kDate));
    const tPeriod period = gPeriods.FindPeriod(date, true);
    const tPeriod current = gPeriods.CurrentPeriod();
    // The date is put back into the field before the check, so that a refusal shows the date that
    // was actually tested.
    if (date > gPeriods.REndDate(period)) {
      date = gPeriods.REndDate(current);
      SetDate(kDate, int32_t(date));
    }
    if (!CheckDateVsPeriod(date, period, false)) return false;
    // The period pop-up follows the date once the date has been accepted.
    SelectMenuItem(kPeriod, UnlockedPerEncode(period));
    return date != 0;
  }
  if (item == kProduct && field) {
    bool result = true;
    const bool empty = field->GetTextLength() == 0;
    // An untouched empty product is checked when the user tabs out of it, but not when the field
    // is left in another way.
    if (field->IsChanged() || (gTabbed && empty)) result = CheckProduct(field, 1, 0, kDepositProductFilter);
    ItemHit(kProduct);
    return result;
  }
  return CForm::ExitTextField(item);
}

// The base handles the hit first. A new payment method loads the name's details for that method,
// and typing in the product field offers completions with a filter that depends on whether this is
// a sale.
void CDepositForm::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  switch (item) {
    case kMethod:
      SetBankTextString();
      break;
    case kBankDetails:
      EditBankDetails();
      break;
    case kProduct:
      if (auto* field = dynamic_cast<CXEditText*>(GetPane(kProduct)); field && gProducts) {
        const bool sale = sourceTrans && sourceTrans->RShortType() == kSO;
        AutoFill(field, gProducts, 0, sale ? "I=N,S=Y" : "I=N,B=Y");
      }
      break;
    default:
      break;
  }
}

// Puts the payer's reference, bank details and method on a deposit that is not yet written. Both
// kinds of deposit call it before their Write.
void CDepositForm::StampPayer(CTransaction& deposit, ConstStringPtr nameCode) {
  deposit.WTheirRef(bankDetails.reference);
  // The payer's details are kept on the record only when they differ from the name's.
  Str255 bankOf = {0}, branchOf = {0}, accountOf = {0};
  if (auto* name = DepositRecordByCode<CName>(kNameFile, CName::kCode, nameCode)) {
    name->RBankDetails(int16_t(bankDetails.method), bankOf, branchOf, accountOf);
    DisposeDepositRecord(name);
  }
  // One difference stores all three texts, so the record never mixes its own details with the
  // name's. For an unknown name the comparison is with empty texts, so anything entered is kept.
  if (!DepositSameText(bankOf, bankDetails.bank) || !DepositSameText(branchOf, bankDetails.branch) ||
      !DepositSameText(accountOf, bankDetails.account)) {
    deposit.SetText(kTransSpecialBank, bankDetails.bank);
    deposit.SetText(kTransSpecialBranch, bankDetails.branch);
    deposit.SetText(kTransSpecialAccount, bankDetails.account);
  }
  // Menu item 5 is stored as 3; items 1 and 2 both give 0.
  deposit.WPaymentMethod(int16_t(std::max(SelectedMenuItem(kMethod) - 2, 0)));
}

// Writes a receipt for the invoice and then has the posting routines allocate it, all inside one
// transaction that ends before this returns. False means that nothing was kept. The caller must
// have made sure that sourceTrans is set.
bool CDepositForm::ReceiptInvoiceDeposit(double amount, ConstStringPtr bank) {
  Str255 reference, nameCode, currency, analysis, text;
  DepositFieldText(*this, kReference, kDepositReferenceLength, reference);
  DepositFieldText(*this, kAnalysis, 9, analysis);
  sourceTrans->RDebtorCreditor(nameCode);
  sourceTrans->RCurrency(currency);
  TrnPaymentOrder order;
  order.reference = PToStd(reference);
  order.nameCode = PToStd(nameCode);
  order.currency = PToStd(currency);
  order.bank = PToStd(bank);
  order.analysis = PToStd(analysis);
  order.gross = amount;
  // Date and period come from the invoice, as the window's own date and period are filled in for
  // orders only.
  order.date = sourceTrans->RTransDate();
  order.period = sourceTrans->RPeriod();
  const uint32_t invoice = sourceTrans->Selection() ? sourceTrans->Selection()->SequenceNumber() : 0;
  // The whole amount goes to this one invoice, so the allocations add up to the gross of the
  // receipt.
  order.allocations.push_back({int32_t(invoice), amount});

  // The receipt and its allocation are kept together or not at all; a refusal leaves the
  // window open with its number, for another bank or amount, or Cancel.
  StAbortableTransaction receipt(kDepositReceiptKind);
  atomic = kDepositReceiptKind;
  bool made = false;
  std::string why;
  try {
    CSelection* selection = CSelection::New(kTransactionFile, "deposit");
    selection->ClearSelection();
    auto* deposit = new CTransaction;
    deposit->IRecord(selection);
    deposit->New();
    deposit->WContra(bank);
    StdToP("CRD", text);
    deposit->WType(text);
    deposit->WOurRef(reference);
    deposit->WTransDate(order.date);
    deposit->WGross(amount);
    deposit->WDueDate(CurrentDate());
    deposit->WFlags(fTrans_IsDeposit);
    deposit->WPeriod(order.period);
    deposit->WDebtorCreditor(nameCode);
    deposit->WCurrency(currency);
    deposit->WToFor(sourceTrans->RToFor(text));
    // Described by the reference of the invoice it pays.
    deposit->WDescription(sourceTrans->ROurRef(text));
    deposit->WAnalysis(analysis);
    StampPayer(*deposit, nameCode);
    deposit->Write();
    // The number is read before the selection is disposed of, because the allocation below finds
    // the receipt by it.
    const auto sequence = int32_t(selection->SequenceNumber());
    deposit->Dispose();
    selection->Dispose();
    made = PayInvoicesByCurrency(sequence, order, true, &why);
  } catch (const Exception& problem) {
    // A currency without a rate was shown where it was found.
    if (problem.GetErrorCode() != kZeroRateError) why = problem.what();
  } catch (...) {
    // Cleared before the exception goes on, or the static would still claim an open transaction
    // when receipt has gone out of scope.
    atomic = 0;
    throw;
  }
  atomic = 0;
  if (!made) {
    // The receipt is taken back before the alert is shown, so the transaction is not held open
    // while the user reads it.
    receipt.Abort();
    if (!why.empty()) SimpleAlert("Deposit could not be lodged", why.c_str(), 2);
    return false;
  }
  receipt.Commit();
  gDepositDrawn[0] = 0;  // the number belongs to the receipt now
  return true;
}

// Finds the accounts and the tax, then opens the transaction and has the deposit written. Whatever
// can refuse comes before the transaction, so false means that nothing was begun. True lets the
// window close even if posting failed: WriteDeposit has then undone everything, and outDepositSeq
// is still 0.
bool CDepositForm::LodgeOrderDeposit(double amount, ConstStringPtr bank) {
  const bool sale = sourceTrans->RShortType() == kSO;
  const tDate date = tDate(GetDate(kDate));
  Str255 productCode;
  DepositFieldText(*this, kProduct, 31, productCode);
  auto* product = DepositRecordByCode<CProduct>(kProductFile, CProduct::kCode, productCode);
  if (!product) {  // gone since ValidityCheck enabled OK
    valid = 0;
    return false;
  }
  Str255 account, lineAccount;
  if (sale)
    product->RSalesAcct(account);
  else
    product->RCOGSAcct(account);
  CopyPString(account, lineAccount);
  // Account "4000" with salesperson "jb" makes the line account "4000-JB". The plain account is
  // kept apart, because the tax code below is looked up by it.
  if (product->TestFlags(sale ? kDepositSalespersonOnSale : kDepositSalespersonOnPurchase)) {
    Str255 person;
    sourceTrans->RSalesPerson(person);
    std::string upper = PToStd(person);
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    StdToP(PToStd(account) + "-" + upper, lineAccount);
  }
  DisposeDepositRecord(product);

  Str255 taxCode = {0};
  if (auto* record = DepositRecordByCode<CAccount>(kAccountFile, CAccount::kCode, account)) {
    record->RGstType(taxCode);
    DisposeDepositRecord(record);
  }
  // An account whose tax code is a bare "*" stops the deposit unless the option is on. The user is
  // sent back to the product, since the account came from there.
  if (taxCode[0] == 1 && taxCode[1] == '*' && !TransOption(tTransSettingId::kTaxSuppressed)) {
    SetAlertParams(PToStd(account));
    StdAlert(2, kDepositTaxAlert);
    valid = 0;
    GoToField(kProduct);
    return false;
  }
  // Without a tax table the rate is 0, and the whole amount then counts as net.
  const double rate = gTaxTab ? gTaxTab->GetTaxRate(taxCode, date) : 0;
  const tPeriod period = UnlockedPerDecode(SelectedMenuItem(kPeriod));

  // From here every write, the remembered values too, is kept or taken back as one.
  gDepositMark = CSession::SessionBeginAbortableTransaction(kDepositTransactionKind);
  // The static has to differ from 0 while the transaction is open, so 1 stands in when the
  // reference is not positive.
  atomic = gDepositMark->ref > 0 ? gDepositMark->ref : 1;
  try {
    WriteDeposit(amount, bank, productCode, lineAccount, taxCode, rate, period);
  } catch (...) {
    // An exception must not leave the transaction open behind it, so everything is undone before
    // the exception goes on to the caller.
    AbortAtomic();
    throw;
  }
  // The transaction is still open here when the posting succeeded; CommitAtomic or AbortAtomic
  // must end it.
  return true;
}

// Stores the defaults for next time, writes the deposit, its product line and its system lines,
// and posts them. It must run inside the transaction opened by LodgeOrderDeposit, because a failed
// posting is undone through that mark.
void CDepositForm::WriteDeposit(double amount, ConstStringPtr bank, ConstStringPtr productCode,
                                ConstStringPtr lineAccount, ConstStringPtr taxCode, double rate, tPeriod period) {
  const bool sale = sourceTrans->RShortType() == kSO;
  const tDate date = tDate(GetDate(kDate));
  WriteTransText(sale ? tTransSettingId::kSODepositProduct : tTransSettingId::kPODepositProduct, productCode);
  Str255 currency, base;
  sourceTrans->RCurrency(currency);
  BaseCurrency(base);
  // The bank is remembered from deposits in the base currency alone, so a foreign account does not
  // become the default. The 8 includes the length byte, which leaves 7 characters.
  if (currency[0] == 0 || MatchPStrings(currency, base) == 0) {
    Str255 kept;
    CopyPStringLL(bank, kept, 8);
    WriteTransText(tTransSettingId::kBankForReceipts, kept);
  }

  CSelection* selection = CSelection::New(kTransactionFile, "deposit");
  selection->ClearSelection();
  auto* deposit = new CTransaction;
  deposit->IRecord(selection);
  deposit->New();
  Str255 text;
  deposit->WContra(bank);
  StdToP(sale ? "CR" : "CP", text);
  deposit->WType(text);
  DepositFieldText(*this, kReference, kDepositReferenceLength, text);
  deposit->WOurRef(text);
  deposit->WTransDate(date);
  deposit->WGross(amount);
  deposit->WDueDate(CurrentDate());
  deposit->WPeriod(period);
  Str255 nameCode;
  sourceTrans->RDebtorCreditor(nameCode);
  deposit->WDebtorCreditor(nameCode);
  deposit->WToFor(sourceTrans->RToFor(text));
  deposit->WFlags(fTrans_IsDeposit);
  StdToP(sale ? "Deposit received" : "Deposit paid", text);
  deposit->WDescription(text);
  DepositFieldText(*this, kAnalysis, 9, text);
  deposit->WAnalysis(text);
  deposit->WCurrency(currency);
  StampPayer(*deposit, nameCode);
  // The amount includes the tax: 110 at a rate of 0.1 gives a net of 100 and a tax of 10. The tax
  // is what remains after the net is rounded, so the two add up to the amount.
  const double net = CurrencyRound(amount / (rate + 1), currency);
  const double tax = amount - net;
  deposit->WGSTAmount(tax);
  deposit->Write();
  // The number is available once the record is written. It ties the lines to the deposit and finds
  // the deposit again for posting.
  const uint32_t sequence = selection->SequenceNumber();

  CSelection* lineSelection = CSelection::New(kDetailFile, "deposit");
  auto* lines = new CSubFile;
  lines->ISubFile(lineSelection, kDetailFile);
  auto* line = static_cast<CDetail*>(lines->MakeSubRecord());
  lines->Append(line);
  line->WStockCode(productCode);
  line->WAccount(lineAccount);
  line->WPeriod(period);
  // For money given back the quantity is -1 and the prices stay positive, as they are taken as
  // absolute values below.
  line->WStockQty(amount < 0 ? -1 : 1);
  line->WType(sale ? kCR : kCP);
  line->WGross(amount);
  line->WTax(tax);
  if (sale) {
    line->WCredit(amount - tax);
    line->WStockPrice(std::fabs(amount - tax));
    const double currencyRate = CurrencyRateOrZero(currency, period);
    // The cost price is the net divided by the currency rate: 100 at a rate of 2 gives 50. A rate
    // of 0 means that none was found, and the net is then used undivided.
    line->WCostPrice(currencyRate != 0 ? std::fabs((amount - tax) / currencyRate) : std::fabs(amount - tax));
  } else {
    line->WDebit(amount - tax);
    line->WCostPrice(std::fabs(amount - tax));
    line->WStockPrice(std::fabs(amount - tax));
  }
  line->WTaxRate(taxCode);
  // Adds its lines to the same list, so it must run before WriteSubRecords for them to be saved
  // with the product line.
  TransAddSystemLines(*deposit, *lines, nullptr, 0);
  lines->WriteSubRecords(sequence);
  lines->DisposeAll();
  lineSelection->Dispose();
  deposit->Dispose();

  // The selection is widened to all records and then narrowed to the one with this number. Posting
  // goes ahead only if exactly that one is found.
  selection->AllRecords();
  selection->Search(kSearchNarrow, 1, kRelEqual, int32_t(sequence));
  const bool posted = selection->RecordsInSelection() == 1 && PostTransactions(selection, 0, -1);
  selection->Dispose();
  if (posted) {
    outDepositSeq = int32_t(sequence);
    // Changes the order in memory but does not write it; that is left to the entry window, which
    // then ends the transaction.
    sourceTrans->WOrderDeposit(sourceTrans->ROrderDeposit() + amount);
  } else {
    // Taken back whole, lines and system lines with it; the order is left as it was.
    AbortAtomic();
    AsynchronousAlert("Deposit could not be lodged",
                      "There was a problem with the control accounts and the deposit could not be posted");
  }
}

// Reads the amount and the bank and sends orders and invoices their separate ways. The base's
// After runs only when the deposit was not refused; a refusal leaves valid at 0. Other types write
// nothing here.
void CDepositForm::After() {
  if (!sourceTrans) {
    CForm::After();
    return;
  }
  const double amount = GetFloat(kAmount);
  Str255 bank = {0};
  const int16_t chosen = SelectedMenuItem(kBank);
  // With no list, or a choice outside it, the bank stays empty.
  if (bankList && chosen >= 1 && chosen <= bankList->Count()) bankList->GetString(chosen, bank);
  if (IsOrder()) {
    if (!LodgeOrderDeposit(amount, bank)) return;
  } else if (sourceTrans->RShortType() == kDI) {
    if (!ReceiptInvoiceDeposit(amount, bank)) {
      valid = 0;
      return;
    }
  }
  CForm::After();
}

// The transaction is opened by an accepted deposit and not by the window itself, so a cancel has
// just the drawn number to return.
void CDepositForm::CancelForm() {
  GiveBackDepositNumber();
  CForm::CancelForm();
}

// An order deposit's transaction is not ended here: it outlives the window until CommitAtomic or
// AbortAtomic is called.
void CDepositForm::Dispose() {
  if (bankList) bankList->Dispose();
  bankList = nullptr;
  CForm::Dispose();
}

void InstallDepositForm() {
  RegisterFormMaker(CDepositForm::kForm, [] { return static_cast<CObject*>(new CDepositForm); });
}
