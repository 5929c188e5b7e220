// Loading scripts and keeping their properties.
//
// A document's 'scpt' resource holds the script's name (P-string), a 16-bit flag word whose
// low byte set means active, a 32-bit big-endian length and that many bytes of text; a
// script blob file's 'scpz' resources are laid out alike with zlib-compressed text. A 'form'
// resource is a flattened blob list whose 'fhdr' blob 0 begins with the form's name.
// Everything read from a document or a file is checked against its length.
//
// A properties file is script text, one declaration a line, compiled back with the script
// compiler; every line written is compiled back first and must give the same value, so a
// value can never turn into code.
#include "app/document/scripts.h"

#include <glib.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "app/document/docfile.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/document/startup.h"
#include "database/fsselection.h"
#include "foundation/core/alerts.h"
#include "foundation/bytes/bloblist.h"
#include "foundation/text/encoders.h"
#include "foundation/files/filespec.h"
#include "foundation/files/foldertraversal.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/numformat.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "foundation/files/xdatafile.h"
#include "framework/core/bartender.h"
#include "parser/compiler/compiler.h"
#include "parser/globalvars.h"
#include "parser/identifiers.h"
#include "parser/intrinsics/hashfns.h"
#include "parser/intrinsics/registry.h"
#include "parser/textliteral.h"
#include "parser/nametable.h"
#include "platform/files.h"
#include "platform/memory.h"

// Brings a document's forms and scripts, and script files from the Autoload folder, into the
// script host through gHelperScriptHooks, and takes them out at unload. LoadScripts reads the
// document's resources, digests them and has UserAgrees decide whether they may run before it
// hands them over. gBaseDigest and gSessionTrusted hold that decision, which NoteOwnScriptEdits
// extends to later edits until UnloadScripts clears both. Properties make a round trip beside
// this: LoadProps compiles a file into a name table, and UnloadProps writes the table back line by
// line. A hook that is not set is skipped.
HelperScriptHooks gHelperScriptHooks;
std::string gScriptTrustPath;
int16_t gNumScripts = 0;
bool gLoadingPreloadScripts = false;

namespace {

constexpr OSType kScriptType = MakeFourCC("scpt");
constexpr OSType kCompressedScriptType = MakeFourCC("scpz");
constexpr OSType kFormType = MakeFourCC("form");
constexpr OSType kFormHeaderType = MakeFourCC("fhdr");
constexpr OSType kPlainScriptFile = MakeFourCC("QSsl");
constexpr OSType kScriptBlobFile = MakeFourCC("QBlb");
constexpr tPrivilege kScriptingPrivilege = 43;
constexpr uint32_t kScriptDebuggingOffset = 60;  // section 1
constexpr int32_t kFirstScriptCommand = 3200;
constexpr int32_t kScriptSeparatorCommand = 999;
constexpr size_t kTrustedDigestsKept = 16;
constexpr char kPreloadPrefix[] = "Preload_";
constexpr char kPropertyLineStart[] = "persistent local property ";

// Goes with the external scripts of a blob file, so that all scripts of one file carry the same
// number.
int32_t gLoadNumber = 1;

// What this session started from: the digest of the document's scripts at load, and whether
// the user trusted them then (a document without scripts counts as trusted).
std::string gBaseDigest;
bool gSessionTrusted = false;
bool gScriptsLoaded = false;  // UnloadScripts has something to undo

struct Script {
  std::string name;
  uint16_t flags = 0;
  std::string text;
};

// Copies the bytes, so the result outlives the handle; a null or emptied handle gives an empty
// string.
std::string Bytes(Handle data) {
  if (data == nullptr || *data == nullptr) return {};
  return std::string(*data, size_t(GetHandleSize(data)));
}

// Each step moves the value up one byte: 00 00 01 02 gives 1 * 256 + 2 = 258. The caller must have
// checked that count bytes follow at; with more than 4 the first ones would be shifted out.
uint32_t BigEndian(const std::string& data, size_t at, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | uint8_t(data[at + size_t(i)]);
  return value;
}

// False for a resource too short for what it claims to hold.
bool ParseScript(const std::string& data, Script& script) {
  if (data.empty()) return false;
  // With a name of 3 bytes the flags begin at 4, the length at 6 and the text at 10, so at least
  // 10 bytes are needed even for an empty text.
  size_t nameLength = uint8_t(data[0]);
  size_t at = 1 + nameLength;
  if (at + 6 > data.size()) return false;
  script.name = data.substr(1, nameLength);
  script.flags = uint16_t(BigEndian(data, at, 2));
  uint32_t length = BigEndian(data, at + 2, 4);
  at += 6;
  // Compared by subtraction because at + length could wrap where size_t has 32 bits; at is no
  // larger than the size here, so the difference cannot go below zero.
  if (length > data.size() - at) return false;
  script.text = data.substr(at, length);
  return true;
}

// The program's own line breaks: carriage returns.
std::string ConvertNewlines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The carriage return of a CR LF pair is dropped and its line feed becomes the one that stays,
    // so a pair counts as one break. A lone carriage return is copied as it is.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i] == '\n' ? '\r' : text[i];
  }
  return out;
}

// Names compare as name tables compare them: only the ASCII letters folded.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool StartsWithIgnoringCase(const std::string& text, const char* prefix) {
  size_t n = std::strlen(prefix);
  return text.size() >= n && SameName(std::string_view(text).substr(0, n), prefix);
}

// The form's name from its 'fhdr' blob; empty when it has none or the form is damaged.
std::string FormName(const std::string& form) {
  Handle flat = nullptr;
  // Unflattening takes a handle, so the bytes are copied into one. It and the list are released
  // below whether or not the unflattening worked.
  if (form.empty() || PtrToHand(form.data(), &flat, Size(form.size())) != noErr) return {};
  auto* list = new CBlobList;
  list->IBlobList();
  std::string name;
  if (list->UnflattenFromHandle(flat) == noErr) {
    std::string header = Bytes(list->GetObject(kFormHeaderType, 0));
    // A length byte of 5 needs a header of at least 6 bytes; a shorter header leaves the name
    // empty instead of giving part of it.
    if (!header.empty() && size_t(uint8_t(header[0])) < header.size()) name = header.substr(1, uint8_t(header[0]));
  }
  DisposeHandle(flat);
  list->DisposeAll();
  return name;
}

// The document's resources of a type numbered from 0, up to the first missing number.
std::vector<std::string> NumberedResources(CXDataFile* storage, OSType type) {
  std::vector<std::string> found;
  for (int32_t id = 0; id < kMaxBlobCount; ++id) {
    Handle data = storage->GetObject(type, int16_t(id));
    if (data == nullptr) break;
    // Only a copy is kept, and the handle is not disposed here, unlike the handles ReadWholeFile
    // fills.
    found.push_back(Bytes(data));
  }
  return found;
}

struct DocumentScripts {
  std::vector<std::string> forms;
  std::vector<std::string> scripts;
  bool Empty() const { return forms.empty() && scripts.empty(); }
};

bool HaveDocumentSettings() {
  return gIFS != nullptr && gDataFile != nullptr;
}

DocumentScripts ReadDocumentScripts() {
  DocumentScripts found;
  if (!HaveDocumentSettings()) return found;
  CXDataFile* storage = SharedSettingsBlobStorage();
  found.forms = NumberedResources(storage, kFormType);
  found.scripts = NumberedResources(storage, kScriptType);
  return found;
}

std::string Digest(const DocumentScripts& found) {
  // An empty digest stands for a document without forms and scripts; ScriptsTrusted and
  // TrustScripts both turn it away.
  if (found.Empty()) return {};
  // Each resource with its kind and length, so that no two sets run together alike.
  std::string all;
  auto add = [&all](const char* kind, const std::vector<std::string>& resources) {
    // The scripts ab and c give scpt2:abscpt1:c, while a and bc give scpt1:ascpt2:bc; without the
    // lengths both would read the same. The order counts too, so renumbering the resources changes
    // the digest.
    for (const std::string& data : resources) {
      all += kind;
      all += std::to_string(data.size()) + ":";
      all += data;
    }
  };
  add("form", found.forms);
  add("scpt", found.scripts);
  return sha256(all);
}

std::string DocumentUUID() {
  Str255 uuid;
  gGlobals.Text(6, gtext::kDocumentUUID, uuid);
  return PToStd(uuid);
}

// ---- The trust file --------------------------------------------------------------------------

std::string TrustFilePath() {
  // A path set in gScriptTrustPath takes the place of the one in the configuration folder.
  if (!gScriptTrustPath.empty()) return gScriptTrustPath;
  return std::string(g_get_user_config_dir()) + "/quillstack/script-trust.conf";
}

// The key of the logged-in user within the document's group; the user at this computer is
// the configuration folder's.
std::string TrustKey() {
  Str255 user;
  UserName(user);
  // The name's bytes are written in hex so that any character fits in a key: the user Bob gets
  // trusted-426f62, and an empty name gives plain trusted.
  std::string key = "trusted";
  static const char kHex[] = "0123456789abcdef";
  if (user[0] > 0) key += "-";
  for (int i = 1; i <= user[0]; ++i) {
    key += kHex[user[i] >> 4];
    key += kHex[user[i] & 15];
  }
  return key;
}

GKeyFile* ReadTrustFile() {
  GKeyFile* keys = g_key_file_new();
  // The result is ignored on purpose: with no file yet the key file stays empty and lookups find
  // no digests. The caller frees it.
  g_key_file_load_from_file(keys, TrustFilePath().c_str(), G_KEY_FILE_NONE, nullptr);
  return keys;
}

std::vector<std::string> TrustedDigests(GKeyFile* keys, const std::string& uuid) {
  std::vector<std::string> digests;
  gsize count = 0;
  // A missing group or key gives a null list, which the loop tests for and g_strfreev accepts.
  gchar** list = g_key_file_get_string_list(keys, uuid.c_str(), TrustKey().c_str(), &count, nullptr);
  for (gsize i = 0; list != nullptr && i < count; ++i) digests.emplace_back(list[i]);
  g_strfreev(list);
  return digests;
}

bool UsableUUID(const std::string& uuid) {
  // A group name may hold no brackets nor control characters; a UUID never does.
  if (uuid.empty()) return false;
  for (char c : uuid)
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '-') return false;
  return true;
}

// ---- Loading ---------------------------------------------------------------------------------

void EndWaitCursor() {
  if (gWatch != nullptr) gWatch->StopSpinning();
}

bool NameTaken(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& known : names)
    if (SameName(known, name)) return true;
  return false;
}

bool ScriptExists(const std::string& name) {
  return gHelperScriptHooks.scriptExists && gHelperScriptHooks.scriptExists(name);
}

// Whether the document's scripts may run: agreed to before, or now.
bool UserAgrees(const DocumentScripts& found, const std::string& uuid, const std::string& digest) {
  // With nothing to run there is nothing to ask, and nothing is recorded either.
  if (found.Empty()) return true;
  if (ScriptsTrusted(uuid, digest)) return true;
  if (gNoGUI) {
    ConsoleOutput("[ERROR] the document's scripts were loaded inactive: nobody agreed to them");
    return false;
  }
  int16_t answer = _SimpleAlert(
      "This document contains scripts",
      "Scripts can change your accounts and files on this computer. Turn them on only when you trust "
      "where the document came from; otherwise they stay loaded but do not run.",
      2, nullptr, "Keep Scripts Off", "Turn Scripts On", nullptr, 0);
  // Keeping them off is the default answer.
  if (answer != 2) {
    ConsoleOutput("scripts of the document loaded inactive: the user declined them");
    return false;
  }
  // Kept under the UUID and this digest, so the next load of the same forms and scripts finds it
  // and a changed script is asked about anew. With an unusable UUID nothing is kept and the
  // question comes back.
  TrustScripts(uuid, digest);
  return true;
}

// Each name used is added to names, which LoadScripts then passes to LoadDocumentScripts, so a
// script cannot take the name of a form either.
void LoadDocumentForms(const DocumentScripts& found, std::vector<std::string>& names) {
  for (size_t number = 0; number < found.forms.size(); ++number) {
    std::string name = FormName(found.forms[number]);
    // The number is the form's position from 0: a nameless first form becomes F_FORM_0.
    if (name.empty()) name = "F_FORM_" + std::to_string(number);
    if (NameTaken(names, name)) {
      ConsoleOutput("[ERROR] duplicate form in scripts blob: %s", name.c_str());
      name += "_2";
    }
    if (gHelperScriptHooks.loadForm) gHelperScriptHooks.loadForm(name, found.forms[number], 0);
    names.push_back(name);
  }
}

void LoadDocumentScripts(const DocumentScripts& found, bool mayRun, std::vector<std::string>& names) {
  for (size_t number = 0; number < found.scripts.size(); ++number) {
    Script script;
    if (!ParseScript(found.scripts[number], script)) {
      ConsoleOutput("[ERROR] script %d of the document is damaged: not loaded", int(number));
      continue;
    }
    // Only the low byte of the flags counts: 0x0100 loads inactive, 0x0001 active. Without mayRun
    // the script is still loaded, but inactive whatever its flags say.
    bool active = (script.flags & 0xFF) != 0 && mayRun;
    if (NameTaken(names, script.name)) {
      ConsoleOutput("[ERROR] duplicate script name in scripts blob: %s", script.name.c_str());
      script.name += "_2";
      // A repeated name gets a suffix so the script is not lost, but it stays inactive even when
      // its flag says otherwise.
      active = false;
    }
    if (gHelperScriptHooks.loadHelperScript)
      gHelperScriptHooks.loadHelperScript(script.name, ConvertNewlines(script.text), active, 0);
    names.push_back(script.name);
  }
}

// The script's name from a plain script file's name: up to its first "." (none: no script),
// without "Preload_".
std::string PlainScriptName(const std::string& fileName) {
  // Cut at the first dot, not the last: Preload_Tax.v2.txt gives Preload_Tax and, without the
  // prefix, Tax.
  size_t dot = fileName.find('.');
  if (dot == std::string::npos) return {};
  std::string name = fileName.substr(0, dot);
  if (StartsWithIgnoringCase(name, kPreloadPrefix)) name.erase(0, std::strlen(kPreloadPrefix));
  return name;
}

void LoadPlainScriptFile(const std::string& path, uint8_t value) {
  Handle data = nullptr;
  bool opened = false;
  if (platform::ReadWholeFile(path, &data, &opened) != noErr) return;
  std::string text = Bytes(data);
  DisposeHandle(data);
  if (text.empty()) return;
  std::string name = PlainScriptName(std::filesystem::path(path).filename().string());
  if (name.empty()) return;
  // A plain file has no flag word, so 1 is passed where a blob script passes its low flag byte,
  // and 0 where it passes the load number.
  if (gHelperScriptHooks.loadExternalHelperScript)
    gHelperScriptHooks.loadExternalHelperScript(name, text, 0, 1, value);
}

// With ownScripts, forms and scripts go in through the hooks the document's own use, the scripts
// inactive. Otherwise they go in as external ones, and one whose name an existing script already
// has is refused with a beep.
void LoadScriptBlobFile(CFileSpec* spec, bool ownScripts, uint8_t value) {
  auto* file = new CXDataFile;
  file->IDataFile();
  file->Specify(spec);
  if (file->ReadBlobList(kScriptBlobFile) != noErr || file->blobList == nullptr) {
    ConsoleOutput("[ERROR] the script file %s could not be read", spec->GetNativePathString().c_str());
    file->Dispose();
    return;
  }
  // Sorted into two lists first so that the forms go in before the first script, whatever their
  // order in the file. The pointers lead into the blob list and must not be used once the file is
  // disposed.
  std::vector<CResource*> forms, scripts;
  for (int32_t i = 1; i <= file->blobList->GetNumItems(); ++i) {
    auto* blob = static_cast<CResource*>(file->blobList->NthItem(i));
    if (blob->type == kFormType) forms.push_back(blob);
    if (blob->type == kCompressedScriptType) scripts.push_back(blob);
  }
  for (CResource* blob : forms) {
    std::string form = Bytes(blob->data);
    std::string name = FormName(form);
    if (ownScripts) {
      if (gHelperScriptHooks.loadForm) gHelperScriptHooks.loadForm(name, form, value);
    } else if (ScriptExists(name)) {
      MySysBeep();
      ConsoleOutput("[ERROR] Did not load external form %s due to name collision with existing script", name.c_str());
    } else if (gHelperScriptHooks.loadExternalForm) {
      gHelperScriptHooks.loadExternalForm(name, form, value);
    }
  }
  for (CResource* blob : scripts) {
    Script script;
    if (!ParseScript(Bytes(blob->data), script)) {
      ConsoleOutput("[ERROR] a script of %s is damaged: not loaded", spec->GetNativePathString().c_str());
      continue;
    }
    try {
      // Line breaks are converted after inflating, since the compressed bytes may hold the same
      // values by chance and would be damaged. A script that does not inflate is skipped and the
      // rest still load.
      script.text = ConvertNewlines(decompress_string(script.text));
    } catch (const std::runtime_error&) {
      ConsoleOutput("[ERROR] the script %s could not be inflated: not loaded", script.name.c_str());
      continue;
    }
    if (ownScripts) {
      // Own scripts with _pvt in their name, in just this case, are left out; the external path
      // takes them.
      if (script.name.find("_pvt") != std::string::npos) continue;
      if (gHelperScriptHooks.loadHelperScript) gHelperScriptHooks.loadHelperScript(script.name, script.text, false, value);
    } else if (ScriptExists(script.name)) {
      MySysBeep();
      ConsoleOutput("[ERROR] Did not load external script %s due to name collision with existing script",
                    script.name.c_str());
    } else if (gHelperScriptHooks.loadExternalHelperScript) {
      gHelperScriptHooks.loadExternalHelperScript(script.name, script.text, gLoadNumber, uint8_t(script.flags & 0xFF),
                                                  value);
    }
  }
  file->Dispose();
}

// The walks of the Autoload folder: only its own files, each picked by its name.
uint8_t LoadAutoload(void* preload, CFileSpec* item, int16_t, tNodeKind kind) {
  if (kind != kNodeFile) return 0;
  std::string name = std::filesystem::path(item->GetNativePathString()).filename().string();
  // Loads when the file's kind and the walk agree: Preload_A is taken by the walk with a non-null
  // preload and A by the other, so no file is loaded by both.
  if (StartsWithIgnoringCase(name, kPreloadPrefix) == (preload != nullptr)) Load_QSScript_File(item, false, 0);
  return 0;
}

void WalkAutoloadFolder(bool preload) {
  // Without a standard scripts folder, or without Autoload inside it, there is nothing to walk and
  // no error is logged.
  if (gStandardScriptsFolderSpec.GetNativePathString().empty()) return;
  CFileSpec folder;
  folder.Specify(&gStandardScriptsFolderSpec, "Autoload");
  std::error_code ignored;
  if (!std::filesystem::is_directory(folder.GetNativePathString(), ignored)) return;
  // Only its address is used: a non-null pointer tells LoadAutoload that this is the preload walk.
  static int marker = 0;
  TraverseFolder(preload ? &marker : nullptr, &folder, 0, 0, LoadAutoload);
}

// ---- Properties files ------------------------------------------------------------------------

std::string PropertiesPath(const char* name) {
  // Finds the folders on first need. If the path is still empty afterwards the result is empty
  // too, which LoadProps and UnloadProps check for.
  if (gAppSupportFolderSpec.GetNativePathString().empty()) LocateStandardFolders();
  std::string folder = gAppSupportFolderSpec.GetNativePathString();
  if (folder.empty()) return {};
  return folder + "/" + name;
}

bool IsIdentifier(const std::string& name) {
  if (name.empty() || name.size() > size_t(kMaxIdentifierLength)) return false;
  // Compared by range instead of with isalpha, so that no locale can let other bytes pass as
  // letters.
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// The shortest decimal that reads back as the number.
std::string DecimalLiteral(double number) {
  // Room for every finite double in fixed notation: the largest has 309 digits, and the smallest
  // need some 325 places after the point.
  char digits[400];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, std::fabs(number), std::chars_format::fixed);
  if (ec != std::errc()) return {};
  // The sign comes from signbit because a test for below zero would lose that of -0, which
  // SameValue compares.
  return (std::signbit(number) ? "-" : "") + std::string(digits, end);
}

// The number as its integer significand times a power of two, each part a short integer
// literal: every step is exact, whatever the locale makes of long decimals.
std::string ExactLiteral(double number) {
  int exponent = 0;
  // Traced with 0.75: the fraction is 0.75 and the exponent 0, so the significand starts as 0.75 *
  // 2^53 with exponent -53. Dropping 51 zero bits leaves 3 and -2, and the literal is (0 *
  // 67108864 + 3) / 4.
  double fraction = std::frexp(std::fabs(number), &exponent);
  auto significand = uint64_t(std::ldexp(fraction, 53));
  exponent -= 53;
  // Stops at exponent 0 as well, so whole numbers need no factor when they fit in 53 bits: 6 stays
  // 6 and is not turned into 3 * 2. Zero has no set bit to stop at, hence the first test.
  while (significand != 0 && (significand & 1) == 0 && exponent < 0) {
    significand >>= 1;
    ++exponent;
  }
  // 67108864 is 2^26. Splitting the significand of 53 bits there leaves parts of at most 27 and 26
  // bits, so neither has more than nine digits.
  std::string literal = std::string(std::signbit(number) ? "-" : "") + "(" + std::to_string(significand >> 26) +
                        " * 67108864 + " + std::to_string(significand & ((uint64_t(1) << 26) - 1)) + ")";
  // Takes the power of two in steps of 2^30 to keep each factor short: an exponent of -70 becomes
  // two divisions by 1073741824 and one by 1024.
  for (; exponent >= 30; exponent -= 30) literal += " * 1073741824";
  for (; exponent <= -30; exponent += 30) literal += " / 1073741824";
  if (exponent > 0) literal += " * " + std::to_string(uint64_t(1) << exponent);
  if (exponent < 0) literal += " / " + std::to_string(uint64_t(1) << -exponent);
  return literal;
}

std::string DateLiteral(uint32_t date) {
  if (date == 0) return "''";
  Str255 text;
  FmtDtoP_Fixed(-7, date, text);
  return "'" + PToStd(text) + "'";
}

bool SameValue(const tValue& a, const tValue& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case VTEXT:
      return TextOf(&a) == TextOf(&b);
    case VNUMBER:
      // Plain equality takes 0 and -0 as the same, so the signs are compared too. NaN equals
      // nothing, itself included, and fails here.
      return a.number == b.number && std::signbit(a.number) == std::signbit(b.number);
    case VDATE:
      return a.date == b.date;
    default:
      // Other kinds never match, so CompilesBack refuses a property that holds one.
      return false;
  }
}

// Compiles properties text into the table with a compiler made for it: declarations only,
// so a handler in the text never becomes code. The table's parent stays as it was (the
// compiler hangs a module under the shared properties).
bool CompileProperties(const std::string& text, CNameTable* table, std::string& message) {
  // The compiler works with the scripting name tables, so they are made first when properties are
  // the first thing to be compiled.
  if (gScriptIntrinsics == nullptr) MakeParser();
  auto* compiler = new CCompiler;
  compiler->declarationsOnly = true;
  compiler->restricted = true;
  CNameTable* parent = table->parent;
  bool compiled = compiler->Compile(text.c_str(), table, message);
  table->parent = parent;
  compiler->Dispose();
  return compiled;
}

// Whether the line compiles, alone, to the property with the value.
bool CompilesBack(const std::string& line, const std::string& name, const tValue& value) {
  // Tried in a table of its own, so that the trial cannot change the properties being saved.
  auto* table = new CNameTable;
  table->INameTable(nullptr);
  std::string message;
  bool same = false;
  if (CompileProperties(line, table, message)) {
    Str255 pname;
    StdToP(name, pname);
    auto* variable = dynamic_cast<CVariable*>(table->Lookup(pname));
    // Compiling is not enough: the line must also have declared a persistent variable of this
    // name, with the same kind and value.
    same = variable != nullptr && variable->persistent && SameValue(variable->value, value);
  }
  table->DisposeAll();
  return same;
}

}  // namespace

// ---- Interfaces ------------------------------------------------------------------------------

void MakeParser() {
  // Remembers whether this call made the root table. A repeated call then inserts nothing twice,
  // and insertFunctions runs only after the call that made it, once the parser exists too.
  bool made = gNameTable == nullptr;
  if (made) {
    gNameTable = new CNameTable;
    gNameTable->INameTable(nullptr);
    InsertIntrinsics(gNameTable);
    InsertGlobalVars(gNameTable);
  }
  // Has to come before the next statement, which writes through gScriptIntrinsics.
  InitScriptingNametables();
  // Tables made before the root existed fall through to it too.
  gScriptIntrinsics->parent = gNameTable;
  if (gParser == nullptr) gParser = new CParser;
  if (made && gHelperScriptHooks.insertFunctions) gHelperScriptHooks.insertFunctions();
}

void InstallScriptHooks() {
  // The script host may have put its own loading, around this one, in place already.
  if (!gStartupHooks.loadScripts) gStartupHooks.loadScripts = LoadScripts;
}

int32_t ScriptLoadNumber() {
  return gLoadNumber;
}

void LoadScripts() {
  // Option and Shift held down together keep the document's scripts from running, but only for a
  // user with the scripting privilege; anyone else holding them changes nothing.
  bool mayRun = !(ModifierKeyIsDown(optionKey) && ModifierKeyIsDown(shiftKey) && Allowed(kScriptingPrivilege));
  if (!HaveDocumentSettings()) {
    EndWaitCursor();
    return;
  }
  // From here on UnloadScripts has work to do, even when the document turns out to hold no
  // scripts.
  gScriptsLoaded = true;
  DocumentScripts found = ReadDocumentScripts();
  std::string uuid = DocumentUUID();
  std::string digest = Digest(found);
  gSessionTrusted = UserAgrees(found, uuid, digest);
  gBaseDigest = digest;
  // The keys narrow only mayRun, not gSessionTrusted: with them held the scripts load inactive,
  // yet the user's agreement stands and NoteOwnScriptEdits still records edits.
  mayRun = mayRun && gSessionTrusted;

  std::vector<std::string> names;
  // Without windows the shared properties, the Autoload folder and the document's forms are passed
  // over; the document's scripts are loaded either way.
  if (!gNoGUI) {
    if (gScriptProperties != nullptr) LoadProps(kGlobalPropertiesFile, gScriptProperties);
    LoadAutoloadScripts();
    LoadDocumentForms(found, names);
  }
  LoadDocumentScripts(found, mayRun, names);
  if (gHelperScriptHooks.enableDebugging)
    gHelperScriptHooks.enableDebugging(gGlobals.Byte(1, kScriptDebuggingOffset) != 0);
  EndWaitCursor();
}

void LoadAutoloadScripts() {
  WalkAutoloadFolder(false);
}

void LoadPreloadScripts() {
  // Stays set for just the length of the walk, during which the hooks are called.
  gLoadingPreloadScripts = true;
  WalkAutoloadFolder(true);
  gLoadingPreloadScripts = false;
}

void Load_QSScript_File(CFileSpec* file, bool ownScripts, uint8_t value) {
  OSType type = file->GetFileTypeFromExtension();
  if (type == kPlainScriptFile)
    LoadPlainScriptFile(file->GetNativePathString(), value);
  else if (type == kScriptBlobFile)
    LoadScriptBlobFile(file, ownScripts, value);
  // Counts files of other types and failed reads too, so the numbers rise but may have gaps.
  ++gLoadNumber;
}

void UnloadScripts() {
  // A second call, or one with no load before it, does nothing, so the properties are not written
  // again from a table already unloaded.
  if (!gScriptsLoaded) return;
  gScriptsLoaded = false;
  gBaseDigest.clear();
  gSessionTrusted = false;
  // Called before the properties are written, so that a property changed during this hook is still
  // saved.
  if (gHelperScriptHooks.userLoggingOut) gHelperScriptHooks.userLoggingOut();
  // Without windows the scripts' Unload handlers run all the same; only the properties,
  // which windows change, stay as they were.
  if (!gNoGUI && gScriptProperties != nullptr) UnloadProps(kGlobalPropertiesFile, gScriptProperties);
  // An exists hook that is not set counts as a yes, and unloadAll is then called without asking.
  if ((!gHelperScriptHooks.exists || gHelperScriptHooks.exists()) && gHelperScriptHooks.unloadAll)
    gHelperScriptHooks.unloadAll();
  if (gBartender != nullptr) {
    // With gNumScripts at 3 this removes commands 3200 to 3202. The count may be reset only after
    // this loop, which depends on it.
    for (int32_t command = kFirstScriptCommand; command < kFirstScriptCommand + gNumScripts; ++command)
      gBartender->RemoveMenuCmd(command);
    gBartender->RemoveMenuCmd(kScriptSeparatorCommand);
    gBartender->RemoveMenuCmd(kScriptSeparatorCommand);
  }
  gNumScripts = 0;
}

// True means that nothing failed: no path, no table or no readable file counts as nothing to load.
// False comes only from text that did not compile, and is logged.
bool LoadProps(const char* name, CNameTable* table) {
  std::string path = PropertiesPath(name);
  if (path.empty() || table == nullptr) return true;
  Handle data = nullptr;
  bool opened = false;
  if (platform::ReadWholeFile(path, &data, &opened) != noErr) return true;  // none yet
  std::string text = Bytes(data);
  DisposeHandle(data);
  std::string message;
  bool compiled = CompileProperties(text, table, message);
  if (!compiled) ConsoleOutput("[ERROR] the properties file %s: %s", name, message.c_str());
  return compiled;
}

std::string PropertyLine(const std::string& name, const tValue& value) {
  if (!IsIdentifier(name)) {
    ConsoleOutput("[ERROR] the script property \"%s\" was not saved: its name is no identifier", name.c_str());
    return {};
  }
  // Candidates in order of preference; the first that compiles back to the same value is used. A
  // number has two, the readable decimal and then the exact product. NaN and the infinities have
  // none, so they drop through to the error at the end.
  std::vector<std::string> literals;
  if (value.kind == VTEXT) {
    literals.push_back(TextLiteral(TextOf(&value)));
  } else if (value.kind == VNUMBER && std::isfinite(value.number)) {
    literals.push_back(DecimalLiteral(value.number));
    literals.push_back(ExactLiteral(value.number));
  } else if (value.kind == VDATE) {
    literals.push_back(DateLiteral(value.date));
  } else if (value.kind != VNUMBER) {
    return {};  // other kinds are not kept
  }
  for (const std::string& literal : literals) {
    if (literal.empty()) continue;
    std::string line = kPropertyLineStart + name + " = " + literal;
    if (CompilesBack(line, name, value)) return line;
  }
  ConsoleOutput("[ERROR] the script property %s was not saved: its value cannot be written", name.c_str());
  return {};
}

bool UnloadProps(const char* name, CNameTable* table) {
  std::string path = PropertiesPath(name);
  if (path.empty() || table == nullptr) return false;
  std::error_code ignored;
  // The folder is not made here: when it is missing the call fails before any property is
  // compiled.
  if (!std::filesystem::is_directory(std::filesystem::path(path).parent_path(), ignored)) return false;
  std::string text;
  // Items count from 1. Identifiers that are no variables come out of the cast as null; of the
  // rest only persistent properties that are not shared are written.
  for (int32_t i = 1; i <= table->GetNumItems(); ++i) {
    auto* variable = dynamic_cast<CVariable*>(table->IdentifierAt(i));
    if (variable == nullptr || !variable->persistent || !variable->property || variable->shared) continue;
    std::string line = PropertyLine(PToStd(variable->GetName()), variable->value);
    // An empty line means the property was refused; it alone is left out and the others are still
    // saved.
    if (!line.empty()) text += line + "\n";
  }
  // Replaces the whole file, even with empty text, so properties no longer in the table do not
  // come back at the next load.
  OSErr error = platform::WriteWholeFile(path, text.data(), text.size(), 0, 0);
  if (error != noErr) ConsoleOutput("[ERROR] the properties file %s could not be written (%d)", name, int(error));
  return error == noErr;
}

// ---- Trust -----------------------------------------------------------------------------------

std::string DocumentScriptsDigest() {
  return Digest(ReadDocumentScripts());
}

bool ScriptsTrusted(const std::string& uuid, const std::string& digest) {
  if (!UsableUUID(uuid) || digest.empty()) return false;
  // Read anew on each call, so an agreement another running copy has recorded in the meantime
  // counts as well.
  GKeyFile* keys = ReadTrustFile();
  std::vector<std::string> digests = TrustedDigests(keys, uuid);
  g_key_file_free(keys);
  for (const std::string& known : digests)
    if (known == digest) return true;
  return false;
}

void TrustScripts(const std::string& uuid, const std::string& digest) {
  // A digest already in the list is not added again, so it does not push older ones out.
  if (!UsableUUID(uuid) || digest.empty() || ScriptsTrusted(uuid, digest)) return;
  GKeyFile* keys = ReadTrustFile();
  std::vector<std::string> digests = TrustedDigests(keys, uuid);
  digests.push_back(digest);
  // The newest are at the end: a seventeenth digest drops the first, and going back to that state
  // of the scripts brings the question again.
  if (digests.size() > kTrustedDigestsKept) digests.erase(digests.begin(), digests.end() - kTrustedDigestsKept);
  std::vector<const gchar*> list;
  // These pointers borrow from digests, which must stay unchanged until the key file has copied
  // the strings.
  for (const std::string& known : digests) list.push_back(known.c_str());
  g_key_file_set_string_list(keys, uuid.c_str(), TrustKey().c_str(), list.data(), list.size());
  gsize length = 0;
  gchar* data = g_key_file_to_data(keys, &length, nullptr);
  std::string path = TrustFilePath();
  // A folder made here is open to its user alone, and the 0600 below gives a new file the same
  // limit.
  g_mkdir_with_parents(std::filesystem::path(path).parent_path().c_str(), 0700);
  GError* error = nullptr;
  // The consistent mode keeps a crash from leaving a half-written list. A failure is only logged:
  // the agreement still holds for this session, but the next load asks again.
  if (!g_file_set_contents_full(path.c_str(), data, gssize(length), G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    ConsoleOutput("[ERROR] the scripts' trust could not be kept: %s", error != nullptr ? error->message : "");
    g_clear_error(&error);
  }
  g_free(data);
  g_key_file_free(keys);
}

bool DocumentScriptsAgreed() {
  if (!HaveDocumentSettings()) return false;
  // Digests the resources as they are now, so scripts changed since the load count as agreed only
  // once their new digest is recorded.
  return ScriptsTrusted(DocumentUUID(), DocumentScriptsDigest());
}

void NoteOwnScriptEdits() {
  // Edits are recorded only in a session whose scripts were agreed to at load. After a refusal
  // nothing is, so editing one script does not turn on the others.
  if (!gSessionTrusted || !HaveDocumentSettings()) return;
  std::string digest = DocumentScriptsDigest();
  if (digest == gBaseDigest) return;
  TrustScripts(DocumentUUID(), digest);
  // Moves the base along, so a further call without new edits returns early and leaves the trust
  // file alone. With all scripts and forms removed it becomes empty, and TrustScripts has recorded
  // nothing.
  gBaseDigest = digest;
}
