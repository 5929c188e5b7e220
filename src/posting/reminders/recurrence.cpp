// The recurrence arithmetic and the reminders of the Message table. Dates are local
// midnights in seconds since 1904, so a day is 86400 seconds; months are stepped with
// MakeDate, whose day and month overflow carry into the next month and year (day 31 of a
// 30-day month is the 1st of the next, day 0 the last of the month before).
#include "posting/reminders/recurrence.h"

#include <cstring>

#include "app/document/docfile.h"
#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "model/business/servicerecords.h"
#include "schema/schema.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int kMostAdvances = 5002;
constexpr size_t kMostPreviewDates = 50;
constexpr tPrivilege kCreditorsPrivilege = 52, kDebtorsPrivilege = 59;
constexpr int16_t kOverdueSales = 3, kOverduePurchases = 4;

enum class Pattern { kEveryDays, kDayOfMonth, kLastDayOfMonth, kEveryWeeks, kNthWeekday, kLastWeekday, kNone };

Pattern PatternOf(const tRecurrenceRec& r) {
  if (r.NDaily) return !r.NMonthly ? Pattern::kEveryDays : r.LastDay ? Pattern::kLastDayOfMonth : Pattern::kDayOfMonth;
  if (r.NMonthly) return r.LastDay ? Pattern::kLastWeekday : Pattern::kNthWeekday;
  return r.LastDay ? Pattern::kNone : Pattern::kEveryWeeks;
}

// The date moved by whole days; 0 when that leaves the dates a document can hold.
tDate AddDays(tDate date, int64_t days) {
  const int64_t moved = int64_t(date) + days * kSecondsPerDay;
  return moved > 0 && moved <= int64_t(UINT32_MAX) ? tDate(moved) : 0;
}

// Day d of the month that lies months after the date's (d may run past the month's end).
tDate DayOfMonthAfter(tDate date, int32_t months, int32_t day) {
  const int32_t month = MonthOf(date) + months;
  return MakeDate(int16_t(day), int16_t(month), YearOf(date));
}

// The last day of the month that lies months after the date's: the day before the 1st of
// the month after it.
tDate LastDayOfMonthAfter(tDate date, int32_t months) {
  return MakeDate(0, int16_t(MonthOf(date) + months + 1), YearOf(date));
}

// The last dayOfWeek (1 Sunday to 7 Saturday) on or before the date.
tDate WeekdayOnOrBefore(tDate date, int dayOfWeek) {
  if (date == 0) return 0;
  const int weekday = DayOfWeekOf(date) % 7 + 1;  // Monday first, turned to Sunday first
  return AddDays(date, -(((weekday - dayOfWeek) % 7 + 7) % 7));
}

tDate NextByPattern(const tRecurrenceRec& r, tDate previous) {
  const tDate match = NearestMatch(r, previous);
  if (match == 0) return 0;
  switch (PatternOf(r)) {
    case Pattern::kEveryDays:
      return AddDays(previous, r.Day);
    case Pattern::kDayOfMonth: {
      tDate stepped = match;
      for (int n = 0; n < r.N && stepped != 0; ++n) stepped = DayOfMonthAfter(stepped, 1, DayOf(stepped));
      return stepped;
    }
    case Pattern::kLastDayOfMonth:
      return LastDayOfMonthAfter(match, r.N);
    case Pattern::kEveryWeeks:
      return AddDays(match, 7 * int64_t(r.Day));
    case Pattern::kNthWeekday:
      return WeekdayOnOrBefore(DayOfMonthAfter(match, r.N, 7 * r.Day), r.DayOfWeek);
    case Pattern::kLastWeekday:
      return WeekdayOnOrBefore(LastDayOfMonthAfter(match, r.N), r.DayOfWeek);
    case Pattern::kNone:
      break;
  }
  return previous;
}

void ReadRecurrence(const CMessage& message, tRecurrenceRec& r) {
  message.RDescription(r);
  r.startDate = message.RStartDate();
  r.endDate = message.REndDate();
}

// A record object over a selection, disposed of with the scope (not the selection).
struct MessageOver {
  explicit MessageOver(CSelection* selection) : record(new CMessage) { record->IRecord(selection); }
  ~MessageOver() { record->Dispose(); }
  MessageOver(const MessageOver&) = delete;
  MessageOver& operator=(const MessageOver&) = delete;
  CMessage* operator->() const { return record; }
  CMessage* record;
};

}  // namespace

tDate NearestMatch(const tRecurrenceRec& r, tDate date) {
  if (date == 0) return 0;
  switch (PatternOf(r)) {
    case Pattern::kEveryDays:
    case Pattern::kNone:
      return date;
    case Pattern::kDayOfMonth:
      return DayOfMonthAfter(date, 0, r.Day);
    case Pattern::kLastDayOfMonth:
      return LastDayOfMonthAfter(date, 0);
    case Pattern::kEveryWeeks:
      return WeekdayOnOrBefore(date, r.DayOfWeek);
    case Pattern::kNthWeekday:
      return WeekdayOnOrBefore(DayOfMonthAfter(date, 0, 7 * r.Day), r.DayOfWeek);
    case Pattern::kLastWeekday:
      return WeekdayOnOrBefore(LastDayOfMonthAfter(date, 0), r.DayOfWeek);
  }
  return date;
}

tDate CalculateNext(tRecurrenceRec& r, tDate previous) {
  tDate next = NextByPattern(r, previous);
  if (r.Once) {
    next = 0;
  } else if (r.XTimes) {
    // A count already at 0 (damaged data) has no occurrence left rather than 255.
    if (r.X > 0) --r.X;
    if (r.X == 0) next = 0;
  } else if (!r.Forever && next > r.endDate) {
    next = 0;
  }
  // A pattern that cannot move on (a month count of 0, damaged fields) ends here.
  return next > previous ? next : 0;
}

tDate BringForward(tDate date) {
  if (date == 0) return 0;
  switch (DayOfWeekOf(date)) {
    case 7:  // Sunday
      return AddDays(date, -2);
    case 6:  // Saturday
      return AddDays(date, -1);
    default:
      return date;
  }
}

tRecurrencePreview PreviewDates(const tRecurrenceRec& recurrence) {
  tRecurrenceRec r = recurrence;
  tRecurrencePreview preview;
  auto shown = [&r](tDate date) { return r.AvoidWeekends ? BringForward(date) : date; };
  const size_t occurrences = r.XTimes ? r.X : kMostPreviewDates + 1;
  tDate last = r.startDate;
  preview.dates.push_back(shown(last));
  while (preview.dates.size() < occurrences) {
    if (preview.dates.size() >= kMostPreviewDates) {
      preview.more = true;
      break;
    }
    last = CalculateNext(r, last);
    if (last == 0) break;
    preview.dates.push_back(shown(last));
  }
  return preview;
}

void SelectMessages(CSelection* messages, tDate date) {
  messages->Search(kSearchNew, CMessage::kNextDate, kRelLessEqual, int32_t(date));
  messages->Search(kSearchNarrow, CMessage::kRef, kRelEqual, int32_t(0));
  if (!Allowed(kDebtorsPrivilege)) messages->Search(kSearchNarrow, CMessage::kType, kRelNotEqual, int(kOverdueSales));
  if (!Allowed(kCreditorsPrivilege))
    messages->Search(kSearchNarrow, CMessage::kType, kRelNotEqual, int(kOverduePurchases));
}

void OrderForRewriting(CSelection* selection) {
  selection->SortByKey(0, kAscending);
  (void)selection->Tabularise();  // the selection's own table of addresses
}

void RecalcMessages(CSelection* messages, tDate date, bool onlyMarked) {
  MessageOver message(messages);
  messages->Search(kSearchNew, CMessage::kNextDate, kRelLessEqual, int32_t(date));
  messages->Search(kSearchNarrow, CMessage::kKeep, kRelEqual, 0);
  messages->Search(kSearchNarrow, CMessage::kRef, kRelEqual, int32_t(0));
  if (onlyMarked) messages->Search(kSearchNarrow, CMessage::kKillNextTime, kRelNotEqual, 0);
  OrderForRewriting(messages);
  for (messages->FirstRecord(); !messages->EndSelection(); messages->NextRecord()) {
    if (!message->TryReadWithLock()) continue;
    tRecurrenceRec r;
    ReadRecurrence(*message.record, r);
    if (onlyMarked && !r.kill_next_time) {
      message->Unlock();
      continue;
    }
    const bool userReminder = message->RType() == kUserMessage;
    bool changed = false;
    for (int advances = 0;; ++advances) {
      if (advances == kMostAdvances) {
        ConsoleOutput("[ERROR] too many recurrence iterations");
        message->Write();
        break;
      }
      const tDate start = message->RStartDate();
      const bool due = message->RNextDate() != 0 && (userReminder ? start < date : start <= date);
      if (!due) {
        if (userReminder && start == date) {
          // Shown today, it moves on at the first advance after today.
          r.kill_next_time = 1;
          message->WDescription(r);
          changed = true;
        }
        if (changed) message->Write();
        break;
      }
      const tDate next = CalculateNext(r, start);
      r.kill_next_time = 0;
      message->WStartDate(next);
      message->WNextDate(r.AvoidWeekends ? BringForward(next) : next);
      message->WDescription(r);
      changed = true;
    }
    message->Unlock();
  }
  messages->Search(kSearchNew, CMessage::kNextDate, kRelEqual, int32_t(0));
  if (messages->RecordsInSelection() > 0) messages->DeleteSelection();
  messages->ClearSelection();
}

void MakeImmediateMessage(ConstStringPtr text, bool keep, int16_t kind) {
  if (ShortOfSpace() || DocIsReadOnly() || gMessages == nullptr || gMsgRec == nullptr) return;
  auto& message = *static_cast<CMessage*>(gMsgRec);
  bool reuse = false;
  if (kind == kApplicationNotice) {
    gMessages->Search(kSearchNew, CMessage::kType, kRelEqual, int(kApplicationNotice));
    gMessages->FirstRecord();
    reuse = !gMessages->EndSelection() && message.TryReadWithLock();
  }
  if (!reuse) message.New();
  const tDate today = CurrentDate();
  tRecurrenceRec r;
  r.NDaily = r.Once = r.XTimes = 1;
  r.X = r.N = r.DayOfWeek = 1;
  r.Day = uint8_t(DayOf(today));
  r.Type = int8_t(kind);
  message.WDescription(r);
  message.WReverse(false);
  message.WStartDate(today);
  message.WEndDate(today);
  message.WNextDate(today);
  message.WKeep(keep);
  message.WReference(0);
  message.WMessage(text);
  message.Write();
}

int32_t MessagesDueCount(tDate date) {
  if (gIFS == nullptr) return 0;
  CSelection* messages = CSelection::New(kMessageFile, "due");
  SelectMessages(messages, date);
  const int32_t count = messages->RecordsInSelection();
  messages->Dispose();
  return count;
}
