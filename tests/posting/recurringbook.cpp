// Templates, schedules and readers of the recurrence tests, the crash helper and the
// benchmark.
#include "posting/recurringbook.h"

#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/pstring.h"
#include "model/detail.h"
#include "model/periods.h"
#include "model/subfile.h"
#include "model/systemlines.h"
#include "model/transaction.h"
#include "model/transactiontypes.h"
#include "platform/clock.h"
#include "posting/recurrence.h"
#include "schema/schema.h"

namespace qs_test {

namespace {

constexpr tDBTransaction kTransTemplate = 30;
constexpr int64_t kUnixEpochIn1904 = 2082844800;

std::string Contra(const std::string& type) {
  if (type == "DI" || type == "SO" || type == "QU") return "1100";
  if (type == "CI" || type == "PO") return "2100";
  if (type == "CR" || type == "CP") return "1000";
  return "";
}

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

std::string DateString(tDate date) {
  if (date == 0) return "0";
  return std::to_string(DayOf(date)) + "/" + std::to_string(MonthOf(date)) + "/" + std::to_string(YearOf(date));
}

void SetClockToday(platform::TestClock& clock, tDate date) {
  clock.SetWallClock(int64_t(date) - kUnixEpochIn1904 + 12 * 3600, 0);
}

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
  if (shortType == kJN) gross /= 2;
  t.WGross(gross);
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
  m.WNextDate(r.AvoidWeekends ? BringForward(start) : start);
  m.WReference(int32_t(templateSeq));
  m.WReverse(reverse);
  m.Write();
  return message.selection->SequenceNumber();
}

tRecurrenceRec MonthlyOn(int day) {
  tRecurrenceRec r;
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
