// Shared by the script tests: the process's root and scripting name tables made once, and
// a module (its table and compiler) that compiles a script and calls its handlers.
#pragma once

#include <string>
#include <vector>

#include "expression_support.h"
#include "parser/compiler/compiler.h"
#include "parser/intrinsics/registry.h"

namespace qs_test {

inline void EnsureScriptTables() {
  static bool made = [] {
    gNameTable = NewNameTable();
    InsertIntrinsics(gNameTable);
    InitScriptingNametables();
    return true;
  }();
  (void)made;
}

// The script's own name as the alerts show it: "Test".
struct ScriptModule {
  ScriptModule() {
    EnsureScriptTables();
    StdToP("Test", compiler->moduleName);
  }
  ~ScriptModule() {
    compiler->Dispose();
    table->DisposeAll();
  }
  ScriptModule(const ScriptModule&) = delete;
  ScriptModule& operator=(const ScriptModule&) = delete;

  bool Compile(const std::string& script) { return compiler->Compile(script.c_str(), table, message); }

  // The module's own variable of that name; null when there is none.
  CVariable* Own(const std::string& name) {
    ScopedSetting<CNameTable*> alone(table->parent, nullptr);
    return dynamic_cast<CVariable*>(table->Lookup(P(name)));
  }
  CHandler* Handler(const std::string& name) { return dynamic_cast<CHandler*>(Own(name)); }

  // Runs the handler with the arguments; its result as an outcome.
  Outcome Call(const std::string& name, std::vector<tValue> arguments = {}) {
    CHandler* handler = Handler(name);
    if (handler == nullptr) return Error(-1);
    tParamList list;
    for (tValue& argument : arguments) list.params.push_back(&argument);
    OwnedValue result;
    RunHandler(handler, table, &list, result.get());
    for (tValue& argument : arguments) KillOperand(&argument);
    Outcome outcome;
    if (result->kind == VERROR) {
      outcome.error = result->error;
    } else if (result->kind == VNUMBER) {
      outcome.number = result->number;
    } else if (result->kind == VTEXT) {
      outcome.text = std::string(TextOf(result.get()));
    }
    return outcome;
  }

  CNameTable* table = NewNameTable();
  CCompiler* compiler = new CCompiler;
  std::string message;
};

}  // namespace qs_test
