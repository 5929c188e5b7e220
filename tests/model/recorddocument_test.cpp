// Records in a real document: written through the record classes, read back after the
// document is closed and opened again, with a sound structure; new records and updates,
// privileged fields, comparison with the stored record, and the rules of the chart of
// accounts that ask the document's tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/tablefile.h"
#include "foundation/core/exceptions.h"
#include "foundation/files/filespec.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/document/docglobals.h"
#include "model/ledgers/ledger.h"
#include "model/records/record.h"
#include "model/records/stringspace.h"
#include "schema/schema.h"
#include "structure_check.h"
#include "support/fail_capture.h"
#include "support/pstr.h"
#include "support/tempfolder.h"

namespace recorddocument_test {
namespace {

using qs_test::P;

// Gives each test a new document in a temporary folder and binds records to its tables. Bound and
// the Add helpers make records and selections, which the fixture owns and disposes of before the
// file system closes. The tests write through one object, then read through another, through the
// selection or after Reopen, so that what is checked is what was stored. The fs member and the
// global gIFS must name the same open file system throughout, and Reopen replaces both. The later
// fixture runs the same machinery on the earlier schema.
class RecordDocument : public testing::Test {
 protected:
  void SetUp() override {
    ischema(gSchema8);
    path = folder.Path("Books.qsd");
    fs = MakeFileSys();
    CFileSpec spec;
    spec.Specify(path.c_str());
    ASSERT_EQ(fs->New(&spec), noErr);
    fs->Open(true);
    ASSERT_EQ(fs->CheckError(), noErr);
    // A selection is made from a table number with no file system passed, so the global must be
    // set before the first record is bound.
    gIFS = fs;
  }

  void TearDown() override {
    // Records and selections belong to the open document, so they go before it closes.
    DisposeRecords();
    if (fs) {
      fs->Close(false);
      fs->Dispose();
    }
    gIFS = nullptr;
    // Tests point this at a tDocGlobals on their own stack, which has ended by now; leaving it
    // would hand the next test a dangling pointer.
    gDocGlobals = nullptr;
  }

  // The result is not yet attached to a file: SetUp follows with New and Open, Reopen with Specify
  // and Open. The caller ends it with Dispose.
  CFileSys* MakeFileSys() {
    auto* made = new CFileSys;
    made->IFileSys(&gSchema8, true, kMinCacheBytes);
    return made;
  }

  // Saves, closes and opens the document again as the application does.
  void Reopen() {
    // Every record and selection made before this call is gone afterwards, so a test must bind new
    // ones and drop its old pointers.
    DisposeRecords();
    // A failed ASSERT here leaves this helper, not the calling test, which goes on to its next
    // statement.
    ASSERT_EQ(fs->Close(true), noErr);
    fs->Dispose();
    fs = MakeFileSys();
    gIFS = fs;
    CFileSpec spec;
    spec.Specify(path.c_str());
    fs->Specify(&spec);
    fs->Open(true);
    ASSERT_EQ(fs->Error(), noErr);
    ASSERT_EQ(fs->BlockFile()->CopyFork(nullptr, 0, true), noErr);
    fs->CalculateFreeSlots();
  }

  // A record of the class bound to a new selection of its table.
  template <class T>
  T* Bound(int16_t table) {
    // The selection is listed before IRecord runs, so it is disposed of even if binding throws.
    // Tests choose its records themselves, usually with AllRecords, before reading.
    CSelection* selection = CSelection::New(table, "");
    selections.push_back(selection);
    T* record;
    // A plain CRecord comes from MakeNativeRecord, by table; a typed class is created directly.
    // The choice must be made at compile time, since the factory's result would not convert to a
    // derived pointer.
    if constexpr (std::is_same_v<T, CRecord>)
      record = MakeNativeRecord(table);
    else
      record = new T;
    record->IRecord(selection);
    records.push_back(record);
    return record;
  }

  // Records go first because each is bound to a selection. The cleared lists make a second call
  // harmless, as when Reopen is followed by TearDown.
  void DisposeRecords() {
    for (CRecord* record : records) record->Dispose();
    for (CSelection* selection : selections) selection->Dispose();
    records.clear();
    selections.clear();
  }

  // A new account, written unless told otherwise.
  CAccount* AddAccount(const char* code, const char* type, const char* system = "  ", const char* pandl = "",
                       const char* currency = "", bool write = true) {
    // With write false the record is returned still new, so the caller can set more fields and
    // have them all stored by the first write.
    auto* account = Bound<CAccount>(kAccountFile);
    account->New();
    account->WCode(P(code));
    account->WDescription(P(std::string("Account ") + code));
    account->WType(Str2Type(P(type)));
    account->WSystem(Str2Type(P(system)));
    account->WPandL(P(pandl));
    account->SetText(CAccount::kCurrency, std::string_view(currency));
    if (write) account->Write();
    return account;
  }

  void AddDepartment(const char* code, const char* name, const char* classification = "") {
    auto* department = Bound<CRecord>(kDepartmentFile);
    department->New();
    department->SetText(CDepartment::kCode, std::string_view(code));
    department->SetText(CDepartment::kDescription, std::string_view(name));
    department->SetText(CDepartment::kClassification, std::string_view(classification));
    department->Write();
  }

  // A record of any table with some of its text fields set.
  void AddRecord(int16_t table, std::initializer_list<std::pair<int16_t, const char*>> texts) {
    // Field numbers are those of the given table's schema, so the same number can mean different
    // things in two tables.
    auto* record = Bound<CRecord>(table);
    record->New();
    for (auto [field, text] : texts) record->Stash(field, P(text));
    record->Write();
  }

  int32_t RecordsIn(int16_t table) {
    // Counts through a selection of its own, disposed of here, so the position of a record under
    // test is not disturbed.
    CSelection* selection = CSelection::New(table, "");
    selection->AllRecords();
    int32_t count = selection->RecordsInSelection();
    selection->Dispose();
    return count;
  }

  qs_test::TempFolder folder;
  std::string path;
  CFileSys* fs = nullptr;
  std::vector<CRecord*> records;
  std::vector<CSelection*> selections;
};

// Copies the bytes, so the result stays good after the record is read over or disposed of.
std::vector<unsigned char> Image(CRecord& record) {
  return {record.ImageBuffer(), record.ImageBuffer() + record.ImageSize()};
}

TEST_F(RecordDocument, RecordsWrittenThroughTheirClassesReadBackEqualAfterReopening) {
  std::vector<std::vector<unsigned char>> written;
  const char* codes[] = {"1000", "2000", "4000"};
  for (const char* code : codes) {
    CAccount* account = AddAccount(code, "IN", "  ", "9000", "", false);
    // 600 letters and a four-digit code make the 604 bytes checked below, and the code at the end
    // makes each account's comment different.
    account->WLongComment(std::string(600, 'c') + code);
    account->Stash(CAccount::kColour, P("Blue"));
    account->SetDouble(29, 12.75);
    account->Write();
    // Taken after the write, so anything the write itself puts into the image is compared as well.
    written.push_back(Image(*account));
  }
  auto* general = Bound<CGeneral>(kGeneralFile);
  // The prefix is chosen before New and WCode. It ends up in front of the code: SALES is stored as
  // CSALES, as the raw code shows at the end.
  general->ChangePrefix(CGeneral::kCategoryPrefix);
  general->New();
  general->WCode(P("SALES"));
  general->WDescription(P("Sales categories"));
  general->Write();
  AddDepartment("WEL", "Wellington");
  EXPECT_SOUND_STRUCTURE(*fs);
  // Reading the comment now tells a loss in writing from a loss in closing and opening.
  CAccount* check = Bound<CAccount>(kAccountFile);
  check->Selection()->AllRecords();
  check->Selection()->FirstRecord();
  check->Read();
  EXPECT_EQ(check->RLongComment().size(), 604u) << "before reopening";

  Reopen();
  EXPECT_SOUND_STRUCTURE(*fs);
  auto* account = Bound<CAccount>(kAccountFile);
  account->Selection()->AllRecords();
  ASSERT_EQ(account->Selection()->RecordsInSelection(), 3);
  std::vector<std::vector<unsigned char>> read;
  for (account->Selection()->FirstRecord(); !account->Selection()->EndSelection(); account->Selection()->NextRecord()) {
    account->Read();
    EXPECT_FALSE(account->IsNew());
    read.push_back(Image(*account));
  }
  // The selection's order need not be the order of writing, so both lists are sorted and compared
  // as sets of images.
  std::sort(read.begin(), read.end());
  std::sort(written.begin(), written.end());
  EXPECT_TRUE(read == written);
  account->Selection()->FirstRecord();
  account->Read();
  EXPECT_EQ(account->RLongComment().size(), 604u);

  auto* generalAgain = Bound<CGeneral>(kGeneralFile);
  generalAgain->Selection()->AllRecords();
  generalAgain->Selection()->FirstRecord();
  generalAgain->Read();
  Str255 code;
  generalAgain->RRawCode(code);
  EXPECT_EQ(PToStd(code), "CSALES");
}

// A long text keeps every part when an existing record is updated.
TEST_F(RecordDocument, LongTextsSurviveAnUpdate) {
  // 600 characters do not fit in one Pascal string, whose length byte stops at 255, so the comment
  // cannot be handled like an ordinary text field. The first write inserted the account; the one
  // below is the update under test.
  CAccount* account = AddAccount("1000", "CA");
  account->WLongComment(std::string(600, 'c'));
  account->Write();
  account->Read();
  EXPECT_EQ(account->RLongComment(), std::string(600, 'c'));
}

TEST_F(RecordDocument, ARecordBindsOnlyToASelectionOfItsTable) {
  // Created directly, because Bound would attach it to the right table. It is in no list, so the
  // test disposes of it itself.
  auto* account = new CAccount;
  CSelection* names = CSelection::New(kNameFile, "");
  selections.push_back(names);
  EXPECT_THROW(account->IRecord(names), qs_test::FailCalled);
  // A null selection is accepted and leaves the record detached. Reading then fails, and so does
  // StuffSelection, although it is given a selection.
  account->IRecord(nullptr);
  EXPECT_THROW(account->Read(), qs_test::FailCalled);  // detached: nothing to read
  EXPECT_THROW(account->StuffSelection(names), qs_test::FailCalled);
  account->Dispose();
}

// A bound record's clear is put off until its image is first used: whatever road uses it
// first (its view, a field, a copy, a write) finds it cleared, zeros with blank codes, even
// where its memory held other bytes before; a read at once fills it whole.
TEST_F(RecordDocument, AFreshlyBoundRecordIsClearedWhereverItsImageIsFirstUsed) {
  for (int16_t table : {kAccountFile, kTransactionFile, kNameFile}) {
    SCOPED_TRACE(table);
    CSelection* selection = CSelection::New(table, "");
    selections.push_back(selection);
    // The expected image is built by the table's own ZeroBuffer, since a cleared record has blank
    // codes as well as zeros.
    std::vector<unsigned char> cleared(size_t(selection->BufferSize()));
    selection->ZeroBuffer(cleared.data());
    // Memory of the image's size that held other bytes, given back for the record to take.
    for (int n = 0; n < 4; ++n) {
      void* dirty = std::malloc(cleared.size());
      std::memset(dirty, 0xAB, cleared.size());
      std::free(dirty);
    }
    auto view = [&](CRecord& record) { return std::vector<unsigned char>(record.ImageView(), record.ImageView() + record.ImageSize()); };
    // Each road gets a newly bound record, because the first use of an image ends its put-off
    // state.
    EXPECT_EQ(view(*Bound<CRecord>(table)), cleared) << "its view";
    auto* typed = Bound<CRecord>(table);
    Str255 text;
    typed->Fetch(4, text);
    EXPECT_EQ(view(*typed), cleared) << "a field fetched";
    // The original is copied before anything has used its image. Both are then viewed, so neither
    // the copy nor its source may show leftover bytes.
    auto* original = Bound<CRecord>(table);
    auto* copy = static_cast<CRecord*>(original->Copy());
    records.push_back(copy);
    EXPECT_EQ(view(*copy), cleared) << "a copy";
    EXPECT_EQ(view(*original), cleared) << "the copied one";
    auto* written = Bound<CRecord>(table);
    if (table == kAccountFile) written->SetText(4, std::string_view("ZZ9"));  // its code, unique
    written->Write();
    auto* reader = Bound<CRecord>(table);
    reader->Selection()->AllRecords();
    // The records bound above were never written, so the table holds just the one stored a moment
    // ago, at index 0.
    ASSERT_EQ(reader->Selection()->RecordsInSelection(), 1);
    ASSERT_TRUE(reader->ReadAtIndex(0));
    std::vector<unsigned char> expected = cleared;
    // Four bytes: the length 3, then the three characters. For the other tables the stored record
    // must equal the cleared image.
    if (table == kAccountFile) std::memcpy(expected.data() + reader->ImageOffset(4), "\x03ZZ9", 4);
    EXPECT_EQ(view(*reader), expected) << "the record a write of a fresh image stored";
  }
}

// One record object reads a long record and a short one in turn, by each of its reads,
// after each kind of change to its image (a text, a number far along, a long text, the
// image written whole): its image is each time what a fresh object reads, nothing of the
// record before left in it.
TEST_F(RecordDocument, ARecordReadOverAnotherHoldsNothingOfIt) {
  // This account fills the long comment and a number; the one added after it leaves them empty.
  // Reading the short one over the long one is where old bytes could remain.
  CAccount* full = AddAccount("1000", "IN", "  ", "9000", "", false);
  full->WLongComment(std::string(600, 'c'));
  full->SetDouble(29, 12.75);
  full->Write();
  AddAccount("2", "AS", "  ", "", "");
  auto view = [](const CRecord& record) {
    return std::vector<unsigned char>(record.ImageView(), record.ImageView() + record.ImageSize());
  };
  // Each expected image comes from an object that has read nothing else, so it cannot carry traces
  // of another record.
  std::vector<std::vector<unsigned char>> expected;
  for (int32_t i = 0; i < 2; ++i) {
    auto* fresh = Bound<CAccount>(kAccountFile);
    fresh->Selection()->AllRecords();
    ASSERT_TRUE(fresh->ReadAtIndex(i));
    expected.push_back(view(*fresh));
  }
  // If the two images were equal, the comparisons below would pass even with the wrong record in
  // the image.
  ASSERT_NE(expected[0], expected[1]);

  struct Change {
    const char* what;
    void (*apply)(CAccount&);
  };
  // The last change pokes the final byte through ImageBuffer, so no setter has marked a field as
  // altered; the next read must still replace it.
  const Change changes[] = {
      {"nothing", [](CAccount&) {}},
      {"a text", [](CAccount& a) { a.WDescription(P(std::string(40, 'd'))); }},
      {"a number far along", [](CAccount& a) { a.SetDouble(29, 1.5); }},
      {"a long text", [](CAccount& a) { a.WLongComment(std::string(900, 'l')); }},
      {"the whole image", [](CAccount& a) { a.ImageBuffer()[a.ImageSize() - 1] = 0x5A; }},
  };
  struct Reading {
    const char* how;
    void (*read)(CAccount&, int32_t);
  };
  const Reading readings[] = {
      {"Read", [](CAccount& a, int32_t i) { a.Selection()->SeekToIndex(i); a.Read(); }},
      {"ReadAtIndex", [](CAccount& a, int32_t i) { EXPECT_TRUE(a.ReadAtIndex(i)); }},
      {"TryReadWithLock", [](CAccount& a, int32_t i) {
         a.Selection()->SeekToIndex(i);
         EXPECT_TRUE(a.TryReadWithLock());
         // Released at once, so later rounds can lock the same record again.
         a.Selection()->UnlockCurrentRecord();
       }},
  };
  auto* reader = Bound<CAccount>(kAccountFile);
  reader->Selection()->AllRecords();
  for (const Reading& reading : readings) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(reading.how) + " after " + change.what);
      // The sequence steps from 0 to 1, 1 to 0, 0 to 0 and 1 to 1, so each record is read over the
      // other and over itself. The change follows every read, so each read after the first meets
      // an altered image.
      for (int32_t i : {0, 1, 0, 0, 1, 1}) {
        reading.read(*reader, i);
        EXPECT_EQ(view(*reader), expected[size_t(i)]) << "record " << i;
        change.apply(*reader);
      }
    }
  }
}

TEST_F(RecordDocument, NewThenWriteAddsAndASecondWriteUpdatesTheSameRecord) {
  auto* department = Bound<CRecord>(kDepartmentFile);
  department->New();
  EXPECT_TRUE(department->IsNew());
  department->SetText(CDepartment::kCode, std::string_view("AKL"));
  department->Write();
  EXPECT_FALSE(department->IsNew());
  // The first write ended the record's new state, so this change must go to the same stored
  // record; the count of 1 below would be 2 if it were inserted again.
  department->SetText(CDepartment::kDescription, std::string_view("Auckland"));
  department->Write();
  EXPECT_EQ(RecordsIn(kDepartmentFile), 1);
  Str255 text;
  department->Fetch(1, text);  // SequenceNumber, from the stored header
  EXPECT_EQ(PToStd(text), std::to_string(department->Selection()->SequenceNumber()));
  // Two numbers that were never assigned would also be equal, so zero is ruled out separately.
  EXPECT_NE(PToStd(text), "0");
  department->Read();
  department->Fetch(CDepartment::kDescription, text);
  EXPECT_EQ(PToStd(text), "Auckland");
}

TEST_F(RecordDocument, WriteKeepsPrivilegedFieldsAndWritePrivilegedStoresThem) {
  constexpr int16_t kManualCheque = 23;  // flagged 0x4000
  // Stops the test if the field number no longer names a posted field, as every expectation below
  // rests on that flag.
  ASSERT_TRUE(gSchema8.tables[kAccountFile].fields[kManualCheque].flags & kFieldPosted);
  auto* account = Bound<CAccount>(kAccountFile);
  account->New();
  account->WCode(P("1100"));
  account->Stash(kManualCheque, P("000100"));
  account->Write();  // a new record stores every field
  // Fetches the field through the selection instead of the record's image, where an unsaved value
  // would look stored. The value is a Pascal string: its first byte is the length.
  auto stored = [&] {
    unsigned char value[16] = {};
    account->Selection()->FetchField(kManualCheque, value, 12);
    return PToStd(value);
  };
  EXPECT_EQ(stored(), "000100");

  // An ordinary update stores the description and leaves the posted field at 000100, although the
  // image holds 000200.
  account->Stash(kManualCheque, P("000200"));
  account->WDescription(P("Cheque account"));
  account->Write();
  EXPECT_EQ(stored(), "000100");
  account->Read();
  Str255 text;
  account->RDescription(text);
  EXPECT_EQ(PToStd(text), "Cheque account");

  // The reverse case: the posted field is stored, the changed description is not. Reading again
  // brings back the stored description.
  account->ReadForPrivilegedUpdate();
  account->Stash(kManualCheque, P("000300"));
  account->WDescription(P("not stored by a privileged write"));
  account->WritePrivileged();
  EXPECT_EQ(stored(), "000300");
  account->Read();
  account->RDescription(text);
  EXPECT_EQ(PToStd(text), "Cheque account");

  account->ReadForPrivilegedUpdate();
  account->Stash(kManualCheque, P("000400"));
  account->WDescription(P("Both"));
  // One call stores both kinds of field, where the two writes above each left one out.
  account->WriteCombined();
  account->Read();
  account->RDescription(text);
  EXPECT_EQ(PToStd(text), "Both");
  EXPECT_EQ(stored(), "000400");
}

// A privileged update begun over the record just read stores, in one combined write, the
// privileged and the ordinary fields set since and any change made through the raw image.
TEST_F(RecordDocument, APrivilegedUpdateBegunAfterAReadStoresEveryChange) {
  constexpr int16_t kPostedCheque = 23;  // flagged 0x4000
  auto* account = Bound<CAccount>(kAccountFile);
  account->New();
  account->WCode(P("1100"));
  account->WDescription(P("Cheque account"));
  account->Write();
  // Binds a new reader each time, so the answer comes from the table and the account's own image
  // and selection stay as they were.
  auto stored = [&](int16_t field) {
    auto* reader = Bound<CAccount>(kAccountFile);
    reader->Selection()->AllRecords();
    reader->ReadAtIndex(0);
    Str255 text;
    reader->Fetch(field, text);
    return PToStd(text);
  };

  account->Read();
  // Works on the image the preceding Read left, where ReadForPrivilegedUpdate in the test above
  // does its own reading.
  account->BeginPrivilegedUpdate();
  account->Stash(kPostedCheque, P("000500"));
  account->WDescription(P("Set by a setter"));
  account->WriteCombined();
  EXPECT_EQ(stored(kPostedCheque), "000500");
  EXPECT_EQ(stored(CAccount::kDescription), "Set by a setter");

  account->Read();
  account->BeginPrivilegedUpdate();
  unsigned char* image = account->ImageBuffer();
  const int32_t at = account->ImageOffset(CAccount::kDescription);
  // Writes a Pascal string by hand: length 3, then the letters. The tail of the longer earlier
  // text stays behind it in the image, and must not come back as part of the description.
  image[at] = 3;
  std::memcpy(image + at + 1, "Raw", 3);
  account->Stash(kPostedCheque, P("000600"));
  account->WriteCombined();
  EXPECT_EQ(stored(CAccount::kDescription), "Raw");
  EXPECT_EQ(stored(kPostedCheque), "000600");
  EXPECT_EQ(stored(CAccount::kCode), "1100");
}

TEST_F(RecordDocument, ModifiedComparesTheImageWithTheStoredRecord) {
  CAccount* account = AddAccount("1200", "CA");
  account->Read();
  for (int16_t f = 4; f < account->NumFields(); ++f) EXPECT_FALSE(account->Modified(f)) << f;
  // Setting the value already stored is no modification: the contents are compared, not whether a
  // setter ran.
  account->Stash(CAccount::kDescription, P("Account 1200"));
  EXPECT_FALSE(account->Modified(CAccount::kDescription));
  account->Stash(CAccount::kDescription, P("ACCOUNT 1200"));  // a change of case is a change
  EXPECT_TRUE(account->Modified(CAccount::kDescription));
  // The @ has to be taken literally; as a pattern it could match the rest of the stored text and
  // hide the change.
  account->Stash(CAccount::kDescription, P("Account @"));
  EXPECT_TRUE(account->Modified(CAccount::kDescription));
  account->SetDouble(29, 1.5);
  EXPECT_TRUE(account->Modified(29));
  account->WLongComment(std::string(300, 'x'));
  EXPECT_TRUE(account->Modified(CAccount::kComments));
}

// A record written after a read compares and copies only the fields set since; the table
// must still store every change the image holds, whichever way it was made.
TEST_F(RecordDocument, AWriteAfterAReadStoresEveryChangeOfTheImage) {
  // The code must be an indexed field, since the checks below also follow its key as the code
  // changes.
  ASSERT_TRUE(gSchema8.tables[kDepartmentFile].fields[CDepartment::kCode].flags & kFieldIndexed);
  const int16_t codeKey = gSchema8.tables[kDepartmentFile].fields[CDepartment::kCode].keyNumber;
  AddDepartment("AKL", "Auckland", "North");
  auto* department = Bound<CRecord>(kDepartmentFile);
  department->Selection()->AllRecords();
  auto stored = [&](int16_t field) {
    auto* reader = Bound<CRecord>(kDepartmentFile);
    reader->Selection()->AllRecords();
    reader->ReadAtIndex(0);
    Str255 text;
    reader->Fetch(field, text);
    return PToStd(text);
  };
  // Asks the index itself, so a record stored with a new code but an old key would be noticed.
  auto withCode = [&](const char* code) { return department->Selection()->Exists(codeKey, P(code)); };

  // Set through a setter, through the raw image, and more fields than the record lists.
  department->ReadAtIndex(0);
  department->SetText(CDepartment::kDescription, std::string_view("Auckland Central"));
  department->Write();
  EXPECT_EQ(stored(CDepartment::kDescription), "Auckland Central");
  department->ReadAtIndex(0);
  // Bytes changed through the raw buffer pass no setter, so the write must find the altered
  // classification by itself.
  unsigned char* image = department->ImageBuffer();
  const int32_t at = department->ImageOffset(CDepartment::kClassification);
  image[at] = 5;
  std::memcpy(image + at + 1, "South", 5);
  department->Write();
  EXPECT_EQ(stored(CDepartment::kClassification), "South");
  department->ReadAtIndex(0);
  department->SetText(CDepartment::kCode, std::string_view("WLG"));
  // Starts at 5 to spare the code, field 4, which was just set to WLG. Every other text field
  // becomes x.
  for (int16_t f = 5; f < department->NumFields(); ++f)
    if (department->FieldSchema(f).type == kString) department->SetText(f, std::string_view("x"));
  department->Write();
  EXPECT_EQ(stored(CDepartment::kCode), "WLG");
  EXPECT_EQ(stored(CDepartment::kDescription), "x");
  EXPECT_EQ(withCode("WLG"), 1);
  EXPECT_EQ(withCode("AKL"), 0);

  // Another object writes the record between this one's read and write: the image written
  // last is stored whole, as it always was.
  department->ReadAtIndex(0);
  auto* other = Bound<CRecord>(kDepartmentFile);
  other->Selection()->AllRecords();
  other->ReadAtIndex(0);
  other->SetText(CDepartment::kDescription, std::string_view("by the other"));
  other->Write();
  // This image was read while the description was x, so writing it puts x back over the other
  // object's text, although only the classification was set here.
  department->SetText(CDepartment::kClassification, std::string_view("Mine"));
  department->Write();
  EXPECT_EQ(stored(CDepartment::kDescription), "x");
  EXPECT_EQ(stored(CDepartment::kClassification), "Mine");

  // A write refused at the store leaves the record and its index as they were, and the
  // same image written again is stored.
  department->ReadAtIndex(0);
  department->SetText(CDepartment::kCode, std::string_view("CHC"));
  department->SetText(CDepartment::kDescription, std::string_view("Christchurch"));
  // From here each store reports an error, so the write fails at that step and throws. The hook is
  // global and must be cleared before anything else is written.
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr { return OSErr(-36); };
  EXPECT_THROW(department->Write(), DieException);
  gRecordStoreFault = nullptr;
  EXPECT_EQ(stored(CDepartment::kCode), "WLG");
  EXPECT_EQ(withCode("WLG"), 1);
  EXPECT_EQ(withCode("CHC"), 0);
  // No new read comes between: the image still holds CHC and Christchurch, and the failed attempt
  // must not have made the record believe them stored.
  department->Write();
  EXPECT_EQ(stored(CDepartment::kCode), "CHC");
  EXPECT_EQ(stored(CDepartment::kDescription), "Christchurch");
  EXPECT_EQ(withCode("CHC"), 1);
  EXPECT_EQ(withCode("WLG"), 0);
  EXPECT_EQ(RecordsIn(kDepartmentFile), 1);
  Reopen();
  // Comparing the described findings with an empty text makes a failure print what is wrong with
  // the structure.
  EXPECT_EQ(qs_test::Describe(qs_test::CheckStructure(*fs)), "");
}

TEST_F(RecordDocument, AnAccountKeepsItsProfitAndLossAccountOnlyOnTheIncomeAndExpenseSides) {
  struct Case {
    const char* type;
    bool kept;
  };
  // The first four types keep the 9000 they are given; for the last three it must come back empty.
  const Case cases[] = {{"IN", true}, {"EX", true}, {"SA", true}, {"CS", true}, {"BK", false}, {"CA", false}, {"SF", false}};
  for (const Case& c : cases) {
    CAccount* account = AddAccount("3000", c.type, "  ", "9000");
    account->Read();
    Str255 pandl;
    account->RPandL(pandl);
    EXPECT_EQ(PToStd(pandl), c.kept ? "9000" : "") << c.type;
    // Frees code 3000 for the next case, which adds another account under it.
    account->Selection()->DeleteRecord();
  }
}

TEST_F(RecordDocument, AccountDeletionRules) {
  tDocGlobals globals;
  // The linked account is protected through the document globals, not through any record, so they
  // must be in place before IsDeletable is asked.
  StdToP("1500", globals.linkedAccount);
  gDocGlobals = &globals;
  AddAccount("1000", "CA");                   // nothing uses it
  AddAccount("1500", "CA");                   // the linked account
  AddAccount("1600", "CA");                   // a detail line posted to it
  // The detail line names account and department joined. The bare 1650 below must count as a use
  // as well, so both forms are covered.
  AddRecord(kDetailFile, {{6, "1600-WEL"}});
  AddAccount("1650", "CA");                   // a detail line without department
  AddRecord(kDetailFile, {{6, "1650"}});
  AddAccount("9000", "PL", "PL");             // closes other accounts, the only P&L account
  AddAccount("4000", "IN", "  ", "9000");     // closes to 9000
  AddAccount("4100", "IN", "  ", "4100");     // closes to itself
  AddAccount("1100", "AR", "AR");             // the only debtors account
  AddAccount("1110", "AR", "AR");             // a second: by itself deletable
  AddAccount("1120", "AR", "AR");             // a name's debtors account
  AddRecord(kNameFile, {{4, "CUST"}, {35, "1120"}});
  AddAccount("2100", "AP", "AP");
  AddAccount("2110", "AP", "AP");             // a name's creditors account
  AddRecord(kNameFile, {{4, "SUPP"}, {36, "2110"}});
  AddAccount("1200", "BK", "BK");             // the only base-currency bank
  AddAccount("1210", "BK", "BK", "", "USD");  // a foreign-currency bank
  AddAccount("2200", "GP", "GP");
  AddAccount("2210", "GP", "GP");             // a tax code's paid account
  AddRecord(kTaxRateFile, {{4, "G"}, {5, "2210"}});
  AddAccount("5000", "EX");                   // a ledger with a balance
  AddAccount("5100", "EX");                   // ledgers with no balances
  auto* ledger = Bound<CLedger>(kLedgerFile);
  // One object writes three ledgers, as New before each write makes it a separate record. Just the
  // ledger 5000- gets a balance, 12.50; the two of 5100 hold zero.
  for (const char* concat : {"5000-", "5100-", "5100-WEL"}) {
    ledger->New();
    ledger->SetText(CLedger::kConcat, std::string_view(concat));
    ledger->SetMoney(CLedger::kBalance, std::string(concat) == "5000-" ? 12.5 : 0.0);
    ledger->Write();
  }

  struct Case {
    const char* code;
    bool deletable;
  };
  // An account goes if nothing uses it and another can take its system role. 1100 may go because
  // 1110 and 1120 are also AR, but 1200 may not, as the other bank is in USD. 4100 closes to
  // itself, which does not count as a use, while 9000 is needed by 4000.
  const Case cases[] = {
      {"1000", true},  {"1500", false}, {"1600", false}, {"1650", false}, {"9000", false},
      {"4000", true},  {"4100", true},  {"1100", true},  {"1110", true},  {"1120", false},
      {"2100", true},  {"2110", false}, {"1200", false}, {"1210", true},  {"2200", true},
      {"2210", false}, {"5000", false}, {"5100", true},
  };
  auto* account = Bound<CAccount>(kAccountFile);
  for (const Case& c : cases) {
    account->Selection()->AllRecords();
    bool found = false;
    for (account->Selection()->FirstRecord(); !account->Selection()->EndSelection() && !found;
         account->Selection()->NextRecord()) {
      account->Read();
      Str255 code;
      account->RCode(code);
      found = PToStd(code) == c.code;
    }
    // Without this, a missing account would leave the last one read in the image, and the rule
    // would be checked against the wrong code.
    ASSERT_TRUE(found) << c.code;
    EXPECT_EQ(account->IsDeletable(), c.deletable) << c.code;
  }
}

TEST_F(RecordDocument, TheOnlyAccountOfASystemTypeStays) {
  CAccount* only = AddAccount("1100", "AR", "AR");
  EXPECT_FALSE(only->IsDeletable());
  // The first account's object is not read again, yet its answer changes, so the rule looks at the
  // tables at the time of the call.
  AddAccount("1110", "AR", "AR");
  EXPECT_TRUE(only->IsDeletable());
}

TEST_F(RecordDocument, AccountNamesAndFlagsByCode) {
  CAccount* sales = AddAccount("4000", "IN");
  sales->WDescription(P("Sales"));
  sales->WGstType(P("S"));
  sales->Write();
  CAccount* heading = AddAccount("4999", "IN");
  // This flag is what makes 4999 a non-posting account in the checks below; 4000 is left without
  // it.
  heading->SetFlags(int16_t(0x8000), true);
  heading->Write();
  AddDepartment("WEL", "Wellington");
  AddDepartment("HDR", "Regions");
  auto* department = Bound<CRecord>(kDepartmentFile);
  department->New();
  department->SetText(CDepartment::kCode, std::string_view("ALL"));
  // Minus one sets every bit of the flags, the non-posting one among them.
  department->SetShort(CDepartment::kFlags, -1);
  department->Write();

  struct Case {
    const char* code;
    const char* name;
  };
  // An unknown department, as in 4000-XYZ, falls back to the account's name alone. A dash with
  // nothing after it, a leading @ and an unknown account all give an empty name.
  const Case cases[] = {
      {"4000", "Sales"},
      {"4000-WEL", "Sales (Wellington)"},
      {"4000-@", "Sales (all depts)"},
      {"4000-~~USD", "Sales (currency delta)"},
      {"4000-XYZ", "Sales"},
      {"4000-", ""},
      {"@4000", ""},
      {"", ""},
      {"7777", ""},
  };
  for (const Case& c : cases) {
    Str255 name;
    FullAccountName(P(c.code), name);
    EXPECT_EQ(PToStd(name), c.name) << c.code;
  }
  EXPECT_TRUE(NonPostingAcct(P("4999")));
  EXPECT_FALSE(NonPostingAcct(P("4000")));
  EXPECT_FALSE(NonPostingAcct(P("7777")));
  EXPECT_FALSE(NonPostingAcct(P("")));
  EXPECT_TRUE(NonPostingDept(P("ALL")));
  EXPECT_FALSE(NonPostingDept(P("WEL")));

  Str255 tax;
  // The department part is ignored: 4000-WEL finds the tax type of 4000.
  LookupAccountTaxRate(P("4000-WEL"), tax);
  EXPECT_EQ(PToStd(tax), "S");
  // The variable still holds S from the call before, so this also shows that an unknown account
  // empties the result.
  LookupAccountTaxRate(P("7777"), tax);
  EXPECT_EQ(PToStd(tax), "");
  tDocGlobals globals;
  // Suppression takes precedence over the account: 4000 still has S, but the answer is the star.
  globals.gstProcessingSuppressed = true;
  gDocGlobals = &globals;
  LookupAccountTaxRate(P("4000"), tax);
  EXPECT_EQ(PToStd(tax), "*");
}

TEST_F(RecordDocument, TaxCodeChangesNeedAnExistingCodeAndAreUpperCased) {
  AddRecord(kTaxRateFile, {{4, "G"}});
  CAccount* account = AddAccount("4000", "IN");
  Str255 proposed;
  // The proposed value is both input and output: g is accepted because G exists, and is changed to
  // G in place.
  StdToP("g", proposed);
  EXPECT_TRUE(account->TestMutability(CAccount::kTaxCode, proposed));
  EXPECT_EQ(PToStd(proposed), "G");
  StdToP("Z", proposed);
  EXPECT_FALSE(account->TestMutability(CAccount::kTaxCode, proposed));
}

TEST_F(RecordDocument, DepartmentsAndGeneralCodesInUseStay) {
  AddDepartment("WEL", "Wellington", "NORTH");
  AddDepartment("AKL", "Auckland");
  // This link makes WEL a department in use, so in the loop below AKL alone may be deleted.
  AddRecord(kLinkFile, {{4, "WEL"}, {5, "REG"}});
  // The account supplies the uses of general codes: SALES as its category and REG in field 6.
  // NORTH is in use through the classification of WEL.
  AddRecord(kAccountFile, {{4, "4000"}, {7, "SALES"}, {6, "REG"}});

  auto* department = Bound<CDepartment>(kDepartmentFile);
  department->Selection()->AllRecords();
  for (department->Selection()->FirstRecord(); !department->Selection()->EndSelection();
       department->Selection()->NextRecord()) {
    department->Read();
    Str255 code;
    department->RCode(code);
    EXPECT_EQ(department->IsDeletable(), PToStd(code) == "AKL") << PToStd(code);
  }

  struct Case {
    char prefix;
    const char* code;
    bool deletable;
  };
  // The prefix tells the kinds of code apart, and each kind is tested with one code in use and one
  // free, except Y, which has only a free one.
  const Case cases[] = {
      {'C', "SALES", false}, {'C', "OTHER", true}, {'D', "NORTH", false}, {'D', "SOUTH", true},
      {'S', "REG", false},   {'S', "NONE", true},  {'Y', "2025", true},
  };
  auto* general = Bound<CGeneral>(kGeneralFile);
  for (const Case& c : cases) {
    general->ChangePrefix(c.prefix);
    // These general records are never written; the answer comes from the prefix and code in the
    // image and from the other tables.
    general->New();
    general->WCode(P(c.code));
    EXPECT_EQ(general->IsDeletable(), c.deletable) << c.prefix << c.code;
  }
}

}  // namespace

// A document of the previous format, its transactions' long texts in the string space.
class PreviousFormatDocument : public RecordDocument {
 protected:
  // Stands in for the base SetUp without calling it, since that would create the document with the
  // newer schema.
  void SetUp() override {
    ischema(gSchema7);
    path = folder.Path("Old.qsd");
    fs = new CFileSys;
    fs->IFileSys(&gSchema7, false, kMinCacheBytes);  // documents of that format keep fixed slots
    CFileSpec spec;
    spec.Specify(path.c_str());
    ASSERT_EQ(fs->New(&spec), noErr);
    fs->Open(true);
    ASSERT_EQ(fs->CheckError(), noErr);
    gIFS = fs;
    // A static switch shared by all records, so it has to be turned off again for the tests that
    // follow.
    CRecord::useStringspace = true;
  }
  void TearDown() override {
    // The base teardown disposes of the records first, while the switch still matches the format
    // they were made for.
    RecordDocument::TearDown();
    CRecord::useStringspace = false;
  }

  // Binds and lists as Bound does, so the shared teardown disposes of both objects.
  CTransaction7* Transaction() {
    CSelection* selection = CSelection::New(kTransactionFile, "");
    selections.push_back(selection);
    auto* transaction = new CTransaction7;
    transaction->IRecord(selection);
    records.push_back(transaction);
    return transaction;
  }
};

TEST_F(PreviousFormatDocument, LongTextsContinueInTheStringSpaceAndShrinkWithIt) {
  constexpr int16_t kDescription = 13;  // 26 bytes, continued in the string space
  constexpr int16_t kStringSpaceTable = 12;
  std::string text;
  // The letters run through the alphabet, so a part lost or joined in the wrong place changes the
  // text.
  for (int i = 0; i < 100; ++i) text += char('a' + i % 26);
  CTransaction7* transaction = Transaction();
  transaction->New();
  transaction->SetText(9, std::string_view("DII"));
  transaction->WLongFieldString(kDescription, text);
  Str255 start;
  transaction->GetText(kDescription, start);
  // The field's 26 bytes are a length and 25 characters, so the other 75 of the 100 must go to the
  // string space.
  EXPECT_EQ(PToStd(start), text.substr(0, 25));
  transaction->Write();
  EXPECT_EQ(RecordsIn(kStringSpaceTable), 3);  // 6 + 75 bytes of entry: three chunks
  EXPECT_SOUND_STRUCTURE(*fs);

  CTransaction7* again = Transaction();
  again->Selection()->AllRecords();
  again->Selection()->FirstRecord();
  again->Read();
  EXPECT_EQ(again->RLongFieldString(kDescription), text);
  // The type was set as DII, and the short type is its first two letters.
  EXPECT_EQ(again->RShortType(), TwoLetterCode("DI"));
  Str255 shown;
  again->Fetch(kDescription, shown);
  // Fetch joins the continuation to the start, where GetText above gave the 25 characters held in
  // the record. All 100 fit in a Str255.
  EXPECT_EQ(PToStd(shown), text);

  // 30 characters leave 5 beyond the record's 25, so the entry shrinks to 6 + 5 = 11 bytes.
  again->WLongFieldString(kDescription, text.substr(0, 30));
  again->Write();
  EXPECT_EQ(RecordsIn(kStringSpaceTable), 1);  // one chunk overwritten, two deleted
  // Read back from the table, so the shorter text must have been stored with no remainder of the
  // old one.
  again->Read();
  EXPECT_EQ(again->RLongFieldString(kDescription), text.substr(0, 30));
  EXPECT_SOUND_STRUCTURE(*fs);
}

TEST_F(RecordDocument, FullTextNamesColoursAsTheDocumentDoes) {
  tDocGlobals globals;
  StdToP("Teal", globals.colourNames[0][4]);  // Account colour 5
  gDocGlobals = &globals;
  CAccount* account = AddAccount("4000", "IN", "  ", "", "", false);
  account->WDescription(P("Consulting income"));
  // Colours count from 1 and the names from 0, so 5 picks the entry at index 4.
  account->WColour(5);
  account->Write();
  std::string text = account->SearchableFullText(false);
  EXPECT_NE(text.find("4000"), std::string::npos) << text;
  EXPECT_NE(text.find("Consulting income"), std::string::npos) << text;
  // The record stores just the number, so Teal can reach the text only through the document's
  // colour names.
  EXPECT_NE(text.find("Teal"), std::string::npos) << text;
}

}  // namespace recorddocument_test
