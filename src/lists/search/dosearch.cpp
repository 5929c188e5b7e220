// The search engine. DoSearch first tries to read a formula as a chain of field-relation-
// constant terms that the selection answers through its indexes; only what it cannot read
// so is evaluated record by record, in 250 ms slices behind a stoppable progress window.
// A per-table cache keeps the record and the name table of its fields between searches.
// A search that fails or is stopped leaves the caller's selection as it was: the scan
// works on a source selection of its own and hands over its result only when done.
#include "lists/search/dosearch.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/shell/commandstrings.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "lists/listwindows.h"
#include "lists/search/hotjoin.h"
#include "model/records/enumfields.h"
#include "model/records/record.h"
#include "parser/compiler/compiler.h"
#include "parser/formularoot.h"
#include "parser/intrinsics/querycontext.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/recordfields.h"
#include "parser/tokens.h"
#include "parser/values.h"
#include "schema/fieldvalues.h"
#include "schema/schema.h"

Str255 gSearchError;
Str255 previous_search;
bool gSwitchFind = false;
tSearchEngineCounts gSearchEngineCounts;
tFindAnalysisContext FindAnalysisContext = ListAnalysisContext;

namespace {

constexpr int16_t kMaxSearchTerms = 9;
constexpr int16_t kSearchingMessage = 51;
// Events are looked at every 250 ms at most: a slice stops once past 200, with room for
// the record in hand and the progress drawn after it.
constexpr int32_t kSliceMilliseconds = 200;
constexpr int16_t kTableCount = 31;

CNameTable* GlobalNames() { return gNameTable != nullptr ? gNameTable : FormulaRoot(); }

std::string PText(ConstStringPtr text) { return std::string(reinterpret_cast<const char*>(text + 1), text[0]); }

// ---- Relations -----------------------------------------------------------------------

bool EqualsIgnoringCase(ConstStringPtr text, const char* word) {
  int32_t n = int32_t(std::strlen(word));
  return text[0] == n && strncmp_nowild(reinterpret_cast<const char*>(text + 1), word, n, n) == 0;
}

// ---- The search cache ------------------------------------------------------------------

struct tSearchCacheEntry {
  CNameTable* fields = nullptr;
  CRecord* record = nullptr;
};
tSearchCacheEntry gSearchCache[kTableCount];

void DisposeEntry(tSearchCacheEntry& entry) {
  if (entry.fields != nullptr) entry.fields->DisposeAll();
  if (entry.record != nullptr) entry.record->Dispose();
  entry = {};
}

int16_t RelatedTableOf(int16_t table) {
  switch (table) {
    case kTransactionFile: return kDetailFile;
    case kDetailFile: return kTransactionFile;
    case kNameFile: return kMemoFile;
    case kProductFile: return kBuildFile;
    default: return -1;
  }
}

// The record and names of one search: taken from the cache (or made) at the start, given
// back at the end whichever way the search ends. An entry in use is out of the cache, so
// a search started from inside a search of the same table makes its own.
class SearchNames {
 public:
  SearchNames(CSelection* sel, bool related, CNameTable* caller) : table(sel->FileNum()), caller(caller) {
    if (table >= 0 && table < kTableCount) {
      entry = gSearchCache[table];
      gSearchCache[table] = {};
    }
    if (entry.record == nullptr) {
      entry.record = MakeNativeRecord(table);
      entry.record->IRecord(sel);
    } else {
      entry.record->StuffSelection(sel);
    }
    if (entry.fields == nullptr) {
      entry.fields = new CNameTable;
      entry.fields->INameTable(nullptr);
      AddFieldsToNT(entry.fields, entry.record, 0, 1, nullptr);
      AddFieldsToNT(entry.fields, entry.record, 1, 1, nullptr);
    }
    entry.fields->parent = caller != nullptr ? caller : GlobalNames();
    int16_t relatedTable = related ? RelatedTableOf(table) : -1;
    if (relatedTable >= 0) {
      relatedSelection = CSelection::New(relatedTable, "");
      relatedRecord = MakeNativeRecord(relatedTable);
      relatedRecord->IRecord(relatedSelection);
    }
    names = new CNameTable;
    names->INameTable(entry.fields);
    for (CNameTable* t = caller; t != nullptr; t = t->parent) t->SetNonVolatileFor(names);
    if (relatedRecord != nullptr) AddFieldsToNT(names, relatedRecord, 0, 1, nullptr);
    names->referenced = false;
  }
  ~SearchNames() {
    for (CNameTable* t = caller; t != nullptr; t = t->parent) t->SetNonVolatileFor(nullptr);
    names->DisposeAll();
    entry.record->StuffSelection(nullptr);
    entry.fields->parent = nullptr;
    if (table >= 0 && table < kTableCount && gSearchCache[table].record == nullptr) {
      gSearchCache[table] = entry;
    } else {
      DisposeEntry(entry);
    }
    if (relatedRecord != nullptr) relatedRecord->Dispose();
    if (relatedSelection != nullptr) relatedSelection->Dispose();
  }
  SearchNames(const SearchNames&) = delete;
  SearchNames& operator=(const SearchNames&) = delete;

  CNameTable* Names() const { return names; }
  // A name of the related table was looked up since the names were made.
  bool RelatedUsed() const { return relatedRecord != nullptr && names->referenced; }

 private:
  int16_t table;
  CNameTable* caller;
  tSearchCacheEntry entry;
  CNameTable* names = nullptr;
  CRecord* relatedRecord = nullptr;
  CSelection* relatedSelection = nullptr;
};

// ---- Terms -----------------------------------------------------------------------------

bool IsIntegerType(uint16_t type) {
  return type == kLong || type == kShort || type == kByte || type == kBoolean || type == kChar;
}

// The term's constant in the field's stored form; false when it does not fit it (a text
// longer than the field and its "@", a number outside the field's range or finer than it
// keeps): the index would find what the cut value finds, not what the formula does.
bool StoredForm(const CSelection* sel, int16_t field, ConstStringPtr text, std::vector<unsigned char>& value) {
  tFieldSchema schema = *sel->FieldSchema(field);
  value.assign(size_t(schema.length) + 257, 0);
  if (IsColourField(sel->FileNum(), field)) {
    int16_t colour = GetColourNumber(text, sel->FileNum());
    if (schema.type == kShort) {
      std::memcpy(value.data(), &colour, sizeof colour);
    } else if (schema.type == kByte) {
      value[0] = static_cast<unsigned char>(colour);
    } else if (schema.type == kLong) {
      int32_t wide = colour;
      std::memcpy(value.data(), &wide, sizeof wide);
    } else {
      return false;
    }
    return true;
  }
  if (schema.type == kString) {
    if (schema.length >= 257) return false;  // a long text: compared whole per record
    bool pattern = text[0] > 0 && text[text[0]] == '@';
    if (text[0] > schema.length - 1 + (pattern ? 1 : 0)) return false;
    ++schema.length;  // room for the trailing "@"
  }
  if (!schm_scan(schema, text, value.data())) return false;
  if (IsIntegerType(schema.type) || schema.type == kDecimal) {
    std::string digits = PText(text);
    char* end = nullptr;
    double number = std::strtod(digits.c_str(), &end);
    if (end == digits.c_str()) return false;
    double scaled = schema.type == kDecimal ? number * 100 : number;
    if (std::fabs(scaled - std::round(scaled)) > 1e-6 * std::max(1.0, std::fabs(scaled))) return false;
  }
  return true;
}

bool RecordByRecord(ConstStringPtr formula, CSelection* sel, SearchNames& names, bool quiet, bool within);

// The order the terms are searched in. The "and" terms before the first "or" commute: the
// one its index finds fewest records for goes first, so that the others test only what it
// found; a term without an index goes last. The index counts are taken up to a bound that
// grows until some term stays below it, so a common value is never walked through whole.
std::vector<int16_t> SearchOrder(CSelection* sel, int16_t count, const int16_t* fields, const int16_t* tokens,
                                 const std::vector<std::vector<unsigned char>>& stored,
                                 const int16_t* conjunctions) {
  std::vector<int16_t> order(static_cast<size_t>(count));
  for (int16_t i = 0; i < count; ++i) order[size_t(i)] = i;
  int16_t run = 1;
  while (run < count && conjunctions[run] == kSearchNarrow) ++run;
  if (run < 2) return order;
  // Past the last bound every term finds many: they keep the order they were written in.
  constexpr int32_t kFirstBound = 256, kLastBound = 256 << 10;
  std::vector<int32_t> estimate(size_t(run), -1);
  int indexed = 0;
  for (int16_t i = 0; i < run; ++i) {
    if (sel->IsIndexed(fields[i])) {
      ++indexed;
    } else {
      estimate[size_t(i)] = INT32_MAX;
    }
  }
  if (indexed == 0) return order;
  for (int32_t bound = kFirstBound;; bound *= 4) {
    bool below = false;
    // A term is counted no further than the fewest another has been found to have: it
    // goes after that one either way.
    int32_t fewest = bound;
    for (int16_t i = 0; i < run; ++i) {
      if (estimate[size_t(i)] >= 0) continue;
      int32_t n = sel->CountMatchesUpTo(fields[i], TokenToRelop(tokens[i]), stored[size_t(i)].data(), nullptr, fewest);
      if (n < fewest) {
        estimate[size_t(i)] = fewest = n, below = true;
      } else if (below) {
        estimate[size_t(i)] = fewest;  // at least as many; kept after the one counted
      }
    }
    if (below || bound >= kLastBound) {
      for (auto& e : estimate)
        if (e < 0) e = bound;  // more than every term counted
      break;
    }
  }
  std::stable_sort(order.begin(), order.begin() + run,
                   [&](int16_t a, int16_t b) { return estimate[size_t(a)] < estimate[size_t(b)]; });
  return order;
}

// Answers through the indexes; false (nothing done) when a term must be read per record.
bool OptimisedSearch(CSelection* sel, int16_t count, const int16_t* tables, const int16_t* fields,
                     const int16_t* tokens, const Str255* values, const int16_t* conjunctions, bool within) {
  int16_t table = sel->FileNum();
  int unindexed = 0;
  std::vector<std::vector<unsigned char>> stored(static_cast<size_t>(count));
  for (int16_t i = 0; i < count; ++i) {
    if (tables[i] != table || fields[i] < 0 || fields[i] >= sel->NumFields()) return false;
    if (IsSecretField(*sel->FieldSchema(fields[i]))) return false;  // per record it reads as empty
    if (!sel->IsIndexed(fields[i])) ++unindexed;
    if (!StoredForm(sel, fields[i], values[i], stored[size_t(i)])) return false;
  }
  if (unindexed > 1) return false;

  std::vector<int16_t> order = SearchOrder(sel, count, fields, tokens, stored, conjunctions);
  CSelection* before = within && count >= 2 ? static_cast<CSelection*>(sel->Copy()) : nullptr;
  bool anyOr = false;
  for (int16_t k = 0; k < count; ++k) {
    int16_t i = order[size_t(k)];
    int16_t conjunction = k == 0 ? int16_t(within ? kSearchNarrow : kSearchNew) : conjunctions[i];
    if (k > 0 && i == 0) conjunction = kSearchNarrow;  // the first term, moved within the "and"s
    anyOr = anyOr || conjunction == kSearchExtend;
    sel->SearchRaw(conjunction, fields[i], TokenToRelop(tokens[i]), stored[size_t(i)].data(), nullptr);
    ++gSearchEngineCounts.indexSearches;
  }
  if (before != nullptr) {
    // An "or" searched the whole table: keep to the records the search was within.
    if (anyOr) sel->Intersect(before);
    before->Dispose();
  }
  return true;
}

// ---- Record by record ------------------------------------------------------------------

class ProgressWindow {
 public:
  ProgressWindow(bool show, int32_t maximum) : shown(show && gProgressHooks.open != nullptr) {
    if (!shown) return;
    gProgressHooks.open(kSearchingMessage, maximum);
    if (gProgressHooks.setStoppable) gProgressHooks.setStoppable(true);
  }
  ~ProgressWindow() {
    if (shown && gProgressHooks.close) gProgressHooks.close();
  }
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;
  // Shows the position; true when the user asked to stop.
  bool Reached(int32_t position) {
    if (!shown) return false;
    if (gProgressHooks.setValue) gProgressHooks.setValue(position);
    return gProgressHooks.stopped != nullptr && gProgressHooks.stopped();
  }

 private:
  bool shown;
};

// The formula as the scan evaluates it: parsed with the search's names, printed back with
// its constant parts folded (the caller's variables among them).
bool OptimisedFormulaText(ConstStringPtr formula, CNameTable* names, std::string* out) {
  CParser* parser = new CParser;
  parser->IParser();
  AutoDispose parserGuard(&parser);
  tValue tree;
  std::string source = PText(formula);
  bool ok = parser->BuildParseTree(source.c_str(), &tree, names);
  if (ok) {
    parser->OptimiseParseTree(&tree);
    parser->CatParseTree(&tree, *out);
  }
  KillOperand(&tree);
  return ok;
}

bool RecordByRecord(ConstStringPtr formula, CSelection* sel, SearchNames& names, bool quiet, bool within) {
  int16_t table = sel->FileNum();
  std::string text;
  if (!OptimisedFormulaText(formula, names.Names(), &text)) {
    ConsoleOutput("[ERROR] Bad search expression. Expression optimisation failed.");
    return false;
  }
  CSelection* result = CSelection::New(table, "");
  AutoDispose resultGuard(&result);
  result->SortByKey(0, kAscending);
  CSelection* source = nullptr;
  if (names.RelatedUsed() && table == kTransactionFile) {
    source = CSelection::New(kDetailFile, "");
    if (within) {
      source->JoinFrom(sel, true, -1, -1);
    } else {
      source->AllRecords();
    }
    source->SortByKey(1, kAscending);
  } else if (within) {
    // Walked in record order whatever the caller's order: the answer is a set, and a walk in
    // record order reads the packed records as they lie.
    source = static_cast<CSelection*>(sel->Copy());
    source->SortByKey(0, kAscending);
  } else {
    source = CSelection::New(table, "");
    source->AllRecords();
  }
  AutoDispose sourceGuard(&source);

  ++gSearchEngineCounts.scans;
  int32_t total = source->RecordsInSelection();
  ProgressWindow progress(!quiet, total);
  int32_t position = 0;
  while (position >= 0) {
    int32_t next = result->FindByFormulaProgressive(source, text.c_str(), position, kSliceMilliseconds);
    if (next == -2) {
      ConsoleOutput("[ERROR] %s", ("bad search: optimised expr is " + text).c_str());
      return false;
    }
    gSearchEngineCounts.recordsScanned += (next < 0 ? total : next) - position;
    position = next;
    if (progress.Reached(position < 0 ? total : position)) return false;
  }
  sel->UseSelection(result, true);
  result = nullptr;
  return true;
}

// ---- Relational ------------------------------------------------------------------------

bool RelationalSearch(ConstStringPtr text, CSelection* sel, CNameTable* nameTable, bool within) {
  CSelection* found = HotJoin(text, nullptr, nameTable);
  if (gSearchError[0] != 0) {
    if (found != nullptr) found->Dispose();
    return false;
  }
  if (found == nullptr) {
    ConsoleOutput("[ERROR] bad relational search");
    return false;
  }
  if (found->FileNum() != sel->FileNum()) {
    found->Dispose();
    return false;
  }
  if (within) {
    sel->Intersect(found);
    found->Dispose();
  } else {
    sel->UseSelection(found, true);
  }
  sel->FirstRecord();
  return true;
}

// The text names a selection variable of the selection's table: the selection is a copy.
bool TakeSelectionVariable(ConstStringPtr text, CSelection* sel, CNameTable* nameTable) {
  if (nameTable == nullptr || text[0] == 0 || text[0] > kMaxIdentifierLength) return false;
  auto* variable = dynamic_cast<CVariable*>(nameTable->Lookup(text));
  if (variable == nullptr || variable->GetIdentClass() != VSELECTION) return false;
  auto* held = dynamic_cast<CSelection*>(variable->value.selection);
  if (held == nullptr || held->FileNum() != sel->FileNum()) return false;
  sel->UseSelection(held, false);
  sel->FirstRecord();
  return true;
}

}  // namespace

// ---- Relations -------------------------------------------------------------------------

bool IsRelopToken(int16_t token) { return token >= TOK_EQ && token <= TOK_GT; }

tRelop TokenToRelop(int16_t token) {
  static constexpr tRelop kRelops[6] = {kRelEqual, kRelNotEqual, kRelLessEqual,
                                        kRelLess,  kRelGreaterEqual, kRelGreater};
  if (!IsRelopToken(token)) QS_FAIL("bad tToken");
  return kRelops[token - TOK_EQ];
}

int16_t MatchRelop(ConstStringPtr text) {
  if (text == nullptr || text[0] == 0) return -1;
  unsigned char a = text[1];
  unsigned char b = text[0] >= 2 ? text[2] : 0;
  unsigned char c = text[0] >= 3 ? text[3] : 0;
  // UTF-8 first: the second byte of "±" is the older single-byte coding's "±".
  if (a == 0xE2 && b == 0x89) {
    if (c == 0xA0) return kRelNotEqual;
    if (c == 0xA4) return kRelLessEqual;
    if (c == 0xA5) return kRelGreaterEqual;
    return -1;
  }
  if (a == 0xC2 && b == 0xB1) return kRelRange;
  switch (a) {
    case '<': return b == '>' ? kRelNotEqual : b == '=' ? kRelLessEqual : kRelLess;
    case '>': return b == '=' ? kRelGreaterEqual : kRelGreater;
    case '=': return kRelEqual;
    case 0xAD: return kRelNotEqual;
    case 0xB2: return kRelLessEqual;
    case 0xB3: return kRelGreaterEqual;
    case 0xB1: return kRelRange;
    default: return -1;
  }
}

// ---- Recognising -----------------------------------------------------------------------

bool IsConstValue(uint8_t kind) { return kind == VTEXT || kind == VNUMBER || kind == VDATE || kind == VVAR; }

bool IsSearchTerm(CParser* parser, const tValue* node, int16_t* table, int16_t* field, int16_t* token,
                  StringPtr value) {
  if (node == nullptr || node->kind != VTREENODE || !IsRelopToken(node->node.op)) return false;
  const tValue* left = node->node.left;
  const tValue* right = node->node.right;
  if (left == nullptr || right == nullptr || left->kind != VFIELD || !IsConstValue(right->kind)) return false;
  auto* variable = dynamic_cast<CField*>(left->ident);
  if (variable == nullptr || variable->Record() == nullptr || variable->FieldNumber() < 0) return false;
  CRecord* record = variable->Record();
  *table = record->Selection() != nullptr ? record->Selection()->FileNum() : record->FileNum();
  *field = variable->FieldNumber();
  *token = node->node.op;

  tValue constant;
  if (right->kind == VVAR) {
    auto* global = dynamic_cast<CVariable*>(right->ident);
    if (global == nullptr) return false;
    global->GetValue(&constant);
  } else {
    CopyOperand(right, &constant);
  }
  bool stamp = *field < record->NumFields() && record->FieldSchema(*field).type == kTime;
  bool ok = parser->ForceText(&constant, 9, int8_t(stamp ? -6 : 0)) && constant.kind == VTEXT;
  std::string_view text = ok ? TextOf(&constant) : std::string_view();
  ok = ok && text.size() <= 255;  // a longer constant fits no field: read per record
  if (ok) {
    value[0] = static_cast<unsigned char>(text.size());
    std::memcpy(value + 1, text.data(), text.size());
  }
  KillOperand(&constant);
  return ok;
}

int16_t IsSearchSequence(CParser* parser, const tValue* node, int16_t* tables, int16_t* fields,
                         int16_t* tokens, Str255* values, int16_t* conjunctions, int16_t maxTerms) {
  if (node == nullptr || maxTerms < 1) return 0;
  if (node->kind == VTREENODE && (node->node.op == TOK_AND || node->node.op == TOK_OR)) {
    if (maxTerms < 2) return 0;
    int16_t n = IsSearchSequence(parser, node->node.left, tables, fields, tokens, values, conjunctions,
                                 int16_t(maxTerms - 1));
    if (n < 1 || n >= maxTerms) return 0;
    if (!IsSearchTerm(parser, node->node.right, &tables[n], &fields[n], &tokens[n], values[n])) return 0;
    conjunctions[n] = node->node.op == TOK_AND ? kSearchNarrow : kSearchExtend;
    return int16_t(n + 1);
  }
  if (!IsSearchTerm(parser, node, &tables[0], &fields[0], &tokens[0], values[0])) return 0;
  conjunctions[0] = kSearchNew;
  return 1;
}

int16_t IsOptimisableSearch(ConstStringPtr text, CNameTable* nameTable, int16_t* tables, int16_t* fields,
                            int16_t* tokens, Str255* values, int16_t* conjunctions, int16_t maxTerms) {
  if (text == nullptr || text[0] == 0) return 0;
  std::string source = PText(text);
  CNameTable* chain = nameTable != nullptr ? nameTable : GlobalNames();
  CParser* parser = new CParser;
  parser->IParser();
  AutoDispose parserGuard(&parser);

  // Names the chain does not hold are declared into a table of their own by the check.
  auto* unknown = new CNameTable;
  unknown->INameTable(chain);
  tValue checked;
  bool syntaxOk = parser->CheckSyntax(source.c_str(), &checked, unknown);
  KillOperand(&checked);
  int32_t unknownCount = unknown->GetNumItems();
  for (int32_t i = 1; i <= unknownCount; ++i) {
    ConsoleOutput("[ERROR] %s", ("unknown ident " + PToStd(unknown->IdentifierAt(i)->GetName())).c_str());
  }
  unknown->DisposeAll();
  if (unknownCount > 0 || !syntaxOk) return 0;

  tValue tree;
  int16_t answer = 0;
  if (parser->BuildParseTree(source.c_str(), &tree, chain)) {
    parser->OptimiseParseTree(&tree);
    if (tree.kind == VNUMBER) {
      answer = tree.number == 0 ? -2 : -1;
    } else {
      answer = IsSearchSequence(parser, &tree, tables, fields, tokens, values, conjunctions, maxTerms);
    }
  }
  KillOperand(&tree);
  return answer;
}

// ---- Helpers ---------------------------------------------------------------------------

void Eval(ConstStringPtr text, StringPtr out) {
  if (text[0] == 0 || text[1] != '=') {
    if (out != text) CopyPString(text, out);
    return;
  }
  std::string source(reinterpret_cast<const char*>(text + 2), size_t(text[0] - 1));
  CParser* parser = new CParser;
  parser->IParser();
  AutoDispose parserGuard(&parser);
  tValue result;
  parser->Parse(source.c_str(), &result, GlobalNames());
  parser->ValueToPStr(&result, out, 255);
  KillOperand(&result);
}

void AddDetailFieldsToNT(CNameTable* nameTable, CRecord* detail, CTransaction* transaction) {
  if (nameTable == nullptr || detail == nullptr) return;
  bool support = HaveGodMode();
  for (int16_t i = 0; i < detail->NumFields(); ++i) {
    const tFieldSchema& schema = detail->FieldSchema(i);
    bool named = schema.name != nullptr && schema.name[0] > 0;
    if (!support && (!named || (schema.flags & kFieldHidden) != 0)) continue;
    if (!named) continue;
    auto* variable = new CDetailField;
    variable->IDetailField(schema.name, detail, i, transaction);
    nameTable->Insert(variable);
  }
}

int16_t MnemonicSelType(ConstStringPtr text) {
  if (text == nullptr || text[0] == 0 || text[1] != '*') return 0;
  if (text[0] == 1) return 1;
  if (EqualsIgnoringCase(text, "**") || EqualsIgnoringCase(text, "*Highlight")) return 2;
  if (EqualsIgnoringCase(text, "*f") || EqualsIgnoringCase(text, "*Found")) return 3;
  if (EqualsIgnoringCase(text, "*FoundOrAll")) return 4;
  if (EqualsIgnoringCase(text, "*Movements")) return 5;
  return 0;
}

CSelection* ListAnalysisContext(int16_t table, int16_t type) {
  if (type < 1 || type > 4) return nullptr;
  ListWindow* window = type == 1 ? nullptr : ListWindowOfTable(table);
  if (type != 1 && type != 4 && window == nullptr) return nullptr;
  CSelection* context = CSelection::New(table, "");
  if (window == nullptr) {
    context->AllRecords();
  } else if (type == 2) {
    window->CopyHighlighted(context);
  } else {
    window->CopyFound(context);
  }
  return context;
}

void DisposeSearchCache() {
  for (auto& entry : gSearchCache) DisposeEntry(entry);
}

// ---- The engine ------------------------------------------------------------------------

bool DoSearch(ConstStringPtr text, CSelection* sel, bool related, bool quiet, CNameTable* nameTable,
              bool within) {
  gSearchError[0] = 0;
  ScopedSetting<bool> safe(gSuppressUnsafeFuncs, true);
  if (text == nullptr || sel == nullptr) return false;
  if (text[0] > 0 && text[1] == '[') return RelationalSearch(text, sel, nameTable, within);

  Str255 formula;
  Eval(text, formula);
  if (TakeSelectionVariable(formula, sel, nameTable)) return true;

  struct FirstRecordAtEnd {
    CSelection* sel;
    ~FirstRecordAtEnd() { sel->FirstRecord(); }
  } atEnd{sel};

  if (int16_t type = MnemonicSelType(formula)) {
    CSelection* context = FindAnalysisContext != nullptr ? FindAnalysisContext(sel->FileNum(), type) : nullptr;
    if (context == nullptr || context->FileNum() != sel->FileNum()) {
      if (context != nullptr) context->Dispose();
      sel->ClearSelection();
    } else {
      sel->UseSelection(context, true);
    }
    return true;
  }

  SearchNames names(sel, related, nameTable);
  int16_t tables[kMaxSearchTerms], fields[kMaxSearchTerms], tokens[kMaxSearchTerms];
  int16_t conjunctions[kMaxSearchTerms];
  Str255 values[kMaxSearchTerms];
  int16_t terms =
      IsOptimisableSearch(formula, names.Names(), tables, fields, tokens, values, conjunctions, kMaxSearchTerms);
  if (terms == -2) {
    sel->ClearSelection();
    return true;
  }
  if (terms == -1) {
    if (!within) sel->AllRecords();
    return true;
  }
  if (terms >= 1 && OptimisedSearch(sel, terms, tables, fields, tokens, values, conjunctions, within)) return true;
  names.Names()->referenced = false;
  return RecordByRecord(formula, sel, names, quiet, within);
}

namespace {

// The expression language's searches (Find, the selection functions, scripts): quiet,
// within the records the caller's selection holds (all of its table unless it narrows),
// with the related table when the formula names one of its fields.
bool SearchThroughEngine(CParser*, CSelection* selection, const std::string& formula, CNameTable* context) {
  if (formula.size() > 255) return false;  // cut, it would be another formula
  Str255 text;
  StdToP(formula, text);
  bool related = formula.find("Detail.") != std::string::npos || formula.find("Build.") != std::string::npos ||
                 formula.find("Memo.") != std::string::npos;
  return DoSearch(text, selection, related, true, context, true);
}

CSelection* DrillDownSelection(OSType, const std::string& term) {
  if (term.size() > 255) return nullptr;
  Str255 text;
  StdToP(term, text);
  return HotJoin(text, nullptr, nullptr);
}

}  // namespace

void InstallSearchEngine() {
  gFormulaSearch = SearchThroughEngine;
  gSelectionHooks.disposeSearchCache = DisposeSearchCache;
  gNavHooks.hotJoin = DrillDownSelection;
}
