// The Get Info window. It reads the transaction once, as it opens; the check box finds it
// again by its sequence number, since it may have gone or changed while the window stood.
#include "transactions/list/getinfo.h"

#include <algorithm>
#include <string>

#include "app/windows/windowfactory.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/core/appdelegate.h"
#include "framework/views/window.h"
#include "transactions/transhooks.h"
#include "model/ledgers/currency.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"

bool CGetInfo::notOnStatement = false;

namespace {

constexpr int16_t kInfoSequenceField = 1;
constexpr int16_t kTransactionLayer[] = {15, 16, 17, CGetInfo::kGrossItem, 0};
constexpr int16_t kHeadRuleItem = 22;  // under the transaction's own rows
constexpr int16_t kPaymentLayer[] = {24, 25, 26, 27, 28, 29, 30, 31, 32, 0};
constexpr uint16_t kInvoiceTypes[] = {TwoLetterCode("DI"), TwoLetterCode("CI")};
constexpr uint16_t kBankTypes[] = {TwoLetterCode("CP"), TwoLetterCode("CR"), TwoLetterCode("JN")};
constexpr char kNotKnown[] = " <not known - posted prior to v3>";

struct tFlagName {
  int32_t bit;
  const char* name;
};
constexpr tFlagName kFlagNames[] = {
    {fTrans_Cancelled, "Cancelled, "},
    {fTrans_Cancellation, "Cancellation, "},
    {fTrans_WrittenOff, "Written Off, "},
    {fTrans_CreditorReimburse, "Reimbursement from Creditor, "},
    {fTrans_DebtorReimburse, "Reimbursement to Debtor, "},
    {fTrans_WriteOffDummy, "Writeoff Dummy, "},
    {fTrans_ContraDummy, "Contra Dummy, "},
    {fTrans_IsJobInvoice, "Job Invoice, "},
};

template <size_t N>
bool OneOf(const uint16_t (&types)[N], uint16_t type) {
  for (uint16_t each : types)
    if (each == type) return true;
  return false;
}

std::string DateText(tDateForm form, tDate date) {
  Str255 text;
  NumberFormatter().FmtDtoP(form, date, text);
  return PToStd(text);
}

std::string NumberText(double amount) {
  Str255 text;
  NumberFormatter().FmtFtoP(1, amount, text);
  return PToStd(text);
}

// "text (who)", or the text alone when nobody is named.
std::string WithUser(std::string text, ConstStringPtr user) {
  if (user[0] > 0) text += " (" + PToStd(user) + ")";
  return text;
}

// A modal window belongs to an entry window, which shows the transaction itself: its rows
// and the rule under them go, what lies below moves up into their place and the window
// ends that much higher.
void CloseUpTransactionRows(CForm& form) {
  CPane* first = form.GetPane(kTransactionLayer[0]);
  CPane* next = form.GetPane(CGetInfo::kSequenceItem);
  form.SetLayerVisibility(kTransactionLayer, false);
  form.HideItem(kHeadRuleItem);
  if (!first || !next || !form.window || next->vLocation <= first->vLocation) return;
  const int32_t band = next->vLocation - first->vLocation;
  // Closed from below the hidden rows, so that they stay put and inside the window.
  int32_t below = first->vLocation;
  for (const int16_t* item = kTransactionLayer; *item; ++item)
    if (CPane* row = form.GetPane(*item)) below = std::max(below, row->vLocation + row->height);
  form.RemoveSpace(LongRect{below, 0, below + band, 0});
  LongRect interior;
  form.window->GetInterior(interior);
  form.window->ChangeSize(interior.right - interior.left, interior.bottom - interior.top - band);
}

}  // namespace

std::string SpecialFlagsText(int32_t flags) {
  std::string text;
  for (const tFlagName& flag : kFlagNames)
    if (flags & flag.bit) text += flag.name;
  if (!text.empty()) text.resize(text.size() - 2);
  return text;
}

void CGetInfo::Setup(CObject* data) {
  CForm::Setup(data);
  if (gModal) {
    CloseUpTransactionRows(*this);
  } else {
    HideItem(kCancelItem);
  }
  auto* given = dynamic_cast<CSelection*>(data);
  if (!given || given->FileNum() != kTransactionFile || given->RecordsInSelection() == 0) return;
  // The record reads the selection's current transaction and leaves the selection as it was.
  auto* trans = new CTransaction;
  trans->IRecord(given);
  trans->Read();
  sequence = int32_t(given->SequenceNumber());

  Str255 text;
  trans->ROurRef(text);
  if (text[0] > 0) SetTextString(kOurRefItem, text);
  SetTextString(kNameItem, trans->RNameAndDesc(text));
  SetTextCString(kSequenceItem, std::to_string(sequence).c_str());
  trans->RCurrency(text);
  SetTextCString(kGrossItem, FormatCurrency(trans->RGross(), text, 1).c_str());

  SetTextCString(kEnteredItem, WithUser(DateText(0, trans->REnterDate()), trans->REnteredBy(text)).c_str());
  SetTextCString(kModifiedItem, DateText(-3, given->LastModifiedDate()).c_str());
  const bool posted = trans->IsPosted();
  if (posted) {
    const uint32_t when = trans->RDateTimePosted();
    SetTextCString(kPostedItem, when == 0 ? kNotKnown : WithUser(DateText(-3, when), trans->RPostedBy(text)).c_str());
  }

  const uint16_t type = trans->RShortType();
  if (OneOf(kInvoiceTypes, type)) {
    SetTextCString(kPaidItem, NumberText(trans->RAmtPaid()).c_str());
    SetTextCString(kOutstandingItem, NumberText(trans->RGross() - trans->RAmtPaid()).c_str());
    SetTextCString(kDatePaidItem, DateText(0, trans->RDatePaid()).c_str());
  } else {
    if (type == TwoLetterCode("JN")) HideItem(kNotOnStatementItem);
    if (OneOf(kBankTypes, type) && gTransListHooks.bankRecString)
      SetTextCString(kBankRecItem, gTransListHooks.bankRecString(trans).c_str());
    // Without payments the window ends above their rows.
    if (window) {
      CPane* rule = GetPane(kPaymentRuleItem);
      window->ChangeSize(rule->hLocation + rule->width, rule->vLocation);
    }
    SetLayerVisibility(kPaymentLayer, false);
  }

  SetTextCString(kAgingItem, std::to_string(trans->RAging()).c_str());
  SetTextCString(kLevelItem, std::to_string(trans->GetShort(kTransSecurityLevel)).c_str());
  SetTextCString(kCycleItem, std::to_string(trans->RGSTCycle()).c_str());
  const int32_t flags = trans->RFlags();
  SetCheck(kNotOnStatementItem, (flags & fTrans_NotOnStatement) != 0);
  if (posted) SetTextCString(kChangedItem, (flags & fTrans_ChangedAfterPosting) ? "Yes" : "No");
  const std::string special = SpecialFlagsText(flags);
  if (!special.empty()) SetTextCString(kFlagsItem, special.c_str());
  trans->Dispose();
}

void CGetInfo::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  if (item != kNotOnStatementItem) return;
  const bool on = IsSet(kNotOnStatementItem);
  notOnStatement = on;
  // A modal window belongs to an entry window, which stores the choice with its record.
  if (gModal) return;
  CSelection* found = CSelection::New(kTransactionFile, "getinfo");
  found->AllRecords();
  found->Search(kSearchNarrow, kInfoSequenceField, kRelEqual, sequence);
  if (found->RecordsInSelection() == 0) {
    found->Dispose();
    SimpleAlert("Transaction no longer exists", "");
    return;
  }
  auto* trans = new CTransaction;
  trans->IRecord(found);
  found->FirstRecord();
  if (trans->TryReadWithLock()) {
    const int32_t flags = trans->RFlags();
    trans->WFlags(on ? (flags | fTrans_NotOnStatement) : (flags & ~fTrans_NotOnStatement));
    trans->Write();
    trans->Unlock();
  }
  trans->Dispose();
  found->Dispose();
}

void InstallGetInfo() {
  RegisterFormMaker(CGetInfo::kForm, [] { return static_cast<CObject*>(new CGetInfo); });
}
