// The printed transactions list. Totals add the cells' values, never their printed texts
// read back (currency codes and thousands separators would misread them).
#include "transactions/list/transprint.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/country.h"
#include "foundation/text/numformat.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/forms/form.h"
#include "lists/columns.h"
#include "model/transactions/detail.h"
#include "model/document/docglobals.h"
#include "model/transactions/payments.h"
#include "model/records/record.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "parser/values.h"
#include "schema/schema.h"
#include "transactions/list/transpane.h"

namespace {

// Prints the transactions list as tab-separated lines and adds up its amount columns. PrintList
// builds the ruler and titles, opens a report with that ruler, has ComposeTransPrint write the
// rows, and closes the report whether or not that succeeded. PrepareLine must run first for a row,
// because CellValue and the tax split read the pane's current record. The split puts two extra
// cells before the gross column, so the ruler, heading, rows, subtotals and totals must insert
// them at the same place.
struct DisposePrintLines {
  void operator()(CSubFile* lines) const {
    if (lines) lines->DisposeAll();
  }
};

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// unsigned char parameters keep accented bytes from reaching tolower as negative values, which is
// undefined.
bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

std::string Money(double amount) {
  Str255 text;
  NumberFormatter().FmtFtoP(1, amount, text);
  return PToStd(text);
}

// Plain digits with two decimals and no thousands separators: 1234.5 gives 1234.50. The totals
// line uses it for the outstanding and pay amount columns.
std::string Cents(double amount) {
  char text[64];
  std::snprintf(text, sizeof text, "%0.2f", amount);
  return text;
}

// A cell's value for the totals: the amount behind the text.
double CellValue(CTransListPane& pane, int16_t column) {
  auto& transaction = *static_cast<CTransaction*>(pane.Record());
  const tColumns& col = pane.Columns()[size_t(column)];
  switch (col.field) {
    case kTransGross: return transaction.RGross();
    case CTransListPane::kNetField: return transaction.RGross() - transaction.RGSTAmount();
    case CTransListPane::kOutstandingField: return pane.Outstanding(pane.promptPayment != 0);
    case kTransPayAmount: return transaction.RPayAmount();
    case kCalculatedField: {
      tValue value;
      double number = 0;
      // A failed calculation, or a result that is not a number, adds 0. KillOperand runs in either
      // case, so a text result is released too.
      if (pane.CalculateColumnValue(column, &value, nullptr)) {
        if (value.kind == VNUMBER) number = value.number;
        if (value.kind == VINT) number = double(value.integer);
      }
      KillOperand(&value);
      return number;
    }
    default:
      break;
  }
  // The computed columns have been dealt with above; another field number outside the record's
  // fields adds 0 instead of reaching FieldSchema with a bad index.
  if (col.field < 0 || col.field >= transaction.NumFields()) return 0;
  switch (transaction.FieldSchema(col.field).type) {
    case kDecimal: return transaction.GetMoney(col.field);
    case kDouble: return transaction.GetDouble(col.field);
    case kFloat: return transaction.GetFloat(col.field);
    case kLong: return transaction.GetLong(col.field);
    case kShort: return transaction.GetShort(col.field);
    default: {
      Str255 text;
      transaction.TryFetch(col.field, text);
      return CRecordList::ScanNum(text);
    }
  }
}

}  // namespace

double TaxOfPaidInvoices(const CTransaction& payment, uint32_t sequence) {
  const bool receipt = payment.RShortType() == kCR;
  CSelection* invoices = CSelection::New(kTransactionFile, "");
  // Locals are destroyed in reverse order, so the line records go before lineSelection and the
  // invoice before its selection. Keep each selection declared ahead of the records that use it.
  AutoDispose disposeInvoices(&invoices);
  auto* invoice = new CTransaction;
  AutoDispose disposeInvoice(&invoice);
  invoice->IRecord(invoices);
  CSelection* lineSelection = CSelection::New(kDetailFile, "");
  AutoDispose disposeLineSelection(&lineSelection);
  std::unique_ptr<CSubFile, DisposePrintLines> lines(new CSubFile);
  lines->ISubFile(lineSelection, kDetailFile);
  double total = 0;
  for (const tPaymentLink& link : PaymentsByCash(int32_t(sequence))) {
    if (IsOverpaymentID(link.invoice)) continue;
    if (!invoices->LoadRecordBySeqnum(link.invoice, nullptr, invoice, false)) continue;
    const double gross = invoice->RGross();
    // The share below divides by gross, so an invoice with a zero total adds nothing.
    if (gross == 0) continue;
    double tax = 0;
    // The one subfile is filled again for each invoice that gets this far; its records count from
    // 1.
    lines->ReadSubRecords(uint32_t(link.invoice));
    for (int32_t k = 1; k <= lines->GetNumItems(); ++k) {
      auto* line = static_cast<CDetail*>(lines->NthRecord(k));
      if (line && !line->TestFlags(fDetail_system)) tax += line->RTax();
    }
    // With tax 10 on a gross of 110 and 55 settled, the share is 10 * 55 / 110 = 5.
    double share = tax * link.amount / gross;
    const uint16_t paid = invoice->RShortType();
    // The sign lets opposite invoices offset each other: a receipt with a share of 5 from a kDI
    // and 5 from a kCI totals 0.
    if ((receipt && paid == kCI) || (!receipt && paid == kDI)) share = -share;
    total += share;
  }
  return total;
}

TransPrintLayout TransPrintRuler(CTransListPane& pane, bool taxSplit, const std::string& taxName) {
  TransPrintLayout layout;
  const ColumnSet& cols = pane.Columns();
  for (int16_t c = 0; c < pane.columns; ++c)
    if (cols[size_t(c)].field == kTransGross) {
      layout.grossColumn = c;
      break;
    }
  // Without a gross column there is no place for the split, so it is turned off here;
  // ComposeTransPrint goes by this flag and not by the caller's wish.
  layout.taxSplit = taxSplit && layout.grossColumn >= 0;
  for (int16_t c = 0; c < pane.columns; ++c) {
    const tColumns& column = cols[size_t(c)];
    ListReportTab tab;
    // A width of 120 becomes 104 (120 / 1.15 is about 104.3, cut to a whole number). In the
    // stretch column it becomes -104, the negative sign being the mark of that column.
    tab.width = int16_t(std::trunc(column.width / 1.15));
    if (c == pane.StretchColumn()) tab.width = int16_t(-tab.width);
    tab.align = column.align == 'D' ? 'R' : 'L';
    tab.numberFormat = column.align == 'D' ? 1 : -1;
    if (layout.taxSplit && c == layout.grossColumn) {
      // The split tabs take the width without its sign, so a stretching gross column does not pass
      // its mark on to net and tax.
      ListReportTab split{tab.width < 0 ? int16_t(-tab.width) : tab.width, 1, 'R'};
      layout.ruler.push_back(split);
      layout.ruler.push_back(split);
      layout.heading += "Net\t" + taxName + '\t';
    }
    layout.ruler.push_back(tab);
    layout.heading += column.title.value_or(std::string{}) + '\t';
  }
  // Each title added a tab, and the last one turns into the line end. With no columns the heading
  // is empty, and back() on it would be undefined.
  if (!layout.heading.empty()) layout.heading.back() = '\n';
  return layout;
}

// The layout must come from TransPrintRuler for the same pane with its columns unchanged, since
// grossColumn is an index into them. The pane's record must not be null; PrintList checks that.
bool ComposeTransPrint(CTransListPane& pane, const TransPrintLayout& layout, ListReportDevice& report,
                       bool highlightedOnly, bool subtotal) {
  const ColumnSet& cols = pane.Columns();
  const int16_t columns = pane.columns;
  const int16_t sortColumn = pane.SortColumn();
  if (sortColumn < 0 || sortColumn >= columns) subtotal = false;
  // Sums are kept for the leading columns up to this limit. A decimal column past it still prints
  // its cells, but decimal() refuses it so that the sum vectors are not indexed past their end.
  const int16_t totalled = std::min<int16_t>(columns, kListTotalledColumns);
  auto decimal = [&](int16_t c) { return c < totalled && cols[size_t(c)].align == 'D'; };

  report.CompanyHeader();
  if (subtotal) {
    Str255 name;
    pane.GetSortedColumnName(name);
    report.CentredHeader("Subtotalled by " + PToStd(name) + "\n");
  }
  report.RunningHeader(layout.heading, kListHeadingAttribute);

  // Per column, then net and tax.
  struct Sums {
    std::vector<double> columns;
    double net = 0, tax = 0;
  };
  // Both take the same additions; group goes back to zero when the sort key changes, while grand
  // runs through to the totals line.
  Sums group{std::vector<double>(size_t(totalled), 0.0)}, grand{std::vector<double>(size_t(totalled), 0.0)};
  auto endLine = [](std::string& line) {
    if (!line.empty() && line.back() == '\t')
      line.back() = '\n';
    else
      line += '\n';
  };
  auto subtotalLine = [&](const Sums& sums) {
    std::string line;
    for (int16_t c = 0; c < columns; ++c) {
      if (layout.taxSplit && c == layout.grossColumn) line += Money(sums.net) + '\t' + Money(sums.tax) + '\t';
      if (decimal(c)) line += Money(sums.columns[size_t(c)]);
      line += '\t';
    }
    endLine(line);
    return line;
  };

  CSet* highlight = pane.highlight;
  // Starting from -1 makes the first search begin at row 0, and a result of -1 ends the loop. When
  // highlighted rows are asked for and there is no highlight, no row prints, but the headers and
  // totals still do.
  auto nextRow = [&](int32_t after) -> int32_t {
    if (highlightedOnly) {
      if (highlight == nullptr) return -1;
      const int32_t row = highlight->NextMember(after + 1);
      return row >= 0 && row < pane.rows ? row : -1;
    }
    return after + 1 < pane.rows ? after + 1 : -1;
  };

  bool cancelled = false, inGroup = false;
  std::string groupKey;
  int32_t printed = 0;
  auto& transaction = *static_cast<CTransaction*>(pane.Record());
  for (int32_t row = nextRow(-1); row >= 0; row = nextRow(row)) {
    pane.PrepareLine(row);
    Str255 cell;
    if (subtotal) {
      pane.GetText(row, sortColumn, cell);
      // Groups go by the first 31 characters of the sort column's text, ignoring case, so ACME and
      // Acme fall together. Only neighbouring rows are compared: equal keys that are not adjacent
      // would give separate subtotals.
      const std::string key = PToStd(cell).substr(0, 31);
      if (!inGroup) {
        inGroup = true;
        groupKey = key;
      } else if (!SameTextIgnoringCase(key, groupKey)) {
        report.Line(subtotalLine(group), kListSubtotalAttribute, 0);
        report.BlankLine();
        std::fill(group.columns.begin(), group.columns.end(), 0.0);
        group.net = group.tax = 0;
        groupKey = key;
      }
    }
    std::string line;
    int16_t italicCell = -1, cellIndex = 0;
    for (int16_t c = 0; c < columns; ++c) {
      const int16_t field = cols[size_t(c)].field;
      if (layout.taxSplit && c == layout.grossColumn) {
        const bool fromInvoices = StateTypedPayment(transaction);
        const double tax = fromInvoices ? TaxOfPaidInvoices(transaction, pane.Selection()->SequenceNumber())
                                        : transaction.RGSTAmount();
        const double net = transaction.RGross() - tax;
        line += Money(net) + '\t' + Money(tax) + '\t';
        // Marks the tax cell. With gross as column 4, net is cell 4, tax cell 5 and gross cell 6,
        // so from here cellIndex no longer equals the column number.
        if (fromInvoices) italicCell = int16_t(cellIndex + 1);
        cellIndex = int16_t(cellIndex + 2);
        group.net += net;
        group.tax += tax;
        grand.net += net;
        grand.tax += tax;
      }
      pane.GetText(row, c, cell);
      std::string text = PToStd(cell);
      if (field == kTransStatus) {
        Str255 flag;
        text += ' ';
        // The flag keeps its place with a blank when unset, so a status P prints as "P FR" when
        // flagged and recurring.
        text += transaction.RFlag(flag)[0] != 0 ? 'F' : ' ';
        if (transaction.RRecurring()) text += 'R';
      }
      if (decimal(c)) {
        // Added before the length check below, so a cell whose text is dropped still counts in the
        // totals.
        const double value = CellValue(pane, c);
        group.columns[size_t(c)] += value;
        grand.columns[size_t(c)] += value;
      }
      // The 1 is for the tab, which is written even when the text is dropped, to keep later cells
      // under their own titles.
      if (line.size() + text.size() + 1 > kListPrintLineLimit) text.clear();
      line += text;
      line += '\t';
      ++cellIndex;
    }
    endLine(line);
    char link[64];
    std::snprintf(link, sizeof link, "[Transaction:SequenceNumber=%u]", unsigned(pane.Selection()->SequenceNumber()));
    report.StyledLine(line, 0, pane.GetRowColour(row), italicCell, link);
    ++printed;
    if (report.Error()) {
      cancelled = true;
      break;
    }
    if (gWatch) gWatch->Waiting();
    if (CWaitCursor::UserCancel()) {
      report.Cancel();
      cancelled = true;
      break;
    }
  }
  if (cancelled) return false;
  // A subtotal is written when the key changes, and nothing follows the last group to trigger its
  // own.
  if (subtotal && inGroup) {
    report.Line(subtotalLine(group), kListSubtotalAttribute, 0);
    report.BlankLine();
  }

  std::string totals;
  for (int16_t c = 0; c < columns; ++c) {
    const int16_t field = cols[size_t(c)].field;
    // This column shows the row count in place of a sum. The text already carries its tab, hence
    // the continue.
    if (field == kTransDescription) {
      char text[48];
      std::snprintf(text, sizeof text, "%d Transactions\t", int(printed));
      totals += text;
      continue;
    }
    if (field == kTransGross) {
      // A gross column past the totalled ones has no entry in the sums, so the index is checked
      // first.
      const double gross = c < totalled ? grand.columns[size_t(c)] : 0;
      if (layout.taxSplit && c == layout.grossColumn) totals += Money(grand.net) + '\t' + Money(grand.tax) + '\t';
      totals += Money(gross) + '\t';
      continue;
    }
    if (decimal(c)) {
      const double value = grand.columns[size_t(c)];
      totals += (field == CTransListPane::kOutstandingField || field == kTransPayAmount ? Cents(value) : Money(value));
    }
    totals += '\t';
  }
  endLine(totals);
  report.Line(totals, kListTotalAttribute, 0);
  return true;
}

void CTransListPane::PrintList(const ListPrintOptions& options, bool highlightedOnly, bool subtotal) {
  if (!gListPrintHooks.openReport || record == nullptr) return;
  Str255 taxName;
  StdToP("GST", taxName);
  ReplaceGSTWithTaxName(taxName);
  const bool taxSplit = gDocGlobals != nullptr && !gDocGlobals->gstProcessingSuppressed;
  const TransPrintLayout layout = TransPrintRuler(*this, taxSplit, PToStd(taxName));
  std::unique_ptr<ListReportDevice> report = gListPrintHooks.openReport(options, layout.ruler);
  if (!report) return;
  const bool completed = ComposeTransPrint(*this, layout, *report, highlightedOnly, subtotal);
  auto* owner = dynamic_cast<CForm*>(form);
  const bool previewModally = owner && owner->modalAtCreation && !owner->afterDone;
  // Reached after a cancel or an error too, with completed false, so an opened report is closed on
  // either outcome.
  report->Close(completed, previewModally);
}
