// Stand-ins for what leaving a cell recomputes (account lines and tax, item lines, pricing
// and stock) until those land: every exit is accepted and nothing is recomputed.
#include "model/detail.h"
#include "transactions/trndetails.h"

bool CEditTrnDetails::ExitTextField(const LongPoint&) { return true; }
bool CEditTrnDetails::RecalcTax(CDetail*, int16_t, bool, tDate) { return false; }
void CEditTrnDetails::MakeCurrentLineTaxExlusive() {}
void CEditTrnDetails::RelookupTaxCodes(CName*, bool, unsigned char*, bool) {}
bool CEditTrnDetails::ExitProductField(const LongPoint&) { return true; }
double CEditTrnDetails::TotalQtyFor(uint16_t, CDetail*) { return 0; }
void CEditTrnDetails::RecalcDiscount(CDetail*) {}
double CEditTrnDetails::AvailableStock(const unsigned char*, CProduct*, const unsigned char*) { return 0; }
