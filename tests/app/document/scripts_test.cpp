// Loading scripts through the real open road of a real document, with the helper-script
// object recorded through its hooks: which scripts and forms load, under which names and
// whether they run; the user's say on a document's scripts and how it is remembered; the
// Autoload folder and script files; and properties files written and compiled back.
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "app/document/document.h"
#include "app/document/scripts.h"
#include "app/document/startup.h"
#include "app/app_fixture.h"
#include "foundation/core/alerts.h"
#include "foundation/bytes/bloblist.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "parser/compiler/compiler.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"
#include "platform/alert.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace {

using qs_test::AppFixture;

// One record for each call of a recording hook. The hooks fill it by position, so the order of the
// fields must match the brace lists in SetUp. Forms leave text empty, and only external scripts
// carry a load number; the others store 0.
struct Loaded {
  std::string kind;  // "form", "script", "external form", "external script"
  std::string name;
  std::string text;
  bool active = false;
  int32_t loadNumber = 0;
  uint8_t value = 0;
};

// The hooks append in the order of loading, and the tests compare that order too. Open() empties
// it first; a test that loads a file directly a second time clears it itself.
std::vector<Loaded> gLoaded;
std::vector<std::string> gExisting;  // names the helper-script object says it holds

// Writes the lowest bytes of the value, most significant first: BigEndian(5, 4) gives 00 00 00 05
// and BigEndian(1, 2) gives 00 01.
std::string BigEndian(uint32_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += char((value >> (8 * i)) & 0xFF);
  return out;
}

// A 'scpt' (or 'scpz') resource: name, flags, length, text.
std::string ScriptResource(const std::string& name, uint16_t flags, const std::string& text) {
  // The name is preceded by a single length byte, so it must stay below 256 bytes. "Long" with
  // flags 1 and the text "short" becomes 04, the four letters, 00 01, 00 00 00 05 and then the
  // text.
  return char(name.size()) + name + BigEndian(flags, 2) + BigEndian(uint32_t(text.size()), 4) + text;
}

// A 'form' resource: a flattened blob list whose 'fhdr' 0 begins with the name.
std::string FormResource(const std::string& name) {
  // The list is only a means to obtain the flattened bytes. They are copied out of the handle
  // before the handle and the list are disposed, so the caller gets a plain string and has nothing
  // to free.
  auto* list = new CBlobList;
  list->IBlobList();
  std::string header = char(name.size()) + name + std::string(8, '\0');
  list->PutObjectPtr(header.data(), int32_t(header.size()), MakeFourCC("fhdr"), 0);
  Handle flat = list->FlattenToHandle(MakeFourCC("form"));
  std::string bytes(*flat, size_t(GetHandleSize(flat)));
  DisposeHandle(flat);
  list->DisposeAll();
  return bytes;
}

// Deflates with zlib. The buffer starts at the worst-case size from compressBound, compress2 puts
// the true size in length, and the string is cut to that, as trailing zero bytes would otherwise
// be counted in the resource's length field.
std::string Compressed(const std::string& text) {
  uLongf length = compressBound(uLong(text.size()));
  std::string out(length, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(text.data()),
            uLong(text.size()), Z_DEFAULT_COMPRESSION);
  out.resize(length);
  return out;
}

// What WriteDocument stores: the bytes go under the type and number as they are, so a test can
// also plant damaged data.
struct Blob {
  OSType type;
  int16_t id;
  std::string data;
};

constexpr OSType kScpt = MakeFourCC("scpt");
constexpr OSType kForm = MakeFourCC("form");

// Replaces the helper-script object with recorders and moves the trust file, the support folder
// and the scripts folder into the test's own folder. Tests write a closed document with
// WriteDocument, queue an answer if the question should be accepted, and compare what Open()
// returns.
class Scripts : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    MakeParser();
    gLoaded.clear();
    gExisting.clear();
    platform::HeadlessAlerts::Instance().Reset();
    // Keeps the remembered answers inside the test folder, so that a test starts with nothing
    // trusted and leaves the user's own configuration alone.
    gScriptTrustPath = folder.Path("config/script-trust.conf");
    // The support and standard scripts folders are where the installation and the
    // environment put them, as every document open locates them again; "support" and
    // "scripts" here lead to them.
    for (const char* name : {"XDG_DATA_HOME", "QUILLSTACK_PLUGINS_DIR"}) {
      // The value is copied into a string before setenv changes the variable, because the pointer
      // from getenv may not survive that. An unset variable is kept as an empty string, which
      // TearDown takes as the sign to unset it.
      const char* value = std::getenv(name);
      savedEnvironment.emplace_back(name, value ? value : "");
    }
    setenv("XDG_DATA_HOME", folder.MakeFolder("data").c_str(), 1);
    setenv("QUILLSTACK_PLUGINS_DIR", folder.MakeFolder("share").c_str(), 1);
    folder.MakeFolder("share/Quillstack 9 Standard Plug-Ins/Scripts");
    LocateStandardFolders();
    // The links are made after LocateStandardFolders has filled in the specs, since their targets
    // come from there. A test can then write "support/Test.properties" without knowing where below
    // the data folder that really lies.
    ASSERT_EQ(symlink(gAppSupportFolderSpec.GetNativePathString().c_str(), folder.Path("support").c_str()), 0);
    ASSERT_EQ(symlink(gStandardScriptsFolderSpec.GetNativePathString().c_str(), folder.Path("scripts").c_str()),
              0);
    // The recorders are assigned after this call, so that nothing it installs can take their
    // place.
    InstallScriptHooks();
    gHelperScriptHooks.loadForm = [](const std::string& name, const std::string&, uint8_t value) {
      // A form has no active flag in this hook, so it is recorded as active and Open() lists it
      // without a "-".
      gLoaded.push_back({"form", name, "", true, 0, value});
    };
    gHelperScriptHooks.loadExternalForm = [](const std::string& name, const std::string&, uint8_t value) {
      gLoaded.push_back({"external form", name, "", true, 0, value});
    };
    gHelperScriptHooks.loadHelperScript = [](const std::string& name, const std::string& text, bool active,
                                             uint8_t value) {
      gLoaded.push_back({"script", name, text, active, 0, value});
    };
    gHelperScriptHooks.loadExternalHelperScript = [](const std::string& name, const std::string& text,
                                                     int32_t number, uint8_t flags, uint8_t value) {
      // This hook receives flags instead of a bool; any value but 0 counts as active here.
      gLoaded.push_back({"external script", name, text, flags != 0, number, value});
    };
    // Answers from gExisting with an exact, case-sensitive comparison. The list is empty unless a
    // test fills it, so by default no name is taken.
    gHelperScriptHooks.scriptExists = [](const std::string& name) {
      for (const std::string& known : gExisting)
        if (known == name) return true;
      return false;
    };
  }

  void TearDown() override {
    // The document is closed before the hooks and the trust path are reset, so that whatever the
    // close does still meets the recorders and the test's own trust file.
    if (DocumentIsOpenHere()) CloseOpenDocument();
    gStartupHooks = StartupHooks();
    gHelperScriptHooks = HelperScriptHooks();
    gScriptTrustPath.clear();
    for (const auto& [name, value] : savedEnvironment) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    // Must follow the restored environment: the folder specs would otherwise keep pointing into
    // the test's folder.
    LocateStandardFolders();
    gNoGUI = false;
    platform::HeadlessAlerts::Instance().Reset();
    AppFixture::TearDown();
  }

  // A closed document holding the blobs, written as another program (or another user's
  // copy of this one) would: not through this user's session.
  void WriteDocument(const std::vector<Blob>& blobs, bool fresh = true) {
    // With fresh false the existing document is changed in place and keeps its identity and its
    // other blobs. The trust tests need this to show that changed content alone brings the
    // question back.
    if (fresh) {
      ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
    }
    OpenDocument(DocumentPath());
    gDataFile->GetObject(kScpt, 0);  // the blob list loaded before it is changed
    for (const Blob& blob : blobs) {
      Handle data = nullptr;
      // PtrToHand copies the bytes into a new handle, so the blob's string need not outlive the
      // call.
      ASSERT_EQ(PtrToHand(blob.data.data(), &data, Size(blob.data.size())), noErr);
      gDataFile->PutObject(blob.type, blob.id, data);
    }
    CloseDocument(true);
    ClearGlobals();
  }

  // Opens the document through the real road; the names loaded, with "-" for inactive ones.
  std::vector<std::string> Open() {
    // Cleared here so that each opening is judged by itself. A failed open is reported with EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    gLoaded.clear();
    EXPECT_EQ(OpenDocumentFile(DocumentPath()), noErr);
    std::vector<std::string> names;
    for (const Loaded& loaded : gLoaded) names.push_back((loaded.active ? "" : "-") + loaded.name);
    return names;
  }

  // Counts the trust questions since the alerts were last reset in SetUp. The number runs on over
  // all openings of a test, so the expectations are running totals and not counts for one opening.
  static int Asked() {
    int asked = 0;
    for (const platform::AlertSpec& alert : platform::HeadlessAlerts::Instance().Shown())
      if (alert.messageText == "This document contains scripts") ++asked;
    return asked;
  }

  std::vector<std::pair<std::string, std::string>> savedEnvironment;
};

using Names = std::vector<std::string>;

// ---- The document's scripts and forms ----------------------------------------------------------

TEST_F(Scripts, NumberedScriptsLoadUpToTheFirstMissingNumber) {
  // Number 2 is missing, so the search ends there and "Fourth" under number 3 is not loaded. Even
  // with the scripts turned on, "Second" stays inactive because its own flags are 0.
  WriteDocument({{kScpt, 0, ScriptResource("First", 1, "on Run()\nend")},
                 {kScpt, 1, ScriptResource("Second", 0, "x")},
                 {kScpt, 3, ScriptResource("Fourth", 1, "x")}});
  // The answer must be queued before the opening that asks for it; without one the default answer
  // keeps the scripts off.
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // turn them on
  EXPECT_EQ(Open(), (Names{"First", "-Second"}));
  // Line feeds become the program's carriage returns.
  EXPECT_EQ(gLoaded[0].text, "on Run()\rend");
}

// Names are compared without regard to case: "TOOLS" clashes with "Tools" and keeps its own
// spelling in "TOOLS_2". Forms and scripts are numbered separately, so both kinds start at 0.
TEST_F(Scripts, DuplicateNamesLoadUnderTheNameWithUnderscoreTwoTheScriptInactive) {
  WriteDocument({{kForm, 0, FormResource("Entry")},
                 {kForm, 1, FormResource("Entry")},
                 {kScpt, 0, ScriptResource("Tools", 1, "a")},
                 {kScpt, 1, ScriptResource("TOOLS", 1, "b")}});
  platform::HeadlessAlerts::Instance().QueueAnswer(1);
  EXPECT_EQ(Open(), (Names{"Entry", "Entry_2", "Tools", "-TOOLS_2"}));
}

// The number in the made-up name is that of the resource, here 2, and not a count of the nameless
// forms.
TEST_F(Scripts, AFormWithoutANameIsNamedByItsNumber) {
  WriteDocument({{kForm, 0, FormResource("A")}, {kForm, 1, FormResource("B")}, {kForm, 2, FormResource("")}});
  platform::HeadlessAlerts::Instance().QueueAnswer(1);
  EXPECT_EQ(Open(), (Names{"A", "B", "F_FORM_2"}));
}

TEST_F(Scripts, DamagedResourcesAreLeftOutAndTheRestLoads) {
  std::string claimsMore = ScriptResource("Long", 1, "short");
  // Skips the name's length byte, the four letters of "Long", the two flag bytes and the upper
  // three bytes of the length, and so reaches its lowest byte: 5 becomes 200.
  claimsMore[1 + 4 + 2 + 3] = char(200);  // the length says 200 bytes follow
  WriteDocument({{kForm, 0, "not a blob list"},
                 {kScpt, 0, claimsMore},
                 {kScpt, 1, std::string(1, char(40))},  // a name longer than the resource
                 {kScpt, 2, ScriptResource("Sound", 1, "x")}});
  platform::HeadlessAlerts::Instance().QueueAnswer(1);
  // A damaged script is passed over without ending the numbering, unlike a missing one, so number
  // 2 is still reached. The unreadable form is still handed on, under the name made from its
  // number.
  EXPECT_EQ(Open(), (Names{"F_FORM_0", "Sound"}));
}

// ---- The user's say ------------------------------------------------------------------------------

TEST_F(Scripts, TrustIsAskedDeclinedRememberedAndAskedAgainAfterAChange) {
  // The document stays the same one throughout, and each step closes it before the next opening.
  // Only an accepted question is remembered, and only for the content it was asked about.
  WriteDocument({{kScpt, 0, ScriptResource("Hello", 1, "x")}});
  // Asked; the default answer keeps them off.
  EXPECT_EQ(Open(), (Names{"-Hello"}));
  EXPECT_EQ(Asked(), 1);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  // A decline is not remembered: asked again, and turned on.
  platform::HeadlessAlerts::Instance().QueueAnswer(1);
  EXPECT_EQ(Open(), (Names{"Hello"}));
  // The second question got the queued answer, which this opening used up.
  EXPECT_EQ(Asked(), 2);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  // Remembered.
  EXPECT_EQ(Open(), (Names{"Hello"}));
  // Still two: this opening found the remembered answer and did not ask.
  EXPECT_EQ(Asked(), 2);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  // Changed elsewhere: asked again.
  WriteDocument({{kScpt, 0, ScriptResource("Hello", 1, "y")}}, false);
  EXPECT_EQ(Open(), (Names{"-Hello"}));
  EXPECT_EQ(Asked(), 3);
  // A form added elsewhere counts as a change too.
  ASSERT_EQ(CloseOpenDocument(), noErr);
  platform::HeadlessAlerts::Instance().QueueAnswer(1);
  // The fourth question, accepted, makes the changed script trusted. The form added next is
  // therefore the only reason for the fifth.
  Open();
  ASSERT_EQ(CloseOpenDocument(), noErr);
  WriteDocument({{kForm, 0, FormResource("Extra")}}, false);
  EXPECT_EQ(Open(), (Names{"Extra", "-Hello"}));
  // The fifth question gets the default answer, so the script that was trusted a moment ago loads
  // inactive.
  EXPECT_EQ(Asked(), 5);
}

TEST_F(Scripts, TheUsersOwnEditsStayTrustedOthersDoNot) {
  // A document without scripts, given one in this user's session.
  ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
  EXPECT_EQ(Open(), Names{});
  // Edits as the user would during a session, through the storage of the open document. As in
  // WriteDocument, the blob list is loaded by a GetObject before it is changed.
  auto put = [](const std::string& script) {
    Handle data = nullptr;
    ASSERT_EQ(PtrToHand(script.data(), &data, Size(script.size())), noErr);
    SharedSettingsBlobStorage()->GetObject(kScpt, 0);
    SharedSettingsBlobStorage()->PutObject(kScpt, 0, data);
  };
  put(ScriptResource("Mine", 1, "one"));
  ASSERT_EQ(CloseOpenDocument(), noErr);
  // The script was added in a session that had nothing untrusted, so it loads active at the next
  // opening without a question.
  EXPECT_EQ(Open(), (Names{"Mine"}));
  // Edited again, saved, then closed.
  put(ScriptResource("Mine", 1, "two"));
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  EXPECT_EQ(Open(), (Names{"Mine"}));
  // Shows that the edited text was loaded and that the trust was carried over to it, not left with
  // the earlier version.
  EXPECT_EQ(gLoaded[0].text, "two");
  EXPECT_EQ(Asked(), 0);
  ASSERT_EQ(CloseOpenDocument(), noErr);

  // Edits made in a session whose scripts were kept off are not trusted.
  WriteDocument({{kScpt, 0, ScriptResource("Theirs", 1, "x")}}, false);
  // Number 0 was replaced outside a session, so "Mine" is gone and the new content is unknown. The
  // default answer keeps it off for this session.
  EXPECT_EQ(Open(), (Names{"-Theirs"}));
  put(ScriptResource("Theirs", 1, "y"));
  ASSERT_EQ(CloseOpenDocument(), noErr);
  EXPECT_EQ(Open(), (Names{"-Theirs"}));
  // One question for each of the two openings: editing the script while it was kept off did not
  // make it trusted.
  EXPECT_EQ(Asked(), 2);
}

TEST_F(Scripts, TrustIsKeptPerDocumentAndPerUser) {
  WriteDocument({{kScpt, 0, ScriptResource("Hello", 1, "x")}});
  platform::HeadlessAlerts::Instance().QueueAnswer(1);
  Open();
  // The digest and the document's UUID are read while the document is open, as both come from its
  // content. Trust is then checked for the pair: the same digest under another UUID must not be
  // trusted.
  const std::string digest = DocumentScriptsDigest();
  Str255 uuid;
  gGlobals.Text(6, gtext::kDocumentUUID, uuid);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  EXPECT_TRUE(ScriptsTrusted(PToStd(uuid), digest));
  EXPECT_FALSE(ScriptsTrusted("00000000-0000-0000-0000-000000000000", digest));
  // Another user's configuration holds nothing of it.
  gScriptTrustPath = folder.Path("other/script-trust.conf");
  EXPECT_FALSE(ScriptsTrusted(PToStd(uuid), digest));
  EXPECT_EQ(Open(), (Names{"-Hello"}));
}

TEST_F(Scripts, HoldingOptionAndShiftLoadsTrustedScriptsInactive) {
  WriteDocument({{kScpt, 0, ScriptResource("Hello", 1, "x")}});
  platform::HeadlessAlerts::Instance().QueueAnswer(1);
  EXPECT_EQ(Open(), (Names{"Hello"}));
  ASSERT_EQ(CloseOpenDocument(), noErr);
  // The script is trusted by now, so the held keys are the only reason left for it to load
  // inactive. The event is global and is cleared after the opening.
  platform::SetCurrentEvent(platform::MakeModifierEvent(platform::kOptionKeyFlag | platform::kShiftKeyFlag));
  EXPECT_EQ(Open(), (Names{"-Hello"}));
  platform::SetCurrentEvent(nullptr);
}

TEST_F(Scripts, WithoutAUserInterfaceUntrustedScriptsLoadInactiveUnasked) {
  WriteDocument({{kForm, 0, FormResource("Entry")}, {kScpt, 0, ScriptResource("Hello", 1, "x")}});
  // Set only after the document is written, and put back to false by TearDown.
  gNoGUI = true;
  // No forms without windows, and nobody to ask.
  EXPECT_EQ(Open(), (Names{"-Hello"}));
  EXPECT_EQ(Asked(), 0);
}

// ---- The Autoload folder and script files ---------------------------------------------------------

TEST_F(Scripts, PreloadToolsLoadsAtLaunchAsToolsAndNotAgainWithTheDocument) {
  // One file for each case: a preload, an ordinary script, an empty one, a file of another kind
  // and a script in a folder further down.
  folder.MakeFile("scripts/Autoload/Preload_Tools.qsscript", "on Run()\nend");
  folder.MakeFile("scripts/Autoload/Ledger.qsscript", "on Run()\nend");
  folder.MakeFile("scripts/Autoload/Empty.qsscript", "");
  folder.MakeFile("scripts/Autoload/notes.txt", "not a script");
  folder.MakeFile("scripts/Autoload/Inner/Deep.qsscript", "on Run()\nend");
  const int32_t first = ScriptLoadNumber();
  LoadPreloadScripts();
  // Before any document is open only the preload is handed on, named without its "Preload_"
  // prefix.
  ASSERT_EQ(gLoaded.size(), 1u);
  EXPECT_EQ(gLoaded[0].kind, "external script");
  EXPECT_EQ(gLoaded[0].name, "Tools");
  EXPECT_EQ(gLoaded[0].loadNumber, 0);

  ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
  Open();
  // Open() emptied the record, so a second loading of Tools would show here. The empty file, the
  // text file and the script in the inner folder hand nothing to the hooks either.
  ASSERT_EQ(gLoaded.size(), 1u);
  EXPECT_EQ(gLoaded[0].name, "Ledger");
  // Every file loaded raises the load number, an empty one too.
  EXPECT_EQ(ScriptLoadNumber(), first + 4);
}

TEST_F(Scripts, AScriptBlobFileLoadsItsFormsAndInflatedScriptsButNoNameTaken) {
  auto* list = new CBlobList;
  list->IBlobList();
  auto put = [list](OSType type, int16_t id, const std::string& data) {
    list->PutObjectPtr(data.data(), int32_t(data.size()), type, id);
  };
  // Six blobs: a form and a script that should load, a form and a script whose name is in use, a
  // private script, and one whose text is not zlib data.
  put(kForm, 0, FormResource("KitForm"));
  put(kForm, 1, FormResource("Taken"));
  put(MakeFourCC("scpz"), 0, ScriptResource("Kit", 3, Compressed("on Run()\r\nend")));
  put(MakeFourCC("scpz"), 1, ScriptResource("Taken", 1, Compressed("x")));
  put(MakeFourCC("scpz"), 2, ScriptResource("Kit_pvt", 1, Compressed("x")));
  put(MakeFourCC("scpz"), 3, ScriptResource("Broken", 1, "not deflated"));
  Handle flat = list->FlattenToHandle(MakeFourCC("QBlb"));
  const std::string path = folder.Path("Kit.qsblob");
  ASSERT_EQ(platform::WriteWholeFile(path, *flat, size_t(GetHandleSize(flat)), MakeFourCC("QBlb"), 0), noErr);
  DisposeHandle(flat);
  list->DisposeAll();
  CFileSpec spec;
  spec.Specify(path.c_str());

  gExisting = {"Taken"};
  // The beep counter and the load number run on over the whole process, so both are noted first
  // and only the differences are checked.
  const int beeps = platform::HeadlessAlerts::Instance().BeepCount();
  const int32_t number = ScriptLoadNumber();
  Load_QSScript_File(&spec, false, 7);
  // KitForm, Kit and Kit_pvt load. Both blobs called "Taken" are refused because scriptExists
  // knows the name, and "Broken" cannot be inflated.
  ASSERT_EQ(gLoaded.size(), 3u);
  EXPECT_EQ(gLoaded[0].kind, "external form");
  EXPECT_EQ(gLoaded[0].name, "KitForm");
  EXPECT_EQ(gLoaded[1].kind, "external script");
  EXPECT_EQ(gLoaded[1].name, "Kit");
  // The line end is converted after inflating: CR LF becomes one CR, not two.
  EXPECT_EQ(gLoaded[1].text, "on Run()\rend");
  EXPECT_EQ(gLoaded[1].loadNumber, number);
  EXPECT_EQ(gLoaded[1].value, 7);
  EXPECT_EQ(gLoaded[2].name, "Kit_pvt");
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), beeps + 2);

  // As the document's own: every form, the scripts inactive, the private ones left out.
  gLoaded.clear();
  Load_QSScript_File(&spec, true, 1);
  Names names;
  for (const Loaded& loaded : gLoaded) names.push_back(loaded.kind + " " + (loaded.active ? "" : "-") + loaded.name);
  // gExisting still holds "Taken", but it does not matter on this road: both blobs of that name
  // load. "Broken" is left out again.
  EXPECT_EQ(names, (Names{"form KitForm", "form Taken", "script -Kit", "script -Taken"}));
}

// ---- Properties files ------------------------------------------------------------------------------

CVariable* AddProperty(CNameTable* table, const std::string& name, tValue value, bool persistent = true) {
  // The variable is returned so that a caller can set further flags, such as shared, after it is
  // in the table.
  auto* variable = new CVariable;
  Str255 pname;
  StdToP(name, pname);
  variable->IVariable(pname);
  variable->SetValue(&value);
  variable->property = true;
  variable->persistent = persistent;
  table->Insert(variable);
  return variable;
}

// This and the two helpers below wrap the out-parameter calls, so that values can be written
// inline in the case tables.
tValue Text(const std::string& text) {
  tValue value;
  MakeTextValue(&value, text);
  return value;
}

tValue Number(double number) {
  tValue value;
  MakeNumberValue(&value, number);
  return value;
}

tValue Date(uint32_t date) {
  tValue value;
  MakeDateValue(&value, date);
  return value;
}

// Tests write the table "saved" to a file with UnloadProps and compile it into "loaded" with
// LoadProps. Two tables are needed so that a value found afterwards can only have come from the
// file.
class Properties : public Scripts {
 protected:
  void SetUp() override {
    Scripts::SetUp();
    saved = NewTable();
    loaded = NewTable();
  }
  void TearDown() override {
    saved->DisposeAll();
    loaded->DisposeAll();
    Scripts::TearDown();
  }
  static CNameTable* NewTable() {
    auto* table = new CNameTable;
    table->INameTable(gScriptIntrinsics);
    return table;
  }
  // Looks in the loaded table alone. The parent is detached for the lookup, since a built-in of
  // the same name would otherwise be found there, and is put back before returning. The result is
  // null for a missing name or an entry that is not a variable. Within this class the method hides
  // the struct of the same name.
  CVariable* Loaded(const std::string& name) {
    Str255 pname;
    StdToP(name, pname);
    CNameTable* parent = loaded->parent;
    loaded->parent = nullptr;
    auto* variable = dynamic_cast<CVariable*>(loaded->Lookup(pname));
    loaded->parent = parent;
    return variable;
  }
  // Opened in binary mode so that line ends are compared as written. A missing file gives an empty
  // string.
  std::string FileText() {
    std::ifstream in(folder.Path("support/Test.properties"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  CNameTable* saved = nullptr;
  CNameTable* loaded = nullptr;
};

TEST_F(Properties, TextsNumbersAndDatesCompileBackAsTheyWere) {
  struct Case {
    const char* name;
    tValue value;
  };
  // Has no finite decimal form, so it comes back unchanged only if enough digits are written.
  const double third = 1.0 / 3.0;
  Case cases[] = {
      {"plain", Text("Plain text")},
      {"quoted", Text("He said \"no\" twice")},
      {"lines", Text("first\rsecond\nthird\r\nfourth\tcolumn")},
      {"backslashes", Text("C:\\folder\\new \\n not a line break\\")},
      {"comment", Text("// not a comment; nor this /* */")},
      {"accented", Text("Z\xC3\xBCrich \xE2\x82\xAC 5")},
      {"empty", Text("")},
      {"zero", Number(0)},
      {"negative", Number(-1.5)},
      {"tenth", Number(0.1)},
      {"money", Number(1234567.89)},
      {"third", Number(third)},
      {"huge", Number(1e300)},
      {"tiny", Number(5e-324)},
      {"long", Number(123456789012345678.0)},
      {"leap", Date(MakeDate(29, 2, 2024))},
      {"timed", Date(MakeDate(1, 7, 2021) + 3723)},
      {"nodate", Date(0)},
  };
  for (Case& row : cases) AddProperty(saved, row.name, row.value);
  ASSERT_TRUE(UnloadProps("Test.properties", saved));
  ASSERT_TRUE(LoadProps("Test.properties", loaded));
  for (const Case& row : cases) {
    CVariable* variable = Loaded(row.name);
    ASSERT_NE(variable, nullptr) << row.name;
    Str255 pname;
    StdToP(row.name, pname);
    saved->parent = nullptr;
    auto* before = dynamic_cast<CVariable*>(saved->Lookup(pname));
    saved->parent = gScriptIntrinsics;
    // The kind must match first, because it decides which member of the value is compared below.
    ASSERT_EQ(variable->value.kind, before->value.kind) << row.name;
    switch (before->value.kind) {
      case VTEXT:
        EXPECT_EQ(TextOf(&variable->value), TextOf(&before->value)) << row.name;
        break;
      case VNUMBER:
        // Compares the bits and not the numbers: 0.1 must come back as the very same double, and a
        // zero that changed its sign would fail.
        EXPECT_EQ(std::memcmp(&variable->value.number, &before->value.number, sizeof(double)), 0)
            << row.name << " " << variable->value.number;
        break;
      default:
        EXPECT_EQ(variable->value.date, before->value.date) << row.name;
    }
    EXPECT_TRUE(variable->persistent) << row.name;
  }
  // One line each, texts between double quotes with backslash escapes.
  const std::string text = FileText();
  EXPECT_NE(text.find("persistent local property quoted = \"He said \\\"no\\\" twice\"\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("persistent local property money = 1234567.89\n"), std::string::npos) << text;
}

TEST_F(Properties, AnInjectedValueStaysTextAndNothingOfItRuns) {
  // The texts try to close the quotes early, begin a new line or handler, or put a call between
  // two strings. Each must come back as plain text.
  const std::string injected[] = {
      "x\"\npersistent local property injected = 1\n//",
      "\ron Unload()\r  let injected = 1\rend\r",
      "\" & GetProfile() & \"",
      "x\\\"\rpersistent local property injected = 2",
  };
  int n = 0;
  for (const std::string& text : injected) AddProperty(saved, "note" + std::to_string(n++), Text(text));
  ASSERT_TRUE(UnloadProps("Test.properties", saved));
  ASSERT_TRUE(LoadProps("Test.properties", loaded));
  // The names are note0 to note3, so a fifth item would mean that part of a text was compiled as a
  // declaration.
  EXPECT_EQ(loaded->GetNumItems(), 4);
  EXPECT_EQ(Loaded("injected"), nullptr);
  for (int i = 0; i < 4; ++i) {
    CVariable* variable = Loaded("note" + std::to_string(i));
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(TextOf(&variable->value), injected[i]);
  }
}

TEST_F(Properties, WhatCannotBeWrittenIsLeftOutAndTheRestKept) {
  AddProperty(saved, "kept", Number(5));
  // This name starts with a digit and the next one holds a space, so neither could be read back as
  // a property name.
  AddProperty(saved, "2nd", Number(1));
  AddProperty(saved, "has space", Number(1));
  AddProperty(saved, "overlong", Text(std::string(3000, 'x')));
  // Neither this value nor infinity can be written as a number literal.
  AddProperty(saved, "nan", Number(std::numeric_limits<double>::quiet_NaN()));
  AddProperty(saved, "infinite", Number(std::numeric_limits<double>::infinity()));
  AddProperty(saved, "fleeting", Number(1), false);
  CVariable* shared = AddProperty(saved, "everyones", Number(1));
  // Set after the insertion; a shared property is left out although it is persistent.
  shared->shared = true;
  // Leaving properties out is no failure: the call still reports success.
  ASSERT_TRUE(UnloadProps("Test.properties", saved));
  const std::string text = FileText();
  EXPECT_NE(text.find("property kept = 5\n"), std::string::npos) << text;
  // The space after the name makes the search match the whole name, as it stands before the equals
  // sign in a declaration.
  for (const char* left : {"2nd", "has space", "overlong", "nan", "infinite", "fleeting", "everyones"})
    EXPECT_EQ(text.find(std::string("property ") + left + " "), std::string::npos) << left;
  ASSERT_TRUE(LoadProps("Test.properties", loaded));
  ASSERT_NE(Loaded("kept"), nullptr);
  EXPECT_EQ(Loaded("kept")->value.number, 5);
}

TEST_F(Properties, PropertiesSeeTheBuiltInsOfTheRootNameTable) {
  folder.MakeFile("support/Test.properties", "persistent local property size = Abs(-2)\n");
  ASSERT_TRUE(LoadProps("Test.properties", loaded));
  ASSERT_NE(Loaded("size"), nullptr);
  // The initialiser is an expression, so its value shows that Abs was found through the table's
  // parent and was run while the file was compiled.
  EXPECT_EQ(Loaded("size")->value.number, 2);
  // A missing file is passed over.
  EXPECT_TRUE(LoadProps("Missing.properties", loaded));
}

TEST_F(Properties, TheGlobalPropertiesLoadWithTheDocumentsScriptsAndAreSavedAtItsClose) {
  // Written before the opening, because the global properties are read along with the document's
  // scripts.
  folder.MakeFile("support/Global QSScript.properties", "persistent local property visits = 41\n");
  ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
  Open();
  Str255 name;
  StdToP("visits", name);
  CNameTable* parent = gScriptProperties->parent;
  // Detached as in the fixture's lookup, so that the variable must be in this table and not among
  // the built-ins.
  gScriptProperties->parent = nullptr;
  auto* visits = dynamic_cast<CVariable*>(gScriptProperties->Lookup(name));
  gScriptProperties->parent = parent;
  ASSERT_NE(visits, nullptr);
  EXPECT_EQ(parent, gScriptIntrinsics);
  tValue more = Number(42);
  visits->SetValue(&more);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  std::ifstream in(folder.Path("support/Global QSScript.properties"));
  // Compared as a whole: the close replaces the file, and the old line with 41 must not remain
  // beside the new one.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "persistent local property visits = 42\n");
}

}  // namespace
