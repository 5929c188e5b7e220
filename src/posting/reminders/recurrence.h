// Reminder messages and the recurrences they share with the schedules of recurring
// transactions: the date arithmetic of a recurrence (the occurrence a date stands for, the
// next one, a date moved off a weekend, the dates a preview lists), the reminders due on a
// date, their daily advance and the one-time messages the program leaves for the messages
// of the day.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "platform/mactypes.h"

class CSelection;
struct tRecurrenceRec;

// Kinds of message (the Type field).
enum : int16_t {
  kUserMessage = 0,
  kProductNotice = 1,
  kApplicationNotice = 5,  // at most one is kept: a new one overwrites it
};

// The occurrence of the recurrence's pattern that the date stands for.
tDate NearestMatch(const tRecurrenceRec& recurrence, tDate date);
// The occurrence after previous, with the ending applied (X counts down in the value
// given); 0 once the recurrence has ended, and 0 when the pattern cannot move later than
// previous, so that a schedule never falls due on a date twice.
tDate CalculateNext(tRecurrenceRec& recurrence, tDate previous);
// A Saturday or Sunday becomes the Friday before; 0 stays 0.
tDate BringForward(tDate date);

// The dates a preview of the recurrence lists, each moved off a weekend when the
// recurrence avoids them: at most 50, with more set when it goes on beyond them.
struct tRecurrencePreview {
  std::vector<tDate> dates;
  bool more = false;
};
tRecurrencePreview PreviewDates(const tRecurrenceRec& recurrence);

// Makes the selection of the Message table hold the reminders due by the date that the
// user may see (overdue invoices only with the Debtors or Creditors privilege).
void SelectMessages(CSelection* messages, tDate date);
// Moves the reminders due by the date on to their next occurrence (with onlyMarked only
// those shown on an earlier day) and deletes the records that have ended, all through
// the selection given. The caller encloses it in a database transaction.
void RecalcMessages(CSelection* messages, tDate date, bool onlyMarked);
// A one-time reminder of the kind, dated today, kept every day when keep is set; a kind-5
// message takes the place of the one there is. Nothing when the document cannot be
// written.
void MakeImmediateMessage(ConstStringPtr text, bool keep, int16_t kind);
// How many reminders are due by the date for this user.
int32_t MessagesDueCount(tDate date);

// Orders the selection by record number in a table of the members' addresses, which
// rewriting the records leaves as it is (a walk in NextDate's order would have to find its
// place again after each write).
void OrderForRewriting(CSelection* selection);
