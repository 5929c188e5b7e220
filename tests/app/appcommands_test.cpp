// The application's commands: the fixed commands through a recording registry, the
// privileges they test, their unique windows, the tables they say changed, the rules
// before the tables and Quit against a window that will not close.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <map>
#include <string>
#include <vector>

#include "app/appcommands.h"
#include "app/document.h"
#include "app/scripts.h"
#include "foundation/pstring.h"
#include "framework/director.h"
#include "framework/window.h"
#include "platform/events.h"
#include "shell_fixture.h"
#include "support/tempfolder.h"

namespace {

using qs_test::AppTest;
using qs_test::TempFolder;

class CommandWindowDirector : public CDirector {
 public:
  int16_t GetID() override { return 4242; }
  bool Close(bool quitting) override {
    if (refuse) return false;
    return CDirector::Close(quitting);
  }
  bool refuse = false;
};

struct Record {
  std::vector<int32_t> made;     // modeless windows made
  std::vector<int32_t> ran;      // modal runs
  std::vector<std::pair<int16_t, bool>> asked;  // privileges tested, told
  std::vector<std::vector<int16_t>> notified;
  std::vector<int16_t> refused;
  bool accept = true;
  uint32_t modifiers = 0;
  int beeps = 0;
  std::vector<std::pair<int32_t, bool>> reports;
  std::vector<std::pair<std::string, bool>> scripts;
  int logs = 0;
};
Record* gRecord = nullptr;

class AppCommands : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The table is tested with its own makers only, not the shell's (Open Recent, Manual).
    ClearCommandMakers();
    gRecord = &record;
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

  void TearDown() override {
    if (DocumentIsOpenHere()) CloseOpenDocument();
    ClearCommandMakers();
    gAppCommandHooks = {};
    gRecord = nullptr;
    gNumScripts = 0;
    gModal = false;
    AppTest::TearDown();
  }

  CommandWindowDirector* NewWindow() {
    auto* director = new CommandWindowDirector;
    director->IDirector(app);
    auto* window = new CWindow;
    window->IWindow(1, false, gDesktop, director);
    director->window = window;
    return director;
  }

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

TEST_F(AppCommands, FixedCommandsRunTheirMakerOnceTheirPrivilegesAreGranted) {
  struct Case {
    int32_t command;
    bool modeless;
    std::vector<int16_t> refused;
    std::vector<std::pair<int16_t, bool>> asked;
    bool runs;
  };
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
    record = Record{};
    record.refused = c.refused;
    RegisterRecording(c.command, c.modeless);
    EXPECT_TRUE(DoApplicationCommand(c.command));
    EXPECT_EQ(record.asked, c.asked) << c.command;
    size_t runs = c.modeless ? record.made.size() : record.ran.size();
    EXPECT_EQ(runs, c.runs ? 1u : 0u) << c.command;
  }
}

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
  EXPECT_FALSE(DoApplicationCommand(424242));
}

TEST_F(AppCommands, AModelessWindowStaysUniqueAndAltMakesANewEnquiryOnly) {
  RegisterRecording(12500, true);  // account enquiry
  RegisterRecording(12503, true);  // accounts list
  DoApplicationCommand(12500);
  CDirector* enquiry = CommandWindow(12500);
  ASSERT_NE(enquiry, nullptr);
  DoApplicationCommand(12500);
  EXPECT_EQ(record.made.size(), 1u);  // brought forward, not made again
  EXPECT_EQ(record.asked.size(), 1u);

  record.modifiers = platform::kOptionKeyFlag;
  DoApplicationCommand(12500);
  EXPECT_EQ(record.made.size(), 2u);
  EXPECT_NE(CommandWindow(12500), enquiry);

  DoApplicationCommand(12503);
  DoApplicationCommand(12503);  // Alt does not make a second list
  EXPECT_EQ(record.made.size(), 3u);

  // A closed window is forgotten: the command makes a new one.
  CDirector* list = CommandWindow(12503);
  ASSERT_TRUE(list->Close(false));
  record.modifiers = 0;
  EXPECT_EQ(CommandWindow(12503), nullptr);
  DoApplicationCommand(12503);
  EXPECT_EQ(record.made.size(), 4u);
  ForgetCommandWindow(CommandWindow(12503));
  EXPECT_EQ(CommandWindow(12503), nullptr);
}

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
    EXPECT_EQ(gLastReportPrintedCmd, 32017);
  }
  record.modifiers = 0;

  // A script command: its menu text is the script's name; custom below the standard ones.
  Str255 name;
  StdToP("Tidy Names", name);
  gBartender->InsertMenuCmd(3200, name, 21, 0);
  gNumScripts = 1;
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
  EXPECT_EQ(record.beeps, 3);
  gModal = false;

  // Shift with Preferences opens the log; without it the preferences form runs.
  RegisterRecording(3101, false);
  record.modifiers = platform::kShiftKeyFlag;
  DoApplicationCommand(3101);
  EXPECT_EQ(record.logs, 1);
  EXPECT_TRUE(record.ran.empty());
  record.modifiers = 0;
  DoApplicationCommand(3101);
  EXPECT_EQ(record.ran, std::vector<int32_t>{3101});
}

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

TEST_F(AppCommands, TheCalculatorIsStartedByItsArgumentVectorOrBeeps) {
  // With no calculator on the path there is only the beep.
  std::string saved = getenv("PATH") ? getenv("PATH") : "";
  TempFolder folder{"calc"};
  setenv("PATH", folder.Root().c_str(), 1);
  EXPECT_FALSE(LaunchCalculator());
  EXPECT_EQ(record.beeps, 1);
  // A stand-in named as the second calculator, which must not be given to a shell.
  std::string kcalc = folder.Path("kcalc");
  FILE* script = fopen(kcalc.c_str(), "w");
  ASSERT_NE(script, nullptr);
  fprintf(script, "#!/bin/sh\n/usr/bin/touch '%s'\n", folder.Path("ran").c_str());
  fclose(script);
  chmod(kcalc.c_str(), 0700);
  EXPECT_TRUE(LaunchCalculator());
  setenv("PATH", saved.c_str(), 1);
  for (int i = 0; i < 200 && access(folder.Path("ran").c_str(), F_OK) != 0; ++i) usleep(10000);
  EXPECT_EQ(access(folder.Path("ran").c_str(), F_OK), 0);
  EXPECT_EQ(record.beeps, 1);
}

}  // namespace
