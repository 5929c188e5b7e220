// The shell's small helpers: command texts, the Edit menu's record commands, the backup
// decision, help keywords and opening report and form documents.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/shell/shellhelpers.h"
#include "foundation/core/dates.h"
#include "app/shell_fixture.h"
#include "foundation/bytes/associativelist.h"
#include "foundation/files/filespec.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "framework/forms/form.h"
#include "framework/views/window.h"
#include "platform/menu.h"
#include "platform/nativeview.h"
#include "support/tempfolder.h"

namespace {

using qs_test::AppTest;

// ParseCommand uses its first argument for both input and output: the full text goes in and only
// the command word is left in it, so each case parses a copy. The character after the equals sign
// opens the value and must also close it, which is why a path full of slashes can be wrapped in
// bars.
TEST(ParseCommand, SplitsTheWordAndItsNamedParameters) {
  struct Case {
    std::string text;
    bool good;
    std::string word;
    std::vector<std::pair<std::string, std::string>> parameters;
    // A fragment to look for in the last logged error; when empty, the log is not looked at.
    const char* logged;
  };
  // A leading equals sign is short for the evaluate command: "=Balance(1000)*2\r" gives the word
  // "evaluate" and one parameter, expr, with the text after the sign and without the closing
  // return.
  const Case cases[] = {
      {"report name=\"Sales\" period=/3/", true, "report", {{"name", "Sales"}, {"period", "3"}}, ""},
      {"=Balance(1000)*2\r", true, "evaluate", {{"expr", "Balance(1000)*2"}}, ""},
      {"quit\n", true, "quit", {}, ""},
      {"open   path=|/tmp/a b.qsd|   ", true, "open", {{"path", "/tmp/a b.qsd"}}, ""},
      {"report name=", false, "report", {}, "malformed parameter"},
      {"report name=\"Sales", false, "report", {}, "unmatched param delimiter"},
      {"report name=\"\" x=//", true, "report", {{"name", ""}, {"x", ""}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Drops the message left by the row before, so that a malformed row can't pass on an older
    // error.
    ClearLastError();
    std::string command = c.text;
    AssociativeList parameters;
    EXPECT_EQ(ParseCommand(command, parameters), c.good);
    EXPECT_EQ(command, c.word);
    // After a failed parse the parameters are not compared, though the command word is: "report
    // name=" still leaves "report" behind.
    if (c.good) {
      // The count is asserted, not just expected, because the loop below indexes both lists by the
      // expected size.
      ASSERT_EQ(parameters.Count(), c.parameters.size());
      for (size_t i = 0; i < c.parameters.size(); ++i) EXPECT_EQ(parameters.At(i), c.parameters[i]);
    }
    if (*c.logged) {
      EXPECT_NE(GetLastErrorFromLog().find(c.logged), std::string::npos);
    }
  }
  std::string command = "report NAME=/Sales/";
  AssociativeList parameters;
  ASSERT_TRUE(ParseCommand(command, parameters));
  EXPECT_EQ(parameters.GetValue("name"), "Sales");  // names ignore case
}

TEST(About, ShowsTheDayThisProgramWasBuilt) {
  std::string date = BuildDate();
  std::tm built{};
  const char* end = strptime(date.c_str(), "%b %d %Y", &built);
  // strptime returns the first character it did not read, so the end must be the terminating zero:
  // text after the year fails here.
  ASSERT_TRUE(end != nullptr && *end == '\0') << date;
  // Not a fixed day long past, and not later than today.
  EXPECT_GE(built.tm_year + 1900, 2026) << date;
  // timegm takes the day at midnight UTC, so a program built earlier on the same UTC day still
  // passes.
  EXPECT_LE(timegm(&built), std::time(nullptr)) << date;

  // All four slots are filled first, so the empty fourth one below shows that DoAbout overwrites
  // it and does not leave old text in the alert.
  SetAlertParams("left", "from", "an earlier", "alert");
  DoAbout();
  Str255 p[4];
  GetParamText(p[0], p[1], p[2], p[3]);
  EXPECT_EQ(PToStd(p[0]), kVersionNumber);
  EXPECT_EQ(PToStd(p[1]), "Build date: " + date);
  EXPECT_EQ(PToStd(p[2]), kProcessorName);
  EXPECT_EQ(PToStd(p[3]), "");
}

TEST(AutoBackup, DueWhenTheIntervalEndsWithinSixHours) {
  // The moment lies above 2,147,483,647, so the sums must hold for seconds that no longer fit a
  // signed 32-bit number.
  constexpr uint32_t kNow = 3'900'000'000u;
  constexpr uint32_t kDay = 86'400;
  constexpr uint32_t kHour = 3'600;
  struct Case {
    bool enabled;
    int32_t days;
    uint32_t ago;
    bool due;
  };
  // A backup is due once six hours or less remain. An overdue one also counts, the switch turned
  // off wins over 30 days without a backup, and an interval of zero days is due at once, even with
  // no time passed.
  const Case cases[] = {
      {true, 7, 6 * kDay + 19 * kHour, true},   // due in five hours
      {true, 7, 6 * kDay + 17 * kHour, false},  // due in seven hours
      {true, 7, 8 * kDay, true},
      {false, 7, 30 * kDay, false},
      {true, 0, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AutoBackupDue(c.enabled, c.days, kNow - c.ago, kNow), c.due)
        << c.enabled << " " << c.days << " " << c.ago;
}

class Helpers : public AppTest {
 protected:
  // The hooks and the help key are globals that outlive a test, so they are emptied here before
  // the next test can see them.
  void TearDown() override {
    gShellHelperHooks = {};
    gHelpSearchKey[0] = 0;
    AppTest::TearDown();
  }
  std::string CommandText(int32_t command) {
    Str255 text;
    gBartender->GetCmdText(command, text);
    return PToStd(text);
  }
};

TEST_F(Helpers, TheEditMenuNamesTheRecordsOfTheFrontWindow) {
  std::string error;
  platform::SetMainMenu(BuildMenuBar("menu 3 Edit\n  3008 New\n  3009 Modify\n  3010 Delete\n"
                                     "  3011 Duplicate\n",
                                     &error));
  ASSERT_TRUE(error.empty()) << error;
  Str255 name;
  StdToP("Account", name);
  // The second argument asks for plurals. New keeps the singular, since it makes one record; the
  // other three commands take "Accounts".
  AdjustEditMenu(name, true);
  EXPECT_EQ(CommandText(3008), "New Account");
  EXPECT_EQ(CommandText(3011), "Duplicate Accounts");
  EXPECT_EQ(CommandText(3010), "Delete Accounts");
  EXPECT_EQ(CommandText(3009), "Modify Accounts...");
  // The same menu is renamed a second time, which shows that the texts are built from the record
  // name and not from what the menu already says.
  AdjustEditMenu(name, false);
  EXPECT_EQ(CommandText(3008), "New Account");
  EXPECT_EQ(CommandText(3010), "Delete Account");
  EXPECT_EQ(CommandText(3011), "Duplicate Account");
  EXPECT_EQ(CommandText(3009), "Modify Account...");
  SetUserReadOnly(1);  // a user who may only look
  AdjustEditMenu(name, true);
  // Put back before the check, so the global setting does not stay behind; the menu text is
  // already made by then.
  SetUserReadOnly(0);
  EXPECT_EQ(CommandText(3009), "View Accounts...");
}

TEST_F(Helpers, TheCloseCommandBacksUpWhenTheDocumentsSettingSaysItIsDue) {
  const uint32_t now = uint32_t(CurrentDateTime());
  const uint32_t day = 86'400;
  gGlobals.app.backupAuto = true;
  gGlobals.app.backupPeriodicity = 7;
  // The last backup was 6 days and 19 hours ago, which leaves 5 of the 7 days' hours, inside the
  // six-hour margin.
  gGlobals.SetLong(1, 36, int32_t(now - 6 * day - 19 * 3'600));
  EXPECT_TRUE(DoAutoBackup());
  gGlobals.SetLong(1, 36, int32_t(now - day));
  EXPECT_FALSE(DoAutoBackup());
  gGlobals.app.backupAuto = false;
  // A last backup at time zero is long overdue, so the refusal below can come only from the
  // switch.
  gGlobals.SetLong(1, 36, 0);
  EXPECT_FALSE(DoAutoBackup());
}

TEST_F(Helpers, HelpKeywordsComeFromThePendingKeyOrTheFrontForm) {
  Str255 keywords;
  // The buffer is filled beforehand, so a call that finds no keywords can be seen to leave it
  // alone.
  StdToP("unchanged", keywords);
  GetFrontWindowHelpKeyWords(keywords);
  EXPECT_EQ(PToStd(keywords), "unchanged");  // no window

  auto* form = new CForm;
  form->IDirector(app);
  form->formNumber = 3101;
  auto* window = new CWindow;
  window->IWindow(1, false, gDesktop, form);
  window->AttachNativeWindow(new platform::NativeWindow({100, 100, 300, 200}, platform::kTitledWindow));
  form->window = window;
  window->SetTitleString("Preferences");
  window->nativeWindow->MakeKeyAndOrderFront();
  GetFrontWindowHelpKeyWords(keywords);
  EXPECT_EQ(PToStd(keywords), "Preferences");

  // The form is still in front with its title, so this shows that a pending key goes before the
  // front form.
  std::strcpy(gHelpSearchKey, "Bank reconciliation");
  GetFrontWindowHelpKeyWords(keywords);
  EXPECT_EQ(PToStd(keywords), "Bank reconciliation");
  gHelpSearchKey[0] = 0;

  // The window stays in front and keeps its title; the form number of zero alone stops it from
  // giving keywords.
  form->formNumber = 0;
  StdToP("unchanged", keywords);
  GetFrontWindowHelpKeyWords(keywords);
  EXPECT_EQ(PToStd(keywords), "unchanged");
  form->Dispose();
}

// These stand outside the test so that the hook lambdas can reach them without capturing.
int gAnalysesOpened = 0;
int gDesignersOpened = 0;
int gGroupsOpened = 0;
bool gHasMacro = false;

TEST_F(Helpers, ReportAndFormDocumentsOpenByTypeOnce) {
  gAnalysesOpened = gDesignersOpened = gGroupsOpened = 0;
  gShellHelperHooks.openAnalysis = [](CXDataFile* file) -> CDirector* {
    ++gAnalysesOpened;
    // The file belongs to the hook once it is handed over, so the hook disposes of it.
    file->Dispose();
    return nullptr;
  };
  // The flag is read at each call, so the test can change the route later without setting the hook
  // again.
  gShellHelperHooks.hasFormGroupMacro = [](CXDataFile*) { return gHasMacro; };
  gShellHelperHooks.openFormGroup = [](CXDataFile* file) {
    ++gGroupsOpened;
    file->Dispose();
  };
  gShellHelperHooks.openFormDesigner = [](CXDataFile* file, OSType) {
    ++gDesignersOpened;
    file->Dispose();
  };
  qs_test::TempFolder files{"shellhelpers"};
  const std::string folder = files.Root();
  std::string analysis = folder + "/Budget.adf";
  std::ofstream(analysis) << "analysis";
  CFileSpec spec;
  spec.Specify(analysis.c_str());

  OpenReport(MakeFourCC("ADF_"), &spec);
  EXPECT_EQ(gAnalysesOpened, 1);
  OpenReport(MakeFourCC("CREP"), &spec);  // a custom report opens no window
  EXPECT_EQ(gAnalysesOpened, 1);

  // Already open: brought to the front, not opened again.
  gShellHelperHooks.windowShowing = [](const std::string& path) -> CDirector* {
    return path.find("Budget.adf") != std::string::npos ? static_cast<CDirector*>(gApplication->directors->FirstItem()) : nullptr;
  };
  auto* shown = new CDirector;
  shown->IDirector(app);
  OpenReport(MakeFourCC("ADF_"), &spec);
  EXPECT_EQ(gAnalysesOpened, 1);
  shown->Dispose();
  gShellHelperHooks.windowShowing = nullptr;

  // Missing: error -43, nothing opens.
  CFileSpec missing;
  missing.Specify((folder + "/Gone.adf").c_str());
  // Alerts are counted from here, because earlier ones may already be in the list.
  size_t before = Alerts().size();
  OpenReport(MakeFourCC("ADF_"), &missing);
  EXPECT_EQ(gAnalysesOpened, 1);
  EXPECT_EQ(Alerts().size(), before + 1);
  OpenForm(MakeFourCC("CFRM"), &missing);
  EXPECT_EQ(Alerts().size(), before + 2);
  EXPECT_EQ(gDesignersOpened + gGroupsOpened, 0);

  std::string formDoc = folder + "/Invoice.form";
  std::ofstream(formDoc) << "form";
  CFileSpec formSpec;
  formSpec.Specify(formDoc.c_str());
  gHasMacro = false;
  // With type 0 the macro hook decides the route: no macro opens the form designer, a macro opens
  // the form group.
  OpenForm(0, &formSpec);
  EXPECT_EQ(gDesignersOpened, 1);
  gHasMacro = true;
  OpenForm(0, &formSpec);
  EXPECT_EQ(gGroupsOpened, 1);
}

}  // namespace
