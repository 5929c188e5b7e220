// Shared by the tests of the script host's functions: the application's name tables with the
// script host's functions in them, made once, and the evaluation of an expression.
#pragma once

#include <string>

#include "app/document/scripts.h"
#include "parser/compiler/compiler.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/values.h"
#include "scripthost/intrinsics.h"

namespace qs_test {

inline void EnsureScriptHostTables() {
  static bool made = [] {
    InstallScriptHostFunctions();
    return true;
  }();
  (void)made;
}

// What an expression evaluates to: its text, number or error number.
struct Evaluated {
  tVarType kind = VNONE;
  std::string text;
  double number = 0;
  int16_t error = 0;
};

inline Evaluated Evaluate(const std::string& expression) {
  EnsureScriptHostTables();
  tValue value;
  gParser->Parse(expression.c_str(), &value, gNameTable);
  Evaluated out;
  out.kind = value.kind;
  if (value.kind == VTEXT) out.text = std::string(TextOf(&value));
  if (value.kind == VNUMBER) out.number = value.number;
  if (value.kind == VERROR) out.error = value.error;
  KillOperand(&value);
  return out;
}

}  // namespace qs_test
