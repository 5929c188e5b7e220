// The jobs list and the job window in the real program over the sample company, with
// extended job costing set by the test: Lists > Jobs opened, New proposing the job series'
// first number, the client typed in part and taken from its matches, OK. Quit saves; the document read back
// holds the job. Pictures of the list and the window land in the build folder. The list
// itself is checked on opening.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "gui/lists/debuglist_program.h"
#include "model/business/jobs.h"
#include "model/document/docsettings.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"

namespace qs_program {
namespace jobs_program {

// The job window (8637) with extended job costing: its client field and OK.
constexpr char kJobWindow[] = "^\\*?(New Job|Job [^ ]+)$";
// The jobs list (14547): the toolbar's New tool.
constexpr int kJobsHeight = 480, kNewToolX = 265, kNewToolY = 28, kListX = 500, kListY = 300;
constexpr int kJobHeight = 600, kClientX = 157, kClientY = 83, kJobOKX = 665, kJobOKY = 577;

class JobsProgram : public DebugListProgram {
 protected:
  void SetUp() override {
    DebugListProgram::SetUp();
    SteadyCaret();
    InstallSessionHooks();
    InstallPostingHooks();
    // Extended job costing, with the stock account as the work-in-progress account of new jobs.
    ASSERT_EQ(OpenDocumentFile(document_.c_str()), noErr);
    {
      StSessionTransaction operation(46);
      DocSettings().extendedJobCosting = true;
      gGlobals.SetByte(4, 81, 1);
      Str255 wip;
      StdToP("1200", wip);
      CopyPString(wip, DocSettings().defaultWIPAccount);
      gGlobals.SetText(6, gtext::kDefaultJobWIP, wip);
    }
    ASSERT_EQ(SaveOpenDocument(), noErr);
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }

  static bool ContentOrigin(const std::string& window, int formHeight, int& x, int& y) {
    int width = 0, height = 0;
    if (!WindowGeometry(window, x, y, width, height)) return false;
    y += height - formHeight;
    return true;
  }
  static void ClickContent(const std::string& window, int formHeight, int atX, int atY) {
    int x = 0, y = 0;
    ASSERT_TRUE(ContentOrigin(window, formHeight, x, y));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + atX), std::to_string(y + atY)});
    RunProgram({"xdotool", "click", "1"});
  }
  static void TypeIn(const std::string& window, const std::string& text) {
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "type", "--delay", "80", text});
  }
  static void Keys(const std::string& window, const std::string& keys) {
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "key", "--delay", "80", keys});
  }
  void Settled(const std::string& window, const std::string& name) {
    qs_gui::SpinFor(0.8);
    Shot(window, name);
  }
};

TEST_F(JobsProgram, ANewJobFromTheListTakesTheFirstNumberAndItsClientAndStands) {
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Books");
  ASSERT_FALSE(books.empty());
  const std::string jobs = Command(*program, 12521, books, "^Jobs$");
  ASSERT_FALSE(jobs.empty()) << "the jobs list did not open";
  Settled(jobs, "setup-jobs-list");
  // The list takes the keyboard, then the toolbar's New.
  ClickContent(jobs, kJobsHeight, kListX, kListY);
  qs_gui::SpinFor(0.5);
  std::string job;
  for (int attempt = 0; attempt < 5 && job.empty(); ++attempt) {
    ClickContent(jobs, kJobsHeight, kNewToolX, kNewToolY);
    job = WindowOf(*program, kJobWindow, 10);
  }
  if (job.empty()) {
    std::string names;
    const std::string found = SearchWindows({"--all", "--onlyvisible", "--pid", program->Pid(), "--name", "."});
    for (size_t at = 0; at < found.size();) {
      const size_t end = found.find('\n', at);
      std::string name;
      RunProgram({"xdotool", "getwindowname", found.substr(at, end - at)}, &name);
      names += "'" + name + "' ";
      at = end == std::string::npos ? found.size() : end + 1;
    }
    FAIL() << "New opened no job window; the program shows " << names;
  }
  ClickContent(job, kJobHeight, kClientX, kClientY);
  // A partial code leaving the field offers the clients it matches, ACME first: Return takes it.
  TypeIn(job, "AC");
  qs_gui::SpinFor(0.8);
  Keys(job, "Tab");
  qs_gui::SpinFor(1.0);
  Shot(job, "setup-job-client-choice");
  RunProgram({"xdotool", "key", "Return"});
  qs_gui::SpinFor(1.0);
  Settled(job, "setup-job-new");
  ClickContent(job, kJobHeight, kJobOKX, kJobOKY);
  EXPECT_TRUE(Closes(*program, kJobWindow)) << "OK left the job window up";
  Settled(jobs, "setup-jobs-after-new");

  Quit(program);
  ASSERT_EQ(OpenDocumentFile(document_.c_str()), noErr);
  CSelection* found = CSelection::New(kJobFile, "");
  Str255 code;
  StdToP("000001", code);
  found->Search(kSearchNew, CJob::kCode, kRelEqual, code);
  ASSERT_EQ(found->RecordsInSelection(), 1) << "the new job did not stand as 000001";
  found->FirstRecord();
  Str255 client;
  found->FetchField(CJob::kClient, client, sizeof client);
  EXPECT_EQ(PToStd(client), "ACME");
  found->Dispose();
  EXPECT_EQ(CloseOpenDocument(), noErr);
}

TEST_F(JobsProgram, TheJobsListOpensWithItsStatusViews) {
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Books");
  ASSERT_FALSE(books.empty());
  const std::string jobs = Command(*program, 12521, books, "^Jobs$");
  ASSERT_FALSE(jobs.empty()) << "the jobs list did not open";
  Settled(jobs, "setup-jobs-list");
  Quit(program);
}

}  // namespace jobs_program
}  // namespace qs_program
