// Printing the transactions list: the ruler and title line of its columns, and the one
// composition of its printed lines (cells, status marks, the net and tax split, subtotals
// and totals, hot links), written to a report device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lists/listreport.h"

class CTransListPane;
class CTransaction;

struct TransPrintLayout {
  std::vector<ListReportTab> ruler;
  std::string heading;       // the column titles, each followed by a tab, the last a line feed
  int16_t grossColumn = -1;  // the Gross column, before which the split goes; -1 none
  bool taxSplit = false;
};

// The ruler and titles; taxSplit: net and tax tabs go before the Gross column (taxName
// titles the tax).
TransPrintLayout TransPrintRuler(CTransListPane& pane, bool taxSplit, const std::string& taxName);

// Writes the list to the report: company header, "Subtotalled by", the running title, the
// rows (every row or the highlighted ones) with their subtotal lines, and the totals.
// False when the user cancelled or the report failed.
bool ComposeTransPrint(CTransListPane& pane, const TransPrintLayout& layout, ListReportDevice& report,
                       bool highlightedOnly, bool subtotal);

// The tax of a receipt or payment that pays invoices: each invoice's tax (its lines but
// the system ones) in the share the payment settled, negated when a receipt pays a
// purchase invoice or a payment a sales invoice.
double TaxOfPaidInvoices(const CTransaction& payment, uint32_t sequence);
