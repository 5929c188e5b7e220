// Drill-down to a record window through the program's application object and a real
// document: modeless over a window that is not modal (the window already showing the record
// brought forward instead), modal otherwise with the observer told of an accepted form, codes
// locked meanwhile. Also the verbs that open the sample document, the manual and the
// accounts set-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/commandstrings.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/shell/idle.h"
#include "app/shell/appresources.h"
#include "app/document/prefs.h"
#include "app/resources/builtinresources.h"
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "foundation/core/dates.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "framework/core/director.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/forms/rform.h"
#include "framework/views/window.h"
#include "model/business/names.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/cursor.h"
#include "platform/events.h"
#include "platform/nativeview.h"
#include "app/scripted_runloop.h"
#include "app/shell_fixture.h"
#include "support/tempfolder.h"

namespace drilldown_test {
namespace {

using qs_test::AppTest;

// A record window as a subsystem would make one, recording what it met.
struct Seen {
  int16_t form = 0;
  bool locked = false;
  bool modal = false;
  std::string code;
};
std::vector<Seen>* gSeen = nullptr;

class DrillForm : public CRForm {
 public:
  void Before(CObject* data) override {
    LoadRec();
    Str255 code;
    static_cast<CName*>(record)->RCode(code);
    gSeen->push_back({formNumber, gLockPrimaryKeyCodes, modalAtCreation != 0, PToStd(code)});
    CRForm::Before(data);
  }
  void ItemHit(int16_t item) override {
    CRForm::ItemHit(item);
    if (item == defaultItem) OKRecord();
  }
};

class Watcher : public CObservable {
 public:
  void Notify(const char* message) override { heard.push_back(message); }
  std::vector<std::string> heard;
};

using qs_test::ScriptedRunLoop;

class DrillDown : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_EQ(CreateDocumentFile(folder.Path("Books.qsd")), noErr);
    gSeen = &seen;
    // The names window's template is not authored yet: the page prompt's stands in.
    const BuiltInFormTemplate* stand = FindFormTemplateIn(gFormTemplateTable, 3002);
    ASSERT_NE(stand, nullptr);
    table[0] = {19833, stand->bytes, stand->length, stand->source};
    table[1] = {0, nullptr, 0, nullptr};
    savedTable = gFormTemplateTable;
    gFormTemplateTable = table;
    ASSERT_TRUE(RegisterClassMaker(4, [] { return new DrillForm; }));
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    AddName("ACME");
    AddName("BOLT");
    // A window in front for the drill-down to open over.
    front = new CDirector;
    front->IDirector(app);
    auto* window = new CWindow;
    window->IWindow(1, false, gDesktop, front);
    window->AttachNativeWindow(new platform::NativeWindow({100, 100, 300, 200}, platform::kTitledWindow));
    front->window = window;
    window->Select();
  }

  void TearDown() override {
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    ClearClassMakers();
    gFormTemplateTable = savedTable;
    gSeen = nullptr;
    gModal = false;
    // The record windows go before their document, as a close takes them.
    for (int32_t i = gDesktop->windows->GetNumItems(); i >= 1; --i) {
      auto* window = static_cast<CWindow*>(gDesktop->windows->NthItem(i));
      if (auto* form = dynamic_cast<DrillForm*>(window->GetSupervisor())) form->Dispose();
    }
    watcher->Dispose();
    if (DocumentIsOpenHere()) CloseOpenDocument();
    AppTest::TearDown();
  }

  static void AddName(const std::string& code) {
    CSelection* selection = CSelection::New(kNameFile, "");
    auto* record = new CName;
    record->IRecord(selection);
    record->New();
    Str255 text;
    StdToP(code, text);
    record->WCode(text);
    record->Write();
    record->Dispose();
    selection->Dispose();
  }

  static CSelection* NameSelection(const std::string& code) {
    CSelection* selection = CSelection::New(kNameFile, "drill");
    Str255 text;
    StdToP(code, text);
    selection->SearchRaw(kSearchNew, CName::kCode, kRelEqual, text, nullptr);
    return selection;
  }

  // The user answers the record window in front at its modal loop.
  void Answer(bool accept) {
    loop.steps.push_back([accept] {
      auto* form = dynamic_cast<DrillForm*>(gDesktop->GetTopWindow()->GetSupervisor());
      ASSERT_NE(form, nullptr);
      accept ? form->HitDefault() : form->HitCancel();
    });
  }

  static int RecordWindows() {
    int count = 0;
    for (int32_t i = 1; i <= gDesktop->windows->GetNumItems(); ++i) {
      auto* window = static_cast<CWindow*>(gDesktop->windows->NthItem(i));
      if (dynamic_cast<DrillForm*>(window->GetSupervisor())) ++count;
    }
    return count;
  }

  qs_test::TempFolder folder{"drilldown"};
  BuiltInFormTemplate table[2] = {};
  const BuiltInFormTemplate* savedTable = nullptr;
  std::vector<Seen> seen;
  ScriptedRunLoop loop;
  CDirector* front = nullptr;
  Watcher* watcher = new Watcher;  // outlives the windows that it watches
};

TEST_F(DrillDown, OverAWindowThatIsNotModalTheRecordOpensModelessAndOnce) {
  DoDrillDown(nullptr, watcher, 4, 19833, NameSelection("BOLT"), "");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].code, "BOLT");
  EXPECT_TRUE(seen[0].locked);
  EXPECT_FALSE(seen[0].modal);
  EXPECT_FALSE(gLockPrimaryKeyCodes);  // put back as it was
  EXPECT_EQ(RecordWindows(), 1);
  CSelection* bolt = NameSelection("BOLT");
  CRForm* open = FindAlreadyOpen(bolt);
  bolt->Dispose();
  ASSERT_NE(open, nullptr);

  // The same record again: the open window comes forward, no second one is made.
  front->window->Select();
  DoDrillDownSel(NameSelection("BOLT"));
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(RecordWindows(), 1);
  EXPECT_EQ(gDesktop->GetTopWindow(), open->window);
  // Another record opens its own window.
  DoDrillDownSel(NameSelection("ACME"));
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(RecordWindows(), 2);
  // The observer watches the window it asked for; nothing was accepted yet.
  EXPECT_TRUE(watcher->heard.empty());
}

TEST_F(DrillDown, OverAModalWindowTheRecordRunsModallyAndTheObserverHearsOfAnAcceptedForm) {
  gModal = true;  // a modal form is up: no modeless window may open
  for (bool accept : {false, true}) {
    front->window->Select();
    Answer(accept);
    DoDrillDownSel(NameSelection("ACME"));
    EXPECT_EQ(watcher->heard.size(), 0u);  // DoDrillDownSel has no observer
    front->window->Select();
    Answer(accept);
    DoDrillDown(nullptr, watcher, 4, 19833, NameSelection("ACME"), "");
    EXPECT_EQ(watcher->heard, accept ? std::vector<std::string>{"After"} : std::vector<std::string>{}) << accept;
    EXPECT_EQ(RecordWindows(), 0);
  }
  ASSERT_EQ(seen.size(), 4u);
  for (const Seen& s : seen) {
    EXPECT_TRUE(s.modal);
    EXPECT_TRUE(s.locked);
  }
  EXPECT_FALSE(gLockPrimaryKeyCodes);
}

TEST_F(DrillDown, WithoutAWindowToOpenOverOrAMakerNothingOpens) {
  ClearClassMakers();
  ClearLastError();
  DoDrillDownSel(NameSelection("ACME"));
  EXPECT_NE(GetLastErrorFromLog().find("not available yet"), std::string::npos);
  ASSERT_TRUE(RegisterClassMaker(4, [] { return new DrillForm; }));
  front->window->Dispose();
  front->window = nullptr;
  front->Dispose();
  ASSERT_EQ(gDesktop->GetTopWindow(), nullptr);
  DoDrillDownSel(NameSelection("ACME"));  // leak checking shows the selection went
  EXPECT_TRUE(seen.empty());
}

// The verbs with flows of their own, on a real sample document and real folders.
class SampleAndManual : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    savedSupport.Specify(&gAppSupportFolderSpec);
    // The Documents folder of the test's own home, without a sample yet.
    documents = gUserDocumentsFolderSpec.GetNativePathString();
    ASSERT_EQ(documents.rfind("/tmp/", 0), 0u);
    std::filesystem::create_directories(documents);
    std::filesystem::remove(documents + "/Dova Widgets Lumo.quillstack");
    gAppSupportFolderSpec.Specify(folder.MakeFolder("support").c_str());
    InstallBuiltInResources();
    gNavHooks.openFile = [this](const std::string& path) {
      opened.push_back(path);
      return true;
    };
  }
  void TearDown() override {
    if (DocumentIsOpenHere()) CloseOpenDocument();
    WriteAppDomainText("Services", "update", nullptr);
    InstallAppResources(nullptr, 0);
    gNavHooks = NavHooks();
    gIdleServices = IdleServices();
    platform::HeadlessCursors::Instance().SetModifierFlags(0);
    gAppSupportFolderSpec.Specify(&savedSupport);
    AppTest::TearDown();
  }

  static bool Asked(const std::string& title) {
    for (const platform::AlertSpec& alert : Alerts())
      if (alert.messageText == title) return true;
    return false;
  }

  qs_test::TempFolder folder{"sample"};
  CFileSpec savedSupport;
  std::string documents;
  std::vector<std::string> opened;
};

TEST_F(SampleAndManual, TheSampleIsMadeWhenMissingOpenedAndAsksNoBackup) {
  const std::string sample = documents + "/Dova Widgets Lumo.quillstack";
  NavDispatch(MakeFourCC("samp"), "", "");
  ASSERT_TRUE(DocumentIsOpenHere());
  EXPECT_TRUE(std::filesystem::exists(sample));
  EXPECT_EQ(tDate(gGlobals.Long(1, 36)), MakeDate(31, 12, 2036));
  // The user's own use of the sample since, which a fresh one would not hold.
  gGlobals.SetLong(1, 36, 12345);
  ASSERT_EQ(CloseOpenDocument(), noErr);

  // Present: opened as it is, unless the user holds Option and asks for a fresh one.
  NavDispatch(MakeFourCC("samp"), "", "");
  ASSERT_TRUE(DocumentIsOpenHere());
  EXPECT_FALSE(Asked("Replace Dova Widgets?"));
  EXPECT_EQ(gGlobals.Long(1, 36), 12345);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  platform::HeadlessCursors::Instance().SetModifierFlags(platform::kOptionKeyFlag);
  for (int answer : {1, 0}) {  // "Use Existing", then "Replace"
    platform::HeadlessAlerts::Instance().Reset();
    platform::HeadlessAlerts::Instance().QueueAnswer(answer);
    NavDispatch(MakeFourCC("samp"), "", "");
    ASSERT_TRUE(DocumentIsOpenHere());
    EXPECT_TRUE(Asked("Replace Dova Widgets?"));
    EXPECT_EQ(gGlobals.Long(1, 36), answer == 0 ? int32_t(MakeDate(31, 12, 2036)) : 12345) << answer;
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }
  // A name is a name in the Documents folder, never a path.
  NavDispatch(MakeFourCC("samp"), "../Elsewhere.quillstack", "");
  EXPECT_FALSE(DocumentIsOpenHere());
  EXPECT_FALSE(std::filesystem::exists(documents + "/../Elsewhere.quillstack"));
}

TEST_F(SampleAndManual, TheManualOpensOnlyInItsEditionAndIsOtherwiseOfferedForDownload) {
  const std::string manual = folder.Path("support/Quillstack Manual.pdf");
  struct Case {
    const char* content;  // null: no manual
    const char* version;  // null: no version file
    int answer;           // to "Download manual now?": 0 yes, 1 no
    bool asked;
    bool opened;
    bool kept;
  };
  const Case cases[] = {
      {"%PDF", "9.0", 1, false, true, true},   // the edition's manual opens at once
      {"%PDF", "8.5", 1, true, false, true},   // older: offered and declined: nothing opens
      {"", "9.0", 1, true, false, false},      // empty: deleted, offered, declined
      {nullptr, nullptr, 0, true, false, false},  // accepted, but nothing downloads here
  };
  for (const Case& c : cases) {
    std::filesystem::remove(manual);
    std::filesystem::remove(manual + ".vers.txt");
    if (c.content) std::ofstream(manual) << c.content;
    if (c.version) std::ofstream(manual + ".vers.txt") << c.version;
    opened.clear();
    platform::HeadlessAlerts::Instance().Reset();
    platform::HeadlessAlerts::Instance().QueueAnswer(c.answer);
    NavDispatch(MakeFourCC("shel"), "Quillstack Manual.pdf", "");
    EXPECT_EQ(Asked("Download manual now?"), c.asked) << c.version;
    EXPECT_EQ(opened.size(), c.opened ? 1u : 0u) << c.version;
    EXPECT_EQ(std::filesystem::exists(manual), c.kept) << c.version;
  }
}

TEST_F(SampleAndManual, ADownloadedDescriptionGoesToTheInstallerAndTheInstalledManualOpens) {
  static std::vector<std::string> asked, installed;
  asked.clear();
  installed.clear();
  gNavHooks.download = [](const std::string& address) {
    asked.push_back(address);
    return std::string("<manual/>");
  };
  gIdleServices.softwareUpdateCheck = [](const std::string& description) {
    installed.push_back(description);
    std::ofstream(gAppSupportFolderSpec.GetNativePathString() + "/Quillstack Manual.pdf") << "%PDF";
  };
  const std::string address = "https://services.example";
  ASSERT_TRUE(WriteAppDomainText("Services", "update", &address));
  platform::HeadlessAlerts::Instance().QueueAnswer(0);
  NavDispatch(MakeFourCC("shel"), "Quillstack Manual.pdf", "");
  EXPECT_EQ(asked, std::vector<std::string>{"https://services.example/services/manual_info.php?vers=9.0.1"});
  EXPECT_EQ(installed, std::vector<std::string>{"<manual/>"});
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(SampleAndManual, AccountsSetUpRunsThenThePanelIsShownAgain) {
  std::vector<std::string> steps;
  gNavHooks.accountsSetup = [&steps] { steps.push_back("setup"); };
  gNavHooks.changePanel = [&steps](const std::string& panel) { steps.push_back("panel " + panel); };
  NavDispatch(MakeFourCC("view"), "", "");
  EXPECT_EQ(steps, (std::vector<std::string>{"setup", "panel "}));
}

}  // namespace

}  // namespace drilldown_test
