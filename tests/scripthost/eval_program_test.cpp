// The real program without windows: a document's trusted script and the Autoload
// folder's preload script load, run Load, and answer --eval through their published
// handlers.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/app_fixture.h"
#include "app/document/document.h"
#include "app/document/scripts.h"
#include "app/document/startup.h"
#include "app/program_runner.h"
#include "foundation/text/pstring.h"
#include "foundation/core/alerts.h"
#include "platform/alert.h"
#include "platform/memory.h"
#include "scripthost/script_resource.h"

namespace {

using qs_host_test::ScriptResource;

// Fixture that keeps the test process and the program it starts on the same throwaway folders.
// Documents are made and agreed to in this process through the application's own calls, then
// opened again by a separate run of the program, so whatever passes between the two goes through
// files.
class EvalProgram : public qs_test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "QUILLSTACK_PLUGINS_DIR"}) {
      const char* value = std::getenv(name);
      // An unset variable is kept as empty text, which TearDown reads as the sign to unset it
      // again.
      saved.emplace_back(name, value ? value : "");
    }
    setenv("HOME", folder.MakeFolder("home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.MakeFolder("home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", folder.MakeFolder("home/.local/share").c_str(), 1);
    setenv("QUILLSTACK_PLUGINS_DIR", folder.MakeFolder("share").c_str(), 1);
    // The path lies under the XDG_CONFIG_HOME set above, so the agreement recorded here is the one
    // the started program looks up.
    gScriptTrustPath = folder.Path("home/.config/quillstack/script-trust.conf");
    LocateStandardFolders();
    MakeParser();
    gStartupHooks.loadScripts = LoadScripts;
  }
  void TearDown() override {
    // A test that stopped halfway can leave its document open; it is closed while the trust path
    // and startup hooks are still in place.
    if (DocumentIsOpenHere()) CloseOpenDocument();
    gScriptTrustPath.clear();
    gStartupHooks = StartupHooks();
    for (const auto& [name, value] : saved) {
      if (value.empty()) unsetenv(name.c_str());
      else setenv(name.c_str(), value.c_str(), 1);
    }
    // Runs after the variables are restored, so that the standard folders no longer point into the
    // test's own folder.
    LocateStandardFolders();
    platform::HeadlessAlerts::Instance().Reset();
    AppFixture::TearDown();
  }

  // A document holding the script, agreed to by this user as the open question asks.
  void WriteTrustedDocument(const std::string& text) {
    ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
    OpenDocument(DocumentPath());
    gDataFile->GetObject(MakeFourCC("scpt"), 0);
    std::string resource = ScriptResource("Calc", 1, text);
    Handle data = nullptr;
    ASSERT_EQ(PtrToHand(resource.data(), &data, Size(resource.size())), noErr);
    gDataFile->PutObject(MakeFourCC("scpt"), 0, data);
    CloseDocument(true);
    ClearGlobals();
    gNoGUI = false;
    // The answer has to be queued before the document is opened, because the question comes up
    // during OpenDocumentFile.
    platform::HeadlessAlerts::Instance().QueueAnswer(1);  // "Turn Scripts On"
    ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
    ASSERT_EQ(CloseOpenDocument(), noErr);
    // The file appearing shows that the answer was recorded and not merely accepted for this one
    // opening.
    ASSERT_TRUE(std::filesystem::exists(gScriptTrustPath));
  }

  qs_test::ProgramRun Run(const std::vector<std::string>& arguments) {
    qs_test::ProgramRun run = qs_test::RunProgram(arguments, folder.Root(), {120});
    // These checks do not stop the test, so the caller still gets the output to examine; the exit
    // status is left to the caller.
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0) << run.err;
    return run;
  }

  // Name and former value of each variable SetUp replaces.
  std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(EvalProgram, PublishedHandlersOfTheDocumentAndThePreloadScriptAnswerEval) {
  WriteTrustedDocument(
      "property loaded = 0\r"
      "on Load\r let loaded = 1000\rend\r"
      "on Twice(x) public\r return x * 2 + loaded\rend\r");
  std::filesystem::create_directories(folder.Path("share/Quillstack 9 Standard Plug-Ins/Scripts/Autoload"));
  // The stream is a temporary, closed at the end of this statement, so the script is completely
  // written before the program starts. Its handler is called below as Built_In, without the
  // Preload_ prefix.
  std::ofstream(folder.Path("share/Quillstack 9 Standard Plug-Ins/Scripts/Autoload/Preload_Built_In.qsscript"))
      << "on Hello public\n return \"hello from the preload\"\nend\n";
  qs_test::ProgramRun run =
      Run({"--no-gui", DocumentPath(), "--eval", "Calc:Twice(21)", "--eval", "Built_In:Hello()", "--close"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // Twice(21) gives 21 * 2 + 1000 = 1042; a plain 42 would mean that Load had not run before the
  // handler was called.
  EXPECT_NE(run.out.find("1042"), std::string::npos) << run.out << run.err;
  EXPECT_NE(run.out.find("hello from the preload"), std::string::npos) << run.out << run.err;
}

TEST_F(EvalProgram, AnUntrustedDocumentsHandlersAreNotReached) {
  WriteTrustedDocument("on Twice(x) public\r return x * 2\rend\r");
  // Only the agreement is withdrawn; the document still holds the same script.
  std::filesystem::remove(gScriptTrustPath);
  qs_test::ProgramRun run = Run({"--no-gui", DocumentPath(), "--eval", "Calc:Twice(21)", "--close"});
  EXPECT_EQ(run.out.find("42"), std::string::npos) << run.out;
  EXPECT_NE((run.out + run.err).find("nobody agreed"), std::string::npos) << run.out << run.err;
}

}  // namespace

