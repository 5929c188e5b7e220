// The application's commands: the fixed commands through a recording registry, the
// privileges they test, their unique windows, the tables they say changed, the rules
// before the tables and Quit against a window that will not close.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <filesystem>

#include <map>
#include <string>
#include <vector>

#include "app/shell/appcommands.h"
#include "app/shell/cmdlineactions.h"
#include "app/shell/commandstrings.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/scripts.h"
#include "app/document/sessionstate.h"
#include "foundation/files/textfile.h"
#include "framework/core/importchore.h"
#include "model/document/docsettings.h"
#include "model/ledgers/taxtable.h"
#include "platform/panels.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/views/desktop.h"
#include "framework/core/director.h"
#include "framework/views/window.h"
#include "platform/events.h"
#include "foundation/core/alerts.h"
#include "platform/alert.h"
#include "foundation/core/log.h"
#include "platform/nativeview.h"
#include "schema/schema.h"
#include "app/recorded_launches.h"
#include "app/shell_fixture.h"
#include "support/tempfolder.h"

// Drives the application's commands by number and checks what each one asked, made, ran and
// reported. The fixture replaces the application's hooks with lambdas that write into one Record,
// reached through gRecord, and the tests register makers that either return a bare window or
// answer like a modal form. A command then goes through DoApplicationCommand, and the test
// compares the record with a row of its case table. The later fixture adds a real document in a
// temporary folder for commands that save, reopen or change it. Hooks, makers and several flags
// are globals, so TearDown has to put them back between tests.
extern bool gForceReindex;

namespace {

using qs_test::AppTest;
using qs_test::TempFolder;

// A bare director that notes the commands it gets and can refuse to close, as a window with
// unsaved entries would. Refusal returns before the base Close runs, so nothing of the window is
// taken down and a later attempt can still succeed.
class CommandWindowDirector : public CDirector {
 public:
  int16_t GetID() override { return 4242; }
  void DoCommand(int32_t command) override {
    // Noted before the base class sees it, so the list holds the command whatever the base does
    // with it.
    commands.push_back(command);
    CDirector::DoCommand(command);
  }
  std::vector<int32_t> commands;
  bool Close(bool quitting) override {
    if (refuse) return false;
    return CDirector::Close(quitting);
  }
  bool refuse = false;
};

// Holds both what a test sets and what the hooks note. The inputs are refused, accept and
// modifiers; the rest is output. Assigning a fresh Record{} brings back the defaults: nothing
// refused, forms accepted, no keys held.
struct Record {
  std::vector<int32_t> made;     // modeless windows made
  std::vector<int32_t> ran;      // modal runs
  // Each entry is the privilege and whether the user is to be told of a refusal; the order of the
  // questions counts in the comparisons.
  std::vector<std::pair<int16_t, bool>> asked;  // privileges tested, told
  // One inner list for each call, so {{5, 10}} is a single notice naming two tables and not two
  // notices.
  std::vector<std::vector<int16_t>> notified;
  std::vector<int16_t> refused;
  bool accept = true;
  uint32_t modifiers = 0;
  int beeps = 0;
  std::vector<std::pair<int32_t, bool>> reports;
  std::vector<std::pair<std::string, bool>> scripts;
  int logs = 0;
};
// The hooks capture nothing and reach the current test's record through this pointer. It is set
// before they are installed and is null between tests.
Record* gRecord = nullptr;

class AppCommands : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The table is tested with its own makers only, not the shell's (Open Recent, Manual).
    ClearCommandMakers();
    gRecord = &record;
    // The question is noted before it is answered, so a refused privilege shows in asked as well.
    gAppCommandHooks.allowed = [](int16_t privilege, bool tell) {
      gRecord->asked.push_back({privilege, tell});
      for (int16_t refused : gRecord->refused)
        if (refused == privilege) return false;
      return true;
    };
    gAppCommandHooks.modifiers = [] { return gRecord->modifiers; };
    gAppCommandHooks.notifyFilesChanged = [](const std::vector<int16_t>& changes) {
      gRecord->notified.push_back(changes);
    };
    gAppCommandHooks.beep = [] { ++gRecord->beeps; };
    gAppCommandHooks.reportCommand = [](int32_t command, bool edit) {
      gRecord->reports.push_back({command, edit});
    };
    gAppCommandHooks.launchScript = [](const std::string& name, bool custom) {
      gRecord->scripts.push_back({name, custom});
    };
    gAppCommandHooks.openLog = [] { ++gRecord->logs; };
  }

  // The document closes first, while the hooks and the record they write to still stand. The hooks
  // use gRecord without testing it, so they are emptied before the pointer becomes null.
  void TearDown() override {
    if (DocumentIsOpenHere()) CloseOpenDocument();
    ClearCommandMakers();
    gAppCommandHooks = {};
    gRecord = nullptr;
    gNumScripts = 0;
    gModal = false;
    AppTest::TearDown();
  }

  // Makes a director under the application with a window of its own. The caller gets a plain
  // pointer and does not delete it; the director is found again in app->directors until its window
  // closes.
  CommandWindowDirector* NewWindow() {
    auto* director = new CommandWindowDirector;
    director->IDirector(app);
    auto* window = new CWindow;
    window->IWindow(1, false, gDesktop, director);
    director->window = window;
    return director;
  }

  // Fills just one of the maker's two functions, which is what tells a modeless command from a
  // modal one. Accept is read when the form runs and not when it is registered, so a test may
  // change it in between.
  void RegisterRecording(int32_t command, bool modeless) {
    CommandMaker maker;
    if (modeless) {
      maker.makeWindow = [this](int32_t c) -> CDirector* {
        gRecord->made.push_back(c);
        return NewWindow();
      };
    } else {
      maker.run = [](int32_t c) {
        gRecord->ran.push_back(c);
        return gRecord->accept;
      };
    }
    RegisterCommandMaker(command, maker);
  }

  Record record;
};

// Each row gives the privileges refused, the exact questions expected in order, and whether the
// maker runs.
TEST_F(AppCommands, FixedCommandsRunTheirMakerOnceTheirPrivilegesAreGranted) {
  struct Case {
    int32_t command;
    bool modeless;
    std::vector<int16_t> refused;
    std::vector<std::pair<int16_t, bool>> asked;
    bool runs;
  };
  // For 12516 either of two privileges is enough. With 55 refused it asks 55 and 62 quietly and
  // runs; with both refused it asks 55 once more, this time telling the user. For 6401 both are
  // needed: 44 is granted, 74 is refused and the form does not run.
  const Case cases[] = {
      {12500, true, {}, {{81, true}}, true},
      {12500, true, {81}, {{81, true}}, false},         // refused: shown, nothing made
      {2007, true, {}, {}, true},                       // no privilege
      {12516, true, {55}, {{55, false}, {62, false}}, true},  // either will do
      {12516, true, {55, 62}, {{55, false}, {62, false}, {55, true}}, false},
      {6401, false, {74}, {{44, true}, {74, true}}, false},   // both needed
      {6401, false, {}, {{44, true}, {74, true}}, true},
      {6412, false, {}, {}, true},                      // the one import without 44
      {1004, false, {37}, {{37, true}}, false},
      {13301, false, {}, {}, true},
  };
  for (const Case& c : cases) {
    ClearCommandMakers();
    // The whole record is reset before the refusals are set, as the other order would wipe them.
    // It is assigned in place, so gRecord stays valid.
    record = Record{};
    record.refused = c.refused;
    RegisterRecording(c.command, c.modeless);
    // True means that the command was recognised, not that it did anything: the refused rows
    // return it too.
    EXPECT_TRUE(DoApplicationCommand(c.command));
    EXPECT_EQ(record.asked, c.asked) << c.command;
    size_t runs = c.modeless ? record.made.size() : record.ran.size();
    EXPECT_EQ(runs, c.runs ? 1u : 0u) << c.command;
  }
}

// A known command without a maker is unavailable, yet running it returns true and has no effect.
TEST_F(AppCommands, ACommandWithoutMakerDoesNothingAndIsUnavailable) {
  for (int32_t command : {2001, 12503, 1017, 6413, 10005, 72}) {
    EXPECT_FALSE(ApplicationCommandAvailable(command)) << command;
    EXPECT_TRUE(DoApplicationCommand(command)) << command;
  }
  EXPECT_TRUE(record.asked.empty());  // not even a privilege asked
  RegisterRecording(2001, true);
  EXPECT_TRUE(ApplicationCommandAvailable(2001));
  // Beyond the current schema's tables there is no list, maker or not.
  RegisterRecording(10036, true);
  EXPECT_FALSE(ApplicationCommandAvailable(10036));
  // False is kept for a number that is no command at all, unlike the known ones above that merely
  // lack a maker.
  EXPECT_FALSE(DoApplicationCommand(424242));
}

// The first window stays the one for its command until it closes or a newer one takes its place.
// Only the enquiry lets Alt make another.
TEST_F(AppCommands, AModelessWindowStaysUniqueAndAltMakesANewEnquiryOnly) {
  RegisterRecording(12500, true);  // account enquiry
  RegisterRecording(12503, true);  // accounts list
  DoApplicationCommand(12500);
  CDirector* enquiry = CommandWindow(12500);
  ASSERT_NE(enquiry, nullptr);
  DoApplicationCommand(12500);
  EXPECT_EQ(record.made.size(), 1u);  // brought forward, not made again
  // Bringing the window forward does not ask for the privilege again.
  EXPECT_EQ(record.asked.size(), 1u);

  record.modifiers = platform::kOptionKeyFlag;
  DoApplicationCommand(12500);
  EXPECT_EQ(record.made.size(), 2u);
  // The lookup now gives the newer enquiry, so a later plain command would bring that one forward.
  EXPECT_NE(CommandWindow(12500), enquiry);

  DoApplicationCommand(12503);
  DoApplicationCommand(12503);  // Alt does not make a second list
  // Three in all: two enquiries and one list, although the list's command ran twice with Alt held.
  EXPECT_EQ(record.made.size(), 3u);

  // A closed window is forgotten: the command makes a new one.
  CDirector* list = CommandWindow(12503);
  ASSERT_TRUE(list->Close(false));
  record.modifiers = 0;
  EXPECT_EQ(CommandWindow(12503), nullptr);
  DoApplicationCommand(12503);
  EXPECT_EQ(record.made.size(), 4u);
  // Forgetting by hand empties the lookup just as closing did, so the next command would make a
  // window afresh.
  ForgetCommandWindow(CommandWindow(12503));
  EXPECT_EQ(CommandWindow(12503), nullptr);
}

// Forms notify only when accepted, except 2010, which sends its notice either way; 2017 sends none
// even when accepted.
TEST_F(AppCommands, ModalCommandsTellWhichTablesChanged) {
  struct Case {
    int32_t command;
    bool accept;
    std::vector<std::vector<int16_t>> notified;
  };
  const Case cases[] = {
      {2010, false, {{5, 10}}},  // receipts notify even when cancelled
      {2010, true, {{5, 10}}},
      {12508, true, {{1}}},
      {12508, false, {}},
      {6412, true, {{10}}},
      {6412, false, {}},
      {2017, true, {}},
  };
  for (const Case& c : cases) {
    ClearCommandMakers();
    record = Record{};
    record.accept = c.accept;
    RegisterRecording(c.command, false);
    DoApplicationCommand(c.command);
    EXPECT_EQ(record.ran, std::vector<int32_t>{c.command});
    EXPECT_EQ(record.notified, c.notified) << c.command << " " << c.accept;
  }
}

TEST_F(AppCommands, TheRulesBeforeTheTables) {
  // Reports menu: run, or with Shift alone opened for editing; Alt+Shift runs.
  struct Keys {
    uint32_t modifiers;
    bool edit;
  };
  for (Keys k : {Keys{0, false}, Keys{platform::kShiftKeyFlag, true},
                 Keys{platform::kShiftKeyFlag | platform::kOptionKeyFlag, false}}) {
    record.reports.clear();
    record.modifiers = k.modifiers;
    EXPECT_TRUE(DoApplicationCommand(32017));
    EXPECT_EQ(record.reports, (std::vector<std::pair<int32_t, bool>>{{32017, k.edit}}));
    // The command is remembered as the last report in all three cases, also when Shift opened it
    // for editing.
    EXPECT_EQ(gLastReportPrintedCmd, 32017);
  }
  record.modifiers = 0;

  // A script command: its menu text is the script's name; custom below the standard ones.
  Str255 name;
  StdToP("Tidy Names", name);
  gBartender->InsertMenuCmd(3200, name, 21, 0);
  gNumScripts = 1;
  // The standard scripts start at 3201, so 3200 falls below them and is launched with custom set
  // to true.
  gFirstStandardScriptCmd = 3201;
  EXPECT_TRUE(DoApplicationCommand(3200));
  EXPECT_EQ(record.scripts, (std::vector<std::pair<std::string, bool>>{{"Tidy Names", true}}));

  // A Window-menu item under a modal form only beeps.
  gModal = true;
  EXPECT_TRUE(DoApplicationCommand(13601));
  EXPECT_EQ(record.beeps, 1);
  // So do the navigator and the update check.
  DoApplicationCommand(13600);
  DoApplicationCommand(1018);
  // One beep for each of 13601, 13600 and 1018.
  EXPECT_EQ(record.beeps, 3);
  gModal = false;

  // Shift with Preferences opens the log; without it the preferences form runs.
  RegisterRecording(3101, false);
  // Shift leads to the log even though a maker is registered, so ran must stay empty until the key
  // is let go.
  record.modifiers = platform::kShiftKeyFlag;
  DoApplicationCommand(3101);
  EXPECT_EQ(record.logs, 1);
  EXPECT_TRUE(record.ran.empty());
  record.modifiers = 0;
  DoApplicationCommand(3101);
  EXPECT_EQ(record.ran, std::vector<int32_t>{3101});
}

TEST_F(AppCommands, AListByTableNameAndAWindowByTitle) {
  // An item of the lists menu names a table: the table's plain list opens.
  RegisterRecording(10000 + kNameFile, true);
  // These items carry negative numbers made from a menu and an item: menu 99, item 1 gives -(99 *
  // 65536 + 1) = -6488065. Such a number says nothing of the table, which is found by the item's
  // text alone.
  const int32_t byName = -(99 * 65536 + 1), noTable = -(99 * 65536 + 2);
  Str255 text;
  StdToP(PToStd(gSchema8.tables[kNameFile].name), text);
  gBartender->InsertMenuCmd(byName, text, 21, 0);
  StdToP("Nothing Here", text);
  gBartender->InsertMenuCmd(noTable, text, 21, 0);
  EXPECT_TRUE(DoApplicationCommand(byName));
  // A text that matches no table is still taken as handled, but opens nothing: made below holds
  // the one list only.
  EXPECT_TRUE(DoApplicationCommand(noTable));
  EXPECT_EQ(record.made, std::vector<int32_t>{10000 + kNameFile});

  // A Window-menu item brings forward the visible window of its title, not another.
  CommandWindowDirector* ledger = NewWindow();
  CommandWindowDirector* names = NewWindow();
  for (CommandWindowDirector* d : {ledger, names})
    d->window->AttachNativeWindow(new platform::NativeWindow({100, 100, 200, 100}, platform::kTitledWindow));
  StdToP("Ledger", text);
  ledger->window->SetTitle(text);
  StdToP("Names", text);
  names->window->SetTitle(text);
  // Ledger is selected first and Names after it, so Names is in front and the command has to
  // change the order for the test to pass.
  ledger->window->Select();
  names->window->Select();
  StdToP("Ledger", text);
  gBartender->InsertMenuCmd(13605, text, 136, 0);
  EXPECT_TRUE(DoApplicationCommand(13605));
  EXPECT_EQ(gDesktop->GetTopWindow(), ledger->window);
  EXPECT_EQ(record.beeps, 0);
}

TEST_F(AppCommands, HelpExplainsScriptAlertsOpensAddressesAndElseSearchesTheManual) {
  qs_test::RecordedLaunches recorded;
  // The list is static in RecordedLaunches, so the lambda that records and this test share it;
  // clearing it here clears it for both.
  std::vector<std::string>& launched = qs_test::RecordedLaunches::Addresses();
  RegisterRecording(1013, false);
  struct Case {
    const char* keywords;
    bool alert;
    const char* launched;
    bool manual;
  };
  const Case cases[] = {
      {"this alert was posted by a script: Tidy", true, nullptr, false},
      {"https://example.com/help", false, "https://example.com/help", false},
      {"HTTP://example.com", false, "HTTP://example.com", false},
      {"Ledger", false, nullptr, true},
  };
  for (const Case& c : cases) {
    platform::HeadlessAlerts::Instance().Reset();
    launched.clear();
    record.ran.clear();
    std::snprintf(gHelpSearchKey, sizeof gHelpSearchKey, "%s", c.keywords);
    DoApplicationCommand(1013);
    ASSERT_EQ(Alerts().size(), c.alert ? 1u : 0u) << c.keywords;
    if (c.alert) {
      EXPECT_EQ(Alerts()[0].style, platform::AlertStyle::Informational);
      EXPECT_TRUE(Alerts()[0].showsHelp);
    }
    EXPECT_EQ(launched, c.launched ? std::vector<std::string>{c.launched} : std::vector<std::string>{}) << c.keywords;
    EXPECT_EQ(record.ran.size(), c.manual ? 1u : 0u) << c.keywords;
  }
  // The key is a global, and left filled it would steer the next Help command.
  gHelpSearchKey[0] = 0;
}

TEST_F(AppCommands, TutorialAndVideosNeedNoMaker) {
  for (int32_t command : {1014, 1019}) EXPECT_TRUE(ApplicationCommandAvailable(command)) << command;
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // no download
  DoApplicationCommand(1014);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].messageText, "Download manual now?");
  // Emptied first, so that the file name found in the log below can only come from command 1019.
  ClearLastError();
  DoApplicationCommand(1019);
  EXPECT_NE(GetLastErrorFromLog().find("Quillstack Tutorial.pdf"), std::string::npos);
}

// Command 1 is Quit. One refusing window is enough to stop it before the document closes or the
// application ends, and the same command goes through once the window gives way.
TEST_F(AppCommands, QuitWithARefusingWindowKeepsTheDocumentAndTheApplication) {
  TempFolder folder{"appcommands"};
  ASSERT_EQ(CreateDocumentFile(folder.Path("Books.qsd")), noErr);
  CommandWindowDirector* stubborn = NewWindow();
  stubborn->refuse = true;
  app->DoCommand(1);
  EXPECT_TRUE(DocumentIsOpenHere());
  EXPECT_EQ(app->running, 1);
  EXPECT_FALSE(platform::QSApplication::Shared().IsTerminated());

  stubborn->refuse = false;
  app->DoCommand(1);
  EXPECT_FALSE(DocumentIsOpenHere());
  EXPECT_EQ(app->running, 0);
}

// Another document takes the open one's place only once its windows have closed: a window
// whose user keeps unsaved entries (it refuses to close) keeps the open document open.
TEST_F(AppCommands, AnotherDocumentClosesTheOpenOneThroughItsWindows) {
  TempFolder folder{"appcommands"};
  const std::string first = folder.Path("First.qsd"), second = folder.Path("Second.qsd");
  ASSERT_EQ(CreateDocumentFile(second), noErr);
  // The second file is made first and closed again, so that First.qsd is the one open when the
  // switch is tried.
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(CreateDocumentFile(first), noErr);
  CommandWindowDirector* entry = NewWindow();
  entry->refuse = true;
  // The refusal is reported as false, and both the open document and the window's director stay in
  // place.
  EXPECT_FALSE(OpenNamedDocument(second));
  EXPECT_TRUE(IsTheOpenDocument(first));
  EXPECT_TRUE(app->directors->Includes(entry));

  entry->refuse = false;
  EXPECT_TRUE(OpenNamedDocument(second));
  EXPECT_TRUE(IsTheOpenDocument(second));
  // The director has closed with its window, so entry serves here only as an address to look for.
  EXPECT_FALSE(app->directors->Includes(entry));
}

TEST_F(AppCommands, TheCalculatorIsStartedByItsArgumentVectorOrSaysWhatItLookedFor) {
  // With no calculator on the path the alert names the programs looked for.
  std::string saved = getenv("PATH") ? getenv("PATH") : "";
  TempFolder folder{"calc"};
  // The path is narrowed to one empty folder, so a calculator installed on the machine cannot be
  // found and change the result.
  setenv("PATH", folder.Root().c_str(), 1);
  platform::HeadlessAlerts::Instance().Reset();
  EXPECT_FALSE(LaunchCalculator());
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].messageText, "No calculator program is installed");
  for (const char* program : kCalculators)
    EXPECT_NE(shown[0].informativeText.find(program), std::string::npos) << shown[0].informativeText;
  // A stand-in named as the second calculator, which must not be given to a shell.
  std::string kcalc = folder.Path("kcalc");
  FILE* script = fopen(kcalc.c_str(), "w");
  ASSERT_NE(script, nullptr);
  // Touch is named by its full path, since PATH holds nothing but the test's folder when the
  // script starts.
  fprintf(script, "#!/bin/sh\n/usr/bin/touch '%s'\n", folder.Path("ran").c_str());
  fclose(script);
  chmod(kcalc.c_str(), 0700);
  EXPECT_TRUE(LaunchCalculator());
  setenv("PATH", saved.c_str(), 1);
  // The launch does not wait for the program, so its mark is polled for up to 200 times 10 ms, 2
  // seconds.
  for (int i = 0; i < 200 && access(folder.Path("ran").c_str(), F_OK) != 0; ++i) usleep(10000);
  EXPECT_EQ(access(folder.Path("ran").c_str(), F_OK), 0);
  // Still the one alert from the failed attempt: a launch that works shows none.
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown().size(), 1u);
}


// The commands with checks of their own, each on a real document.
class AppCommandChecks : public AppCommands {
 protected:
  // The base comes first, as it sets up the application and the hooks; the new document is then
  // left open for the test.
  void SetUp() override {
    AppCommands::SetUp();
    ASSERT_EQ(CreateDocumentFile(folder.Path("Books.qsd")), noErr);
  }
  // What these tests add is undone first, while the document is still open, as DocSettings belongs
  // to it; the base class then closes the document.
  void TearDown() override {
    gImportHooks = {};
    gNavHooks = NavHooks();
    gAppDelegateHooks = {};
    gDocumentLifecyclePoint = nullptr;
    DocSettings().extendedJobCosting = false;
    platform::HeadlessPanels::Instance().Reset();
    AppCommands::TearDown();
  }
  // Static because the lifecycle hook captures nothing. It outlives a test, so the user clears it
  // before each run.
  static std::vector<std::string>& Points() {
    static std::vector<std::string> points;
    return points;
  }
  // A member, so it is made before SetUp and removed after TearDown, when the document inside it
  // has been closed.
  TempFolder folder{"commandchecks"};
};

TEST_F(AppCommandChecks, BackupSavesUnsavedChangesFirstOrMakesNothing) {
  auto& panels = platform::HeadlessPanels::Instance();
  struct Case {
    const char* name;
    bool dirty;
    int answer;  // to the question: 0 Save, 1 Cancel; -1 not asked
    std::vector<int16_t> refused;
    bool made;
  };
  // Only unsaved changes bring up the question. Cancelled.qsgz starts dirty, gets answer 1 and
  // leaves no file; Saved.qsgz gets answer 0, so the document is saved and then archived.
  const Case cases[] = {
      {"Refused.qsgz", false, -1, {41}, false},
      {"Clean.qsgz", false, -1, {}, true},
      {"Cancelled.qsgz", true, 1, {}, false},
      {"Saved.qsgz", true, 0, {}, true},
  };
  for (const Case& c : cases) {
    record.refused = c.refused;
    if (c.dirty) {
      SetDocumentDirty();
    } else {
      // A clean row needs a saved document whatever state the row before it left.
      ASSERT_EQ(SaveOpenDocument(), noErr);
    }
    platform::HeadlessAlerts::Instance().Reset();
    if (c.answer >= 0) platform::HeadlessAlerts::Instance().QueueAnswer(c.answer);
    panels.QueueSave(folder.Root(), c.name);
    EXPECT_TRUE(ApplicationCommandAvailable(66));
    DoApplicationCommand(66);
    EXPECT_EQ(Alerts().size(), c.answer >= 0 ? 1u : 0u) << c.name;
    if (c.answer >= 0) {
      EXPECT_EQ(Alerts()[0].messageText,
                "There are unsaved changes that need to be saved before a backup can be done. Save now?");
    }
    EXPECT_EQ(std::filesystem::exists(folder.Path(c.name)), c.made) << c.name;
    // The archive holds the document as saved: nothing is left unsaved behind it.
    if (c.made) {
      EXPECT_FALSE(DocumentIsDirty()) << c.name;
    }
    // A refused or cancelled backup may leave its queued file name unused, and it would then
    // answer the next row's panel.
    panels.Reset();
  }
}

// Command 38 works through the transactions list, 2007. Without an open list it makes one,
// unselected, and closes it again; with one open it sends that list the New command, 3008.
TEST_F(AppCommandChecks, NewTransactionUsesTheListOrOpensItUnselectedForThatOnly) {
  std::vector<bool> suppressed;
  CommandWindowDirector* list = nullptr;
  RegisterCommandMaker(2007, {[&](int32_t) -> CDirector* {
                                // Read while the list is being made, the only moment the flag
                                // should be true; it is checked to be false again after the
                                // command.
                                suppressed.push_back(gSuppressNewWindowSelect);
                                return list = NewWindow();
                              },
                              nullptr});
  EXPECT_TRUE(ApplicationCommandAvailable(38));
  DoApplicationCommand(38);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(suppressed, std::vector<bool>{true});
  EXPECT_FALSE(gSuppressNewWindowSelect);
  EXPECT_EQ(CommandWindow(2007), nullptr);  // closed again
  // With the list open it gets the New command and stays.
  DoApplicationCommand(2007);
  // The first list has closed by now, so the pointer is taken again after 2007 made a new one.
  CommandWindowDirector* open = list;
  DoApplicationCommand(38);
  EXPECT_EQ(open->commands, std::vector<int32_t>{3008});
  EXPECT_EQ(CommandWindow(2007), open);
  ClearCommandMakers();
  // The command has no maker of its own: it is available only while the list's maker is
  // registered.
  EXPECT_FALSE(ApplicationCommandAvailable(38));
}

TEST_F(AppCommandChecks, DocumentPreferencesRebuildReportsWhenAcceptedAndRemakeTheJobsList) {
  // The hook captures nothing, so it counts in a static, which is set to zero for a repeated run.
  static int rebuilds = 0;
  rebuilds = 0;
  gAppDelegateHooks.buildReportsMenu = [] { ++rebuilds; };
  std::vector<std::string> panels;
  gNavHooks.changePanel = [&panels](const std::string& panel) { panels.push_back(panel); };
  RegisterRecording(12521, true);
  DoApplicationCommand(12521);
  struct Case {
    bool accept;
    bool jobCostingAfter;
    int rebuilds;
    size_t jobsListsMade;  // the first made above
    size_t panels;
  };
  // The counts add up from row to row. The third turns job costing on, giving rebuild 2, jobs list
  // 2 and panel change 1. The fourth is cancelled, so rebuilds stay at 2, but the setting has
  // changed back and the list and panel counts still rise to 3 and 2.
  const Case cases[] = {
      {false, false, 0, 1, 0},  // nothing changed
      {true, false, 1, 1, 0},
      {true, true, 2, 2, 1},    // job costing on: the jobs list made again
      {false, false, 2, 3, 2},  // and off again, even from a cancelled form
  };
  for (const Case& c : cases) {
    RegisterCommandMaker(1004, {nullptr, [&c](int32_t) {
                                  DocSettings().extendedJobCosting = c.jobCostingAfter;
                                  return c.accept;
                                }});
    DoApplicationCommand(1004);
    EXPECT_EQ(rebuilds, c.rebuilds);
    EXPECT_EQ(record.made.size(), c.jobsListsMade);
    EXPECT_EQ(panels.size(), c.panels);
    EXPECT_NE(CommandWindow(12521), nullptr);
  }
  record.refused = {37};
  DocSettings().extendedJobCosting = false;
  DoApplicationCommand(1004);
  EXPECT_EQ(panels.size(), 2u);  // a refused privilege ends the command
}

TEST_F(AppCommandChecks, DiagnosticsThatAskForAReindexReopenTheDocument) {
  gDocumentLifecyclePoint = [](const char* where) { Points().push_back(where); };
  for (bool reindex : {false, true}) {
    Points().clear();
    RegisterCommandMaker(1006, {nullptr, [reindex](int32_t) {
                                  // Stands for the diagnostics form asking for a reindex: the form
                                  // only raises the flag, and the command acts on it after the
                                  // form returns.
                                  if (reindex) gForceReindex = true;
                                  return true;
                                }});
    DoApplicationCommand(1006);
    EXPECT_TRUE(DocumentIsOpenHere());
    bool reindexed = std::find(Points().begin(), Points().end(), "reindexed") != Points().end();
    EXPECT_EQ(reindexed, reindex);
    // The flag must be down again after the reopening, or a later open would reindex once more.
    EXPECT_FALSE(gForceReindex);
  }
  EXPECT_EQ(record.asked, (std::vector<std::pair<int16_t, bool>>{{125, true}, {125, true}}));
}

TEST_F(AppCommandChecks, TaxRatesAreReadAgainWhenAcceptedAndWrittenBackWhenNot) {
  ASSERT_NE(gTaxTab, nullptr);
  const int32_t rates = gTaxTab->GetNumItems();
  // With no rates to begin with, the accepted and the cancelled run would look the same.
  ASSERT_GT(rates, 0);
  // Cancelled comes first: it has to put back the records that the form removed, and the accepted
  // run then has the full number to remove.
  for (bool accept : {false, true}) {
    // The form edits the rates' records: here it removes them all.
    RegisterCommandMaker(12511, {nullptr, [accept](int32_t) {
                                   TaxDocumentOpen().ReplaceTaxRecords({});
                                   return accept;
                                 }});
    DoApplicationCommand(12511);
    EXPECT_EQ(TaxDocumentOpen().ReadTaxRecords().size(), accept ? 0u : size_t(rates)) << accept;
    // The table in memory must agree with the records: empty after accept, the old count after
    // cancel.
    EXPECT_EQ(gTaxTab->GetNumItems(), accept ? 0 : rates) << accept;
  }
}

TEST_F(AppCommandChecks, LastReportAgainRunsTheMenusCommandOrTheNamedReport) {
  std::vector<std::string> named;
  gNavHooks.printNamedReport = [&named](const std::string& name) {
    named.push_back(name);
    return true;
  };
  Str255 title;
  StdToP("Sales", title);
  gBartender->InsertMenuCmd(32005, title, 126, 0);
  // Makes 32005 the last report run from the menu; the report this notes is cleared before the
  // cases start.
  DoApplicationCommand(32005);
  record.reports.clear();
  struct Case {
    const char* again;
    std::vector<std::pair<int32_t, bool>> reports;
    std::vector<std::string> named;
  };
  const Case cases[] = {
      {"Sales", {{32005, false}}, {}},  // right after it ran from the menu
      {"Ledger", {}, {"Ledger"}},       // the report engine ran another since
  };
  for (const Case& c : cases) {
    record.reports.clear();
    named.clear();
    // The text of 12999 names the report to repeat. When it is the title of the last menu command,
    // Sales, that command runs again; Ledger does not match, so it goes to the report engine by
    // name.
    gBartender->SetCmdString(12999, c.again);
    DoApplicationCommand(12999);
    EXPECT_EQ(record.reports, c.reports) << c.again;
    EXPECT_EQ(named, c.named) << c.again;
  }
}

TEST_F(AppCommandChecks, XMLImportTakesOnlyAFileWithTheHeaderFromItsStart) {
  static std::string seen;
  // Availability follows the import hook: the command is off until one is installed.
  EXPECT_FALSE(ApplicationCommandAvailable(6413));
  gImportHooks.xmlImport = [](CTextFile* file, int16_t) {
    char head[6] = {};
    // Reading <?xml here proves that the importer gets the file from its start, although the
    // header was checked before. The sixth byte of head stays zero and ends the text, also when
    // the file is shorter.
    file->ReadSome(head, 5);
    seen = head;
    return false;
  };
  EXPECT_TRUE(ApplicationCommandAvailable(6413));
  struct Case {
    const char* text;
    std::vector<int16_t> refused;
    std::string imported;
    bool alert;
  };
  // An empty file counts as one without the header and gets the alert. In the last row privilege
  // 44 is refused, so a good file is neither imported nor complained of.
  const Case cases[] = {
      {"<?xml version=\"1.0\"?>\n<Records/>\n", {}, "<?xml", false},
      {"Code,Name\nA,B\n", {}, "", true},
      {"", {}, "", true},
      {"<?xml version=\"1.0\"?>\n", {44}, "", false},
  };
  for (const Case& c : cases) {
    seen.clear();
    record.refused = c.refused;
    std::string path = folder.MakeFile("import.xml", c.text);
    platform::HeadlessAlerts::Instance().Reset();
    platform::HeadlessPanels::Instance().QueueChoose({path});
    DoApplicationCommand(6413);
    EXPECT_EQ(seen, c.imported) << c.text;
    ASSERT_EQ(Alerts().size(), c.alert ? 1u : 0u) << c.text;
    if (c.alert) {
      EXPECT_EQ(Alerts()[0].messageText, "Not an XML file");
      EXPECT_EQ(Alerts()[0].informativeText, "The XML header is missing");
    }
    platform::HeadlessPanels::Instance().Reset();
  }
}

}  // namespace

// Without a journal, Revert discards every unsaved change at once: only a user with the
// privilege is asked, and only Revert discards.
TEST_F(AppCommandChecks, RevertWithoutAJournalAsksBeforeDiscardingEverything) {
  const bool journal = gGlobals.app.useSessionFile;
  gGlobals.app.useSessionFile = false;
  const std::string path = folder.Path("Books.qsd");
  // The preference counts when a document opens, so the one from SetUp is closed and opened again
  // to go without a journal.
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(OpenDocumentFile(path), noErr);
  ASSERT_FALSE(DocumentKeepsJournal());
  struct Case {
    const char* what;
    std::vector<int16_t> refused;
    int answer;  // 0 Revert, 1 Cancel; -1 not asked
    bool discarded;
  };
  const Case cases[] = {
      {"refused", {39}, -1, false},
      {"cancelled", {}, 1, false},
      {"reverted", {}, 0, true},
  };
  for (const Case& c : cases) {
    record.refused = c.refused;
    SetDocumentDirty();
    // A change of this number shows that the document was really read anew, which a cleared dirty
    // flag alone would not prove.
    const uint32_t generation = gApplication->documentGeneration;
    platform::HeadlessAlerts::Instance().Reset();
    if (c.answer >= 0) platform::HeadlessAlerts::Instance().QueueAnswer(c.answer);
    DoApplicationCommand(7);
    if (c.answer >= 0) {
      ASSERT_FALSE(Alerts().empty()) << c.what;
      EXPECT_EQ(Alerts().back().informativeText,
                "Are you sure you want to discard all changes made to \"Books\" since the last Save?");
    }
    EXPECT_EQ(DocumentIsDirty(), !c.discarded) << c.what;
    EXPECT_EQ(gApplication->documentGeneration != generation, c.discarded) << c.what;
    EXPECT_TRUE(DocumentIsOpenHere()) << c.what;
  }
  // The preference changed while it is open holds from its next open only.
  gGlobals.app.useSessionFile = true;
  EXPECT_FALSE(DocumentKeepsJournal());
  // The user's preference is a global and goes back to what it was before the test.
  gGlobals.app.useSessionFile = journal;
}
