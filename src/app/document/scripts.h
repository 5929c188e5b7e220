// Where scripts come from and when they load: the document's own scripts and script forms
// (its 'scpt' and 'form' resources), the Autoload folder of the standard scripts folder,
// and script files named by scripts; the properties files that keep scripts' persistent
// properties; and the root name table and parser made at launch.
//
// A document's scripts run only once the user has agreed to them: trust is kept per user
// by the document's UUID and a digest of its scripts and forms. Otherwise they load
// inactive. The helper-script object that holds and runs loaded scripts belongs to the
// script host, reached through gHelperScriptHooks; unset, nothing is handed anywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CFileSpec;
class CNameTable;
struct tValue;

struct HelperScriptHooks {
  // A form of the document's own scripts (its flattened blob list).
  std::function<void(const std::string& name, const std::string& form, uint8_t value)> loadForm;
  // A form of an external script file.
  std::function<void(const std::string& name, const std::string& form, uint8_t value)> loadExternalForm;
  // A script of the document's own (texts have the program's carriage-return line breaks).
  std::function<void(const std::string& name, const std::string& text, bool active, uint8_t value)> loadHelperScript;
  std::function<void(const std::string& name, const std::string& text, int32_t loadNumber, uint8_t flags,
                     uint8_t value)>
      loadExternalHelperScript;
  // Whether a script or form of that name is loaded.
  std::function<bool(const std::string& name)> scriptExists;
  std::function<void(bool on)> enableDebugging;
  // At close: every script's debugging mark cleared, its Unload handler run and its
  // persistent properties saved, the scripts' menu commands disposed and the internal
  // state forgotten.
  std::function<void()> unloadAll;
  // Whether the helper-script object exists.
  std::function<bool()> exists;
  // The user is logging out: the document is closing (before its scripts unload).
  std::function<void()> userLoggingOut;
  // The script host's functions put into the tables MakeParser has just made.
  std::function<void()> insertFunctions;
};
extern HelperScriptHooks gHelperScriptHooks;

inline constexpr char kGlobalPropertiesFile[] = "Global QSScript.properties";

// The root name table with the built-in functions and global variables, the scripting
// tables over it, and the parser (launch).
void MakeParser();
// Puts LoadScripts into the start-up.
void InstallScriptHooks();

// The document's scripts and forms, after the user's say (document start-up, creation).
void LoadScripts();
// The Autoload folder's scripts whose names do not begin "Preload_" (with the document).
void LoadAutoloadScripts();
// The Autoload folder's scripts whose names begin "Preload_" (launch).
void LoadPreloadScripts();
// One script file: a plain script ('QSsl') or a script blob file ('QBlb'); any other type is
// passed over. ownScripts: the file holds the document's own scripts.
void Load_QSScript_File(CFileSpec* file, bool ownScripts, uint8_t value);
// Set while the Autoload folder's preload scripts load: they stay loaded until quit.
extern bool gLoadingPreloadScripts;
// The number of script commands on the Command menu (commands from 3200).
extern int16_t gNumScripts;
// The next external script's load number (1 at launch; each file loaded raises it).
int32_t ScriptLoadNumber();
// Undoes what LoadScripts did (document close); nothing when it did not run.
void UnloadScripts();

// Compiles the named properties file of the user's support folder into the table; a
// missing file is passed over. False when it does not compile.
bool LoadProps(const char* name, CNameTable* table);
// Writes the table's persistent local properties to the named properties file, replacing
// it: one line each, texts with backslash escapes, dates as quoted literals, numbers
// exactly. A name that is no identifier, or a value that would not compile back the same,
// is left out and logged. False when the file could not be written.
bool UnloadProps(const char* name, CNameTable* table);
// The properties file's line for one property; empty when it cannot be written.
std::string PropertyLine(const std::string& name, const tValue& value);

// Trust. The digest of the document's scripts and forms, or empty when it has none.
std::string DocumentScriptsDigest();
// Whether the current user has agreed to that digest for the document of that UUID.
bool ScriptsTrusted(const std::string& uuid, const std::string& digest);
void TrustScripts(const std::string& uuid, const std::string& digest);
// The user's own edits to scripts that ran trusted (or to a document without scripts)
// stay trusted: called before a save.
void NoteOwnScriptEdits();
// Whether the user has agreed to the open document's scripts as they stand now (a document
// without scripts never was agreed to).
bool DocumentScriptsAgreed();
// The trust file; a test may point it elsewhere (empty: the user's configuration folder).
extern std::string gScriptTrustPath;
