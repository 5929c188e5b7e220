// Shared steps of the contra and write-off commands.
#include "posting/corrections/settlement.h"

#include "app/shell/changenotify.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/exceptions.h"
#include "schema/schema.h"
#include "posting/engine/posting.h"

std::string PostingRefusalText(const std::string& fallback) {
  std::string text;
  // Messages without text are skipped, so a newline stands only between two texts: "A", "" and "B"
  // give "A\nB".
  for (const PostingReport& message : LastPostingMessages())
    if (!message.text.empty()) text += (text.empty() ? "" : "\n") + message.text;
  return text.empty() ? fallback : text;
}

void PostOrRefuse(CSelection* selection, const std::string& what) {
  // The throw skips whatever work is left and is caught in RunSettlement; a what of "Refund" falls
  // back to "Refund could not be posted."
  if (!PostTransactions(selection, 0, -1))
    throw SettlementRefusal{PostingRefusalText(what + " could not be posted.")};
}

void ShowSettlementRefusal(const char* title, const std::string& text) {
  SimpleAlert(title, text.c_str(), 2);
}

// work returns nothing: it stops the command by throwing, and a normal return leads to the commit.
bool RunSettlement(int16_t kind, const char* title, const std::function<void()>& work) {
  StAbortableTransaction operation(kind);
  // Kept or taken back whole: its records need no journal transaction each.
  StChangeRun run;
  std::string refusal;
  try {
    work();
    // Inside the try, so an exception from the commit itself is also caught below.
    operation.Commit();
  } catch (const SettlementRefusal& r) {
    refusal = r.text;
  } catch (const DieException& e) {
    refusal = e.what();
  } catch (const Exception& e) {
    refusal = e.what();
  }
  if (!refusal.empty()) {
    // Aborted before the alert, so the transaction isn't left open while the user reads it.
    operation.Abort();
    ShowSettlementRefusal(title, refusal);
    return false;
  }
  NotifyFilesChanged({kTransactionFile});
  return true;
}
