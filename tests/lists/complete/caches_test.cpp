// The completion caches over a real document: the line of each kind of record, the caches
// following writes, deletions, aborted transactions and the document's generations, and
// the entry history built from the transactions.
#include <gtest/gtest.h>

#include <string>

#include "database/session.h"
#include "lists/complete/complete_fixture.h"
#include "model/records/record.h"

namespace qs_test {
namespace {

// Builds the line straight from a record in memory: the record has no selection behind it and is
// not written, so neither the document nor the caches change. The fields are stashed as text, as
// AddCompletionRecord does it.
std::string LineOfNewRecord(int16_t table, FieldTexts fields) {
  CRecord* record = MakeNativeRecord(table);
  record->IRecord(nullptr);
  record->New();
  for (const auto& [field, text] : fields) {
    Str255 p;
    StdToP(text, p);
    record->Stash(field, p);
  }
  // MakeCacheLine hands back the code as well, but only the line is used here. The line lives in
  // this local buffer, so it can still be read after the record is disposed of.
  Str255 line, code;
  MakeCacheLine(record, line, code);
  record->Dispose();
  return PToStd(line);
}

using CacheLines = CompletionTest;

TEST_F(CacheLines, EachTableGivesItsCodeNameAndTags) {
  struct Case {
    int16_t table;
    FieldTexts fields;
    std::string line;
  };
  // An account's stars are five less its level in field 20, and stop at six: level 5 gives none, 2
  // gives three, 0 gives five, and -3 would give eight but gives six. A name turns fields 22 and
  // 41 into its C and S tags. A lists record leads with fields 5 and 6 and carries field 4 as a
  // tag. A transaction has no line at all.
  const Case cases[] = {
      {kAccountFile, {{4, "1000"}, {8, "Bank"}, {20, "5"}}, " 1000\t Bank\vs=\n"},
      {kAccountFile, {{4, "1100"}, {8, "Petty"}, {20, "2"}}, " 1100\t Petty\vs=***\n"},
      {kAccountFile, {{4, "1200"}, {8, "Vault"}, {20, "0"}}, " 1200\t Vault\vs=*****\n"},
      {kAccountFile, {{4, "1300"}, {8, "Odd"}, {20, "-3"}}, " 1300\t Odd\vs=******\n"},
      {kNameFile, {{4, "ACME"}, {5, "Acme Ltd"}, {22, "2"}, {41, "1"}}, " ACME\t Acme Ltd\vC=YY\vS=YN\n"},
      {kNameFile, {{4, "ZED"}, {5, "Zed"}, {22, "3"}, {41, "0"}}, " ZED\t Zed\vC=NN\vS=NN\n"},
      {kProductFile, {{4, "W1"}, {7, "Widget"}, {34, "12"}}, " W1\t Widget\vS=Y\vB=N\vI=Y\n"},
      {kListsFile, {{4, "Regions"}, {5, "North"}, {6, "Up top"}}, " North\t Up top\vl=Regions\n"},
      {kJobFile, {{4, "J1"}, {5, "Fit-out"}}, " J1\t Fit-out\v\n"},
      {kTransactionFile, {{4, "1"}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LineOfNewRecord(c.table, c.fields), c.line) << c.line;
}

// Tab, vertical tab, return and line feed must not get into a line from a record's text, since the
// tab and the vertical tab divide its parts and the line feed ends it. Each one becomes a single
// blank.
TEST_F(CacheLines, SeparatorsInTextsBecomeBlanksAndLongNamesKeepWholeCharacters) {
  EXPECT_EQ(LineOfNewRecord(kJobFile, {{4, "J\t2"}, {5, "one\ttwo\vthree\rfour\nfive"}}),
            " J 2\t one two three four five\v\n");
  // 99 two-byte letters then one more: the cut at 200 bytes keeps the hundredth whole.
  std::string name(1, 'x');
  // The name is 1 + 110 * 2 = 221 bytes. The leading x makes the letters start at even byte
  // positions, so 99 of them end at byte 199 and a plain cut at 200 would leave half of the next
  // one. The line therefore keeps 199 bytes.
  for (int i = 0; i < 110; ++i) name += "\xC3\xA9";
  std::string line = LineOfNewRecord(kNameFile, {{4, "LONG"}, {5, name}});
  // The name stands between the tab with its blank and the vertical tab that opens the tags.
  size_t start = line.find("\t ") + 2, end = line.find('\v');
  std::string kept = line.substr(start, end - start);
  EXPECT_EQ(kept.size(), 199u);
  EXPECT_EQ(kept, name.substr(0, 199));
}

using CacheUpkeep = CompletionTest;

TEST_F(CacheUpkeep, FollowsNewChangedAndDeletedRecords) {
  AddAccount("1000", "Bank");
  AddAccount("1999", "Assets", 5, -32768);  // a header: never offered
  EXPECT_EQ(GetAutoCompleteCache(kAccountFile), " 1000\t Bank\vs=\n");
  AddAccount("2000", "Creditors");
  EXPECT_EQ(GetAutoCompleteCache(kAccountFile), " 1000\t Bank\vs=\n 2000\t Creditors\vs=\n");

  // Read for editing, changed, written: the line is replaced, the ledgers rebuilt later.
  AddCompletionRecord(kLedgerFile, {{4, "1000"}, {197, "1000-"}});
  // A ledger's line carries the description of its account, so a change to an account must also
  // reach the cache of the ledgers.
  EXPECT_NE(GetAutoCompleteCache(kLedgerFile).find(" 1000-\t Bank\v"), std::string::npos)
      << GetAutoCompleteCache(kLedgerFile);
  CSelection* bank = RecordsWithCode(kAccountFile, 4, "1000");
  CRecord* account = MakeNativeRecord(kAccountFile);
  account->IRecord(bank);
  ASSERT_TRUE(bank->RecordsInSelection() == 1 && account->ReadAtIndex(0));
  // The read with the lock is what keeps the record's old line, which Write needs to find and
  // replace it in the cache. The next test leaves this step out.
  ASSERT_TRUE(account->TryReadWithLock());
  Str255 p;
  StdToP("Bank current account", p);
  account->Stash(8, p);
  account->Write();
  // The changed line now stands after that of 2000: the old line was taken out and the new one
  // added at the end.
  EXPECT_EQ(GetAutoCompleteCache(kAccountFile), " 2000\t Creditors\vs=\n 1000\t Bank current account\vs=\n");
  EXPECT_NE(GetAutoCompleteCache(kLedgerFile).find(" 1000-\t Bank current account\v"), std::string::npos);

  // Deleted: its line goes, the others stay.
  bank->DeleteRecord();
  account->Dispose();
  EXPECT_EQ(GetAutoCompleteCache(kAccountFile), " 2000\t Creditors\vs=\n");
}

// Without the old line there is nothing to look for in the cache, so the write has to drop the
// table's cache and let the next request build it anew. Comparing the whole cache shows that the
// former name is gone.
TEST_F(CacheUpkeep, AWriteWithoutAKeptLineRebuildsTheTable) {
  AddName("ACME", "Acme");
  ASSERT_EQ(GetAutoCompleteCache(kNameFile), " ACME\t Acme\vC=NN\vS=NN\n");
  CSelection* acme = RecordsWithCode(kNameFile, 4, "ACME");
  CRecord* name = MakeNativeRecord(kNameFile);
  name->IRecord(acme);
  ASSERT_TRUE(name->ReadAtIndex(0));  // no lock: no kept line
  Str255 p;
  StdToP("Acme Holdings", p);
  name->Stash(5, p);
  name->Write();
  name->Dispose();
  EXPECT_EQ(GetAutoCompleteCache(kNameFile), " ACME\t Acme Holdings\vC=NN\vS=NN\n");
}

// The build from the packed records gives the lines of reading each record whole: control
// characters, UTF-8 cut at the name's limit, empty fields, a deleted record's gap, headers.
TEST_F(CacheUpkeep, ThePackedRecordsGiveTheLinesOfTheRecordsReadWhole) {
  std::string longName;
  for (int i = 0; i < 70; ++i) longName += "\xC3\xA9\xE2\x82\xAC";  // é€, past 200 bytes
  AddName("ACME", "Acme\tLtd\r\nNorth", 2, 1);
  AddName("GONE", "Deleted after", 1, 0);
  AddName("EMPTY", "");
  AddName("\xC3\x85S", "\xC3\x85sgard \xE6\x9D\xB1\xE4\xBA\xAC", 3, 2);
  AddName("LONG", longName, 0, 2);
  AddName("V\vT", "one\vtwo", 1, 1);
  // The record is deleted after it was written and before the later ones are, which leaves the gap
  // among the packed records that the fast build has to step over.
  CSelection* gone = RecordsWithCode(kNameFile, 4, "GONE");
  ASSERT_EQ(gone->RecordsInSelection(), 1);
  gone->DeleteSelection();
  gone->Dispose();
  AddAccount("1000", "Bank\tcurrent", 2);
  // A header is told by the top bit of the 16-bit flags in field 11: both -1 here and -32768 in
  // the earlier test have it set.
  AddAccount("1999", "Header", 5, -1);
  AddAccount("2000", "");
  AddCompletionRecord(kProductFile, {{4, "W1"}, {7, "Widget \xE2\x80\x94 blue"}, {34, "14"}});
  AddCompletionRecord(kProductFile, {{4, "W2"}});
  AddCompletionRecord(kListsFile, {{4, "Reg\tions"}, {5, "North"}, {6, ""}});
  AddCompletionRecord(kJobFile, {{4, "J1"}, {5, "Fit\nout"}});
  AddCompletionRecord(kJobFile, {{4, "J2"}});
  // Each table is built twice from the same records, once from the packed data and once by reading
  // whole records, and the two texts must be equal byte for byte.
  for (int16_t table : {kNameFile, kAccountFile, kProductFile, kListsFile, kJobFile}) {
    SCOPED_TRACE(table);
    InvalidateAllAutoCompleteCaches();
    // The counter shows which way the build went. Without it, a fall back to whole records would
    // make both texts equal and the comparison would prove nothing.
    uint32_t fastBefore = gCompletionCacheFastBuilds;
    const std::string fast = GetAutoCompleteCache(table);
    EXPECT_EQ(gCompletionCacheFastBuilds, fastBefore + 1) << "not built from the packed records";
    // The cache just built has to go, or the second request would answer with it and not build at
    // all.
    InvalidateAllAutoCompleteCaches();
    gCompletionCacheFastBuild = false;
    const std::string whole = GetAutoCompleteCache(table);
    // The switch is global, so it is put back before any check, for the next table and for the
    // tests that follow.
    gCompletionCacheFastBuild = true;
    // Two empty texts would be equal too, so the comparison counts only when there are lines.
    EXPECT_FALSE(whole.empty());
    EXPECT_EQ(fast, whole);
  }
  InvalidateAllAutoCompleteCaches();
  EXPECT_EQ(GetAutoCompleteCache(kNameFile).find("GONE"), std::string::npos);
  EXPECT_EQ(GetAutoCompleteCache(kAccountFile).find("Header"), std::string::npos);
  // Return and line feed each become a blank, hence the two blanks before North.
  EXPECT_NE(GetAutoCompleteCache(kNameFile).find(" ACME\t Acme Ltd  North\vC=YY\vS=YN\n"), std::string::npos);
}

TEST_F(CacheUpkeep, DeletingSeveralRecordsEmptiesTheTableCache) {
  AddName("A1", "One");
  AddName("A2", "Two");
  AddName("B1", "Three");
  ASSERT_FALSE(GetAutoCompleteCache(kNameFile).empty());
  CSelection* as = CSelection::New(kNameFile, "");
  Str255 pattern;
  StdToP("A@", pattern);
  // The @ stands for any ending, so the pattern selects A1 and A2 and leaves B1.
  as->Search(kSearchNew, 4, kRelEqual, pattern);
  ASSERT_EQ(as->RecordsInSelection(), 2);
  as->DeleteSelection();
  as->Dispose();
  // Deleting a whole selection must leave no line of A1 or A2 behind; the next request gives B1
  // alone.
  EXPECT_EQ(GetAutoCompleteCache(kNameFile), " B1\t Three\vC=NN\vS=NN\n");
}

TEST_F(CacheUpkeep, AnAbortedTransactionAndEachNewGenerationEmptyTheCaches) {
  AddName("ACME", "Acme");
  ASSERT_FALSE(GetAutoCompleteCache(kNameFile).empty());
  {
    // The cache is asked for inside the transaction, so it holds GONE's line when the block ends.
    // If the abort did not empty it, that line would outlive the record.
    StAbortableTransaction transaction(3);
    AddName("GONE", "Taken back");
    EXPECT_NE(GetAutoCompleteCache(kNameFile).find("GONE"), std::string::npos);
  }  // not committed: taken back
  EXPECT_EQ(GetAutoCompleteCache(kNameFile), " ACME\t Acme\vC=NN\vS=NN\n");

  // Revert, close and reopen: nothing of the caches outlives the document state.
  ASSERT_EQ(SaveOpenDocument(), noErr);
  // LATE is added after the save and its line is cached, so the revert has to drop the cache along
  // with the record.
  AddName("LATE", "Unsaved");
  ASSERT_NE(GetAutoCompleteCache(kNameFile).find("LATE"), std::string::npos);
  ASSERT_EQ(RevertOpenDocument(), noErr);
  EXPECT_EQ(GetAutoCompleteCache(kNameFile), " ACME\t Acme\vC=NN\vS=NN\n");
  ASSERT_EQ(CloseOpenDocument(), noErr);
  EXPECT_EQ(GetAutoCompleteCache(kNameFile), "") << "no document, no cache";
}

// AC is the beginning of ACME, and A is the beginning of both. A search that took a beginning for
// a match would give a name for A, or the wrong one for AC; here A gives an empty name.
TEST_F(CacheUpkeep, NamesAreFoundByTheirExactCode) {
  AddName("AC", "Short");
  AddName("ACME", "Acme");
  Str255 code, name;
  StdToP("ACME", code);
  GetNameFromAutocompleteCache(kNameFile, code, name);
  EXPECT_EQ(PToStd(name), "Acme");
  StdToP("AC", code);
  GetNameFromAutocompleteCache(kNameFile, code, name);
  EXPECT_EQ(PToStd(name), "Short");
  StdToP("A", code);
  GetNameFromAutocompleteCache(kNameFile, code, name);
  EXPECT_EQ(PToStd(name), "");
}

TEST_F(CacheUpkeep, FiltersPassLinesCarryingEveryTag) {
  struct Case {
    const char* line;
    const char* filter;
    bool passes;
  };
  // A filter's tag needs only to begin the line's tag, so s=** passes three stars but not one, and
  // s= passes any number of them. Tags parted by commas must all be there, and each is held
  // against its own letter: C=Y is not met by S=YN. An empty filter passes the line.
  const Case cases[] = {
      {" 1\t a\vs=***\n", "s=**", true},   {" 1\t a\vs=*\n", "s=**", false},
      {" 1\t a\vs=\n", "s=", true},         {" C\t c\vC=YY\vS=NN\n", "C=Y", true},
      {" C\t c\vC=NN\vS=YN\n", "C=Y", false}, {" C\t c\vC=YN\vS=YN\n", "C=Y,S=Y", true},
      {" C\t c\vC=YN\vS=NN\n", "C=Y,S=Y", false}, {" x\t y\v\n", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(LinePassesFilter(c.line, c.filter), c.passes) << c.line << " " << c.filter;
}

}  // namespace
}  // namespace qs_test
