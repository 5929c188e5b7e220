// Shared by the tests of the script host's functions: the application's name tables with the
// script host's functions in them, made once, a compiled script, and the evaluation of an
// expression.
#pragma once

#include <string>
#include <vector>

#include "app/document/scripts.h"
#include "foundation/text/pstring.h"
#include "parser/compiler/compiler.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/values.h"
#include "scripthost/helperscript.h"
#include "scripthost/intrinsics.h"
#include "support/pstr.h"

namespace qs_test {

inline void EnsureScriptHostTables() {
  static bool made = [] {
    InstallScriptHost();
    MakeParser();
    return true;
  }();
  (void)made;
}

// A script loaded by the script host, its public handlers published as "Name:handler",
// for as long as it lives (or until it is unloaded).
class LoadedScript {
 public:
  LoadedScript(const std::string& name, const std::string& source) {
    EnsureScriptHostTables();
    script_ = HelperScript()->LoadHelperScript(P(name), ConvertNewlines(source), true, false, false, false);
    if (script_ == nullptr) {
      if (CNativeScript* entry = HelperScript()->GetNamedScript(P(name))) message_ = entry->errorText;
    }
  }
  ~LoadedScript() {
    if (script_ != nullptr && HelperScript()->Holds(script_)) HelperScript()->Remove(script_);
  }
  LoadedScript(const LoadedScript&) = delete;
  LoadedScript& operator=(const LoadedScript&) = delete;

  bool Loaded() const { return script_ != nullptr; }
  const std::string& Message() const { return message_; }
  void Unload() { script_->Unload(); }
  // Runs the script's own handler without arguments; the caller frees the result.
  tValue Call(const std::string& handler) { return script_->NativeInvokeForResult(P(handler), 0); }

 private:
  CNativeScript* script_ = nullptr;
  std::string message_;
};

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
