// Saving copies and clones of the open document. A copy writes every readable record again
// into a new file, so the copy is compacted; a verbatim copy takes the working file's bytes
// as they are once the document is flushed; a clone keeps the setup (accounts, names,
// products, tax codes, lists, logins) with no transactions, zero balances and budgets, and
// new periods from a day the user gives. The open document stays open and unchanged.
//
// Each new file is made whole under a private name beside its place and takes the name only
// once complete: a stop or a failure leaves any file of that name as it was, and no file that
// was not made is remembered among the recent documents.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/dates.h"
#include "platform/mactypes.h"

class CFileSpec;

// The Open Recent list belongs to the window layer; with no hook a new file is not listed.
struct CopyHooks {
  void (*rememberRecent)(const std::string& path) = nullptr;
};
extern CopyHooks gCopyHooks;

// The three ways, as the dialog's radio buttons number them.
enum class CopyKind : int16_t { kCopy = 3, kVerbatim = 6, kClone = 13 };

// Writes a copy of the open document at spec: noErr, kCopyStoppedErr when the user stopped
// it, or the error (shown to the user). Records that could not be read are left out and
// counted; the user is told how many at the end.
OSErr SaveACopyAs(CFileSpec* spec, bool unused = false);
// Copies the working file's bytes to spec with the creator and type, after writing the open
// document out as cleanly closed. A failure to write the open document shows alert 45 and
// writes nothing.
OSErr SaveAVerbatimCopyAs(CFileSpec* spec, OSType creator, OSType type);
// Writes a clone at spec whose periods begin after firstDay and run up to today. True when
// the clone was written or the user stopped it, false on an error (shown).
bool SaveACloneAs(CFileSpec* spec, tDate firstDay, tDate today);

// Records left out of the last copy or clone because they could not be read.
int32_t RecordsLeftOutOfLastCopy();

// The clone's first day the dialog offers: the end of the period before the first period of
// the current financial year.
tDate DefaultCloneStartDate();

// What the Save a Copy dialog (form 3001) was left with when accepted.
struct SaveACopyChoice {
  CopyKind kind = CopyKind::kCopy;
  tDate cloneStart = 0;
};
inline constexpr int16_t kSaveACopyForm = 3001;
// Runs the dialog; false when cancelled.
bool AskSaveACopy(SaveACopyChoice& choice);
// The Save a Copy command: the dialog, then the save panel of the way chosen, then the copy.
void DoSaveACopy();
