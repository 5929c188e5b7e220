// Scripts over the records of a real document: foreach over a selection of a table, the
// fields of the loop's current record, and counting records with RecordsSelected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "foundation/files/filespec.h"
#include "model/records/record.h"
#include "schema/schema.h"
#include "parser/compiler/loops.h"
#include "parser/intrinsics/selectionfns.h"
#include "script_support.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

// Positions in gSchema8, which SetUp installs: two table numbers, and the field of the account
// table that holds the code.
constexpr int16_t kAccountTable = 0, kNameTable = 10, kAccountCode = 4;

// Walk joins the loop variable itself, which reads as 1, 2, 3 over the three accounts, while Codes
// joins a field of the current record. Counted and InTable cover the one-argument and two-argument
// forms of RecordsSelected.
constexpr const char* kScript =
    "on Walk(s)\n"
    "  let out = \"\"\n"
    "  foreach a in account s\n"
    "    let out = out + a + \"|\"\n"
    "  endfor\n"
    "  return out\n"
    "end\n"
    "on Codes(s)\n"
    "  let out = \"\"\n"
    "  foreach a in account s\n"
    "    let out = out + a.Code + \"|\"\n"
    "  endfor\n"
    "  return out\n"
    "end\n"
    "on Counted(s)\n"
    "  return RecordsSelected(s)\n"
    "end\n"
    "on InTable(t, m)\n"
    "  return RecordsSelected(t, m)\n"
    "end\n";

class ScriptSelectionTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    // The schema is installed before the file system is built on it. The file is then created,
    // opened and checked before any record goes in.
    ischema(gSchema8);
    fs = new CFileSys;
    fs->IFileSys(&gSchema8, false, kMinCacheBytes);
    CFileSpec spec;
    spec.Specify(folder.Path("Books.qsd").c_str());
    ASSERT_EQ(fs->New(&spec), noErr);
    fs->Open(true);
    ASSERT_EQ(fs->CheckError(), noErr);
    // CSelection::New is given a table but no file system, so the global must be set before
    // AddAccount runs.
    gIFS = fs;
    for (const char* code : {"1-1000", "2-2000", "3-3000"}) AddAccount(code);
    ASSERT_TRUE(module.Compile(kScript)) << module.message;
  }
  void TearDown() override {
    // The global is cleared first, so it never points at a file system that is closed or disposed
    // of.
    gIFS = nullptr;
    fs->Close(false);
    fs->Dispose();
  }

  static void AddAccount(const char* code) {
    CSelection* accounts = CSelection::New(kAccountTable, "");
    std::vector<unsigned char> image(size_t(accounts->BufferSize()));
    // The record image starts zeroed because only the code is filled in. Without this the other
    // fields would be written from whatever the buffer held.
    accounts->ZeroBuffer(image.data());
    accounts->Stash(image.data(), kAccountCode, P(code));
    EXPECT_EQ(accounts->CreateAndWrite(image.data()), noErr);
    accounts->Dispose();
  }
  // A selection value of every record of the table, or of none.
  static tValue SelectionOf(int16_t table, bool all = true) {
    // A new selection holds no records until AllRecords fills it, which is how the empty case is
    // made.
    CSelection* selection = CSelection::New(table, "");
    if (all) selection->AllRecords();
    tValue value;
    value.kind = VSELECTION;
    value.selection = selection;
    return value;
  }

  TempFolder folder;
  CFileSys* fs = nullptr;
  ScriptModule module;
};

TEST_F(ScriptSelectionTest, ForeachWalksEveryRecordOfTheSelection) {
  EXPECT_EQ(module.Call("Walk", {SelectionOf(kAccountTable)}), Text("1|2|3|"));
  EXPECT_EQ(module.Call("Walk", {SelectionOf(kAccountTable, false)}), Text(""));
}

TEST_F(ScriptSelectionTest, ForeachRefusesAnythingButASelectionOfItsTable) {
  // Error 17 covers both a selection of another table and a value that is no selection at all.
  EXPECT_EQ(module.Call("Walk", {SelectionOf(kNameTable)}), Error(17));
  EXPECT_EQ(module.Call("Walk", {NumberValue(1)}), Error(17));
  // Without an open file system the answer is 20, even for the number that gave 17 above, so that
  // check comes first.
  gIFS = nullptr;
  EXPECT_EQ(module.Call("Walk", {NumberValue(1)}), Error(20));
  gIFS = fs;
}

TEST_F(ScriptSelectionTest, LoopFieldsAreReadFromTheCurrentRecord) {
  // The reader the expression language installs.
  EXPECT_EQ(module.Call("Codes", {SelectionOf(kAccountTable)}), Text("1-1000|2-2000|3-3000|"));
  // The member initialiser saves the installed reader before the constructor body replaces it, and
  // the destructor puts it back however the test ends.
  struct ReaderScope {
    decltype(gLoopRecordFieldReader) installed = gLoopRecordFieldReader;
    ReaderScope() {
      gLoopRecordFieldReader = [](CRecord* record, int16_t field, tValue* result) {
        Str255 text;
        record->Fetch(field, text);
        // Whatever the result held is released before the new text overwrites it.
        KillOperand(result);
        MakeTextValue(result, PToStd(text));
        return true;
      };
    }
    ~ReaderScope() { gLoopRecordFieldReader = installed; }
  } reader;
  EXPECT_EQ(module.Call("Codes", {SelectionOf(kAccountTable)}), Text("1-1000|2-2000|3-3000|"));
}

TEST_F(ScriptSelectionTest, RecordsSelectedCountsASelectionOrATable) {
  EXPECT_EQ(module.Call("Counted", {SelectionOf(kAccountTable)}), Number(3));
  EXPECT_EQ(module.Call("Counted", {SelectionOf(kAccountTable, false)}), Number(0));
  EXPECT_EQ(module.Call("Counted", {NumberValue(3)}), Error(6));
  struct Case {
    const char* table;
    const char* mnemonic;
    double count;
  };
  // No list window answers here. "*Found" then counts the whole table and "*Highlight" nothing,
  // and table names match in either case. The -1 for Ledger and for an unknown table is distinct
  // from the 0 of the empty Name table.
  const Case withoutWindows[] = {
      {"Account", "*Highlight", 0}, {"Account", "**", 0},   {"Account", "*Found", 3},
      {"account", "*", 3},          {"Account", "", 3},     {"Ledger", "*", -1},
      {"NoSuchTable", "*", -1},     {"Name", "*Found", 0},
  };
  for (const Case& c : withoutWindows) {
    EXPECT_EQ(module.Call("InTable", {TextValue(c.table), TextValue(c.mnemonic)}),
              Number(c.count))
        << c.table << " " << c.mnemonic;
  }
  gIFS = nullptr;
  EXPECT_EQ(module.Call("InTable", {TextValue("Account"), TextValue("*")}), Number(-1));
  gIFS = fs;
}

TEST_F(ScriptSelectionTest, RecordsSelectedAsksTheOpenListWindow) {
  // Static so that the lambda below can read it without capturing anything.
  static int32_t highlighted = 0;
  gListWindowCounts = [](int16_t table, int32_t* marked, int32_t* shown) {
    // Answering false means that no list window is open for that table.
    if (table != kAccountTable) return false;
    *marked = highlighted;
    *shown = 7;
    return true;
  };
  struct Case {
    int32_t highlighted;
    const char* mnemonic;
    double count;
  };
  // With two records highlighted, "*Found" gives 2. With none it falls back to the 7 the window
  // shows, while "*Highlight" stays 0. "all" ignores the window and counts the 3 stored records.
  const Case cases[] = {
      {2, "*Found", 2}, {2, "*Highlight", 2}, {0, "*Found", 7},
      {0, "*Highlight", 0}, {0, "*", 7}, {0, "all", 3},
  };
  for (const Case& c : cases) {
    highlighted = c.highlighted;
    EXPECT_EQ(module.Call("InTable", {TextValue("Account"), TextValue(c.mnemonic)}),
              Number(c.count))
        << c.highlighted << " " << c.mnemonic;
  }
  // The hook is global, so it is removed before the next test, which expects no window.
  gListWindowCounts = nullptr;
}

TEST_F(ScriptSelectionTest, RecordsSelectedRefusesToRunInsideSearches) {
  // The selection is made by the test and not by the script, so the setting affects only the call
  // to RecordsSelected.
  ScopedSetting<bool> searching(gSuppressUnsafeFuncs, true);
  EXPECT_EQ(module.Call("Counted", {SelectionOf(kAccountTable)}), Error(48));
}

}  // namespace
}  // namespace qs_test
