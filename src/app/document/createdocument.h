// A new document made with the user: the document is made and opened, its set-up asked for
// in the set-up window, and, once accepted, given its accounts, opening balances and the
// periods up to today, and saved. The windows belong to later subsystems and are reached
// through gCreateDocumentHooks; without a set-up window the command is not offered.
#pragma once

#include <functional>
#include <string>

#include "foundation/core/dates.h"
#include "platform/mactypes.h"

struct CreateDocumentHooks {
  // The set-up window over the open new document, named; true when accepted.
  std::function<bool(const std::string& name)> runSetup;
  // The opening balances window, with the end date of the first open period.
  std::function<void(tDate firstPeriodEnd)> runOpeningBalances;
  std::function<void()> makeNavigator;
  std::function<void()> showWelcome;
};
extern CreateDocumentHooks gCreateDocumentHooks;

// Refusals of the interactive creation, beside the database's errors.
inline constexpr OSErr kNoSetupWindowErr = -30050;  // no set-up window to ask with
inline constexpr OSErr kSetupDeclinedErr = -30051;  // the user did not accept the set-up

// Whether a new document can be made with the user (a set-up window exists).
bool CanCreateDocumentInteractively();
// Makes, sets up and saves a new document at path with the user. A declined set-up leaves
// no file behind and no document open.
OSErr CreateDocumentInteractively(const std::string& path);
// The periods opened one at a time after the set-up: from the current period's end month
// toward today's, at most that many months, none when today is two years (one year, for
// other than twelve periods a year) or more past; a current period ending in a later month
// than today's opens one.
int OpenPeriodsUpToToday(tDate today);
