// Windows built in code for the view tests: a desktop under the test application, a
// director that records what reaches it, and a window that records its snap, each shown
// in a headless native window.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "framework/views/desktop.h"
#include "framework/core/director.h"
#include "framework/framework_fixture.h"
#include "framework/views/window.h"
#include "platform/cursor.h"
#include "platform/nativeview.h"

namespace qs_test {

class RecordingDirector : public CDirector {
 public:
  void LoadHelpString(StringPtr help, int16_t item, int16_t part) override {
    auto found = helpTexts.find(item << 16 | part);
    CopyCtoPstr(found == helpTexts.end() ? "" : found->second.c_str(), help, 255);
  }
  void SetButtonShortcuts(bool on) override { buttonShortcuts = on; }
  void DoKeyDown(int key, CMachineEvent*) override { keys.push_back(key); }
  void DoCommand(int32_t command) override {
    commands.push_back(command);
    if (commandLog) commandLog->push_back(command);  // outlives a director that closes
    CDirector::DoCommand(command);
  }

  std::map<int32_t, std::string> helpTexts;
  bool buttonShortcuts = true;
  std::vector<int> keys;
  std::vector<int32_t> commands;
  std::vector<int32_t>* commandLog = nullptr;
};

class SnappingWindow : public CWindow {
 public:
  void SetSnap(int16_t lineHeight) override { snaps.push_back(lineHeight); }
  void SetSnapLock(bool locked) override { snapLocked = locked; }
  bool IsSnapLocked() override { return snapLocked; }

  std::vector<int16_t> snaps;
  bool snapLocked = false;
};

class ViewTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    platform::SetScreens({});
    platform::ResetHeadlessMouse();
    desktop = new CDesktop;
    desktop->IDesktop(app);
    gDesktop = desktop;
  }

  void TearDown() override {
    if (gDesktop) gDesktop->Dispose();
    gDesktop = nullptr;
    gSuppressNewWindowSelect = false;
    gDesktopHooks = {};
    gWindowHooks = {};
    CPane::gMouseDown = false;
    platform::ResetHeadlessMouse();
    FrameworkTest::TearDown();
  }

  RecordingDirector* NewDirector() {
    auto* director = new RecordingDirector;
    director->IDirector(app);
    return director;
  }

  // A window of the content size at (100, 100), owned by a new director.
  SnappingWindow* NewWindow(int width, int height, bool floating = false,
                            uint32_t style = platform::kTitledWindow | platform::kClosableWindow |
                                             platform::kResizableWindow) {
    RecordingDirector* director = NewDirector();
    auto* window = new SnappingWindow;
    window->IWindow(1, floating, desktop, director);
    window->AttachNativeWindow(
        new platform::NativeWindow({100, 100, double(width), double(height)}, style));
    director->window = window;
    return window;
  }

  static RecordingDirector* DirectorOf(CWindow* window) {
    return static_cast<RecordingDirector*>(window->GetSupervisor());
  }

  CDesktop* desktop = nullptr;
};

}  // namespace qs_test
