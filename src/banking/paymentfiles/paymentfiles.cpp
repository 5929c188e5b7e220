// The format table, the building of a whole payment file in memory, and the checks and
// refusals the writers share. A file is built completely or not at all: the first field
// that would not keep its place in the file refuses it, naming the payment and the field.
#include "banking/paymentfiles/paymentfiles.h"

#include <strings.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "banking/paymentfiles/writers.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "foundation/text/textencoding.h"

namespace {

constexpr int16_t kPayFileTexts = 167;  // resources/strings/167.txt

// These are item numbers in string list 167, counted from 1, so their order must match the list. A
// value inserted in the middle shifts all that follow it.
enum : int16_t {
  kTitleBatchBlank = 1,
  kTextBatchBlank,
  kTitleBatchSeparator,
  kTextBatchSeparator,
  kTitlePayment,
  kTitleOurAccount,
  kTitleFile,
  kTextAccountNotDigits,
  kTextAccountTooWide,
  kTextAccountEmpty,
  kTextAmountBelowCent,
  kTextAmountTooWide,
  kTextTotalTooWide,
  kTextCountTooWide,
  kTextCheckSumTooWide,
  kTextRecordLength,
  kFieldBankAccount,
  kFieldAmount,
  kFieldTotal,
  kFieldRecordCount,
  kFieldCheckSum,
  kTitleUserID,
  kTextUserID,
};

std::string PayFileText(int16_t item) {
  Str255 text;
  GetIndStringFromResource(text, kPayFileTexts, item);
  return PToStd(text);
}

// The refusal's alert: its title and its text, as items of the list.
std::pair<int16_t, int16_t> RefusalItems(const tPayFileRefusal& refusal) {
  using K = tPayFileRefusalKind;
  // Batch and user ID subjects also land on kTitleFile here, but their refusal kinds return titles
  // of their own below.
  int16_t title = refusal.subject == tPayFileSubject::kPayment      ? kTitlePayment
                  : refusal.subject == tPayFileSubject::kOurAccount ? kTitleOurAccount
                                                                    : kTitleFile;
  switch (refusal.kind) {
    case K::kBatchBlank:
      return {kTitleBatchBlank, kTextBatchBlank};
    case K::kBatchSeparator:
      return {kTitleBatchSeparator, kTextBatchSeparator};
    case K::kAccountNotDigits:
      return {title, kTextAccountNotDigits};
    case K::kAccountTooWide:
      return {title, kTextAccountTooWide};
    case K::kAccountEmpty:
      return {title, kTextAccountEmpty};
    case K::kAmountBelowCent:
      return {title, kTextAmountBelowCent};
    case K::kAmountTooWide:
      return {title, kTextAmountTooWide};
    case K::kTotalTooWide:
      return {title, kTextTotalTooWide};
    case K::kCountTooWide:
      return {title, kTextCountTooWide};
    case K::kCheckSumTooWide:
      return {title, kTextCheckSumTooWide};
    case K::kRecordLength:
      return {title, kTextRecordLength};
    case K::kUserIDInvalid:
      return {kTitleUserID, kTextUserID};
    case K::kNone:
      break;
  }
  return {0, 0};
}

// "^0" to "^3" replaced in one pass, so a value holding "^1" stays as it is.
std::string FillRefusalParams(const std::string& text, const tPayFileRefusal& refusal) {
  // The position in this array is the digit after the caret, and ShowPaymentFileRefusal passes its
  // alert parameters in the same order.
  const std::string* params[] = {&refusal.ourRef, &refusal.creditorCode, &refusal.field,
                                 &refusal.value};
  std::string filled;
  for (size_t i = 0; i < text.size(); ++i) {
    // A caret at the end of the text, or before anything but 0 to 3, is copied as it stands, so
    // "^4" stays "^4".
    if (text[i] == '^' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
      filled += *params[text[i + 1] - '0'];
      ++i;
    } else {
      filled += text[i];
    }
  }
  return filled;
}

// Cents as an amount with two decimals, whatever the locale.
std::string PayFileCentsText(int64_t cents) {
  // The sign is removed in unsigned arithmetic because the lowest int64_t has no positive
  // counterpart. For -5 the magnitude is 5, which gives "-0.05".
  uint64_t magnitude = cents < 0 ? 0 - uint64_t(cents) : uint64_t(cents);
  return payfile::Printf("%s%llu.%02llu", cents < 0 ? "-" : "",
                         (unsigned long long)(magnitude / 100),
                         (unsigned long long)(magnitude % 100));
}

// The loop stops before the product would overflow, so 19 or more digits give the same result as
// 18, which is 10 to the 18th.
int64_t PayFilePowerOfTen(int digits) {
  int64_t power = 1;
  for (int i = 0; i < digits && power <= std::numeric_limits<int64_t>::max() / 10; ++i) power *= 10;
  return power;
}

// Records why the file is refused, replacing an earlier refusal whole. It returns false in every
// case, so a check can record the reason and fail in one return statement. The payment's
// references are copied only when the subject is a payment and the context has one set; field 0
// leaves the field name unset.
bool RefusePayFile(tPayFileContext& context, tPayFileRefusalKind kind, tPayFileSubject subject,
                   int16_t field, std::string value) {
  tPayFileRefusal& refusal = context.refusal;
  refusal = {};
  refusal.kind = kind;
  refusal.subject = subject;
  if (subject == tPayFileSubject::kPayment && context.payment) {
    refusal.ourRef = context.payment->ourRef;
    refusal.creditorCode = context.payment->creditorCode;
  }
  if (field) refusal.field = PayFileText(field);
  refusal.value = std::move(value);
  return false;
}

std::string_view WithoutOuterBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The parts' widths of each bank account kind, as its pattern writes them.
struct AccountParts {
  tConform kind;
  int count;
  int widths[4];
};
constexpr AccountParts kAccountParts[] = {
    {kConformBank2_4_7_3Dashed, 4, {2, 4, 7, 3}}, {kConformBank2_4_7_3, 4, {2, 4, 7, 3}},
    {kConformBank2_4_8_3, 4, {2, 4, 8, 3}},       {kConformBank2_4_8_4, 4, {2, 4, 8, 4}},
    {kConformBank2_3_7_3, 4, {2, 3, 7, 3}},       {kConformBank2_4_8_3Dashed, 4, {2, 4, 8, 3}},
    {kConformBank3_3_9Dashed, 3, {3, 3, 9, 0}},   {kConformBank2_4_7_2, 4, {2, 4, 7, 2}},
};

}  // namespace

namespace payfile {

Entries MakeEntries(const tPayFileContext& context, const tPayFilePayment& payment) {
  Entries entries;
  entries.ourName = context.settings ? context.settings->ourName : std::string();
  entries.ourRef = payment.ourRef;
  entries.creditorCode = payment.creditorCode;
  entries.analysis = payment.analysis;
  entries.payee = payment.payee;
  entries.description = payment.description;
  // A payment without their reference carries its description here, while theirRefOrName below
  // falls back to our own name instead. Each writer picks whichever of the two its format needs.
  entries.theirRef = payment.theirRef.empty() ? payment.description : payment.theirRef;
  entries.ourAccount = context.ourAccount;
  entries.payeeAccount = payment.payeeAccount;
  entries.payeeAccountName = payment.payeeAccountName;
  entries.theirRefOrName = payment.theirRef.empty() ? entries.ourName : payment.theirRef;
  return entries;
}

// Fits a text to a field by way of a Pascal string, which holds at most 255 bytes. The cut at 255
// may fall inside a UTF-8 character, so the broken tail is removed before TrimStr applies the
// width and kind. hashTotal is handed on to TrimStr; anz_WritePayment uses it to gather the
// trailer's hash.
std::string Conform(std::string_view text, int width, tConform kind, double* hashTotal) {
  Str255 field;
  StdToP(text.substr(0, 255), field);
  UTF8TruncatePartialPstr(field);
  TrimStr(field, int16_t(width), kind, hashTotal);
  return PToStd(field);
}

std::string Printf(const char* format, ...) {
  // Every record fits the buffer; a longer text is formatted a second time at its length.
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // vsnprintf uses up its argument list, so the second formatting needs a copy taken before the
  // first.
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::string text;
  // A length of 1023 still fits beside the terminating null. An empty result or a formatting error
  // returns an empty text.
  if (length > 0 && size_t(length) < sizeof buffer) {
    text.assign(buffer, size_t(length));
  } else if (length > 0) {
    text.resize(size_t(length));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  return text;
}

DateTimeRec SplitDate(tDate date) {
  DateTimeRec parts;
  SecondsToDate64(date, parts);
  return parts;
}

std::string DayMonthYear2(tDate date) {
  DateTimeRec d = SplitDate(date);
  // 5 March 2031 gives "050331".
  return Printf("%02d%02d%02d", d.day, d.month, d.year % 100);
}

// Checks an account part by part against the widths of its kind, before Conform lays it out. For
// kConformBank3_3_9Dashed, "62-0-12345678" splits into "62", "0" and "12345678" with 2, 0 and 8
// significant digits, which fit 3, 3 and 9. The first failure is recorded as the refusal, against
// our account or the payment as ours says.
bool CheckAccount(tPayFileContext& context, std::string_view account, tConform kind, bool ours) {
  tPayFileSubject subject = ours ? tPayFileSubject::kOurAccount : tPayFileSubject::kPayment;
  // The refusal quotes the number as it was entered, outer blanks included, so it is copied before
  // trimming.
  std::string value(account);
  // Blanks around the whole number are read past when it is conformed; inside it they are not.
  account = WithoutOuterBlanks(account);
  if (account.empty())
    return RefusePayFile(context, tPayFileRefusalKind::kAccountEmpty, subject, kFieldBankAccount,
                         value);
  const AccountParts* parts = nullptr;
  for (const AccountParts& row : kAccountParts)
    if (row.kind == kind) parts = &row;
  // A kind without a row in kAccountParts is only required not to be blank.
  if (!parts) return true;

  size_t at = 0;
  for (int i = 0; i < parts->count; ++i) {
    size_t dash = account.find('-', at);
    // Every part but the last must end at a dash and the last must not, so both too few and too
    // many parts are refused.
    bool lastPart = i + 1 == parts->count;
    // The last part runs to the end: a further "-" would leave a part unwritten.
    if (lastPart != (dash == std::string_view::npos) || at > account.size())
      return RefusePayFile(context, tPayFileRefusalKind::kAccountNotDigits, subject,
                           kFieldBankAccount, value);
    std::string_view part = account.substr(at, (lastPart ? account.size() : dash) - at);
    bool digits = !part.empty() && part.size() <= 32;
    for (char c : part) digits = digits && c >= '0' && c <= '9';
    if (!digits)
      return RefusePayFile(context, tPayFileRefusalKind::kAccountNotDigits, subject,
                           kFieldBankAccount, value);
    // Leading zeros do not count towards the width: "0012" needs two places, and a part of zeros
    // alone needs none.
    size_t significant = part.find_first_not_of('0');
    size_t width = significant == std::string_view::npos ? 0 : part.size() - significant;
    if (width > size_t(parts->widths[i]))
      return RefusePayFile(context, tPayFileRefusalKind::kAccountTooWide, subject,
                           kFieldBankAccount, value);
    at = lastPart ? account.size() : dash + 1;
  }
  return true;
}

// An amount must be at least one cent and have no more than the given number of digits. With 10
// digits, 9,999,999,999 cents pass and one cent more is refused, so the figure cannot push later
// fields of a fixed record out of place.
bool CheckCents(tPayFileContext& context, int64_t cents, int digits) {
  if (cents < 1)
    return RefusePayFile(context, tPayFileRefusalKind::kAmountBelowCent, tPayFileSubject::kPayment,
                         kFieldAmount, PayFileCentsText(cents));
  if (cents >= PayFilePowerOfTen(digits))
    return RefusePayFile(context, tPayFileRefusalKind::kAmountTooWide, tPayFileSubject::kPayment,
                         kFieldAmount, PayFileCentsText(cents));
  return true;
}

// Only the upper bound is tested: with 6 digits, 999,999 passes and 1,000,000 is refused. A kind
// other than total or count is reported under the check sum's field name.
bool CheckFigure(tPayFileContext& context, tPayFileRefusalKind kind, int64_t value, int digits) {
  if (value < PayFilePowerOfTen(digits)) return true;
  int16_t field = kind == tPayFileRefusalKind::kTotalTooWide   ? kFieldTotal
                  : kind == tPayFileRefusalKind::kCountTooWide ? kFieldRecordCount
                                                               : kFieldCheckSum;
  std::string text =
      kind == tPayFileRefusalKind::kTotalTooWide ? PayFileCentsText(value) : std::to_string(value);
  return RefusePayFile(context, kind, tPayFileSubject::kFile, field, text);
}

// The width applies after outer blanks are dropped, while blanks inside the ID count towards it. A
// blank ID passes, as there is no character to object to. The refusal quotes the ID untrimmed.
bool CheckUserID(tPayFileContext& context, std::string_view userID, size_t width) {
  std::string_view kept = WithoutOuterBlanks(userID);
  bool printable = kept.size() <= width;
  for (char c : kept)
    printable = printable && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                              (c >= 'a' && c <= 'z') || c == ' ');
  if (printable) return true;
  return RefusePayFile(context, tPayFileRefusalKind::kUserIDInvalid, tPayFileSubject::kUserID, 0,
                       std::string(userID));
}

// The size is in bytes, so a character that takes two bytes in UTF-8 fills two places of the
// record.
bool CheckRecordLength(tPayFileContext& context, const std::string& record, size_t width) {
  if (record.size() == width) return true;
  return RefusePayFile(context, tPayFileRefusalKind::kRecordLength, tPayFileSubject::kFile, 0,
                       std::to_string(record.size()));
}

bool AddToTotal(tPayFileContext& context, int64_t cents, int64_t maximum) {
  // Comparing with the room left, rather than adding first, keeps the sum from overflowing. The
  // total changes only when the amount is accepted, and the refusal shows both figures, such as
  // "10.00 + 2.50".
  if (cents > maximum - context.totals.cents)
    return RefusePayFile(context, tPayFileRefusalKind::kTotalTooWide, tPayFileSubject::kFile,
                         kFieldTotal,
                         PayFileCentsText(context.totals.cents) + " + " + PayFileCentsText(cents));
  context.totals.cents += cents;
  return true;
}

// Fills the places in a format row that have nothing to do, since BuildPaymentFile refuses a row
// with a null operation. Returning 0 lets the build go on.
int16_t NoOperation(tPayFileContext&) {
  return 0;
}

int16_t NoHeader(tPayFileContext&, const tPayFileHeader&) {
  return 0;
}

bool RefuseBatch(tPayFileContext& context, tPayFileRefusalKind kind) {
  return RefusePayFile(context, kind, tPayFileSubject::kBatch, 0, context.batch);
}

// Each row lists its operations in the order they are called, then the default file name. Kiwibank
// pairs the BNZ header with the ANZ details and trailer, so a change to those functions reaches
// several formats. The ABA rows have an empty name because aba_Hello sets one from our account.
std::vector<tPayFileFormat> FormatRows() {
  return {
      {"ASB FastNet", kCountryNewZealand, fastnet_Hello, NoHeader, fastnet_WritePayment,
       NoOperation, NoOperation, "FASTNET.CSV"},
      {"National DirectLink", kCountryNewZealand, NoOperation, NoHeader, national_WritePayment,
       NoOperation, NoOperation, "NBFILE.TXT"},
      {"ANZ Direct", kCountryNewZealand, NoOperation, anz_WriteHeader, anz_WritePayment,
       anz_WriteTrailer, NoOperation, "ANZFILE.TXT"},
      {"BNZ Cash Management", kCountryNewZealand, NoOperation, bnz_WriteHeader, anz_WritePayment,
       anz_WriteTrailer, NoOperation, "BNZFILE.AFI"},
      {"WestPac DeskBank", kCountryNewZealand, NoOperation, westpac_WriteHeader,
       westpac_WritePayment, NoOperation, NoOperation, "WESTPAC.TXT"},
      {"TSB Bank Access", kCountryNewZealand, NoOperation, tsb_WriteHeader, tsb_WritePayment,
       tsb_WriteTrailer, NoOperation, "TSBFILE.TXT"},
      {"Kiwibank", kCountryNewZealand, NoOperation, bnz_WriteHeader, anz_WritePayment,
       anz_WriteTrailer, NoOperation, "PAYMENTS.KBB"},
      {"ABA balanced", kCountryAustralia, aba_Hello, aba_WriteHeader, aba_WritePayment,
       aba_WriteTrailer, NoOperation, ""},
      {"ABA non balanced", kCountryAustralia, aba_Hello, aba_WriteHeader, aba_nb_WritePayment,
       aba_nb_WriteTrailer, NoOperation, ""},
  };
}

}  // namespace payfile

const std::vector<tPayFileFormat>& PaymentFileFormats() {
  // Built once on first use and then constant, so the pointers FindPaymentFileFormat returns stay
  // valid.
  static const std::vector<tPayFileFormat> formats = payfile::FormatRows();
  return formats;
}

bool PaymentFileFormatAvailable(const tPayFileFormat& format, int country) {
  return format.country == country;
}

const tPayFileFormat* FindPaymentFileFormat(int country, std::string_view name) {
  for (const tPayFileFormat& format : PaymentFileFormats()) {
    std::string_view own = format.name;
    // Equal lengths are required first, so a name that is only the beginning of another does not
    // match, and the comparison stays inside both views, which need not end in a null.
    if (PaymentFileFormatAvailable(format, country) && own.size() == name.size() &&
        strncasecmp(own.data(), name.data(), own.size()) == 0)
      return &format;
  }
  return nullptr;
}

tPayFileContext payfile::MakeContext(const tPayFileFormat& format,
                                     const tPayFileSettings& settings) {
  tPayFileContext context;
  // The context keeps a pointer to the settings, not a copy, so the settings must outlive it.
  context.settings = &settings;
  context.fileName = format.defaultName ? format.defaultName : "";
  context.batch = settings.batch;
  context.date = settings.date;
  // A zero date stands for not given and is replaced by the current date.
  context.today = settings.today ? settings.today : CurrentDate();
  context.ourAccount = settings.ourAccount;
  return context;
}

tPayFileBuild BuildPaymentFile(const tPayFileFormat& format, const tPayFileSettings& settings,
                               const std::vector<tPayFilePayment>& payments) {
  tPayFileBuild build;
  tPayFileContext context = payfile::MakeContext(format, settings);
  // Every failure leaves through here. The bytes gathered so far stay in the local string and are
  // never handed out, so a refused build carries no partial file.
  auto refused = [&]() {
    build.refusal = context.refusal;
    // An operation that refuses always says why; one that does not is a fault of its own.
    if (build.refusal.kind == tPayFileRefusalKind::kNone)
      build.refusal.kind = tPayFileRefusalKind::kRecordLength;
    return build;
  };
  // A row without its operations (none of the table's) builds nothing.
  if (!format.Hello || !format.WriteHeader || !format.WritePayment || !format.WriteTrailer ||
      !format.Goodbye || format.Hello(context) != 0)
    return refused();
  build.defaultName = context.fileName;

  std::string bytes;
  // This is only an estimate, with room for a header and a trailer besides the payments; a longer
  // file still grows the string.
  bytes.reserve(256 * (payments.size() + 2));
  tPayFileHeader header{settings.ourAccount, settings.date, settings.userID, settings.ourName};
  // Output is cleared before each operation, so one that writes nothing, such as NoHeader, adds
  // nothing instead of repeating the previous record.
  context.output.clear();
  if (format.WriteHeader(context, header) != 0) return refused();
  bytes += context.output;
  for (size_t i = 0; i < payments.size(); ++i) {
    context.output.clear();
    // Set before the writer runs so that a refusal can name the payment it concerns.
    context.payment = &payments[i];
    // The last argument marks the final payment; fastnet_WritePayment uses it to leave out the
    // closing line end.
    if (format.WritePayment(context, payments[i], i + 1 == payments.size()) != 0) return refused();
    bytes += context.output;
  }
  context.payment = nullptr;
  context.output.clear();
  if (format.WriteTrailer(context) != 0) return refused();
  bytes += context.output;
  format.Goodbye(context);

  build.ok = true;
  build.bytes = std::move(bytes);
  return build;
}

std::string PaymentFileDefaultName(const tPayFileFormat& format, const tPayFileSettings& settings) {
  tPayFileContext context = payfile::MakeContext(format, settings);
  // Only Hello is run, so the name is available before there are payments. If Hello refuses, as
  // fastnet_Hello does for a blank batch, the name is empty.
  if (!format.Hello || format.Hello(context) != 0) return {};
  return context.fileName;
}

int64_t PaymentCents(double gross) {
  // Infinity and NaN become 0 cents, which CheckCents then refuses as below one cent.
  if (!std::isfinite(gross)) return 0;
  // To the stored precision first (hundred-thousandths, as money is stored), so a gross
  // whose double lies a hair below a half cent still rounds up; then half away from zero.
  double cents = std::round(std::round(gross * 100'000.0) / 1'000.0);
  // Converting a double outside the range of int64_t is undefined, so huge amounts are held at the
  // limits, where the digit checks refuse them.
  if (cents >= 9.0e18) return std::numeric_limits<int64_t>::max();
  if (cents <= -9.0e18) return std::numeric_limits<int64_t>::min();
  return int64_t(cents);
}

std::string tPayFileRefusal::Title() const {
  return FillRefusalParams(PayFileText(RefusalItems(*this).first), *this);
}

std::string tPayFileRefusal::Text() const {
  return FillRefusalParams(PayFileText(RefusalItems(*this).second), *this);
}

void ShowPaymentFileRefusal(const tPayFileRefusal& refusal) {
  auto [title, text] = RefusalItems(refusal);
  // The alert gets the texts with their "^0" to "^3" still in place, so the parameters must be set
  // before it is shown. Title and Text fill them in directly instead.
  SetAlertParams(refusal.ourRef, refusal.creditorCode, refusal.field, refusal.value);
  SimpleAlert(PayFileText(title).c_str(), PayFileText(text).c_str());
}
