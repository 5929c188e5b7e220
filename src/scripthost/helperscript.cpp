// The script host's list of scripts: registration, compiling, loading and unloading.
//
// Handlers run inside every host operation and may register, replace or unload scripts
// themselves. An entry removed while any handler runs is therefore only taken out of the
// list and kept aside, its compiled steps intact (the handler may be running them); it is
// disposed once the outermost handler has returned.
#include "scripthost/helperscript.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "app/document/scripts.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "parser/compiler/compiler.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"
#include "scripthost/hostinternal.h"

// Keeps the list of registered scripts and takes each one through compiling, loading, unloading
// and disposal. The registering methods replace an entry of the same name, build a new one, append
// it and, for a script that compiled, load it, which publishes its handlers and runs its Load
// handler. Calls into a handler go through InvokeForResult to RunWithArguments, which holds a
// ScriptRunScope meanwhile. While the depth those scopes count is above zero, removed scripts and
// unloaded tables are parked in two shared lists, and Settle deals with them when it is back at
// zero.
NativeHelperScript* gHelperScript = nullptr;

namespace scripthost {

// Counts the open ScriptRunScopes, not just handlers: registering a script or unloading the whole
// list holds one too.
int gRunDepth = 0;
// Scripts already out of the list; this vector owns them until Settle disposes them.
std::vector<CNativeScript*> gSetAside;
// Scripts unloaded while something ran, whose tables still have to be emptied. These pointers own
// nothing, and a script may stand in gSetAside as well.
std::vector<CNativeScript*> gPendingClear;
std::vector<void (*)(CNativeScript*)> gCleanups;

// Positions count from 1, so the item count is also the last position. Each identifier leaves the
// table before it is disposed, so the table never holds a dead one.
void DisposeIdentifiers(CNameTable* table) {
  if (table == nullptr) return;
  while (table->GetNumItems() > 0) {
    CIdentifier* identifier = table->IdentifierAt(table->GetNumItems());
    table->Remove(identifier);
    identifier->Dispose();
  }
}

// Empties the compiler and the table but keeps both objects, so the same entry can be compiled
// again.
void ClearScript(CNativeScript* script) {
  if (script->compiler != nullptr) script->compiler->Reset();
  DisposeIdentifiers(script->table);
}

void Settle() {
  if (gRunDepth > 0) return;
  // Disposing may run nothing, but take the lists first all the same.
  std::vector<CNativeScript*> clear;
  clear.swap(gPendingClear);
  // Must run before the set-aside scripts go: a script in both lists is recognised by the search
  // in gSetAside and left to its own Dispose. One loaded again since its unload is skipped too,
  // because its table is in use.
  for (CNativeScript* script : clear)
    if (std::find(gSetAside.begin(), gSetAside.end(), script) == gSetAside.end() && !script->loaded)
      ClearScript(script);
  std::vector<CNativeScript*> aside;
  aside.swap(gSetAside);
  for (CNativeScript* script : aside) script->Dispose();
}


bool Running() {
  return gRunDepth > 0;
}

// Reads at most five pointers: a count of 9 gives 5, and -2 gives 0. The caller must pass each one
// as a `const Value*`, since va_arg takes the type on trust.
CollectedArguments CollectArguments(int count, va_list list) {
  CollectedArguments arguments;
  arguments.count = size_t(std::clamp(count, 0, kMaxInvokeArguments));
  for (size_t i = 0; i < arguments.count; ++i) arguments.at[i] = va_arg(list, const Value*);
  return arguments;
}

// Links the chain that names are looked up through: the script's table, the host functions, then
// the global names. It is repeated before compiling, loading and invoking because gNameTable may
// point to a different table by then.
void SetIntrinsicsParent() {
  InitScriptingNametables();
  gScriptIntrinsics->parent = gNameTable;
}

// A handler of the script, or none for a name that resolves to anything else.
CHandler* HandlerNamed(CNativeScript* script, ConstStringPtr name) {
  if (script->table == nullptr || name == nullptr || name[0] == 0) return nullptr;
  // The cast also turns a failed lookup, or an identifier that is no handler, into null.
  auto* handler = dynamic_cast<CHandler*>(script->table->Lookup(name));
  if (handler == nullptr || handler->owner == nullptr) return nullptr;
  return handler;
}

tValue RunWithArguments(CHandler* handler, CNameTable* table, Arguments arguments) {
  // The parameter list holds pointers into this array, so it has to outlive the run. A null
  // argument keeps its place as an untouched value, and later arguments do not shift.
  tValue values[kMaxInvokeArguments];
  tParamList list;
  size_t count = std::min(arguments.size(), size_t(kMaxInvokeArguments));
  for (size_t i = 0; i < count; ++i) {
    if (arguments[i] != nullptr) arguments[i]->GetNativeValue(values[i]);
    list.params.push_back(&values[i]);
  }
  tValue result;
  MakeNumberValue(&result, 1);
  {
    // Closing this scope may dispose the script and its handler, so neither the handler nor its
    // table is used after the block.
    ScriptRunScope running;
    RunHandler(handler, table, &list, &result);
  }
  for (size_t i = 0; i < count; ++i) KillOperand(&values[i]);
  return result;
}

// The name cut to at most `limit` bytes, never inside a UTF-8 character.
void CutName(ConstStringPtr name, int limit, StringPtr out) {
  int length = name != nullptr ? name[0] : 0;
  if (length > limit) {
    // With a limit of 31 and a two-byte character at bytes 31 and 32, byte 32 is a continuation
    // byte, so the length drops to 30; byte 31 is a lead byte and the loop stops.
    length = limit;
    while (length > 0 && (name[length + 1] & 0xC0) == 0x80) --length;
  }
  out[0] = uint8_t(length);
  if (length > 0) std::memcpy(out + 1, name + 1, size_t(length));
}

// The length test comes first, so the loop never reads past the end of the Pascal string. Letters
// are compared folded.
bool PrefixedBy(ConstStringPtr text, const std::string& prefix) {
  if (text[0] < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (MatchFold(text[1 + i]) != MatchFold(uint8_t(prefix[i]))) return false;
  return true;
}

std::vector<std::pair<std::string, std::string>> gMenuCommands;

void WithdrawPublished(CNativeScript* script) {
  if (gNameTable == nullptr) return;
  // The colon keeps "Tax" from withdrawing "Taxes:Run", which differs at the fourth byte.
  std::string prefix = script->Name() + ":";
  // Runs downwards, so that a removal does not shift the positions still to be visited. What is
  // disposed here is the copy Load published, not the handler in the script's own table.
  for (int32_t i = gNameTable->GetNumItems(); i >= 1; --i) {
    auto* handler = dynamic_cast<CHandler*>(gNameTable->IdentifierAt(i));
    if (handler == nullptr || !handler->isPublic || !PrefixedBy(handler->GetName(), prefix)) continue;
    gNameTable->Remove(handler);
    handler->Dispose();
  }
}

}  // namespace scripthost

ScriptRunScope::ScriptRunScope() {
  ++gRunDepth;
}

ScriptRunScope::~ScriptRunScope() {
  // The depth drops first, so that the outermost scope finds zero in Settle; an inner one leaves
  // the parked scripts alone.
  --gRunDepth;
  Settle();
}

using namespace scripthost;

void RegisterScriptObjectCleanup(void (*cleanup)(CNativeScript*)) {
  // Registering the same function twice has no effect, so it runs once per unload.
  if (std::find(gCleanups.begin(), gCleanups.end(), cleanup) == gCleanups.end()) gCleanups.push_back(cleanup);
}

std::vector<std::pair<std::string, std::string>>& NativeScriptMenuCommands() {
  return gMenuCommands;
}

// ---- CNativeScript ---------------------------------------------------------------------------

CNativeScript::CNativeScript(ConstStringPtr scriptName, std::string text, bool compile)
    : source(std::move(text)), compileWanted(compile) {
  CutName(scriptName, kMaxScriptNameBytes, name);
  // Has to precede the table's set-up below, which takes gScriptIntrinsics as its parent.
  SetIntrinsicsParent();
  compiler = new CCompiler;
  CopyPString(name, compiler->moduleName);
  table = new CNameTable;
  table->INameTable(gScriptIntrinsics);
  if (compile && !Compile()) compileWanted = false;
}

std::string CNativeScript::Name() const {
  return PToStd(name);
}

// The compiler is reset before the identifiers go, as in ClearScript. The base class's Dispose
// comes last, and no member is touched after it.
void CNativeScript::Dispose() {
  if (compiler != nullptr) compiler->Reset();
  if (table != nullptr) {
    DisposeIdentifiers(table);
    table->Dispose();
    table = nullptr;
  }
  if (compiler != nullptr) {
    compiler->Dispose();
    compiler = nullptr;
  }
  formDefinition.clear();
  CObject::Dispose();
}

bool CNativeScript::Compile() {
  if (isForm || compiler == nullptr) return false;
  compiled = false;
  SetIntrinsicsParent();
  // Read at each compile, so `sandboxed` must be set before Compile is called.
  compiler->restricted = sandboxed;
  errorText.clear();
  std::string message;
  compiler->Compile(source.c_str(), table, message);
  // An empty message is the only sign of success.
  if (message.empty()) {
    compiled = true;
    return true;
  }
  errorText = message;
  ConsoleOutput("[ERROR] %s ", ("script compilation failed: " + message).c_str());
  // Drops whatever identifiers the failed compile left in the table.
  ClearScript(this);
  return false;
}

void CNativeScript::Load() {
  if (isForm || table == nullptr) return;
  // Set before the Load handler runs, because Unload does nothing for a script that is not loaded
  // and the handler may ask for just that.
  loaded = true;
  SetIntrinsicsParent();
  for (int32_t i = 1; i <= table->GetNumItems(); ++i) {
    auto* handler = dynamic_cast<CHandler*>(table->IdentifierAt(i));
    if (handler == nullptr || !handler->isPublic) continue;
    // Handler "Rate" of script "Tax" is published as "Tax:Rate".
    std::string published = Name() + ":" + PToStd(handler->GetName());
    if (published.size() > size_t(kMaxIdentifierLength)) {
      ConsoleOutput("[ERROR] the handler %s is not published: its name is too long", published.c_str());
      continue;
    }
    // The global table gets a copy of its own, so withdrawing the name later leaves the script's
    // table intact.
    auto* copy = static_cast<CIdentifier*>(handler->Copy());
    Str255 pname;
    StdToP(published, pname);
    copy->SetName(pname);
    gNameTable->Insert(copy);
  }
  // Properties are read before the Load handler runs, so it sees the saved values.
  if (!gNoGUI && table->HasPersistentProperties()) LoadProps(PropertiesFileName(Name()).c_str(), table);
  // The leading octal byte is the Pascal length, 4 for "Load"; it must change with the name.
  NativeInvoke(reinterpret_cast<ConstStringPtr>("\004Load"), 0);
}

void CNativeScript::Unload() {
  if (isForm || !loaded || unloading) return;
  // Both flags change before any other script is touched. If A and B are clients of each other,
  // A's unload starts B's, which finds A no longer loaded and passes it by.
  unloading = true;
  loaded = false;
  // Clients first; a cycle ends at an entry already unloading or unloaded.
  std::vector<std::string> clients = compiler != nullptr ? compiler->clients : std::vector<std::string>{};
  if (compiler != nullptr) compiler->clients.clear();
  if (gHelperScript != nullptr) {
    for (const std::string& client : clients) {
      Str255 pname;
      StdToP(client, pname);
      // Looked up by name at each turn, since the unload of an earlier client may have removed
      // this one.
      CNativeScript* other = gHelperScript->GetNamedScript(pname);
      if (other != nullptr && other != this && other->loaded) other->Unload();
    }
  }
  // Walks a copy, so a cleanup registered meanwhile cannot upset the loop.
  for (auto cleanup : std::vector<void (*)(CNativeScript*)>(gCleanups)) cleanup(this);
  // Still runs although `loaded` is already false, as InvokeForResult does not test that flag.
  NativeInvoke(reinterpret_cast<ConstStringPtr>("\006Unload"), 0);
  WithdrawPublished(this);
  for (size_t i = gMenuCommands.size(); i-- > 0;) {
    // Removing a command shortens the list, perhaps by more than one, so the index is checked
    // again.
    if (i >= gMenuCommands.size()) continue;
    // "Tax:Run" gives "Tax"; a target without a colon is taken whole.
    std::string target = gMenuCommands[i].second.substr(0, gMenuCommands[i].second.find(':'));
    Str255 a, b;
    StdToP(target, a);
    StdToP(Name(), b);
    if (MatchPStrings(a, b) == 0) AppendNativeScriptToCommandMenu(gMenuCommands[i].first, "");
  }
  // Saved after the Unload handler, so its last changes are kept, and before the table is emptied.
  if (!gNoGUI && table != nullptr && table->HasPersistentProperties())
    UnloadProps(PropertiesFileName(Name()).c_str(), table);
  // A handler may still be running steps from this table, so Settle empties it later.
  if (Running())
    gPendingClear.push_back(this);
  else
    ClearScript(this);
  unloading = false;
}

CIdentifier* CNativeScript::FindHandler(ConstStringPtr handler) {
  return HandlerNamed(this, handler);
}

tValue CNativeScript::InvokeForResult(ConstStringPtr handlerName, Arguments arguments) {
  tValue result;
  if (isForm) return result;
  SetIntrinsicsParent();
  Str255 cut;
  CutName(handlerName, kMaxHandlerNameBytes, cut);
  CHandler* handler = HandlerNamed(this, cut);
  if (handler == nullptr) {
    // A missing handler answers 1, not 0, because 0 is how a handler refuses an event.
    MakeNumberValue(&result, 1);
    return result;
  }
  return RunWithArguments(handler, table, arguments);
}

tValue CNativeScript::NativeInvokeForResult(ConstStringPtr handler, int count, ...) {
  va_list list;
  va_start(list, count);
  // The pointers are copied out first, so the variable list is finished before any handler runs.
  const CollectedArguments arguments = CollectArguments(count, list);
  va_end(list);
  return InvokeForResult(handler, arguments);
}

void CNativeScript::NativeInvoke(ConstStringPtr handler, int count, ...) {
  va_list list;
  va_start(list, count);
  const CollectedArguments arguments = CollectArguments(count, list);
  va_end(list);
  tValue result = InvokeForResult(handler, arguments);
  KillOperand(&result);
}

// ---- NativeHelperScript: the list ------------------------------------------------------------

NativeHelperScript::NativeHelperScript() = default;

NativeHelperScript::~NativeHelperScript() {
  std::vector<CNativeScript*> going;
  // The list is emptied before anything is disposed, so no lookup can reach a script that is
  // going.
  going.swap(scripts);
  for (CNativeScript* script : going) {
    // Nothing runs at quit, but no global name may point into a disposed script.
    if (script->loaded) WithdrawPublished(script);
    script->loaded = false;
    if (Running()) {
      gSetAside.push_back(script);
    } else {
      script->Dispose();
    }
  }
  if (gHelperScript == this) gHelperScript = nullptr;
}

NativeHelperScript* HelperScript() {
  if (gHelperScript == nullptr) gHelperScript = new NativeHelperScript;
  return gHelperScript;
}

void DeleteHelperScript() {
  delete gHelperScript;
  gHelperScript = nullptr;
}

CNativeScript* NativeHelperScript::ScriptAt(int32_t index) const {
  if (index < 1 || index > Count()) return nullptr;
  return scripts[size_t(index - 1)];
}

bool NativeHelperScript::Holds(const CNativeScript* script) const {
  return std::find(scripts.begin(), scripts.end(), script) != scripts.end();
}

void NativeHelperScript::Append(CNativeScript* script) {
  // Makes handler lookups remembered under the earlier count out of date.
  ++listChanges;
  scripts.push_back(script);
}

void NativeHelperScript::Remove(CNativeScript* script) {
  // An entry that is not in the list is ignored, and the pointer is not followed.
  auto at = std::find(scripts.begin(), scripts.end(), script);
  if (at == scripts.end()) return;
  if (script->loaded) script->Unload();
  // The unload may have run handlers that changed the list.
  at = std::find(scripts.begin(), scripts.end(), script);
  if (at == scripts.end()) return;
  scripts.erase(at);
  ++listChanges;
  if (Running())
    gSetAside.push_back(script);
  else
    script->Dispose();
}

void NativeHelperScript::ReplaceNamed(ConstStringPtr name) {
  if (CNativeScript* old = GetNamedScript(name)) Remove(old);
}

CNativeScript* NativeHelperScript::GetNamedScript(ConstStringPtr wanted) const {
  if (wanted == nullptr) return nullptr;
  Str255 cut;
  // Cut in the same way as the stored name, so a 40-byte name still finds its shortened entry.
  CutName(wanted, kMaxScriptNameBytes, cut);
  for (CNativeScript* script : scripts)
    if (MatchPStrings(script->name, cut) == 0) return script;
  return nullptr;
}

CNativeScript* NativeHelperScript::LoadHelperScript(ConstStringPtr name, const std::string& source, bool compile,
                                                    bool debugging, bool sandboxed, bool keepExisting) {
  // Keeps the new script in memory until the end, even if its own Load handler removes it, so the
  // closing test can still read it.
  ScriptRunScope holding;
  if (!keepExisting) ReplaceNamed(name);
  if (compile) ConsoleOutput("Loading script: %#s", name);
  // Built without compiling, because the flags set next must be in place first.
  auto* script = new CNativeScript(name, source, false);
  script->sandboxed = sandboxed;
  script->debugging = debugging;
  script->compileWanted = compile;
  if (compile && !script->Compile()) script->compileWanted = false;
  Append(script);
  if (!script->compileWanted || !script->compiled) return nullptr;
  script->Load();
  // Its Load handler may have replaced or unloaded it.
  return Holds(script) && script->loaded ? script : nullptr;
}

CNativeScript* NativeHelperScript::LoadExternalHelperScript(ConstStringPtr name, const std::string& source,
                                                            int32_t loadStamp, bool compile) {
  // Needed for the same reason as in LoadHelperScript: the Load handler may remove the script
  // being returned.
  ScriptRunScope holding;
  ReplaceNamed(name);
  if (compile) ConsoleOutput("Loading script: %#s", name);
  auto* script = new CNativeScript(name, source, false);
  script->external = true;
  script->loadStamp = loadStamp;
  script->compileWanted = compile;
  if (compile && !script->Compile()) script->compileWanted = false;
  Append(script);
  if (script->compileWanted && script->compiled) script->Load();
  return Holds(script) ? script : nullptr;
}

CNativeScript* NativeHelperScript::LoadForm(ConstStringPtr name, std::string definition, bool keepExisting) {
  ScriptRunScope holding;
  if (!keepExisting) ReplaceNamed(name);
  auto* form = new CNativeScript(name, std::string(), false);
  // From here on Compile, Load, Unload and InvokeForResult return at once for this entry.
  form->isForm = true;
  form->formDefinition = std::move(definition);
  Append(form);
  return form;
}

CNativeScript* NativeHelperScript::LoadExternalForm(ConstStringPtr name, std::string definition) {
  CNativeScript* form = LoadForm(name, std::move(definition), false);
  form->external = true;
  return form;
}

void NativeHelperScript::Unload() {
  // Holds disposal back during the walk, so no address in the snapshot can be reused by a newly
  // registered script.
  ScriptRunScope holding;
  // Handlers may change the list, so the walk uses a copy and asks Holds before it reads an entry.
  std::vector<CNativeScript*> snapshot = scripts;
  for (CNativeScript* script : snapshot)
    if (Holds(script) && script->loaded && !script->keep) script->Unload();
}

void NativeHelperScript::ForgetInternals() {
  for (size_t i = scripts.size(); i-- > 0;) {
    // The list is measured again at each step in case a disposal shortened it.
    if (i >= scripts.size()) continue;
    CNativeScript* script = scripts[i];
    if (script->keep) continue;
    scripts.erase(scripts.begin() + std::ptrdiff_t(i));
    ++listChanges;
    if (Running())
      gSetAside.push_back(script);
    else
      script->Dispose();
  }
}

void NativeHelperScript::EnableDebugging(bool on) {
  for (CNativeScript* script : scripts)
    if (!script->isForm && !script->external) script->debugging = on;
}

// ---- Free functions --------------------------------------------------------------------------

std::string ConvertNewlines(const std::string& text) {
  if (text.empty()) return text;
  std::string out = text;
  std::replace(out.begin(), out.end(), '\r', '\n');
  // "a\rb" becomes "a\nb\n"; a text that already ends in a line feed gains none.
  if (out.back() != '\n') out += '\n';
  return out;
}

std::string NoSpaces(std::string text) {
  for (char& c : text)
    if (c == ' ' || c == '.' || c == '%' || c == '/') c = '_';
  return text;
}

std::string CleanName(const std::string& name) {
  std::string clean = name;
  for (char& c : clean)
    if (c == '/' || c == '\\' || uint8_t(c) < 0x20 || c == 0x7F || c == ':') c = '_';
  // Runs after the separators are replaced: "../x" becomes ".._x", then "_._x".
  if (!clean.empty() && clean[0] == '.') clean[0] = '_';
  if (clean.empty()) clean = "_";
  return clean;
}

std::string PropertiesFileName(const std::string& scriptName) {
  return CleanName(scriptName) + ".properties";
}
