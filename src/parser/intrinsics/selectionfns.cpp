// Counting records: the records of a selection value, or of a table as its open list
// window shows them (highlighted, else all it shows) or, without one, the whole table.
#include "parser/intrinsics/selectionfns.h"

#include <cstring>
#include <string_view>

#include "database/fsselection.h"
#include "database/selection.h"
#include "foundation/pstring.h"
#include "model/schema/schema.h"
#include "parser/evaluator.h"
#include "parser/intrinsics/registry.h"
#include "parser/parser.h"

bool (*gListWindowCounts)(int16_t table, int32_t* highlighted, int32_t* shown) = nullptr;

namespace {

constexpr size_t kMaxNameBytes = 31;

// The tables that have list windows of their own: Account, Department, Transaction, Name,
// Product, Job and JobSheet.
constexpr int16_t kListedTables[] = {0, 3, 5, 10, 13, 15, 18};

enum class Mnemonic { kNone, kWholeFile, kHighlighted, kFound, kFoundOrAll, kMovements };

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y)) return false;
  }
  return true;
}

Mnemonic MnemonicKind(std::string_view text) {
  if (text == "*") return Mnemonic::kWholeFile;
  if (text == "**" || SameText(text, "*Highlight")) return Mnemonic::kHighlighted;
  if (SameText(text, "*f") || SameText(text, "*Found")) return Mnemonic::kFound;
  if (SameText(text, "*FoundOrAll")) return Mnemonic::kFoundOrAll;
  if (SameText(text, "*Movements")) return Mnemonic::kMovements;
  return Mnemonic::kNone;
}

void SetNumber(tValue* result, double number) {
  KillOperand(result);
  MakeNumberValue(result, number);
}

int32_t RecordsInTable(int16_t table) {
  CSelection* all = CSelection::New(table, "");
  int32_t count = all->FileSize();
  all->Dispose();
  return count;
}

}  // namespace

void Fn_RecordsSelected(CParser* parser, tParamList* arguments, tValue* result) {
  if (RefuseUnsafeCall(parser)) return;
  if (arguments->Count() < 2) {
    tValue* only = arguments->Count() == 1 ? (*arguments)[0] : nullptr;
    auto* selection = only != nullptr && only->kind == VSELECTION
                          ? dynamic_cast<CSelection*>(only->selection)
                          : nullptr;
    if (selection == nullptr) return parser->Error(kErrWrongArgumentCount);
    return SetNumber(result, selection->RecordsInSelection());
  }
  tValue* tableName = (*arguments)[0];
  tValue* mnemonicText = (*arguments)[1];
  if (!TextArgument(parser, tableName) || !TextArgument(parser, mnemonicText)) return;
  Str255 name;
  StdToP(CutOnCharacter(TextOf(tableName), kMaxNameBytes), name);
  int16_t table = FindFileNum(name);
  if (table < 0) return SetNumber(result, -1);
  std::string_view mnemonic = CutOnCharacter(TextOf(mnemonicText), kMaxNameBytes);
  Mnemonic kind = MnemonicKind(mnemonic);

  int32_t highlighted = 0, shown = 0;
  bool windowOpen = gListWindowCounts != nullptr && gListWindowCounts(table, &highlighted, &shown);
  if (windowOpen && !mnemonic.empty() && mnemonic.front() == '*') {
    return SetNumber(result, highlighted == 0 && kind != Mnemonic::kHighlighted ? shown
                                                                                : highlighted);
  }
  if (!windowOpen && kind == Mnemonic::kHighlighted) return SetNumber(result, 0);
  bool listed = false;
  for (int16_t t : kListedTables) listed = listed || t == table;
  if (!listed || gIFS == nullptr) return SetNumber(result, -1);
  SetNumber(result, RecordsInTable(table));
}
