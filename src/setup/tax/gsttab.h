// The tax return's accumulator: tax and net amounts per tax code and side of the return,
// and the writers that put its summary, the transactions behind it and their detail lines
// on the report device. The report, its reprint and the finalise share them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDetail;
class CRepRuler;
class CReport;
class CTransaction;

// Sides of the return.
inline constexpr int16_t kTaxReceived = 1;
inline constexpr int16_t kTaxPaid = 2;

struct CGSTTabEntry {
  std::string key;  // the tax code, or a currency code followed by the tax code
  double receivedPrimary = 0, receivedNet = 0, receivedSecondary = 0;
  int32_t receivedCount = 0;
  double paidPrimary = 0, paidNet = 0, paidSecondary = 0;
  int32_t paidCount = 0;
  bool marked = false;  // a detail line of this code had a tax amount off its rate
};

class CGSTTab {
 public:
  // Adds to the entry of the code (prefixed by the currency when one is given: the base
  // currency's code for an empty one), made when absent, and answers it. primary and net
  // are rounded to cents, half to even; secondary is kept as it is.
  CGSTTabEntry& Accumulate(const std::string& code, double primary, double net, double secondary,
                           int16_t side, int32_t count, const std::string* currency = nullptr);
  std::vector<CGSTTabEntry>& Entries() { return entries; }
  const std::vector<CGSTTabEntry>& Entries() const { return entries; }
  // Received primary less paid primary over every entry: the tax to pay.
  double TaxToPay() const;

 private:
  std::vector<CGSTTabEntry> entries;  // in the order their keys were first met
};

// Amounts are in cents, so a tax exactly at the tolerance from its rate must not be marked
// by the binary remainder of the subtraction.
inline constexpr double kToleranceSlack = 1e-7;

// Set when a summary showed a marked code; the report clears it before each run.
extern bool gTaxCodeMarked;

// The names of the primary and secondary tax columns.
std::string PrimaryTaxColumnName();
std::string SecondaryTaxColumnName();
// The document's base currency code.
std::string BaseCurrencyCode();

// The summary block of a side; with a currency, only that currency's entries, shown
// without it.
void PrintGSTTaxcodeSummary(CReport* report, CRepRuler* ruler, CGSTTab* table, int16_t side,
                            const std::string* currency);
// One transaction's line: the owner counted with the factor, as paid by `payer` when one is
// given; ownerSequence links the line to the owner (0: no link). True when the report has
// an error set.
bool GSTWriteMovement(CReport* report, CTransaction* owner, double factor, CTransaction* payer,
                      double secondary, bool marked, double expensed, uint32_t ownerSequence);
// One detail line of `owner` (for a payment, the paying transaction).
void WriteFiddlyDetails(CReport* report, CTransaction* owner, const CDetail& line, double primary,
                        int16_t side);
// Installs and prints the column heading of the transaction listing.
void InstallDetailHeader(CReport* report, CRepRuler* ruler);
