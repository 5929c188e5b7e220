// Copies and clones of the open document, and the Save a Copy dialog.
//
// Copy and clone carry records the same way: each readable record of the open document goes
// into the new file's table with its own sequence number and last-modified time, so record
// identities are kept, and the table's sequence counter becomes the largest number written
// (at least 1). A record that cannot be read is left out whole rather than written half.
// Nothing written to the new file reaches the session journal: the journal is set aside for
// the length of the work. A clone's periods are set up on a globals record of its own, with
// the model's record services unbound so that opening its periods touches nothing of the
// open document; the document's own bindings are put back before the call returns.
#include "app/document/copies.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/document/docfile.h"
#include "app/document/documentplace.h"
#include "app/document/globals.h"
#include "app/document/newdocument.h"
#include "app/document/sessionstate.h"
#include "database/btree.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/superblock.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/bytes/bloblist.h"
#include "foundation/core/error.h"
#include "foundation/core/fail.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "framework/forms/form.h"
#include "framework/forms/modal.h"
#include "model/ledgers/accounts.h"
#include "model/document/documentservices.h"
#include "model/ledgers/periodmenus.h"
#include "model/ledgers/periods.h"
#include "model/ledgers/taxtable.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "schema/schema.h"

CopyHooks gCopyHooks;

namespace {

constexpr int16_t kSavingACopyMessage = 6;  // "Saving a Copy…"
constexpr int16_t kCopiesWriteFailedMessage = 45;
constexpr uint32_t kCopiesMarkerOffset = 8;  // section 1
constexpr OSType kCopyCreator = MakeFourCC("QSAP");
// The new database's cache: twice the records' size, within bounds a copy can afford.
constexpr uint64_t kLargestCopyCache = 64u << 20;
// The tables a clone keeps, in the order they are carried.
constexpr int16_t kCloneTables[] = {kAccountFile, kLedgerFile,   kGeneralFile,  kDepartmentFile,
                                    kLinkFile,    kTaxRateFile,  kNameFile,     kProductFile,
                                    kBuildFile,   kAutoSplitFile, kListsFile,   kLoginFile,
                                    kFilterFile,  kOffLedgerFile};

int32_t gLeftOut = 0;

// ---- The new file under a private name ------------------------------------------------------

// A private file beside the target that becomes the target only when committed; otherwise
// it is removed and the target stays as it was.
class PrivateFile {
 public:
  explicit PrivateFile(const std::string& target) : target_(target) {
    folder_ = std::filesystem::path(target).parent_path().string();
    std::string pattern = folder_ + "/.qs-copy-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
      error_ = platform::OSErrFromErrno(errno, true);
      return;
    }
    close(fd);
    path_ = pattern;
  }
  ~PrivateFile() {
    if (!committed_ && !path_.empty()) unlink(path_.c_str());
  }
  PrivateFile(const PrivateFile&) = delete;
  PrivateFile& operator=(const PrivateFile&) = delete;

  OSErr Error() const { return error_; }
  const std::string& Path() const { return path_; }
  CFileSpec Spec() const {
    CFileSpec spec;
    spec.Specify(path_.c_str());
    return spec;
  }

  // Synced, renamed over the target and the folder synced: the new file is whole or absent.
  OSErr Commit() {
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return platform::OSErrFromErrno(errno, true);
    int synced = fsync(fd);
    int saved = errno;
    close(fd);
    if (synced != 0) return platform::OSErrFromErrno(saved, true);
    if (std::rename(path_.c_str(), target_.c_str()) != 0) return platform::OSErrFromErrno(errno, true);
    committed_ = true;
    return FlushFolder(folder_);
  }

 private:
  std::string target_;
  std::string folder_;
  std::string path_;
  OSErr error_ = noErr;
  bool committed_ = false;
};

// ---- Things set aside for the length of a copy ----------------------------------------------

// The session journal: nothing written to the new file is journalled.
class JournalAside {
 public:
  JournalAside() : session_(gSession) { gSession = nullptr; }
  ~JournalAside() { gSession = session_; }
  JournalAside(const JournalAside&) = delete;
  JournalAside& operator=(const JournalAside&) = delete;

 private:
  CSession* session_;
};

// The open-state marker of the globals in memory, back as it was at the end.
class MarkerKept {
 public:
  MarkerKept() : marker_(gGlobals.Long(1, kCopiesMarkerOffset)) {}
  ~MarkerKept() { gGlobals.SetLong(1, kCopiesMarkerOffset, marker_); }
  MarkerKept(const MarkerKept&) = delete;
  MarkerKept& operator=(const MarkerKept&) = delete;

 private:
  int32_t marker_;
};

// ---- Carrying records -----------------------------------------------------------------------

struct tFieldBytes {
  uint16_t at;  // in a record image without its header
  uint16_t length;
};

int16_t FieldNumber(int16_t table, const char* name) {
  Str255 text;
  StdToP(name, text);
  int16_t field = FindFieldNum(table, text);
  if (field < 0) QS_FAIL("missing field");
  return field;
}

tFieldBytes FieldBytes(int16_t table, int16_t field) {
  const tFieldSchema& schema = gSchema8.tables[table].fields[field];
  return {uint16_t(schema.offset - kRecordHeaderSize), schema.length};
}

// The fields from first to last (by name, in schema order) of an image.
struct tFieldRun {
  int16_t table;
  int16_t first;
  int16_t last;
  tFieldRun(int16_t t, const char* from, const char* to)
      : table(t), first(FieldNumber(t, from)), last(FieldNumber(t, to)) {}
  void Zero(unsigned char* image) const {
    for (int16_t n = first; n <= last; ++n) {
      tFieldBytes field = FieldBytes(table, n);
      std::memset(image + field.at, 0, field.length);
    }
  }
};

// What a clone changes in a record before it is written; the schema's fields are found once.
struct CloneChanges {
  tFieldRun bankNumber{kAccountFile, "BankAccountNumber", "BankAccountNumber"};
  tFieldRun balances{kLedgerFile, "BalanceLast91", "Balance"};
  tFieldRun budgets{kLedgerFile, "BudgetALast29", "BudgetBNext18"};
  tFieldRun received{kTaxRateFile, "GSTReceived", "NetReceived"};
  tFieldRun paid{kTaxRateFile, "GSTPaid", "NetPaid"};
  tFieldRun pstReceived{kTaxRateFile, "PSTReceived", "PSTPaid"};
  tFieldRun owing{kNameFile, "D90Plus", "CCurrent"};
  tFieldRun stock{kProductFile, "StockOnHand", "StockValue"};
  tFieldRun rateHistory{kOffLedgerFile, "Balance91", "Balance01"};
  tFieldRun offBudgets{kOffLedgerFile, "Budget29", "BudgetNext18"};
  int16_t kind = FieldNumber(kOffLedgerFile, "Kind");
  int16_t currentRate = FieldNumber(kOffLedgerFile, "Balance00");

  // False leaves the record out.
  bool Apply(int16_t table, unsigned char* image) const {
    switch (table) {
      case kAccountFile:
        bankNumber.Zero(image);
        break;
      case kLedgerFile:
        balances.Zero(image);
        budgets.Zero(image);
        break;
      case kGeneralFile: {
        // The year names are written afresh for the clone's periods.
        tFieldBytes code = FieldBytes(kGeneralFile, CGeneral::kCode);
        if (image[code.at] > 0 && image[code.at + 1] == CGeneral::kYearPrefix) return false;
        break;
      }
      case kTaxRateFile:
        received.Zero(image);
        paid.Zero(image);
        pstReceived.Zero(image);
        break;
      case kNameFile:
        owing.Zero(image);
        break;
      case kProductFile:
        stock.Zero(image);
        break;
      case kOffLedgerFile: {
        offBudgets.Zero(image);
        tFieldBytes kindBytes = FieldBytes(kOffLedgerFile, kind);
        const unsigned char* k = image + kindBytes.at;
        if (k[0] == 3 && std::memcmp(k + 1, "CUR", 3) == 0) {
          // A currency's history is its current rate.
          tFieldBytes rate = FieldBytes(kOffLedgerFile, currentRate);
          for (int16_t n = rateHistory.first; n <= rateHistory.last; ++n)
            std::memcpy(image + FieldBytes(kOffLedgerFile, n).at, image + rate.at, rate.length);
        } else {
          rateHistory.Zero(image);
        }
        break;
      }
      default:
        break;
    }
    return true;
  }
};

enum class Carried { kDone, kStopped, kFailed };

// Carries every record of one table of the open document into the new file.
Carried CarryTable(int16_t table, CFileSys* to, ProgressScope& progress, const CloneChanges* changes,
                   OSErr& error) {
  CLFile* out = to->File(table);
  if (out == nullptr) QS_FAIL("copy: no table");
  CSelection* from = CSelection::New(table, "");
  from->AllRecords();
  std::vector<unsigned char> image(size_t(from->BufferSize()));
  uint32_t largest = 0;
  Carried result = Carried::kDone;
  for (from->FirstRecord(); !from->EndSelection(); from->NextRecord()) {
    from->LoadRecord(image.data());
    if (from->LastReadError() != noErr) {
      ++gLeftOut;
      ConsoleOutput("[ERROR] failed on file %d, record %d", int(table), int(from->RecordNumber()));
    } else if (changes == nullptr || changes->Apply(table, image.data())) {
      const uint32_t sequence = from->SequenceNumber();
      const uint32_t time = from->LastModifiedDate();
      out->Seek(0);
      OSErr written = out->Write(image.data(), kWriteAllocate, time != 0, time, sequence);
      if (written == noErr) {
        largest = std::max(largest, sequence);
      } else if (written == kDuplicateKeyErr) {
        // A second record of a unique code: a damaged document; the first one stands.
        ++gLeftOut;
        ConsoleOutput("[ERROR] failed on file %d, record %d (duplicate key)", int(table),
                      int(from->RecordNumber()));
      } else {
        error = written;
        result = Carried::kFailed;
        break;
      }
    }
    if (progress.Step()) {
      result = Carried::kStopped;
      break;
    }
  }
  from->Dispose();
  to->SuperBlock()->GetFileHdr(table)->SetSeqNum(std::max<uint32_t>(largest, 1));
  return result;
}

uint32_t RecordCount(int16_t table) {
  CLFile* file = gIFS->File(table);
  return file != nullptr ? file->FileSize() : 0;
}

// The new database over the private file, created and open; null with the error.
CFileSys* NewDatabase(const PrivateFile& file, uint64_t cacheHint, OSErr& error) {
  auto* fs = new CFileSys;
  fs->IFileSys(&gSchema8, true, uint32_t(std::clamp<uint64_t>(cacheHint, kMinCacheBytes, kLargestCopyCache)));
  error = fs->Error();
  CFileSpec spec = file.Spec();
  if (error == noErr) error = fs->New(&spec);
  if (error == noErr) {
    fs->Open(true);
    error = fs->Error();
  }
  if (error != noErr) {
    fs->Dispose();
    return nullptr;
  }
  return fs;
}

// The open document's settings blobs become the new file's blob list.
void CarrySettingsBlobs(CFileSys* to) {
  CXDataFile* settings = SharedSettingsBlobStorage();
  CBlockFile* file = to->BlockFile();
  if (settings == nullptr || settings->blobList == nullptr || file->blobList == nullptr) return;
  Handle flat = settings->blobList->FlattenToHandle(gFileType);
  if (flat == nullptr) {
    ConsoleOutput("[ERROR] the document's settings could not be copied");
    return;
  }
  if (file->blobList->UnflattenFromHandle(flat) != noErr)
    ConsoleOutput("[ERROR] the document's settings could not be copied");
  DisposeHandle(flat);
}

// A copy never takes the open document's own place: its file is held behind the working copy.
OSErr RefuseOpenDocument(const std::string& target) {
  CXDataFile* document = gBackup != nullptr ? gBackup : gDataFile;
  if (document == nullptr || !platform::SameItem(target, document->GetNativePathString())) return noErr;
  ConsoleOutput("[ERROR] a copy cannot replace the open document %s", target.c_str());
  SimpleAlert("The copy cannot replace the open document",
              "Please give the copy another name, or save it in another folder.", 2);
  return dupFNErr;
}

// The working copy on disk says again that it is open, as it did before a verbatim copy
// wrote it out as closed, so that a crash from here is recovered as before.
void ReopenWorkingCopy() {
  gGlobals.SetLong(1, kCopiesMarkerOffset, kMarkerOpening);
  gGlobals.WriteDocGlobals(gIFS);
  gIFS->Flush();
}

// The year names and tax rates held in memory reach the open document first.
void WriteDocumentState() {
  if (gIFS->IsReadOnly()) return;
  gPeriods.WriteYearNames();
  if (gTaxTab != nullptr) gTaxTab->WriteTaxRates();
}

void TellLeftOut() {
  if (gLeftOut == 0) return;
  char text[256];
  std::snprintf(text, sizeof text,
                "%d record%s of the document could not be read and %s left out of the new file. "
                "The Console log names them.",
                int(gLeftOut), gLeftOut == 1 ? "" : "s", gLeftOut == 1 ? "was" : "were");
  SimpleAlert("Some records were left out", text, 2);
}

void Remember(const std::string& path) {
  if (gCopyHooks.rememberRecent) gCopyHooks.rememberRecent(path);
}

// Ends the new database: after a stop or an error nothing more is written; otherwise the
// settings blobs go in and it is closed, a failed close being the copy's failure.
OSErr EndDatabase(CFileSys* fs, OSErr error, bool stopped) {
  if (stopped || error != noErr) {
    fs->Close(false);
  } else {
    CarrySettingsBlobs(fs);
    error = fs->Close(true);
    if (error == noErr) error = fs->Error();
  }
  fs->Dispose();
  return error;
}

// The outcome of a copy or clone told to the user, and the file committed or dropped.
OSErr Finish(PrivateFile& file, const std::string& target, OSErr error, bool stopped, OSType type,
             OSType creator) {
  if (stopped) {
    ConsoleOutput("the copy was stopped: %s was not written", target.c_str());
    return kCopyStoppedErr;
  }
  if (error == noErr) {
    platform::SetTypeAndCreator(file.Path(), type, creator);
    error = file.Commit();
  }
  if (error != noErr) {
    ConsoleOutput("[ERROR] the copy %s could not be written (%d)", target.c_str(), int(error));
    CError::CheckOSError(error);
    return error;
  }
  ConsoleOutput("saved a copy: %s", target.c_str());
  TellLeftOut();
  Remember(target);
  return noErr;
}


// ---- The clone's globals and periods --------------------------------------------------------

// Sections 1 to 6 and the application data of the open document; no company details, and
// periods that keep only the number of periods in a year. The journal series, the tax cycle
// and the counters start again, and the document gets a new UUID when it is next read.
std::unique_ptr<CGlobal> CloneGlobals() {
  gGlobals.ModelToSections();
  auto clone = std::make_unique<CGlobal>();
  std::memcpy(clone->Stored(), gGlobals.Stored(), kGlobalsAreaBytes);
  clone->app = gGlobals.app;
  clone->Periods()->PeriodsPerYear = gGlobals.Periods()->PeriodsPerYear;
  clone->SetLong(1, 0, 1);
  clone->SetLong(1, 4, 1);
  clone->SetLong(1, 20, 0);
  clone->SetShort(2, 10, 1);
  clone->SetText(6, gtext::kDocumentUUID, "");
  clone->SectionsToModel();
  return clone;
}

// The clone's periods set up as a new document's, on its own periods block; its year names.
// Opening periods reaches records only through the model's services, which are unbound
// meanwhile, so nothing of the open document changes.
std::vector<std::string> ClonePeriods(CGlobal& clone, tDate firstDay, tDate today) {
  BindDocumentServices(nullptr);
  gPeriods.IPeriods(clone.Periods());
  PeriodsInit(firstDay, today);
  std::vector<std::string> names;
  for (int16_t year = 0; year < gPeriods.NumYears(); ++year) {
    Str255 name;
    gPeriods.YearName(year, name);
    names.push_back(PToStd(name));
  }
  clone.SectionsToModel();
  BindDocumentServices(gIFS, gGlobals.Periods());
  RefreshPeriodPopups();
  return names;
}

// One General record of prefix 'Y' per year, numbered from 0, named as the year.
OSErr WriteYearNamesInto(CFileSys* fs, const std::vector<std::string>& names) {
  CLFile* out = fs->File(kGeneralFile);
  auto* record = new CGeneral;
  record->IGeneral(nullptr, CGeneral::kYearPrefix);
  OSErr error = noErr;
  for (size_t year = 0; year < names.size() && error == noErr; ++year) {
    record->New();
    Str15 empty = {0};
    record->WCode(empty);
    Str255 name;
    StdToP(names[year], name);
    record->WDescription(name);
    record->WLong(int32_t(year));
    out->Seek(0);
    error = out->Write(record->ImageBuffer(), kWriteAllocate, false, 0, 0);
  }
  record->Dispose();
  return error;
}

}  // namespace

// ---- Copy -------------------------------------------------------------------------------------

int32_t RecordsLeftOutOfLastCopy() {
  return gLeftOut;
}

OSErr SaveACopyAs(CFileSpec* spec, bool) {
  if (gIFS == nullptr || !gIFS->IsOpen()) return fnfErr;
  gLeftOut = 0;
  const std::string target = spec->GetNativePathString();
  if (OSErr refused = RefuseOpenDocument(target)) return refused;
  DocumentPlaceClaim place(target);
  if (OSErr refused = place.Refusal("the copy")) return refused;
  uint64_t records = 0;
  uint64_t bytes = 0;
  for (int16_t table = 0; table < gIFS->NumTables(); ++table) {
    uint32_t count = RecordCount(table);
    records += count;
    if (CLFile* file = gIFS->File(table)) bytes += uint64_t(count) * uint32_t(file->RecordLength());
  }

  // A copy keeps the creator the database gives every document it makes.
  auto finish = [&](PrivateFile& file, OSErr error, bool stopped) {
    return Finish(file, target, error, stopped, gFileType, gSignature);
  };
  PrivateFile file(target);
  if (file.Error() != noErr) return finish(file, file.Error(), false);
  WriteDocumentState();
  OSErr error = noErr;
  CFileSys* fs = NewDatabase(file, 2 * bytes, error);
  if (fs == nullptr) return finish(file, error, false);

  bool stopped = false;
  {
    JournalAside journal;
    MarkerKept marker;
    {
      ProgressScope progress(kSavingACopyMessage, int32_t(std::min<uint64_t>(records, INT32_MAX)), true);
      for (int16_t table = 0; table < gIFS->NumTables() && error == noErr && !stopped; ++table) {
        if (gSchema8.tables[table].fieldCount == 0) continue;
        Carried carried = CarryTable(table, fs, progress, nullptr, error);
        stopped = carried == Carried::kStopped;
      }
    }
    if (error == noErr && !stopped) {
      gGlobals.ModelToSections();
      gGlobals.SetLong(1, kCopiesMarkerOffset, kMarkerClosed);
      error = gGlobals.WriteDocGlobals(fs);
    }
  }
  return finish(file, EndDatabase(fs, error, stopped), stopped);
}

// ---- Verbatim copy --------------------------------------------------------------------------

OSErr SaveAVerbatimCopyAs(CFileSpec* spec, OSType creator, OSType type) {
  if (gIFS == nullptr || !gIFS->IsOpen() || gDataFile == nullptr) return fnfErr;
  gLeftOut = 0;
  const std::string target = spec->GetNativePathString();
  if (OSErr refused = RefuseOpenDocument(target)) return refused;
  DocumentPlaceClaim place(target);
  if (OSErr refused = place.Refusal("the copy")) return refused;
  const bool readOnly = gIFS->IsReadOnly();
  MarkerKept marker;
  OSErr error = noErr;
  if (!readOnly) {
    WriteDocumentState();
    error = gIFS->Flush();
    if (error == noErr) {
      // The bytes copied describe a cleanly closed document.
      gGlobals.ModelToSections();
      gGlobals.SetLong(1, kCopiesMarkerOffset, kMarkerClosed);
      error = gGlobals.WriteDocGlobals(gIFS);
      if (error == noErr) error = gIFS->VClose();
    }
  }
  if (error != noErr) {
    ReopenWorkingCopy();
    ConsoleOutput("[ERROR] the document could not be written before a copy (%d)", int(error));
    StdAlert(2, kCopiesWriteFailedMessage);
    return error;
  }

  PrivateFile file(target);
  error = file.Error();
  if (error == noErr) {
    CFileSpec tempSpec = file.Spec();
    auto* copy = new CXDataFile;
    copy->IDataFile();
    copy->Specify(&tempSpec);
    error = copy->Open(fsRdWrPerm);
    if (error == noErr) {
      error = gDataFile->CopyFork(copy, kSavingACopyMessage, false);
      OSErr closed = copy->Close();
      if (error == noErr) error = closed;
    }
    copy->Dispose();
  }
  if (!readOnly) ReopenWorkingCopy();
  return Finish(file, target, error == kCopyStoppedErr ? OSErr(noErr) : error, error == kCopyStoppedErr, type,
                creator);
}

// ---- Clone ----------------------------------------------------------------------------------

bool SaveACloneAs(CFileSpec* spec, tDate firstDay, tDate today) {
  if (gIFS == nullptr || !gIFS->IsOpen()) return false;
  gLeftOut = 0;
  const std::string target = spec->GetNativePathString();
  if (RefuseOpenDocument(target) != noErr) return false;
  DocumentPlaceClaim place(target);
  if (place.Refusal("the clone") != noErr) return false;
  auto finish = [&](PrivateFile& file, OSErr error, bool stopped) {
    OSErr result = Finish(file, target, error, stopped, gFileType, kCopyCreator);
    return result == noErr || result == kCopyStoppedErr;
  };
  uint64_t records = 0;
  for (int16_t table : kCloneTables) records += RecordCount(table);

  PrivateFile file(target);
  if (file.Error() != noErr) return finish(file, file.Error(), false);
  WriteDocumentState();
  OSErr error = noErr;
  CFileSys* fs = NewDatabase(file, 0, error);
  if (fs == nullptr) return finish(file, error, false);

  std::unique_ptr<CGlobal> clone = CloneGlobals();
  bool stopped = false;
  {
    JournalAside journal;
    const std::vector<std::string> yearNames = ClonePeriods(*clone, firstDay, today);
    ProgressScope progress(kSavingACopyMessage, int32_t(std::min<uint64_t>(records, INT32_MAX)), true);
    error = clone->WriteDocGlobals(fs);
    const CloneChanges changes;
    for (int16_t table : kCloneTables) {
      if (error != noErr || stopped) break;
      stopped = CarryTable(table, fs, progress, &changes, error) == Carried::kStopped;
      if (table == kGeneralFile && error == noErr && !stopped) error = WriteYearNamesInto(fs, yearNames);
    }
    if (error == noErr && !stopped) {
      clone->SetLong(1, kCopiesMarkerOffset, kMarkerClosed);
      error = clone->WriteDocGlobals(fs);
    }
  }
  return finish(file, EndDatabase(fs, error, stopped), stopped);
}

// ---- The dialog -----------------------------------------------------------------------------

tDate DefaultCloneStartDate() {
  tPeriod first = CPeriods::FirstPerOfYear(gPeriods.CurrentPeriod());
  tPeriod before = gPeriods.Offset(first, -1);
  return before != 0 ? gPeriods.REndDate(before) : 0;
}

namespace {

constexpr int16_t kCopyButton = 3;
constexpr int16_t kVerbatimButton = 6;
constexpr int16_t kCloneButton = 13;
constexpr int16_t kCloneDateCaption = 15;
constexpr int16_t kCloneDate = 16;

struct ChoiceRecord : CObject {
  SaveACopyChoice* choice = nullptr;
};

class CSaveACopy : public CForm {
 public:
  void Before(CObject* data) override {
    record_ = static_cast<ChoiceRecord*>(data);
    SetRadio(kCopyButton);
    DisableItem(kCloneDateCaption);
    DisableItem(kCloneDate);
    SetDate(kCloneDate, int32_t(DefaultCloneStartDate()));
    if (DocumentIsRemote()) {
      DisableItem(kCloneButton);
      DisableItem(kVerbatimButton);
    }
    CForm::Before(data);
  }
  void ItemHit(int16_t item) override {
    CForm::ItemHit(item);
    const bool clone = IsSet(kCloneButton);
    SetItemEnable(kCloneDateCaption, clone);
    SetItemEnable(kCloneDate, clone);
  }
  void After() override {
    if (record_ != nullptr && record_->choice != nullptr) {
      SaveACopyChoice& choice = *record_->choice;
      choice.kind = IsSet(kCloneButton)      ? CopyKind::kClone
                    : IsSet(kVerbatimButton) ? CopyKind::kVerbatim
                                             : CopyKind::kCopy;
      choice.cloneStart = tDate(GetDate(kCloneDate));
    }
    CForm::After();
  }

 private:
  ChoiceRecord* record_ = nullptr;
};

// The document's name without its extension, shortened in the middle, with the suffix.
void DefaultName(const char* suffix, StringPtr out) {
  Str255 name;
  GetCurrentDocumentName(name, true);
  std::string text = PToStd(name);
  size_t dot = text.rfind('.');
  if (dot != std::string::npos && dot > 0) text.resize(dot);
  StdToP(text, name);
  ShortenFileNameInMiddle(name, 240);
  StdToP(PToStd(name) + suffix, out);
}

bool AskWhere(const char* prompt, const char* suffix, bool inDocuments, CFileSpec& spec) {
  if (inDocuments) GotoNamedFolder(kDocumentsFolder);
  Str255 promptText, name;
  StdToP(prompt, promptText);
  DefaultName(suffix, name);
  return spec.AskSave(promptText, name, gFileType);
}

}  // namespace

bool AskSaveACopy(SaveACopyChoice& choice) {
  ChoiceRecord record;
  record.choice = &choice;
  return ModalForm(new CSaveACopy, kSaveACopyForm, &record, nullptr);
}

void DoSaveACopy() {
  if (gIFS == nullptr) return;
  SaveACopyChoice choice;
  if (!AskSaveACopy(choice)) return;
  CFileSpec spec;
  switch (choice.kind) {
    case CopyKind::kCopy:
      if (AskWhere("Please name the new copy", " copy", false, spec)) SaveACopyAs(&spec);
      break;
    case CopyKind::kVerbatim:
      if (AskWhere("Please name the new copy", " copy", true, spec))
        SaveAVerbatimCopyAs(&spec, kCopyCreator, gFileType);
      break;
    case CopyKind::kClone:
      if (AskWhere("Please name the new document", " clone", true, spec))
        SaveACloneAs(&spec, choice.cloneStart, CurrentDate());
      break;
  }
}
