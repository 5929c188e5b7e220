// Command strings of panels, hot links and messages: parsing, the verbs that run commands,
// open lists and start new records, the verbs that run code only for trusted documents, and
// drill-down to forms that may not exist. A real document is open; the list windows and
// services of later subsystems are recorded.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <set>
#include <vector>

#include "app/shell/commandstrings.h"
#include "app/document/document.h"
#include "app/document/startup.h"
#include "app/document/scripts.h"
#include "app/windows/windowfactory.h"
#include "app/app_fixture.h"
#include "app/recorded_launches.h"
#include "database/selection.h"
#include "foundation/core/log.h"
#include "platform/memory.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "framework/core/application.h"
#include "foundation/bytes/associativelist.h"
#include "foundation/core/dates.h"
#include "framework/views/desktop.h"
#include "model/business/names.h"
#include "model/records/record.h"
#include "model/transactions/transaction.h"
#include "support/pstr.h"
#include "platform/alert.h"

namespace {

// Sends command strings and bare verbs through ParseCommandString, NavDispatch and
// DispatchCommandString, then compares what came out with tables of expected calls. The
// CommandStrings fixture opens a fresh document and puts recorders in place of the application and
// the navigation hooks, so commands land in RecordingApp and hook calls in one ordered list. The
// two share openLists: running a list's command adds its number, the listExists hook reads it, and
// list command 4 takes it out again. Tests set the document kind and clear the recordings before a
// dispatch, because both outlast it.
constexpr OSType Verb(const char (&text)[5]) {
  return MakeFourCC(text);
}

// Run-time counterpart of Verb for the case tables, whose verbs are plain pointers and so cannot
// bind to an array of five characters. The first character goes into the highest byte: "buil"
// gives 0x6275696C. The uint8_t casts stop a character above 127 from spreading its sign over the
// other bytes. The text must have at least four characters.
OSType VerbOf(const char* text) {
  return OSType(uint8_t(text[0])) << 24 | OSType(uint8_t(text[1])) << 16 | OSType(uint8_t(text[2])) << 8 |
         OSType(uint8_t(text[3]));
}

// Notes commands without passing them to CApplication, so no window is made and no command takes
// effect beyond the bookkeeping here.
struct RecordingApp : CApplication {
  void DoCommand(int32_t command) override {
    commands.push_back(command);
    // Taken while the command runs, because the flag is already clear again by the time
    // NavDispatch returns.
    suppressed.push_back(gSuppressNewWindowSelect);
    // Numbers from 2000 up count as list windows that are now open; 1014 or 3 leave the set alone.
    // With opens false the command is still noted but its list stays missing, which plays a list
    // that failed to open.
    if (opens && command >= 2000) openLists.insert(command);
  }
  std::vector<int32_t> commands;
  // Runs parallel to commands: the same index belongs to the same command.
  std::vector<bool> suppressed;
  std::set<int32_t> openLists;
  bool opens = true;
};

class CommandStrings : public qs_test::AppFixture {
 protected:
  // The script loader is replaced before the document is created, so creating it finds an empty
  // function. The hooks capture this, which ties them to the life of the fixture.
  void SetUp() override {
    AppFixture::SetUp();
    gStartupHooks.loadScripts = [] {};
    ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
    recording = new RecordingApp;
    recording->IApplication();
    gApplication = recording;
    // Keeps the trust decisions made here inside the test's own folder.
    gScriptTrustPath = folder.Path("trust.conf");
    gNavHooks.commandEnabled = [this](int32_t command) { return disabled.count(command) == 0; };
    gNavHooks.listExists = [this](int32_t list) { return recording->openLists.count(list) != 0; };
    gNavHooks.selectTab = [this](int32_t list, int32_t tab) { calls.push_back({"tab", list, tab}); };
    // Command 4 closes the list as far as the tests go: after it, listExists answers false for
    // that number.
    gNavHooks.listCommand = [this](int32_t list, int32_t command) {
      calls.push_back({"list", list, command});
      if (command == 4) recording->openLists.erase(list);
    };
    gNavHooks.changePanel = [this](const std::string& panel) { calls.push_back({"panel " + panel, 0, 0}); };
    // The untitled flag is kept as 1 or 0 in the first number of the call.
    gNavHooks.launchScriptApp = [this](const std::string& name, bool untitled) {
      calls.push_back({"script " + name, untitled, 0});
    };
    gNavHooks.openFile = [this](const std::string& path) {
      calls.push_back({"open " + path, 0, 0});
      return true;
    };
  }

  // The hooks go first since they point into this fixture and at the recording application. The
  // gopher is cleared after the application is disposed, so that it cannot still name it. The
  // document closes while the empty script loader is in place, and the start-up hooks are reset
  // after that.
  void TearDown() override {
    gNavHooks = NavHooks();
    recording->Dispose();
    gApplication = nullptr;
    CBureaucrat::SetGopher(nullptr);
    gScriptTrustPath.clear();
    ClearClassMakers();
    if (DocumentIsOpenHere()) CloseOpenDocument();
    gStartupHooks = StartupHooks();
    AppFixture::TearDown();
  }

  // Sets the value on which the refusals depend. It stays in the open document's globals until set
  // again, so a case that relies on it sets it before dispatching.
  void Kind(int16_t kind) { gGlobals.SetShort(2, 62, kind); }

  // One hook call; what the two numbers mean depends on the hook, such as list and tab for "tab"
  // or list and command for "list". The defaulted equality lets whole vectors be compared, order
  // included.
  struct Call {
    std::string what;
    int32_t a;
    int32_t b;
    bool operator==(const Call&) const = default;
  };
  RecordingApp* recording = nullptr;
  std::set<int32_t> disabled;
  std::vector<Call> calls;
};

TEST(CommandStringParsing, SplitsVerbAndArgumentsWithinTheString) {
  struct Case {
    std::string text;
    OSType verb;
    std::string first;
    std::string second;
  };
  // The argument ends at the first tilde and the rest is the hint, further tildes included:
  // "oURL:a~b~c" gives "a" and "b~c". A hint needs no colon before it, as "page~tip" shows.
  // Surrounding quotes are dropped, but an opening quote without its partner gives no verb even
  // when four letters follow.
  const Case cases[] = {
      {"liac:Bank~Some hint", Verb("liac"), "Bank", "Some hint"},
      {"\"lisu\"", Verb("lisu"), "", ""},
      {"prep:~Some hint", Verb("prep"), "", "Some hint"},
      {"beep", Verb("beep"), "", ""},
      {"oURL:a~b~c", Verb("oURL"), "a", "b~c"},
      {"page~tip", Verb("page"), "", "tip"},
      {"\"exec:1+1\"", Verb("exec"), "1+1", ""},
      // Too short for a verb: nothing is read past the string.
      {"\"", 0, "", ""},
      {"", 0, "", ""},
      {"abc", 0, "", ""},
      {"\"abcd", 0, "", ""},
      {"\"ab\"", 0, "", ""},
  };
  for (const Case& c : cases) {
    Str255 text, first, second;
    CopyCtoPstr(c.text.c_str(), text, 255);
    // Starts at a value no case expects, so a verb of 0 shows that the parser wrote it.
    OSType verb = 1;
    ParseCommandString(text, &verb, first, second);
    EXPECT_EQ(verb, c.verb) << c.text;
    EXPECT_EQ(PToStd(first), c.first) << c.text;
    EXPECT_EQ(PToStd(second), c.second) << c.text;
    ParseCommandString(text, &verb, nullptr, nullptr);  // either destination may be absent
  }
}

TEST_F(CommandStrings, CommandVerbsRunTheirCommandUnlessRefused) {
  struct Case {
    const char* verb;
    int16_t kind;
    int32_t disabledCommand;
    std::vector<int32_t> run;
    bool redisplayed;
  };
  // "aged" shows the three outcomes: kind 4 runs 2018 and redisplays the panel, kind 2 does
  // neither, and a disabled 2018 is skipped while the panel is still redisplayed. "uman" runs 1014
  // although 1014 is disabled.
  const Case cases[] = {
      {"bals", 4, 0, {12512}, false},
      {"aged", 4, 0, {2018}, true},   // C: refused by kind 2 only
      {"aged", 2, 0, {}, false},
      {"aged", 4, 2018, {}, true},    // disabled: still redisplayed
      {"buil", 4, 0, {}, false},      // F: refused in every document of ours
      {"buil", 0, 0, {2030}, false},
      {"uman", 4, 1014, {1014}, false},  // runs without the enabled test
      {"conn", 4, 0, {}, false},         // only while no document is open
      {"odoc", 6, 0, {3}, false},
      {"zzzz", 0, 0, {}, false},
  };
  for (const Case& c : cases) {
    Kind(c.kind);
    // A case with 0 disables nothing that its verb would run.
    disabled = {c.disabledCommand};
    recording->commands.clear();
    calls.clear();
    NavDispatch(VerbOf(c.verb), "", "");
    EXPECT_EQ(recording->commands, c.run) << c.verb << " kind " << c.kind;
    // Redisplaying means exactly one changePanel call with an empty panel name.
    EXPECT_EQ(calls == (std::vector<Call>{{"panel ", 0, 0}}), c.redisplayed) << c.verb;
  }
}

TEST_F(CommandStrings, ListVerbsSelectTheirTabUnlessRefused) {
  struct Case {
    const char* verb;
    int16_t kind;
    uint8_t jobCosting;
    std::vector<Call> calls;
  };
  // The job costing byte decides the tab for "lij5" on the same list: 0 gives 314431 and 1 gives
  // 314434. An empty list of calls means that the verb was refused.
  const Case cases[] = {
      {"lidi", 4, 0, {{"tab", 2007, 5903}}},
      {"lidi", 2, 0, {}},
      {"licu", 2, 0, {{"tab", 12514, 125202}}},
      {"lifr", 4, 0, {}},
      {"lipr", 4, 0, {{"tab", 12520, 314421}}},
      {"lij5", 4, 0, {{"tab", 12521, 314431}}},
      {"lij5", 4, 1, {{"tab", 12521, 314434}}},
      {"lij4", 0, 0, {}},
  };
  for (const Case& c : cases) {
    Kind(c.kind);
    gGlobals.SetByte(4, 81, c.jobCosting);
    // The open lists are kept from case to case, so a verb may find its list already there; the
    // comparison is therefore of the tabs and not of the commands.
    calls.clear();
    NavDispatch(VerbOf(c.verb), "", "");
    EXPECT_EQ(calls, c.calls) << c.verb << " kind " << c.kind;
  }
  // A list that did not open selects no tab.
  recording->opens = false;
  // Lists opened by the cases above must go, or the verb could find its list among them and select
  // a tab.
  recording->openLists.clear();
  calls.clear();
  NavDispatch(Verb("licp"), "", "");
  EXPECT_TRUE(calls.empty());
}

TEST_F(CommandStrings, ANewRecordVerbLeavesOnlyTheRecordsWindow) {
  Kind(4);
  NavDispatch(Verb("necp"), "", "");
  // The list opened unselected, started the record on its tab and closed again.
  EXPECT_EQ(recording->commands, std::vector<int32_t>{2007});
  // The flag is set while the list opens and clear afterwards; both halves matter, since a flag
  // left set would affect the next window.
  EXPECT_EQ(recording->suppressed, std::vector<bool>{true});
  EXPECT_FALSE(gSuppressNewWindowSelect);
  // The order counts: the tab is selected before 3008 starts the record, and 4 closes the list
  // last.
  EXPECT_EQ(calls, (std::vector<Call>{{"tab", 2007, 5900}, {"list", 2007, 3008}, {"list", 2007, 4}}));
  EXPECT_TRUE(recording->openLists.empty());

  // A list open before stays open.
  recording->openLists.insert(2001);
  calls.clear();
  NavDispatch(Verb("neme"), "", "");
  // Neither a tab call nor the closing 4 appears here, as the verb did not open this list itself.
  EXPECT_EQ(calls, (std::vector<Call>{{"list", 2001, 3008}}));

  // The journal kind for the next journal is set first.
  gGlobals.SetByte(5, 13, 7);
  NavDispatch(Verb("nejn"), "", "");
  EXPECT_EQ(gGlobals.Byte(5, 13), 0);
}

TEST_F(CommandStrings, RefusedNewRecordVerbsDoNothingAndLeaveTheFlagClear) {
  struct Case {
    const char* verb;
    int16_t kind;
  };
  for (const Case& c : {Case{"nedi", 2}, Case{"nejs", 4}, Case{"nere", 4}, Case{"nejo", 2}}) {
    Kind(c.kind);
    // Set beforehand, so the check below proves that the refusal clears the flag and not merely
    // that it leaves it alone.
    gSuppressNewWindowSelect = true;
    recording->commands.clear();
    calls.clear();
    NavDispatch(VerbOf(c.verb), "", "");
    EXPECT_TRUE(recording->commands.empty()) << c.verb;
    EXPECT_TRUE(calls.empty()) << c.verb;
    EXPECT_FALSE(gSuppressNewWindowSelect) << c.verb;
  }
}

TEST_F(CommandStrings, CodeRunsFromADocumentOnlyWhenItsScriptsAreTrusted) {
  // An empty document: no scripts the user agreed to.
  EXPECT_FALSE(DocumentTrustedForCommands());
  // The log is emptied before the dispatches whose message is checked, so that an older error
  // cannot satisfy the search.
  ClearLastError();
  // The name does not exist, so the expression fails even when it is allowed to run. The two
  // messages tell the outcomes apart: "refused the command" means it was not evaluated,
  // "expression failed" means it was.
  DispatchCommandString("exec:nosuchname", tCommandSource::kDocument);
  EXPECT_NE(GetLastErrorFromLog().find("refused the command 'exec'"), std::string::npos);
  DispatchCommandString("runs:Cleanup", tCommandSource::kDocument);
  DispatchCommandString("runu:Cleanup", tCommandSource::kDocument);
  EXPECT_TRUE(calls.empty());

  // The program's own panels run it.
  ClearLastError();
  DispatchCommandString("exec:nosuchname", tCommandSource::kProgram);
  EXPECT_NE(GetLastErrorFromLog().find("expression failed"), std::string::npos);

  // The document gains a script and the user trusts it.
  const std::string script = std::string("\x04Mine\0\x01\0\0\0\x01x", 12);
  Handle data = nullptr;
  // The size comes from the string and not from a terminator, because the data holds zero bytes.
  ASSERT_EQ(PtrToHand(script.data(), &data, Size(script.size())), noErr);
  gDataFile->GetObject(MakeFourCC("scpt"), 0);
  gDataFile->PutObject(MakeFourCC("scpt"), 0, data);
  Str255 uuid;
  gGlobals.Text(6, gtext::kDocumentUUID, uuid);
  ASSERT_FALSE(DocumentScriptsDigest().empty());
  // Trust is recorded for the document's UUID together with the digest of its scripts, so the
  // digest has to be taken after the script is stored.
  TrustScripts(PToStd(uuid), DocumentScriptsDigest());
  EXPECT_TRUE(DocumentTrustedForCommands());
  ClearLastError();
  DispatchCommandString("exec:nosuchname", tCommandSource::kDocument);
  EXPECT_NE(GetLastErrorFromLog().find("expression failed"), std::string::npos);
  DispatchCommandString("runu:Cleanup", tCommandSource::kDocument);
  // The single entry also shows that the two launches refused earlier left nothing behind. The 1
  // is the untitled flag that "runu" passes.
  EXPECT_EQ(calls, (std::vector<Call>{{"script Cleanup", 1, 0}}));
}

TEST_F(CommandStrings, AddressesAndFilesNeverStartPrograms) {
  ClearLastError();
  NavDispatch(Verb("oURL"), "file:///bin/sh", "");
  EXPECT_NE(GetLastErrorFromLog().find("refused to open address"), std::string::npos);

  const std::string manual = folder.Path("Guide.pdf");
  const std::string program = folder.Path("Guide.sh");
  std::ofstream(manual) << "%PDF";
  std::ofstream(program) << "#!/bin/sh\n";
  // The script now has both a program's extension and execute permission, so this case does not
  // tell which of the two gets it refused.
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  NavDispatch(Verb("tuto"), manual, "");
  NavDispatch(Verb("tuto"), program, "");
  NavDispatch(Verb("tuto"), folder.Path("Missing.pdf"), "");
  // The manual is a name in the support folder, never a path out of it.
  NavDispatch(Verb("shel"), "../" + manual, "");
  // One comparison covers all the dispatches above: the address, the program, the missing file and
  // the path with ".." add nothing, and the existing PDF is opened once.
  EXPECT_EQ(calls, (std::vector<Call>{{"open " + manual, 0, 0}}));
}

TEST_F(CommandStrings, OpenURLTakesWebAndMailAddressesOnlyHttpsByDefault) {
  qs_test::RecordedLaunches recorded;
  // A reference to the shared list and not a copy, so clearing it in the loop empties what the
  // next launch adds to.
  std::vector<std::string>& launched = qs_test::RecordedLaunches::Addresses();
  struct Case {
    const char* argument;
    const char* opened;  // null: refused
  };
  const Case cases[] = {
      {"example.com/help", "https://example.com/help"},
      {"http://example.com", "http://example.com"},
      {"HTTPS://example.com", "HTTPS://example.com"},
      {"mailto:books@example.com", "mailto:books@example.com"},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"ssh://example.com", nullptr},
  };
  for (const Case& c : cases) {
    launched.clear();
    // Sent as from a document that has no trusted scripts: unlike "exec", this verb does not
    // depend on that trust, only on the scheme.
    DispatchCommandString(std::string("oURL:") + c.argument, tCommandSource::kDocument);
    EXPECT_EQ(launched, c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{}) << c.argument;
  }
}

// DoDrillDown owns the selection passed to it, even when no form can be made. The test keeps no
// pointer to it and could not dispose it afterwards.
TEST_F(CommandStrings, DrillDownWithoutAFormClassDisposesTheSelection) {
  struct Case {
    int16_t table;
    int16_t classNumber;
    int16_t templateId;
  };
  const Case cases[] = {{kDepartmentFile, 5, 26848}, {kJobSheetFile, 24, 29146}, {kAssetFile, 44, -1},
                        {kAssetCatFile, 45, -1}};
  platform::HeadlessAlerts::Instance().Reset();
  for (const Case& c : cases) {
    ClearLastError();
    // Leak checking shows the selection went.
    DoDrillDown(nullptr, nullptr, c.classNumber, c.templateId, CSelection::New(c.table, "drill"), "");
    EXPECT_NE(GetLastErrorFromLog().find("no record form of class"), std::string::npos) << c.classNumber;
  }
  // One beep for each of the four cases; the count is not reset below, so it must stay at 4.
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), 4);
  // An empty selection opens nothing and beeps not.
  DoDrillDownSel(CSelection::New(kNameFile, "drill"));
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), 4);
}

}  // namespace

namespace {

TEST_F(CommandStrings, PreferencePanelsTakeOneDigitOnly) {
  struct Case {
    const char* argument;
    int16_t panel;
  };
  for (const Case& c : {Case{"3", 3}, Case{"12", 5}, Case{"x", 5}, Case{"", 5}}) {
    // Both stores start at 5, so a rejected argument shows as a 5 left in place. "aprf" is checked
    // through lastPrefsPanel and "pref" through the document's globals.
    gGlobals.app.lastPrefsPanel = 5;
    gGlobals.SetShort(2, 30, 5);
    recording->commands.clear();
    NavDispatch(Verb("aprf"), c.argument, "");
    NavDispatch(Verb("pref"), c.argument, "");
    EXPECT_EQ(gGlobals.app.lastPrefsPanel, c.panel) << c.argument;
    EXPECT_EQ(gGlobals.Short(2, 30), c.panel) << c.argument;
    // Both commands run in all four cases: a rejected argument loses the choice of panel but does
    // not stop the window from being asked for.
    EXPECT_EQ(recording->commands, (std::vector<int32_t>{3101, 1004})) << c.argument;
  }
}

TEST_F(CommandStrings, ReportsAndPlugInFolders) {
  std::vector<std::string> printed;
  // The answer says whether the report was found; false is what brings up the alert for "Missing".
  gNavHooks.printNamedReport = [&printed](const std::string& name) {
    printed.push_back(name);
    return name == "Sales";
  };
  platform::HeadlessAlerts::Instance().Reset();
  NavDispatch(Verb("prep"), "Sales", "");
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown().size(), 0u);
  NavDispatch(Verb("prep"), "Missing", "");
  EXPECT_EQ(printed, (std::vector<std::string>{"Sales", "Missing"}));
  ASSERT_EQ(platform::HeadlessAlerts::Instance().Shown().size(), 1u);
  const platform::AlertSpec& shown = platform::HeadlessAlerts::Instance().Shown()[0];
  // The two texts are joined, so the name may stand in either part of the alert.
  EXPECT_NE((shown.messageText + shown.informativeText).find("“Missing”"), std::string::npos);

  std::vector<std::string> reports;
  // The hook receives parsed parameters: "period=/This Year/" arrives as the key period with the
  // value This Year, without its slashes.
  gNavHooks.previewReport = [&reports](const AssociativeList& parameters) {
    reports.push_back(parameters.GetValue("period"));
  };
  NavDispatch(Verb("repo"), "period=/This Year/", "");
  EXPECT_EQ(reports, std::vector<std::string>{"This Year"});

  // Declined: nothing made, the panel shown again.
  platform::HeadlessAlerts::Instance().QueueAnswer(2);
  calls.clear();
  NavDispatch(Verb("plug"), "Custom Plugins", "");
  EXPECT_EQ(calls, (std::vector<Call>{{"panel ", 0, 0}}));
}

}  // namespace

namespace {

// A new record of the open document's table, filled by fill; its sequence number.
template <class Fill>
std::pair<uint32_t, int32_t> AddRecord(int16_t table, Fill fill) {
  CSelection* selection = CSelection::New(table, "");
  CRecord* made = MakeNativeRecord(table);
  made->IRecord(selection);
  // New comes before fill, which needs a record to write its fields into, and Write comes last so
  // that the fields are stored.
  made->New();
  fill(*made);
  made->Write();
  // Both numbers are read before the record and its selection are disposed. Callers link other
  // records by the first and recognise the highlighted record by the second.
  std::pair<uint32_t, int32_t> added{selection->SequenceNumber(), selection->RecordNumber()};
  made->Dispose();
  selection->Dispose();
  return added;
}

TEST_F(CommandStrings, CallHighlightsTheNamesWhoseMemosAreDue) {
  // Dates count in seconds, so this is one day.
  constexpr tDate kDay = 86400;
  const tDate today = CurrentDate();
  std::vector<int32_t> due;
  // Today, yesterday, tomorrow and no date at all: the first two are due. Zero needs its own test,
  // since it is less than today and would otherwise pass as long overdue.
  for (tDate recall : {today, today - kDay, today + kDay, tDate(0)}) {
    auto name = AddRecord(kNameFile, [recall](CRecord& record) {
      static_cast<CName&>(record).WCode(qs_test::P("N" + std::to_string(recall)));
    });
    AddRecord(kMemoFile, [&](CRecord& record) {
      // The memo points to its name by sequence number, whereas the highlight hook is given a
      // record number; that is why due collects the other half of the pair.
      record.SetLong(4, int32_t(name.first));
      record.SetDate(7, recall);
    });
    if (recall != 0 && recall <= today) due.push_back(name.second);
  }
  std::vector<int32_t> highlighted;
  gNavHooks.highlightRecord = [&highlighted](int32_t list, int32_t record) {
    EXPECT_EQ(list, 12514);
    highlighted.push_back(record);
  };
  NavDispatch(Verb("call"), "", "");
  EXPECT_EQ(highlighted, due);
  EXPECT_EQ(calls, (std::vector<Call>{{"tab", 12514, 125206}, {"list", 12514, 3028}}));

  // Without the names list nothing is looked for.
  recording->opens = false;
  // The first dispatch left the names list open, so it has to be removed for the second to find
  // none.
  recording->openLists.clear();
  highlighted.clear();
  calls.clear();
  NavDispatch(Verb("call"), "", "");
  EXPECT_TRUE(highlighted.empty());
  EXPECT_TRUE(calls.empty());
}

TEST_F(CommandStrings, EnquiriesTakeTheirSideAndHint) {
  std::vector<std::string> seen;
  gNavHooks.setEnquiryPurchases = [&seen](int32_t enquiry, bool purchases) {
    seen.push_back(std::to_string(enquiry) + (purchases ? " purchases" : " sales"));
  };
  gNavHooks.enquiryTakeHint = [&seen](int32_t enquiry, const std::string& tab) {
    seen.push_back(std::to_string(enquiry) + " hint " + tab);
  };
  NavDispatch(Verb("cuen"), "P", "");
  NavDispatch(Verb("pren"), "Sales", "");
  NavDispatch(Verb("pren"), "P", "");
  NavDispatch(Verb("pren"), "", "");
  // The side is set before the hint is given. "P" chooses purchases and leaves the hint empty,
  // while "Sales" chooses sales and is passed on as the hint. Four dispatches leave six entries
  // because the last one, with an empty argument, calls neither hook.
  EXPECT_EQ(seen, (std::vector<std::string>{"12531 purchases", "12531 hint ", "12530 sales", "12530 hint Sales",
                                            "12530 purchases", "12530 hint "}));
}

}  // namespace

namespace {

TEST_F(CommandStrings, DueAndTodaysTransactionsNarrowTheTransactionsList) {
  constexpr tDate kDay = 86400;
  const tDate today = CurrentDate();
  struct Made {
    tDate entered;
    tDate due;
    bool printed;
  };
  // The second and third records are due by today, which gives the two that "oduc" and "odud"
  // find. The first and third were entered today, but the third is printed, so "prdi" finds one.
  for (const Made& m : {Made{today, today + kDay, false}, Made{today - kDay, today, true},
                        Made{today, today - kDay, true}, Made{today - kDay, today + kDay, false}}) {
    AddRecord(kTransactionFile, [&m](CRecord& record) {
      record.SetDate(kTransEnterDate, m.entered);
      record.SetDate(kTransDueDate, m.due);
      record.SetShort(kTransPrinted, m.printed ? 1 : 0);
    });
  }
  // Plays the selection of list 2007. The verbs narrow this very object through the hook, so the
  // test can count what is left in it.
  CSelection* shown = CSelection::New(kTransactionFile, "list");
  gNavHooks.listSelection = [shown](int32_t list) { return list == 2007 ? shown : nullptr; };
  gNavHooks.paneCommand = [this](int32_t list, int32_t command) { calls.push_back({"pane", list, command}); };
  Kind(4);
  struct Case {
    const char* verb;
    int32_t tab;
    int32_t found;
    std::vector<Call> after;
  };
  const Case cases[] = {
      {"oduc", 5922, 2, {{"pane", 2007, 108739}}},
      {"odud", 5923, 2, {{"pane", 2007, 108739}}},
      {"prdi", 5903, 1, {{"pane", 2007, 3006}, {"list", 2007, 2016}, {"list", 2007, 4}}},
  };
  for (const Case& c : cases) {
    // The previous verb narrowed the selection, so all records are put back before the next count.
    shown->AllRecords();
    // Makes the verb open the list itself; "prdi" then ends with the closing command 4, which the
    // other two do not send.
    recording->openLists.clear();
    calls.clear();
    NavDispatch(VerbOf(c.verb), "", "");
    EXPECT_EQ(shown->RecordsInSelection(), c.found) << c.verb;
    // The tab is selected before the commands listed in the case.
    std::vector<Call> expected{{"tab", 2007, c.tab}};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(calls, expected) << c.verb;
  }
  // Refused without receivables and payables.
  Kind(2);
  calls.clear();
  NavDispatch(Verb("oduc"), "", "");
  NavDispatch(Verb("prdi"), "", "");
  EXPECT_TRUE(calls.empty());
  // The test made this selection and must dispose it. The hook still holds the pointer until
  // TearDown, so no verb may be dispatched after this.
  shown->Dispose();
}

}  // namespace
