// The script host's registries: each function of the host's tables is registered once, in
// the table it belongs to, and a function that needs windows stands in for itself in
// command-line mode.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "foundation/core/alerts.h"
#include "parser/formularoot.h"
#include "parser/identifiers.h"
#include "parser/parser.h"
#include "scripthost/functions/textfunctions.h"
#include "scripthost/functions_support.h"
#include "support/pstr.h"

namespace {

// Pairs a script-visible name with the C++ function that must stand behind it.
struct Expected {
  const char* name;
  tBuiltInFunction function;
};

// The built-ins every expression reaches.
const Expected kRootBuiltIns[] = {
    {"URLEncode", Fn_URLEncode},
    {"MakeGUID", Fn_GUID},
    {"GetLastErrorMessage", FnGetLastErrorMessage},
    {"GetPlugins", FnGetPlugins},
};

// Finds what this one table holds under the name. The parent is detached during the lookup so that
// an entry further up cannot answer, and is put back before any return. Null means the name is
// absent or is not a built-in function.
tBuiltInFunction Implementation(CNameTable* table, const char* name) {
  CNameTable* saved = table->parent;
  table->parent = nullptr;
  auto* variable = dynamic_cast<CVariable*>(table->Lookup(qs_test::P(name)));
  table->parent = saved;
  if (variable == nullptr || variable->value.kind != VFUNCTION) return nullptr;
  return variable->value.function.function;
}

TEST(ScriptHostRegistry, EachNameIsRegisteredOnceInItsOwnTable) {
  qs_test::EnsureScriptHostTables();
  // Counts rows by name over all three registries together, so a function listed in two of them
  // shows as 2 and fails.
  std::map<std::string, int> rows;
  for (const tIntrinsic& row : IntrinsicFunctions()) ++rows[row.name];
  for (const tIntrinsic& row : ScriptHostBuiltIns()) ++rows[row.name];
  for (const tIntrinsic& row : ScriptHostFunctions()) ++rows[row.name];
  for (const auto& [name, count] : rows) EXPECT_EQ(count, 1) << name;

  for (const Expected& expected : kRootBuiltIns) {
    EXPECT_EQ(Implementation(gNameTable, expected.name), expected.function) << expected.name;
    EXPECT_EQ(Implementation(FormulaRoot(), expected.name), expected.function) << expected.name;
    // Null here means that the script table has no entry of its own, though its parents may supply
    // one.
    EXPECT_EQ(Implementation(gScriptIntrinsics, expected.name), nullptr) << expected.name;
  }
}

TEST(ScriptHostRegistry, OnlyTheGeneratingBuiltInsAreKeptFromFolding) {
  qs_test::EnsureScriptHostTables();
  // URLEncode gives the same answer for the same argument, so a constant call can be computed in
  // advance. The three below can answer differently from call to call and must run each time.
  EXPECT_FALSE(IsVolatileFunction(Fn_URLEncode));
  EXPECT_TRUE(IsPureFunction(Fn_URLEncode));
  for (tBuiltInFunction function : {Fn_GUID, FnGetLastErrorMessage, FnGetPlugins}) {
    EXPECT_TRUE(IsVolatileFunction(function));
    EXPECT_FALSE(IsPureFunction(function));
  }
}

// A marker: the test compares its address to see whether a row kept its own function, and does not
// call it.
void Stand(CParser*, tParamList*, tValue* result) {
  SetNumber(result, 42);
}

TEST(ScriptHostRegistry, FunctionsNeedingWindowsStandInWithoutThem) {
  const tIntrinsic rows[] = {
      {"InstallMenuCommand", Stand, kIntrinsicUnsafe | kIntrinsicNeedsUI},
      {"ModalWindow", Stand, kIntrinsicNeedsUI},
      {"File_Open", Stand, kIntrinsicUnsafe},
  };
  // The function expected behind each row. With windows all three keep their own. Without them the
  // menu command becomes a silent no-op, the modal window a runtime error, and File_Open, which
  // lacks the NeedsUI flag, is untouched.
  struct Case {
    bool noGUI;
    tBuiltInFunction menu, window, file;
  } cases[] = {
      {false, Stand, Stand, Stand},
      {true, Fn_Null_NoError, Fn_RuntimeError, Stand},
  };
  bool saved = gNoGUI;
  for (const Case& c : cases) {
    gNoGUI = c.noGUI;
    auto* table = new CNameTable;
    table->INameTable(nullptr);
    InsertHostFunctionRows(table, rows);
    EXPECT_EQ(Implementation(table, "InstallMenuCommand"), c.menu) << c.noGUI;
    EXPECT_EQ(Implementation(table, "ModalWindow"), c.window) << c.noGUI;
    EXPECT_EQ(Implementation(table, "File_Open"), c.file) << c.noGUI;
    table->DisposeAll();
  }
  // The flag is global to the process. The checks above are EXPECTs, which do not leave the
  // function, so this line is reached even when one fails.
  gNoGUI = saved;
}

}  // namespace
