// The bank statement import window over the receipt tests' book, headless, with the
// program's own form 14242: its start from the settings and the bank account, statement
// files loaded and screened by date, the periods it opens, Import and the next start date,
// the codes its lines use, the questions before lines are discarded, the lines scripts and
// formulas add (a recording script host over importer folders), and the largest statement.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "banking/qiflist_fixture.h"
#include "banking/rules/splitform5.h"
#include "banking/statement/qifform.h"
#include "app/document/docpreferences.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/statementopen.h"
#include "app/resources/builtinresources.h"
#include "app/shell/appcommands.h"
#include "framework/core/importchore.h"
#include "framework/views/desktop.h"
#include "framework/views/window.h"
#include "banking/bankingsettings.h"
#include "banking/statement/qifformsettings.h"
#include "banking/textimport/importprogress.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "framework/core/application.h"
#include "framework/forms/modal.h"
#include "model/document/docglobals.h"
#include "model/ledgers/periodops.h"
#include "model/ledgers/periods.h"
#include "model/transactions/transaction.h"
#include "platform/alert.h"
#include "platform/panels.h"
#include "platform/pasteboard.h"
#include "posting/oracles.h"
#include "transactions/list/transsettings.h"

namespace qs_test {
namespace {

// A tDate counts seconds, so whole days are added and taken away in steps of 86400.
constexpr tDate kOneDayQF = 86400;

// Year first, a form the reader takes whatever the day and month order of the document's locale,
// so these statements need no pinned locale.
std::string IsoDateQF(tDate date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", YearOf(date), MonthOf(date), DayOf(date));
  return text;
}

// One transaction of a generated statement; a negative amount is money out.
struct QIFFileEntry {
  tDate date;
  double amount;
  std::string payee;
};

// What the script host was asked to run.
struct ImporterRun {
  // The preload is the path of a file given to the script in advance, and empty when the script is
  // run by itself.
  std::string title, text, preload;
};

class QIFFormTest : public QIFListFixture {
 protected:
  void SetUp() override {
    // The base opens the book first; the settings and periods below are written into it.
    QIFListFixture::SetUp();
    WriteQIFFormText(tQIFFormSettingId::kReceiptAccount, "4000");
    WriteQIFFormText(tQIFFormSettingId::kPaymentAccount, "6000");
    WriteQIFFormText(tQIFFormSettingId::kLastBank, "1000");
    keptUser = gUserPlugInsFolderSpec;
    keptStandard = gStandardPlugInsFolderSpec;
    // Empty folders keep importers installed on the machine out of the window's list. The kept
    // ones go back in TearDown.
    gUserPlugInsFolderSpec = CFileSpec();
    gStandardPlugInsFolderSpec = CFileSpec();
    gStatementImporterHooks = {};
    // Two open periods, both with their end dates.
    gPeriods.Data()->OpenCount = 2;
    // The open count was changed in memory, so the periods area is written for the session to hold
    // the same count.
    CSession::WriteGlobals(kPeriodsArea);
    // Read once, so that the statement dates of a test all count from the same moment.
    today = CurrentDate();
    periodEnd = gPeriods.REndDate(gPeriods.CurrentPeriod());
  }
  void TearDown() override {
    // A test may have closed its window already, as Import and Cancel do, and a disposed form must
    // not be called. Its disposal record is dropped in both cases.
    if (form && !Disposed(form)) form->Close(false);
    if (form) ForgetDisposal(form);
    form = nullptr;
    // The hook made by RecordScripts holds this fixture, so it must not outlive the test.
    gStatementImporterHooks = {};
    gUserPlugInsFolderSpec = keptUser;
    gStandardPlugInsFolderSpec = keptStandard;
    QIFListFixture::TearDown();
  }

  // Opens the window, handing it the file when one is named, and starts watching for its disposal,
  // so Disposed(form) can be asked after the form is gone.
  void Open(const std::string& file = "") {
    CFileSpec spec;
    if (!file.empty()) spec.Specify(file.c_str());
    form = OpenStatementImport(file.empty() ? nullptr : &spec);
    ASSERT_NE(form, nullptr);
    DetectDisposal(form);
  }
  // The stream closes on return, so the file is complete before a caller loads it. Amounts are
  // written with the stream's usual six significant digits: -45.5 comes out whole, while 12345.67
  // would be rounded.
  std::string WriteQIF(const std::string& name, const std::vector<QIFFileEntry>& entries) {
    std::string path = folder.Path(name);
    std::ofstream out(path);
    out << "!Type:Bank\n";
    for (const QIFFileEntry& e : entries) out << "D" << IsoDateQF(e.date) << "\nT" << e.amount << "\nP" << e.payee << "\n^\n";
    return path;
  }
  std::vector<std::string> Payees() const {
    std::vector<std::string> seen;
    CQIFList* g = form->Grid();
    for (int32_t row = 0; row < g->rows; ++row) seen.push_back(PToStd(g->Line(row)->payee));
    return seen;
  }
  // The titles of the alerts shown, those queued for later shown first.
  std::vector<std::string> AlertTitles() {
    // Alerts put off as chores are shown now. The list is not cleared here, so a test that expects
    // a title to be absent has to reset the alerts first.
    if (gApplication) gApplication->PerformUrgentChores();
    std::vector<std::string> titles;
    for (const platform::AlertSpec& alert : platform::HeadlessAlerts::Instance().Shown())
      titles.push_back(alert.messageText);
    return titles;
  }
  // Compares whole titles, not parts of them.
  static bool Has(const std::vector<std::string>& titles, const std::string& title) {
    return std::find(titles.begin(), titles.end(), title) != titles.end();
  }
  // Answers by button number, 0 being the one that goes ahead in these tests. It has to be queued
  // before the call that asks, since nobody is there to answer while the alert is up.
  void Answer(int button) { platform::HeadlessAlerts::Instance().QueueAnswer(button); }
  // Through the records' service, which keeps the accounts it has read.
  static void SetBankStart(tDate date) {
    // Stamp 25 of the bank account is the date the window takes as its From date and Import moves
    // on. BankStart reads the same stamp.
    Str255 code;
    StdToP("1000", code);
    Records().UpdateAccount(code, [&](CAccount& a) { a.SetStamp(25, date); });
  }
  tDate BankStart() {
    // Stays 0 when the account cannot be read.
    uint32_t start = 0;
    Str255 code;
    StdToP("1000", code);
    Records().ReadAccount(code, [&](CAccount& a) { start = a.GetStamp(25); });
    return tDate(start);
  }
  // An importer folder under a plug-ins folder, holding the scripts named.
  std::string ImporterFolder(const std::string& plugins, const std::vector<std::string>& scripts) {
    const std::string root = folder.Path(plugins);
    // One call makes the importers' folder and, inside it, a folder whose own name ends like a
    // script's; that one must not turn up among the importers.
    std::filesystem::create_directories(root + "/Bank Statement Importers/A folder.qsscript");
    // Each script's text is its own name as a comment, so a recorded run shows which file was
    // read.
    for (const std::string& name : scripts) std::ofstream(root + "/Bank Statement Importers/" + name) << "-- " << name;
    return root;
  }
  void RecordScripts(std::function<void(const ImporterRun&)> body = nullptr) {
    // The body is captured by value, because the hook runs long after RecordScripts has returned.
    gStatementImporterHooks.runScript = [this, body](const std::string& title, const std::string& text,
                                                     const std::string& preload) {
      // The run is recorded before the body is called, so it counts even when the body adds no
      // lines.
      runs.push_back({title, text, preload});
      if (body) body(runs.back());
      return true;
    };
  }
  // Adds a line as a script would, without naming a window: the call finds the open one itself and
  // gives false when there is none.
  static bool Add(const std::string& payee, tDate date, double amount) {
    Str255 ref, name, memo;
    StdToP("R1", ref);
    StdToP(payee, name);
    StdToP("", memo);
    return AddStatementTransaction(ref, name, memo, date, amount);
  }

  // The window can dispose of itself during a test, so ask Disposed(form) before using this after
  // an import or a cancel.
  CQIFForm* form = nullptr;
  CFileSpec keptUser, keptStandard;
  tDate today = 0, periodEnd = 0;
  std::vector<ImporterRun> runs;
};

TEST_F(QIFFormTest, OpensOnTheSettingsWithTheBanksRangeAndNoImporterList) {
  Open();
  EXPECT_EQ(form->BankAccount(), "1000");
  EXPECT_EQ(form->GetFieldString(CQIFForm::kReceiptAccount), "4000");
  EXPECT_EQ(form->GetFieldString(CQIFForm::kPaymentAccount), "6000");
  EXPECT_EQ(tDate(form->GetDate(CQIFForm::kTo)), today);
  // No next start kept: the end of the first open period after the locked ones.
  EXPECT_NE(gPeriods.REndDate(gPeriods.FirstOpen(true)), 0u);
  EXPECT_EQ(tDate(form->GetDate(CQIFForm::kFrom)), gPeriods.REndDate(gPeriods.FirstOpen(true)));
  EXPECT_FALSE(form->GetPane(CQIFForm::kImport)->enabled);
  // No script host, no importers: the pop-up hides and Load takes its place.
  EXPECT_FALSE(form->GetPane(CQIFForm::kImporter)->visible);
  EXPECT_EQ(form->GetPane(CQIFForm::kLoad)->hLocation, 884 - CQIFForm::kLoadShift);
  EXPECT_FALSE(form->GetPane(CQIFForm::kHidden)->visible);
  // The first window is closed and forgotten here because Open overwrites the pointer, and
  // TearDown closes only the last one.
  form->Close(false);
  ForgetDisposal(form);

  // With a start date kept on the account, that date is taken as it is, in place of the period's
  // end.
  SetBankStart(today - 10 * kOneDayQF);
  Open();
  EXPECT_EQ(tDate(form->GetDate(CQIFForm::kFrom)), today - 10 * kOneDayQF);
}

TEST_F(QIFFormTest, AHandedFileLoadsScreenedByTheRangeAndImportWritesItAndTheNextStart) {
  SetBankStart(today - 20 * kOneDayQF);
  // The range runs from 20 days ago to today, the To date the window opens with. The lines of 30
  // days ago and of 3 days ahead fall outside it, which makes the two ignored.
  const std::string path = WriteQIF("statement.qif", {{today - 30 * kOneDayQF, 10, "Too early"},
                                                      {today - 5 * kOneDayQF, 120, "Cora"},
                                                      {today - 2 * kOneDayQF, -45.5, "Power Co"},
                                                      {today + 3 * kOneDayQF, 7, "Too late"}});
  Open(path);
  EXPECT_EQ(Payees(), (std::vector<std::string>{"Cora", "Power Co"}));
  EXPECT_EQ(form->GetFieldString(CQIFForm::kStatus), "Ignored 2 transactions outside of requested date range");
  EXPECT_EQ(form->LatestLineDate(), today - 2 * kOneDayQF);
  EXPECT_TRUE(form->StatementLoaded());
  EXPECT_TRUE(form->GetPane(CQIFForm::kImport)->enabled);

  EXPECT_EQ(form->Import(), 0);
  EXPECT_TRUE(Disposed(form)) << "a committed statement closes its window";
  // Lines up to before today: the next statement starts the day after the last line.
  EXPECT_EQ(BankStart(), today - kOneDayQF);
  // The last line is two days old, so the next start is yesterday. Only transactions with the flag
  // tested below are counted, so others in the book do not disturb the 2.
  int32_t written = 0;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    if (t.RFlags() & 0x1000000) ++written;
  });
  EXPECT_EQ(written, 2);
}

TEST_F(QIFFormTest, LinesUpToTodayLeaveTheNextStartAtTheToDate) {
  SetBankStart(today - 20 * kOneDayQF);
  Open(WriteQIF("today.qif", {{today, 50, "Today"}}));
  ASSERT_EQ(form->Grid()->rows, 1);
  // The other half of the next-start rule: a last line dated today, not before it, makes the To
  // date the next start. That date is moved two days on, so it cannot be confused with the line's
  // own date or the day after it.
  form->SetDate(CQIFForm::kTo, int32_t(today + 2 * kOneDayQF));
  // Import is the default button: Return imports, it never closes the window unwritten.
  form->HitDefault();
  EXPECT_TRUE(Disposed(form));
  EXPECT_EQ(BankStart(), today + 2 * kOneDayQF);
}

TEST_F(QIFFormTest, OpeningPeriodsForLaterLines) {
  const tPeriod current = gPeriods.CurrentPeriod();
  Open();
  // The cases run in order on one book, each starting from the periods the one before left open.
  // Twelve months ahead is still offered and may be refused; thirteen is only reported, with no
  // question.
  struct Case {
    int months;
    int answer;  // -9: no question expected
    bool opens;
  } cases[] = {{13, -9, false}, {12, 1, false}, {1, 0, true}, {12, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.months);
    // The check that no question was shown needs a list without the earlier cases' alerts.
    platform::HeadlessAlerts::Instance().Reset();
    const tPeriod before = gPeriods.CurrentPeriod();
    const tDate end = gPeriods.REndDate(before);
    // The first day of the month that many months after the last open period's end. Counting
    // months from 0 carries the year: December and 1 month give (12 + 1 - 1) % 12 + 1 = 1 with the
    // year one up, so 1 January.
    const tDate latest = MakeDate(1, int16_t((MonthOf(end) + c.months - 1) % 12 + 1),
                                  int16_t(YearOf(end) + (MonthOf(end) + c.months - 1) / 12));
    // Queued only where a question is expected, since an answer left over would go to a later
    // alert.
    if (c.answer >= 0) Answer(c.answer);
    EXPECT_EQ(form->OpenSomeMorePeriods(latest), c.opens);
    const std::vector<std::string> titles = AlertTitles();
    if (c.months >= 13) {
      EXPECT_TRUE(Has(titles, "The import contains transactions that fall in periods that are not yet open"));
      EXPECT_FALSE(Has(titles, "Open new periods to allow these transactions to be imported?"));
    } else {
      EXPECT_TRUE(Has(titles, "Open new periods to allow these transactions to be imported?"));
    }
    if (c.opens) {
      EXPECT_GE(gPeriods.REndDate(gPeriods.CurrentPeriod()), latest);
      // Just as many periods are opened as the latest line needs, one for each month.
      EXPECT_EQ(gPeriods.Difference(before, gPeriods.CurrentPeriod()), c.months);
    } else {
      EXPECT_EQ(gPeriods.CurrentPeriod(), before);
    }
  }
  EXPECT_NE(gPeriods.CurrentPeriod(), current);
}

TEST_F(QIFFormTest, LinesBeyondTheOpenPeriodsKeepImportOffUntilPeriodsAreOpen) {
  SetBankStart(today - 20 * kOneDayQF);
  // Twenty days after the last open period ends, so within the next period: opening one is enough
  // for the line.
  const tDate later = periodEnd + 20 * kOneDayQF;
  const std::string path = WriteQIF("later.qif", {{today - kOneDayQF, 10, "Now"}, {later, 20, "Later"}});
  // Queued for the question that loading asks about the line beyond the open periods.
  Answer(1);  // Don't Open
  CFileSpec spec;
  spec.Specify(path.c_str());
  Open();
  // Moved on before the load; with To still at today the later line would be screened out and no
  // period would be missing.
  form->SetDate(CQIFForm::kTo, int32_t(later));
  form->Load(&spec);
  // Refusing the periods does not drop the line: both are in the grid and only Import is held
  // back.
  ASSERT_EQ(form->Grid()->rows, 2);
  EXPECT_FALSE(form->GetPane(CQIFForm::kImport)->enabled);
  // The user opens the period meanwhile: the window takes Import up again when it comes back.
  ASSERT_TRUE(OpenPeriod(kOpenQuietly));
  // Leaving the window and coming back is what makes it look at the periods again; opening one
  // does not tell it.
  form->Deactivate();
  form->Activate();
  EXPECT_TRUE(form->GetPane(CQIFForm::kImport)->enabled);
}

TEST_F(QIFFormTest, TheCommandAndAStatementFileOpenWindowsOfTheirOwn) {
  InstallStatementImportWindow();
  ASSERT_TRUE(DoApplicationCommand(CQIFForm::kCommand));
  CQIFForm* first = dynamic_cast<CQIFForm*>(CommandWindow(CQIFForm::kCommand));
  EXPECT_EQ(first, nullptr) << "not kept unique: several may be open";
  SetBankStart(today - 20 * kOneDayQF);
  ASSERT_TRUE(gStatementHooks.importStatement);
  // This hook takes a path and the import hook below a file spec. Each must open a new window and
  // leave the empty one from the command as it is.
  gStatementHooks.importStatement(WriteQIF("opened.qif", {{today - kOneDayQF, 10, "Opened"}}));
  ASSERT_TRUE(gImportHooks.statementImport);
  CFileSpec routed;
  routed.Specify(WriteQIF("routed.qif", {{today - kOneDayQF, 20, "Routed"}}).c_str());
  gImportHooks.statementImport(&routed);
  std::vector<std::string> shown;
  std::vector<CQIFForm*> windows;
  // The desktop's list counts from 1, and the form is the window's supervisor. Windows of other
  // kinds fail the cast and are passed over.
  for (int32_t n = 1; n <= gDesktop->windows->GetNumItems(); ++n) {
    auto* window = dynamic_cast<CWindow*>(gDesktop->windows->NthItem(n));
    auto* each = window ? dynamic_cast<CQIFForm*>(window->supervisor) : nullptr;
    if (!each) continue;
    shown.push_back(each->Grid()->rows ? PToStd(each->Grid()->Line(0)->payee) : "(empty)");
    windows.push_back(each);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"(empty)", "Opened", "Routed"}));
  // Closed after the walk, because closing changes the list being walked. The fixture's form is
  // not set here, so TearDown would not close them.
  for (CQIFForm* each : windows) each->Close(false);
  // The window's installation filled these program-wide hooks and the command makers; they are
  // emptied so that later tests start without them.
  gStatementHooks = {};
  gImportHooks = {};
  ClearCommandMakers();
}

TEST_F(QIFFormTest, TheSampleDocumentOffersTheSampleStatement) {
  InstallBuiltInResources();
  gGlobals.Model().flags |= kDocFlagSampleDocument;
  // The flag is set in the model, so it has to be carried to the sections before they are written
  // and saved. The document is then closed and renamed, and has to bring the mark back from the
  // file.
  gGlobals.ModelToSections();
  CSession::WriteGlobals(kDocGlobalsArea);
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  std::filesystem::rename(folder.Path("Books.qsd"), folder.Path("Dova Widgets.qsd"));
  ASSERT_EQ(::OpenDocumentFile(folder.Path("Dova Widgets.qsd")), noErr);
  EXPECT_TRUE(IsDemoFile()) << "the sample's mark comes back with the document";
  Open();
  // The range is set to the whole of 2026, the year of the sample's lines, which would otherwise
  // be screened against today.
  form->SetDate(CQIFForm::kFrom, int32_t(MakeDate(1, 1, 2026)));
  form->SetDate(CQIFForm::kTo, int32_t(MakeDate(31, 12, 2026)));
  platform::HeadlessPanels::Instance().Reset();
  // Yes to the sample: no file panel may follow.
  Answer(0);  // Yes
  form->Load();
  EXPECT_TRUE(Has(AlertTitles(), "Would you like to load some sample statement data?"));
  for (const auto& panel : platform::HeadlessPanels::Instance().Shown())
    ADD_FAILURE() << "a file was asked for: " << panel.asShown.message;
  ASSERT_EQ(form->Grid()->rows, 5);
  EXPECT_EQ(PToStd(form->Grid()->Line(0)->payee), "Port Dova Power Co");
  // This is 4 May. Both numbers can be a month, so a month-first reading would give 5 April
  // without any error to show it.
  EXPECT_EQ(form->Grid()->Line(0)->date, MakeDate(4, 5, 2026)) << "the sample's dates read day first";
}

TEST_F(QIFFormTest, AFileThatDoesNotReadShowsTheReadersLogAndKeepsTheLinesShown) {
  SetBankStart(today - 20 * kOneDayQF);
  Open(WriteQIF("good.qif", {{today - kOneDayQF, 10, "Kept"}}));
  const std::string bad = folder.Path("bad.qif");
  std::ofstream(bad) << "!Type:Bank\nDnot a date\nT12.00\nPNobody\n^\n";
  // The starting values are ones the checks below refuse, so the test also fails if the step does
  // not find a progress window.
  int16_t state = -1;
  std::string logged;
  bool backShown = true;
  // Runs while the reader's progress window is up and holds the load. It reads what it needs, then
  // closes the window so that Load can return.
  loop.steps.push_back([&] {
    for (int32_t n = gDesktop->windows->GetNumItems(); n >= 1; --n) {
      auto* window = dynamic_cast<CWindow*>(gDesktop->windows->NthItem(n));
      auto* progress = window ? dynamic_cast<CImportProgress*>(window->supervisor) : nullptr;
      if (!progress) continue;
      state = progress->State();
      logged = progress->LogContents();
      backShown = progress->GetPane(CImportProgress::kBackItem)->visible;
      progress->Close(false);
      return;
    }
    // Reached when no progress window is there: the modal loop is ended so that the test fails
    // instead of hanging.
    platform::QSApplication::Shared().AbortModal();
  });
  CFileSpec spec;
  spec.Specify(bad.c_str());
  // The question comes before the file is read. Even after Discard, the lines shown go only when
  // the new file has been read, so "Kept" is still there.
  Answer(0);  // Discard
  form->Load(&spec);
  EXPECT_EQ(state, CImportProgress::kStopped);
  EXPECT_FALSE(backShown);
  EXPECT_NE(logged.find("Line 2"), std::string::npos) << logged;
  EXPECT_EQ(Payees(), std::vector<std::string>{"Kept"}) << "what the grid showed stays";
  EXPECT_TRUE(form->StatementLoaded());
}

TEST_F(QIFFormTest, ADroppedStatementLoadsAndWithoutBothDefaultsAFileIsAskedFor) {
  SetBankStart(today - 20 * kOneDayQF);
  Open();
  // Offers the path as a file manager would, as a URI list with a file URI and a CR LF line end.
  auto drop = [&](const std::string& path) {
    platform::Pasteboard board;
    board.DeclareTypes({"text/uri-list"});
    const std::string uri = "file://" + path + "\r\n";
    board.SetData("text/uri-list", platform::Bytes(uri.begin(), uri.end()));
    return form->ReceiveDrag(&board);
  };
  const std::string picture = folder.Path("logo.png");
  std::ofstream(picture) << "not a statement";
  EXPECT_EQ(drop(picture), 1);
  EXPECT_EQ(form->Grid()->rows, 0) << "not a statement file: ignored";
  EXPECT_EQ(drop(WriteQIF("dropped.qif", {{today - kOneDayQF, 10, "Dropped"}})), 1) << "never handled";
  EXPECT_EQ(Payees(), std::vector<std::string>{"Dropped"});

  // With one default empty, a dropped file is not loaded directly. The panel asks for a file, and
  // the queued cancel leaves the grid as it was.
  form->SetFieldString(CQIFForm::kPaymentAccount, "");
  // Earlier panels are cleared, so the count of 1 below is this drop's panel alone.
  platform::HeadlessPanels::Instance().Reset();
  platform::HeadlessPanels::Instance().QueueCancel();
  Answer(0);  // Discard
  drop(WriteQIF("again.qif", {{today - kOneDayQF, 20, "Again"}}));
  EXPECT_EQ(platform::HeadlessPanels::Instance().Shown().size(), 1u) << "the user is asked for a file";
  EXPECT_EQ(Payees(), std::vector<std::string>{"Dropped"});
}

TEST_F(QIFFormTest, NewRuleOpensTheRuleWindowOnTheCurrentLine) {
  Open();
  auto* lines = new CList;
  lines->IList();
  lines->Append(StatementLine(-200, "Monthly power", "", "", "6100"));
  form->Grid()->SetList(lines);
  // The rule window starts from the current cell's line, so the first row has to be made current
  // before the command.
  form->Grid()->GoToCell(LongPoint{0, CQIFList::kAccountColumn});
  bool shown = false;
  // Runs while the rule window is modal. An ASSERT that fails in here leaves only the step, so
  // shown stays false and the check after the command reports it.
  loop.steps.push_back([&] {
    auto* rules = dynamic_cast<CSplitForm5*>(ModalStackForm(0));
    ASSERT_NE(rules, nullptr);
    shown = true;
    rules->ItemHit(CSplitForm5::kOKItem);
  });
  form->DoCommand(CQIFList::kNewRuleCommand);
  EXPECT_TRUE(shown);
  std::vector<std::string> matches;
  // The line's payee has become the match text of the rule written, and it is the only rule in the
  // file.
  Walk<CSplit>(kAutoSplitFile, [&](CSplit& rule, CSelection&) {
    Str255 text;
    rule.RSplitMatch(text);
    matches.push_back(PToStd(text));
  });
  EXPECT_EQ(matches, std::vector<std::string>{"Monthly power"});
}

TEST_F(QIFFormTest, CodesTheStatementUses) {
  Open();
  Str255 code;
  // Converts into one shared buffer, so each call asks about the text just given.
  auto used = [&](int16_t table, const std::string& text) {
    StdToP(text, code);
    return form->CodeUsedInRecord(table, code);
  };
  // Without lines even the bank account is free.
  EXPECT_FALSE(used(0, "1000")) << "no lines: nothing in use";
  auto* lines = new CList;
  lines->IList();
  lines->Append(StatementLine(10, "A", "", "", "6100-ADM"));
  CStatementLine* named = StatementLine(20, "B");
  // The size given keeps the copy within the line's name field.
  StoreFieldText("ACME", named->name, sizeof named->name);
  lines->Append(named);
  form->Grid()->SetList(lines);
  // The account 6100-ADM is found by its parts: 6100 in table 0 and ADM in table 3, whatever the
  // letter case. Both lines are money in, so the receipt default 4000 is used and the payment
  // default 6000 is not. A code counts only for its own table: ACME is in use in 10 and not in 13.
  struct Case {
    int16_t table;
    const char* code;
    bool inUse;
  } cases[] = {{0, "1000", true}, {0, "6100", true}, {0, "4000", true}, {0, "6000", false}, {3, "adm", true},
               {3, "6100", false}, {10, "acme", true}, {10, "SUPP", false}, {13, "ACME", false}};
  for (const Case& c : cases) EXPECT_EQ(used(c.table, c.code), c.inUse) << c.table << " " << c.code;
}

TEST_F(QIFFormTest, DiscardingAsksOnlyForWorkDone) {
  Open();
  auto* lines = new CList;
  lines->IList();
  CStatementLine* untouched = StatementLine(10, "A", "", "", "4000");
  untouched->autoAllocated = 1;
  lines->Append(untouched);
  form->Grid()->SetList(lines);
  EXPECT_FALSE(form->HasUnsavedWork()) << "a rule's line on the default";
  // The list holds this same line, so changing it here changes what the window sees. The mark of a
  // rule is all that differs between the two checks.
  untouched->autoAllocated = 0;
  EXPECT_TRUE(form->HasUnsavedWork()) << "a line by hand on one default only";
  // Refusing leaves the window and its line alone, so the same cancel can be tried again with the
  // other answer.
  Answer(1);  // Don't Discard
  form->HitCancel();
  ASSERT_FALSE(Disposed(form));
  EXPECT_TRUE(Has(AlertTitles(), "Are you sure you want to discard this statement?"));
  Answer(0);  // Discard
  form->HitCancel();
  EXPECT_TRUE(Disposed(form));
}

TEST_F(QIFFormTest, LoadingAgainAsksBeforeTheLinesGo) {
  SetBankStart(today - 20 * kOneDayQF);
  const std::string first = WriteQIF("first.qif", {{today - kOneDayQF, 10, "First"}});
  const std::string second = WriteQIF("second.qif", {{today - kOneDayQF, 20, "Second"}});
  Open(first);
  CFileSpec spec;
  spec.Specify(second.c_str());
  // The second button keeps the lines, and the new file is not loaded. The same call with the
  // first button below replaces them, so the two files are not added together.
  Answer(1);  // Cancel
  form->Load(&spec);
  EXPECT_EQ(Payees(), std::vector<std::string>{"First"});
  Answer(0);  // Discard
  form->Load(&spec);
  EXPECT_EQ(Payees(), std::vector<std::string>{"Second"});
}

TEST_F(QIFFormTest, AddStatementTransactionGoesToTheOpenWindowsGrid) {
  EXPECT_FALSE(Add("Nobody", today, 5)) << "no window";
  Open();
  // The rule is written after the window opened and must still apply: the grid has to find rules
  // when a line comes, not only at its opening.
  AddRule(RuleSpec("POWER", CSplit::kContains, {"6100"}));
  EXPECT_TRUE(Add("Power Co", today, -30));
  EXPECT_TRUE(Add("Cora", today, 12.5));
  ASSERT_EQ(form->Grid()->rows, 2);
  EXPECT_EQ(PToStd(form->Grid()->Line(0)->account), "6100") << "the rule applied through the grid";
  EXPECT_EQ(PToStd(form->Grid()->Line(1)->account), "4000") << "money in to the default";
  EXPECT_EQ(form->Grid()->Line(1)->type, CStatementLine::kReceipt);
  // A reference longer than the line's 11 bytes is cut on a whole character.
  Str255 ref, payee, memo;
  // The ten letters fill 10 bytes and the accented letter takes two, bytes 11 and 12. A cut at 11
  // would halve it, so the whole letter goes and 10 bytes are left.
  StdToP("ABCDEFGHIJ\xC3\xA9XYZ", ref);
  StdToP("Caf\xC3\xA9", payee);
  StdToP("", memo);
  ASSERT_TRUE(AddStatementTransaction(ref, payee, memo, today, 1));
  EXPECT_EQ(PToStd(form->Grid()->Line(2)->reference), "ABCDEFGHIJ");
}

TEST_F(QIFFormTest, ImporterScriptsAreListedFoundAndRun) {
  // Loading() names the window only while its script runs; after Load it is null again.
  RecordScripts([&](const ImporterRun&) {
    EXPECT_EQ(CQIFForm::Loading(), form);
    Add("From script", today - kOneDayQF, 42);
  });
  // My Bank is in both folders and is listed once, in the custom folder's place. The text file and
  // the folder named like a script are left out.
  const std::string user = ImporterFolder("custom", {"My Bank.qsscript", "OFX-X Importer.qsscript", "notes.txt"});
  const std::string standard = ImporterFolder("standard", {"My Bank.qsscript", "Bank Feed.qsscript"});
  gUserPlugInsFolderSpec.Specify(user.c_str());
  gStandardPlugInsFolderSpec.Specify(standard.c_str());
  // Written before Open, because the window selects the last importer as it opens.
  WriteQIFFormText(tQIFFormSettingId::kLastImporter, "My Bank");
  SetBankStart(today - 20 * kOneDayQF);
  Open();
  EXPECT_EQ(form->ImporterTitles(), (std::vector<std::string>{"My Bank", "OFX-X Importer", "Bank Feed"}));
  EXPECT_TRUE(form->GetPane(CQIFForm::kImporter)->visible);
  EXPECT_EQ(form->SelectedMenuItemStr(CQIFForm::kImporter), "My Bank");

  form->Load();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].title, "My Bank");
  EXPECT_EQ(runs[0].text, "-- My Bank.qsscript") << "the custom folder's script first";
  EXPECT_EQ(runs[0].preload, "");
  EXPECT_EQ(CQIFForm::Loading(), nullptr);
  EXPECT_EQ(Payees(), std::vector<std::string>{"From script"});

  // An OFX 2 file goes to the OFX-X importer with the file given in advance.
  const std::string ofx = folder.Path("statement.ofx");
  // The XML declaration marks this as OFX version 2; the file's extension does not tell it from
  // version 1.
  std::ofstream(ofx) << "<?xml version=\"1.0\"?>\n<OFX></OFX>\n";
  CFileSpec spec;
  spec.Specify(ofx.c_str());
  // The pop-up is set to the file readers on purpose: the content of the file handed over, not the
  // entry selected, must pick the importer.
  form->SelectMenuItem(CQIFForm::kImporter, CQIFForm::kFileReadersEntry);
  // The line added by the first run is still in the grid, so the load asks first.
  Answer(0);  // Discard
  form->Load(&spec);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].title, "OFX-X Importer");
  EXPECT_EQ(runs[1].preload, ofx);
}

TEST_F(QIFFormTest, AnOFX2FileWithoutItsImporterGoesToTheFileReader) {
  SetBankStart(today - 20 * kOneDayQF);
  Open();
  const std::string ofx = folder.Path("nothing.ofx");
  std::ofstream(ofx) << "<?xml version=\"1.0\"?>\n<OFX></OFX>\n";
  CFileSpec spec;
  spec.Specify(ofx.c_str());
  // No importer folders and no script host are set, so the same kind of file falls to the reader.
  // It holds no transactions and still counts as a loaded statement.
  form->Load(&spec);
  EXPECT_TRUE(runs.empty());
  EXPECT_TRUE(form->StatementLoaded());
}

// A script's lines take their rules before the grid has them: a rule's parts follow the line,
// a skip rule skips it, and a name's invoices are paid less what the lines loaded before pay.
TEST_F(QIFFormTest, AScriptsLinesTakeTheirRulesAsTheyLoad) {
  // I1 is for 100 and dated earlier than I2, which is for 80. Together they cover the 160 that the
  // two Acme lines bring.
  const uint32_t first = AddPostedInvoice({"I1", "ACME", "1100", 100, 0, false, "", 0, today - 9 * kOneDayQF});
  const uint32_t second = AddPostedInvoice({"I2", "ACME", "1100", 80, 0, false, "", 0, today - 2 * kOneDayQF});
  AddRule({"Phone", CSplit::kContains, {"6100", "6000"}, 60});
  AddRule({"Bank fee", CSplit::kContains | CSplit::kSkip});
  AddRule({"Acme", CSplit::kContains | CSplit::kReceiveFromName, {}, 100, 0, 0, "ACME"});
  // Four lines are added and five rows come out, because the Phone rule splits its line in two.
  RecordScripts([&](const ImporterRun&) {
    for (const auto& [payee, amount] : std::vector<std::pair<std::string, double>>{
             {"Phone Co", -80}, {"Bank fee", -5}, {"Acme Ltd", 70}, {"Acme Ltd", 90}})
      Add(payee, today - kOneDayQF, amount);
  });
  gUserPlugInsFolderSpec.Specify(ImporterFolder("custom", {"Bank.qsscript"}).c_str());
  SetBankStart(today - 20 * kOneDayQF);
  Open();
  // No last importer is kept in this book, so the script has to be selected before Load.
  form->SelectMenuItem(CQIFForm::kImporter, CQIFForm::kFirstScriptEntry);
  form->Load();
  CQIFList* g = form->Grid();
  ASSERT_EQ(g->rows, 5);
  std::vector<std::string> parts;
  // Each entry is the part's index, account and amount: 60 % of 80 is 48 on 6100, and the
  // remaining 32 goes to 6000.
  for (int32_t row : {0, 1})
    parts.push_back(std::to_string(g->Line(row)->splitIndex) + " " + PToStd(g->Line(row)->account) + " " +
                    std::to_string(int(g->Line(row)->lineAmount)));
  EXPECT_EQ(parts, (std::vector<std::string>{"0 6100 48", "1 6000 32"}));
  EXPECT_EQ(g->Line(2)->skip, 1);
  std::vector<std::vector<std::pair<uint32_t, double>>> paid;
  // The first 70 goes to I1 and leaves 30 open. The next 90 must count that payment although
  // nothing is posted yet: it pays the 30 and puts the other 60 on I2.
  for (int32_t row : {3, 4}) {
    ASSERT_NE(g->Line(row)->allocation, nullptr) << row;
    EXPECT_EQ(PToStd(g->Line(row)->name), "ACME");
    paid.emplace_back();
    for (const tChqAllocation& a : g->Line(row)->allocation->Allocations())
      paid.back().push_back({uint32_t(a.invoice), CTempChqInfo::AmountOf(a)});
  }
  EXPECT_EQ(paid, (std::vector<std::vector<std::pair<uint32_t, double>>>{{{first, 70}}, {{first, 30}, {second, 60}}}));
}

TEST_F(QIFFormTest, TheLargestStatementKeepsTenThousandLines) {
  RecordScripts([&](const ImporterRun&) {
    for (int n = 0; n <= CQIFForm::kMaximumLines; ++n) Add("Line " + std::to_string(n), today - kOneDayQF, 1 + n % 7);
  });
  const std::string user = ImporterFolder("custom", {"Big.qsscript"});
  gUserPlugInsFolderSpec.Specify(user.c_str());
  SetBankStart(today - 20 * kOneDayQF);
  Open();
  form->SelectMenuItem(CQIFForm::kImporter, CQIFForm::kFirstScriptEntry);
  form->Load();
  ASSERT_EQ(form->Grid()->rows, CQIFForm::kMaximumLines);
  EXPECT_EQ(PToStd(form->Grid()->Line(CQIFForm::kMaximumLines - 1)->payee), "Line 9999");
  EXPECT_TRUE(Has(AlertTitles(), "Statement is too large"));
}

// The window's settings lie in their sections, apart from one another and from the places
// the transactions' settings and the Preferences bind; a shared one is the same field the
// program converts and guards as an account setting.
TEST(QIFFormSettings, PlacesLieApartOrAreTheSameSettingsField) {
  // A stretch of bytes in one section of the document's settings; what names its owner in a
  // failure message.
  struct Span {
    int section;
    uint32_t offset, width;
    std::string what;
  };
  // The end of a stretch is not part of it: 2 bytes at 10 and a field at 12 touch without
  // overlapping.
  auto overlaps = [](const Span& a, const Span& b) {
    return a.section == b.section && a.offset < b.offset + b.width && b.offset < a.offset + a.width;
  };
  std::vector<Span> others;
  int count = 0;
  // Count is filled here and again by QIFFormSettings below, so each list has to be walked before
  // the next call.
  const tTransSetting* trans = TransSettings(&count);
  for (int n = 0; n < count; ++n)
    if (trans[n].place == tTransSettingPlace::kDocumentGlobals)
      others.push_back({trans[n].section, trans[n].offset, trans[n].width, trans[n].name});
  for (const DocPrefsCheck& check : kDocPrefsChecks) others.push_back({4, check.offset, 1, "preferences"});
  for (const tGlobalText& field : gtext::kAccountSettings) others.push_back({6, field.offset, field.width, "account"});
  for (const tGlobalText& field :
       {banking_settings::kOurName, banking_settings::kAustralianUserID, banking_settings::kOnlineBankingID})
    others.push_back({6, field.offset, field.width, "payment file"});
  others.push_back({6, banking_settings::kPaymentFormatItemAt, 2, "payment file format"});

  const tQIFFormSetting* own = QIFFormSettings(&count);
  ASSERT_EQ(count, int(tQIFFormSettingId::kCount));
  for (int n = 0; n < count; ++n) {
    const tQIFFormSetting& setting = own[n];
    SCOPED_TRACE(setting.name);
    const Span place{setting.section, setting.offset, setting.width, setting.name};
    // The last byte must still lie inside the section, so an end equal to the section's length is
    // allowed.
    EXPECT_LE(setting.offset + setting.width, kSectionLength[setting.section]);
    // Looks only at the settings before this one, which compares each pair once and never a
    // setting with itself.
    for (int m = 0; m < n; ++m)
      EXPECT_FALSE(overlaps(place, {own[m].section, own[m].offset, own[m].width, own[m].name})) << own[m].name;
    // Becomes true when another owner's field has exactly this offset and width. It must equal the
    // shared mark both ways: a shared setting has to coincide with such a field, and one not
    // shared may touch none.
    bool same = false;
    for (const Span& other : others) {
      if (!overlaps(place, other)) continue;
      EXPECT_TRUE(setting.shared) << "lies on " << other.what;
      same = same || (other.offset == place.offset && other.width == place.width);
    }
    EXPECT_EQ(same, setting.shared);
  }
}

TEST_F(QIFFormTest, SettingsComeBackAfterTheDocumentIsReadAgain) {
  WriteQIFFormText(tQIFFormSettingId::kLastImporter, "Bank Feed Two");
  WriteQIFFormSwitch(tQIFFormSettingId::kSwapPayeeMemo, true);
  // One switch is set on and one off, so a default that is the same for both cannot pass for a
  // value read back.
  WriteQIFFormSwitch(tQIFFormSettingId::kMatchExisting, false);
  // Put into the document's settings before the save; closing and opening it again makes the
  // values below come from the file and not from memory.
  StoreQIFFormSettings();
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(::OpenDocumentFile(folder.Path("Books.qsd")), noErr);
  EXPECT_EQ(ReadQIFFormText(tQIFFormSettingId::kLastImporter), "Bank Feed Two");
  // Written in SetUp and not touched since: storing the other settings must not disturb it.
  EXPECT_EQ(ReadQIFFormText(tQIFFormSettingId::kReceiptAccount), "4000");
  EXPECT_TRUE(ReadQIFFormSwitch(tQIFFormSettingId::kSwapPayeeMemo));
  EXPECT_FALSE(ReadQIFFormSwitch(tQIFFormSettingId::kMatchExisting));
}

}  // namespace
}  // namespace qs_test
