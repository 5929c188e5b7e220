// The start-up of an opened document: the local start-up (reminder messages, the offer of
// a new period, the recurring transactions due, the version stamp) and the client start-up
// (reports and scripts, the helper scripts' say on the login, the messages of the day).
// Services of later subsystems are reached through gStartupHooks; unset, they do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "model/document/perdata.h"
#include "platform/mactypes.h"

// Kinds of reminder messages made here.
inline constexpr int16_t kMemoMessage = 2;
inline constexpr int16_t kOverdueSalesMessage = 3;
inline constexpr int16_t kOverduePurchasesMessage = 4;
inline constexpr int16_t kStartupNotice = 5;
inline constexpr int16_t kExpiringDiscountMessage = 6;

struct StartupHooks {
  // Moves the reminders due by today on: at open only those shown on an earlier day
  // (onlyMarked), at a save or close all of them.
  std::function<void(tDate today, bool onlyMarked)> recalcMessages;
  std::function<void(const std::string& text, bool flag, int16_t kind)> makeImmediateMessage;
  // The outcome as PostRecurringMessage reads it.
  std::function<int32_t()> createRecurringTrans;
  std::function<void()> appVersionCheck;
  std::function<void(const char* event)> log;  // the audit log
  std::function<void()> buildReportsMenu;
  std::function<void()> loadScripts;
  // The helper scripts' answer to the login; unset: there are no helper scripts.
  std::function<bool()> userLoggedIn;
  std::function<void()> openNavigator;
  std::function<int32_t(tDate today)> messagesDueToday;
  std::function<bool()> modalFormUp;
  std::function<void()> showMessagesWindow;
  // The ledgers of a new account.
  std::function<void(ConstStringPtr account)> updateLedgers;
  std::function<void(tPeriod from, tPeriod to)> setLastReportingPeriod;
  // Attachment files that a deletion cut short by a crash left behind, once the document
  // holds what it kept.
  std::function<void()> removeLeftoverAttachments;
};
extern StartupHooks gStartupHooks;

// Days ahead the expiring-discount reminder looks: 5 on a Thursday or Friday, else 3.
int16_t ExpiryDays(tDate today);
// The report of creating recurring transactions; empty for an outcome of 0. A negative
// outcome is minus (created * 1024 + not created).
std::string RecurringMessageText(int32_t outcome);
void PostRecurringMessage(int32_t outcome);
// "Call " and the names of the memos due, cut short with " and N others" once past 60
// characters; empty without names.
std::string MemoCallText(const std::vector<std::string>& names);
// The names' sequence numbers of the memos whose recall date is set and due by today.
std::vector<uint32_t> RecalledNameSequences(tDate today);

// When the open document was last saved (or opened), for the idle tasks' save reminders
// and the daily save: ticks, the date-time, and the ticks of the first change since (0 for
// none).
extern uint32_t gLastSave;
extern uint32_t gLastSaveWarning;
extern uint32_t gFirstChangeTime;
extern tDate gLastSaveTime;
// The document was just saved or opened: the times start again.
void NoteDocumentSaved();
// The record changes the last open's messages of the day made (one new record each), and
// how many such messages it made: a close that changed nothing else moves them on again
// (rewrites and deletes each), leaving the document as the file holds it.
uint64_t OpenMessageChanges();
uint64_t OpenMessagesMade();
// The session reference a save stamps on the document: the date-time plus the ticks, never
// 0 and never the previous stamp, since a journal of the previous one counts as applied.
uint32_t NextSaveStamp(uint32_t previous);

// The memo, overdue-invoice and expiring-discount reminder messages of today.
void MakeInvoiceMessages(tDate today);
// The receivables and payables control accounts, made anew ("ACCREC", "ACCPAY", the last
// letter raised while the code is taken), and every name pointed at them.
void CreateARAPAccounts();
// Opens a period automatically for a document of a document server; documents here are
// local, so it does nothing.
void AutoOpenPeriod();

enum class PeriodOffer { kNone, kAsk, kCannotOpen, kBehind };
// What the start-up does about a current period that ended before today.
PeriodOffer NewPeriodOffer(tDate lastDay, tDate today, bool offer, bool userMayChange, bool canOpen);

struct LocalStartup {
  bool readOnly = false;
  bool restored = false;  // its journal was replayed
  bool rollback = false;  // reopened after a rollback, its kept operations replayed
  int16_t kind = 4;       // the document kind as the file held it
  // The transactions' next sequence number before any replay: the number series continue
  // after what the replayed transactions used.
  uint32_t sequenceAtOpen = 0;
};
// The local start-up of the document just opened. After a replay the document is saved:
// noErr, or the save's error (the document and journal then stay as they were).
OSErr LocalFileStartup(const LocalStartup& how);
// The client start-up, after LocalFileStartup (whose folders it builds the reports menu
// from); false when the helper scripts refused the login ("login aborted by
// script"), which ends the opening.
bool ClientStartup(bool loadScripts);
// Opens the reminder messages window when messages are due today.
void DoMessagesOfTheDay(bool quiet);
