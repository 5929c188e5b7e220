// The recurrence window (form 5785, class 2): the schedule of a recurring transaction, opened
// from the entry window's Recurring box with no owner, or a reminder message, opened as the
// messages list's record window. It edits its own copy of the recurrence (pattern, ending,
// start and end dates) and writes it back on OK; CRecurPreview (form 20243) lists the dates
// that copy gives.
#pragma once

#include <cstdint>

#include "framework/forms/form.h"
#include "framework/forms/rform.h"
#include "model/business/servicerecords.h"

// The SequenceNumber of the transaction whose schedule the next recurrence window edits;
// the window takes it (and clears it) as it opens.
extern int32_t gTrnSeqHACK;

class CRecurSetup : public CRForm {
 public:
  static constexpr int16_t kForm = 5785;
  static constexpr int16_t kClass = 2;
  enum : int16_t {
    kPrevious = 1,
    kNext = 2,
    kOK = 3,
    kCancel = 4,
    kMessageLabel = 5,
    kNumber = 6,        // days, weeks, day of the month or ordinal of the weekday
    kMonths = 7,        // the month count of an every-N-months pattern
    kStart = 8,         // start of a repeating schedule
    kEndDate = 9,
    kTimes = 10,
    kOnceDate = 11,     // the date of a one-time schedule
    kMessage = 12,
    kNumbered = 13,     // radio: the numbered day or weekday
    kLast = 14,         // radio: the last one of the month
    kSuffix = 15,
    kPatternLabel = 16,
    kMonthly = 17,      // check box: every N months
    kMonthsLabel = 18,
    kStartLabel = 19,
    kUntil = 20,        // radio: ends on the date in item 9
    kRepeating = 21,    // radio
    kOnce = 22,         // radio
    kOnceLabel = 23,
    kDayPopup = 24,     // item 1 a plain day, 3 to 9 Monday to Sunday
    kEndsLabel = 25,
    kXTimes = 26,       // radio: ends after the count in item 10
    kTimesLabel = 27,
    kAvoidWeekends = 28,
    kReverse = 29,
    kPreview = 30,
    kForever = 31,      // radio: never ends
    kPatternFrame = 32,
    kReverseFrame = 33,
    kReverseNote = 34,
    kActualStart = 35,
    kPastWarning = 36,
  };
  // Items of the day pop-up.
  enum : int16_t { kPlainDay = 1, kMonday = 3, kSunday = 9 };

  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;
  void ValidityCheck() override;

  // The recurrence being edited, its start and end dates included.
  const tRecurrenceRec& Recurrence() const { return recurrence; }
  // Whether the window edits a transaction's schedule (rather than a reminder).
  bool ForTransaction() const { return forTransaction; }
  int32_t TransactionSequence() const { return trnSeq; }

 private:
  // The window's reaction to an item, also to the pseudo item 0 that Before sends.
  void HandleItem(int16_t item);
  void ShowRepeating();
  void ShowEnding();
  void TakeAvoidWeekends();
  void TakeDayPopup();
  // The number's bounds for the pop-up's choice and the monthly box.
  void BoundNumber();
  void ShowSuffix();
  // The start matched to the pattern, shown in both date fields.
  void MatchStart();
  void ShowStart(tDate start);
  void OpenPreview();

  tRecurrenceRec recurrence{};
  int32_t trnSeq = 0;
  bool forTransaction = false;
};

// The dates a recurrence gives, one a line in date form 1, up to 50, then an empty line and
// "ad nauseam..." when it goes on beyond them.
class CRecurPreview : public CForm {
 public:
  static constexpr int16_t kForm = 20243;
  enum : int16_t { kList = 1, kOK = 2 };

  // The recurrence is set before the window opens.
  void Setup(CObject* data) override;

  tRecurrenceRec recurrence{};
};

// The ordinal suffix of a number: "st", "nd", "rd", or "th" for 11 to 13 and last digits 0
// and 4 to 9.
const char* OrdinalSuffix(int32_t number);

// Registers the window's class with the record form factory.
void InstallRecurrenceWindow();
