// The recurrence window and its preview. The window keeps the recurrence as one value, moved
// by every item the user touches, and stores it with the dates on OK: NextDate is the start,
// moved off a weekend when the schedule avoids them. The window decides nothing about when
// copies are made; that is the recurring pass's, which reads what is stored here.
#include "transactions/entry/recursetup.h"

#include <string>

#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/dates.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "framework/views/window.h"
#include "lists/stringlist.h"
#include "lists/stringlistpane.h"
#include "platform/alert.h"
#include "posting/reminders/recurrence.h"

// Runs the window that edits a recurrence, for a reminder message or for a transaction, and the
// preview listing its dates. IForm settles which of the two it is and finds the record; Before
// loads the record into the recurrence member and the items. From then on ItemHit passes each
// touched item to HandleItem, which keeps items and member in step, and After writes the member
// back. This global hands over the transaction's sequence number: it must be set before the window
// opens, and IForm takes it and sets it back to 0.
int32_t gTrnSeqHACK = 0;

namespace {

constexpr tDBTransaction kNewMessageKind = 3, kChangedMessageKind = 4;
constexpr tDateForm kShortDateForm = 0, kLongDateForm = 1;
constexpr const char* kTransactionTitle = "Define Recurring Transaction...";
constexpr const char* kReminderTitle = "Reminder Message";

// Numbers the fields hold: they are stored in 8-bit fields.
constexpr int32_t kMostDays = 127, kMostMonths = 99, kMostTimes = 255;
constexpr int32_t kMostMonthDay = 31, kMostOrdinal = 3;

std::string DateText(tDateForm form, tDate date) {
  Str255 text;
  NumberFormatter().FmtDtoP(form, date, text);
  return PToStd(text);
}

// Monday 2 ... Saturday 7, Sunday 1 for the pop-up's items 3 to 9.
uint8_t WeekdayOfItem(int16_t item) { return item == CRecurSetup::kSunday ? 1 : uint8_t(item - 1); }
int16_t ItemOfWeekday(uint8_t weekday) {
  // Undoes WeekdayOfItem: 2 gives item 3 and 7 gives item 8. A value outside 1 to 7, such as the 0
  // kept for a plain day, falls back to Monday.
  if (weekday == 1) return CRecurSetup::kSunday;
  return weekday >= 2 && weekday <= 7 ? int16_t(weekday + 1) : CRecurSetup::kMonday;
}

}  // namespace

const char* OrdinalSuffix(int32_t number) {
  // The last two digits are tested first because 11, 12 and 13 break the rule of the last digit:
  // 21 gives "st", but 11 and 111 give "th".
  const int32_t lastTwo = number % 100;
  if (lastTwo >= 11 && lastTwo <= 13) return "th";
  switch (number % 10) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";
  }
}

// ---- CRecurSetup ----

bool CRecurSetup::IForm(int16_t number, CObject* data, CBureaucrat* owner) {
  if (auto* given = dynamic_cast<CSelection*>(data)) selection = given;
  trnSeq = gTrnSeqHACK;
  // Cleared once taken, so that the next window opened does not inherit this transaction's number.
  gTrnSeqHACK = 0;
  // A reminder's window has the messages list as its owner; a transaction's has none.
  forTransaction = owner == nullptr;
  // The rest of the window works on a CMessage, so a record of another class is dropped. A new one
  // can be made only from a selection; without either, record stays null and the later steps skip
  // it.
  if (record && !dynamic_cast<CMessage*>(record)) {
    record->Dispose();
    record = nullptr;
  }
  if (!record && selection) {
    record = new CMessage;
    record->IRecord(selection);
  }
  if (forTransaction) {
    // A transaction's window has no stepping between records, so it gets no item numbers for these
    // buttons. All three numbers are set before CRForm::IForm runs.
    previousItem = nextItem = 0;
  } else {
    previousItem = kPrevious;
    nextItem = kNext;
  }
  okItem = kOK;
  return CRForm::IForm(number, data, owner);
}

void CRecurSetup::Setup(CObject* data) {
  CRForm::Setup(data);
  if (forTransaction) {
    for (int16_t item : {kMessage, kMessageLabel, kPrevious, kNext}) HideItem(item);
  } else {
    for (int16_t item : {kReverse, kReverseNote, kReverseFrame}) HideItem(item);
  }
  if (window) window->SetTitleString(forTransaction ? kTransactionTitle : kReminderTitle);
  auto bound = [this](int16_t item, int32_t low, int32_t high) {
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(item))) field->SetNumBounds(low, high);
  };
  // Each bounded field holds a number inside its bounds before it can be entered or left.
  SetLong(kMonths, 1);
  bound(kMonths, 1, kMostMonths);
  SetLong(kNumber, 1);
  bound(kNumber, 1, kMostDays);
  SetLong(kTimes, 1);
  bound(kTimes, 1, kMostTimes);
}

void CRecurSetup::Before(CObject* data) {
  LoadRec();
  auto* message = dynamic_cast<CMessage*>(record);
  if (message && message->IsNew() && ShortOfSpace()) {
    // Nothing new can be stored: the window only shows.
    platform::Beep();
    readOnly = 1;
  }
  // Starts from a blank value, so a window without a message shows the defaults below and nothing
  // is left from a record shown before.
  recurrence = tRecurrenceRec{};
  if (message) {
    message->RDescription(recurrence);
    recurrence.startDate = message->RStartDate();
    recurrence.endDate = message->REndDate();
  }
  // A blank schedule holds 0 here, which the fields do not take as their bounds start at 1; it
  // becomes day 1 of every 1 month.
  if (recurrence.N == 0) recurrence.N = 1;
  if (recurrence.Day == 0) recurrence.Day = 1;

  SetLong(kNumber, recurrence.Day);
  SetLong(kMonths, recurrence.N);
  SetCheck(kMonthly, recurrence.NMonthly != 0);
  SetItemEnable(kMonths, recurrence.NMonthly != 0);
  // A count of 0 (no count kept) shows as the least the field takes.
  SetLong(kTimes, recurrence.X ? recurrence.X : 1);
  ShowStart(recurrence.startDate);
  SetDate(kEndDate, int32_t(recurrence.endDate));
  // Forever wins over a count, and an end date is what remains when neither flag is set.
  // ShowEnding stores the choice back by the same rule.
  SetRadio(recurrence.Forever ? kForever : recurrence.XTimes ? kXTimes : kUntil);
  SelectMenuItem(kDayPopup, recurrence.NDaily ? kPlainDay : ItemOfWeekday(recurrence.DayOfWeek));
  SetRadio(recurrence.LastDay ? kLast : kNumbered);
  ShowSuffix();
  SetCheck(kAvoidWeekends, recurrence.AvoidWeekends != 0);
  SetRadio(recurrence.Once ? kOnce : kRepeating);
  Str255 text = {0};
  if (message) message->RMessage(text);
  SetFieldString(kMessage, PToStd(text));
  SetCheck(kReverse, forTransaction && message && message->RReverse());
  // Has to follow the pop-up and the monthly box, since the upper bound is worked out from both.
  BoundNumber();
  // 0 stands for no item touched: it enables and disables the items to suit what was loaded. It
  // reads the items back into recurrence, so all of them must be filled by now.
  HandleItem(0);
  CRForm::Before(data);
  ValidityCheck();
}

void CRecurSetup::ValidityCheck() {
  CForm::ValidityCheck();
  // A schedule without a start would never fall due.
  if (recurrence.startDate == 0) valid = 0;
  if (forTransaction) {
    SetItemEnable(kOK, valid);
    ChangeDefaultButton(kOK);
  } else {
    ButtonHighlighting(kPrevious, kNext, kOK);
  }
}

void CRecurSetup::ItemHit(int16_t item) {
  CRForm::ItemHit(item);
  switch (item) {
    // The buttons return early, so that pressing one neither marks the record as changed nor
    // touches the window after it may have closed.
    case kOK: OKRecord(); return;  // the window may be gone
    case kPrevious: PreviousRecord(); return;
    case kNext: NextRecord(); return;
    case kPreview: OpenPreview(); return;
    default: break;
  }
  changed = 1;
  // HandleItem goes first because ValidityCheck looks at the start date it may have just changed.
  HandleItem(item);
  ValidityCheck();
}

void CRecurSetup::HandleItem(int16_t item) {
  // Every day or every other one cannot step off a weekend without meeting the last.
  if (!IsSet(kMonthly) && GetLong(kNumber) <= 2) {
    SetCheck(kAvoidWeekends, false);
    recurrence.AvoidWeekends = 0;
  }
  switch (item) {
    case 0:
    case kRepeating:
    case kOnce:
      ShowRepeating();
      TakeAvoidWeekends();
      break;
    case kNumber:
      ShowSuffix();
      // Day is stored before MatchStart, which looks for a start date that fits the recurrence as
      // it stands. TakeAvoidWeekends comes last because it reads the start field MatchStart has
      // filled.
      recurrence.Day = uint8_t(GetLong(kNumber));
      MatchStart();
      TakeAvoidWeekends();
      break;
    case kMonths: recurrence.N = uint8_t(GetLong(kMonths)); break;
    case kEndDate: recurrence.endDate = tDate(GetDate(kEndDate)); break;
    case kTimes: recurrence.X = uint8_t(GetLong(kTimes)); break;
    case kOnceDate:
      recurrence.startDate = tDate(GetDate(kOnceDate));
      // The one-time date and the start of a repeating schedule are one value shown in two fields;
      // each copies itself to the other, so switching between the two modes keeps the date.
      SetDate(kStart, int32_t(recurrence.startDate));
      break;
    case kStart:
      recurrence.startDate = tDate(GetDate(kStart));
      SetDate(kOnceDate, int32_t(recurrence.startDate));
      TakeAvoidWeekends();
      break;
    case kNumbered:
    case kLast:
      recurrence.LastDay = IsSet(kLast) ? 1 : 0;
      if (recurrence.LastDay) {
        DisableItem(kNumber);
        DisableItem(kSuffix);
        // The last day is the last day of a month, so this choice turns the monthly box on and
        // brings its count along.
        SetCheck(kMonthly, true);
        EnableItem(kMonths);
        EnableItem(kMonthsLabel);
        recurrence.NMonthly = 1;
        GoToField(kMonths);
      } else {
        EnableItem(kNumber);
        EnableItem(kSuffix);
        GoToField(kNumber);
      }
      break;
    case kMonthly:
      if (IsSet(kMonthly)) {
        EnableItem(kMonths);
        EnableItem(kMonthsLabel);
        GoToField(kMonths);
        recurrence.NMonthly = 1;
      } else {
        DisableItem(kMonths);
        DisableItem(kMonthsLabel);
        recurrence.NMonthly = 0;
        // Without months there is no last day, so the choice goes back to the numbered day.
        // Setting the radio button does not update the recurrence here, hence the call, which goes
        // one level deep as that case does not call back.
        SetRadio(kNumbered);
        HandleItem(kNumbered);
      }
      break;
    case kUntil:
    case kXTimes:
    case kForever:
      ShowEnding();
      if (IsSet(kUntil)) GoToField(kEndDate);
      if (IsSet(kXTimes)) GoToField(kTimes);
      break;
    case kDayPopup:
      TakeDayPopup();
      MatchStart();
      TakeAvoidWeekends();
      break;
    case kAvoidWeekends: TakeAvoidWeekends(); break;
    default: break;
  }
}

void CRecurSetup::BoundNumber() {
  const int16_t choice = SelectedMenuItem(kDayPopup);
  const bool weekday = choice >= kMonday && choice <= kSunday;
  // The bound follows what the number means: 1 to 3 for a weekday of the month, 1 to 31 for a day
  // of the month, 1 to 127 for a count of days. The weekday test comes first, so it wins even when
  // the monthly box is set.
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(kNumber)))
    field->SetNumBounds(1, weekday ? kMostOrdinal : IsSet(kMonthly) ? kMostMonthDay : kMostDays);
}

void CRecurSetup::ShowRepeating() {
  const bool repeating = IsSet(kRepeating);
  recurrence.Once = repeating ? 0 : 1;
  const int16_t patternItems[] = {kPatternLabel, kNumbered, kLast, kDayPopup, kMonthly, kStartLabel, kStart,
                                  kUntil, kForever, kXTimes, kEndsLabel, kPreview};
  // Switches the whole pattern at once; the lines below then correct the items that also depend on
  // a radio button or box. Moved above this loop, the settings of shared items would be
  // overwritten.
  for (int16_t item : patternItems) SetItemEnable(item, repeating);
  // The numbered day goes with its radio button, the month count with its box.
  SetItemEnable(kNumber, repeating && !IsSet(kLast));
  SetItemEnable(kSuffix, repeating && !IsSet(kLast));
  SetItemEnable(kMonths, repeating && IsSet(kMonthly));
  SetItemEnable(kMonthsLabel, repeating && IsSet(kMonthly));
  SetItemEnable(kAvoidWeekends, repeating);
  SetItemEnable(kOnceDate, !repeating);
  SetItemEnable(kOnceLabel, !repeating);
  // Only a one-time copy can be the reversal of its template (an accrual reversed).
  if (forTransaction) SetItemEnable(kReverse, !repeating);
  if (repeating) {
    // The loop enabled the three ending buttons but not their fields; this enables the date or the
    // count according to the button that is set.
    ShowEnding();
  } else {
    for (int16_t item : {kEndDate, kTimes, kTimesLabel}) DisableItem(item);
    GoToField(kOnceDate);
  }
}

void CRecurSetup::ShowEnding() {
  const bool until = IsSet(kUntil), times = IsSet(kXTimes);
  SetItemEnable(kEndDate, until);
  SetItemEnable(kTimes, times);
  SetItemEnable(kTimesLabel, times);
  // Both flags at 0 mean the schedule runs until its end date, so no third flag is kept.
  recurrence.XTimes = times ? 1 : 0;
  recurrence.Forever = IsSet(kForever) ? 1 : 0;
  // Taken only while the count is in use; otherwise X keeps its earlier value. The field's bound
  // of 255 is what keeps the narrowing from losing anything.
  if (times) recurrence.X = uint8_t(GetLong(kTimes));
}

void CRecurSetup::TakeDayPopup() {
  const int16_t choice = SelectedMenuItem(kDayPopup);
  const bool weekday = choice >= kMonday && choice <= kSunday;
  // A weekday is the first, second or third of its kind in a month.
  if (weekday && GetLong(kNumber) >= 4) SetLong(kNumber, 1);
  ShowSuffix();
  BoundNumber();
  // Read after the correction above, so that Day and the field agree.
  recurrence.Day = uint8_t(GetLong(kNumber));
  // Wednesday, item 5, is stored as 4. A plain day is stored as 0 with NDaily set, and Before
  // looks at NDaily first when it shows the schedule again.
  recurrence.DayOfWeek = weekday ? WeekdayOfItem(choice) : 0;
  recurrence.NDaily = weekday ? 0 : 1;
  if (weekday) {
    // A weekday is counted within a month, so the monthly box goes on with it. Choosing a plain
    // day again leaves the box as it is.
    SetCheck(kMonthly, true);
    EnableItem(kMonths);
    EnableItem(kMonthsLabel);
    recurrence.NMonthly = 1;
  }
}

void CRecurSetup::ShowSuffix() { SetFieldString(kSuffix, OrdinalSuffix(GetLong(kNumber))); }

void CRecurSetup::MatchStart() {
  // Works from the date in the start field and the pattern in recurrence, so callers store a
  // changed Day or DayOfWeek first. The result replaces the user's date in both date fields.
  const tDate matched = NearestMatch(recurrence, tDate(GetDate(kStart)));
  recurrence.startDate = matched;
  ShowStart(matched);
}

void CRecurSetup::ShowStart(tDate start) {
  SetDate(kStart, int32_t(start));
  SetDate(kOnceDate, int32_t(start));
}

void CRecurSetup::TakeAvoidWeekends() {
  recurrence.AvoidWeekends = IsSet(kAvoidWeekends) ? 1 : 0;
  // A one-time copy shows neither the shifted start nor the warning, so what a repeating schedule
  // left there is removed. The flag itself is stored in either mode.
  if (!IsSet(kRepeating)) {
    SetFieldString(kActualStart, "");
    HideItem(kPastWarning);
    return;
  }
  const tDate start = tDate(GetDate(kStart));
  const tDate actual = recurrence.AvoidWeekends ? BringForward(start) : start;
  // Shown only when avoiding the weekend really moves the date; otherwise the text is emptied so
  // that an old one does not stay.
  SetFieldString(kActualStart, actual != start ? "Actual Start: " + DateText(kLongDateForm, actual) : "");
  // A date the short form shows and reads back alike, and one before today.
  Str255 shown;
  NumberFormatter().FmtDtoP(kShortDateForm, actual, shown);
  // An empty date gives no warning. Nor does one the short form cannot carry, for instance when
  // its year would read back as another, since the user would be warned about a date other than
  // the one shown.
  const bool past = actual != 0 && NumberFormatter().PtoD(shown) == actual && actual < CurrentDate();
  SetItemVisibility(kPastWarning, past);
}

void CRecurSetup::OpenPreview() {
  // A number still being typed has not reached recurrence yet; finishing it first lets the preview
  // list the schedule the user sees.
  FinishPendingTyping();
  auto* preview = new CRecurPreview;
  // The preview gets its own value before it opens, because its Setup already works out the dates
  // from it.
  preview->recurrence = recurrence;
  ModalForm(preview, CRecurPreview::kForm, nullptr, this);
}

void CRecurSetup::After() {
  auto* message = dynamic_cast<CMessage*>(record);
  if (message) {
    message->WDescription(recurrence);
    message->WStartDate(recurrence.startDate);
    message->WEndDate(recurrence.endDate);
    // Stores the start moved by the same BringForward that TakeAvoidWeekends uses for the actual
    // start, while StartDate keeps the date as entered.
    message->WNextDate(recurrence.AvoidWeekends ? BringForward(recurrence.startDate) : recurrence.startDate);
    Str255 text;
    StdToP(GetFieldString(kMessage), text);
    // The text is cut to what a Pascal string can hold, at most 255 bytes, which can split a UTF-8
    // character; the broken end is removed before it is stored.
    UTF8TruncatePartialPstr(text);
    message->WMessage(text);
    message->WReverse(forTransaction && IsSet(kReverse));
    // Ties the message to its transaction by the number IForm took from the global; a reminder's
    // reference is left alone.
    if (forTransaction) message->WReference(trnSeq);
    // Asked before the write, since it picks the kind of database transaction and is needed again
    // afterwards to decide on the notice.
    const bool added = message->IsNew();
    {
      // The inner block ends this database transaction right after the write, so the notice about
      // a new record goes out once it is closed.
      StSessionTransaction operation(added ? kNewMessageKind : kChangedMessageKind);
      message->Write();
    }
    if (added && selection) NotifyRecordAdded(selection->RecordNumber(), record);
  }
  changed = 0;
  CForm::After();
  SendClosingMessage();
}

// ---- CRecurPreview ----

void CRecurPreview::Setup(CObject* data) {
  CForm::Setup(data);
  auto* lines = new CStringList;
  lines->IStringList();
  Str255 text;
  // The dates come from the posting side's own routine, so the window holds no second set of rules
  // for them.
  const tRecurrencePreview preview = PreviewDates(recurrence);
  for (tDate date : preview.dates) {
    NumberFormatter().FmtDtoP(kLongDateForm, date, text);
    lines->AddString(text);
  }
  // The list of dates was cut short: an empty line and a closing line show that the schedule goes
  // on.
  if (preview.more) {
    text[0] = 0;
    lines->AddString(text);
    StdToP("ad nauseam...", text);
    lines->AddString(text);
  }
  auto* pane = new CStringListPane;
  pane->IStringListPane(GetScrollPane(kList), this, 0, lines, kList);
  InstallNewListPane(kList, pane);
}

void InstallRecurrenceWindow() {
  // Lets the window be made from its class number. The preview is not registered here, as
  // OpenPreview creates it directly.
  RegisterClassMaker(CRecurSetup::kClass, [] { return static_cast<CObject*>(new CRecurSetup); });
}
