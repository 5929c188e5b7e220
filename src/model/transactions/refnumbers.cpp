// Reference numbers: the arithmetic on references (the number at the end of a text, its
// width and its prefix), the series kept in the document settings and bank accounts with
// their sharing partners, the put-back stack, and the recovery after a restored session.
#include "model/transactions/refnumbers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/session.h"
#include "database/undolog.h"
#include "foundation/core/log.h"
#include "model/records/record.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/document/docsettings.h"
#include "model/ledgers/taxtable.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transactiontypes.h"

namespace {

// --- References as text ---

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

struct tSplitRef {
  std::string prefix;  // keeps the number's leading zeros
  std::string digits;  // the number's significant digits
  int64_t value = 0;
};

// The prefix ends before the first digit 1-9 after the last character that is not a
// digit; a reference without such a digit is all prefix.
tSplitRef SplitRef(const std::string& r) {
  std::size_t start = r.size();
  while (start > 0 && IsDigit(r[start - 1])) --start;
  std::size_t first = start;
  while (first < r.size() && r[first] == '0') ++first;
  tSplitRef split;
  split.prefix = r.substr(0, first);
  split.digits = r.substr(first);
  // Only a reference of at most 11 characters is counted on; a longer number saturates.
  for (char c : split.digits)
    split.value = split.value < 100000000000000000 ? split.value * 10 + (c - '0') : split.value;
  return split;
}

bool AllDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), IsDigit);
}

void DropTrailingZeros(std::string& text) {
  while (!text.empty() && text.back() == '0') text.pop_back();
}

std::string Padded(std::string text, int width) {
  if (width > kMaxReferenceLength) width = kMaxReferenceLength;
  if (int(text.size()) < width) text.insert(0, std::size_t(width) - text.size(), '0');
  return text;
}

std::string Text(ConstStringPtr p) {
  return p ? PToStd(p) : std::string();
}

void PutRefNumberText(const std::string& text, StringPtr out) {
  StdToP(std::string_view(text).substr(0, kMaxReferenceLength), out);
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  Str255 pa, pb;
  StdToP(a, pa);
  StdToP(b, pb);
  return MatchPStrings(pa, pb) == 0;
}

// --- Series ---

constexpr int16_t kManualCheque = 23, kPrintedCheque = 24, kManualDigits = 27, kPrintedDigits = 28;
constexpr int16_t kAccountFlags = 11;
constexpr int16_t kChequesShared = 16;

// The text of a series kept in the settings; null for the others.
unsigned char* SeriesText(tDocSettings& s, uint16_t series) {
  if (series == kAP) return s.nextAP;
  if (series == kCI || series == kPO) return s.nextCIPO;
  if (series == kCR) return s.nextCR;
  if (series == kDI) return s.nextDI;
  if (series == kQU || series == kSO) return s.nextQUSO;
  if (series == kRT) return s.nextRT;
  if (series == kJB) return s.nextJB;
  return nullptr;
}

void SetText(unsigned char* at, const std::string& text) {
  PutRefNumberText(text, at);
}

// A partner's own width: a count n formats to n + 2 digits, 0 to plain digits.
std::string FormattedFor(const std::string& text, int16_t count) {
  Str255 r;
  PutRefNumberText(text, r);
  FormatReferenceNumber(r, count ? int16_t(count + 2) : int16_t(0));
  return PToStd(r);
}

void ShareSales(tDocSettings& s, uint16_t from, const std::string& text) {
  if (!s.salesShare) return;
  if (from != kDI) SetText(s.nextDI, text);
  if (from != kQU && from != kSO) SetText(s.nextQUSO, text);
  if (from != kJB) SetText(s.nextJB, text);
}

void ShareReceipts(tDocSettings& s, uint16_t from, const std::string& text, bool reformat) {
  if (!s.receiptsShare) return;
  if (from == kCR)
    SetText(s.nextRT, reformat ? FormattedFor(text, s.widthRT) : text);
  else
    SetText(s.nextCR, reformat ? FormattedFor(text, s.widthCR) : text);
}

int32_t ReadCounter(const std::string& ref) {
  if (ref.size() <= 2) return 0;
  return int32_t(std::strtol(ref.c_str() + 2, nullptr, 10));
}

// Advances a text by one with a width count; false when the next number has no room.
bool Advance(std::string& text, int16_t width) {
  Str255 r;
  PutRefNumberText(text, r);
  bool noRoom = false;
  IncrRef(r, width, false, 1, &noRoom);
  if (noRoom) return false;
  text = PToStd(r);
  return true;
}

// A series continues in the style of its present number: as many digits as it has, so that
// 1012 is followed by 1013 and 000099 by 000100. The width settings shape a number when it
// is set (the preferences window pads what is typed there) and a sharing partner's copy.
int16_t PresentWidth(const std::string& text) {
  Str255 r;
  PutRefNumberText(text, r);
  int16_t digits = CountRefNumDigits(r);
  return digits >= 2 ? int16_t(digits - 2) : int16_t(0);
}

// The cheque fields of a bank account.
void ChequeFields(uint16_t series, int16_t& field, int16_t& digits, int16_t& other,
                  int16_t& otherDigits) {
  bool manual = series == kCP;
  field = manual ? kManualCheque : kPrintedCheque;
  digits = manual ? kManualDigits : kPrintedDigits;
  other = manual ? kPrintedCheque : kManualCheque;
  otherDigits = manual ? kPrintedDigits : kManualDigits;
}

void StoreCheque(CAccount& account, uint16_t series, const std::string& text) {
  int16_t field, digits, other, otherDigits;
  ChequeFields(series, field, digits, other, otherDigits);
  account.SetText(field, std::string_view(text));
  if ((account.GetShort(kAccountFlags) & kChequesShared) != 0)
    account.SetText(other, std::string_view(FormattedFor(text, account.GetByte(otherDigits))));
}

bool JobCodeTaken(const std::string& code) {
  Str255 p;
  StdToP(code, p);
  return Records().JobCodeExists(p);
}

// JB: the first code after the present one that no job has; a code that would grow to 8
// characters or cannot change starts again at 0000001 with sharing off.
bool AdvanceJobCode(tDocSettings& s, bool share) {
  std::string code = PToStd(s.nextJB);
  bool restarted = false;
  do {
    std::string next = code;
    if (!Advance(next, 0) || next.size() >= 8 || next == code) {
      if (restarted) return false;  // every code is taken
      restarted = true;
      share = false;
      next = "0000001";
    }
    code = next;
  } while (JobCodeTaken(code));
  SetText(s.nextJB, code);
  if (share) ShareSales(s, kJB, code);
  return true;
}

// --- The put-back stack ---

struct tStackEntry {
  uint16_t series;
  unsigned char reference[12];
  unsigned char bank[8];
};

std::vector<tStackEntry>& Stack() {
  static std::vector<tStackEntry> stack;
  return stack;
}

// A number handed back inside an abortable transaction, waiting for it to be kept.
struct tGivenBack {
  uint16_t key;
  unsigned char reference[12];
  unsigned char bank[8];
};

// One open abortable transaction: the stack as it found it, and the numbers handed back
// inside it. Handed-back numbers reach their series or the stack only when the outermost
// transaction is kept, so that an operation that is then taken back cannot have released
// a number it also used; an abort puts the stack back, numbers taken from it included.
struct tOpenTransaction {
  std::vector<tStackEntry> stackAtStart;
  std::vector<tGivenBack> givenBack;
};

std::vector<tOpenTransaction>& OpenTransactions() {
  static std::vector<tOpenTransaction> open;
  return open;
}

void ApplyGivenBack(const tGivenBack& number);

void TransactionBegun() {
  OpenTransactions().push_back({Stack(), {}});
}

void TransactionCommitting(bool outermost) {
  auto& open = OpenTransactions();
  if (open.empty()) return;  // begun before the service was loaded: nothing handed back
  tOpenTransaction ending = std::move(open.back());
  open.pop_back();
  if (!open.empty() && !outermost) {
    auto& outer = open.back().givenBack;
    outer.insert(outer.end(), ending.givenBack.begin(), ending.givenBack.end());
    return;
  }
  for (const tGivenBack& number : ending.givenBack) ApplyGivenBack(number);
}

void TransactionAborted() {
  // Records taken back may have been written into the completion caches.
  if (gRecordCacheHooks.dropAll) gRecordCacheHooks.dropAll();
  // An account rename may have reached the tax table in memory.
  TaxTableAfterAbort();
  auto& open = OpenTransactions();
  if (open.empty()) return;
  Stack() = std::move(open.back().stackAtStart);
  open.pop_back();
}

[[maybe_unused]] const bool gFollowsTransactions = [] {
  gSessionAbortable.begun = TransactionBegun;
  gSessionAbortable.committing = TransactionCommitting;
  gSessionAbortable.aborted = TransactionAborted;
  return true;
}();

uint16_t StackKey(uint16_t series) {
  if (series == kPO) return kCI;
  if (series == kSO) return DocSettings().salesShare ? kDI : kSO;
  return series;
}

bool EntryMatches(const tStackEntry& entry, uint16_t key, ConstStringPtr bank) {
  if (entry.series != key) return false;
  if (key != kCP) return true;
  return SameIgnoringCase(PToStd(entry.bank), Text(bank));
}

void RefusedLog(const std::string& text) {
  ConsoleOutput(
      "[ERROR] Reference number %s has no room for its next number: change the series to continue",
      text.c_str());
}

// The series kept in the document settings, as bytes to compare.
std::vector<unsigned char> SeriesState(const tDocSettings& s) {
  std::vector<unsigned char> state;
  for (const unsigned char* text : {s.nextAP, s.nextCIPO, s.nextCR, s.nextDI, s.nextQUSO, s.nextRT, s.nextJB})
    state.insert(state.end(), text, text + kRefNumberBytes);
  for (int32_t counter : {s.nextJN, s.nextBK, s.secondJournalCounter}) {
    auto* bytes = reinterpret_cast<const unsigned char*>(&counter);
    state.insert(state.end(), bytes, bytes + sizeof counter);
  }
  state.push_back(s.nameCodeLength);
  return state;
}

// Journals the document settings when an operation of the service changed a series in
// them, inside whatever database transaction is open: the change then survives a crash
// with the operation that made it and is taken back when that operation is aborted. The
// cheque series live in their bank account's record, which its table file journals.
class SeriesChange {
 public:
  SeriesChange() : before(SeriesState(DocSettings())) {}
  ~SeriesChange() {
    if (SeriesState(DocSettings()) != before) PutSharedGlobals(nullptr);
  }
  SeriesChange(const SeriesChange&) = delete;
  SeriesChange& operator=(const SeriesChange&) = delete;

 private:
  std::vector<unsigned char> before;
};

bool OnStack(uint16_t key, ConstStringPtr ref, ConstStringPtr bank) {
  for (const tStackEntry& entry : Stack())
    if (EntryMatches(entry, key, bank) && MatchPStrings(entry.reference, ref) == 0) return true;
  return false;
}

void ApplyGivenBack(const tGivenBack& number) {
  SeriesChange change;
  // A number that is already the series' next one, or already waits on the stack, would be
  // handed out twice if it were kept again: an abort that took back the operation that
  // drew it has already returned it.
  Str255 next;
  if (NumberService::Int_GetNextReferenceNumber(number.key, next, number.bank) &&
      MatchPStrings(next, number.reference) == 0)
    return;
  if (OnStack(number.key, number.reference, number.bank)) return;
  if (NumberService::Int_TryPutBackNumber(number.key, number.reference, number.bank)) return;
  tStackEntry entry = {};
  entry.series = number.key;
  CopyPString(number.reference, entry.reference);
  CopyPString(number.bank, entry.bank);
  Stack().push_back(entry);
}

}  // namespace

// --- Reference routines ---

int64_t IncrRef(StringPtr r, int16_t w, bool force, int32_t k, bool* noRoom) {
  if (noRoom) *noRoom = false;
  std::string text;
  for (int i = 1; i <= std::min<int>(r[0], kMaxReferenceLength); ++i)
    if (r[i] >= 32) text.push_back(char(r[i]));
  tSplitRef split = SplitRef(text);
  std::string prefix = split.prefix;
  if (w != 0) DropTrailingZeros(prefix);
  if (!force && split.value == 0 && !AllDigits(text)) {
    PutRefNumberText(text, r);
    return split.value;
  }
  std::string number;
  if (w != 0) {
    number = Padded(std::to_string(split.value + k), w + 2);
  } else {
    number = std::to_string(split.value + k);
    if (!prefix.empty() && prefix.back() == '0' && number.size() > split.digits.size())
      prefix.pop_back();
  }
  // A number cut to fit would repeat one already issued.
  if (prefix.size() + number.size() > std::size_t(kMaxReferenceLength)) {
    RefusedLog(text);
    if (noRoom) *noRoom = true;
    PutRefNumberText(text, r);
    return split.value;
  }
  PutRefNumberText(prefix + number, r);
  return split.value;
}

void FormatReferenceNumber(StringPtr r, int16_t n) {
  tSplitRef split = SplitRef(PToStd(r));
  if (split.value == 0) return;
  std::string prefix = split.prefix;
  if (n != 0) DropTrailingZeros(prefix);
  std::string number = n != 0 ? Padded(split.digits, n) : split.digits;
  while (!prefix.empty() && prefix.size() + number.size() > std::size_t(kMaxReferenceLength))
    prefix.pop_back();
  StdToP(prefix + number, r);
}

int16_t CountRefNumDigits(ConstStringPtr r) {
  int16_t count = 0;
  while (count < r[0] && IsDigit(char(r[r[0] - count]))) ++count;
  return count;
}

namespace {

// The 1-based position of a code's last character that is not a digit; 0 when all are.
int16_t LastNonDigit(const std::string& code) {
  for (std::size_t i = code.size(); i > 0; --i)
    if (!IsDigit(code[i - 1])) return int16_t(i);
  return 0;
}

bool NameTaken(const std::string& code) {
  Str255 p;
  StdToP(code, p);
  return Records().NameCodeExists(p);
}

// Counts a code on until no name has it; false when it cannot move on.
bool StepPastTaken(std::string& code, int16_t length) {
  for (;;) {
    int16_t p = LastNonDigit(code);
    if (length - p < 2) return !NameTaken(code);
    Str255 r;
    StdToP(code, r);
    bool noRoom = false;
    IncrRef(r, int16_t(length - p - 2), true, 1, &noRoom);
    if (noRoom || PToStd(r) == code) return false;
    code = PToStd(r);
    if (!NameTaken(code)) return true;
  }
}

// A code with no room for a number within the code length (or whose number is spent)
// grows a plain number instead, so that the answer is never a code in use; it stays
// taken only when no free code of 11 characters follows it.
void CountOnPastLength(std::string& code) {
  Str255 r;
  PutRefNumberText(code, r);
  while (NameTaken(PToStd(r))) {
    bool noRoom = false;
    IncrRef(r, 0, true, 1, &noRoom);
    if (noRoom) break;
  }
  code = PToStd(r);
}

}  // namespace

void AutoUniqueNameStr(ConstStringPtr base, StringPtr code) {
  SeriesChange change;
  tDocSettings& settings = DocSettings();
  if (settings.nameCodeLength < 5) settings.nameCodeLength = 5;
  const int16_t length = settings.nameCodeLength;
  const std::string b = PToStd(base);

  Str255 found;
  if (Records().FirstNameCodeWithPrefix(base, found) && found[0] > 0 &&
      IsDigit(char(found[found[0]]))) {
    std::string c = PToStd(found);
    Str255 r;
    StdToP(c, r);
    bool noRoom = false;
    IncrRef(r, int16_t(length - LastNonDigit(c) - 2), true, 1, &noRoom);
    if (!noRoom && r[0] != 0 && !NameTaken(PToStd(r))) {
      CopyPString(r, code);
      return;
    }
  } else {
    Str255 r;
    PutRefNumberText(b, r);
    FormatReferenceNumber(r, int16_t(length - LastNonDigit(b)));
    std::string c = PToStd(r);
    while (int16_t(c.size()) < length && c.size() <= 10) c.push_back('0');
    if (!NameTaken(c)) {
      StdToP(c, code);
      return;
    }
  }
  std::string limit = b;
  while (int16_t(limit.size()) < length) limit.push_back('9');
  Str255 limitText;
  StdToP(limit, limitText);
  std::string c = b;
  if (Records().GreatestNameCodeWithPrefix(base, limitText, found)) c = PToStd(found);
  if (!StepPastTaken(c, length)) CountOnPastLength(c);
  StdToP(c, code);
}

// --- The series ---

bool NumberService::Int_GetNextReferenceNumber(uint16_t series, StringPtr ref,
                                               ConstStringPtr bank) {
  tDocSettings& s = DocSettings();
  if (series == kJB && s.nextJB[0] == 0) SetText(s.nextJB, "000001");
  if (unsigned char* text = SeriesText(s, series)) {
    CopyPString(text, ref);
    return true;
  }
  if (series == kJN || series == kBK) {
    std::string text = (series == kJN ? "JN" : "BK") +
                       Padded(std::to_string(series == kJN ? s.nextJN : s.nextBK), 6);
    PutRefNumberText(text, ref);
    return true;
  }
  if (series == kCP || series == kCQ) {
    ref[0] = 0;
    Records().ReadAccount(bank, [&](CAccount& account) {
      account.GetText(series == kCP ? kManualCheque : kPrintedCheque, ref);
    });
    return true;
  }
  return false;
}

void NumberService::Int_StoreNumber(uint16_t series, ConstStringPtr ref, ConstStringPtr bank) {
  tDocSettings& s = DocSettings();
  const std::string text = Text(ref).substr(0, kMaxReferenceLength);
  if (series == kAP || series == kCI || series == kPO) {
    SetText(SeriesText(s, series), text);
  } else if (series == kCR || series == kRT) {
    SetText(SeriesText(s, series), text);
    ShareReceipts(s, series, text, false);
  } else if (series == kDI || series == kQU || series == kSO || series == kJB) {
    SetText(SeriesText(s, series), text);
    ShareSales(s, series, text);
  } else if (series == kJN) {
    s.nextJN = ReadCounter(text);
  } else if (series == kBK) {
    s.nextBK = ReadCounter(text);
  } else if (series == kCP || series == kCQ) {
    Records().UpdateAccount(bank, [&](CAccount& account) { StoreCheque(account, series, text); });
  }
}

bool NumberService::Int_IncrementReferenceNumber(uint16_t series, ConstStringPtr bank,
                                                 bool noShare) {
  tDocSettings& s = DocSettings();
  const bool share = !noShare;
  if (series == kBK || series == kJN) {
    int32_t& counter = series == kBK ? s.nextBK : s.nextJN;
    if (counter >= 999999999) {
      RefusedLog(std::to_string(counter));
      return false;
    }
    ++counter;
    return true;
  }
  if (series == kJB) return AdvanceJobCode(s, share);
  if (unsigned char* stored = SeriesText(s, series)) {
    std::string text = PToStd(stored);
    if (!Advance(text, PresentWidth(text))) return false;
    SetText(stored, text);
    if (share && (series == kDI || series == kQU || series == kSO)) ShareSales(s, series, text);
    if (share && (series == kCR || series == kRT)) ShareReceipts(s, series, text, true);
    return true;
  }
  if (series == kCP || series == kCQ) {
    bool advanced = false;
    Records().UpdateAccount(bank, [&](CAccount& account) {
      int16_t field, digits, other, otherDigits;
      ChequeFields(series, field, digits, other, otherDigits);
      Str255 r;
      account.GetText(field, r);
      std::string text = PToStd(r);
      if (!Advance(text, account.GetByte(digits))) return;
      StoreCheque(account, series, text);
      advanced = true;
    });
    return advanced;
  }
  return false;
}

bool NumberService::Int_TryPutBackNumber(uint16_t series, ConstStringPtr ref, ConstStringPtr bank) {
  Str255 next, after;
  if (!Int_GetNextReferenceNumber(series, next, bank)) return false;
  Int_StoreNumber(series, ref, bank);
  Int_IncrementReferenceNumber(series, bank, false);
  Int_GetNextReferenceNumber(series, after, bank);
  if (MatchPStrings(after, next) == 0) {
    Int_StoreNumber(series, ref, bank);
    return true;
  }
  Int_StoreNumber(series, next, bank);
  return false;
}

bool NumberService::GetNextReferenceNumberAndIncrement(uint16_t series, StringPtr ref,
                                                       ConstStringPtr bank) {
  SeriesChange change;
  const uint16_t key = StackKey(series);
  auto& stack = Stack();
  for (std::size_t i = stack.size(); i > 0; --i) {
    if (!EntryMatches(stack[i - 1], key, bank)) continue;
    CopyPString(stack[i - 1].reference, ref);
    stack.erase(stack.begin() + std::ptrdiff_t(i - 1));
    return true;
  }
  Str255 next;
  if (!Int_GetNextReferenceNumber(series, next, bank)) return false;
  if (!Int_IncrementReferenceNumber(series, bank, false)) {
    ref[0] = 0;
    return false;
  }
  CopyPString(next, ref);
  return true;
}

bool NumberService::GetNextReferenceNumberAndIncrementIfShared(uint16_t series, StringPtr ref,
                                                               ConstStringPtr bank) {
  return GetNextReferenceNumberAndIncrement(series, ref, bank);
}

void NumberService::IncrementReferenceNumberAlways(uint16_t series, ConstStringPtr bank) {
  SeriesChange change;
  Int_IncrementReferenceNumber(series, bank, false);
}

void NumberService::PutBackReferenceNumberIfShared(uint16_t series, ConstStringPtr ref,
                                                   ConstStringPtr bank) {
  tGivenBack number = {};
  number.key = StackKey(series);
  CopyPStringLL(ref, number.reference, sizeof number.reference);
  if (bank) CopyPStringLL(bank, number.bank, sizeof number.bank);
  if (number.reference[0] == 0) return;
  auto& open = OpenTransactions();
  if (!open.empty() && gUndoLog.Open() > 0)
    open.back().givenBack.push_back(number);
  else
    ApplyGivenBack(number);
}

bool NumberService::TryPutBackReferenceNumberOnServer(uint16_t series, ConstStringPtr ref,
                                                      ConstStringPtr bank) {
  SeriesChange change;
  return Int_TryPutBackNumber(series, ref, bank);
}

bool NumberService::ChangeSequence(uint16_t series, ConstStringPtr ref, ConstStringPtr bank) {
  if (ref[0] == 0 || !IsDigit(char(ref[ref[0]]))) {
    std::string text = PToStd(ref);
    ConsoleOutput("[ERROR] Refnum sequence change to non-numeric ref ignored: %s", text.c_str());
    return false;
  }
  SeriesChange change;
  Int_StoreNumber(series, ref, bank);
  const uint16_t key = StackKey(series);
  auto& stack = Stack();
  stack.erase(
      std::remove_if(stack.begin(), stack.end(),
                     [&](const tStackEntry& entry) { return EntryMatches(entry, key, bank); }),
      stack.end());
  return true;
}

void NumberService::Reset() {
  Stack().clear();
  for (tOpenTransaction& open : OpenTransactions()) {
    open.stackAtStart.clear();
    open.givenBack.clear();
  }
}

int32_t NumberService::RefNumStackSize() {
  return int32_t(Stack().size());
}

bool NumberService::SameRefNumPrefix(uint16_t series, ConstStringPtr ref, ConstStringPtr bank) {
  if (series == kBK || series == kJB || series == kJN) return true;
  Str255 next;
  if (!Int_GetNextReferenceNumber(series, next, bank)) return true;
  int n = std::min<int>(next[0], ref[0]);
  if (n < 2) return true;
  for (int i = 1; i < n; ++i) {
    if (IsDigit(char(next[i])) && IsDigit(char(ref[i]))) return true;
    if (next[i] != ref[i]) return false;
  }
  return true;
}

namespace {

// Whether a restored transaction's reference moves a series on: it has the prefix of the
// series' next number (when asked), is not ordered before it and (when asked) does not
// end in '-'.
bool ReferenceLeads(uint16_t series, const std::string& ref, bool prefixTest, bool dashTest) {
  Str255 r, next;
  PutRefNumberText(ref, r);
  if (r[0] == 0) return false;
  NumberService::Int_GetNextReferenceNumber(series, next, nullptr);
  if (prefixTest && !NumberService::SameRefNumPrefix(series, r, nullptr)) return false;
  if (MatchPStrings(r, next) < 0) return false;
  return !(dashTest && ref.back() == '-');
}

// Makes ref the series' next number and advances it from there, in its own style.
void TakeAndAdvance(tDocSettings& s, uint16_t series, const std::string& ref) {
  std::string text = ref.substr(0, kMaxReferenceLength);
  Advance(text, PresentWidth(ref));
  SetText(SeriesText(s, series), text);
}

// The cheque series of a payment's bank account that its reference was drawn from: of the
// manual and the printed series whose prefix it has, the one whose next number is nearest
// to it, so that a printed cheque never moves the manual series into the printed range or
// the other way round. 0 when the reference is no number of either.
uint16_t ChequeSeriesOf(const std::string& ref, ConstStringPtr bank) {
  Str255 r;
  PutRefNumberText(ref, r);
  if (r[0] == 0 || !IsDigit(ref.back())) return 0;
  const int64_t value = SplitRef(PToStd(r)).value;
  uint16_t owner = 0;
  int64_t nearest = 0;
  for (uint16_t series : {kCP, kCQ}) {
    Str255 next;
    NumberService::Int_GetNextReferenceNumber(series, next, bank);
    if (next[0] == 0 || !NumberService::SameRefNumPrefix(series, r, bank)) continue;
    const int64_t distance = std::abs(SplitRef(PToStd(next)).value - value);
    if (owner == 0 || distance < nearest) {
      owner = series;
      nearest = distance;
    }
  }
  return owner;
}

// A payment's number moves its bank account's cheque series on when it is not ordered
// before the series' next number; only the newest such payment of each series counts.
void RecoverCheque(const tReferenceUse& use, std::vector<std::string>& done) {
  if (use.bank.empty() || use.ourRef.empty() || use.ourRef.back() == '-') return;
  Str255 bank, r, next;
  PutRefNumberText(use.bank, bank);
  const uint16_t series = ChequeSeriesOf(use.ourRef, bank);
  if (series == 0) return;
  std::string key = std::to_string(series) + ":" + PToStd(bank);
  for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (std::find(done.begin(), done.end(), key) != done.end()) return;
  PutRefNumberText(use.ourRef, r);
  NumberService::Int_GetNextReferenceNumber(series, next, bank);
  if (MatchPStrings(r, next) < 0) return;
  done.push_back(key);
  NumberService::Int_StoreNumber(series, r, bank);
  NumberService::Int_IncrementReferenceNumber(series, bank, false);
}

}  // namespace

void NumberService::RecoverLatestSequenceNumbers(uint32_t sequence) {
  SeriesChange change;
  tDocSettings& s = DocSettings();
  Str255 newest;
  if (Records().NewestJobCode(newest)) {
    SetText(s.nextJB, PToStd(newest));
    Int_IncrementReferenceNumber(kJB, nullptr, true);
  }
  bool ciDone = false, apDone = false, rtDone = false, crDone = false, jnDone = false;
  std::vector<std::string> chequesDone;
  for (const tReferenceUse& use : Records().TransactionsFrom(sequence)) {
    const std::string& ref = use.ourRef;
    const std::string shortType = use.type.substr(0, 2);
    if (shortType == "CI" || shortType == "PO") {
      if (!ciDone && ReferenceLeads(kCI, ref, true, true)) {
        TakeAndAdvance(s, kCI, ref);
        ciDone = true;
      }
    } else if (shortType == "CP") {
      // Electronic payments are numbered from the AP series; a payment of any method can
      // carry a number of its bank account's cheque series.
      const bool electronic = use.type == "CPC" && use.paymentMethod == 3;
      if (electronic && ReferenceLeads(kAP, ref, false, true)) {
        if (!apDone) TakeAndAdvance(s, kAP, ref);
        apDone = true;
      } else {
        RecoverCheque(use, chequesDone);
      }
    } else if (use.type == "CRD") {
      if (!rtDone && ReferenceLeads(kRT, ref, true, true)) {
        TakeAndAdvance(s, kRT, ref);
        rtDone = true;
        if (s.receiptsShare) {
          ShareReceipts(s, kRT, PToStd(s.nextRT), true);
          crDone = true;
        }
      }
    } else if (use.type == "CR") {
      if (!crDone && ReferenceLeads(kCR, ref, true, true)) {
        TakeAndAdvance(s, kCR, ref);
        crDone = true;
        if (s.receiptsShare) {
          ShareReceipts(s, kCR, PToStd(s.nextCR), true);
          rtDone = true;
        }
      }
    } else if (shortType == "DI") {
      if (ReferenceLeads(kDI, ref, true, true)) {
        TakeAndAdvance(s, kDI, ref);
        ShareSales(s, kDI, PToStd(s.nextDI));
      }
    } else if (shortType == "QU" || shortType == "SO") {
      if (ReferenceLeads(kQU, ref, true, false)) {
        TakeAndAdvance(s, kQU, ref);
        ShareSales(s, kQU, PToStd(s.nextQUSO));
      }
    } else if (shortType == "JN" && ref.size() >= 2) {
      int32_t number = ReadCounter(ref);
      if (ref[1] == 'K') {
        if (number >= s.nextBK) s.nextBK = number + 1;
      } else if ((ref[1] == 'S' || ref[1] == 'N') && !jnDone && number >= s.nextJN) {
        s.nextJN = number + 1;
        s.secondJournalCounter = s.nextJN;
        jnDone = true;
      }
    }
  }
}

void* GetSharedGlobals(const char*, int16_t) {
  return nullptr;
}

void PutSharedGlobals(void*) {
  Records().JournalGlobals();
}
