// The audit log, message, payment, auto-allocation and login record classes.
#include "model/business/servicerecords.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "database/fsselection.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "model/transactions/systemlines.h"
#include "schema/schema.h"

// Sets starting values for these records and converts what they store into forms their callers can
// use. A message keeps its recurrence in separate fields, which RDescription and WDescription move
// as one struct; New fills that struct with a monthly default, while Flatten and Unflatten carry
// it to and from a line of five tokens. A split record turns its percentages, fixed amounts and
// flags into the parts of an amount. A login record limits what a copy inherits and when a login
// may be deleted. Apart from CMessage::defaultStart, the state lives in the record fields.
CLogRec::CLogRec() : CRecord(kLogFile) {}

// Serves one new message only: New uses it as the start date and sets it back to 0, which means
// that none was given.
tDate CMessage::defaultStart = 0;

CMessage::CMessage() : CRecord(kMessageFile) {}

void CMessage::New() {
  CRecord::New();
  tRecurrenceRec recurrence;
  // Read first because WDescription writes the whole struct: Type and kill_next_time are not set
  // below and keep what CRecord::New left.
  RDescription(recurrence);
  recurrence.NDaily = recurrence.NMonthly = recurrence.Forever = 1;
  recurrence.LastDay = recurrence.NWeekly = recurrence.Once = recurrence.XTimes = 0;
  recurrence.DayOfWeek = recurrence.AvoidWeekends = 0;
  recurrence.N = 1;
  recurrence.X = 11;
  tDate start = defaultStart;
  if (start == 0) {
    const tDate today = CurrentDate();
    start = MakeDate(DayOf(today), int16_t(MonthOf(today) + 1), YearOf(today));
  }
  // Taken from today or the given date, not from the computed start, so the wanted day of the
  // month does not depend on how MakeDate built next month's date.
  recurrence.Day = uint8_t(DayOf(defaultStart != 0 ? defaultStart : CurrentDate()));
  WDescription(recurrence);
  WReverse(false);
  WStartDate(start);
  WEndDate(0);
  defaultStart = 0;
}

bool CMessage::RKeep() const {
  return GetBool(kKeep);
}

void CMessage::WKeep(bool keep) {
  SetBool(kKeep, keep);
}

// The bytes are read as unsigned, so a count of 200 stored through int8_t comes back as 200 and
// not -56.
void CMessage::RDescription(tRecurrenceRec& r) const {
  auto byte = [this](int16_t field) { return uint8_t(GetByte(field)); };
  r.LastDay = byte(kLastDay);
  r.NDaily = byte(kNDaily);
  r.NWeekly = byte(kNWeekly);
  r.NMonthly = byte(kNMonthly);
  r.Once = byte(kOnce);
  r.XTimes = byte(kXTimes);
  r.Forever = byte(kForever);
  r.Day = byte(kDay);
  r.Type = int8_t(GetShort(kType));
  r.DayOfWeek = byte(kDayOfWeek);
  r.N = byte(kN);
  r.X = byte(kX);
  r.AvoidWeekends = byte(kAvoidWeekends);
  r.kill_next_time = byte(kKillNextTime);
}

// Writes every field of the struct, so a caller changing only some of them must fill it with
// RDescription first.
void CMessage::WDescription(const tRecurrenceRec& r) {
  auto byte = [this](int16_t field, uint8_t value) { SetByte(field, int8_t(value)); };
  byte(kLastDay, r.LastDay);
  byte(kNDaily, r.NDaily);
  byte(kNWeekly, r.NWeekly);
  byte(kNMonthly, r.NMonthly);
  byte(kOnce, r.Once);
  byte(kXTimes, r.XTimes);
  byte(kForever, r.Forever);
  byte(kDay, r.Day);
  SetShort(kType, r.Type);
  byte(kDayOfWeek, r.DayOfWeek);
  byte(kN, r.N);
  byte(kX, r.X);
  byte(kAvoidWeekends, r.AvoidWeekends);
  byte(kKillNextTime, r.kill_next_time);
}

namespace {

constexpr size_t kTokenLength = 32;
constexpr int kFlatTokens = 5;
// The largest values the flattened text may give the 8-bit fields: the day's field is
// signed, the counts are not.
constexpr uint32_t kMostDay = 127, kMostCount = 255, kMostWeekday = 7, kLastDayToken = 32;

// Appends to a Pascal string whose length byte must already be valid; what would pass 255
// characters is dropped.
void AppendText(StringPtr text, std::string_view more) {
  for (char c : more) {
    if (text[0] == 255) return;
    text[++text[0]] = static_cast<unsigned char>(c);
  }
}

std::string DateToken(tDate date) {
  Str255 text;
  NumberFormatter().FmtDtoP(0, date, text);
  // A blank inside the date would split it into two tokens.
  std::string token = PToStd(text);
  for (char& c : token)
    if (c == ' ') c = ShortDateSeparator();
  return token;
}

// A token of digits or "*" (0) as a number no larger than most; false for anything else.
bool ReadCount(const std::string& token, uint32_t most, uint32_t* value) {
  if (token == "*") return *value = 0, true;
  if (token.empty()) return false;
  uint32_t n = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + uint32_t(c - '0');
    // Checked at each digit so that a long token cannot overflow: with most at 255, "256" goes 2,
    // 25, 256 and fails there, leaving value untouched.
    if (n > most) return false;
  }
  *value = n;
  return true;
}

tDate ReadDate(const std::string& token) {
  Str255 text;
  StdToP(token, text);
  return NumberFormatter().FmtPtoD(0, text);
}

}  // namespace

// Appends start date, day, months, weekday and end, in that order, to what text already holds. Day
// 15 of every month without end gives the date followed by "15 1 * *".
StringPtr CMessage::Flatten(StringPtr text) const {
  tRecurrenceRec r;
  RDescription(r);
  std::string flat = DateToken(RStartDate());
  flat += ' ' + std::to_string(r.LastDay ? kLastDayToken : r.Day);
  flat += ' ' + (r.NMonthly ? std::to_string(r.N) : std::string("*"));
  // Stored weekdays count from Sunday, the text's from Monday. The last weekday of a month
  // keeps its weekday too, or it would read back as the last day.
  if (!r.NDaily && r.DayOfWeek != 0)
    flat += ' ' + std::to_string(r.DayOfWeek == 1 ? 7 : r.DayOfWeek - 1);
  else
    flat += " *";
  // Tested before XTimes because Unflatten sets both for a count of 1.
  if (r.Once)
    flat += " 1";
  else if (r.XTimes)
    flat += ' ' + std::to_string(r.X);
  else
    flat += ' ' + (REndDate() != 0 ? DateToken(REndDate()) : std::string("*"));
  AppendText(text, flat);
  return text;
}

// Reads and checks all five tokens before writing a field, so a false return leaves the record as
// it was. Anything after the fifth token is ignored.
bool CMessage::Unflatten(ConstStringPtr text) {
  std::vector<std::string> tokens;
  std::string token;
  // Runs one step past the last character so that the final token is closed too; the length is
  // tested before text[i] is read.
  for (int i = 1; i <= text[0] + 1 && tokens.size() < kFlatTokens; ++i) {
    const bool end = i > text[0] || text[i] == ' ';
    if (!end) {
      if (token.size() < kTokenLength) token += char(text[i]);
      continue;
    }
    if (!token.empty()) tokens.push_back(token);
    token.clear();
  }
  if (tokens.size() < kFlatTokens) return false;
  const tDate start = ReadDate(tokens[0]);
  uint32_t day = 0, months = 0, weekday = 0, count = 0;
  if (start == 0 || !ReadCount(tokens[1], kMostDay, &day) || !ReadCount(tokens[2], kMostCount, &months) ||
      !ReadCount(tokens[3], kMostWeekday, &weekday))
    return false;
  tDate end = 0;
  const bool forever = tokens[4] == "*";
  // A date is told from a repeat count by its separator, which is why DateToken puts one in place
  // of a blank.
  const bool until = !forever && tokens[4].find(ShortDateSeparator()) != std::string::npos;
  if (until && (end = ReadDate(tokens[4])) == 0) return false;
  if (!forever && !until && !ReadCount(tokens[4], kMostCount, &count)) return false;

  tRecurrenceRec r;
  // Starts from the stored recurrence, so what the text does not carry, such as Type and
  // AvoidWeekends, survives the rewrite.
  RDescription(r);
  r.Day = uint8_t(day < 1 ? 1 : day);
  // 32 is the last day; a larger day without a month count is a recurrence every so many
  // days or weeks, which is how one is written.
  r.LastDay = day == kLastDayToken || (day > kLastDayToken && months != 0) ? 1 : 0;
  // The last day needs a month count: "32 *" becomes the last day of every month, while "40 *" is
  // not a last day and stays without months.
  if (r.LastDay && months < 1) months = 1;
  r.N = uint8_t(months);
  r.NMonthly = months != 0 ? 1 : 0;
  if (weekday != 0) {
    r.NDaily = 0;
    // Reverses the shift in Flatten: 7 becomes 1 for Sunday, and 1 becomes 2 for Monday.
    r.DayOfWeek = uint8_t(weekday == 7 ? 1 : weekday + 1);
  } else {
    r.NDaily = 1;
  }
  r.Forever = forever ? 1 : 0;
  r.XTimes = count > 0 ? 1 : 0;
  if (count > 0) r.X = uint8_t(count);
  r.Once = count == 1 ? 1 : 0;
  WDescription(r);
  WStartDate(start);
  WNextDate(start);
  // Still 0 unless the last token was a date, so an earlier end date is cleared.
  WEndDate(end);
  return true;
}

CPayment::CPayment() : CRecord(kPaymentsFile) {}

void CPayment::WGSTCycle(int16_t cycle) {
  // -32768 has no positive twin in 16 bits: it stays the largest cycle there is.
  SetShort(kGSTCycle, cycle == INT16_MIN ? INT16_MAX : int16_t(cycle < 0 ? -cycle : cycle));
}

CSplit::CSplit() : CRecord(kAutoSplitFile) {}

namespace {
// Accounts count from 1; any other number gives -1, which makes the reader return an empty code
// and the writer do nothing.
int16_t SplitAccountField(int n) {
  constexpr int16_t fields[CSplit::kAccountCount] = {CSplit::kSplitAcct1, CSplit::kSplitAcct2, CSplit::kSplitAcct3,
                                                     CSplit::kSplitAcct4};
  return n >= 1 && n <= CSplit::kAccountCount ? fields[n - 1] : -1;
}
}  // namespace

void CSplit::RSplitAcct(int n, StringPtr code) const {
  code[0] = 0;
  if (int16_t field = SplitAccountField(n); field >= 0) GetText(field, code);
}

void CSplit::WSplitAcct(int n, ConstStringPtr code) {
  if (int16_t field = SplitAccountField(n); field >= 0) SetText(field, code);
}

void CSplit::New() {
  CRecord::New();
  // With the whole amount on the first account, SplitThisAmount gives a single part unless flags
  // ask for more.
  WSplitPercent(100);
}

std::string CSplit::SearchableFullText(bool flag) {
  std::string text = CRecord::SearchableFullText(flag);
  for (char& c : text)
    if (c == '@' || c == '"') c = ' ';
  return text;
}

// Changes only the bits in mask: 5 with mask 6 and value 2 becomes 3.
void CSplit::SetFlags(int32_t mask, int32_t value) {
  SetLong(kSplitMode, (GetLong(kSplitMode) & ~mask) | (value & mask));
}

// Each share but the last is worked out from its percentage or fixed amount, and the last takes
// what remains, so rounding differences fall there. For 100 with 33.33 percent on each of the
// first two of three lines, the parts are 33.33, 33.33 and 33.34; for -100 they are the same with
// the sign turned.
std::vector<tSplitPart> CSplit::SplitThisAmount(double amount) const {
  constexpr double kShareTolerance = 0.0001;
  // The shares are worked on the size of the amount and the sign put back: a fixed share
  // of a negative amount is then as much the other way, not the whole of it.
  const double sign = amount < 0 ? -1 : 1;
  const double whole = amount * sign;
  const double first = RSplitPercent();
  auto account = [this](int n) {
    Str255 code;
    RSplitAcct(n, code);
    return PToStd(code);
  };
  std::vector<tSplitPart> parts;
  const double firstShare = TestFlags(kFixedFirst) ? DollarRound(std::min(whole, first)) : DollarRound(first / 100 * whole);
  parts.push_back({account(1), firstShare * sign, false});
  // A skipped split returns its first part alone, marked, and the remainder is not shared out.
  if (TestFlags(kSkip)) {
    parts.front().skip = true;
    return parts;
  }
  // A second line is needed when the first share is fixed or differs from 100 percent; the
  // tolerance keeps a tiny floating-point difference from adding one.
  int count = TestFlags(kFixedFirst) || std::fabs(first - 100) > kShareTolerance || TestFlags(kAlwaysSecond) ? 2 : 1;
  if (TestFlags(kExtraLineB)) ++count;
  if (TestFlags(kExtraLineA)) ++count;
  double remaining = whole - firstShare;
  for (int n = 2; n <= count; ++n) {
    double share = remaining;
    if (n < count) {
      const bool second = n == 2;
      const double stated = second ? RSplitAmt2() : RSplitAmt3();
      const bool fixed = TestFlags(second ? kFixedSecond : kFixedThird);
      // Capped at what is left, so a stated share of 50 with 40 remaining takes 40 and leaves
      // later lines nothing.
      share = std::min(fixed ? stated : DollarRound(stated / 100 * whole), remaining);
    }
    remaining -= share;
    parts.push_back({account(n), DollarRound(share) * sign, false});
  }
  return parts;
}

CLogin::CLogin() : CRecord(kLoginFile) {}

void CLogin::Duplicate() {
  CRecord::Duplicate();
  // Blanked after the base class has copied the record, so the copy does not share the original's
  // identity or password.
  for (int16_t field : {kInitials, kName, kPassword, kEmail}) SetText(field, std::string_view());
  SetShort(kFlags, int16_t(GetShort(kFlags) & ~(kAdministrator | 0x0001)));
}

// An administrator reads as level 5 whatever the field holds.
int16_t CLogin::RSecurityLevel() const {
  return IsAdministrator() ? int16_t(5) : GetShort(kSecurityLevel);
}

// Administrators cannot be deleted, and a role only when no login names its initials in kRole.
// Without an open document or initials there is nothing to search for, and the role counts as
// deletable.
bool CLogin::IsDeletable() {
  if (IsAdministrator()) return false;
  if ((GetShort(kFlags) & kIsRole) == 0) return true;
  Str255 initials;
  GetText(kInitials, initials);
  if (gIFS == nullptr || initials[0] == 0) return true;
  CSelection* logins = CSelection::New(kLoginFile, "");
  logins->Search(kSearchNew, kRole, kRelEqual, initials);
  // Read before Dispose, since the selection cannot be asked afterwards.
  const bool taken = !logins->Empty();
  logins->Dispose();
  return !taken;
}
