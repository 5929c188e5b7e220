// What the payment run prints without a form document: a remittance advice per cheque,
// telling the supplier which invoices the payment settles, and a summary of every cheque
// of the run. Both are report lines, tab-separated in the columns of their ruler; they go
// to the report engine through the list printing hooks, and remittances by e-mail one
// message per supplier through the mail hook. The cheque forms and the output dialog are
// the print layer's, reached through the hooks below; unfilled, Print stays dim.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lists/listreport.h"

class CTempChqInfo;
struct tChequeRunPB;

// One line of a remittance or summary: its ruler (133 address block, 129 invoice lines,
// 132 summary lines; 0 none) and style (bold, rule, heading).
struct PayRunLine {
  int16_t ruler = 0;
  int16_t style = 0;
  std::string text;
  bool operator==(const PayRunLine&) const = default;
};
enum : int16_t {
  kPayRunPlain = 0,
  kPayRunCompany = 1,     // the company name, large
  kPayRunRule = 2,        // a rule of one point; the text is empty
  kPayRunBold = 3,
  kPayRunRunningHeader = 4,  // the ruler's headings, repeated at the top of further pages
  kPayRunFooter = 5,      // kept three lines above the bottom of the page
};

// The rulers' columns and headings.
std::vector<ListReportTab> PayRunRuler(int16_t ruler);
std::string PayRunRulerTitle(int16_t ruler);

// The remittance advice of one cheque of the run, a page.
std::vector<PayRunLine> RemittanceLines(const tChequeRunPB& run, CTempChqInfo& cheque);
// "Payment Summary", with " : " and the payment method's text when the run has one.
std::string PaymentSummaryTitle(const tChequeRunPB& run);
// The summary: a line per cheque (number, supplier name and address, amount), then the
// total.
std::vector<PayRunLine> ChequeRunSummaryLines(const tChequeRunPB& run);

// Where the output of the print dialog goes.
struct PayRunOutput {
  ListPrintOptions options;
  bool emailEach = false;  // remittances by e-mail, one message per addressee
  int32_t contactRoles = 0;  // the roles whose addresses a message goes to (mask)
};

struct ChequeFormPrinted {
  bool printed = false;     // something went out
  bool chequeForm = false;  // the form is a cheque form
};

struct ChequeRunPrintHooks {
  // The output dialog over the choice of the preview's pop-up; true when accepted.
  std::function<bool(PayRunOutput& output, bool remittances)> outputDialog;
  // The form documents of the forms folder, offered after the two built-in outputs.
  std::function<std::vector<std::string>()> formDocuments;
  // Prints the named form document over the run's cheques (as a modal preview when the
  // output says so).
  std::function<ChequeFormPrinted(const std::string& form, const tChequeRunPB& run, const PayRunOutput& output)>
      printForm;
  // One e-mail message to the recipients (addresses joined by ", "), sent when the report
  // is closed; null when it cannot be made.
  std::function<std::unique_ptr<ListReportDevice>(const PayRunOutput& output, const std::string& to,
                                                  const std::vector<ListReportTab>& ruler)>
      openMail;
};
extern ChequeRunPrintHooks gChequeRunPrintHooks;

// Prints (or e-mails) the run's remittances; true when the output completed. More than 10
// messages are asked about first.
bool PrintRemittances(const tChequeRunPB& run, const PayRunOutput& output);
// Prints the run's payment summary; true when the output completed.
bool PrintPaymentSummary(const tChequeRunPB& run, const PayRunOutput& output);

// Above this many cheques, e-mailing one message each is confirmed first.
inline constexpr int32_t kRemittanceMailsUnasked = 10;
