// The Australian ABA payment file, balanced (a last detail record drawing the total from
// our own account) and not, in records of 120 characters; and the institutions a BSB
// names, which give the file's default name. BSBs and accounts are read from the number
// as conformed to "BSB-BSB-account", so a supplier's "62-0-12345678" is still BSB
// "062-000" and account "012345678".
#include <cstdint>
#include <string>
#include <string_view>

#include "banking/paymentfiles/writers.h"

namespace payfile {

// The institutions by the first two or three characters of a BSB; an empty row ends it.
struct Institution {
  const char* prefix;
  const char* mnemonic;
  const char* fileName;  // empty unless it overrides mnemonic + ".ABA"
};

constexpr Institution institutions[] = {
    {"01", "ANZ", ""},  {"03", "WBC", ""},  {"06", "CBA", "CBA.EFT"}, {"08", "NAB", ""},
    {"09", "RBA", ""},  {"10", "BSA", ""},  {"11", "STG", ""},        {"12", "BQL", ""},
    {"14", "PIB", ""},  {"15", "T&C", ""},  {"18", "MBL", ""},        {"19", "ADV", ""},
    {"20", "STG", ""},  {"21", "CMB", ""},  {"23", "BAL", ""},        {"24", "CTI", ""},
    {"26", "BTA", ""},  {"29", "BOT", ""},  {"30", "BWA", ""},        {"33", "STG", ""},
    {"34", "HBA", ""},  {"35", "BOC", ""},  {"36", "IBJ", ""},        {"40", "CST", ""},
    {"41", "DBA", ""},  {"42", "TBT", ""},  {"45", "OCB", ""},        {"46", "ADV", ""},
    {"47", "CBL", ""},  {"48", "MET", ""},  {"52", "TBT", ""},        {"55", "BML", ""},
    {"57", "ASL", ""},  {"61", "ADL", ""},  {"633", "BBL", ""},       {"63", "ABS", ""},
    {"64", "HUM", ""},  {"65", "NEW", ""},  {"66", "SUN", ""},        {"70", "CUS", ""},
    {"73", "WBC", ""},  {"76", "CBA", ""},  {"78", "NAB", ""},        {"80", "CRU", ""},
    {"90", "APO", ""},  {"91", "SSB", ""},  {"92", "MID", ""},        {"93", "ICB", ""},
    {"94", "BCY", ""},  {"657", "GBS", ""}, {"917", "ARA", ""},       {"922", "UOB", ""},
    {"923", "ING", ""}, {"939", "AMP", ""}, {"941", "BCY", ""},       {"944", "MEB", ""},
    {"980", "BOC", ""}, {"", "", ""},
};
static_assert(sizeof institutions / sizeof institutions[0] == 58, "57 rows and the end");

namespace {

// Three characters are tried before two, so "633" is BBL though "63" is ABS.
const Institution* FindInstitution(std::string_view account) {
  for (size_t length : {size_t(3), size_t(2)}) {
    std::string_view key = account.substr(0, length);
    for (const Institution* row = institutions; row->prefix[0]; ++row)
      if (key == row->prefix) return row;
  }
  return nullptr;
}

constexpr int kABARecord = 120;

// The number as "BSB-BSB-account", or as it stands when it is not one.
std::string ABAForm(std::string_view account) {
  return Conform(account, 0, kConformBank3_3_9Dashed);
}

bool IsBlankText(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

// A detail record's accounts: zero-padded only when both banks are NAB (and the file is
// balanced); otherwise leading zeros show as blanks.
std::string ABAAccount(const std::string& conformed, bool zeroPadded) {
  std::string account = conformed.size() > 8 ? conformed.substr(8) : std::string();
  return Conform(account, 9, zeroPadded ? kConformZeroFilled : kConformBlankFilled);
}

std::string FileTotalRecord(int64_t net, int64_t credit, int64_t debit, int64_t records) {
  return Printf("7999-999%12s%010lld%010lld%010lld%24s%06lld%40s", "", (long long)net,
                (long long)credit, (long long)debit, "", (long long)records, "");
}

int16_t WriteABAPayment(tPayFileContext& context, const tPayFilePayment& payment, bool balanced) {
  Entries e = MakeEntries(context, payment);
  int64_t cents = PaymentCents(payment.gross);
  // The file total counts the payments, and the balancing record when there is one.
  int64_t records = context.totals.count + 1 + (balanced ? 1 : 0);
  if (!CheckAccount(context, e.payeeAccount, kConformBank3_3_9Dashed, false) ||
      !CheckCents(context, cents, 10) ||
      !CheckFigure(context, tPayFileRefusalKind::kCountTooWide, records, 6) ||
      !AddToTotal(context, cents, 9'999'999'999))
    return -1;

  std::string payee = ABAForm(e.payeeAccount);
  std::string ours = ABAForm(e.ourAccount);
  bool ourNAB = balanced && GetInstitutionCodeFromBSB(ours) == "NAB";
  bool payeeNAB = GetInstitutionCodeFromBSB(payee) == "NAB";
  std::string ourBSB = ours.substr(0, 7);
  std::string ourAccount = ABAAccount(ours, ourNAB);

  std::string name = Conform(e.payeeAccountName, 32, kConformUpperPadded);
  if (IsBlankText(name)) name = Conform(e.payee, 32, kConformUpperPadded);
  std::string lodgement = Conform(e.theirRef, 18, kConformUpperPadded);
  if (IsBlankText(lodgement)) {
    lodgement = Conform(e.description, 18, kConformUpperPadded);
    if (lodgement[0] == ' ') lodgement[0] = '?';  // a blank description
  }
  std::string record = Printf("1%s%s 50%010lld%s%s%s%s%s00000000", payee.substr(0, 7).c_str(),
                              ABAAccount(payee, ourNAB && payeeNAB).c_str(), (long long)cents,
                              name.c_str(), lodgement.c_str(), ourBSB.c_str(), ourAccount.c_str(),
                              Conform(e.ourName, 16, kConformUpperPadded).c_str());
  if (!CheckRecordLength(context, record, kABARecord)) return -1;
  context.output = record + "\r\n";
  ++context.totals.count;
  return 0;
}

}  // namespace

int16_t aba_Hello(tPayFileContext& context) {
  context.fileName = GetFilenameFromBSB(ABAForm(context.ourAccount));
  return 0;
}

int16_t aba_WriteHeader(tPayFileContext& context, const tPayFileHeader& header) {
  if (!CheckAccount(context, header.ourAccount, kConformBank3_3_9Dashed, true) ||
      !CheckUserID(context, header.userID, 6))
    return -1;
  context.totals = {};
  context.totals.originator32 = Conform(header.ourName, 32, kConformUpperPadded);
  context.totals.originator16 = Conform(header.ourName, 16, kConformUpperPadded);
  std::string ours = ABAForm(header.ourAccount);
  // What the balancing record draws on: our BSB and account as the balanced details carry them.
  context.totals.ourBSB = ours.substr(0, 7);
  context.totals.ourAccount = ABAAccount(ours, GetInstitutionCodeFromBSB(ours) == "NAB");

  std::string record =
      Printf("0%17s01%s%7s%s%sPAYMENTS    %s%40s", "", GetInstitutionCodeFromBSB(ours).c_str(), "",
             Conform(header.ourName, 26, kConformUpperPaddedDash).c_str(),
             Conform(header.userID, 6, kConformZeroFilled).c_str(),
             DayMonthYear2(header.date).c_str(), "");
  if (!CheckRecordLength(context, record, kABARecord)) return -1;
  context.output = record + "\r\n";
  return 0;
}

int16_t aba_WritePayment(tPayFileContext& context, const tPayFilePayment& payment, bool) {
  return WriteABAPayment(context, payment, true);
}

int16_t aba_nb_WritePayment(tPayFileContext& context, const tPayFilePayment& payment, bool) {
  return WriteABAPayment(context, payment, false);
}

int16_t aba_WriteTrailer(tPayFileContext& context) {
  const tPayFileTotals& totals = context.totals;
  std::string batch =
      Conform(context.batch.empty() ? "EFT" : context.batch, 18, kConformUpperPadded);
  std::string balancing =
      Printf("1%s%s 13%010lld%s%s%s%s%s00000000", totals.ourBSB.c_str(), totals.ourAccount.c_str(),
             (long long)totals.cents, totals.originator32.c_str(), batch.c_str(),
             totals.ourBSB.c_str(), totals.ourAccount.c_str(), totals.originator16.c_str());
  std::string fileTotal = FileTotalRecord(0, totals.cents, totals.cents, totals.count + 1);
  if (!CheckRecordLength(context, balancing, kABARecord) ||
      !CheckRecordLength(context, fileTotal, kABARecord))
    return -1;
  context.output = balancing + "\r\n" + fileTotal + "\r\n";
  return 0;
}

int16_t aba_nb_WriteTrailer(tPayFileContext& context) {
  const tPayFileTotals& totals = context.totals;
  std::string fileTotal = FileTotalRecord(totals.cents, totals.cents, 0, totals.count);
  if (!CheckRecordLength(context, fileTotal, kABARecord)) return -1;
  context.output = fileTotal + "\r\n";
  return 0;
}

}  // namespace payfile

std::string GetInstitutionCodeFromBSB(std::string_view account) {
  const payfile::Institution* row = payfile::FindInstitution(account);
  return row ? row->mnemonic : "???";
}

std::string GetFilenameFromBSB(std::string_view account) {
  const payfile::Institution* row = payfile::FindInstitution(account);
  if (!row) return "unknown_bank.ABA";
  return row->fileName[0] ? std::string(row->fileName) : std::string(row->mnemonic) + ".ABA";
}
