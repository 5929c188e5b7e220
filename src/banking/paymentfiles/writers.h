// What the payment file writers share: the context an export hands every operation, the
// header block, the payment's entries as the records name them, and the checks that keep
// every field within its place in the file. Only the writers include this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "banking/paymentfiles/paymentfiles.h"
#include "foundation/core/country.h"

// The running figures of one export, from its header to its trailer.
struct tPayFileTotals {
  int64_t count = 0;     // payments written
  int64_t cents = 0;     // their total
  int64_t checkSum = 0;  // TSB: the last digits of the payee accounts
  int64_t sequence = 0;  // WestPac: the next record's number
  double hash = 0;       // branch × 10,000,000 + account over the payee accounts
  // ABA: the originator name before conforming, in the trailer's two widths, and our
  // BSB and account as the records carry them.
  std::string originator32, originator16, ourBSB, ourAccount;
};

// One per export, handed to every operation; each writing operation leaves its text in
// output, from its start.
struct tPayFileContext {
  const tPayFileSettings* settings = nullptr;
  std::string fileName;    // Hello leaves the default file name here
  std::string batch;       // item 13
  tDate date = 0;          // item 7
  tDate today = 0;         // the day the file is made
  std::string ourAccount;  // item 5
  std::string output;
  tPayFileTotals totals;
  tPayFileRefusal refusal;
  const tPayFilePayment* payment = nullptr;  // the payment being written
};

struct tPayFileHeader {
  std::string ourAccount;  // item 5
  tDate date = 0;          // item 7
  std::string userID;      // item 21
  std::string ourName;     // item 3
};

namespace payfile {

// The context of one export of the format with the settings, as BuildPaymentFile starts it.
tPayFileContext MakeContext(const tPayFileFormat& format, const tPayFileSettings& settings);

// The payment block's entries by their numbers; the writers conform their own copies.
struct Entries {
  std::string ourName;           // 2
  std::string ourRef;            // 3, 18, 21
  std::string creditorCode;      // 4, 20
  std::string analysis;          // 5
  std::string payee;             // 6
  std::string description;       // 7, 16, 19
  std::string theirRef;          // 9: TheirRef, else the description
  std::string ourAccount;        // 10
  std::string payeeAccount;      // 11
  std::string payeeAccountName;  // 15
  std::string theirRefOrName;    // 17: TheirRef, else our name
};
Entries MakeEntries(const tPayFileContext& context, const tPayFilePayment& payment);

// The text cut to a P-string's 255 bytes and conformed by TrimStr.
std::string Conform(std::string_view text, int width, tConform kind, double* hashTotal = nullptr);

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
DateTimeRec SplitDate(tDate date);
// Six digits of a date, two for each part, the year modulo 100.
std::string DayMonthYear2(tDate date);

// Each check answers true when the value fits; otherwise it leaves the refusal in the
// context, naming the payment being written when the value is the payee's.
// A bank account number for a conform kind 5 to 12: as many parts as the kind has, each
// of plain digits and no more significant digits than the kind's pattern gives it.
bool CheckAccount(tPayFileContext& context, std::string_view account, tConform kind, bool ours);
// A payment's cents: at least one, and no more than digits digits.
bool CheckCents(tPayFileContext& context, int64_t cents, int digits);
// A total, a count or a check sum within digits digits.
bool CheckFigure(tPayFileContext& context, tPayFileRefusalKind kind, int64_t value, int digits);
// A user ID of at most width letters and digits between its blanks: the file's field
// would otherwise keep only its last characters, or carry a line end into its record.
bool CheckUserID(tPayFileContext& context, std::string_view userID, size_t width);
// A fixed record of the width (before its line end).
bool CheckRecordLength(tPayFileContext& context, const std::string& record, size_t width);
// Adds the cents to the running total unless it would pass maximum.
bool AddToTotal(tPayFileContext& context, int64_t cents, int64_t maximum);
// The batch refused for the reason; always false.
bool RefuseBatch(tPayFileContext& context, tPayFileRefusalKind kind);

// Formats that print amounts and totals at any width still keep them to these, far
// beyond any real payment, so no figure can wrap.
constexpr int kMaxCentsDigits = 15;
constexpr int64_t kMaxTotalCents = 100'000'000'000'000'000;  // 10^17

std::vector<tPayFileFormat> FormatRows();

// The writers of the format table.
int16_t NoOperation(tPayFileContext& context);
int16_t NoHeader(tPayFileContext& context, const tPayFileHeader& header);
int16_t fastnet_Hello(tPayFileContext& context);
int16_t fastnet_WritePayment(tPayFileContext& context, const tPayFilePayment& payment, bool last);
int16_t national_WritePayment(tPayFileContext& context, const tPayFilePayment& payment, bool last);
int16_t anz_WriteHeader(tPayFileContext& context, const tPayFileHeader& header);
int16_t anz_WritePayment(tPayFileContext& context, const tPayFilePayment& payment, bool last);
int16_t anz_WriteTrailer(tPayFileContext& context);
int16_t bnz_WriteHeader(tPayFileContext& context, const tPayFileHeader& header);
int16_t westpac_WriteHeader(tPayFileContext& context, const tPayFileHeader& header);
int16_t westpac_WritePayment(tPayFileContext& context, const tPayFilePayment& payment, bool last);
int16_t tsb_WriteHeader(tPayFileContext& context, const tPayFileHeader& header);
int16_t tsb_WritePayment(tPayFileContext& context, const tPayFilePayment& payment, bool last);
int16_t tsb_WriteTrailer(tPayFileContext& context);
int16_t aba_Hello(tPayFileContext& context);
int16_t aba_WriteHeader(tPayFileContext& context, const tPayFileHeader& header);
int16_t aba_WritePayment(tPayFileContext& context, const tPayFilePayment& payment, bool last);
int16_t aba_WriteTrailer(tPayFileContext& context);
int16_t aba_nb_WritePayment(tPayFileContext& context, const tPayFilePayment& payment, bool last);
int16_t aba_nb_WriteTrailer(tPayFileContext& context);

}  // namespace payfile
