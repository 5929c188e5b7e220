// A small application at the top of the chain of command for the framework's tests: it
// records the commands that reach it and the documents it is asked to open. The fixture
// makes it the application, with a test clock, an empty main queue and the framework's
// globals as at launch, and puts everything back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "framework/core/application.h"
#include "framework/core/bureaucrat.h"
#include "framework/core/documentchore.h"
#include "framework/core/importchore.h"
#include "framework/forms/form.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/mainqueue.h"
#include "schema/schema.h"

namespace qs_test {

class TestApplication : public CApplication {
 public:
  void DoCommand(int32_t command) override { commands.push_back(command); }
  void OpenDocument(CFileSpec* spec) override {
    opened.push_back(spec->GetNativePathString());
    if (onOpen) onOpen(spec);
  }

  std::vector<int32_t> commands;
  std::vector<std::string> opened;
  void (*onOpen)(CFileSpec* spec) = nullptr;
};

// Makes an empty document file at the path; true when it could.
inline bool MakeDocumentFile(const std::string& path) {
  ischema(gSchema8);
  auto* fs = new CFileSys;
  fs->IFileSys(&gSchema8, true, kMinCacheBytes);
  CFileSpec spec;
  spec.Specify(path.c_str());
  bool made = fs->New(&spec) == noErr;
  if (made) {
    fs->Open(true);
    made = fs->CheckError() == noErr && fs->Close(true) == noErr;
  }
  fs->Dispose();
  return made;
}

// Opens the document as the open document (gIFS); false, and none open, when it cannot.
inline bool OpenDocumentFile(const CFileSpec* spec) {
  ischema(gSchema8);
  auto* fs = new CFileSys;
  fs->IFileSys(&gSchema8, true, kMinCacheBytes);
  fs->Specify(spec);
  fs->Open(true);
  if (fs->CheckError() != noErr) {
    fs->Dispose();
    return false;
  }
  gIFS = fs;
  return true;
}

inline void CloseDocumentFile() {
  if (!gIFS) return;
  gIFS->Close(false);
  gIFS->Dispose();
  gIFS = nullptr;
}

class FrameworkTest : public ::testing::Test {
 protected:
  static constexpr uint64_t kTick = 1'000'000'000 / 60;

  void SetUp() override {
    platform::SetClock(&clock);
    clock.SetMonotonicNanoseconds(1'000'000'000'000);
    Queue().Reset();
    platform::HeadlessCursors::Instance().Reset();
    CBureaucrat::SetGopher(nullptr);
    gEventLoopNesting = 1;
    gAlertIsUp = 0;
    gNoGUI = false;
    gDocumentChoreHooks = {};
    gImportHooks = {};
    formsBefore = gFormTemplateTable;
    app = new TestApplication;
    app->IApplication();
    gApplication = app;
  }

  void TearDown() override {
    CloseDocumentFile();
    if (app) app->Dispose();
    gApplication = nullptr;
    CBureaucrat::SetGopher(nullptr);
    Queue().Reset();
    platform::HeadlessCursors::Instance().Reset();
    gDocumentChoreHooks = {};
    gImportHooks = {};
    gEventLoopNesting = 1;
    gAlertIsUp = 0;
    // A fixture that read its forms from a table of its own leaves the next test the
    // table it found.
    gFormTemplateTable = formsBefore;
    platform::SetClock(nullptr);
  }

  static platform::HeadlessMainQueue& Queue() { return platform::HeadlessMainQueue::Instance(); }
  // What the main loop would do next: run the tasks due.
  size_t RunLoop(size_t limit = 1000) { return Queue().RunPending(limit); }
  void AdvanceTicks(uint64_t ticks) { clock.AdvanceNanoseconds(ticks * kTick); }

  platform::TestClock clock;
  TestApplication* app = nullptr;
  const BuiltInFormTemplate* formsBefore = nullptr;
};

}  // namespace qs_test
