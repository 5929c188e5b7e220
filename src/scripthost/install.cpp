// The script host joined to the program: the hooks through which the shell loads scripts
// and forms and the windows, posting, deletion, login and mail raise their events; the
// user's scripts on the Command menu; stand-alone script runs; a report's scripts.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/document/scripts.h"
#include "app/document/startup.h"
#include "app/shell/appcommands.h"
#include "app/shell/commandstrings.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/files/filespec.h"
#include "foundation/files/foldertraversal.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "framework/core/application.h"
#include "framework/core/bartender.h"
#include "framework/core/importchore.h"
#include "framework/forms/form.h"
#include "parser/compiler/compiler.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"
#include "platform/files.h"
#include "platform/menu.h"
#include "platform/memory.h"
#include "posting/engine/posting.h"
#include "render/email.h"
#include "scripthost/callintrinsic.h"
#include "scripthost/hostinternal.h"
#include "scripthost/intrinsics.h"

using namespace scripthost;

namespace {

constexpr int16_t kCommandMenu = 21;
// The nth item added to the Command menu takes this number plus the value of gNumScripts at the
// time. The count stops at twice kMaxUserScriptCommands, so the numbers run from 3200 to 3239 at
// most.
constexpr int32_t kFirstScriptCommand = 3200;
constexpr int kMaxUserScriptCommands = 20;
constexpr int32_t kAssetImportCommand = 6415;
constexpr char kAssetImportHandler[] = "VADevev:DoAssetImport";

NativeHelperScript* Host() {
  return HelperScript();
}

// ---- Stand-alone runs ------------------------------------------------------------------------

std::string ReadText(const std::string& path) {
  // A failed read and an empty file both come back as an empty string, so callers can't tell them
  // apart. The bytes are copied out by the handle's size, not up to a zero byte, and the handle is
  // disposed only after the copy.
  Handle data = nullptr;
  bool opened = false;
  if (platform::ReadWholeFile(path, &data, &opened) != noErr || data == nullptr) return {};
  std::string text(*data, size_t(GetHandleSize(data)));
  DisposeHandle(data);
  return text;
}

// A script file run on its own: a host of its own, the script loaded with debugging (its
// Load handler runs), then unloaded and the host deleted. The program's host stays as it
// was.
void RunScriptFile(const std::string& path) {
  std::string text = ReadText(path);
  if (text.empty()) {
    ConsoleOutput("[ERROR] the script %s could not be read", path.c_str());
    return;
  }
  // The script goes by its file name without the last extension: "Month.End.qsscript" loads as
  // "Month.End".
  std::string name = std::filesystem::path(path).stem().string();
  Str255 pname;
  StdToP(name, pname);
  // The hooks below find the host through gHelperScript, so the temporary one must stand there
  // while the script loads and runs. The saved pointer goes back only after the unload and the
  // delete, so handlers run by either still meet their own host. It may be null, when the program
  // has no host yet.
  NativeHelperScript* saved = gHelperScript;
  auto* temporary = new NativeHelperScript;
  gHelperScript = temporary;
  temporary->LoadHelperScript(pname, ConvertNewlines(text), true, true, false, false);
  temporary->Unload();
  delete temporary;
  gHelperScript = saved;
}

std::string ScriptPathNamed(const CFileSpec& folder, const std::string& title) {
  std::string base = const_cast<CFileSpec&>(folder).GetNativePathString();
  // An unset folder, an empty title, a title holding a slash and one starting with a dot give no
  // path, before the disk is looked at: "sub/Totals" and ".Totals" are both refused.
  if (base.empty() || title.find('/') != std::string::npos || title.empty() || title[0] == '.') return {};
  std::error_code ignored;
  // The bare title is tried first, so a title that already carries its extension is found as it
  // stands. "Totals" then becomes "Totals.qsscript", "Totals.qsscpt" and "Totals.txt", and the
  // first regular file wins. The error code overload keeps a failed check from throwing; it counts
  // as not found.
  for (const char* extension : {"", ".qsscript", ".qsscpt", ".txt"}) {
    std::string path = base + "/" + title + extension;
    if (std::filesystem::is_regular_file(path, ignored)) return path;
  }
  return {};
}

void LaunchScript(const std::string& name, bool custom) {
  // The folder specs may not be filled in yet when a script is launched; an empty path for the
  // user's folder is the sign of it.
  if (gUserScriptsFolderSpec.GetNativePathString().empty()) LocateStandardFolders();
  // The flag only chooses which folder is searched first. The other one is the fallback, so a
  // script of the same name in both folders runs from the preferred one.
  std::string path = ScriptPathNamed(custom ? gUserScriptsFolderSpec : gStandardScriptsFolderSpec, name);
  if (path.empty()) path = ScriptPathNamed(custom ? gStandardScriptsFolderSpec : gUserScriptsFolderSpec, name);
  if (path.empty()) {
    ConsoleOutput("[ERROR] the script %s was not found", name.c_str());
    return;
  }
  RunScriptFile(path);
}

// ---- The user's scripts on the Command menu --------------------------------------------------

bool IsScriptFileName(const std::string& name) {
  // Names starting with a dot or a tilde are passed over even when the extension fits. Unlike a
  // launch by name, the menu takes neither ".txt" files nor files without an extension.
  if (name.empty() || name[0] == '.' || name[0] == '~') return false;
  std::string extension = std::filesystem::path(name).extension().string();
  // Only A to Z are folded, by adding 32 ('Q', 81, becomes 'q', 113), so the result doesn't depend
  // on the locale. Taking the character as unsigned keeps bytes above 127 from turning negative.
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
    return char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return extension == ".qsscript" || extension == ".qsscpt";
}

// The custom scripts folder's script files by name (ASCII case folded), at most 20.
std::vector<std::string> UserScriptTitles() {
  std::vector<std::string> titles;
  if (gUserScriptsFolderSpec.GetNativePathString().empty()) LocateStandardFolders();
  std::string folder = gUserScriptsFolderSpec.GetNativePathString();
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return titles;
  // With the error code, a folder that can't be opened gives an empty loop instead of an
  // exception. Subfolders are not entered, and entries that aren't regular files are skipped.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(error) || !IsScriptFileName(name)) continue;
    titles.push_back(entry.path().stem().string());
  }
  // The order is that of MatchPStrings on the converted names, the same comparison that tells menu
  // titles apart further down. The test must stay "less than zero": std::sort needs equal names to
  // compare as false both ways.
  std::sort(titles.begin(), titles.end(), [](const std::string& a, const std::string& b) {
    Str255 x, y;
    StdToP(a, x);
    StdToP(b, y);
    return MatchPStrings(x, y) < 0;
  });
  // The cut comes after the sort, so the scripts kept are the first by name, not the first the
  // folder happened to list.
  if (titles.size() > size_t(kMaxUserScriptCommands)) titles.resize(size_t(kMaxUserScriptCommands));
  return titles;
}

void AppendUserScripts() {
  // The empty target adds a menu item without an entry in NativeScriptMenuCommands.
  for (const std::string& title : UserScriptTitles()) AppendNativeScriptToCommandMenu(title, "");
  // The range of standard script commands starts past the last number used and is left empty, its
  // end one below its start. With five items added, they hold 3200 to 3204, the range starts at
  // 3205 and ends at 3204.
  gFirstStandardScriptCmd = kFirstScriptCommand + gNumScripts;
  gLastStandardScriptCmd = gFirstStandardScriptCmd - 1;
}

// ---- Hooks -----------------------------------------------------------------------------------

int32_t GetGlobalNumber(const std::string& name) {
  if (gScriptProperties == nullptr || name.empty()) return 0;
  Str255 pname;
  StdToP(name, pname);
  // Unhooking the parent for the lookup keeps it to the script properties themselves, so a name
  // known only further up counts as missing. The parent must be put back before any return, or
  // later lookups would stop here too.
  CNameTable* parent = gScriptProperties->parent;
  gScriptProperties->parent = nullptr;
  auto* variable = dynamic_cast<CVariable*>(gScriptProperties->Lookup(pname));
  gScriptProperties->parent = parent;
  // A missing name, an entry that isn't a variable and a variable of another kind all read as 0,
  // the same as a stored zero.
  if (variable == nullptr || variable->value.kind != VNUMBER) return 0;
  return TruncateToInt32(variable->value.number);
}

void SetGlobalNumber(const std::string& name, int32_t value) {
  // This comes first because the insertion below needs gScriptProperties to exist. An empty name
  // or one longer than an identifier may be is then ignored without a message.
  InitScriptingNametables();
  if (name.empty() || name.size() > size_t(kMaxIdentifierLength)) return;
  Str255 pname;
  StdToP(name, pname);
  CVariable* variable = MakeVariable(pname, VNUMBER, double(value));
  variable->persistent = true;
  variable->property = true;
  gScriptProperties->Insert(variable);
}

std::vector<std::string> FindOverlayForms(const std::string& name) {
  std::vector<std::string> names;
  if (gHelperScript == nullptr) return names;
  Str255 pname;
  // A name that is too long is cut to the identifier limit here, where SetGlobalNumber refuses it.
  StdToP(name.substr(0, size_t(kMaxIdentifierLength)), pname);
  CList* found = gHelperScript->FindPropertiesMatching(pname);
  if (found == nullptr) return names;
  // CList counts from 1, so the loop includes GetNumItems itself. Items that aren't variables, and
  // variables with empty text, are left out of the answer. The list belongs to this function and
  // is disposed once the strings are copied.
  for (int32_t i = 1; i <= found->GetNumItems(); ++i)
    if (auto* variable = dynamic_cast<CVariable*>(static_cast<CObject*>(found->NthItem(i)))) {
      std::string form = variable->GetString();
      if (!form.empty()) names.push_back(form);
    }
  found->Dispose();
  return names;
}

std::vector<uint8_t> NamedFormBytes(const std::string& name) {
  if (gHelperScript == nullptr) return {};
  Str255 pname;
  StdToP(name, pname);
  CNativeScript* entry = gHelperScript->GetNamedScript(pname);
  // An entry that is a script and not a form gives no bytes, just as an unknown name does.
  if (entry == nullptr || !entry->isForm) return {};
  return std::vector<uint8_t>(entry->formDefinition.begin(), entry->formDefinition.end());
}

bool ScriptSendsMail(const std::string& recipients, const std::string& path, const std::string& subject,
                     const std::string& message, const std::string& name) {
  if (gHelperScript == nullptr) return false;
  // A handler named SendSMTPMail takes precedence; "__SendSMTPMail" is used only when it is
  // absent, and the first argument of the call tells the host which of the two applies. With
  // neither, the answer is false and nothing has been done. True means that a handler was called,
  // not that the mail went out.
  bool own = gHelperScript->HasHandler("SendSMTPMail");
  if (!own && !gHelperScript->HasHandler("__SendSMTPMail")) return false;
  Str255 title, attachment;
  StdToP(subject, title);
  StdToP(name, attachment);
  gHelperScript->SendSMTPMail(!own, recipients, path, title, message, attachment);
  return true;
}

bool AllowPost(CSelection* selection) {
  // Without a host or a handler there is nobody to object, so posting is allowed. AllowDelete
  // follows the same rule.
  if (gHelperScript == nullptr || !gHelperScript->HasHandler("AllowPostTransactions")) return true;
  return gHelperScript->AllowPostTransactions(selection);
}

void PostedAsync(CSelection* posted) {
  if (gHelperScript == nullptr || !gHelperScript->HasHandler("PostedTransactions")) {
    // The selection is handed over to this hook: with no handler to receive it, it must be
    // disposed here or it would leak. Otherwise it passes on to PostedTransactionsAsync and must
    // not be touched again.
    if (posted != nullptr) posted->Dispose();
    return;
  }
  PostedTransactionsAsync(posted);
}

bool AllowDelete(const std::string& table, CSelection* records) {
  if (gHelperScript == nullptr || !gHelperScript->HasHandler("AllowDeleteRecords")) return true;
  return gHelperScript->AllowDeleteRecords(table, records);
}

bool AssetImportAvailable() {
  if (gNameTable == nullptr || gHelperScript == nullptr) return false;
  Str255 name;
  StdToP(kAssetImportHandler, name);
  auto* handler = dynamic_cast<CHandler*>(gNameTable->Lookup(name));
  // Finding the name isn't enough: it must be a script handler, and one that still has an owning
  // script.
  return handler != nullptr && handler->owner != nullptr;
}

void AssetImport(const std::string& text) {
  if (!AssetImportAvailable()) {
    ConsoleOutput("[ERROR] %s ", (std::string("Function not found: ") + kAssetImportHandler).c_str());
    return;
  }
  Value argument(text);
  Str255 name;
  StdToP(kAssetImportHandler, name);
  tValue result;
  // The result is a valid number before the call, so KillOperand has a proper value to release
  // whatever the handler leaves in it.
  MakeNumberValue(&result, 1);
  CallIntrinsic(name, &result, 1, &argument);
  KillOperand(&result);
}

bool RunAssetImportCommand(int32_t /*command*/) {
  if (!AssetImportAvailable()) return false;
  CFileSpec chosen;
  // Without an application object, or when the user cancels the file dialog, the command reports
  // false and no handler runs.
  if (gApplication == nullptr || !gApplication->ChooseFile(&chosen)) return false;
  std::string text = ReadText(chosen.GetNativePathString());
  AssetImport(text);
  return true;
}

void InstallHelperScriptHooks() {
  // The hooks that load something go through Host(), while those that only ask or notify test
  // gHelperScript and do without a host when it is null.
  gHelperScriptHooks.loadForm = [](const std::string& name, const std::string& form, uint8_t) {
    Str255 pname;
    StdToP(name, pname);
    Host()->LoadForm(pname, form, false);
  };
  gHelperScriptHooks.loadExternalForm = [](const std::string& name, const std::string& form, uint8_t) {
    Str255 pname;
    StdToP(name, pname);
    CNativeScript* entry = Host()->LoadExternalForm(pname, form);
    // Only entries loaded during the preload phase are marked to be kept; the load may also return
    // no entry, hence the test.
    if (entry != nullptr && gLoadingPreloadScripts) entry->keep = true;
  };
  gHelperScriptHooks.loadHelperScript = [](const std::string& name, const std::string& text, bool active,
                                           uint8_t) {
    Str255 pname;
    StdToP(name, pname);
    Host()->LoadHelperScript(pname, ConvertNewlines(text), active, false, false, false);
  };
  gHelperScriptHooks.loadExternalHelperScript = [](const std::string& name, const std::string& text,
                                                   int32_t loadNumber, uint8_t flags, uint8_t) {
    Str255 pname;
    StdToP(name, pname);
    CNativeScript* entry = Host()->LoadExternalHelperScript(pname, ConvertNewlines(text), loadNumber, flags != 0);
    if (entry != nullptr && gLoadingPreloadScripts) entry->keep = true;
  };
  gHelperScriptHooks.scriptExists = [](const std::string& name) {
    Str255 pname;
    StdToP(name, pname);
    return gHelperScript != nullptr && gHelperScript->GetNamedScript(pname) != nullptr;
  };
  gHelperScriptHooks.enableDebugging = [](bool on) {
    if (gHelperScript != nullptr) gHelperScript->EnableDebugging(on);
  };
  gHelperScriptHooks.unloadAll = [] {
    if (gHelperScript == nullptr) return;
    // Debugging is switched off before the scripts go, and the menu command entries are cleared
    // after the unload, so handlers that run during it still find them. The host object itself
    // stays and can load again.
    gHelperScript->EnableDebugging(false);
    gHelperScript->Unload();
    NativeScriptMenuCommands().clear();
    gHelperScript->ForgetInternals();
  };
  gHelperScriptHooks.exists = [] { return gHelperScript != nullptr; };
  gHelperScriptHooks.userLoggingOut = [] {
    if (gHelperScript != nullptr) gHelperScript->UserLoggingOut();
  };
}

template <class... Args>
bool Host(bool (NativeHelperScript::*event)(Args...), Args... args) {
  return gHelperScript == nullptr || (gHelperScript->*event)(args...);
}

void InstallFormHooks() {
  gFormScriptHooks.installed = true;
  // The form hooks follow one rule when there is no host: those that answer yes or no say yes, so
  // forms validate and close as usual, and those that only notify do nothing. The host is looked
  // up at each event, so replacing gHelperScript takes effect at once.
  gFormScriptHooks.wantMessages = [](CForm* form) { return gHelperScript == nullptr || gHelperScript->WantMessages(form); };
  gFormScriptHooks.before = [](CForm* form) {
    if (gHelperScript != nullptr) gHelperScript->Before(form);
  };
  gFormScriptHooks.after = [](CForm* form) {
    if (gHelperScript != nullptr) gHelperScript->After(form);
  };
  gFormScriptHooks.validate = [](CForm* form) { return gHelperScript == nullptr || gHelperScript->Validate(form); };
  gFormScriptHooks.cancelForm = [](CForm* form) {
    if (gHelperScript != nullptr) gHelperScript->CancelForm(form);
  };
  gFormScriptHooks.itemHit = [](CForm* form, int16_t item) {
    if (gHelperScript != nullptr) gHelperScript->ItemHit(form, item);
  };
  gFormScriptHooks.enterField = [](CForm* form, int16_t item, const std::string& text) {
    if (gHelperScript != nullptr) gHelperScript->EnterField(form, item, text);
  };
  gFormScriptHooks.validateField = [](CForm* form, int16_t item, const std::string& text) {
    return gHelperScript == nullptr || gHelperScript->ValidateField(form, item, text);
  };
  gFormScriptHooks.exitedField = [](CForm* form, int16_t item, const std::string& text) {
    if (gHelperScript != nullptr) gHelperScript->ExitedField(form, item, text);
  };
  gFormScriptHooks.disposeForm = [](CForm* form) {
    if (gHelperScript != nullptr) gHelperScript->DisposeForm(form);
  };
  gFormScriptHooks.dawdle = [](CForm* form) {
    if (gHelperScript != nullptr) gHelperScript->Dawdle(form);
  };
  gFormScriptHooks.validateCell = [](CForm* form, CPane* grid, int32_t row, int16_t column, const std::string& text) {
    return gHelperScript == nullptr || gHelperScript->ValidateCell(form, grid, row, column, text);
  };
  gFormScriptHooks.enterCell = [](CForm* form, CPane* grid, int32_t row, int16_t column, const std::string& text) {
    if (gHelperScript != nullptr) gHelperScript->EnterCell(form, grid, row, column, text);
  };
  gFormScriptHooks.exitedCell = [](CForm* form, CPane* grid, int32_t row, int16_t column, const std::string& text) {
    if (gHelperScript != nullptr) gHelperScript->ExitedCell(form, grid, row, column, text);
  };
  gFormScriptHooks.tweakColumnList = [](CForm* form, CPane* grid) {
    if (gHelperScript != nullptr) gHelperScript->TweakColumnList(form, grid);
  };
  gFormScriptHooks.getGlobalNumber = GetGlobalNumber;
  gFormScriptHooks.setGlobalNumber = SetGlobalNumber;
  gFormScriptHooks.findPropertiesMatching = FindOverlayForms;
  gFormScriptHooks.getNamedScript = NamedFormBytes;
  gFormScriptHooks.allowDeleteRecords = AllowDelete;
}

}  // namespace

// ---- Interfaces ------------------------------------------------------------------------------

void AppendNativeScriptToCommandMenu(const std::string& title, const std::string& target) {
  auto& commands = NativeScriptMenuCommands();
  Str255 ptitle;
  StdToP(title, ptitle);
  // Titles are compared as Pascal strings with MatchPStrings, so two spellings it treats as equal
  // count as one command.
  auto same = [&](const std::pair<std::string, std::string>& entry) {
    Str255 known;
    StdToP(entry.first, known);
    return MatchPStrings(known, ptitle) == 0;
  };
  // An empty target first means removal: a known title loses its menu item and its entry, and the
  // call ends. An unknown title falls through and is added as a plain item. A filled target adds
  // an entry, unless the title is already known.
  if (target.empty()) {
    auto at = std::find_if(commands.begin(), commands.end(), same);
    if (at != commands.end()) {
      if (gBartender != nullptr) {
        // The item's position is turned into its command number, since the removal works by
        // command and not by position. The entry is erased even when no menu item was found.
        int16_t item = gBartender->FindItemText(kCommandMenu, ptitle);
        if (item > 0) gBartender->RemoveMenuCmd(gBartender->FindCmdNumber(kCommandMenu, item));
      }
      commands.erase(at);
      return;
    }
  }
  // gNumScripts isn't lowered when a command is removed, so a number is not handed out twice, but
  // removed commands still count toward the limit of 40.
  if (title.empty() || gNumScripts >= kMaxUserScriptCommands * 2) return;
  if (!target.empty()) {
    if (std::find_if(commands.begin(), commands.end(), same) != commands.end()) return;
    commands.emplace_back(title, target);
  }
  int32_t command = kFirstScriptCommand + gNumScripts;
  if (gBartender != nullptr && !gNoGUI) {
    platform::Menu* menu = CBartender::FindMacMenu(kCommandMenu);
    // Inserting after the current last item puts the new one at the end of the menu. Without
    // windows this step is skipped, yet the number is still used up and the entry kept.
    int16_t after = menu != nullptr ? int16_t(menu->Count()) : 0;
    gBartender->InsertMenuCmd(command, ptitle, kCommandMenu, after);
  }
  ++gNumScripts;
}

void InstallScriptHost() {
  InstallScriptHostFunctions();
  InstallHelperScriptHooks();
  InstallFormHooks();
  gPostingHooks.allowPostTransactions = AllowPost;
  gPostingHooks.postedTransactionsAsync = PostedAsync;
  gStartupHooks.userLoggedIn = [] { return gHelperScript == nullptr || gHelperScript->UserLoggedIn(); };
  // The hook already in place, or LoadScripts if there is none, is copied before it is replaced;
  // the wrapper calls that copy and so doesn't call itself. Installing twice would nest the
  // wrappers and add the user's scripts twice.
  std::function<void()> loadScripts = gStartupHooks.loadScripts ? gStartupHooks.loadScripts : LoadScripts;
  gStartupHooks.loadScripts = [loadScripts] {
    // The host is asked for before any script loads. The user's scripts come last, so their
    // command numbers follow those the loaded scripts have taken.
    HelperScript();
    loadScripts();
    if (!gNoGUI) AppendUserScripts();
  };
  gEmailHooks.scriptSendSMTPMail = ScriptSendsMail;
  gAppCommandHooks.launchScript = LaunchScript;
  // A launch from here searches the user's folder first and ignores the second argument.
  gNavHooks.launchScriptApp = [](const std::string& name, bool) { LaunchScript(name, true); };
  gImportHooks.assetImport = AssetImport;
  gAppCommandHooks.commandAvailable = [](int32_t command) {
    // Every command but the asset import counts as available; that one depends on its handler
    // being loaded at the moment of asking.
    return command != kAssetImportCommand || AssetImportAvailable();
  };
  RegisterCommandMaker(kAssetImportCommand, {nullptr, RunAssetImportCommand});
}
