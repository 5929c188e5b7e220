// Posting without windows: the unposted transactions a search selects, posted as the
// transactions list's Post posts them, for the command line and other processes' events.
#include <string>

#include "app/document/sessionstate.h"
#include "app/shell/appleevents.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "framework/forms/rform.h"
#include "model/transactions/transaction.h"
#include "parser/formulasearch.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"

namespace {

// A Pascal string: the length byte 1, then the letter itself.
constexpr unsigned char kPostedStatus[] = {1, 'P'};
constexpr int16_t kElectivePostingPrivilege = 72;

// Narrows a copy, so the caller's selection keeps its records; only the count is taken from the
// copy, which is then disposed of.
int32_t UnpostedIn(CSelection* selection) {
  CSelection* unposted = static_cast<CSelection*>(selection->Copy());
  unposted->Search(kSearchNarrow, kTransStatus, kRelNotEqual, kPostedStatus);
  const int32_t count = unposted->RecordsInSelection();
  unposted->Dispose();
  return count;
}

// Runs the search, drops what is already posted, posts the rest and counts again to learn the
// outcome. With nothing left to post it gives "0" and noErr.
OSErr PostSearched(const std::string& search, std::string* result, std::string* errorText) {
  if (DocIsReadOnly() || UserIsReadOnly()) {
    *errorText = "the document may not be changed: nothing was posted";
    return kAEActionFailedErr;
  }
  if (!Allowed(kElectivePostingPrivilege)) return kAEPrivilegeErr;
  auto* selection = dynamic_cast<CFilesystemSelection*>(CSelection::New(kTransactionFile, "post search"));
  if (selection == nullptr) return kAENoDocumentErr;
  auto* record = new CTransaction;
  record->IRecord(selection);
  selection->AllRecords();
  const bool read = SearchFormula(selection, record, search.c_str(), nullptr);
  record->Dispose();
  OSErr code = noErr;
  if (!read) {
    *errorText = "the search \"" + search + "\" is not a formula: nothing was posted";
    code = kAEEvaluationErr;
  } else {
    // Narrowed before counting, so that selected holds only what there is to post and can be
    // compared with the count afterwards.
    selection->Search(kSearchNarrow, kTransStatus, kRelNotEqual, kPostedStatus);
    const int32_t selected = selection->RecordsInSelection();
    // A single open transaction stops the whole batch, before anything is posted.
    if (selected > 0 && FindAlreadyOpen(selection)) {
      *errorText = "some of the transactions are open in a window: nothing was posted";
      code = kAEActionFailedErr;
    } else if (selected > 0) {
      PostTransactions(selection, 0, -1);
      // The outcome is read back from the statuses: with 5 selected and 2 still unposted, result
      // is "3" and the text begins "2 of 5 transactions were not posted". The code is then an
      // error although result reports 3 posted.
      const int32_t left = UnpostedIn(selection);
      *result = std::to_string(selected - left);
      if (left > 0) {
        *errorText = std::to_string(left) + " of " + std::to_string(selected) + " transaction" +
                     (selected == 1 ? " was" : "s were") + " not posted";
        for (const PostingReport& report : LastPostingMessages()) {
          std::string text = report.text;
          // Line breaks become spaces, so the joined messages stay on one line.
          for (char& c : text)
            if (c == '\n' || c == '\r') c = ' ';
          *errorText += "; " + text;
        }
        code = kAEActionFailedErr;
      }
    } else {
      *result = "0";
    }
  }
  selection->Dispose();
  return code;
}

}  // namespace

void InstallSearchPosting() { gAppleEventHooks.postSearched = PostSearched; }
