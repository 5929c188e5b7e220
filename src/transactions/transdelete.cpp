// Deleting transactions. Each transaction goes with its recurrence messages or not at all,
// inside the one database transaction of the whole deletion; attachments are files outside
// the document, so they go only once that database transaction has ended: a crash before
// then brings the transactions back with their files still there.
#include "transactions/transdelete.h"

#include <vector>

#include "app/document/sessionstate.h"
#include "app/shell/appcommands.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/alerts.h"
#include "foundation/imagefiles.h"
#include "foundation/xdatafile.h"
#include "lists/windows/filelist.h"
#include "model/servicerecords.h"
#include "model/transaction.h"
#include "schema/schema.h"

void (*gDeleteTransactionsPoint)(const char* where) = nullptr;

namespace {

constexpr int16_t kDeletePrivilege = 108;
constexpr tDBTransaction kDeleteKind = 32;
constexpr int16_t kDeleteMessage = 50;

void Point(const char* where) {
  if (gDeleteTransactionsPoint) gDeleteTransactionsPoint(where);
}

bool MayDelete() {
  return gAppCommandHooks.allowed ? gAppCommandHooks.allowed(kDeletePrivilege, false)
                                  : Allowed(kDeletePrivilege, false);
}

// The recurrence messages of the transaction; false when one could not be deleted.
bool DeleteMessagesOf(int32_t sequence) {
  CSelection* messages = CSelection::New(kMessageFile, "recurrence");
  messages->AllRecords();
  messages->Search(kSearchNarrow, CMessage::kRef, kRelEqual, sequence);
  const bool deleted = messages->TryDeleteSelection();
  messages->Dispose();
  return deleted;
}

enum class tWalk : uint8_t { kDone, kStopped, kInterrupted };

// Deletes the doomed transactions one at a time, each whole or not at all; the sequence
// numbers of those with attachments are noted.
tWalk DeleteEach(CSelection* doomed, std::vector<int32_t>* withFiles) {
  ProgressScope progress(kDeleteMessage, doomed->RecordsInSelection(), true);
  auto* trans = new CTransaction;
  trans->IRecord(doomed);
  tWalk walk = tWalk::kDone;
  while (doomed->RecordsInSelection() > 0) {
    doomed->FirstRecord();
    trans->Read();
    // Posted or deposited on meanwhile: it stays.
    if (trans->ReadError() != noErr || !trans->IsDeletable()) {
      doomed->RemoveCurrentRecordFromSelection();
      continue;
    }
    const int32_t sequence = int32_t(doomed->SequenceNumber());
    const bool hasFile = (trans->RFlags() & fTrans_HasScan) != 0;
    StAbortableTransaction one(kDeleteKind);
    bool deleted = true;
    if (trans->RRecurring()) {
      deleted = DeleteMessagesOf(sequence);
      Point("messages");
    }
    if (deleted) deleted = doomed->TryDeleteRecord();
    if (!deleted) {
      one.Abort();
      walk = tWalk::kInterrupted;
      break;
    }
    one.Commit();
    Point("deleted");
    if (hasFile) withFiles->push_back(sequence);
    if (progress.Step()) {
      walk = tWalk::kStopped;
      break;
    }
  }
  trans->Dispose();
  return walk;
}

}  // namespace

bool DeleteTransactions(CSelection* highlighted, int16_t mode) {
  if (!MayDelete()) {
    SimpleAlert("Privileged operation", "You do not have privileges for deleting transactions/orders.");
    return false;
  }
  if (!highlighted || highlighted->FileNum() != kTransactionFile) return false;
  auto* doomed = static_cast<CSelection*>(highlighted->Copy());
  const int32_t asked = doomed->RecordsInSelection();
  RemoveOpenRecordsFromSelection(doomed);
  if (!HaveGodMode()) {
    auto* probe = new CTransaction;
    probe->IRecord(nullptr);
    doomed->SearchGeneral(probe, nullptr, "*deletable");
    probe->Dispose();
  }
  const int32_t deletable = doomed->RecordsInSelection();
  if (!ConfirmDelete(mode, asked - deletable, deletable)) {
    doomed->Dispose();
    return false;
  }
  // Each write loses a key walk's place: walk the table order instead.
  doomed->Tabularise();
  std::vector<int32_t> withFiles;
  tWalk walk;
  {
    StSessionTransaction deletion(kDeleteKind);
    walk = DeleteEach(doomed, &withFiles);
  }
  Point("ended");
  doomed->Dispose();
  for (int32_t sequence : withFiles) {
    RemoveTransactionImageFileForSeq(sequence);
    Point("file");
  }
  if (walk == tWalk::kInterrupted)
    SimpleAlert("Deletion interrupted",
                "A transaction was in use by another user and could not be deleted at this time. Please try "
                "again later.");
  return true;
}
