// Stand-ins for the values that follow from others, until their own file replaces this
// one: loading calls them, and each leaves the window as it is, but for the few plain
// answers loading needs (the discountable gross, the pay-invoice request).
#include "model/detail.h"
#include "model/subfile.h"
#include "foundation/pstring.h"
#include "framework/forms/form.h"
#include "model/transaction.h"
#include "model/transactiontypes.h"
#include "transactions/payrequest.h"
#include "transactions/trnform.h"

void CTrnForm::SetDueDates(bool, bool) {}
void CTrnForm::CheckForInvoices(int16_t, int16_t) {}
void CTrnForm::BankChanged() {}
void CTrnForm::DetermineCurrency() {}
void CTrnForm::SwitchToInvoicePayment(bool) {}
void CTrnForm::RecalcPricing(bool) {}
void CTrnForm::LookupAddresses(bool, bool) {}
void CTrnForm::UpdateShipQuantities(CSubFile*) {}
bool CTrnForm::HaveBackorders(CSubFile*) { return false; }
void CTrnForm::ShowBaseAmount() {}

double CTrnForm::GetDiscountableGross(double gross, CSubFile* lines) {
  if (gross == 0 || !lines) return 0;
  double total = 0;
  for (int32_t n = 1; n <= lines->GetNumItems(); ++n)
    if (auto* line = dynamic_cast<CDetail*>(lines->NthRecord(n)); line && line->TestFlags(fDetail_discountable))
      total += line->RGross();
  return total;
}

void CTrnForm::TakePayInvoiceRequest() {
  PayInvoiceRequest& request = gPayInvoiceRequest;
  CTransaction* trans = Trans();
  if (!request.active || !trans) return;
  trans->WDebtorCreditor(request.nameCode);
  Str15 type;
  StdToP(request.type == kCR ? "CRD" : "CPC", type);
  trans->WType(type);
  trans->WGross(request.amount);
  request.invoiceRow = -1;
}

void CTrnForm::ApplyPayInvoiceRequest() {
  PayInvoiceRequest& request = gPayInvoiceRequest;
  if (!request.active) return;
  if (request.invoiceRow < 0 || request.invoiceRow >= invoiceCount) {
    if (gFormHooks.displayCoachTipAsync) gFormHooks.displayCoachTipAsync("Invoice is on hold or already paid", 0);
  } else {
    SetFloat(trnitem::kGross, request.amount);
  }
  request = PayInvoiceRequest{};
}
