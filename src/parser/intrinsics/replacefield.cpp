// ReplaceField: picks the table and field, selects the records by a search text or takes a
// selection's, and hands them to the find-and-replace engine through gFieldReplace.
#include "parser/intrinsics/replacefield.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "database/selection.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/periodops.h"
#include "parser/intrinsics/querycontext.h"
#include "parser/intrinsics/registry.h"
#include "parser/parser.h"
#include "schema/schema.h"

// Evaluates a call in stages: the checks on the caller come first, then names become table and
// field numbers, then the records are gathered, and last the engine runs through the pointer. Each
// stage needs the numbers or texts of the one before, and a failure returns before the engine is
// reached. The result is preset to 0 and changes only once the engine has reported its count.
tFieldReplace gFieldReplace = nullptr;

namespace {

constexpr int16_t kErrReplacePrivilege = 24;

// A search naming a child table's fields searches with that table's fields known.
bool NamesRelatedTable(const std::string& text) {
  // The match ignores case and is a plain substring test, so the prefix counts wherever it stands
  // in the search text.
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return lower.find("detail.") != std::string::npos || lower.find("build.") != std::string::npos ||
         lower.find("memo.") != std::string::npos;
}

}  // namespace

void Fn_ReplaceField(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 3, 3)) return;
  if (RefuseUnsafeCall(parser)) return;
  SetNumber(result, 0);
  if (!RequireDocument(result)) return;
  if (gUserIsReadOnly != nullptr && gUserIsReadOnly()) return parser->Error(kErrReplacePrivilege);

  Str255 target;
  if (!PStringArg(parser, (*arguments)[0], target, 32)) return;
  const std::string name = PToStd(target);
  // "Account.Name" splits at 7 into "Account" and "Name". Without a dot the whole text is the
  // table name and the field name is empty.
  const size_t dot = name.find('.');
  Str255 part;
  StdToP(name.substr(0, dot), part);
  const int16_t table = FindFileNum(part);
  if (table < 0) return parser->Error(kErrUnknownFile);
  StdToP(dot == std::string::npos ? std::string() : name.substr(dot + 1), part);
  const int16_t field = FindFieldNum(table, part);
  if (field < 0) return parser->Error(kErrUnknownIdentifier);

  tValue* which = (*arguments)[1];
  if (which->kind == VERROR) return parser->Error(which->error);
  CSelection* given = which->kind == VSELECTION ? dynamic_cast<CSelection*>(which->selection) : nullptr;
  Str255 search = {0};
  if (given == nullptr && !PStringArg(parser, which, search)) return;
  Str255 replacement;
  if (!PStringArg(parser, (*arguments)[2], replacement)) return;
  // A syntax check stops here, with names and arguments checked but no search run; the answer
  // stays 0.
  if (parser->syntaxCheck) return;

  // A selection of its own, filled from the given one or by the search and disposed by the guard
  // on each way out, so the caller's selection is only read.
  CSelection* records = NewQuerySelection(table);
  if (records == nullptr) return parser->Error(kErrUnknownFile);
  AutoDispose recordsGuard(&records);
  bool related = false;
  if (given != nullptr) {
    // The field number was looked up in `table` and would mean another field in a selection of a
    // different table.
    if (given->FileNum() != table) return parser->Error(kErrUnknownFile);
    records->UseSelection(given, false);
  } else {
    const std::string text = PToStd(search);
    related = NamesRelatedTable(text);
    if (!SearchSelection(parser, records, text, parser->nameTable)) return parser->Error(kErrBadSearch);
  }
  if (gFieldReplace == nullptr) return;
  int32_t changed = 0;
  const int32_t outcome = gFieldReplace(field, replacement, records, related, &changed);
  // Only this outcome becomes an error; after the others the count the engine stored is still the
  // answer.
  if (outcome == kErrBadEmbeddedExpression) return parser->Error(kErrBadEmbeddedExpression);
  SetNumber(result, changed);
}
