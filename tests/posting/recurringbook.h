// Recurring transactions in the open document for the recurrence tests, the crash helper
// and the benchmark: templates entered as the entry window saves them (their system lines
// added), schedules over them, readers of what a pass left, and the wall clock pinned to a
// day.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "model/business/servicerecords.h"

namespace platform {
class TestClock;
}

namespace qs_test {

inline tDate Day(int day, int month, int year) { return MakeDate(int16_t(day), int16_t(month), int16_t(year)); }
// "d/m/yyyy"; "0" for no date.
std::string DateString(tDate date);
// The clock at noon of the day (UTC, no offset), so that today is that day.
void SetClockToday(platform::TestClock& clock, tDate date);

// A line of a template: the ledger key ("4000-") with its amounts; a product line names
// its product and quantity.
struct TemplateLine {
  std::string key;
  double debit = 0, credit = 0;
  std::string product = {};
  double qty = 0;
  double unitPrice = 0;
  std::string description = {};  // as read back
};

// A transaction as stored.
struct StoredTransaction {
  uint32_t sequence = 0;
  std::string ourRef, type, name, description, status;
  tDate transDate = 0, dueDate = 0;
  int16_t period = 0;
  double gross = 0, tax = 0;
  bool recurring = false;
  std::vector<TemplateLine> lines;  // in line order, system lines included
};

// A template as the entry window saves it: its lines, the system lines added, Recurring
// set unless told; its sequence number. The contra is the one the posting tests' chart
// gives its type (1100 receivables, 2100 payables, 1000 the bank).
uint32_t AddTemplate(const std::string& type, const std::string& ourRef, const std::string& name, tDate date,
                     const std::vector<TemplateLine>& lines, bool recurring = true,
                     const std::string& description = "");
// A schedule of the template from start, NextDate moved off a weekend when it avoids
// them; its sequence number.
uint32_t AddSchedule(uint32_t templateSeq, tRecurrenceRec r, tDate start, bool reverse = false);

// A recurrence of a kind the recurrence window makes, from start, at random: `wide` takes
// any count its fields allow (as a flattened text may carry), else small ones that fall
// due often, weekends avoided where the window allows it, the start on an occurrence.
tRecurrenceRec RandomRecurrence(std::mt19937& random, tDate start, bool wide);

tRecurrenceRec MonthlyOn(int day);
tRecurrenceRec EveryDays(int days);

// The dates a schedule of the recurrence falls due on, in order (moved off weekends when
// it avoids them), at most `most`.
std::vector<tDate> DueDates(tRecurrenceRec r, size_t most);

// Every transaction, in sequence order; without their lines when not asked.
std::vector<StoredTransaction> RecurringBookTransactions(bool withLines = true);
StoredTransaction RecurringBookTransaction(uint32_t sequence);
// Every Message record, in sequence order, with its sequence number.
struct StoredMessage {
  uint32_t sequence = 0;
  tRecurrenceRec r;
  tDate nextDate = 0;
  int32_t ref = 0;
  bool keep = false;
  int16_t type = 0;
  std::string text;
};
std::vector<StoredMessage> RecurringBookMessages();

}  // namespace qs_test
