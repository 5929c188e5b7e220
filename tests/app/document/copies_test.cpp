// Copies and clones of a real document made and opened through the shell: what each kind of
// copy holds, that the open document is left as it was, that a stopped or failing copy never
// disturbs a file already at the place, and that a record that cannot be read is left out
// whole. Older documents: the advice for types too old to convert and the old file's archive.
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "app/document/archiveold.h"
#include "app/document/backup.h"
#include "app/document/copies.h"
#include "app/document/document.h"
#include "app/app_fixture.h"
#include "database/journal_document.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/periods.h"
#include "model/ledgers/taxtable.h"
#include "platform/alert.h"
#include "platform/files.h"
#include "structure_check.h"
#include "support/filesizelimit.h"

namespace copies_test {
namespace {

using qs_test::AppFixture;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int16_t Field(int16_t table, const char* name) {
  Str255 text;
  StdToP(name, text);
  return FindFieldNum(table, text);
}

unsigned char* At(std::vector<unsigned char>& image, int16_t table, const char* name) {
  return image.data() + gSchema8.tables[table].fields[Field(table, name)].offset - kRecordHeaderSize;
}

void SetDouble(std::vector<unsigned char>& image, int16_t table, const char* name, double value) {
  std::memcpy(At(image, table, name), &value, sizeof value);
}

double GetDouble(std::vector<unsigned char>& image, int16_t table, const char* name) {
  double value = 0;
  std::memcpy(&value, At(image, table, name), sizeof value);
  return value;
}

void SetText(std::vector<unsigned char>& image, int16_t table, const char* name, const std::string& text) {
  unsigned char* at = At(image, table, name);
  at[0] = uint8_t(text.size());
  std::memcpy(at + 1, text.data(), text.size());
}

std::string GetText(std::vector<unsigned char>& image, int16_t table, const char* name) {
  const unsigned char* at = At(image, table, name);
  return std::string(reinterpret_cast<const char*>(at + 1), at[0]);
}

// Every byte of the fields from first to last is zero.
bool Zero(std::vector<unsigned char>& image, int16_t table, const char* first, const char* last) {
  for (int16_t n = Field(table, first); n <= Field(table, last); ++n) {
    const tFieldSchema& field = gSchema8.tables[table].fields[n];
    const unsigned char* at = image.data() + field.offset - kRecordHeaderSize;
    if (std::any_of(at, at + field.length, [](unsigned char b) { return b != 0; })) return false;
  }
  return true;
}

// Nonzero bytes in every field of the run.
void Fill(std::vector<unsigned char>& image, int16_t table, const char* first, const char* last) {
  for (int16_t n = Field(table, first); n <= Field(table, last); ++n) {
    const tFieldSchema& field = gSchema8.tables[table].fields[n];
    unsigned char* at = image.data() + field.offset - kRecordHeaderSize;
    if (field.type == kString) {
      at[0] = 4;
      std::memcpy(at + 1, "1234", 4);
    } else if (field.type == kDouble) {
      double value = 7.25;
      std::memcpy(at, &value, sizeof value);
    } else {
      std::memset(at, 0x11, field.length);
    }
  }
}

struct StoredRecord {
  uint32_t sequence = 0;
  uint32_t time = 0;
  std::vector<unsigned char> fields;
  bool operator==(const StoredRecord&) const = default;
};

// Every record of a table of the open document, by sequence number.
std::map<uint32_t, StoredRecord> Records(int16_t table) {
  std::map<uint32_t, StoredRecord> records;
  CSelection* selection = CSelection::New(table, "");
  selection->AllRecords();
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    StoredRecord record;
    record.fields.resize(size_t(selection->BufferSize()));
    selection->LoadRecord(record.fields.data());
    record.sequence = selection->SequenceNumber();
    record.time = selection->LastModifiedDate();
    records[record.sequence] = record;
  }
  selection->Dispose();
  return records;
}

class Copies : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    platform::HeadlessAlerts::Instance().Reset();
    gProgressHooks = ProgressHooks{};
    gCopyHooks = CopyHooks{};
    gOldFileHooks = OldFileHooks{};
    remembered.clear();
    gCopyHooks.rememberRecent = [](const std::string& path) { remembered.push_back(path); };
    ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
  }
  void TearDown() override {
    if (DocumentIsOpenHere()) CloseOpenDocument();
    gProgressHooks = ProgressHooks{};
    gCopyHooks = CopyHooks{};
    gOldFileHooks = OldFileHooks{};
    platform::HeadlessAlerts::Instance().Reset();
    AppFixture::TearDown();
  }

  // A record of the table made from n, changed as given, written into the open document.
  template <class Change>
  uint32_t Add(int16_t table, uint32_t n, Change change) {
    std::vector<unsigned char> fields = qs_test::ScriptRecordFields(table, n + 500, 1);
    change(fields);
    StSessionTransaction operation(25);
    CLFile* file = gIFS->File(table);
    file->Seek(0);
    EXPECT_EQ(file->Write(fields.data(), kWriteAllocate, false, 0, 0), noErr) << "table " << table;
    return file->SequenceNum();
  }
  uint32_t Add(int16_t table, uint32_t n) {
    return Add(table, n, [](std::vector<unsigned char>&) {});
  }

  // The copy at path opened in place, the open document closed first.
  void OpenCopy(const std::string& path) {
    if (DocumentIsOpenHere()) {
      ASSERT_EQ(CloseOpenDocument(), noErr);
    }
    OpenDocument(path);
  }

  std::string Target() const { return folder.Path("Books copy.quillstack"); }

  // Lets the user stop the progress window after that many steps.
  static void StopAfter(int steps) {
    stepsLeft = steps;
    gProgressHooks.update = [] { --stepsLeft; };
    gProgressHooks.stopped = [] { return stepsLeft <= 0; };
  }

  // Nothing but the document (with its working copy and journal) and the files named is in
  // the folder: no private file was left.
  void ExpectFolderHolds(std::vector<std::string> names) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path(".")))
      if (std::string name = entry.path().filename().string();
          name.rfind(".quillstack-temp", 0) != 0 && !name.ends_with(".sess"))
        found.push_back(name);
    names.push_back("Books.qsd");
    std::sort(found.begin(), found.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(found, names);
  }

  static inline std::vector<std::string> remembered;
  static inline int stepsLeft = 0;
};

TEST_F(Copies, ACopyKeepsEveryRecordWithItsNumberAndTimeAndItsCountersFollowTheLargest) {
  for (uint32_t n = 0; n < 40; ++n) Add(kNameFile, n);
  for (uint32_t n = 0; n < 5; ++n) Add(kTransactionFile, n);
  // A gap: the largest number is not the count.
  CSelection* names = CSelection::New(kNameFile, "");
  names->AllRecords();
  names->SeekToIndex(3);
  names->DeleteRecord();
  names->Dispose();
  // What the copy writes into the open document first: the year names and tax rates held.
  gPeriods.WriteYearNames();
  gTaxTab->WriteTaxRates();
  std::map<int16_t, std::map<uint32_t, StoredRecord>> before;
  for (int16_t table = 0; table < gIFS->NumTables(); ++table) before[table] = Records(table);

  CFileSpec spec;
  spec.Specify(Target().c_str());
  ASSERT_EQ(SaveACopyAs(&spec), noErr);
  EXPECT_EQ(gGlobals.Long(1, 8), kMarkerOpen);  // the open document is still open
  EXPECT_EQ(remembered, std::vector<std::string>{Target()});
  EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());

  OpenCopy(Target());
  EXPECT_EQ(gGlobals.Long(1, 8), kMarkerClosed);
  for (int16_t table = 0; table < gIFS->NumTables(); ++table) {
    std::map<uint32_t, StoredRecord> copied = Records(table);
    if (table == kGeneralFile) {
      // The year names are written again at the copy: only their times may move on.
      for (auto& [sequence, record] : copied) record.time = before[table][sequence].time;
    }
    if (table == kTaxRateFile) {
      // The tax rates held in memory are written afresh at the copy, under new numbers.
      auto fields = [](const std::map<uint32_t, StoredRecord>& records) {
        std::multiset<std::vector<unsigned char>> all;
        for (const auto& [sequence, record] : records) all.insert(record.fields);
        return all;
      };
      EXPECT_EQ(fields(copied), fields(before[table]));
      continue;
    }
    EXPECT_TRUE(copied == before[table]) << "table " << table;
    uint32_t largest = copied.empty() ? 1 : copied.rbegin()->first;
    CSelection* selection = CSelection::New(table, "");
    EXPECT_EQ(selection->NextSequenceNumber(), largest + 1) << "table " << table;
    selection->Dispose();
  }
  // A record made in the copy follows the largest number copied.
  const uint32_t largestName = before[kNameFile].rbegin()->first;
  EXPECT_EQ(Add(kNameFile, 99), largestName + 1);
  EXPECT_SOUND_STRUCTURE(*gIFS);
}

TEST_F(Copies, ARecordThatCannotBeReadIsLeftOutWholeAndTheUserIsToldHowMany) {
  for (uint32_t n = 0; n < 6; ++n) Add(kProductFile, n);
  const uint32_t damaged = Add(kProductFile, 6);
  // The last image of its block loses its first value's tag: only that record is unreadable.
  CLFile* products = gIFS->File(kProductFile);
  const uint32_t slot = products->RecordNum();
  CBlockFile* blocks = gIFS->BlockFile();
  uint32_t length = 0;
  ASSERT_EQ(blocks->GetLength(&length), noErr);
  bool corrupted = false;
  for (uint32_t at = blocks->BlockSize(); at < length && !corrupted; at += blocks->BlockSize()) {
    unsigned char* block = nullptr;
    ASSERT_EQ(blocks->GetCacheBufferPtr(at, true, &block), noErr);
    tBlockHdr header;
    LoadBlockHdr(block, &header);
    if (header.signature != kPackedDataBlockSig || header.word != kProductFile) continue;
    if (unsigned char* image = products->FindRecordInBlock(block, slot)) {
      std::memset(image + kPackedHeaderLength, 0xFF, 2);
      corrupted = true;
    }
  }
  ASSERT_TRUE(corrupted);

  CFileSpec spec;
  spec.Specify(Target().c_str());
  ASSERT_EQ(SaveACopyAs(&spec), noErr);
  EXPECT_EQ(RecordsLeftOutOfLastCopy(), 1);
  // The damage is told as it is met; what was left out, once at the end.
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.back().informativeText.find("1 record of the document could not be read"), std::string::npos);

  OpenCopy(Target());
  std::map<uint32_t, StoredRecord> copied = Records(kProductFile);
  EXPECT_EQ(copied.size(), 6u);
  EXPECT_EQ(copied.count(damaged), 0u);
  EXPECT_SOUND_STRUCTURE(*gIFS);
}

// Each way of copying, stopped part way or failing, over a file already at the place.
TEST_F(Copies, AStoppedOrFailingCopyLeavesAFileAtThePlaceAsItWasAndIsNotRemembered) {
  for (uint32_t n = 0; n < 300; ++n) Add(kNameFile, n);
  const std::string existing = "an earlier file of that name";
  struct Case {
    const char* name;
    bool limitSize;  // writes fail past a small file size, else the user stops it
    bool (*run)(CFileSpec*);
  };
  const Case cases[] = {
      {"copy stopped", false, [](CFileSpec* s) { return SaveACopyAs(s) == kCopyStoppedErr; }},
      {"copy failing", true, [](CFileSpec* s) { return SaveACopyAs(s) != noErr; }},
      {"verbatim stopped", false,
       [](CFileSpec* s) { return SaveAVerbatimCopyAs(s, MakeFourCC("QSAP"), gFileType) == kCopyStoppedErr; }},
      {"clone stopped", false, [](CFileSpec* s) { return SaveACloneAs(s, MakeDate(31, 3, 2021), CurrentDate()); }},
      {"clone failing", true, [](CFileSpec* s) { return !SaveACloneAs(s, MakeDate(31, 3, 2021), CurrentDate()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream(Target(), std::ios::binary) << existing; }
    remembered.clear();
    CFileSpec spec;
    spec.Specify(Target().c_str());
    bool answered = false;
    if (c.limitSize) {
      qs_test::ScopedFileSizeLimit limit(40000);
      answered = c.run(&spec);
    } else {
      StopAfter(2);
      answered = c.run(&spec);
      gProgressHooks = ProgressHooks{};
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(FileBytes(Target()), existing);
    EXPECT_TRUE(remembered.empty());
    ExpectFolderHolds({"Books copy.quillstack"});
    EXPECT_EQ(gGlobals.Long(1, 8), kMarkerOpen);
    EXPECT_FALSE(gIFS->IsReadOnly());
  }
  // The document itself is as sound as before and saves.
  EXPECT_EQ(SaveOpenDocument(), noErr);
  EXPECT_EQ(Records(kNameFile).size(), 300u);
}

TEST_F(Copies, NoKindOfCopyTakesTheOpenDocumentsOwnPlace) {
  Add(kNameFile, 1);
  const std::string before = FileBytes(DocumentPath());
  CFileSpec spec;
  spec.Specify(DocumentPath().c_str());
  EXPECT_EQ(SaveACopyAs(&spec), dupFNErr);
  EXPECT_EQ(SaveAVerbatimCopyAs(&spec, MakeFourCC("QSAP"), gFileType), dupFNErr);
  EXPECT_FALSE(SaveACloneAs(&spec, MakeDate(31, 3, 2021), CurrentDate()));
  EXPECT_EQ(FileBytes(DocumentPath()), before);
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown().size(), 3u);
  EXPECT_TRUE(remembered.empty());
  ExpectFolderHolds({});
  EXPECT_EQ(SaveOpenDocument(), noErr);
}

TEST_F(Copies, AVerbatimCopyIsTheWorkingFileAsACleanlyClosedDocument) {
  for (uint32_t n = 0; n < 10; ++n) Add(kNameFile, n);
  std::map<uint32_t, StoredRecord> names = Records(kNameFile);
  CFileSpec spec;
  spec.Specify(Target().c_str());
  ASSERT_EQ(SaveAVerbatimCopyAs(&spec, MakeFourCC("QSAP"), gFileType), noErr);
  EXPECT_EQ(gGlobals.Long(1, 8), kMarkerOpen);
  platform::CatalogEntry entry;
  ASSERT_EQ(platform::GetCatalogEntry(Target(), entry), noErr);
  EXPECT_EQ(entry.fileCreator, MakeFourCC("QSAP"));
  EXPECT_EQ(remembered, std::vector<std::string>{Target()});
  // The working copy still says it is open, so a crash now is recovered as before.
  {
    CGlobal onDisk;
    onDisk.ReadDocGlobals(gIFS);
    EXPECT_EQ(onDisk.Long(1, 8), kMarkerOpening);
  }
  // The copy opens through the shell's own road, unsaved changes and all.
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(OpenDocumentFile(Target()), noErr);
  EXPECT_TRUE(Records(kNameFile) == names);
}

TEST_F(Copies, ACloneKeepsTheSetupWithNoTransactionsAndZeroBalances) {
  const uint32_t account = Add(kAccountFile, 1, [](std::vector<unsigned char>& r) {
    SetText(r, kAccountFile, "BankAccountNumber", "12-3456-7890");
  });
  const uint32_t ledger = Add(kLedgerFile, 1, [](std::vector<unsigned char>& r) {
    Fill(r, kLedgerFile, "BalanceLast91", "Balance");
    Fill(r, kLedgerFile, "BudgetALast29", "BudgetBNext18");
  });
  // Tax rates live in the tax table held in memory, which the clone writes first.
  size_t taxRates = 0;
  for (auto& [sequence, record] : Records(kTaxRateFile)) {
    Str255 code;
    StdToP(GetText(record.fields, kTaxRateFile, "TaxCode"), code);
    gTaxTab->RecordReceivedAmount(code, 10, 100, 1);
    gTaxTab->RecordPaidAmount(code, 5, 50, 2);
    ++taxRates;
  }
  ASSERT_GT(taxRates, 0u);
  const uint32_t name = Add(kNameFile, 1, [](std::vector<unsigned char>& r) { Fill(r, kNameFile, "D90Plus", "CCurrent"); });
  const uint32_t product = Add(kProductFile, 1, [](std::vector<unsigned char>& r) {
    Fill(r, kProductFile, "StockOnHand", "StockValue");
  });
  const uint32_t currency = Add(kOffLedgerFile, 1, [](std::vector<unsigned char>& r) {
    SetText(r, kOffLedgerFile, "Kind", "CUR");
    Fill(r, kOffLedgerFile, "Balance91", "Balance01");
    SetDouble(r, kOffLedgerFile, "Balance00", 1.6125);
    Fill(r, kOffLedgerFile, "Budget29", "BudgetNext18");
  });
  const uint32_t other = Add(kOffLedgerFile, 2, [](std::vector<unsigned char>& r) {
    SetText(r, kOffLedgerFile, "Kind", "QTY");
    Fill(r, kOffLedgerFile, "Balance91", "Balance01");
    SetDouble(r, kOffLedgerFile, "Balance00", 3.5);
    Fill(r, kOffLedgerFile, "Budget29", "BudgetNext18");
  });
  Add(kLoginFile, 1);
  Add(kTransactionFile, 1);
  Add(kDetailFile, 1);
  Add(kContactsFile, 1);
  Add(kMemoFile, 1);
  Add(kJobFile, 1);
  const std::map<uint32_t, StoredRecord> logins = Records(kLoginFile);
  const std::map<uint32_t, StoredRecord> lists = Records(kListsFile);
  gGlobals.SetText(7, gtext::kName, "Books Ltd");
  gGlobals.SetLong(1, 0, 57);
  gGlobals.SetShort(2, 10, 9);
  Str255 uuid;
  gGlobals.Text(6, gtext::kDocumentUUID, uuid);
  const std::vector<unsigned char> sourceBefore = [] {
    std::vector<unsigned char> bytes(gGlobals.Stored(), gGlobals.Stored() + kStoredBytes);
    return bytes;
  }();
  const tPeriod currentBefore = gPeriods.CurrentPeriod();

  CFileSpec spec;
  spec.Specify(Target().c_str());
  ASSERT_TRUE(SaveACloneAs(&spec, MakeDate(30, 6, 2022), MakeDate(15, 9, 2022)));
  // The open document kept its own globals and periods.
  EXPECT_EQ(gPeriods.CurrentPeriod(), currentBefore);
  EXPECT_EQ(gPeriods.Data(), gGlobals.Periods());
  EXPECT_TRUE(std::equal(sourceBefore.begin(), sourceBefore.end(), gGlobals.Stored()));
  EXPECT_EQ(Records(kTransactionFile).size(), 1u);
  for (auto& [sequence, record] : Records(kTaxRateFile))
    EXPECT_FALSE(Zero(record.fields, kTaxRateFile, "GSTReceived", "GSTReceived"));
  EXPECT_EQ(remembered, std::vector<std::string>{Target()});

  OpenCopy(Target());
  EXPECT_EQ(gGlobals.Long(1, 8), kMarkerClosed);
  for (int16_t gone : {kTransactionFile, kDetailFile, kContactsFile, kMemoFile, kJobFile, kLogFile, kUserFile,
                       kUser2File, kStickiesFile, kMessageFile, kPaymentsFile, kInventoryFile})
    EXPECT_TRUE(Records(gone).empty()) << "table " << gone;
  EXPECT_TRUE(Records(kLoginFile) == logins);
  EXPECT_TRUE(Records(kListsFile) == lists);

  auto one = [](int16_t table, uint32_t sequence) {
    std::map<uint32_t, StoredRecord> records = Records(table);
    EXPECT_EQ(records.count(sequence), 1u) << "table " << table;
    std::vector<unsigned char> fields = records[sequence].fields;
    fields.resize(size_t(gIFS->File(table)->RecordLength()) - kRecordHeaderSize);
    return fields;
  };
  std::vector<unsigned char> r = one(kAccountFile, account);
  EXPECT_EQ(GetText(r, kAccountFile, "BankAccountNumber"), "");
  r = one(kLedgerFile, ledger);
  EXPECT_TRUE(Zero(r, kLedgerFile, "BalanceLast91", "Balance"));
  EXPECT_TRUE(Zero(r, kLedgerFile, "BudgetALast29", "BudgetBNext18"));
  std::map<uint32_t, StoredRecord> clonedRates = Records(kTaxRateFile);
  EXPECT_EQ(clonedRates.size(), taxRates);
  for (auto& [sequence, record] : clonedRates) {
    EXPECT_TRUE(Zero(record.fields, kTaxRateFile, "GSTReceived", "NetPaid"));
    EXPECT_TRUE(Zero(record.fields, kTaxRateFile, "PSTReceived", "PSTPaid"));
  }
  r = one(kNameFile, name);
  EXPECT_TRUE(Zero(r, kNameFile, "D90Plus", "CCurrent"));
  r = one(kProductFile, product);
  EXPECT_TRUE(Zero(r, kProductFile, "StockOnHand", "StockValue"));
  r = one(kOffLedgerFile, currency);
  for (int16_t n = Field(kOffLedgerFile, "Balance91"); n <= Field(kOffLedgerFile, "Balance01"); ++n) {
    double rate = 0;
    std::memcpy(&rate, r.data() + gSchema8.tables[kOffLedgerFile].fields[n].offset - kRecordHeaderSize, sizeof rate);
    EXPECT_EQ(rate, 1.6125) << "field " << n;
  }
  EXPECT_EQ(GetDouble(r, kOffLedgerFile, "Balance00"), 1.6125);
  EXPECT_TRUE(Zero(r, kOffLedgerFile, "Budget29", "BudgetNext18"));
  r = one(kOffLedgerFile, other);
  EXPECT_TRUE(Zero(r, kOffLedgerFile, "Balance91", "Balance01"));
  EXPECT_EQ(GetDouble(r, kOffLedgerFile, "Balance00"), 3.5);
  EXPECT_TRUE(Zero(r, kOffLedgerFile, "Budget29", "BudgetNext18"));

  // The globals: no company details, counters and the tax cycle from 1, a new UUID.
  Str255 text;
  gGlobals.Text(7, gtext::kName, text);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(gGlobals.Long(1, 0), 1);
  EXPECT_EQ(gGlobals.Long(1, 4), 1);
  EXPECT_EQ(gGlobals.Long(1, 20), 0);
  EXPECT_EQ(gGlobals.Short(2, 10), 1);
  gGlobals.Text(6, gtext::kDocumentUUID, text);
  EXPECT_EQ(text[0], 36);
  EXPECT_NE(PToStd(text), PToStd(uuid));
  EXPECT_SOUND_STRUCTURE(*gIFS);
}

TEST_F(Copies, ACloneKeepsTwelvePeriodsAYearAndBeginsAfterTheDayGiven) {
  ASSERT_EQ(gPeriods.NumPeriods(), 12);
  CFileSpec spec;
  spec.Specify(Target().c_str());
  const tDate start = MakeDate(30, 6, 2022);
  const tDate today = MakeDate(15, 9, 2022);
  ASSERT_TRUE(SaveACloneAs(&spec, start, today));
  OpenCopy(Target());
  EXPECT_EQ(gPeriods.NumPeriods(), 12);
  // The period before the clone's first is the one ending on the day given; the first ends a
  // month later, and periods are open up to today.
  EXPECT_EQ(gPeriods.REndDate(112), start);
  EXPECT_EQ(gPeriods.REndDate(201), MakeDate(31, 7, 2022));
  EXPECT_EQ(gPeriods.CurrentPeriod(), 203);
  EXPECT_EQ(gPeriods.REndDate(203), MakeDate(30, 9, 2022));
  Str255 month;
  gPeriods.GetPerName(1, month);
  EXPECT_EQ(PToStd(month), "Jul");
  // One year name per year of the new periods, from the General table.
  EXPECT_GE(gPeriods.NumYears(), 3);
  Str255 year;
  gPeriods.YearName(1, year);
  EXPECT_EQ(PToStd(year), "2021/22");
  gPeriods.YearName(2, year);
  EXPECT_EQ(PToStd(year), "2022/23");
}

TEST_F(Copies, TheDialogOffersTheEndOfThePeriodBeforeTheFinancialYear) {
  const tPeriod first = CPeriods::FirstPerOfYear(gPeriods.CurrentPeriod());
  EXPECT_EQ(DefaultCloneStartDate(), gPeriods.REndDate(gPeriods.Offset(first, -1)));
  EXPECT_NE(DefaultCloneStartDate(), 0u);
}

// ---- Older documents ------------------------------------------------------------------------

class OlderDocuments : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    platform::HeadlessAlerts::Instance().Reset();
    gOldFileHooks = OldFileHooks{};
  }
  void TearDown() override {
    gOldFileHooks = OldFileHooks{};
    platform::HeadlessAlerts::Instance().Reset();
    AppFixture::TearDown();
  }
  std::string OldFile(const std::string& name, OSType type) {
    std::string path = folder.Path(name);
    { std::ofstream(path, std::ios::binary) << "an older document"; }
    platform::SetTypeAndCreator(path, type, MakeFourCC("QSAP"));
    return path;
  }
};

TEST_F(OlderDocuments, TypesTooOldAreRefusedWithAdviceAndNothingIsMadeOrChanged) {
  struct Case {
    const char* name;
    OSType type;
    const char* advice;
  };
  const Case cases[] = {
      {"QPB3", MakeFourCC("QPB3"), "Please open in Quillstack 4 first"},
      {"QPC5", MakeFourCC("QPC5"), "Please open in Quillstack 7 first"},
      {"QSD7", MakeFourCC("QSD7"), "This version of Quillstack cannot convert older documents. The document has not been changed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::HeadlessAlerts::Instance().Reset();
    const std::string path = OldFile(std::string("Old ") + c.name, c.type);
    platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Convert
    EXPECT_EQ(OpenDocumentFile(path), kDocumentTooOldErr);
    const auto& shown = platform::HeadlessAlerts::Instance().Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].messageText, "Convert document to version 9?");
    EXPECT_EQ(shown[1].informativeText, c.advice);
    EXPECT_EQ(FileBytes(path), "an older document");
    EXPECT_EQ(gIFS, nullptr);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path(".")), {}), 3);
  // Don't Convert asks nothing more.
  platform::HeadlessAlerts::Instance().Reset();
  platform::HeadlessAlerts::Instance().QueueAnswer(1);
  EXPECT_EQ(OpenDocumentFile(folder.Path("Old QPB3")), kDocumentTooOldErr);
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown().size(), 1u);
}

TEST_F(OlderDocuments, AnOldFileIsDeletedOnlyOnceItsArchiveIsWrittenAndAnArchivedOneIsKept) {
  const std::string kept = OldFile("Books (archived).qsd7", MakeFourCC("QSD7"));
  CFileSpec keptSpec;
  keptSpec.Specify(kept.c_str());
  ArchiveOldFile(keptSpec);
  EXPECT_EQ(FileBytes(kept), "an older document");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path(".")), {}), 1);

  // Archived for real: a backup archive beside it that restores the old file.
  const std::string old = OldFile("Books.qsd7", MakeFourCC("QSD7"));
  CFileSpec spec;
  spec.Specify(old.c_str());
  ArchiveOldFile(spec);
  EXPECT_FALSE(std::filesystem::exists(old));
  std::string archive;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path(".")))
    if (entry.path().extension() == ".qsgz") archive = entry.path().string();
  ASSERT_FALSE(archive.empty());
  std::string restored = folder.MakeFolder("restored") + "/restore.restore";
  ASSERT_EQ(UnpackZipFile(archive, restored, 0, 0, true), noErr);
  EXPECT_EQ(FileBytes(restored), "an older document");

  // An archive that could not be written keeps the old file.
  const std::string other = OldFile("Other.qsd7", MakeFourCC("QSD7"));
  gOldFileHooks.writeArchive = [](const std::string&) { return std::string(); };
  CFileSpec otherSpec;
  otherSpec.Specify(other.c_str());
  ArchiveOldFile(otherSpec);
  EXPECT_EQ(FileBytes(other), "an older document");
  gOldFileHooks = OldFileHooks{};
}

}  // namespace

}  // namespace copies_test
