// A receipt or supplier payment of a batch, as the batch windows hold it and the creation
// routines read it; its column texts for the batch list pane.
#include "posting/engine/tempchqinfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "database/selection.h"
#include "foundation/text/moneytext.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "model/business/names.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"

namespace chqinfo {
namespace {

constexpr int16_t kSequenceField = 1;
// An allocation this small pays nothing.
constexpr double kZeroAmount = 0.0001;

// Turns the stored 48-bit form into a double; RGross and AmountOf both read through it.
double MoneyOf(const int48& stored) {
  double amount = 0;
  Fi482Num(stored, amount);
  return amount;
}

}  // namespace
}  // namespace chqinfo

// Must run before the allocations are used, because the vector pointer is null until then. The
// reference, gross, name code and date are not touched here and keep their initial values.
void CTempChqInfo::ITempChqInfo() {
  IStructure();
  allocations = new std::vector<tChqAllocation>;
  receiptMethodItem = 1;
  overpaymentSlot = -1;
  exchangeRate = 0;
  currency[0] = 0;
  details = tReceiptDetails{};
  hasInvoiceList = false;
}

CObject* CTempChqInfo::Copy() {
  auto* copy = static_cast<CTempChqInfo*>(CStructure::Copy());
  // Dispose deletes the vector, so the copy needs its own: with a shared one, disposing of either
  // object would leave the other with a dangling pointer.
  copy->allocations = new std::vector<tChqAllocation>(*allocations);
  return copy;
}

void CTempChqInfo::Dispose() {
  delete allocations;
  allocations = nullptr;
  CStructure::Dispose();
}

double CTempChqInfo::RGross() const { return chqinfo::MoneyOf(gross); }

void CTempChqInfo::WGross(double amount) { Num2Fi48(amount, gross); }

double CTempChqInfo::AmountOf(const tChqAllocation& allocation) { return chqinfo::MoneyOf(allocation.amount); }

// Appends without looking for an earlier entry, so the same invoice added twice gives two
// allocations, which are counted and listed separately.
void CTempChqInfo::AddAllocation(int32_t invoice, double amount, bool writeOff, bool discount) {
  tChqAllocation allocation;
  allocation.invoice = invoice;
  Num2Fi48(amount, allocation.amount);
  allocation.writeOff = writeOff ? 1 : 0;
  allocation.discount = discount ? 1 : 0;
  allocations->push_back(allocation);
}

// The flag, not the text's length, decides what Fetch shows: an empty text set here still replaces
// the references until ClearInvoiceListText.
void CTempChqInfo::SetInvoiceListText(ConstStringPtr text) {
  CopyPString(text, invoiceList);
  hasInvoiceList = true;
}

void CTempChqInfo::GetInvoiceListString(StringPtr text) const {
  int32_t count = 0;
  // Each comparison adds 0 or 1. The absolute value lets credit notes count: amounts of 50, 0 and
  // -20 give "<2 invoices>".
  for (const tChqAllocation& allocation : *allocations) count += std::fabs(AmountOf(allocation)) >= chqinfo::kZeroAmount;
  psprintf(text, "<%d invoice%s>", int(count), count == 1 ? "" : "s");
}

// Looks up the transactions one by one in the order of the allocations. One that is not found or
// cannot be read is passed over without a gap in the list.
void CTempChqInfo::JoinedReferences(int16_t field, StringPtr text) const {
  std::string joined;
  CSelection* selection = CSelection::New(kTransactionFile, "");
  auto* trans = new CTransaction;
  trans->IRecord(selection);
  for (const tChqAllocation& allocation : *allocations) {
    // The same threshold as in GetInvoiceListString, so both texts cover the same allocations.
    if (std::fabs(AmountOf(allocation)) < chqinfo::kZeroAmount) continue;
    selection->Search(kSearchNew, chqinfo::kSequenceField, kRelEqual, allocation.invoice);
    if (selection->RecordsInSelection() < 1) continue;
    selection->FirstRecord();
    trans->Read();
    if (trans->ReadError() != 0) continue;
    Str255 reference;
    trans->Fetch(field, reference);
    if (!joined.empty()) joined += ", ";
    joined += PToStd(reference);
    // Once past 255 bytes, further references could not be shown, so their records are not read.
    if (joined.size() > 255) break;
  }
  trans->Dispose();
  selection->Dispose();
  // A Pascal string's length byte holds at most 255. The length is capped first and then shortened
  // further if the cut falls inside a UTF-8 character, so 300 joined bytes ending mid-character at
  // 255 give slightly fewer.
  uint32_t length = uint32_t(std::min<size_t>(joined.size(), 255));
  UTF8TruncatePartial(joined.data(), length);
  text[0] = uint8_t(length);
  std::memcpy(text + 1, joined.data(), length);
}

// A field number it does not know leaves text as the caller passed it.
void CTempChqInfo::Fetch(int16_t field, StringPtr text) {
  switch (field) {
    case kOurRefList:
    case kTheirRefList:
      if (hasInvoiceList)
        CopyPString(invoiceList, text);
      else
        JoinedReferences(field == kOurRefList ? kTransOurRef : kTransTheirRef, text);
      break;
    case kReference:
      CopyPString(reference, text);
      break;
    case kNameName:
    case kNameName2:
      // Emptied first, because text is otherwise written only inside the callback that receives
      // the name record.
      text[0] = 0;
      Records().ReadName(nameCode, [&](CName& name) { name.RName(text); });
      break;
    case kGross:
      StdToP(FormatAmountText(RGross(), 1), text);
      break;
    case kNameCode:
      CopyPString(nameCode, text);
      break;
    case kDate:
      ShortDate(date, text);
      break;
    default:
      break;
  }
}
