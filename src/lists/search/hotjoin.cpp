// Relational search: a chain of bracketed terms, each naming a table, perhaps a linking
// field and a search, evaluated into one selection by searching and joining table after
// table along the fixed join paths, with a small stack of selections for unions and
// intersections. Every error is a log line and no result; only a missing join path also
// leaves its reason in gSearchError for the user. Every selection made on the way is
// disposed of except the one handed back.
#include "lists/search/hotjoin.h"

#include <cstring>
#include <string>
#include <vector>

#include "database/selection.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/bytes/md5.h"
#include "foundation/text/pstring.h"
#include "lists/search/dosearch.h"
#include "parser/identifiers.h"
#include "parser/intrinsics/querycontext.h"
#include "parser/nametable.h"
#include "schema/schema.h"

namespace {

// Turns a text of terms and operators into one selection, read strictly from left to right.
// HotJoin hands the text to a HotJoinRun, whose Run cuts it into tokens and gives each one to
// Push, Combine or Term. These share `current`, the selection being built: Term starts, joins or
// narrows it, Push sets it aside on the stack, and Combine merges the top of the stack into it.
// Operators follow their operands, so "[A:x]^[A:y]+" unites two searches of A. A link field named
// by one term waits in `pendingField` for the join that a later term asks for.
constexpr size_t kStackDepth = 5;
// A colon counts as the separator only at offsets 0 to 30 of a term; with none there, the term is
// all name, cut to 31 characters.
constexpr size_t kNameLimit = 31;
constexpr int16_t kJoinTableCount = 31;

// The text goes in as an argument, not as the format, so a percent sign in a search is printed as
// it stands.
void LogError(const std::string& text) { ConsoleOutput("[ERROR] %s", text.c_str()); }

CSelection* CopyOfJoined(CSelection* sel) { return static_cast<CSelection*>(sel->Copy()); }

std::string JoinTableName(int16_t table) {
  if (table < 0 || table >= gSchema8.tableCount) return std::string();
  return PToStd(gSchema8.tables[table].name);
}

// The name of a cached term result: "_" and the first 30 digits of its text's digest.
void CacheName(const std::string& search, StringPtr name) {
  Str255 text, digest;
  StdToP(search.substr(0, 255), text);
  MD5Str(text, digest);
  std::string wanted = "_" + PToStd(digest).substr(0, 30);
  StdToP(wanted, name);
}

// Null means that no selection is kept under this search's name, and the caller then runs the
// search itself. The selection returned still belongs to the variable, so callers only read from
// it.
CSelection* CachedResult(CNameTable* nameTable, const std::string& search) {
  if (nameTable == nullptr || search.empty()) return nullptr;
  Str255 name;
  CacheName(search, name);
  auto* variable = dynamic_cast<CVariable*>(nameTable->Lookup(name));
  if (variable == nullptr || variable->GetIdentClass() != VSELECTION) return nullptr;
  return dynamic_cast<CSelection*>(variable->value.selection);
}

// A copy is stored because the run disposes of its own selection later, while the variable stays
// in the name table.
void StoreResult(CNameTable* nameTable, const std::string& search, CSelection* sel) {
  Str255 name;
  CacheName(search, name);
  nameTable->Insert(MakeVariable(name, VSELECTION, tVariablePayload(CopyOfJoined(sel))));
}

// One hop from `from`: a copy for Detail to Detail, else the joined records.
CSelection* ApplyHop(CSelection* from, const tJoinJump& hop) {
  if (hop.destTable == kDetailFile && from->FileNum() == kDetailFile) return CopyOfJoined(from);
  CSelection* joined = CSelection::New(hop.destTable, "");
  joined->JoinFrom(from, true, hop.sourceField, hop.destField);
  return joined;
}

// The first destination of the table whose last hop reaches `to`.
const tJoinDest* ImplicitPath(int16_t from, int16_t to) {
  if (from < 0 || from >= kJoinTableCount || gJoinTable[from] == nullptr) return nullptr;
  for (const tJoinDest* dest = gJoinTable[from]; dest->hopCount > 0; ++dest) {
    if (dest->hops[dest->hopCount - 1].destTable == to) return dest;
  }
  return nullptr;
}

// The first hop anywhere in the join table from `from` to `to` with that source field (or,
// with -1, any) and that destination field (or any).
const tJoinJump* HopWithField(int16_t from, int16_t to, int16_t sourceField, int16_t destField) {
  for (int16_t table = 0; table < kJoinTableCount; ++table) {
    if (gJoinTable[table] == nullptr) continue;
    for (const tJoinDest* dest = gJoinTable[table]; dest->hopCount > 0; ++dest) {
      // A hop stores only its destination, so its source is tracked here: the list's own table for
      // the first hop, then the previous hop's destination. A path from table 2 through 5 to 7
      // thus also offers the hop from 5 to 7.
      int16_t hopFrom = table;
      for (int16_t i = 0; i < dest->hopCount; ++i) {
        const tJoinJump& hop = dest->hops[i];
        bool fits = hopFrom == from && hop.destTable == to && (sourceField < 0 || hop.sourceField == sourceField) &&
                    (destField < 0 || hop.destField == destField);
        if (fits) return &hop;
        hopFrom = hop.destTable;
      }
    }
  }
  return nullptr;
}

// Owns `current` and everything on the stack. A step that fails just returns false and leaves its
// selections where they are, for the destructor to dispose of.
class HotJoinRun {
 public:
  explicit HotJoinRun(CNameTable* nameTable) : nameTable(nameTable) {}
  ~HotJoinRun() {
    for (CSelection* sel : stack) sel->Dispose();
    if (current != nullptr) current->Dispose();
  }
  HotJoinRun(const HotJoinRun&) = delete;
  HotJoinRun& operator=(const HotJoinRun&) = delete;

  // Reads the terms; the text left over is what no term took.
  bool Run(const std::string& text, std::string* left) {
    size_t pos = 0;
    while (pos < text.size()) {
      std::string token;
      char first = text[pos];
      if (first == '*' || first == '+' || first == '^') {
        token.assign(1, first);
        ++pos;
      } else {
        // A "]" after a backslash belongs to the search and does not end the term. The test on
        // `close` keeps the look back from reading before the start of the text.
        size_t close = pos;
        while (close < text.size() && (text[close] != ']' || (close > 0 && text[close - 1] == '\\'))) ++close;
        size_t open = text.find('[', pos);
        // Without a complete bracketed term from here on, reading stops without an error and `pos`
        // stays put, so the rest becomes the remainder. Characters between `pos` and the "[" of a
        // complete term are skipped.
        if (close >= text.size() || open == std::string::npos || open > close) break;
        token = text.substr(open + 1, close - open - 1);
        pos = close + 1;
      }
      bool ok = token == "^" ? Push() : token == "+" || token == "*" ? Combine(token == "*") : Term(token);
      if (!ok) return false;
    }
    *left = text.substr(pos);
    return true;
  }

  // Clearing `current` passes ownership to the caller; otherwise the destructor would dispose of
  // the result.
  CSelection* TakeResult() {
    CSelection* result = current;
    current = nullptr;
    return result;
  }

 private:
  // Moving `current` to the stack leaves it null, which makes the next term start a fresh
  // selection instead of joining. In "[A:x]^^" the first "^" pushes and the second, finding
  // nothing to push, stores a copy under the name made from "x".
  bool Push() {
    if (current != nullptr && stack.size() < kStackDepth) {
      stack.push_back(current);
      current = nullptr;
      return true;
    }
    // No selection to push: the top of the stack is kept under the last search's name.
    if (nameTable == nullptr || stack.empty()) {
      LogError("bad selection operation");
      return false;
    }
    if (!lastSearch.empty()) StoreResult(nameTable, lastSearch, stack.back());
    return true;
  }

  bool Combine(bool intersect) {
    if (current == nullptr) {
      LogError(intersect ? "no selection for intersection" : "no selection for union");
      return false;
    }
    // Only selections of the same table can be combined. The test comes before the pop, so on
    // failure the stack still owns its top.
    if (stack.empty() || stack.back()->FileNum() != current->FileNum()) {
      LogError("bad selection operation");
      return false;
    }
    CSelection* top = stack.back();
    stack.pop_back();
    if (intersect) {
      current->Intersect(top);
    } else {
      current->Union(top);
    }
    top->Dispose();
    return true;
  }

  // Works in stages: split off the search, handle "!", resolve the table and field, then either
  // start `current` or join it to the table and narrow it by the search.
  bool Term(const std::string& token) {
    lastSearch.clear();
    std::string name = token;
    std::string search;
    bool hasSearch = false;
    size_t colon = token.find(':');
    if (colon != std::string::npos && colon < kNameLimit) {
      name = token.substr(0, colon);
      search = token.substr(colon + 1);
      hasSearch = true;
    } else {
      name = token.substr(0, kNameLimit);
    }

    if (name == "!") {
      if (current == nullptr) {
        LogError("no selection to invert");
        return false;
      }
      // The complement is all records of the same table minus `current`, which must therefore live
      // until Difference has run.
      CSelection* inverse = CSelection::New(current->FileNum(), "");
      inverse->AllRecords();
      inverse->Difference(current);
      current->Dispose();
      current = inverse;
      return true;
    }

    std::string tableName = name;
    std::string fieldName;
    size_t dot = name.find('.');
    if (dot != std::string::npos) {
      tableName = name.substr(0, dot);
      fieldName = name.substr(dot + 1);
    }
    Str255 pName;
    StdToP(tableName, pName);
    int16_t table = FindFileNum(pName);
    if (table < 0) {
      // A name that is no table may be a selection variable. A copy of its selection replaces
      // `current`, since the run changes and disposes of what it holds, and any search in the term
      // then narrows that copy.
      CSelection* variable = SelectionVariable(pName);
      if (variable == nullptr) {
        LogError("unknown file " + tableName);
        return false;
      }
      table = variable->FileNum();
      if (current != nullptr) current->Dispose();
      current = CopyOfJoined(variable);
    }
    int16_t field = -1;
    if (!fieldName.empty()) {
      StdToP(fieldName, pName);
      // The field is looked up only now because its table may have come from the variable's
      // selection.
      field = FindFieldNum(table, pName);
      if (field < 0) {
        LogError("unknown field " + fieldName);
        return false;
      }
    }

    if (current == nullptr) {
      current = CSelection::New(table, "");
      if (!hasSearch) {
        current->AllRecords();
      } else if (CSelection* cached = CachedResult(nameTable, search)) {
        current->UseSelection(cached, false);
      } else if (!Search(search, current, false)) {
        return false;
      }
      if (hasSearch) lastSearch = search;
      // Kept as the source field of the next join; -1 when the term named no field.
      pendingField = field;
      return true;
    }

    if (field >= 0 && pendingField < 0 && current->FileNum() == table) {
      pendingField = field;  // the term names the link field of the selection already made
      return true;
    }
    CSelection* joined = nullptr;
    // How the join is found depends on which link fields are named. With neither, the table's
    // fixed path is used, or a plain copy within one table. With both, as in "[A.f:x][B.g]", a
    // single hop from f to g is made directly. With one, the join table must hold a hop that uses
    // it.
    if (field < 0 && pendingField < 0) {
      if (current->FileNum() == table) {
        joined = CopyOfJoined(current);
      } else if (const tJoinDest* dest = ImplicitPath(current->FileNum(), table)) {
        joined = Join(current, dest->hopCount, dest->hops);
      }
    } else if (field >= 0 && pendingField >= 0) {
      joined = ApplyHop(current, tJoinJump{int8_t(pendingField), uint8_t(table), int8_t(field)});
    } else if (const tJoinJump* hop = HopWithField(current->FileNum(), table, pendingField, field)) {
      joined = ApplyHop(current, *hop);
    }
    if (joined == nullptr) {
      std::string reason = "Can't do implicit Related Find from " + JoinTableName(current->FileNum()) + " to " +
                           JoinTableName(table) + " - please supply explicit linking fields in the form " +
                           "[File.linkField:search]";
      // The user's message is cut to the 255 characters a P-string can hold; the log gets all of
      // it.
      StdToP(reason.substr(0, 255), gSearchError);
      LogError(reason);
      return false;
    }
    // `joined` is never `current` itself: ImplicitPath returns only paths of at least one hop, and
    // the other branches make new selections.
    current->Dispose();
    current = joined;
    pendingField = -1;
    if (!hasSearch) return true;
    if (CSelection* cached = CachedResult(nameTable, search)) {
      // The kept result covers the search alone, so intersecting keeps just the joined records
      // that also match it.
      current->Intersect(cached);
    } else if (!Search(search, current, true)) {
      return false;
    }
    lastSearch = search;
    return true;
  }

  CSelection* SelectionVariable(ConstStringPtr name) {
    if (nameTable == nullptr) return nullptr;
    auto* variable = dynamic_cast<CVariable*>(nameTable->Lookup(name));
    if (variable == nullptr || variable->GetIdentClass() != VSELECTION) return nullptr;
    return dynamic_cast<CSelection*>(variable->value.selection);
  }

  bool Search(const std::string& search, CSelection* sel, bool within) {
    Str255 text;
    bool fits = search.size() <= 255;
    if (fits) StdToP(search, text);
    // A search over 255 characters fails before DoSearch is called, because `text` has not been
    // filled then.
    if (!fits || !DoSearch(text, sel, false, true, nameTable, within)) {
      LogError("error in search " + search);
      return false;
    }
    return true;
  }

  CNameTable* nameTable;
  std::vector<CSelection*> stack;
  CSelection* current = nullptr;
  int16_t pendingField = -1;
  std::string lastSearch;
};

}  // namespace

CSelection* HotJoin(ConstStringPtr text, StringPtr remainder, CNameTable* nameTable) {
  // Cleared first, so a null text or a failed run leaves an empty remainder.
  if (remainder != nullptr) remainder[0] = 0;
  if (text == nullptr) return nullptr;
  std::string source = PToStd(text);
  HotJoinRun run(nameTable);
  std::string left;
  if (!run.Run(source, &left)) return nullptr;
  if (remainder != nullptr) StdToP(left, remainder);
  return run.TakeResult();
}

// Below one hop the caller gets its own `sel` back and must not dispose of both.
CSelection* Join(CSelection* sel, int16_t count, const tJoinJump* hops) {
  if (count < 1) return sel;
  if (count == 1 && hops[0].destTable == kDetailFile && sel->FileNum() == kDetailFile) return CopyOfJoined(sel);
  CSelection* current = sel;
  for (int16_t i = 0; i < count; ++i) {
    CSelection* next = CSelection::New(hops[i].destTable, "");
    next->JoinFrom(current, true, hops[i].sourceField, hops[i].destField);
    // Selections made between hops are disposed of here, but `sel` stays the caller's.
    if (current != sel) current->Dispose();
    current = next;
  }
  return current;
}

void FindTransactionsFromDetails(CSelection* transactions, CSelection* details) {
  if (transactions->FileNum() != kTransactionFile || details->FileNum() != kDetailFile) QS_FAIL("bad ftfd sel");
  transactions->JoinFrom(details, true, -1, -1);
}

// Takes its arguments in the opposite order to FindTransactionsFromDetails and does not check
// their tables.
void SelectTransactionsFromDetails(CSelection* details, CSelection* transactions) {
  transactions->JoinFrom(details, true, -1, -1);
}

// The digest covers the characters without the length byte. `out` needs 33 bytes, for the length
// and 32 digits.
void MD5Str(ConstStringPtr text, StringPtr out) {
  StdToP(MD5HexDigest(text + 1, text[0]), out);
}
