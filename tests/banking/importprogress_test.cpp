// The import progress window, headless, as an importer drives it: which buttons act and
// what the status says in each state (a user without write access included), the back
// button hidden for good, moves of the bar throttled to one per 10 ticks except the last,
// the log's lines (line numbers, the fallback text, the cut), Copy of the whole log, and the
// modal wait that answers the button hit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/sessionstate.h"
#include "app/scripted_runloop.h"
#include "banking/textimport/importprogress.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/core/machineevent.h"
#include "framework/forms/progress.h"
#include "framework/views/window.h"
#include "lists/windows/filelist_fixture.h"
#include "platform/application.h"
#include "platform/pasteboard.h"

namespace qs_test {
namespace importprogress {

using P = CImportProgress;

class ImportProgressTest : public FileListFixture {
 protected:
  void SetUp() override {
    FileListFixture::SetUp();
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    Tick(0);
  }
  void TearDown() override {
    if (window && !Disposed(window)) window->Close(false);
    ForgetDisposal(window);
    SetUserReadOnly(0);
    gImportProgressHooks = {};
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    FileListFixture::TearDown();
  }
  void Open(bool noBack = false) {
    window = new CImportProgress;
    window->noBackButton = noBack;
    ASSERT_TRUE(window->IForm(P::kForm, nullptr, nullptr));
    DetectDisposal(window);
  }
  void Tick(uint64_t ticks) {
    ticks_ += ticks;
    clock.SetMonotonicNanoseconds(kStart + (ticks_ * 1'000'000'000 + 59) / 60);
  }
  bool Enabled(int16_t item) {
    CPane* pane = window->GetPane(item, 0);
    return pane->IsVisible() && pane->IsEnabled();
  }
  bool Visible(int16_t item) { return window->GetPane(item, 0)->IsVisible(); }
  std::string Status() { return window->GetFieldString(P::kStatusItem); }
  std::string Log() { return window->LogContents(); }

  static constexpr uint64_t kStart = 2'000'000'000'000;
  uint64_t ticks_ = 0;
  ScriptedRunLoop loop;
  CImportProgress* window = nullptr;
};

struct tStateRow {
  int16_t state;
  bool readOnly;
  std::vector<int16_t> enabled;  // of 1, 2, 4, 9
  std::string status;
  int16_t defaultItem;  // 0: unchanged from the state before
};

TEST_F(ImportProgressTest, EachStateEnablesItsButtonsAndSaysWhereTheRunStands) {
  const std::vector<tStateRow> rows = {
      {P::kChecking, false, {2}, "Please wait...", 0},
      {P::kCheckPassed, false, {1, 4, 9},
       "There are no errors in the data. You may click Import to begin the import.", 1},
      {P::kCheckPassed, true, {4, 9}, "Can't import into a file that has been opened as Read-Only.", 4},
      {P::kImporting, false, {2}, "Please wait...", 0},
      {P::kStopped, false, {4, 9}, "There were errors in the data. It cannot be imported.", 9},
      {P::kDone, false, {4, 9}, "Done. Click Close to finish.", 4},
      {P::kDoneNoBack, false, {4}, "Done. Click Close to finish.", 4},
  };
  for (const tStateRow& row : rows) {
    SCOPED_TRACE("state " + std::to_string(row.state) + (row.readOnly ? " read-only" : ""));
    SetUserReadOnly(row.readOnly);
    Open();
    window->ChangeDefaultButton(P::kStopItem);
    window->SetState(row.state);
    for (int16_t item : {P::kImportItem, P::kStopItem, P::kCloseItem, P::kBackItem}) {
      bool expected = std::find(row.enabled.begin(), row.enabled.end(), item) != row.enabled.end();
      EXPECT_EQ(Enabled(item), expected) << "item " << item;
    }
    // Print waits for the report engine; Rejects shows only with a rejects file.
    EXPECT_FALSE(Enabled(P::kPrintItem));
    EXPECT_FALSE(Visible(P::kRejectsItem));
    EXPECT_EQ(Status(), row.status);
    EXPECT_EQ(window->defaultItem, row.defaultItem ? row.defaultItem : P::kStopItem);
    EXPECT_EQ(window->State(), row.state);
    if (row.state == P::kImporting) EXPECT_EQ(window->GetFieldString(P::kHeadingItem), "Importing data…");
    window->Close(false);
    ASSERT_TRUE(Disposed(window));
    ForgetDisposal(window);
    window = nullptr;
  }
}

TEST_F(ImportProgressTest, OtherStatesChangeNothingAndStoppedSaysSo) {
  Open();
  window->SetState(P::kCheckPassed);
  window->SetState(7);
  window->SetState(-1);
  EXPECT_EQ(window->State(), P::kCheckPassed);
  EXPECT_TRUE(Enabled(P::kImportItem));
  // Stop during a pass: the stopped state says the process was stopped.
  window->SetState(P::kImporting);
  window->DoCommand(kItemMessage | P::kStopItem);
  EXPECT_TRUE(window->Stopped());
  window->SetState(P::kStopped);
  EXPECT_EQ(Status(), "The process was stopped.");
  // A done state with rejects but no rejects file leaves the status and keeps Rejects hidden.
  window->SetState(P::kDoneWithRejects);
  EXPECT_EQ(Status(), "The process was stopped.");
  EXPECT_FALSE(Visible(P::kRejectsItem));
}

TEST_F(ImportProgressTest, WithoutTheBackButtonItemNineStaysHidden) {
  Open(true);
  EXPECT_FALSE(Visible(P::kBackItem));
  for (int16_t state : {P::kCheckPassed, P::kStopped, P::kDone, P::kDoneNoBack}) {
    window->SetState(state);
    EXPECT_FALSE(Visible(P::kBackItem)) << state;
  }
}

TEST_F(ImportProgressTest, MovesCloserThanTenTicksAreDroppedExceptTheOneReachingTheEnd) {
  Open();
  window->Reset(100);
  Tick(20);
  window->UpdateProgress(10);
  EXPECT_EQ(window->bar->value, 10);
  Tick(5);
  window->UpdateProgress(20);
  EXPECT_EQ(window->bar->value, 10);  // dropped
  Tick(5);
  window->UpdateProgress(30);
  EXPECT_EQ(window->bar->value, 30);
  Tick(1);
  window->UpdateProgress(98);
  EXPECT_EQ(window->bar->value, 30);
  window->UpdateProgress(99);  // value + 1 reaches the maximum
  EXPECT_EQ(window->bar->value, 99);
  window->SetLimit(0);
  EXPECT_TRUE(window->bar->indeterminate);
  window->SetLimit(50);
  EXPECT_FALSE(window->bar->indeterminate);
}

TEST_F(ImportProgressTest, TheLogNumbersLinesFallsBackForMissingTextsAndCutsLongLines) {
  Open();
  SetAlertParams("ACME", "X");
  window->LogError(7, 37);
  window->LogError(0, 42);
  window->LogError(3, 999);
  std::string longLine(300, 'a');
  longLine += "é";
  Str255 text;
  StdToP(std::string(253, 'b') + "é", text);
  window->Log(text);
  window->LogText(longLine);
  std::vector<std::string> lines;
  std::string log = Log();
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find('\r', at);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(log.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Line 7: The Name “ACME” does not exist.");
  EXPECT_EQ(lines[1], "Name code missing.");
  EXPECT_EQ(lines[2], "Line 3: Some kind of error that you can't do anything about - sorry.");
  EXPECT_EQ(lines[3], std::string(253, 'b'));  // never cut inside a character
  EXPECT_EQ(lines[4], std::string(254, 'a'));
}

TEST_F(ImportProgressTest, CopyPutsTheWholeLogOnTheClipboard) {
  Open();
  window->LogText("first");
  window->LogText("second");
  window->DoCommand(19);
  auto bytes = platform::Pasteboard::General().DataForType(platform::kPasteboardTypeString);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "first\nsecond\n");
  // The Close command never closes it: the import does.
  window->DoCommand(8);
  EXPECT_FALSE(Disposed(window));
}

TEST_F(ImportProgressTest, TheWaitAnswersTheButtonHitAndNotAnEditField) {
  Open();
  window->SetState(P::kCheckPassed);
  loop.steps.push_back([] {
    // The log is hit first (an edit field), which does not end the wait.
    gModalItem = kItemMessage | P::kLogItem;
    platform::QSApplication::Shared().AbortModal();
  });
  loop.steps.push_back([this] {
    window->DoCommand(kItemMessage | P::kStopItem);  // disabled after the check: no state
    window->DoCommand(kItemMessage | P::kBackItem);
  });
  EXPECT_EQ(GetModalFormItemHit(window), P::kBackItem);
  EXPECT_TRUE(loop.steps.empty());
  // Return hits the default button: Import after a clean check.
  loop.steps.push_back([this] { window->DoKeyDown(kReturnChar, nullptr); });
  EXPECT_EQ(GetModalFormItemHit(window), P::kImportItem);
  // Closed meanwhile: nothing was hit and the form is gone.
  loop.steps.push_back([this] { window->Close(false); });
  EXPECT_EQ(GetModalFormItemHit(window), 0);
  EXPECT_TRUE(Disposed(window));
}

}  // namespace importprogress
}  // namespace qs_test
