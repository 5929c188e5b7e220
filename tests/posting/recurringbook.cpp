// Templates, schedules and readers of the recurrence tests, the crash helper and the
// benchmark.
#include "posting/recurringbook.h"

#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/transactions/detail.h"
#include "model/ledgers/periods.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/clock.h"
#include "posting/reminders/recurrence.h"
#include "schema/schema.h"

namespace qs_test {

namespace {

// Builds recurring templates and schedules in the open document and reads them back as plain
// structs. AddTemplate returns the sequence number that AddSchedule stores as the schedule's
// reference, so the template comes first. Each of the two opens its own session transaction.
// DueDates walks a pattern apart from any stored schedule, which gives tests a list to compare the
// copies with. The readers copy values out of the records, so their results outlive the selections
// they came from.
constexpr tDBTransaction kTransTemplate = 30;
// Seconds from 1 January 1904, where tDate counts from, to 1 January 1970: 24107 days of 86400.
constexpr int64_t kUnixEpochIn1904 = 2082844800;

// Expects the two-letter type, so callers cut DII to DI first. A type without a control account,
// such as JN, gives an empty code.
std::string Contra(const std::string& type) {
  if (type == "DI" || type == "SO" || type == "QU") return "1100";
  if (type == "CI" || type == "PO") return "2100";
  if (type == "CR" || type == "CP") return "1000";
  return "";
}

// Owns a selection and a record bound to it for one scope. The selection is declared first because
// the record is initialised on it, and the record is disposed first for the same reason. Copying
// is deleted, as two owners would dispose of both twice.
template <class Record>
struct Over {
  explicit Over(int16_t table) : selection(CSelection::New(table, "")), record(new Record) {
    record->IRecord(selection);
  }
  ~Over() {
    record->Dispose();
    selection->Dispose();
  }
  Over(const Over&) = delete;
  Over& operator=(const Over&) = delete;
  CSelection* selection;
  Record* record;
};

std::string Text(const CRecord& record, int16_t field) {
  Str255 text;
  record.GetText(field, text);
  return PToStd(text);
}

// The caller must already have loaded trans; sequence serves to label the result and to find its
// lines. With lines null, the result's line list stays empty.
StoredTransaction Read(CTransaction& trans, CSubFile* lines, uint32_t sequence) {
  StoredTransaction t;
  t.sequence = sequence;
  t.ourRef = Text(trans, kTransOurRef);
  t.type = Text(trans, kTransType);
  t.name = Text(trans, kTransNameCode);
  t.status = Text(trans, kTransStatus);
  Str255 description;
  t.description = PToStd(trans.RDescription(description));
  t.transDate = trans.RTransDate();
  t.dueDate = trans.RDueDate();
  t.period = trans.RPeriod();
  t.gross = trans.RGross();
  t.tax = trans.RGSTAmount();
  t.recurring = trans.RRecurring();
  if (lines == nullptr) return t;
  lines->ReadSubRecords(sequence);
  // NthRecord counts from 1, so the last line is at GetNumItems itself.
  for (int32_t i = 1; i <= lines->GetNumItems(); ++i) {
    auto* line = static_cast<CDetail*>(lines->NthRecord(i));
    TemplateLine read;
    Str255 text;
    line->RConcatKey(text);
    read.key = PToStd(text);
    read.debit = line->RDebit();
    read.credit = line->RCredit();
    line->RStockCode(text);
    read.product = PToStd(text);
    read.qty = line->RStockQty();
    read.unitPrice = line->RStockPrice();
    line->RDescription(text);
    read.description = PToStd(text);
    t.lines.push_back(read);
  }
  return t;
}

}  // namespace

// Days and months are not padded, so expected texts read 1/3/2024. Zero, the unset date, is caught
// first because it would otherwise print as a real day.
std::string DateString(tDate date) {
  if (date == 0) return "0";
  return std::to_string(DayOf(date)) + "/" + std::to_string(MonthOf(date)) + "/" + std::to_string(YearOf(date));
}

void SetClockToday(platform::TestClock& clock, tDate date) {
  // Moves from the 1904 count to Unix time and sets noon, well away from midnight on either side:
  // the date 1 January 1970 becomes 43200.
  clock.SetWallClock(int64_t(date) - kUnixEpochIn1904 + 12 * 3600, 0);
}

// Fills the header before the lines, since the lines take their type and period from it. The type
// may carry a status letter, as in DIC; an empty description becomes type and reference, such as
// "DI INV1".
uint32_t AddTemplate(const std::string& type, const std::string& ourRef, const std::string& name, tDate date,
                     const std::vector<TemplateLine>& lines, bool recurring, const std::string& description) {
  StSessionTransaction operation(kTransTemplate);
  Over<CTransaction> trans(kTransactionFile);
  CTransaction& t = *trans.record;
  t.New();
  Str255 p;
  StdToP(ourRef, p);
  t.WOurRef(p);
  StdToP(type, p);
  t.WType(p);
  t.WTransDate(date);
  t.WDueDate(date);
  t.WPeriod(gPeriods.FindPeriod(date, true));
  StdToP(name, p);
  t.WDebtorCreditor(p);
  StdToP(Contra(type.substr(0, 2)), p);
  t.WContra(p);
  StdToP(description.empty() ? type + " " + ourRef : description, p);
  t.WDescription(p);
  t.WRecurring(recurring);
  CSelection* detailSelection = CSelection::New(kDetailFile, "");
  auto* details = new CSubFile;
  details->ISubFile(detailSelection, kDetailFile);
  const uint16_t shortType = t.RShortType();
  double gross = 0;
  for (const TemplateLine& line : lines) {
    Str255 key, none = {0};
    StdToP(line.key, key);
    // A line has either a debit or a credit, so their sum is its amount.
    CDetail* made = AddSimpleLine(*details, key, line.debit, line.credit, 0, line.debit + line.credit, none,
                                  shortType, t.RPeriod());
    gross += line.debit + line.credit;
    if (!line.product.empty()) {
      StdToP(line.product, key);
      made->WStockCode(key);
      made->WStockQty(line.qty);
      made->WStockPrice(line.unitPrice);
    }
  }
  // A journal lists both sides, so its lines add up to twice its value: 30 debit and 30 credit sum
  // to 60, for a gross of 30.
  if (shortType == kJN) gross /= 2;
  t.WGross(gross);
  // Orders and quotes get no system lines. For the rest they must be added before the write, which
  // stores header and lines together.
  if (shortType != kSO && shortType != kPO && shortType != kQU) TransAddSystemLines(t, *details, nullptr, 0);
  const uint32_t sequence = WriteTransactionAndDetails(t, *details);
  details->DisposeAll();
  detailSelection->Dispose();
  return sequence;
}

uint32_t AddSchedule(uint32_t templateSeq, tRecurrenceRec r, tDate start, bool reverse) {
  StSessionTransaction operation(kTransTemplate);
  Over<CMessage> message(kMessageFile);
  CMessage& m = *message.record;
  m.New();
  m.WDescription(r);
  m.WStartDate(start);
  m.WEndDate(r.endDate);
  // Only the next date is moved off a weekend. The start keeps the pattern's own date, so later
  // dates are reckoned from it and not from the moved one, as in DueDates.
  m.WNextDate(r.AvoidWeekends ? BringForward(start) : start);
  m.WReference(int32_t(templateSeq));
  m.WReverse(reverse);
  m.Write();
  return message.selection->SequenceNumber();
}

// Patterns 0 to 5 are: every so many days, a day of the month, the month's last day, every so many
// weeks, the nth weekday of a month and its last weekday. With wide set, the fields take much
// larger values and the start is left as given; otherwise dates come often. The draws' order
// matters: adding or moving one changes every schedule a seed produces.
tRecurrenceRec RandomRecurrence(std::mt19937& random, tDate start, bool wide) {
  auto upTo = [&random](uint32_t most) { return uint8_t(1 + random() % most); };
  tRecurrenceRec r;
  const int pattern = int(random() % 6);
  r.NDaily = pattern < 3;
  r.NMonthly = pattern == 1 || pattern == 2 || pattern >= 4;
  r.LastDay = pattern == 2 || pattern == 5;
  r.N = r.NMonthly ? (r.LastDay || pattern == 4 ? (wide ? upTo(99) : upTo(2)) : upTo(wide ? 99 : 3)) : 0;
  r.DayOfWeek = r.NDaily ? 0 : upTo(7);
  // Day 32 stands for the last day. That is why a drawn 32 or more moves up by one below, reaching
  // 127 at most.
  if (r.LastDay)
    r.Day = 32;
  else if (pattern == 1)
    r.Day = upTo(31);
  else if (pattern == 0 || pattern == 3)
    r.Day = pattern == 0 ? upTo(wide ? 126 : 20) : upTo(wide ? 60 : 3);
  else
    r.Day = upTo(4);
  // Every 32 days or weeks would read back from the flattened text as the last day.
  if (!r.LastDay && r.Day >= 32) ++r.Day;
  switch (random() % 4) {
    case 0:
      r.Forever = 1;
      break;
    case 1:
      r.Once = r.XTimes = 1, r.X = 1;
      break;
    case 2:
      r.XTimes = 1, r.X = uint8_t(2 + random() % (wide ? 254 : 12));
      // From 2, since 1 is the Once case, up to 255 when wide, which just fits the byte, or 13
      // when not.
      break;
    default:
      r.endDate = start + 86400 * tDate(10 + random() % (wide ? 2000 : 200));
      break;
  }
  // Dates less than three days apart could land on the same weekday once moved; a daily schedule's
  // Saturday and Sunday are an example. Short daily patterns therefore keep their weekends.
  if (!wide) r.AvoidWeekends = (r.NMonthly || !r.NDaily || r.Day >= 3) && random() % 3 == 0;
  // Puts the start on a date that fits the pattern, so the first due date is a regular one.
  r.startDate = wide ? start : NearestMatch(r, start);
  return r;
}

tRecurrenceRec MonthlyOn(int day) {
  tRecurrenceRec r;
  // Both flags together make Day a day of the month, every N months. EveryDays leaves NMonthly
  // off, which makes Day an interval instead.
  r.NDaily = r.NMonthly = r.Forever = 1;
  r.Day = uint8_t(day);
  r.N = 1;
  return r;
}

tRecurrenceRec EveryDays(int days) {
  tRecurrenceRec r;
  r.NDaily = r.Forever = 1;
  r.Day = uint8_t(days);
  return r;
}

std::vector<tDate> DueDates(tRecurrenceRec r, size_t most) {
  std::vector<tDate> dues;
  // Steps along the unmoved dates and shifts only what it stores, so weekend moves do not add up.
  // A next date of 0 ends the schedule; most stops one that runs forever.
  for (tDate at = r.startDate; at != 0 && dues.size() < most; at = CalculateNext(r, at))
    dues.push_back(r.AvoidWeekends ? BringForward(at) : at);
  return dues;
}

std::vector<StoredTransaction> RecurringBookTransactions(bool withLines) {
  Over<CTransaction> trans(kTransactionFile);
  CSelection* detailSelection = CSelection::New(kDetailFile, "");
  auto* lines = new CSubFile;
  lines->ISubFile(detailSelection, kDetailFile);
  trans.selection->AllRecords();
  // Callers rely on oldest first, for example to take a chain's first entry as its template.
  trans.selection->SortByField(1, 1, int(kAscending));
  std::vector<StoredTransaction> all;
  for (trans.selection->FirstRecord(); !trans.selection->EndSelection(); trans.selection->NextRecord()) {
    trans.record->Read();
    all.push_back(Read(*trans.record, withLines ? lines : nullptr, trans.selection->SequenceNumber()));
  }
  lines->DisposeAll();
  detailSelection->Dispose();
  return all;
}

// Reads the whole book on each call; an unknown sequence gives a default StoredTransaction, not an
// error.
StoredTransaction RecurringBookTransaction(uint32_t sequence) {
  for (const StoredTransaction& t : RecurringBookTransactions())
    if (t.sequence == sequence) return t;
  return {};
}

std::vector<StoredMessage> RecurringBookMessages() {
  Over<CMessage> message(kMessageFile);
  message.selection->AllRecords();
  message.selection->SortByField(1, 1, int(kAscending));
  std::vector<StoredMessage> all;
  for (message.selection->FirstRecord(); !message.selection->EndSelection(); message.selection->NextRecord()) {
    CMessage& m = *message.record;
    m.Read();
    StoredMessage s;
    s.sequence = message.selection->SequenceNumber();
    m.RDescription(s.r);
    // Start and end are stored in fields of their own, so they are put back into the pattern after
    // it is read.
    s.r.startDate = m.RStartDate();
    s.r.endDate = m.REndDate();
    s.nextDate = m.RNextDate();
    s.ref = m.RReference();
    s.keep = m.RKeep();
    s.type = m.RType();
    Str255 text;
    m.RMessage(text);
    s.text = PToStd(text);
    all.push_back(s);
  }
  return all;
}

}  // namespace qs_test
