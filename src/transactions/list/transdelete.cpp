// Deleting transactions. Each transaction goes with its recurrence messages or not at all,
// inside the one database transaction of the whole deletion; attachments are files outside
// the document, so they go only once that database transaction has ended: a crash before
// then brings the transactions back with their files still there. The sequence numbers of
// the attachments to go are put in a list file in the pictures folder before the deletion
// ends, and the list removed once they have gone; a list left by a crash is finished at the
// document's next start-up, for the transactions that did go.
#include "transactions/list/transdelete.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/document/sessionstate.h"
#include "app/document/startup.h"
#include "app/shell/appcommands.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/files/imagefiles.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/files/xdatafile.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "lists/windows/filelist.h"
#include "model/business/servicerecords.h"
#include "platform/files.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"

void (*gDeleteTransactionsPoint)(const char* where) = nullptr;

namespace {

constexpr int16_t kDeletePrivilege = 108;
constexpr tDBTransaction kDeleteKind = 32;
constexpr int16_t kDeleteMessage = 50;

constexpr char kLeftoverPrefix[] = ".attachments-to-remove-";
constexpr size_t kLeftoverLimit = 1 << 20;  // bytes of a list read back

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

std::string PicturesFolder() {
  if (!gTransactionImagesFolderSpec.Good()) return {};
  CFileSpec folder;
  folder.Specify(&gTransactionImagesFolderSpec);
  return folder.GetNativePathString();
}

// The list of the attachments to remove, on disk before the deletion is: its path, or empty
// when there is nothing to list or it could not be written (logged; the files then go as
// before, only without a second chance after a crash).
std::string WriteLeftoverList(const std::vector<int32_t>& sequences) {
  const std::string folder = PicturesFolder();
  if (sequences.empty() || folder.empty()) return {};
  std::string path = folder + "/" + kLeftoverPrefix + "XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    ConsoleOutput("[ERROR] the list of attachments to remove could not be made in %s", folder.c_str());
    return {};
  }
  std::string text;
  for (int32_t sequence : sequences) text += std::to_string(sequence) + "\n";
  const bool written = platform::WriteAll(fd, text.data(), text.size()) && fsync(fd) == 0;
  close(fd);
  FlushFolder(folder);
  if (!written) {
    ConsoleOutput("[ERROR] the list of attachments to remove could not be written: %s", path.c_str());
    unlink(path.c_str());
    return {};
  }
  return path;
}

// The sequence numbers of a list, each a line of digits; anything else is passed over.
std::vector<int32_t> ReadLeftoverList(const std::string& path) {
  std::vector<int32_t> sequences;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return sequences;
  std::string text;
  char buffer[4096];
  ssize_t got;
  while (text.size() < kLeftoverLimit && (got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
  close(fd);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line.size() > 10 || line.find_first_not_of("0123456789") != std::string::npos) continue;
    const long long value = std::atoll(line.c_str());
    if (value > 0 && value <= INT32_MAX) sequences.push_back(int32_t(value));
  }
  return sequences;
}

bool TransactionExists(int32_t sequence) {
  CSelection* found = CSelection::New(kTransactionFile, "leftover");
  found->AllRecords();
  found->Search(kSearchNarrow, 1, kRelEqual, sequence);
  const bool exists = found->RecordsInSelection() > 0;
  found->Dispose();
  return exists;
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
  // The helper scripts may refuse the deletion once the user has agreed to it.
  if (gFormScriptHooks.allowDeleteRecords &&
      !gFormScriptHooks.allowDeleteRecords(PToStd(gSchema8.tables[kTransactionFile].name), doomed)) {
    doomed->Dispose();
    return false;
  }
  // Each write loses a key walk's place: walk the table order instead.
  doomed->Tabularise();
  std::vector<int32_t> withFiles;
  tWalk walk;
  std::string leftovers;
  {
    StSessionTransaction deletion(kDeleteKind);
    walk = DeleteEach(doomed, &withFiles);
    leftovers = WriteLeftoverList(withFiles);
  }
  Point("ended");
  doomed->Dispose();
  for (int32_t sequence : withFiles) {
    RemoveTransactionImageFileForSeq(sequence);
    Point("file");
  }
  if (!leftovers.empty()) unlink(leftovers.c_str());
  if (walk == tWalk::kInterrupted)
    SimpleAlert("Deletion interrupted",
                "A transaction was in use by another user and could not be deleted at this time. Please try "
                "again later.");
  return true;
}

void RemoveLeftoverAttachments() {
  const std::string folder = PicturesFolder();
  if (folder.empty()) return;
  std::vector<std::string> lists;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (std::string(entry->d_name).rfind(kLeftoverPrefix, 0) == 0) lists.push_back(folder + "/" + entry->d_name);
    closedir(dir);
  }
  for (const std::string& list : lists) {
    // A transaction the restore brought back keeps its attachment.
    for (int32_t sequence : ReadLeftoverList(list))
      if (!TransactionExists(sequence)) RemoveTransactionImageFileForSeq(sequence);
    unlink(list.c_str());
  }
}

void InstallTransactionDeletion() {
  gStartupHooks.removeLeftoverAttachments = RemoveLeftoverAttachments;
}
