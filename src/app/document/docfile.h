// The open document's database objects: the file system object and its session journal,
// the data file the database works on and the saved document behind a working copy, and
// one selection with its record object per table. One document at a time.
#pragma once

#include <cstdint>

class CFileSys;
class CRecord;
class CSelection;
class CXDataFile;

// gIFS (database/fsselection.h) and gSession (database/session.h) are made here too.
extern CXDataFile* gDataFile;  // the working copy once it exists, else the document itself
extern CXDataFile* gBackup;    // the saved document, held open behind a working copy

// Next sequence numbers of these tables when the selections were made.
extern uint32_t gTransactionsNextSeqAtInstantiation;
extern uint32_t gNamesNextSeqAtInstantiation;
extern uint32_t gJobsNextSeqAtInstantiation;
extern uint32_t gJobSheetEntriesNextSeqAtInstantiation;
extern uint32_t gProductsNextSeqAtInstantiation;
extern uint32_t gUserNextSeqAtInstantiation;

// The file system object over the current schema (the file's length is the cache hint,
// 1,000,000 for 0) and its session journal, with the three areas of the document globals
// registered: sections 1 to 6, section 7, section 8. Sets gIFS and gSession.
void MakeFileSystem(uint32_t fileLength);
// Disposes both; empties gIFS, gDataFile and gSession, and unbinds the model's services.
void DisposeFileSystem();

// The selection and record object of every table of the open document.
void MakeSelections();
void DisposeSelections();
// The selection and record object of each table by name, while they are made (null else).
extern CSelection*& gAccounts, *&gLedgers, *&gGenerals, *&gDepartments, *&gLinks,
    *&gTransactions, *&gDetails, *&gTaxRates, *&gMessages, *&gNames, *&gPayments, *&gPeople,
    *&gProducts, *&gSerials, *&gJobs, *&gJobSheetEntries, *&gBankRecs, *&gAssets, *&gAssetCats,
    *&gSplits, *&gContacts, *&gUser, *&gOffLedgers, *&gFilters, *&gStickies, *&gLists, *&gLogin,
    *&gUser2;
// The Log table's record is the audit log's own.
extern CRecord*& gAccRec, *&gLdgrRec, *&gGenRec, *&gDeptRec, *&gLinkRec, *&gTransRec, *&gDetRec,
    *&gTaxRate, *&gMsgRec, *&gNameRec, *&gPayRec, *&gPersonRec, *&gProdRec, *&gSerialRec,
    *&gJobRec, *&gJobEntry, *&gSplitRec, *&gContact, *&gUserRec, *&gOffLedgerRec, *&gFilterRec,
    *&gStickyRec, *&gListRec, *&gLoginRec, *&gUser2Rec, *&gLogRec;
// Null for a table without one, or while none are made.
CSelection* TableSelection(int16_t table);
CRecord* TableRecord(int16_t table);
