// A report's scripts: loaded from the standard plug-ins folder, or once the user agreed to
// them (asked once, remembered for the report as it stands); refused and logged without
// windows; always sandboxed; gone with their scope.
#include <filesystem>

#include "host_support.h"
#include "platform/alert.h"

namespace qs_host_test {
namespace {

class ReportScripts : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    const char* value = std::getenv("QUILLSTACK_PLUGINS_DIR");
    savedPlugins = value ? value : "";
    setenv("QUILLSTACK_PLUGINS_DIR", folder.MakeFolder("share").c_str(), 1);
    LocateStandardFolders();
    std::filesystem::create_directories(gStandardPlugInsFolderSpec.GetNativePathString() + "/Reports");
    gScriptTrustPath = folder.Path("trust.conf");
    platform::HeadlessAlerts::Instance().Reset();
  }
  void TearDown() override {
    gScriptTrustPath.clear();
    platform::HeadlessAlerts::Instance().Reset();
    if (savedPlugins.empty()) unsetenv("QUILLSTACK_PLUGINS_DIR");
    else setenv("QUILLSTACK_PLUGINS_DIR", savedPlugins.c_str(), 1);
    HostTest::TearDown();
  }
  static int Asked() {
    int asked = 0;
    for (const platform::AlertSpec& alert : platform::HeadlessAlerts::Instance().Shown())
      if (alert.messageText == "This report contains scripts") ++asked;
    return asked;
  }
  // The report's scripts loaded in a scope: how many loaded, and whether the one loaded
  // was sandboxed.
  int LoadIn(const std::string& report, const std::string& text, bool* sandboxed = nullptr) {
    LoadedScriptsAutoUnloader scope;
    int loaded = scope.LoadReportScripts(report, {{"ReportScript", text}});
    if (CNativeScript* script = host->GetNamedScript(PName("ReportScript")); script && sandboxed)
      *sandboxed = script->sandboxed;
    return loaded;
  }
  std::string savedPlugins;
};

TEST_F(ReportScripts, FromTheStandardPlugInsTheyLoadUnaskedAlwaysSandboxed) {
  const std::string report = gStandardPlugInsFolderSpec.GetNativePathString() + "/Reports/Sales.qsr";
  bool sandboxed = false;
  EXPECT_EQ(LoadIn(report, "on Load\n Note(\"ran\")\nend\n", &sandboxed), 1);
  EXPECT_TRUE(sandboxed);
  EXPECT_EQ(Asked(), 0);
  EXPECT_EQ(Notes(), std::vector<std::string>{"ran"});
  EXPECT_EQ(host->Count(), 0);  // gone with the scope
}

TEST_F(ReportScripts, ElsewhereTheUserIsAskedOnceAndAChangedReportAgain) {
  const std::string report = folder.Path("Downloads/Sales.qsr");
  const std::string text = "on Load\n Note(\"ran\")\nend\n";
  // Declined (the default answer): nothing runs, and it is asked again next time.
  EXPECT_EQ(LoadIn(report, text), 0);
  EXPECT_EQ(Asked(), 1);
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // "Run Scripts"
  EXPECT_EQ(LoadIn(report, text), 1);
  EXPECT_EQ(Asked(), 2);
  // Remembered for the report as it stands.
  EXPECT_EQ(LoadIn(report, text), 1);
  EXPECT_EQ(Asked(), 2);
  // Its scripts changed: asked again.
  EXPECT_EQ(LoadIn(report, text + "on Other\nend\n"), 0);
  EXPECT_EQ(Asked(), 3);
  EXPECT_EQ(Notes(), (std::vector<std::string>{"ran", "ran"}));
}

TEST_F(ReportScripts, WithoutWindowsAnUnagreedReportsScriptsAreRefusedAndLogged) {
  gNoGUI = true;
  EXPECT_EQ(LoadIn(folder.Path("Downloads/Sales.qsr"), "on Load\n Note(\"ran\")\nend\n"), 0);
  EXPECT_EQ(Asked(), 0);
  EXPECT_TRUE(Notes().empty());
}

}  // namespace
}  // namespace qs_host_test
