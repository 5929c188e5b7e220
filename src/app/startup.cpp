// The opened document's start-up. Reminder messages and the offer of a new period are for
// documents that may be changed; a read-only one only has its marker set.
#include "app/startup.h"

#include <cstdio>

#include "app/globals.h"
#include "foundation/alerts.h"
#include "foundation/log.h"
#include "foundation/waitcursor.h"
#include "model/periodops.h"
#include "model/periods.h"
#include "parser/intrinsics/textfns.h"

// Runs the steps that follow the opening of a document, most of them through hooks, where a null
// hook skips its step. LocalFileStartup handles messages, the period offer and recurring
// transactions; ClientStartup handles the menu, scripts, login check and navigator. Both set the
// open marker in section 1. The decisions sit in functions that only compute, NewPeriodOffer and
// RecurringMessageText, while OfferNewPeriod and PostRecurringMessage act on the answers. The
// period offer must precede the recurring transactions, because those falling in an unopened
// period are not created.
StartupHooks gStartupHooks;

namespace {

constexpr uint32_t kMarkerOffset = 8;       // section 1
constexpr uint32_t kOfferPeriodOffset = 70;  // section 4
constexpr tDate kOfferWindow = 3888000;     // 45 days
constexpr int16_t kCannotOpenPeriodMessage = 158;
constexpr int16_t kNewMessagesMessage = 46;
constexpr int16_t kMessagesSound = 130;
constexpr size_t kMemoTextLimit = 60;
// A negative outcome packs two counts as -(created * 1024 + left), so the number left must stay
// below 1024.
constexpr int32_t kRecurringBase = 1024;

std::string Words(int32_t n) {
  char text[256];
  NumToEnglish(n, 0, text, sizeof text, false, false, nullptr);
  return text;
}

void Post(const std::string& text, int16_t kind) {
  // Empty text posts nothing, which lets callers pass a message on without checking whether there
  // is one.
  if (!text.empty() && gStartupHooks.makeImmediateMessage) gStartupHooks.makeImmediateMessage(text, false, kind);
}

std::string PString(ConstStringPtr p) {
  return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

void OfferNewPeriod(tDate today) {
  tPeriod current = gPeriods.CurrentPeriod();
  // Without the hook the user counts as one who may make changes.
  bool userMayChange = gUserIsReadOnly == nullptr || !gUserIsReadOnly();
  PeriodOffer offer = NewPeriodOffer(gPeriods.REndDate(current), today, gGlobals.Byte(4, kOfferPeriodOffset) != 0,
                                     userMayChange, CanOpenNewPeriod());
  if (offer == PeriodOffer::kAsk) {
    Str255 name;
    gPeriods.LongName(tPeriod(current + 1), name);
    std::string detail = "Period to be opened: " + PString(name);
    if (_SimpleAlert("Today's date is after the last day in the current open period. Do you want to open a new period now?",
                     detail.c_str(), 3, nullptr, "Open New Period", "Don't Open Period", nullptr, 0) == 1)
      OpenPeriod(kOpenAskAtYearEnd);
  } else if (offer == PeriodOffer::kCannotOpen) {
    StdAlert(3, kCannotOpenPeriodMessage);
  } else if (offer == PeriodOffer::kBehind) {
    Post("The \"Current Open Period\" is behind the current date by more than a month. Use the Open/Close Period "
         "command if you need to open a new period.",
         kStartupNotice);
  }
}

}  // namespace

int16_t ExpiryDays(tDate today) {
  int16_t day = DayOfWeekOf(today);
  return day == 4 || day == 5 ? 5 : 3;
}

std::string RecurringMessageText(int32_t outcome) {
  if (outcome == 0) return {};
  if (outcome > 0) return Words(outcome) + " recurring transaction" + (outcome == 1 ? " was" : "s were") + " created.";
  // Widened before the sign changes, since the lowest int32_t has no positive counterpart. An
  // outcome of -2051 becomes 2051 = 2 * 1024 + 3: two created, three not.
  int64_t whole = -int64_t(outcome);
  int32_t created = int32_t(whole / kRecurringBase), left = int32_t(whole % kRecurringBase);
  const char* fall = left > 1 ? "they fall" : "it falls";
  if (created > 0)
    return Words(created) + " recurring transaction" + (created < 2 ? " was" : "s were") + " created and " +
           Words(left) + " " + (left > 1 ? "were" : "was") + " not because the period " + fall + " in is not yet open";
  return Words(left) + " recurring transaction" + (left < 2 ? " was" : "s were") + " not created because the period " +
         fall + " in is not yet open";
}

void PostRecurringMessage(int32_t outcome) {
  Post(RecurringMessageText(outcome), kStartupNotice);
}

std::string MemoCallText(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // The length is checked before a name is added, so the text can pass the limit by one name.
    // The last name is always written out, so the count is at least 2: with five names and the
    // limit passed after two, the text ends " and 3 others".
    if (text.size() > kMemoTextLimit && i + 1 < names.size()) {
      char others[48];
      std::snprintf(others, sizeof others, " and %d others", int(names.size() - i));
      text += others;
      break;
    }
    text += text.empty() ? "Call " : ", ";
    text += names[i];
  }
  return text;
}

PeriodOffer NewPeriodOffer(tDate lastDay, tDate today, bool offer, bool userMayChange, bool canOpen) {
  // Leaving here when the period reaches today or later also keeps the subtraction below from
  // going under zero.
  if (lastDay >= today || !offer) return PeriodOffer::kNone;
  // Dates count seconds. A gap of 40 days is 3456000 and asks, or reports that no period can be
  // opened; exactly 45 days is already kBehind. A user who may not make changes gets kBehind
  // however short the gap.
  if (today - lastDay < kOfferWindow && userMayChange) return canOpen ? PeriodOffer::kAsk : PeriodOffer::kCannotOpen;
  return PeriodOffer::kBehind;
}

// The year names and tax rates were read as the model bound itself to the document.
void LocalFileStartup(bool readOnly, bool restored, bool rollback) {
  if (readOnly) return;
  tDate today = CurrentDate();
  if (gStartupHooks.recalcMessages) gStartupHooks.recalcMessages(today);
  OfferNewPeriod(today);
  gGlobals.SetLong(1, kMarkerOffset, kMarkerOpen);
  int32_t outcome = 0;
  // A restored or rolled back document creates no recurring transactions; outcome stays 0 and the
  // next line posts nothing.
  if (!restored && !rollback && gStartupHooks.createRecurringTrans) outcome = gStartupHooks.createRecurringTrans();
  PostRecurringMessage(outcome);
  // When both flags are set, the entry is the one for the rollback.
  if ((restored || rollback) && gStartupHooks.log) gStartupHooks.log(rollback ? "roll" : "sess");
  if (gStartupHooks.appVersionCheck) gStartupHooks.appVersionCheck();
}

bool ClientStartup(bool loadScripts) {
  gGlobals.SetLong(1, kMarkerOffset, kMarkerOpen);
  if (gStartupHooks.buildReportsMenu) gStartupHooks.buildReportsMenu();
  if (loadScripts) {
    if (gStartupHooks.loadScripts) gStartupHooks.loadScripts();
    // Checked after the scripts because they can end the login. The caller then gets false before
    // the navigator opens, with the marker already set; without the hook the user counts as logged
    // in.
    if (gStartupHooks.userLoggedIn && !gStartupHooks.userLoggedIn()) {
      ConsoleOutput("[ERROR] login aborted by script");
      return false;
    }
  }
  if (gStartupHooks.openNavigator) gStartupHooks.openNavigator();
  DoMessagesOfTheDay(false);
  return true;
}

void DoMessagesOfTheDay(bool quiet) {
  if (!gStartupHooks.messagesDueToday || gStartupHooks.messagesDueToday(CurrentDate()) == 0) return;
  // The messages window is not opened over a modal form; an alert takes its place unless quiet is
  // set. Without the hook no form is taken to be up.
  if (!gStartupHooks.modalFormUp || !gStartupHooks.modalFormUp()) {
    if (gStartupHooks.showMessagesWindow) gStartupHooks.showMessagesWindow();
  } else if (!quiet) {
    StdAlert(4, kNewMessagesMessage);
  }
  // The sound goes with either notice and depends only on quiet and the program's silent setting.
  if (!quiet && !gGlobals.app.silent) PlayResource(kMessagesSound);
}
