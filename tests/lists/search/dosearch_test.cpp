// The search engine over a generated book: which formulas it answers through the indexes
// (counted) and which record by record, the same answers from both roads and from a plain
// filter, the special texts ("=", mnemonics, selection variables), a stopped search, and
// the cases where the index would answer wrongly (a constant that does not fit its field,
// a credential) or a value could turn into formula.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/program_runner.h"
#include "app/shell_fixture.h"
#include "app/shell/appcommands.h"
#include "framework/core/bartender.h"
#include "framework/forms/form.h"
#include "framework/views/window.h"
#include "lists/listwindows.h"
#include "platform/nativeview.h"
#include "database/selection.h"
#include "foundation/files/xdatafile.h"
#include "lists/search/dosearch.h"
#include "lists/search/searchbook_fixture.h"
#include "model/records/record.h"
#include "model/transactions/transaction.h"
#include "parser/formularoot.h"
#include "parser/identifiers.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/recordfields.h"
#include "parser/recordformula.h"
#include "parser/textliteral.h"
#include "schema/schema.h"

namespace qs_test {
namespace {

using Rows = const SearchRow&;

TEST(SearchRelations, TokensAndWrittenRelationsMapToTheSelectionsRelations) {
  // The two arrays are paired by position, so an edit to one needs the same edit in the other. The
  // inclusive relation comes before the strict one: 14 is kRelLessEqual and 15 is kRelLess. The
  // numbers 11 and 18, checked after the loop, are the neighbours just outside the range.
  const int16_t tokens[] = {12, 13, 14, 15, 16, 17};
  const tRelop relops[] = {kRelEqual, kRelNotEqual, kRelLessEqual, kRelLess, kRelGreaterEqual, kRelGreater};
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(IsRelopToken(tokens[i]));
    EXPECT_EQ(TokenToRelop(tokens[i]), relops[i]) << tokens[i];
  }
  EXPECT_FALSE(IsRelopToken(18));
  EXPECT_FALSE(IsRelopToken(11));

  // Only the start of the text is read, so "<5" gives kRelLess, and the longer sign must win: "<="
  // may not stop at "<". The signs beyond ASCII come both as single Mac Roman bytes and as UTF-8.
  // The last case holds two of the three UTF-8 bytes of "≠", which must give -1 and not a partial
  // match.
  struct Case {
    const char* text;
    int16_t relop;
  } cases[] = {
      {"=", kRelEqual},          {"<>", kRelNotEqual},        {"<=", kRelLessEqual},  {"<", kRelLess},
      {">=", kRelGreaterEqual},  {">", kRelGreater},          {"<5", kRelLess},       {"\xAD", kRelNotEqual},
      {"\xB2", kRelLessEqual},   {"\xB3", kRelGreaterEqual},  {"\xB1", kRelRange},    {"≠", kRelNotEqual},
      {"≤", kRelLessEqual},      {"≥", kRelGreaterEqual},     {"±", kRelRange},       {"", -1},
      {"a", -1},                 {"\xE2\x89", -1},
  };
  for (const auto& c : cases) {
    Str255 p;
    StdToP(c.text, p);
    EXPECT_EQ(MatchRelop(p), c.relop) << c.text;
  }
  // Case is ignored, as "*found" shows, and "*FoundOrAll" must give 4 although it begins like
  // "*Found", which gives 3. An unknown word after the star gives 0.
  EXPECT_EQ(MnemonicSelType(SearchPText("*")), 1);
  EXPECT_EQ(MnemonicSelType(SearchPText("*found")), 3);
  EXPECT_EQ(MnemonicSelType(SearchPText("**")), 2);
  EXPECT_EQ(MnemonicSelType(SearchPText("*FoundOrAll")), 4);
  EXPECT_EQ(MnemonicSelType(SearchPText("*Movements")), 5);
  EXPECT_EQ(MnemonicSelType(SearchPText("*x")), 0);
}

// Adds two probes to the book's fixture. Recognise parses a formula without running it and leaves
// its terms in the arrays below; CountsOf runs the formula and reports which road the engine took.
class SearchEngine : public SearchBookTest {
 protected:
  // IsOptimisableSearch over the transaction fields (bare names).
  int16_t Recognise(const std::string& text) {
    CSelection* sel = CSelection::New(kTransactionFile, "");
    CRecord* record = MakeNativeRecord(kTransactionFile);
    record->IRecord(sel);
    CNameTable* names = NewRecordNames(record, nullptr, nullptr);
    Str255 p;
    StdToP(text, p);
    // A positive result is the number of terms written to the arrays, and 0 means the text is no
    // plain chain of terms. A formula of constants alone gives -1 when it is true and -2 when it
    // is false. The 9 is the capacity of the arrays and must change with them.
    int16_t n = IsOptimisableSearch(p, names, tables, fields, tokens, values, conjunctions, 9);
    // Taken down in the reverse of the order of building: the names were made over the record, and
    // the record was initialised with the selection.
    names->DisposeAll();
    record->Dispose();
    sel->Dispose();
    return n;
  }
  // The engine's counters are running totals, so the cost of one search is the difference between
  // two readings. The records found are dropped here.
  tSearchEngineCounts CountsOf(const std::string& text, int16_t table = kTransactionFile) {
    tSearchEngineCounts before = gSearchEngineCounts;
    Found(table, text);
    return {gSearchEngineCounts.indexSearches - before.indexSearches, gSearchEngineCounts.scans - before.scans,
            gSearchEngineCounts.recordsScanned - before.recordsScanned};
  }
  // Filled by Recognise and overwritten by its next call. After a result of n only the first n
  // entries mean anything, and after 0 or less none should be read.
  int16_t tables[9], fields[9], tokens[9], conjunctions[9];
  Str255 values[9];
};

TEST_F(SearchEngine, RecognisesTermChainsConstantsAndNothingElse) {
  EXPECT_EQ(Recognise("Type = \"DI\" and NameCode = \"D1\""), 2);
  EXPECT_EQ(tables[0], kTransactionFile);
  EXPECT_EQ(fields[0], kTransType);
  EXPECT_EQ(fields[1], kTransNameCode);
  EXPECT_EQ(tokens[0], 12);
  // A conjunction is stored with the term on its right, so entry 1 joins terms 0 and 1. The value
  // is 1 for "and" and 2 for "or".
  EXPECT_EQ(conjunctions[1], 1);
  EXPECT_EQ(PToStd(values[1]), "D1");

  EXPECT_EQ(Recognise("Type = \"DI\" or Period >= 3"), 2);
  EXPECT_EQ(conjunctions[1], 2);
  EXPECT_EQ(tokens[1], 16);
  // Values are kept as text even for a number field, so the 3 of the formula arrives as "3".
  EXPECT_EQ(PToStd(values[1]), "3");

  // Nine terms fill the arrays exactly. The tenth makes the whole formula unrecognised rather than
  // cutting it to nine, which would drop a condition without notice.
  std::string nine = "Period = 1";
  for (int i = 2; i <= 9; ++i) nine += " or Period = " + std::to_string(i);
  EXPECT_EQ(Recognise(nine), 9);
  EXPECT_EQ(Recognise(nine + " or Period = 10"), 0);

  EXPECT_EQ(Recognise("\"DI\" = Type"), 0);                    // constant first
  EXPECT_EQ(Recognise("Type = \"DI\" and (Period = 1 or Period = 2)"), 0);  // not left-leaning
  // Constants need no record: 1 = 2 is false and gives -2, while in the next formula 2 > 1 holds
  // and the 3 counts as true, which gives -1.
  EXPECT_EQ(Recognise("1 = 2"), -2);
  EXPECT_EQ(Recognise("2 > 1 and 3"), -1);
  EXPECT_EQ(Recognise(""), 0);
  EXPECT_EQ(Recognise("Type = "), 0);
  {
    // A misspelled field is turned down with 0 like the other texts, but it also leaves its name
    // in the log.
    ErrorLog log;
    EXPECT_EQ(Recognise("Tyep = \"DI\""), 0);
    EXPECT_TRUE(log.Has("unknown ident Tyep"));
  }
}

TEST_F(SearchEngine, IndexedTermsRunAsSelectionSearchesAndTheRestRecordByRecord) {
  // Each term run as a search of the selection adds one to indexSearches, even the single
  // unindexed one, while a scan counts once however many terms it evaluates. The constant formula
  // costs neither, since its answer is known before any record is read.
  struct Case {
    const char* formula;
    int64_t indexSearches;
    int64_t scans;
  } cases[] = {
      {"Type = \"DI\" and NameCode = \"D1\"", 2, 0},
      {"\"DI\" = Type and NameCode = \"D1\"", 0, 1},
      {"Type = \"DI\" and TheirRef = \"\"", 2, 0},               // one unindexed field
      {"TheirRef = \"\" and Gross > 100", 0, 1},                // two
      {"1 = 0", 0, 0},
  };
  for (const auto& c : cases) {
    tSearchEngineCounts counts = CountsOf(c.formula);
    EXPECT_EQ(counts.indexSearches, c.indexSearches) << c.formula;
    EXPECT_EQ(counts.scans, c.scans) << c.formula;
  }
  EXPECT_GT(CountsOf("\"DI\" = Type").recordsScanned, 0);
}

TEST_F(SearchEngine, TheIndexTheScanAndAPlainFilterGiveTheSameRecords) {
  struct Case {
    const char* formula;
    std::function<bool(Rows)> keep;
  } cases[] = {
      {"Type = \"DI\"", [](Rows r) { return r[kTransType] == "DI"; }},
      {"Type = \"DI\" or Type = \"CI\"", [](Rows r) { return r[kTransType] == "DI" || r[kTransType] == "CI"; }},
      {"NameCode = \"D1\" and Type = \"CR\"", [](Rows r) { return r[kTransNameCode] == "D1" && r[kTransType] == "CR"; }},
      {"Type <> \"JN\"", [](Rows r) { return r[kTransType] != "JN"; }},
      {"OurRef = \"G1@\"", [](Rows r) { return r[kTransOurRef].rfind("G1", 0) == 0; }},
      {"NameCode >= \"D5\" and NameCode < \"D7\"",
       [](Rows r) { return r[kTransNameCode] >= "D5" && r[kTransNameCode] < "D7"; }},
      {"(NameCode = \"C2\" or NameCode = \"D3\") and Type = \"CI\"",  // applied left to right
       [](Rows r) { return (r[kTransNameCode] == "C2" || r[kTransNameCode] == "D3") && r[kTransType] == "CI"; }},
      // The "and"s are searched rarest first, an unindexed term last; an "or" keeps its place.
      {"Type <> \"JN\" and TheirRef = \"\" and NameCode = \"D1\" and Type = \"DI\"", [](Rows r) {
         // All four conditions are joined by "and", so the expected records stay the same
         // whichever term is searched first.
         return r[kTransType] != "JN" && r[kTransTheirRef].empty() && r[kTransNameCode] == "D1" &&
                r[kTransType] == "DI";
       }},
      {"Type = \"CR\" and NameCode = \"D3\" or Type = \"JN\"",
       [](Rows r) { return (r[kTransType] == "CR" && r[kTransNameCode] == "D3") || r[kTransType] == "JN"; }},
      {"NameCode = \"D3\" or Type = \"JN\" and NameCode < \"D5\"",
       [](Rows r) { return (r[kTransNameCode] == "D3" || r[kTransType] == "JN") && r[kTransNameCode] < "D5"; }},
  };
  for (const auto& c : cases) {
    auto expected = SearchFilter(kTransactionFile, c.keep);
    // Without this check a filter that keeps nothing would let a broken search pass by finding
    // nothing as well.
    EXPECT_FALSE(expected.empty()) << c.formula;
    EXPECT_EQ(Found(kTransactionFile, c.formula), expected) << c.formula;
    // Written so that no term can be read, the same formula is evaluated per record.
    tSearchEngineCounts before = gSearchEngineCounts;
    EXPECT_EQ(Found(kTransactionFile, std::string("(") + c.formula + ") <> 0"), expected) << c.formula;
    // Found ran once since the reading, so exactly one more scan shows that the wrapped formula
    // really took the other road and did not repeat the first search.
    EXPECT_EQ(gSearchEngineCounts.scans, before.scans + 1) << c.formula;
  }
}

TEST_F(SearchEngine, WithinTheSelectionNoRecordComesInFromOutside) {
  auto debtors = SearchFilter(kTransactionFile, [](Rows r) { return r[kTransNameCode].rfind("D", 0) == 0; });
  auto wanted = SearchFilter(kTransactionFile, [](Rows r) {
    return r[kTransNameCode].rfind("D", 0) == 0 && (r[kTransType] == "CR" || r[kTransType] == "JN");
  });
  for (const char* formula : {"Type = \"CR\" or Type = \"JN\"", "(Type = \"CR\" or Type = \"JN\") <> 0"}) {
    CSelection* sel = Searched(kTransactionFile, "NameCode = \"D@\"");
    // The starting point must be right before it is narrowed; otherwise a wrong result below could
    // come from the first search.
    ASSERT_EQ(SearchSequences(sel), debtors);
    Str255 p;
    StdToP(formula, p);
    // The last argument keeps the search within what sel already holds. An "or" is the risky case,
    // since its second term adds records: a JN whose code does not begin with "D" must stay out.
    // The second formula asks the same of the record-by-record road.
    EXPECT_TRUE(DoSearch(p, sel, false, true, nullptr, true));
    EXPECT_EQ(SearchSequences(sel), wanted) << formula;
    // Constants: false empties, true keeps what the selection holds.
    EXPECT_TRUE(SearchText("1 = 1", sel, false, true, nullptr, true));
    EXPECT_EQ(SearchSequences(sel), wanted);
    EXPECT_TRUE(SearchText("1 = 2", sel, false, true, nullptr, true));
    EXPECT_EQ(sel->RecordsInSelection(), 0);
    // With the last argument false a true constant takes the whole table, starting afresh although
    // the line before has just emptied the selection.
    EXPECT_TRUE(SearchText("1", sel, false, true, nullptr, false));
    EXPECT_EQ(sel->RecordsInSelection(), int32_t(SearchAllRows(kTransactionFile).size()));
    sel->Dispose();
  }
}

TEST_F(SearchEngine, EqualsTextsSelectionVariablesAndMnemonics) {
  auto invoices = SearchFilter(kTransactionFile, [](Rows r) { return r[kTransType] == "DI"; });
  // A text that begins with "=" is evaluated first, and its result is then the formula to search
  // by. Here the two strings join to Type = "DI", so the invoices are expected.
  EXPECT_EQ(Found(kTransactionFile, "=\"Type = \" + \"\\\"DI\\\"\""), invoices);

  // A selection variable of the caller's names is copied; one of another table is a name.
  CNameTable* names = new CNameTable;
  names->INameTable(FormulaRoot());
  CSelection* held = Searched(kTransactionFile, "Type = \"DI\"");
  names->Insert(MakeVariable(SearchPText("Invoice"), VSELECTION, tVariablePayload(held)));
  CSelection* sel = CSelection::New(kTransactionFile, "");
  EXPECT_TRUE(SearchText("Invoice", sel, false, true, names, false));
  EXPECT_EQ(SearchSequences(sel), invoices);
  CSelection* names10 = CSelection::New(kNameFile, "");
  EXPECT_FALSE(SearchText("Invoice", names10, false, true, names, false));
  names10->Dispose();
  names->DisposeAll();

  EXPECT_TRUE(SearchText("*", sel, false, true, nullptr, false));
  EXPECT_EQ(sel->RecordsInSelection(), int32_t(SearchAllRows(kTransactionFile).size()));
  // No list window is open: nothing is found or highlighted.
  EXPECT_TRUE(SearchText("*Found", sel, false, true, nullptr, false));
  EXPECT_EQ(sel->RecordsInSelection(), 0);
  // With no window to ask, this one falls back to the whole table. The selection was emptied just
  // before, so the full count cannot be left over from an earlier search.
  EXPECT_TRUE(SearchText("*FoundOrAll", sel, false, true, nullptr, false));
  EXPECT_EQ(sel->RecordsInSelection(), int32_t(SearchAllRows(kTransactionFile).size()));
  EXPECT_TRUE(SearchText("*Movements", sel, false, true, nullptr, false));
  EXPECT_EQ(sel->RecordsInSelection(), 0);
  sel->Dispose();
}

// Progress hooks that ask every search to stop. The lambdas capture nothing, so what they note
// goes into static members, which Install sets back to 0 for the count of windows. Install also
// clears all other hooks, so the caller must save them first.
struct StoppingProgress {
  static inline int opened = 0;
  static inline int message = 0;
  static void Install() {
    opened = 0;
    gProgressHooks = {};
    gProgressHooks.open = [](int16_t m, int32_t) { ++opened, message = m; };
    gProgressHooks.stopped = [] { return true; };
  }
};

TEST_F(SearchEngine, AStoppedOrFailedSearchLeavesTheSelectionAsItWas) {
  ProgressHooks saved = gProgressHooks;
  StoppingProgress::Install();
  CSelection* sel = Searched(kTransactionFile, "Type = \"DI\"");
  auto before = SearchSequences(sel);
  for (bool within : {true, false}) {
    // With the constant first the formula cannot be read as terms, so it is scanned record by
    // record, the road that opens a progress window. The fourth argument is false here to allow
    // that window.
    EXPECT_FALSE(SearchText("\"CR\" = Type + 0", sel, false, false, nullptr, within));
    EXPECT_EQ(SearchSequences(sel), before) << within;
  }
  // One window for each of the two scans, within the selection and over the table.
  EXPECT_EQ(StoppingProgress::opened, 2);
  EXPECT_EQ(StoppingProgress::message, 51);
  // Quiet: no window, nothing to stop.
  EXPECT_TRUE(SearchText("\"CR\" = Type + 0", sel, false, true, nullptr, false));
  gProgressHooks = saved;

  sel->Dispose();
  // The quiet search above ran to its end and changed the selection, so it is built again to match
  // the records noted in before.
  sel = Searched(kTransactionFile, "Type = \"DI\"");
  ErrorLog log;
  // Two kinds of failure: a text that does not parse, and a name nothing knows. Both must return
  // false and leave the invoices in place, the first for a search of the table and the second for
  // one within the selection.
  EXPECT_FALSE(SearchText("Type = = 1", sel, false, true, nullptr, false));
  EXPECT_EQ(SearchSequences(sel), before);
  EXPECT_FALSE(SearchText("Type = Nonesuch9", sel, false, true, nullptr, true));
  EXPECT_EQ(SearchSequences(sel), before);
  sel->Dispose();
}

TEST_F(SearchEngine, ConstantsTheIndexWouldCutAndCredentialsAreReadPerRecord) {
  // NameCode keeps 11 characters: through the index the cut text would find D1's records.
  auto none = std::set<uint32_t>{};
  tSearchEngineCounts before = gSearchEngineCounts;
  EXPECT_EQ(Found(kTransactionFile, "NameCode = \"D1          x\""), none);
  // Cut to 16 bits, 65537 would become 1 (65537 - 65536) and find the records of period 1. The 1.5
  // below has a fraction that a whole-number field cannot hold.
  EXPECT_EQ(Found(kTransactionFile, "Period = 65537"), none);  // beyond a 16-bit field
  EXPECT_EQ(Found(kTransactionFile, "Period = 1.5"), none);
  EXPECT_EQ(gSearchEngineCounts.scans, before.scans + 3);
  EXPECT_EQ(gSearchEngineCounts.indexSearches, before.indexSearches);
  // A trailing "@" still fits.
  EXPECT_FALSE(Found(kTransactionFile, "NameCode = \"D@\"").empty());
  // Still three scans, so the search for "D@" went through the index. The "@" stands for any
  // ending and is not part of the text that has to fit.
  EXPECT_EQ(gSearchEngineCounts.scans, before.scans + 3);

  // A credential reads as empty per record: never through its index.
  int16_t login = FindFileNum(SearchPText("Login"));
  // Table numbers start at 0, so only a negative answer means that the table was not found.
  ASSERT_GE(login, 0);
  before = gSearchEngineCounts;
  // The records found do not matter here, only the road taken, which the two counters show.
  Found(login, "Password = \"secret\"");
  EXPECT_EQ(gSearchEngineCounts.indexSearches, before.indexSearches);
  EXPECT_EQ(gSearchEngineCounts.scans, before.scans + 1);
}

TEST_F(SearchEngine, AQuotedValueFindsOnlyWhatItSays) {
  // The value `" or 1 or Code = "` written as a literal, its quotes escaped.
  auto found = Found(kTransactionFile, "NameCode = \"\\\" or 1 or Code = \\\"\"");
  EXPECT_TRUE(found.empty());
  // The same value on the record-by-record road. If its quotes ended the literal early, the "or 1"
  // inside would hold for every record and the result would be the whole table instead of nothing.
  auto all = Found(kTransactionFile, "(NameCode = \"\\\" or 1 or NameCode = \\\"\") <> 0");
  EXPECT_TRUE(all.empty());
}

TEST_F(SearchEngine, TheUnsafeFunctionsStayRefusedForTheSearchAndComeBackAfterAnException) {
  tFindAnalysisContext saved = FindAnalysisContext;
  // Static because the lambda below captures nothing, and set to false separately because a static
  // keeps its value if the test is run again in the same process.
  static bool seen;
  seen = false;
  FindAnalysisContext = [](int16_t, int16_t) -> CSelection* {
    seen = gSuppressUnsafeFuncs;
    throw std::runtime_error("analysis");
  };
  // Starts as false so that the two checks at the end differ: the hook must have seen true during
  // the search, and the flag must be false again although the search was left by an exception.
  gSuppressUnsafeFuncs = false;
  CSelection* sel = CSelection::New(kTransactionFile, "");
  EXPECT_THROW(SearchText("*", sel, false, true, nullptr, false), std::runtime_error);
  FindAnalysisContext = saved;
  EXPECT_TRUE(seen);
  EXPECT_FALSE(gSuppressUnsafeFuncs);
  sel->Dispose();
}

TEST_F(SearchEngine, ARelatedDetailFieldSearchesTransactionsThroughTheirLines) {
  auto lines = SearchAllRows(kDetailFile);
  ASSERT_FALSE(lines.empty());
  const int16_t kParent = 4, kAccount = 6;
  // The account is taken from an existing line, so at least one line matches. The set then counts
  // a transaction once even when several of its lines carry that account.
  std::string account = lines.back()[kAccount];
  std::set<uint32_t> expected;
  for (const auto& line : lines) {
    if (line[kAccount] == account) expected.insert(uint32_t(std::strtoul(line[kParent].c_str(), nullptr, 10)));
  }
  CSelection* sel = CSelection::New(kTransactionFile, "");
  // The third argument is true here because the formula names a field of another table. The lines
  // are matched, but the selection receives the transactions they belong to.
  EXPECT_TRUE(SearchText("Detail.Account = \"" + account + "\"", sel, true, true, nullptr, false));
  EXPECT_EQ(SearchSequences(sel), expected);
  sel->Dispose();
}

TEST_F(SearchEngine, DetailFieldVariablesReadTheLineAndSkipHiddenFields) {
  CSelection* lines = CSelection::New(kDetailFile, "");
  lines->AllRecords();
  CRecord* line = MakeNativeRecord(kDetailFile);
  line->IRecord(lines);
  ASSERT_TRUE(line->ReadAtIndex(0));
  CNameTable* names = new CNameTable;
  names->INameTable(nullptr);
  AddDetailFieldsToNT(names, line, nullptr);
  // The expected count follows the rule for which fields get a variable: the name must exist, must
  // not be empty (its first byte is the length) and must not be flagged hidden.
  int32_t expected = 0;
  for (int16_t f = 0; f < line->NumFields(); ++f) {
    const tFieldSchema& schema = line->FieldSchema(f);
    if (schema.name != nullptr && schema.name[0] > 0 && (schema.flags & kFieldHidden) == 0) ++expected;
  }
  EXPECT_EQ(names->GetNumItems(), expected);
  auto* account = dynamic_cast<CDetailField*>(names->Lookup(SearchPText("Detail.Account")));
  ASSERT_NE(account, nullptr);
  tValue value;
  account->GetValue(&value);
  // The line's account as the plain field holds it ("1100-"), read as the account alone.
  auto* plain = new CField;
  plain->IField(SearchPText("Account"), line, 6);
  tValue plainValue;
  plain->GetValue(&plainValue);
  // Searching backwards from position 0 tests for a prefix: the plain "1100-" must begin with the
  // variable's text. An empty text is a prefix of everything, hence the next check.
  EXPECT_EQ(std::string(TextOf(&plainValue)).rfind(std::string(TextOf(&value)), 0), 0u);
  EXPECT_FALSE(std::string(TextOf(&value)).empty());
  KillOperand(&value);
  KillOperand(&plainValue);
  plain->Dispose();
  names->DisposeAll();
  line->Dispose();
  lines->Dispose();
}

// The real program over a saved book: scripts' searches go through the engine, relational
// searches, "=" texts and "*" among them.
TEST_F(SearchEngine, TheProgramsFormulasSearchThroughTheEngine) {
  // The counts are taken while the book is still open here, because the filter reads its rows.
  // Nothing is changed in this test, so the book is closed without being saved.
  size_t ofD1 = SearchFilter(kTransactionFile, [](Rows r) { return r[kTransNameCode] == "D1"; }).size();
  size_t all = SearchAllRows(kTransactionFile).size();
  size_t invoices = SearchFilter(kTransactionFile, [](Rows r) { return r[kTransType] == "DI"; }).size();
  std::string path = folder.Path("Books.qsd");
  DisposeSearchCache();
  ASSERT_EQ(CloseOpenDocument(), noErr);
  struct Case {
    const char* script;
    size_t count;
  } cases[] = {
      {R"(Find("Transaction", "[Name:Code = \"D1\"][Transaction]"))", ofD1},
      {R"(Find("Transaction", "*"))", all},
      {R"(Find("Transaction", "=\"Type = \" + \"\\\"DI\\\"\""))", invoices},
  };
  for (const auto& c : cases) {
    ProgramRun run = RunProgram({"--no-gui", path, "--eval", c.script, "--close"}, folder.Root());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::to_string(c.count) + "\n") << c.script << "\n" << run.err;
  }
}

// A text holding a backslash finds exactly its own name: through the selection's searches,
// record by record ("==", whose scan parses the printed formula again), within a
// selection, and in the real program's scripts (whose plain "Field = text" road once took
// the escapes as they were written).
TEST_F(SearchEngine, ATextHoldingABackslashFindsItsOwnRecord) {
  // Each code is what another turns into when escapes are mishandled. In memory the first is BS\1:
  // dropping its backslash gives BS1, and doubling it gives BS\\1. The code ending in a backslash
  // would swallow the closing quote of its literal, and the last holds a quote of its own.
  const std::string codes[] = {"BS\\1", "BS1", "BS\\\\1", "BS\\", "BS\\\"1"};
  CSelection* names = CSelection::New(kNameFile, "");
  CRecord* name = MakeNativeRecord(kNameFile);
  name->IRecord(names);
  for (const std::string& code : codes) {
    name->New();
    name->SetText(4, std::string_view(code));
    name->SetText(5, std::string_view("Name " + code));
    name->Write();
  }
  name->Dispose();
  struct Case {
    std::string formula;
    bool scanned;  // record by record
  };
  for (const std::string& code : codes) {
    SCOPED_TRACE(code);
    const auto expected = SearchFilter(kNameFile, [&](Rows r) { return r[4] == code; });
    // Exactly one record each, so a search that confuses two of the codes finds the wrong record
    // or too many.
    ASSERT_EQ(expected.size(), 1u);
    const Case cases[] = {
        {"Code = " + TextLiteral(code), false},
        {"Name = " + TextLiteral("Name " + code), false},
        {"Code == " + TextLiteral(code), true},
    };
    for (const Case& c : cases) {
      tSearchEngineCounts counts = CountsOf(c.formula, kNameFile);
      EXPECT_EQ(Found(kNameFile, c.formula), expected) << c.formula;
      EXPECT_EQ(counts.scans, c.scanned ? 1 : 0) << c.formula;
    }
    // Within a selection of all names.
    CSelection* all = CSelection::New(kNameFile, "");
    all->AllRecords();
    Str255 text;
    // The second condition holds for the record sought and only makes the formula a chain of two
    // terms, so the backslash is also tried in a longer formula.
    StdToP("Code = " + TextLiteral(code) + " and Name <> \"\"", text);
    ASSERT_TRUE(DoSearch(text, all, false, true, nullptr, true));
    EXPECT_EQ(SearchSequences(all), expected);
    all->Dispose();
  }

  std::string path = folder.Path("Books.qsd");
  // Unlike the test before, this one has written records, and the program reads the book from its
  // file, so they must be saved before the document is closed.
  ASSERT_EQ(SaveOpenDocument(), noErr);
  DisposeSearchCache();
  ASSERT_EQ(CloseOpenDocument(), noErr);
  std::vector<std::string> arguments = {"--no-gui", path};
  std::string ones;
  for (const std::string& code : codes) {
    for (const std::string& formula : {"Code = " + TextLiteral(code), "Name = " + TextLiteral("Name " + code),
                                       "Code == " + TextLiteral(code)}) {
      // Quoted twice: the code as a literal in the formula, then the whole formula as a literal in
      // the script. Each of the two parses takes off one layer. Five codes with three formulas
      // give fifteen scripts, each expected to print 1 on its own line.
      arguments.insert(arguments.end(), {"--eval", "Find(\"Name\", " + TextLiteral(formula) + ")"});
      ones += "1\n";
    }
  }
  arguments.push_back("--close");
  ProgramRun run = RunProgram(arguments, folder.Root());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, ones) << run.err;
}

// A list window of transactions whose found records are the invoices and whose highlighted
// ones are the invoices of D1.
class SearchTestListWindow : public CForm, public ListWindow {
 public:
  CForm* Form() override { return this; }
  CSelection* Selection() override { return found; }
  int32_t HighlightedCount() override { return highlighted->RecordsInSelection(); }
  int32_t RowCount() override { return found->RecordsInSelection(); }
  void HighlightRecord(int32_t) override {}
  void Redraw() override {}
  void PaneCommand(int32_t) override {}
  void CopyHighlighted(CSelection* into) override { into->UseSelection(highlighted, false); }
  // Both selections must be set by the time the window is disposed of, since neither pointer is
  // tested for null. They go before the base class's own disposal.
  void Dispose() override {
    found->Dispose();
    highlighted->Dispose();
    CForm::Dispose();
  }
  CSelection* found = nullptr;
  CSelection* highlighted = nullptr;
};

class SearchListWindow : public DocumentAppTest {
 protected:
  void SetUp() override {
    DocumentAppTest::SetUp();
    ClearListWindows();
    InstallListWindows();
    // Permits every command, so that the test's DoCommand is not refused before it reaches the
    // list window.
    gAppCommandHooks.allowed = [](int16_t, bool) { return true; };
    ASSERT_TRUE(folder.Made());
    MakeSortBook(folder.Path("Books.qsd"), 40);
    InstallSearchEngine();
  }
  void TearDown() override {
    // The order matters: the windows hold selections over the open book, so they close first, then
    // the search cache goes, and the document is closed last.
    app->CloseAll(false);
    DisposeSearchCache();
    if (DocumentIsOpenHere()) CloseOpenDocument();
    ClearListWindows();
    gAppCommandHooks = {};
    DocumentAppTest::TearDown();
  }
  TempFolder folder{"searchwindow"};
};

TEST_F(SearchListWindow, MnemonicsTakeTheOpenListWindowsRecords) {
  // The command number is 10000 plus the table's number, and the same sum is used below to open
  // the window. The function runs only when that command is given, and it captures this to reach
  // the application.
  RegisterListWindow(10000 + kTransactionFile, kTransactionFile, [this](int32_t) -> ListWindow* {
    auto* window = new SearchTestListWindow;
    window->IDirector(app);
    window->found = CSelection::New(kTransactionFile, "");
    SearchText("Type = \"DI\"", window->found, false, true, nullptr, false);
    window->highlighted = CSelection::New(kTransactionFile, "");
    SearchText("Type = \"DI\" and NameCode = \"D1\"", window->highlighted, false, true, nullptr, false);
    auto* view = new CWindow;
    view->IWindow(1, false, gDesktop, window);
    view->AttachNativeWindow(new platform::NativeWindow({100, 100, 300, 200}, platform::kTitledWindow));
    window->window = view;
    view->Select();
    return window;
  });
  // Runs the function registered above, which builds the window with both of its selections
  // filled.
  gApplication->DoCommand(10000 + kTransactionFile);
  ASSERT_NE(ListWindowOfTable(kTransactionFile), nullptr);
  auto invoices = SearchFilter(kTransactionFile, [](Rows r) { return r[kTransType] == "DI"; });
  auto ofD1 = SearchFilter(kTransactionFile, [](Rows r) { return r[kTransType] == "DI" && r[kTransNameCode] == "D1"; });
  ASSERT_FALSE(ofD1.empty());
  CSelection* sel = CSelection::New(kTransactionFile, "");
  // With a window open "*FoundOrAll" gives the found records and not the whole table. "*f" shows
  // that a shortened word is enough, and "**" is the short form for the highlighted records.
  for (auto [text, expected] : {std::pair{"*Found", invoices}, std::pair{"*f", invoices},
                                std::pair{"*FoundOrAll", invoices}, std::pair{"*Highlight", ofD1},
                                std::pair{"**", ofD1}}) {
    EXPECT_TRUE(SearchText(text, sel, false, true, nullptr, false));
    EXPECT_EQ(SearchSequences(sel), expected) << text;
  }
  // Another table has no window: its found records are none.
  CSelection* names = CSelection::New(kNameFile, "");
  EXPECT_TRUE(SearchText("*Found", names, false, true, nullptr, false));
  EXPECT_EQ(names->RecordsInSelection(), 0);
  names->Dispose();
  sel->Dispose();
}

}  // namespace
}  // namespace qs_test
