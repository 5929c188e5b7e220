// Making and disposing the open document's file system object, session journal,
// selections and record objects.
#include "app/document/docfile.h"

#include "app/document/globals.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/fail.h"
#include "model/document/documentservices.h"
#include "model/records/record.h"
#include "model/records/recordqueries.h"
#include "schema/schema.h"

// Holds the open document's database objects in two arrays indexed by table number, with named
// references standing for the slots. MakeFileSystem has to run first, because MakeSelections fails
// without gIFS; it then builds the selections, the records on top of them and the starting
// sequence numbers. Teardown is split the same way: DisposeSelections empties both arrays,
// DisposeFileSystem ends the session and the file system. The session reaches the document globals
// through hooks installed here.
CXDataFile* gDataFile = nullptr;
CXDataFile* gBackup = nullptr;
uint32_t gTransactionsNextSeqAtInstantiation = 0;
uint32_t gNamesNextSeqAtInstantiation = 0;
uint32_t gJobsNextSeqAtInstantiation = 0;
uint32_t gJobSheetEntriesNextSeqAtInstantiation = 0;
uint32_t gProductsNextSeqAtInstantiation = 0;
uint32_t gUserNextSeqAtInstantiation = 0;

namespace {

constexpr uint32_t kDefaultCacheHint = 1000000;
constexpr int16_t kTableCount = 31;

// A null slot means not made, which MakeSelections tests before filling it. Slots 16 and 17 are in
// neither order list and stay null.
CSelection* gSelections[kTableCount] = {};
CRecord* gRecords[kTableCount] = {};

// Selections in the order they are made; the Log table's is the audit log's own.
constexpr int16_t kSelectionOrder[] = {0, 3, 2, 1, 8, 5, 15, 18, 12, 6, 20, 21, 13, 14, 11, 4, 9,
                                       10, 22, 23, 24, 30, 29, 19, 28, 7, 25, 26, 27};
// Record objects in the order they are made; the tables 19, 20 and 21 have none.
constexpr int16_t kRecordOrder[] = {0, 12, 2, 1, 8, 5, 6, 9, 10, 13, 15, 3, 4, 11, 18, 14, 22,
                                    28, 23, 7, 24, 30, 29, 25, 26, 27};

// Packs the model's values into the section bytes registered with the session, so that the journal
// takes current values; the argument is not used.
void GlobalsToJournal(int16_t) {
  gGlobals.ModelToSections();
}

// The reverse way: once a replay has changed the section bytes, the model's values are taken from
// them again.
void GlobalsReplayed() {
  gGlobals.SectionsToModel();
}

uint32_t SessionRefNum() {
  return uint32_t(gGlobals.Long(1, 28));
}

bool DocFileRecoveryOption() {
  return gGlobals.app.useSessionFile;
}

bool HasDocumentFile() {
  return gBackup != nullptr;
}

}  // namespace

// Each name is bound to its array slot, not to an object, so it follows the slot from null to made
// and back without being set itself.
CSelection*& gAccounts = gSelections[0];
CSelection*& gLedgers = gSelections[1];
CSelection*& gGenerals = gSelections[2];
CSelection*& gDepartments = gSelections[3];
CSelection*& gLinks = gSelections[4];
CSelection*& gTransactions = gSelections[5];
CSelection*& gDetails = gSelections[6];
CSelection*& gTaxRates = gSelections[8];
CSelection*& gMessages = gSelections[9];
CSelection*& gNames = gSelections[10];
CSelection*& gPayments = gSelections[11];
CSelection*& gPeople = gSelections[12];
CSelection*& gProducts = gSelections[13];
CSelection*& gSerials = gSelections[14];
CSelection*& gJobs = gSelections[15];
CSelection*& gJobSheetEntries = gSelections[18];
CSelection*& gBankRecs = gSelections[19];
CSelection*& gAssets = gSelections[20];
CSelection*& gAssetCats = gSelections[21];
CSelection*& gSplits = gSelections[22];
CSelection*& gContacts = gSelections[23];
CSelection*& gUser = gSelections[24];
CSelection*& gOffLedgers = gSelections[25];
CSelection*& gFilters = gSelections[26];
CSelection*& gStickies = gSelections[27];
CSelection*& gLists = gSelections[28];
CSelection*& gLogin = gSelections[29];
CSelection*& gUser2 = gSelections[30];
CRecord*& gAccRec = gRecords[0];
CRecord*& gLdgrRec = gRecords[1];
CRecord*& gGenRec = gRecords[2];
CRecord*& gDeptRec = gRecords[3];
CRecord*& gLinkRec = gRecords[4];
CRecord*& gTransRec = gRecords[5];
CRecord*& gDetRec = gRecords[6];
CRecord*& gTaxRate = gRecords[8];
CRecord*& gMsgRec = gRecords[9];
CRecord*& gNameRec = gRecords[10];
CRecord*& gPayRec = gRecords[11];
CRecord*& gPersonRec = gRecords[12];
CRecord*& gProdRec = gRecords[13];
CRecord*& gSerialRec = gRecords[14];
CRecord*& gJobRec = gRecords[15];
CRecord*& gJobEntry = gRecords[18];
CRecord*& gSplitRec = gRecords[22];
CRecord*& gContact = gRecords[23];
CRecord*& gUserRec = gRecords[24];
CRecord*& gOffLedgerRec = gRecords[25];
CRecord*& gFilterRec = gRecords[26];
CRecord*& gStickyRec = gRecords[27];
CRecord*& gListRec = gRecords[28];
CRecord*& gLoginRec = gRecords[29];
CRecord*& gUser2Rec = gRecords[30];
CRecord*& gLogRec = gRecords[7];

void MakeFileSystem(uint32_t fileLength) {
  auto* fs = new CFileSys;
  fs->IFileSys(&gSchema8, true, fileLength == 0 ? kDefaultCacheHint : fileLength);
  auto* session = new CSession;
  session->ISession(fs);
  gIFS = fs;
  gSession = session;
  unsigned char* stored = gGlobals.Stored();
  // The size is passed as a signed 16-bit number, so a registered area has to stay within 32,767
  // bytes.
  session->RegisterGlobalArea(int16_t(kGlobalsAreaBytes), stored);
  session->RegisterGlobalArea(int16_t(kSectionLength[7]), gGlobals.Section(7));
  session->RegisterGlobalArea(int16_t(kSectionLength[8]), gGlobals.Section(8));
  gSessionShell.globalsToJournal = GlobalsToJournal;
  gSessionShell.globalsReplayed = GlobalsReplayed;
  gSessionShell.sessionRefNum = SessionRefNum;
  // These two are filled only when empty, so a hook installed earlier stays; the three above are
  // set again at each call.
  if (gSessionShell.recoveryOption == nullptr) gSessionShell.recoveryOption = DocFileRecoveryOption;
  if (gSessionShell.hasDocumentFile == nullptr) gSessionShell.hasDocumentFile = HasDocumentFile;
}

// Each pointer is tested and then emptied, so a second call finds nothing to dispose. The session
// goes before the file system it was initialised with; gBackup is left as it is.
void DisposeFileSystem() {
  UnbindDocumentServices();
  gDocGlobals = nullptr;
  if (gSession != nullptr) gSession->Dispose();
  gSession = nullptr;
  if (gIFS != nullptr) gIFS->Dispose();
  gIFS = nullptr;
  gDataFile = nullptr;
}

// Only empty slots are filled, so a repeated call makes no duplicates, though it reads the
// sequence numbers again. Selections come first because each record is initialised with its
// table's own: the record of table 12 takes gSelections[12].
void MakeSelections() {
  if (gIFS == nullptr) QS_FAIL("MakeSelections without a document");
  for (int16_t table : kSelectionOrder)
    if (gSelections[table] == nullptr) gSelections[table] = CSelection::New(table, "");
  for (int16_t table : kRecordOrder) {
    if (gRecords[table] != nullptr) continue;
    CRecord* record = MakeNativeRecord(table);
    if (record == nullptr) continue;
    record->IRecord(gSelections[table]);
    gRecords[table] = record;
  }
  // The six selections are used without a null test, so their tables have to stay in
  // kSelectionOrder.
  gTransactionsNextSeqAtInstantiation = gSelections[kTransactionFile]->NextSequenceNumber();
  gNamesNextSeqAtInstantiation = gSelections[kNameFile]->NextSequenceNumber();
  gJobsNextSeqAtInstantiation = gSelections[kJobFile]->NextSequenceNumber();
  gJobSheetEntriesNextSeqAtInstantiation = gSelections[kJobSheetFile]->NextSequenceNumber();
  gProductsNextSeqAtInstantiation = gSelections[kProductFile]->NextSequenceNumber();
  gUserNextSeqAtInstantiation = gSelections[kUserFile]->NextSequenceNumber();
}

// Both loops run by reference, so assigning null clears the slot itself and with it the named
// references.
void DisposeSelections() {
  for (CRecord*& record : gRecords) {
    // A record disposes of its selection with it: it lets go of it first.
    if (record != nullptr) {
      record->IRecord(nullptr);
      record->Dispose();
    }
    record = nullptr;
  }
  CSelection::AbouToClearCache();
  for (CSelection*& selection : gSelections) {
    if (selection != nullptr) selection->Dispose();
    selection = nullptr;
  }
  CSelection::ClearCache();
}

// Tables -1 and 31 are out of range and give null, and so does 16, whose slot is never filled.
CSelection* TableSelection(int16_t table) {
  return table >= 0 && table < kTableCount ? gSelections[table] : nullptr;
}

CRecord* TableRecord(int16_t table) {
  return table >= 0 && table < kTableCount ? gRecords[table] : nullptr;
}
