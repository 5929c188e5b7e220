// The script host's function tables as data, and their registration in the application's
// name tables at start-up.
#include "scripthost/intrinsics.h"

#include <array>
#include <cstring>

#include "app/document/scripts.h"
#include "app/shell/appcommands.h"
#include "foundation/core/alerts.h"
#include "parser/compiler/compiler.h"
#include "parser/formularoot.h"
#include "parser/nametable.h"
#include "scripthost/functions/textfunctions.h"
#include "scripthost/openlog.h"

namespace {

// Host functions of compiled scripts, in registration order.
constexpr std::array<tIntrinsic, 0> kHostFunctions{};

// Built-ins of every expression, in registration order.
constexpr tIntrinsic kBuiltIns[] = {
    // Text, identifiers, errors and plug-in lists.
    {"URLEncode", Fn_URLEncode, 0},
    {"MakeGUID", Fn_GUID, kIntrinsicVolatile},
    {"GetLastErrorMessage", FnGetLastErrorMessage, kIntrinsicVolatile},
    {"GetPlugins", FnGetPlugins, kIntrinsicVolatile},
};

}  // namespace

std::span<const tIntrinsic> ScriptHostFunctions() {
  return kHostFunctions;
}

std::span<const tIntrinsic> ScriptHostBuiltIns() {
  return kBuiltIns;
}

void InsertHostFunctionRows(CNameTable* table, std::span<const tIntrinsic> rows) {
  for (const tIntrinsic& row : rows) {
    tBuiltInFunction function = row.function;
    if (gNoGUI && (row.flags & kIntrinsicNeedsUI) != 0) {
      function = std::strcmp(row.name, "InstallMenuCommand") == 0 ? Fn_Null_NoError : Fn_RuntimeError;
    }
    table->Insert(MakeFunction(row.name, function));
  }
}

void InsertQSScriptIntrinsics(CNameTable* table) {
  AddIntrinsicRows(kHostFunctions);
  InsertHostFunctionRows(table, kHostFunctions);
}

void InsertScriptHostBuiltIns(CNameTable* root) {
  AddIntrinsicRows(kBuiltIns);
  if (root != nullptr) InsertIntrinsicRows(root, kBuiltIns);
  // The root of formulas over records may have been made already, without them.
  if (root != FormulaRoot()) InsertIntrinsicRows(FormulaRoot(), kBuiltIns);
}

void InstallScriptHostFunctions() {
  gHelperScriptHooks.insertFunctions = [] {
    InsertScriptHostBuiltIns(gNameTable);
    InsertQSScriptIntrinsics(gScriptIntrinsics);
  };
  if (gNameTable != nullptr && gScriptIntrinsics != nullptr) gHelperScriptHooks.insertFunctions();
  gAppCommandHooks.openLog = OpenCurrentLog;
}
