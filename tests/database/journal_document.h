// A small stand-in for the application shell's document handling, shared by the journal
// tests and the crash helper program: a document opened through a working copy, its session
// journal begun, restored or rolled back, saved by replacing the document whole, and closed;
// a deterministic script of operations on records and journalled globals; and a snapshot of
// what a document holds, to compare a restored document with one that was never interrupted.
//
// The globals the model keeps in the document's application area: the session reference
// number at 0 and the one journalled area at 8.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "database/btree.h"
#include "database/filesys.h"
#include "database/journal.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "schema/schema.h"

namespace qs_test {

// Called at every point of the model where a crash is worth trying; the helper ends itself
// at the one it was asked for.
inline void (*gCrashPoint)(const std::string& where) = nullptr;
inline void CrashPoint(const std::string& where) {
  if (gCrashPoint) gCrashPoint(where);
}

inline constexpr int16_t kScriptTables[] = {kAccountFile, kNameFile};
inline constexpr uint32_t kRefNumAt = 0;
inline constexpr uint32_t kAreaAt = 8;
inline constexpr int16_t kAreaSize = 256;

// A record's fields from 4 on, made from its number and version: indexed values unique by
// number, the rest varying with the version.
inline std::vector<unsigned char> ScriptRecordFields(int16_t t, uint32_t n, uint32_t version) {
  const tFileSchema& table = gSchema8.tables[t];
  uint32_t length = 0;
  for (int16_t f = 0; f < table.fieldCount; ++f) length += table.fields[f].length;
  std::vector<unsigned char> fields(length - kRecordHeaderSize, 0);
  std::mt19937 random(n * 1000 + version);
  for (int16_t f = 4; f < table.fieldCount; ++f) {
    const tFieldSchema& field = table.fields[f];
    if (field.name[0] > 0 && field.name[1] == '#') continue;
    bool indexed = field.flags & kFieldIndexed;
    unsigned char* at = fields.data() + field.offset - kRecordHeaderSize;
    uint32_t value = indexed ? n + 1 : uint32_t(random() % 100000);
    if (field.type == kLong) {
      std::memcpy(at, &value, 4);
    } else if (field.type == kString) {
      std::string text = (indexed ? "K" : "v") + std::to_string(value);
      // Past five digits a key is "J" and base 36, so it still fits and stays unique.
      if (indexed && value > 99999) {
        text = "J";
        for (uint32_t rest = value; rest != 0; rest /= 36) text.insert(1, 1, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[rest % 36]);
      }
      size_t room = std::min<size_t>(field.length, 256) - 1;
      if (text.size() > room) text.resize(room);
      at[0] = uint8_t(text.size());
      std::memcpy(at + 1, text.data(), text.size());
    }
  }
  return fields;
}

class JournalDocument {
 public:
  static JournalDocument* current;

  explicit JournalDocument(std::string folderPath) : folder(std::move(folderPath)) {
    current = this;
    ischema(gSchema8);
    gDocLocation.Specify(DocumentPath().c_str());
    gSessionShell = SessionShellHooks();
    gSessionShell.sessionRefNum = [] { return current->refNum; };
    gSessionShell.recoveryOption = [] { return true; };
    gSessionShell.hasDocumentFile = [] { return true; };
    gSessionShell.prepareSave = [] { current->PrepareSave(); };
    gSessionShell.replaceDocument = [] { return current->ReplaceDocument(); };
    gSessionShell.doRollback = [] { current->DoRollback(); };
    gSessionShell.finishSave = [] { CrashPoint(current->SavePoint("ended")); };
  }
  ~JournalDocument() {
    Close();
    gSessionShell = SessionShellHooks();
    current = nullptr;
  }

  std::string DocumentPath() const { return folder + "/Books.qsd"; }
  std::string WorkingPath() const { return folder + "/.Books.qsd.work"; }

  // A new, empty document as last saved.
  bool Create() {
    CFileSys* made = MakeFileSys();
    CFileSpec spec;
    spec.Specify(DocumentPath().c_str());
    if (made->New(&spec) != noErr) return false;
    made->Open(true);
    bool good = made->Error() == noErr;
    refNum = 0x10000;
    std::memset(area, 0, sizeof area);
    good = good && WriteGlobals(made) == noErr && made->Close(true) == noErr;
    made->Dispose();
    return good;
  }

  // Opens the document as the shell does, looking for a journal of the last session first.
  // Answers the restore's result, or -1 when the document could not be opened.
  int16_t Open(bool interactive = false) {
    std::error_code ignored;
    std::filesystem::copy_file(DocumentPath(), WorkingPath(), std::filesystem::copy_options::overwrite_existing, ignored);
    if (ignored) return -1;
    fs = MakeFileSys();
    CFileSpec spec;
    spec.Specify(WorkingPath().c_str());
    fs->Specify(&spec);
    fs->Open(true);
    if (fs->Error() != noErr || fs->BlockFile()->CopyFork(nullptr, 0, true) != noErr) return -1;
    fs->CalculateFreeSlots();
    if (fs->ReadAppl(&refNum, kRefNumAt, 4) != noErr || fs->ReadAppl(area, kAreaAt, kAreaSize) != noErr) return -1;
    MakeSession();
    int16_t result = interactive ? gSession->SessionRestore() : gSession->DoServerAutoRestore();
    if (result == kRestoreReplayed) {
      SessionRestoreSave();
    } else if (result == kRestoreFailed) {
      Close();
      return Open(interactive) == -1 ? -1 : kRestoreFailed;
    } else if (result == kRestoreNothing) {
      gSession->SessionBegin();
    }
    return result;
  }

  void Close() {
    if (gSession) gSession->SessionEnd();
    if (gSession) gSession->Dispose();
    gSession = nullptr;
    if (fs) {
      fs->Close(false);
      fs->Dispose();
    }
    fs = nullptr;
    std::error_code ignored;
    std::filesystem::remove(WorkingPath(), ignored);
  }

  OSErr Save() { return SessionSaveDocument(); }

  // The process ended here: the journal kept as it was written, the working copy lost.
  void LeaveAsCrashed() {
    gSession->Close();
    gSession->Dispose();
    gSession = nullptr;
    fs->Dispose();
    fs = nullptr;
  }

  // Operation n of the script, one top-level transaction: a new record in each table, the
  // record of operation n - 1 changed, every third operation the record of n - 2 deleted,
  // and the journalled globals area changed.
  void Operation(int n, bool withGlobals = true) {
    StSessionTransaction operation(25);
    for (int16_t t : kScriptTables) {
      CLFile* table = fs->File(t);
      std::vector<unsigned char> fields = Fields(t, uint32_t(n), 0);
      table->Seek(0);
      if (table->Write(fields.data(), kWriteAllocate, false, 0, 0) != noErr) std::abort();
      addresses[t][n] = table->Address();
      CrashPoint("op:" + std::to_string(n) + ":first");
      if (n > 1 && addresses[t].count(n - 1)) {
        std::vector<unsigned char> changed = Fields(t, uint32_t(n - 1), uint32_t(n));
        table->Seek(addresses[t][n - 1]);
        if (table->Write(changed.data(), kWriteNormal, false, 0, 0) != noErr) std::abort();
      }
      if (n % 3 == 0 && addresses[t].count(n - 2)) {
        table->Seek(addresses[t][n - 2]);
        if (table->Deallocate() != noErr) std::abort();
        addresses[t].erase(n - 2);
      }
    }
    if (withGlobals) {
      area[n % kAreaSize] = uint8_t(n);
      CSession::WriteGlobals(0);
    }
    CrashPoint("op:" + std::to_string(n) + ":last");
  }

  // The script's first operations, each followed by its crash point, saving after every
  // saveEvery of them (0: never).
  void RunScript(int operations, int saveEvery) {
    for (int n = opsDone + 1; n <= operations; ++n) {
      Operation(n);
      opsDone = n;
      CrashPoint("op:" + std::to_string(n) + ":done");
      if (saveEvery > 0 && n % saveEvery == 0) {
        Save();
        CrashPoint(SavePoint("begun"));
      }
    }
  }

  // The records of the script's tables by address (header and fields), and the area.
  using Snapshot = std::map<std::pair<int16_t, uint32_t>, std::vector<unsigned char>>;
  Snapshot Take(bool withTimes) const {
    Snapshot shot;
    for (int16_t t : kScriptTables) {
      CLFile* table = fs->File(t);
      std::vector<unsigned char> fields(size_t(table->RecordLength()) - kRecordHeaderSize);
      // Every record any index holds, walked before any is read.
      std::set<tPRec> addresses;
      for (int16_t k = 0; k < gSchema8.tables[t].keyCount; ++k) {
        CKey* key = table->Key(k);
        tPRec address = 0;
        if (key == nullptr || key->First(&address) != noErr) continue;
        while (address != 0 && addresses.size() < 100000) {
          addresses.insert(address);
          if (key->Next(&address) != noErr) break;
        }
      }
      for (tPRec at : addresses) {
        // From the stored image, not the table's buffer of the record last written.
        table->Seek(0);
        table->Seek(at);
        if (table->Read(fields.data()) != noErr) {
          shot[{t, at}] = {};  // an index item without its record
          continue;
        }
        std::vector<unsigned char> bytes = fields;
        uint32_t header[2] = {table->SequenceNum(), withTimes ? table->LastModifiedDate() : 0};
        bytes.insert(bytes.begin(), reinterpret_cast<unsigned char*>(header), reinterpret_cast<unsigned char*>(header) + 8);
        shot[{t, at}] = bytes;
      }
    }
    shot[{-1, 0}] = std::vector<unsigned char>(area, area + kAreaSize);
    return shot;
  }

  // What differs between two snapshots, for failure messages; "" when they are equal.
  static std::string Differences(const Snapshot& got, const Snapshot& want) {
    std::string text;
    auto name = [](const std::pair<int16_t, uint32_t>& k) {
      return "(" + std::to_string(k.first) + ", " + std::to_string(k.second & ~kPackedAddressBit) + ")";
    };
    for (const auto& [k, v] : want) {
      auto found = got.find(k);
      if (found == got.end())
        text += " missing " + name(k);
      else if (found->second != v) {
        size_t i = 0;
        while (i < v.size() && i < found->second.size() && v[i] == found->second[i]) ++i;
        text += " differs " + name(k) + " at byte " + std::to_string(i);
      }
    }
    for (const auto& [k, v] : got)
      if (!want.count(k)) text += " extra " + name(k);
    return text;
  }

  std::string SavePoint(const char* stage) const { return "save:" + std::to_string(opsDone) + ":" + stage; }

  CFileSys* fs = nullptr;
  int opsDone = 0;  // the operations of the script completed, for naming crash points
  uint32_t refNum = 0;
  unsigned char area[kAreaSize] = {};
  std::map<int16_t, std::map<int, tPRec>> addresses;

 private:
  static CFileSys* MakeFileSys() {
    auto* made = new CFileSys;
    made->IFileSys(&gSchema8, true, kMinCacheBytes);
    return made;
  }

  void MakeSession() {
    auto* session = new CSession;
    session->ISession(fs);
    session->RegisterGlobalArea(kAreaSize, area);
    gSession = session;
  }

  OSErr WriteGlobals(CFileSys* to) {
    if (OSErr error = to->WriteAppl(&refNum, kRefNumAt, 4)) return error;
    return to->WriteAppl(area, kAreaAt, kAreaSize);
  }

  void PrepareSave() {
    refNum += 1;
    CrashPoint(SavePoint("prepared"));
    WriteGlobals(fs);
    fs->VClose();
  }

  // The document replaced whole: the working copy copied beside it, flushed, renamed over
  // it, and the folder flushed.
  OSErr ReplaceDocument() {
    std::string temp = folder + "/.Books.qsd.saving";
    std::error_code error;
    std::filesystem::copy_file(WorkingPath(), temp, std::filesystem::copy_options::overwrite_existing, error);
    if (error) return -34;
    int fd = ::open(temp.c_str(), O_RDWR);
    if (fd < 0 || ::fsync(fd) != 0) return -36;
    ::close(fd);
    CrashPoint(SavePoint("written"));
    if (std::rename(temp.c_str(), DocumentPath().c_str()) != 0) return -36;
    int dir = ::open(folder.c_str(), O_RDONLY);
    if (dir >= 0) ::fsync(dir), ::close(dir);
    CrashPoint(SavePoint("renamed"));
    return noErr;
  }

  void DoRollback() {
    CSession* kept = gRollbackSession;
    fs->Close(false);
    fs->Dispose();
    fs = nullptr;
    std::error_code ignored;
    std::filesystem::copy_file(DocumentPath(), WorkingPath(), std::filesystem::copy_options::overwrite_existing, ignored);
    fs = MakeFileSys();
    CFileSpec spec;
    spec.Specify(WorkingPath().c_str());
    fs->Specify(&spec);
    fs->Open(true);
    fs->BlockFile()->CopyFork(nullptr, 0, true);
    fs->CalculateFreeSlots();
    fs->ReadAppl(&refNum, kRefNumAt, 4);
    fs->ReadAppl(area, kAreaAt, kAreaSize);
    MakeSession();
    if (kept->SessionRollbackComplete(fs)) SessionRestoreSave();
  }

  std::vector<unsigned char> Fields(int16_t t, uint32_t n, uint32_t version) const {
    return ScriptRecordFields(t, n, version);
  }

  std::string folder;
};

inline JournalDocument* JournalDocument::current = nullptr;

}  // namespace qs_test
