// Recurring transactions: every copy of a recurring transaction that its schedule (a
// Message record whose Ref is the transaction's SequenceNumber) has brought due, made as a
// new unposted transaction dated on its due date; the newest copy becomes the template of
// the next. A pass is one database transaction of at most about 5,000 copies: a crash
// keeps all of it or none, and the schedules' advance goes with the copies, so that no due
// date is ever made twice. Passes follow one another until nothing due is left.
#pragma once

#include <cstdint>

// The copies made; when some fall after the current period (and are left for when it is
// open) minus (made * 1024 + not made). sequence other than 0 limits the pass to that
// transaction's schedules; force makes it also for a document opened from a server.
int32_t CreateRecurringTrans(int32_t sequence, bool force);

// The key under which the schedule of a transaction not yet saved waits, in place of its
// SequenceNumber: negative, so that no pass copies it and no transaction's number meets
// it, and held by no message yet. Another window's save may take the number the
// transaction would have guessed, so the save moves the schedule to the number it got.
int32_t UnsavedScheduleRef();

// The three settings of the document that the pass follows.
struct tRecurringSettings {
  bool checkPrices = false;         // count product lines whose price has changed
  bool updatePrices = false;        // price product lines afresh and total the copy
  bool updateDescriptions = false;  // product lines take the product's description
};
tRecurringSettings RecurringSettings();
void SetRecurringSettings(const tRecurringSettings& settings);

// Where the pass stops for the crash tests: "copy" before a copy is written, "schedule"
// after a schedule is done, "end" before the pass is kept. Null in the program.
extern void (*gRecurringCrashPoint)(const char* where);

// Fills the start-up's, the data model's and posting's hooks for reminder messages and
// recurring transactions.
void InstallRecurrenceHooks();
