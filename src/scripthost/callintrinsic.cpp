// Calling by name from native code: the name resolved as an expression would resolve it,
// the native arguments made script values for the one call and freed after it.
#include "scripthost/callintrinsic.h"

#include <cstdarg>
#include <string>
#include <vector>

#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/text/value.h"
#include "parser/compiler/compiler.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/values.h"
#include "scripthost/helperscript.h"

namespace {

void LogNotCalled(const char* why, ConstStringPtr name) {
  ConsoleOutput("[ERROR] %s ", (why + PToStd(name)).c_str());
}

// A built-in runs in the application's parser as an expression would call it: an error it
// raises becomes the result, and the parser's own state is left as it was.
void CallBuiltIn(CVariable* function, tParamList* arguments, tValue* result) {
  CParser& parser = ConversionParser();
  int16_t pendingError = parser.error;
  tValue pendingCall = parser.pendingCall;
  parser.error = 0;
  parser.pendingCall = function->value;
  function->value.function.function(&parser, arguments, result);
  if (parser.error != 0) {
    KillOperand(result);
    MakeErrorValue(result, parser.error);
  }
  parser.error = pendingError;
  parser.pendingCall = pendingCall;
}

// The script's own handler behind a published copy: unloading withdraws and frees the copy
// at once, while the script's table and compiler stay until the run that unloads them ends.
CHandler* OwnHandler(CHandler* published) {
  std::string name = PToStd(published->GetName());
  size_t colon = name.find(':');
  if (colon == std::string::npos) return published;
  Str255 own;
  StdToP(name.substr(colon + 1), own);
  auto* found = dynamic_cast<CHandler*>(published->owner->moduleTable->Lookup(own));
  return found != nullptr && found->owner == published->owner ? found : published;
}

}  // namespace

void CallIntrinsic(ConstStringPtr name, tValue* result, std::span<const Value* const> arguments) {
  if (arguments.size() > size_t(kMaxIntrinsicArguments)) {
    return LogNotCalled("Wrong number of arguments to call: ", name);
  }
  CIdentifier* found = gNameTable != nullptr ? gNameTable->Lookup(name) : nullptr;
  if (found == nullptr) return LogNotCalled("Function not found: ", name);
  auto* variable = dynamic_cast<CVariable*>(found);
  tVarType kind = variable != nullptr ? variable->GetIdentClass() : VNONE;
  auto* handler = kind == VHANDLER ? dynamic_cast<CHandler*>(variable) : nullptr;
  bool builtIn = kind == VFUNCTION && variable->value.kind == VFUNCTION &&
                 variable->value.function.function != nullptr;
  if (!builtIn && (handler == nullptr || handler->owner == nullptr || handler->owner->moduleTable == nullptr)) {
    return;
  }

  std::vector<tValue> values(arguments.size());
  tParamList list;
  for (size_t i = 0; i < arguments.size(); ++i) {
    arguments[i]->GetNativeValue(values[i]);
    list.params.push_back(&values[i]);
  }
  if (builtIn) {
    CallBuiltIn(variable, &list, result);
  } else {
    // A handler may unload or replace its own script: what it removes is freed once it ends.
    ScriptRunScope running;
    if (gScriptIntrinsics != nullptr) gScriptIntrinsics->parent = gNameTable;
    CHandler* own = OwnHandler(handler);
    RunHandler(own, own->owner->moduleTable, &list, result);
  }
  // A handler moved the values it bound out of the list; the rest are still ours.
  for (tValue& value : values) KillOperand(&value);
}

void CallIntrinsic(ConstStringPtr name, tValue* result, int count, ...) {
  if (count < 0 || count > kMaxIntrinsicArguments) {
    return LogNotCalled("Wrong number of arguments to call: ", name);
  }
  std::vector<const Value*> arguments(static_cast<size_t>(count));
  va_list list;
  va_start(list, count);
  for (const Value*& argument : arguments) argument = va_arg(list, const Value*);
  va_end(list);
  CallIntrinsic(name, result, std::span<const Value* const>(arguments));
}
