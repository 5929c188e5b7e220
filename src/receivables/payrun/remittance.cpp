// The payment run's remittance advices and summary.
#include "receivables/payrun/remittance.h"

#include <cstdio>

#include "app/document/globals.h"
#include "foundation/core/alerts.h"
#include "foundation/core/objects.h"
#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "model/business/names.h"
#include "model/records/enumfields.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "posting/corrections/heldrecord.h"
#include "posting/engine/tempchqinfo.h"
#include "receivables/payrun/chequerun.h"
#include "schema/schema.h"

// The hooks start out empty; openMail is tested before it is used.
ChequeRunPrintHooks gChequeRunPrintHooks;

namespace {

constexpr int16_t kAddressRuler = 133;
constexpr int16_t kInvoiceRuler = 129;
constexpr int16_t kSummaryRuler = 132;
// The one method whose advice also names the supplier's bank account.
constexpr int16_t kElectronicMethod = 3;
constexpr int kAddressLines = 6;

std::string RemitMoney(double amount) {
  char text[64];
  // "%$" is a money format of my_snprintf, not of the standard printf family.
  my_snprintf(text, sizeof text, "%$", amount);
  return text;
}

std::string RemitDate(tDate date) {
  Str255 text;
  ShortDate(date, text);
  return PToStd(text);
}

std::string CompanyText(tGlobalText field) {
  Str255 text;
  gGlobals.Text(7, field, text);
  return PToStd(text);
}

// The payment method's text; empty for none.
std::string MethodText(int16_t method) {
  if (method <= 0) return {};
  Str255 text;
  GetEnumerationText(kNameFile, CName::kPaymentMethod, method, text);
  return PToStd(text);
}

// The supplier's address as the six lines of the address block; lines it lacks are empty.
std::vector<std::string> MailingLines(const std::string (&address)[4]) {
  std::vector<std::string> lines(address, address + 4);
  // Four address lines are padded to six, so the last two are empty for every supplier.
  lines.resize(kAddressLines);
  return lines;
}

struct RemitSupplier {
  std::string theirRef, bankAccount, name, emails;
  std::string address[4];
};

// A code without a name record gives empty texts, not an error, and the advice is still made. The
// e-mail addresses are gathered only when roles are given, which the printed outputs leave at 0.
RemitSupplier ReadSupplier(ConstStringPtr code, int32_t roles = 0) {
  RemitSupplier found;
  Records().ReadName(code, [&](CName& name) {
    Str255 text;
    name.RTheirRef(text);
    found.theirRef = PToStd(text);
    name.RBankAccountNumber(text);
    found.bankAccount = PToStd(text);
    name.RName(text);
    found.name = PToStd(text);
    for (int16_t n = 1; n <= 4; ++n) {
      // Address lines are numbered from 1 in the record and from 0 in the array.
      name.RAddress(n, text);
      found.address[n - 1] = PToStd(text);
    }
    if (roles != 0) found.emails = name.GetAllContactEmailsForRole(roles);
  });
  return found;
}

// Styles without an attribute of their own print plain. Company and rule lines do not get this
// far, as WriteLines handles them itself.
int16_t AttributeOf(int16_t style) {
  switch (style) {
    case kPayRunBold: return kListSubtotalAttribute;
    case kPayRunFooter: return kListTotalAttribute;
    case kPayRunRunningHeader: return kListHeadingAttribute;
    default: return 0;
  }
}

// Writes the lines; false at a report error.
bool WriteLines(ListReportDevice& report, const std::vector<PayRunLine>& lines) {
  for (const PayRunLine& line : lines) {
    switch (line.style) {
      case kPayRunCompany: report.CentredHeader(line.text); break;
      // The report gets a blank line in place of the rule; the line's text is empty and is not
      // used.
      case kPayRunRule: report.BlankLine(); break;
      case kPayRunRunningHeader: report.RunningHeader(line.text, kListHeadingAttribute); break;
      default:
        // A line holding just a newline is spacing, and goes out as a blank line instead of a text
        // line.
        if (line.text == "\n")
          report.BlankLine();
        else
          report.Line(line.text, AttributeOf(line.style), 0);
    }
    // Checked after every line, so that nothing more is written once the report has failed.
    if (report.Error()) return false;
  }
  return true;
}

// A run whose cheques were not built counts as 0, so the loops over it do nothing.
int32_t ChequeCount(const tChequeRunPB& run) { return run.cheques ? run.cheques->GetNumItems() : 0; }

// Counts from 1 like the list. Gives null for an item of another type, which the callers skip.
CTempChqInfo* ChequeAt(const tChequeRunPB& run, int32_t n) {
  return run.cheques ? dynamic_cast<CTempChqInfo*>(run.cheques->NthItem(n)) : nullptr;
}

}  // namespace

// A ruler has one column for each tab-separated part of its lines, so a change here must be
// matched in the line texts and in PayRunRulerTitle. An unknown ruler has no columns.
std::vector<ListReportTab> PayRunRuler(int16_t ruler) {
  switch (ruler) {
    case kAddressRuler: return {{60, -1, 'L'}, {-280, -1, 'L'}, {120, -1, 'L'}, {80, -1, 'L'}};
    case kInvoiceRuler: return {{100, -1, 'L'}, {-100, -1, 'R'}, {110, 1, 'R'}, {120, 1, 'R'}};
    case kSummaryRuler: return {{80, -1, 'L'}, {-300, -1, 'L'}, {100, 1, 'R'}};
    default: return {};
  }
}

std::string PayRunRulerTitle(int16_t ruler) {
  switch (ruler) {
    case kInvoiceRuler: return "Invoice\tDate\tInvoice Amt\tAmount Paid\n";
    case kSummaryRuler: return "Reference #\tTo\tAmount\n";
    default: return {};
  }
}

// Builds the page from top to bottom as data alone: company, supplier block, payment sentence,
// invoices, total. Nothing is printed here; PrintRemittances passes the lines to WriteLines.
std::vector<PayRunLine> RemittanceLines(const tChequeRunPB& run, CTempChqInfo& cheque) {
  std::vector<PayRunLine> lines;
  auto add = [&](int16_t ruler, int16_t style, std::string text) { lines.push_back({ruler, style, std::move(text)}); };
  add(0, kPayRunCompany, CompanyText(gtext::kName));
  add(0, kPayRunPlain, "\n");
  add(0, kPayRunPlain, "\n");
  std::string address;
  for (tGlobalText field : {gtext::kAddr1, gtext::kAddr2, gtext::kAddr3, gtext::kAddr4}) {
    const std::string part = CompanyText(field);
    // Empty parts are left out with their comma: "1 High St", "" and "Perth" give "1 High St,
    // Perth".
    if (part.empty()) continue;
    if (!address.empty()) address += ", ";
    address += part;
  }
  if (!address.empty()) add(0, kPayRunPlain, address + "\n");
  add(0, kPayRunRule, "");
  add(0, kPayRunPlain, "\n");
  add(0, kPayRunPlain, "Remittance Advice\n");
  add(0, kPayRunRule, "");
  add(0, kPayRunPlain, "\n");
  add(0, kPayRunPlain, "\n");

  const RemitSupplier supplier = ReadSupplier(cheque.nameCode);
  const std::vector<std::string> mailing = MailingLines(supplier.address);
  const std::string number = PToStd(cheque.reference);
  // Each of the first three address lines shares its row with a label and value on the right, so
  // the tabs must stay even when the address line is empty.
  add(kAddressRuler, kPayRunPlain, "To:\t" + mailing[0] + "\tCreditor Code\t" + PToStd(cheque.nameCode) + "\n");
  add(kAddressRuler, kPayRunPlain, "\t" + mailing[1] + "\tAccount Ref\t" + supplier.theirRef + "\n");
  add(kAddressRuler, kPayRunPlain, "\t" + mailing[2] + "\tDate\t" + RemitDate(run.date) + "\n");
  // The remaining rows have nothing on the right, but keep their tabs so that all six have four
  // columns.
  for (int n = 3; n < kAddressLines; ++n) add(kAddressRuler, kPayRunPlain, "\t" + mailing[size_t(n)] + "\t\t\n");
  for (int n = 0; n < 3; ++n) add(0, kPayRunPlain, "\n");

  add(0, kPayRunBold, "This is to advise that your invoice(s) listed below have been paid\n");
  // Picks one of three sentences: without a method just the reference number; electronic with the
  // account paid into; any other method with its name and the number.
  const std::string method = MethodText(run.paymentMethod);
  if (method.empty())
    add(0, kPayRunBold, "on payment reference number " + number + "\n");
  else if (run.paymentMethod == kElectronicMethod)
    add(0, kPayRunBold, "by " + method + " into account " + supplier.bankAccount + " with reference number " + number +
                            "\n");
  else
    add(0, kPayRunBold, "by " + method + " with reference number " + number + "\n");
  add(0, kPayRunPlain, "\n");
  add(0, kPayRunPlain, "\n");

  add(kInvoiceRuler, kPayRunRunningHeader, PayRunRulerTitle(kInvoiceRuler));
  double grosses = 0;
  // One record holder serves the whole loop, each Find moving it to the next invoice.
  Held<CTransaction> invoice(kTransactionFile);
  for (const tChqAllocation& one : cheque.Allocations()) {
    // Reset for each allocation, so an invoice that is not found prints no reference and a gross
    // of 0, never the values of the one before. The amount paid still shows, as it comes from the
    // cheque.
    Str255 theirRef = {0};
    double gross = 0;
    tDate date = 0;
    if (invoice.Find(one.invoice)) {
      invoice->RTheirRef(theirRef);
      gross = invoice->RGross();
      date = invoice->RTransDate();
    }
    // Adds the full invoice, not the part paid: an invoice of 500 with 200 paid adds 500 here.
    grosses += gross;
    add(kInvoiceRuler, kPayRunPlain,
        PToStd(theirRef) + "\t" + RemitDate(date) + "\t" + RemitMoney(gross) + "\t" +
            RemitMoney(CTempChqInfo::AmountOf(one)) + "\n");
  }
  // The two totals have different sources: the invoices' gross is summed above, the amount paid is
  // the cheque's own gross. They differ when an invoice is paid in part.
  add(kInvoiceRuler, kPayRunFooter, "\tTotal\t" + RemitMoney(grosses) + "\t" + RemitMoney(cheque.RGross()) + "\n");
  return lines;
}

std::string PaymentSummaryTitle(const tChequeRunPB& run) {
  const std::string method = MethodText(run.paymentMethod);
  return method.empty() ? "Payment Summary" : "Payment Summary : " + method;
}

std::vector<PayRunLine> ChequeRunSummaryLines(const tChequeRunPB& run) {
  std::vector<PayRunLine> lines;
  lines.push_back({kSummaryRuler, kPayRunRunningHeader, PayRunRulerTitle(kSummaryRuler)});
  double total = 0;
  for (int32_t n = 1; n <= ChequeCount(run); ++n) {
    CTempChqInfo* cheque = ChequeAt(run, n);
    if (!cheque) continue;
    const RemitSupplier supplier = ReadSupplier(cheque->nameCode);
    std::string to = supplier.name;
    // Name and address share one column, so empty address lines are dropped to avoid stray commas.
    for (const std::string& line : supplier.address)
      if (!line.empty()) to += ", " + line;
    const double amount = cheque->RGross();
    // Summed from the same amounts as the lines, so the total agrees with the cheques listed; an
    // item that was skipped is in neither.
    total += amount;
    lines.push_back({kSummaryRuler, kPayRunPlain, PToStd(cheque->reference) + "\t" + to + "\t" + RemitMoney(amount) + "\n"});
  }
  lines.push_back({kSummaryRuler, kPayRunFooter, "\tTotal:\t" + RemitMoney(total) + "\n"});
  return lines;
}

// Printing puts all the advices into one report, opened before the loop and closed after it;
// mailing opens and closes a report for each cheque.
bool PrintRemittances(const tChequeRunPB& run, const PayRunOutput& output) {
  const int32_t count = ChequeCount(run);
  // Needs both the request and the mail hook; without the hook the advices go to the single
  // report.
  const bool mailing = output.emailEach && gChequeRunPrintHooks.openMail;
  // 10 cheques go ahead unasked, 11 bring up the question. It comes before any message is made, so
  // declining sends nothing.
  if (mailing && count > kRemittanceMailsUnasked) {
    char title[64];
    std::snprintf(title, sizeof title, "About to create %d email messages.", int(count));
    if (SimpleAlert(title, "Once started this process can't be cancelled. Are you really sure you want to do this?", 3,
                    nullptr, "Create Emails", "Cancel") != 1)
      return false;
  }
  const std::vector<ListReportTab> ruler = PayRunRuler(kInvoiceRuler);
  std::unique_ptr<ListReportDevice> report;
  if (!mailing) {
    if (!gListPrintHooks.openReport) return false;
    report = gListPrintHooks.openReport(output.options, ruler);
    if (!report) return false;
  }
  for (int32_t n = 1; n <= count; ++n) {
    CTempChqInfo* cheque = ChequeAt(run, n);
    if (!cheque) continue;
    if (mailing) {
      // Read again here with the roles, because the supplier read in RemittanceLines carries no
      // addresses.
      const RemitSupplier supplier = ReadSupplier(cheque->nameCode, output.contactRoles);
      report = gChequeRunPrintHooks.openMail(output, supplier.emails, ruler);
      // Stops at the first message that cannot be made; those already closed are not taken back.
      if (!report) return false;
    }
    if (!WriteLines(*report, RemittanceLines(run, *cheque))) {
      // Closed as not completed. When mailing, this affects the current message alone, when
      // printing the whole report.
      report->Close(false, false);
      return false;
    }
    if (mailing) {
      report->Close(true, false);
      // Emptied so that the close after the loop finds a report only when printing, and no message
      // is closed twice.
      report.reset();
    }
  }
  if (report) report->Close(true, false);
  return true;
}

bool PrintPaymentSummary(const tChequeRunPB& run, const PayRunOutput& output) {
  if (!gListPrintHooks.openReport) return false;
  // The caller's output is const, so the job name is set in a copy.
  PayRunOutput titled = output;
  titled.options.jobName = PaymentSummaryTitle(run);
  std::unique_ptr<ListReportDevice> report = gListPrintHooks.openReport(titled.options, PayRunRuler(kSummaryRuler));
  if (!report) return false;
  report->CompanyHeader();
  const bool written = WriteLines(*report, ChequeRunSummaryLines(run));
  // The report is closed on failure too; the result of the writing tells it whether it was
  // completed.
  report->Close(written, false);
  return written;
}
