// The words of the scripting language as data: the statement keywords a line may start
// with, the other keywords, the loop types of foreach and the tables they walk, and the
// name tables through which the compiler sees them. A word is a reserved-word variable
// whose value is its token; which table is in the chain decides where a word is a keyword.
#include <iterator>

#include "foundation/text/pstring.h"
#include "parser/compiler/compiler.h"
#include "parser/compiler/loops.h"
#include "parser/identifiers.h"
#include "parser/intrinsics/expressionhooks.h"
#include "parser/intrinsics/queryfns.h"
#include "parser/intrinsics/registry.h"
#include "parser/lexer.h"
#include "parser/nametable.h"

// InitScriptingNametables hands over the value this holds at that moment as the parent of
// gScriptIntrinsics. It therefore has to be set before the first call; while it is null, the
// intrinsics get no parent.
CNameTable* gNameTable = nullptr;
CNameTable* gScriptIntrinsics = nullptr;
CNameTable* gScriptStatementKeywords = nullptr;
CNameTable* gScriptLoopTypeKeywords = nullptr;
CNameTable* gScriptProperties = nullptr;

namespace {

struct Keyword {
  const char* name;
  tToken token;
};

constexpr Keyword kStatementKeywords[] = {
    {"let", TOK_LET},         {"property", TOK_PROPERTY}, {"constant", TOK_CONSTANT},
    {"on", TOK_ON},           {"return", TOK_RETURN},     {"end", TOK_ENDHANDLER},
    {"foreach", TOK_FOREACH}, {"endfor", TOK_ENDFOR},     {"while", TOK_WHILE},
    {"endwhile", TOK_ENDWHILE}, {"if", TOK_IF},           {"elseif", TOK_ELSEIF},
    {"else", TOK_ELSE},       {"endif", TOK_ENDIF},       {"break", TOK_BREAK},
    {"continue", TOK_CONTINUE}, {"do", TOK_DO},           {"uses", TOK_USES},
};
// A row added or removed stops the build until this count is changed with it.
static_assert(std::size(kStatementKeywords) == 18);

constexpr Keyword kOtherKeywords[] = {
    {"onserver", TOK_ONSERVER}, {"public", TOK_PUBLIC},         {"in", TOK_IN},
    {"elevated", TOK_ELEVATED}, {"persistent", TOK_PERSISTENT}, {"local", TOK_LOCAL},
    {"shared", TOK_SHARED},
};

struct LoopType {
  const char* name;
  tToken token;
  // The number TokenToFileNum answers for the row's token.
  int16_t table;  // -1: not a table
};

// Table numbers don't follow from tokens or row order: 62 gives 11 but 63 gives 13, and 12 belongs
// to token 100. A new row needs both numbers written out, and a token no other row has, since the
// search stops at the first match.
constexpr LoopType kLoopTypes[] = {
    {"account", 51, 0},     {"ledger", 52, 1},       {"general", 53, 2},
    {"department", 54, 3},  {"link", 55, 4},         {"transaction", 56, 5},
    {"detail", 57, 6},      {"log", 58, 7},          {"taxrate", 59, 8},
    {"message", 60, 9},     {"name", 61, 10},        {"payments", 62, 11},
    {"product", 63, 13},    {"job", 64, 15},         {"build", 65, 17},
    {"jobsheet", 66, 18},   {"bankrecs", 67, 19},    {"autosplit", 68, 22},
    {"memo", 69, 23},       {"user", 70, 24},        {"user2", 71, 30},
    {"offledger", 72, 25},  {"filter", 73, 26},      {"stickies", 74, 27},
    {"lists", 75, 28},      {"login", 76, 29},       {"text", TOK_LOOP_TEXT, -1},
    {"table", TOK_LOOP_TABLE, -1}, {"array", TOK_LOOP_ARRAY, -1},
    {"textfile", TOK_LOOP_TEXTFILE, -1}, {"contacts", 100, 12}, {"asset", 101, 20},
    {"assetcat", 102, 21},  {"inventory", 103, 14},  {"assetlog", 104, 16},
};
static_assert(std::size(kLoopTypes) == 35);

// Serves both row types because it reads just `name` and `token`; a loop type's table number
// doesn't reach the word and is looked up later from the token.
template <size_t N, class Row>
void InsertWords(CNameTable* table, const Row (&rows)[N]) {
  for (const Row& row : rows) {
    Str255 name;
    CopyCtoPstr(row.name, name, 255);
    // The token is stored as a number, so "ledger" holds 52.0. FnCreateLoop takes its loop type in
    // that form and truncates it back to 52.
    CVariable* word = MakeVariable(name, VRESERVED, double(row.token));
    word->permanent = true;
    table->Insert(word);
  }
}

CNameTable* NewTable(CNameTable* parent) {
  auto* table = new CNameTable;
  table->INameTable(parent);
  return table;
}

}  // namespace

void InsertStatementReservedWords(CNameTable* table) {
  InsertWords(table, kStatementKeywords);
}

void InsertLoopTypeKeywords(CNameTable* table) {
  InsertWords(table, kLoopTypes);
}

// These words share a table with the functions. As that table is the parent of the statement, loop
// type and property tables, they can be reached from each of those chains.
void InsertScriptLanguageIntrinsics(CNameTable* table) {
  InsertWords(table, kOtherKeywords);
  table->Insert(MakeFunction("GetProfile", Fn_GetProfile));
  table->Insert(MakeFunction("CreateArray", Fn_CreateArray));
  table->Insert(MakeFunction("DeleteElement", Fn_DeleteElement));
  table->Insert(MakeFunction("ElementExists", Fn_ElementExists));
  InsertScriptQueryFunctions(table);
}

// Answers -1 both for a loop type without a table, such as "array", and for a token not listed, so
// callers test for >= 0. Token 64 gives 15.
int16_t TokenToFileNum(tToken token) {
  for (const LoopType& type : kLoopTypes) {
    if (type.token == token) return type.table;
  }
  return -1;
}

void InitScriptingNametables() {
  // The dispatch pointer and the hooks are set on every call, ahead of the test that lets the
  // tables be built once.
  gHandlerDispatch = FnDispatch_To_Handler;
  InstallExpressionHooks();
  // gScriptIntrinsics doubles as the "already built" mark; without this return a second call would
  // replace all four tables with new ones.
  if (gScriptIntrinsics != nullptr) return;
  gScriptIntrinsics = NewTable(gNameTable);
  // The parent is passed by value, so the intrinsics table must exist before its children are
  // made.
  gScriptStatementKeywords = NewTable(gScriptIntrinsics);
  gScriptLoopTypeKeywords = NewTable(gScriptIntrinsics);
  gScriptProperties = NewTable(nullptr);
  InsertScriptLanguageIntrinsics(gScriptIntrinsics);
  InsertStatementReservedWords(gScriptStatementKeywords);
  InsertLoopTypeKeywords(gScriptLoopTypeKeywords);
  gScriptProperties->parent = gScriptIntrinsics;
}
