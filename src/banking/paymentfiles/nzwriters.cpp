// The seven New Zealand payment files: ASB FastNet, National DirectLink, ANZ Direct, BNZ
// Cash Management and Kiwibank are comma-separated lines; WestPac DeskBank and TSB Bank
// Access are fixed records. Text fields are cut to letters, digits and blanks, so no field
// can carry a comma or a line end into the file; numbers are checked against their
// places before any line is made.
#include <cstdint>
#include <string>

#include "banking/paymentfiles/writers.h"

namespace payfile {

namespace {

// What every payment checks first: the payee's account in the format's kind, and its
// cents within the amount field.
bool CheckNZPayment(tPayFileContext& context, const Entries& entries, tConform kind, int64_t cents,
                    int centsDigits) {
  return CheckAccount(context, entries.payeeAccount, kind, false) &&
         CheckCents(context, cents, centsDigits);
}

// Six digits of a date, two for each part, the year modulo 100, the year first.
std::string YearMonthDay2(tDate date) {
  DateTimeRec d = SplitDate(date);
  return Printf("%02d%02d%02d", d.year % 100, d.month, d.day);
}

constexpr int kTSBRecord = 160;
constexpr int kWestPacRecord = 180;

}  // namespace

int16_t fastnet_Hello(tPayFileContext& context) {
  std::string batch = Conform(context.batch, 30, kConformPrintable);
  if (batch.empty()) return RefuseBatch(context, tPayFileRefusalKind::kBatchBlank), -128;
  // Conforming keeps commas and quotes, which would split every line of the file.
  if (batch.find_first_of(",\"") != std::string::npos)
    return RefuseBatch(context, tPayFileRefusalKind::kBatchSeparator), -128;
  return 0;
}

int16_t fastnet_WritePayment(tPayFileContext& context, const tPayFilePayment& payment, bool last) {
  Entries e = MakeEntries(context, payment);
  int64_t cents = PaymentCents(payment.gross);
  if (!CheckAccount(context, e.ourAccount, kConformBank2_4_7_3Dashed, true) ||
      !CheckNZPayment(context, e, kConformBank2_4_7_3Dashed, cents, 10))
    return -1;
  auto short12 = [](const std::string& text) { return Conform(text, 12, kConformAlphanumeric); };
  // The line repeats the description and our reference: one conformed copy of each.
  std::string description = short12(e.description), ourRef = short12(e.ourRef);
  DateTimeRec d = SplitDate(context.date);
  context.output =
      Printf("%s,%02d/%02d/%02d,%s,%010lld,%s,%s,%s,%s,%s,%s,%s,%s%s",
             Conform(context.batch, 30, kConformPrintable).c_str(), d.year, d.month, d.day,
             Conform(e.ourAccount, 0, kConformBank2_4_7_3Dashed).c_str(), (long long)cents,
             description.c_str(), short12(e.theirRefOrName).c_str(), ourRef.c_str(),
             Conform(e.payeeAccount, 0, kConformBank2_4_7_3Dashed).c_str(), description.c_str(),
             short12(e.creditorCode).c_str(), ourRef.c_str(),
             Conform(e.payee, 99, kConformAlphanumeric).c_str(), last ? "" : "\r\n");
  return 0;
}

int16_t national_WritePayment(tPayFileContext& context, const tPayFilePayment& payment, bool) {
  Entries e = MakeEntries(context, payment);
  int64_t cents = PaymentCents(payment.gross);
  if (!CheckNZPayment(context, e, kConformBank2_4_8_3, cents, kMaxCentsDigits)) return -1;
  auto short12 = [](const std::string& text) { return Conform(text, 12, kConformAlphanumeric); };
  // The amount in dollars with two decimals, from the same whole cents as every format.
  context.output = Printf(
      "%lld.%02lld,%s,%s,%s,%s,%s,%s,%s,%s\r\n", (long long)(cents / 100), (long long)(cents % 100),
      Conform(e.payeeAccount, 0, kConformBank2_4_8_3).c_str(),
      Conform(e.payee, 20, kConformAlphanumeric).c_str(), short12(e.ourRef).c_str(),
      short12(e.analysis).c_str(), short12(e.creditorCode).c_str(), short12(e.description).c_str(),
      short12(e.theirRef).c_str(), short12(e.ourName).c_str());
  return 0;
}

int16_t anz_WriteHeader(tPayFileContext& context, const tPayFileHeader& header) {
  DateTimeRec d = SplitDate(header.date);
  DateTimeRec t = SplitDate(context.today);
  context.output = Printf("1,,,,,,%04d%02d%02d,%04d%02d%02d,\r\n", d.year, d.month, d.day, t.year,
                          t.month, t.day);
  context.totals = {};
  return 0;
}

// ANZ Direct, BNZ Cash Management and Kiwibank share their detail lines and trailer.
int16_t anz_WritePayment(tPayFileContext& context, const tPayFilePayment& payment, bool) {
  Entries e = MakeEntries(context, payment);
  int64_t cents = PaymentCents(payment.gross);
  if (!CheckNZPayment(context, e, kConformBank2_4_7_3, cents, kMaxCentsDigits) ||
      !AddToTotal(context, cents, kMaxTotalCents))
    return -1;
  auto short12 = [](const std::string& text) {
    return Conform(text, 12, kConformUpperAlphanumeric);
  };
  std::string account = Conform(e.payeeAccount, 0, kConformBank2_4_7_3, &context.totals.hash);
  context.output =
      Printf("2,%s,50,%lld,%s,%s,%s,,,%s,,%s,\r\n", account.c_str(), (long long)cents,
             Conform(e.payee, 20, kConformUpperAlphanumeric).c_str(),
             short12(e.description).c_str(), short12(e.theirRef).c_str(),
             Conform(e.ourName, 20, kConformUpperAlphanumeric).c_str(), short12(e.ourRef).c_str());
  ++context.totals.count;
  return 0;
}

int16_t anz_WriteTrailer(tPayFileContext& context) {
  // The hash keeps its last 11 digits however many it has.
  std::string hash = Conform(Printf("%011.0f", context.totals.hash), 11, kConformZeroFilled);
  context.output = Printf("3,%lld,%lld,%s\r\n", (long long)context.totals.cents,
                          (long long)context.totals.count, hash.c_str());
  return 0;
}

int16_t bnz_WriteHeader(tPayFileContext& context, const tPayFileHeader& header) {
  if (!CheckAccount(context, header.ourAccount, kConformBank2_4_7_2, true)) return -1;
  context.output =
      Printf("1,,,,%s,7,%s,%s,\r\n", Conform(header.ourAccount, 0, kConformBank2_4_7_2).c_str(),
             YearMonthDay2(header.date).c_str(), YearMonthDay2(context.today).c_str());
  // Our own account never counts in the hash.
  context.totals = {};
  return 0;
}

int16_t westpac_WriteHeader(tPayFileContext& context, const tPayFileHeader& header) {
  if (!CheckAccount(context, header.ourAccount, kConformBank2_4_8_4, true)) return -1;
  context.totals = {};
  context.totals.sequence = 1;
  return 0;
}

int16_t westpac_WritePayment(tPayFileContext& context, const tPayFilePayment& payment, bool) {
  Entries e = MakeEntries(context, payment);
  int64_t cents = PaymentCents(payment.gross);
  if (!CheckNZPayment(context, e, kConformBank2_4_8_4, cents, 15) ||
      !CheckFigure(context, tPayFileRefusalKind::kCountTooWide, context.totals.sequence, 6))
    return -1;
  auto short12 = [](const std::string& text) { return Conform(text, 12, kConformUpperPadded); };
  std::string record =
      Printf("D%06lld%s50DC%015lld%s%s%s            %s%s%42s", (long long)context.totals.sequence,
             Conform(e.payeeAccount, 0, kConformBank2_4_8_4).c_str(), (long long)cents,
             Conform(e.payee, 20, kConformUpperPadded).c_str(), short12(e.description).c_str(),
             short12(e.theirRef).c_str(), Conform(e.ourAccount, 0, kConformBank2_4_8_4).c_str(),
             Conform(e.ourName, 20, kConformUpperPadded).c_str(), "");
  if (!CheckRecordLength(context, record, kWestPacRecord)) return -1;
  context.output = record + "\r\n";
  ++context.totals.sequence;
  return 0;
}

int16_t tsb_WriteHeader(tPayFileContext& context, const tPayFileHeader& header) {
  if (!CheckAccount(context, header.ourAccount, kConformBank2_4_8_4, true)) return -1;
  DateTimeRec d = SplitDate(header.date);
  std::string record = Printf("A0%s0000%3d%s0000%123s", DayMonthYear2(header.date).c_str(),
                              d.day + d.month + d.year % 100,
                              Conform(header.ourAccount, 0, kConformBank2_4_8_4).c_str(), " ");
  if (!CheckRecordLength(context, record, kTSBRecord)) return -1;
  context.output = record + "\r\n";
  context.totals = {};
  return 0;
}

int16_t tsb_WritePayment(tPayFileContext& context, const tPayFilePayment& payment, bool) {
  Entries e = MakeEntries(context, payment);
  int64_t cents = PaymentCents(payment.gross);
  if (!CheckNZPayment(context, e, kConformBank2_4_8_4, cents, 11) ||
      !CheckFigure(context, tPayFileRefusalKind::kCountTooWide, context.totals.count + 1, 4) ||
      !AddToTotal(context, cents, 99'999'999'999))
    return -1;
  std::string account = Conform(e.payeeAccount, 0, kConformBank2_4_8_4);
  // The check sum adds the last digit of the account part (the 14th of the 18 digits).
  int64_t checkSum = context.totals.checkSum + (account[13] - '0');
  if (!CheckFigure(context, tPayFileRefusalKind::kCheckSumTooWide, checkSum, 4)) return -1;
  auto short12 = [](const std::string& text) { return Conform(text, 12, kConformUpperPadded); };
  DateTimeRec d = SplitDate(payment.date);
  std::string record =
      Printf("D0%s000000%11lld    153960    %s%s%s%s%s0%sN%02d%02d%04d     ", account.c_str(),
             (long long)cents, Conform(e.payee, 20, kConformUpperPadded).c_str(),
             short12(e.description).c_str(), short12(e.theirRef).c_str(), short12(e.ourRef).c_str(),
             Conform(e.ourName, 20, kConformUpperPadded).c_str(),
             Conform(e.ourAccount, 0, kConformBank2_4_8_4).c_str(), d.day, d.month, d.year);
  if (!CheckRecordLength(context, record, kTSBRecord)) return -1;
  context.output = record + "\r\n";
  ++context.totals.count;
  context.totals.checkSum = checkSum;
  return 0;
}

int16_t tsb_WriteTrailer(tPayFileContext& context) {
  std::string record =
      Printf("S%04lld%011lld%04lld%140s", (long long)context.totals.count,
             (long long)context.totals.cents, (long long)context.totals.checkSum, " ");
  if (!CheckRecordLength(context, record, kTSBRecord)) return -1;
  context.output = record + "\r\n";
  return 0;
}

}  // namespace payfile
