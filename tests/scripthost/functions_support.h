// Shared by the tests of the script host's functions: the application's name tables with the
// script host's functions in them, made once, a compiled script, and the evaluation of an
// expression.
#pragma once

#include <string>
#include <vector>

#include "app/document/scripts.h"
#include "foundation/text/pstring.h"
#include "parser/identifiers.h"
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

// A script's public handlers published under "Name:handler" for as long as it lives.
class PublishedScript {
 public:
  PublishedScript(const std::string& name, const std::string& source) {
    EnsureScriptHostTables();
    table_ = new CNameTable;
    table_->INameTable(gScriptIntrinsics);
    compiler_ = new CCompiler;
    StdToP(name, compiler_->moduleName);
    compiled_ = compiler_->Compile(source.c_str(), table_, message_);
    for (int32_t i = 1; CIdentifier* identifier = table_->IdentifierAt(i); ++i) {
      auto* handler = dynamic_cast<CHandler*>(identifier);
      if (handler == nullptr || !handler->isPublic) continue;
      auto* copy = static_cast<CHandler*>(handler->Copy());
      Str255 published;
      StdToP(name + ":" + PToStd(handler->GetName()), published);
      copy->SetName(published);
      gNameTable->Insert(copy);
      published_.push_back(PToStd(published));
    }
  }
  ~PublishedScript() {
    for (const std::string& name : published_) {
      if (CIdentifier* copy = gNameTable->Lookup(P(name))) {
        gNameTable->Remove(copy);
        copy->Dispose();
      }
    }
    compiler_->Dispose();
    table_->DisposeAll();
  }
  bool Compiled() const { return compiled_; }
  // Runs the script's own handler without arguments; the caller frees the result.
  tValue Call(const std::string& handler) {
    tValue result;
    auto* found = dynamic_cast<CHandler*>(table_->Lookup(P(handler)));
    if (found != nullptr) RunHandler(found, table_, nullptr, &result);
    return result;
  }
  const std::string& Message() const { return message_; }

 private:
  CNameTable* table_ = nullptr;
  CCompiler* compiler_ = nullptr;
  std::string message_;
  bool compiled_ = false;
  std::vector<std::string> published_;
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
