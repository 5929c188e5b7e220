// The script host: one list of the scripts and script forms the application registered
// (the document's, the plug-in folders', the Autoload and Preload ones, a report's), each
// script compiled into a name table of its own under the host functions, its public
// handlers published in the global names as "Script:Handler", its persistent properties
// kept in a properties file; and the dispatch that raises the application's events in
// every loaded script, where the refusing events let a handler's 0 stop the action.
//
// Scripts come from documents and plug-ins: a script's name never reaches the file system
// unchecked, and a handler may unload, replace or close anything while the host walks its
// list, so the walk never trusts an entry it did not see survive the handler.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/core/objects.h"
#include "foundation/text/value.h"
#include "parser/values.h"
#include "platform/mactypes.h"

class CCompiler;
class CForm;
class CHandler;
class CIdentifier;
class CList;
class CNameTable;
class CPane;
class CSelection;

// Event codes: the codes that decide which events a handler may refuse.
enum : int16_t {
  kEventNone = 0,
  kEventUserLoggedIn = 2,
  kEventUserLoggingOut = 3,
  kEventBefore = 4,
  kEventValidate = 5,  // also the report runner's "SetupReport"
  kEventCancel = 6,
  kEventAfter = 7,
  kEventClose = 8,
  kEventItemHit = 9,
  kEventEnterField = 10,
  kEventValidateField = 11,
  kEventValidateCell = 12,
  kEventExitedField = 13,
  kEventExitedCell = 14,
  kEventEnterCell = 15,
  kEventPostedTransactions = 16,
  kEventAllowPostTransactions = 17,
  kEventAllowDeleteRecords = 18,
  kEventURLCallback = 19,
  kEventDawdle = 20,
  kEventTweakColumnList = 22,
};

// Whether a handler's 0 refuses an event of the code.
bool EventRefuses(int16_t code);

inline constexpr int kMaxScriptNameBytes = 31;
inline constexpr int kMaxHandlerNameBytes = 63;
inline constexpr int kMaxInvokeArguments = 5;
// The arguments of a call or dispatch, wherever the caller keeps them.
using Arguments = std::span<const Value* const>;

// One registered script or script form.
class CNativeScript : public CObject {
 public:
  // The name is cut to 31 bytes, never inside a UTF-8 character. A script gets its
  // compiler and its name table under the host functions; a form gets neither.
  CNativeScript(ConstStringPtr name, std::string source, bool compile);
  // The name table with its identifiers, the compiler and the form definition go.
  void Dispose() override;

  // False at once for a form; otherwise the source compiled into the script's table.
  bool Compile();
  // Publishes the public handlers, reads the properties (with windows) and runs Load.
  void Load();
  // Clients first, the script's objects freed, Unload run, the handlers withdrawn, the
  // menu commands removed, the properties saved (with windows), the table emptied.
  void Unload();

  // A handler of this script with up to five arguments; the result dropped.
  void NativeInvoke(ConstStringPtr handler, int count, ...);
  // The handler's result: the number 1 when the name is no handler, empty for a form.
  // The caller frees it (KillOperand).
  tValue NativeInvokeForResult(ConstStringPtr handler, int count, ...);
  tValue InvokeForResult(ConstStringPtr handler, Arguments arguments);

  // The handler that the name resolves to in this script's table, or none.
  CIdentifier* FindHandler(ConstStringPtr handler);
  bool IsForm() const { return isForm; }
  std::string Name() const;

  Str31 name = {0};
  std::string source;
  CNameTable* table = nullptr;
  CCompiler* compiler = nullptr;
  bool loaded = false;
  bool compiled = false;
  bool compileWanted = false;
  bool isForm = false;
  bool external = false;
  bool keep = false;
  bool debugging = false;
  bool sandboxed = false;
  std::string errorText;
  std::string formDefinition;  // a form's flattened blob list
  int32_t loadStamp = 0;
  bool unloading = false;  // a client cycle ends at an entry already being unloaded
};

class NativeHelperScript {
 public:
  NativeHelperScript();
  // Every entry disposed; no handler runs and no property is saved.
  virtual ~NativeHelperScript();

  virtual int16_t Kind() const { return 0; }
  // Whether a report's auto-unloader may act on this host.
  virtual bool AutoUnloadAllowed() const { return true; }
  // Unloads every loaded entry without the keep flag, in list order.
  virtual void Unload();

  // Events; the refusing ones answer false when a handler refused.
  virtual bool UserLoggedIn();
  virtual bool UserLoggingOut();
  virtual bool WantMessages(CForm* form);
  virtual bool HasHandler(const char* name);
  virtual void Before(CForm* form);
  virtual bool Validate(CForm* form);
  virtual void CancelForm(CForm* form);
  virtual void After(CForm* form);
  virtual void DisposeForm(CForm* form);
  virtual void ItemHit(CForm* form, int item);
  virtual void EnterField(CForm* form, int item, const std::string& text);
  virtual bool ValidateField(CForm* form, int item, const std::string& text);
  virtual bool ValidateCell(CForm* form, CPane* list, int row, int column, const std::string& text);
  virtual void ExitedField(CForm* form, int item, const std::string& text);
  virtual void ExitedCell(CForm* form, CPane* list, int row, int column, const std::string& text);
  virtual void EnterCell(CForm* form, CPane* list, int row, int column, const std::string& text);
  virtual void PostedTransactions(CSelection* posted);
  virtual bool AllowPostTransactions(CSelection* toPost);
  bool AllowDeleteRecords(const std::string& table, CSelection* records);
  void Dawdle(CForm* form);
  void TweakColumnList(CForm* form, CPane* list);
  void LoadingURLCallback(CForm* form, CPane* pane, const char* address);

  // Registration. The answer is the script when it compiled and loaded, none otherwise
  // (the entry stays registered either way).
  CNativeScript* LoadHelperScript(ConstStringPtr name, const std::string& source, bool compile, bool debugging,
                                  bool sandboxed, bool keepExisting);
  // A script of a plug-in file: always replaces its name; answered even when it did not
  // compile.
  CNativeScript* LoadExternalHelperScript(ConstStringPtr name, const std::string& source, int32_t loadStamp,
                                          bool compile);
  CNativeScript* LoadForm(ConstStringPtr name, std::string definition, bool keepExisting);
  CNativeScript* LoadExternalForm(ConstStringPtr name, std::string definition);
  // The first entry of the name, script or form, loaded or not.
  CNativeScript* GetNamedScript(ConstStringPtr name) const;
  // Disposes every entry without the keep flag, last to first, running no handler.
  void ForgetInternals();
  void EnableDebugging(bool on = true);

  // Dispatch. Arguments are `const Value*`.
  bool NativeInvokeForCollection(int16_t code, ConstStringPtr name, int count, ...);
  bool NativeInvokeFirstFound(int16_t code, ConstStringPtr name, int count, ...);
  void NativeInvokeFullyQualified(ConstStringPtr name, int count, ...);
  bool InvokeForCollection(int16_t code, ConstStringPtr name, Arguments arguments);
  bool InvokeFirstFound(int16_t code, ConstStringPtr name, Arguments arguments);
  void InvokeFullyQualified(ConstStringPtr name, Arguments arguments);
  // A new list of the identifiers of that name in the loaded scripts' own tables, or
  // none; the caller owns the list, not the identifiers.
  CList* FindPropertiesMatching(ConstStringPtr name);
  // "__SendSMTPMail" when builtIn, else "SendSMTPMail", first found.
  void SendSMTPMail(bool builtIn, const std::string& recipients, const std::string& attachmentPath,
                    ConstStringPtr subject, const std::string& message, ConstStringPtr attachmentName);

  int32_t Count() const { return int32_t(scripts.size()); }
  // From 1; none outside the list.
  CNativeScript* ScriptAt(int32_t index) const;
  // Removes the entry from the list and disposes it (unloaded first when loaded).
  void Remove(CNativeScript* script);
  // Whether the entry is still registered (a handler may have replaced it).
  bool Holds(const CNativeScript* script) const;

  int32_t handlersRun = 0;

 private:
  // Raised by every change of the list, so that a walk can tell it is unchanged.
  uint64_t listChanges = 0;
  void Append(CNativeScript* script);
  void ReplaceNamed(ConstStringPtr name);

  // The handlers an event's name resolves to, script by script and level by level, kept
  // while neither the list nor any table they were looked up in has changed since: most
  // names resolve to nothing, and the lookups cost more than the rest of a dispatch.
  struct ResolvedHandler {
    size_t script;  // in the list
    size_t level;   // of the name
    CHandler* handler;
  };
  struct Stamp {
    uint64_t list = 0, tables = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct Resolution {
    unsigned char name[kMaxHandlerNameBytes + 1] = {};
    bool known = false;
    Stamp stamp;
    std::vector<ResolvedHandler> handlers;
  };
  static constexpr size_t kResolutions = 64;  // by a hash of the name; a clash looks up again
  Stamp CurrentStamp() const;
  const Resolution& Resolve(ConstStringPtr full);

  // A dispatch's own copies of its plan and of the list, kept per nesting of dispatches
  // so that the next one at that nesting reuses their room.
  struct DispatchCopies {
    std::vector<ResolvedHandler> planned;
    std::vector<CNativeScript*> snapshot;
  };
  class CopiesScope;

  std::vector<CNativeScript*> scripts;
  std::vector<Resolution> resolutions = std::vector<Resolution>(kResolutions);
  std::vector<std::unique_ptr<DispatchCopies>> dispatchCopies;
  size_t dispatchesRunning = 0;
};

// The host; none until first made.
extern NativeHelperScript* gHelperScript;
// The host, made on first use.
NativeHelperScript* HelperScript();
// Deletes the host at quit: no handler runs.
void DeleteHelperScript();

// True while the handlers of the fragile events run: windows may not be opened then.
extern bool gInFragileHandler;

// PostedTransactions raised from the urgent chores, once the posting is over; the chore
// owns the selection.
void PostedTransactionsAsync(CSelection* posted);
// Carriage returns become line feeds (a CR LF pair gives two), and a final line feed is
// added; the empty text stays empty.
std::string ConvertNewlines(const std::string& text);
// Blanks, full stops, percent signs and solidi become underscores.
std::string NoSpaces(std::string text);
// The first window that owns the list, or none.
CForm* FindList(CPane* list);
// A script's name made one path component for its properties file: separators and
// control bytes become "_", as does a leading ".".
std::string CleanName(const std::string& name);
// "name.properties" of the script's cleaned name.
std::string PropertiesFileName(const std::string& scriptName);

// A report's scripts for as long as the scope lasts: handlers published meanwhile go
// into a table of the scope's own, and every script registered meanwhile is removed at
// the end, the last first.
class LoadedScriptsAutoUnloader {
 public:
  LoadedScriptsAutoUnloader();
  ~LoadedScriptsAutoUnloader();
  LoadedScriptsAutoUnloader(const LoadedScriptsAutoUnloader&) = delete;
  LoadedScriptsAutoUnloader& operator=(const LoadedScriptsAutoUnloader&) = delete;

  // A report's scripts, loaded only when the report lies in the standard plug-ins folder
  // or the user agreed to its scripts (asked once with windows; refused and logged
  // without). They always compile sandboxed. The scripts are (name, source) pairs.
  // Answers how many loaded.
  int LoadReportScripts(const std::string& reportPath,
                        const std::vector<std::pair<std::string, std::string>>& scripts);

 private:
  int32_t remembered = 0;
  CNameTable* previous = nullptr;
  CNameTable* scope = nullptr;
};

// Whether the user agreed to the report's scripts: the standard plug-ins folder always,
// else the trust file keyed by the report's path and a digest of its scripts.
bool ReportScriptsTrusted(const std::string& reportPath,
                          const std::vector<std::pair<std::string, std::string>>& scripts);

// Held while native code runs a script's handler itself: an entry that the handler
// removes is disposed only once the outermost scope ends.
class ScriptRunScope {
 public:
  ScriptRunScope();
  ~ScriptRunScope();
  ScriptRunScope(const ScriptRunScope&) = delete;
  ScriptRunScope& operator=(const ScriptRunScope&) = delete;
};

// Frees what a script made (files, handles, documents) before its Unload handler runs;
// each family of script objects registers one.
void RegisterScriptObjectCleanup(void (*cleanup)(CNativeScript* script));
// The menu commands scripts installed: title and target ("script:handler"), in order.
std::vector<std::pair<std::string, std::string>>& NativeScriptMenuCommands();

// Fills the hooks the rest of the program raises events through. It only sets hooks, so the
// executable calls it with the other layers' installers, before the shell makes the parser.
void InstallScriptHost();

// Appends the script command to the Command menu (at most 20, from 3200), or with an empty
// target removes the command of that title. Target: "script:handler".
void AppendNativeScriptToCommandMenu(const std::string& title, const std::string& target);
