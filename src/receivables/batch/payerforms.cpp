// The payer details and prompt-payment terms dialogs.
#include "receivables/batch/payerforms.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "model/business/names.h"
#include "model/records/enumfields.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "posting/engine/tempchqinfo.h"
#include "schema/schema.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/entry/trnform.h"

namespace {

// Characters kept of each detail, in the order of DetailSlot's numbers. Before applies them to the
// fields and the text shown, After to what it writes back: a bank of ten characters shows, and
// after OK is stored, as its first seven.
constexpr int16_t kDetailLimits[4] = {7, 31, 31, 31};

// The numbering ties together the field arrays of Before and After, kDetailLimits and the slots
// here; a change of order has to be made in all of them.
unsigned char* DetailSlot(tReceiptDetails& block, int n) {
  switch (n) {
    case 0: return block.bank;
    case 1: return block.branch;
    case 2: return block.accountName;
    default: return block.particulars;
  }
}

// At the largest limit, 31 characters and their length byte take 32 bytes, within the 33 given as
// the slot's size.
void PutDetail(const std::string& text, unsigned char* slot, int16_t limit) {
  Str255 p;
  StdToP(text.substr(0, size_t(limit)), p);
  CopyPStringLL(p, slot, 33);
}

}  // namespace

// ---- payer details ----

void CReceiptDetails::Before(CObject* data) {
  const int16_t fields[4] = {kText1, kText2, kText3, kText4};
  for (int n = 0; n < 4; ++n) {
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(fields[n]))) field->SetLengthLimit(kDetailLimits[n]);
    SetFieldString(fields[n], PToStd(DetailSlot(*block_, n)).substr(0, size_t(kDetailLimits[n])));
  }
  // A card uses the same block under other labels: the expiry sits in the bank slot, the name in
  // branch and the card number in accountName.
  if (block_->kind == kCreditCard) {
    SetFieldString(kLabel1, "Expiry:");
    SetFieldString(kLabel2, "Name:");
    SetFieldString(kLabel3, "Card No.:");
    HideItem(kLabel4);
    HideItem(kText4);
  }
  CForm::Before(data);
}

void CReceiptDetails::ItemHit(int16_t item) { CForm::ItemHit(item); }

void CReceiptDetails::After() {
  const int16_t fields[4] = {kText1, kText2, kText3, kText4};
  // A card's fourth field is hidden: its text stays as it was.
  const int shown = block_->kind == kCreditCard ? 3 : 4;
  for (int n = 0; n < shown; ++n) PutDetail(GetFieldString(fields[n]), DetailSlot(*block_, n), kDetailLimits[n]);
  CForm::After();
}

// Without a GUI the block counts as accepted just as it was passed in.
bool RunReceiptDetails(tReceiptDetails& block) {
  if (gNoGUI) return true;
  return ModalForm(new CReceiptDetails(&block), CReceiptDetails::kForm, nullptr, nullptr);
}

bool EditTrnReceiptDetails(TrnReceiptDetails& details) {
  tReceiptDetails block;
  block.kind = MenuItemToEnumeration(kTransactionFile, kTransPaymentMethod, details.method);
  // The name's details come in only when bank, branch and account are all empty; one of them
  // filled is enough to keep what was typed. theirRef plays no part in the test.
  if (details.bank.empty() && details.branch.empty() && details.account.empty()) {
    Str255 code, bank = {0}, branch = {0}, account = {0};
    StdToP(details.nameCode, code);
    Records().ReadName(code, [&](CName& name) { name.RBankDetails(int16_t(block.kind), bank, branch, account); });
    details.bank = PToStd(bank);
    details.branch = PToStd(branch);
    details.account = PToStd(account);
  }
  PutDetail(details.bank, block.bank, 31);
  PutDetail(details.branch, block.branch, 31);
  PutDetail(details.account, block.accountName, 31);
  PutDetail(details.theirRef, block.particulars, 31);
  // The dialog edits a local block, so what the user typed reaches the caller's details only past
  // this point.
  if (!RunReceiptDetails(block)) return false;
  details.bank = PToStd(block.bank);
  details.branch = PToStd(block.branch);
  details.account = PToStd(block.accountName);
  details.theirRef = PToStd(block.particulars);
  return true;
}

// ---- prompt-payment terms ----

void CTermsForm::Before(CObject* data) {
  SetCheck(kOwnTerms, trans_ && (trans_->RFlags() & kOwnTermsFlag) != 0);
  if (auto* days = dynamic_cast<CXEditText*>(GetPane(kDays))) days->SetNumBounds(0, 32767);
  if (auto* discount = dynamic_cast<CXEditText*>(GetPane(kDiscount))) discount->SetNumBounds(0, 99);
  // The terms are one signed number: 20 is 20 days following, -20 the 20th day of the month, 0 no
  // terms. After writes the same coding.
  const int16_t terms = trans_ ? trans_->GetShort(kTransPromptPaymentTerms) : 0;
  if (terms >= 1) {
    SelectMenuItem(kKind, kDaysFollowing);
    SetLong(kDays, terms);
  } else if (terms < 0) {
    SelectMenuItem(kKind, kDayOfMonth);
    SetLong(kDays, -int32_t(terms));
  } else {
    SelectMenuItem(kKind, kNone);
    SetLong(kDays, 10);
  }
  SetFloat(kDiscount, trans_ ? trans_->GetFloat(kTransPromptPaymentDisc) : 0);
  CForm::Before(data);
  Enabling();
}

// The figures open only with own terms ticked and a kind that has figures. Both controls decide
// the result, so ItemHit calls this again when either is hit.
void CTermsForm::Enabling() {
  const bool own = IsSet(kOwnTerms);
  const int16_t kind = SelectedMenuItem(kKind);
  SetItemEnable(kKind, own);
  SetFieldString(kDaysLabel, kind == kDaysFollowing ? "days following" : kind == kDayOfMonth ? "th day of month" : "");
  const bool figures = own && (kind == kDayOfMonth || kind == kDaysFollowing);
  for (int16_t item : {kDays, kDaysLabel, kDiscount, kDiscountLabel}) SetItemEnable(item, figures);
}

void CTermsForm::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  if (item == kOwnTerms || item == kKind) Enabling();
}

void CTermsForm::After() {
  if (trans_) {
    const bool own = IsSet(kOwnTerms);
    // Just the own-terms bit changes here. With the box off, the stored terms and discount are
    // left as they are.
    trans_->WFlags(own ? (trans_->RFlags() | kOwnTermsFlag) : (trans_->RFlags() & ~kOwnTermsFlag));
    if (own) {
      const int16_t kind = SelectedMenuItem(kKind);
      // The clamp keeps the value within 16 bits and not negative, so the minus sign below can
      // only mean a day of the month.
      const int32_t days = std::clamp<int32_t>(GetLong(kDays), 0, 32767);
      trans_->SetShort(kTransPromptPaymentTerms,
                       int16_t(kind == kDaysFollowing ? days : kind == kDayOfMonth ? -days : 0));
      trans_->SetFloat(kTransPromptPaymentDisc, float(GetFloat(kDiscount)));
    }
  }
  CForm::After();
}

bool RunTermsForm(CTransaction* trans) {
  if (gNoGUI || !trans) return false;
  return ModalForm(new CTermsForm(trans), CTermsForm::kForm, nullptr, nullptr);
}

// A record of another type, or none, casts to null, which RunTermsForm answers with false.
bool EditTrnTerms(CTrnForm* form) { return form && RunTermsForm(dynamic_cast<CTransaction*>(form->record)); }
