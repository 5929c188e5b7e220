// The document's log window in the real program under Xvfb: with Alt held its memo button
// adds a memo; the session is then ended by SIGKILL, the next opening recovers the memo
// from the journal, and the log window (File > Audit Log, command 1017) lists the crash
// recovery first, the memo after it.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/document/document.h"
#include "app/document/sessionstate.h"
#include "database/fsselection.h"
#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "gui/app/program_fixture.h"
#include "model/servicerecords.h"
#include "schema/schema.h"

namespace {

using namespace qs_program;
using qs_gui::SpinUntil;

class AuditLogProgram : public QuillstackProgram {
 protected:
  void SetUp() override {
    QuillstackProgram::SetUp();
    // No backup question at the quit: nobody is there to answer it.
    g_mkdir_with_parents((home_ + "/config/quillstack").c_str(), 0700);
    ASSERT_TRUE(g_file_set_contents(PreferencesFile().c_str(),
                                    "[Preferences]\nsuppressBlobPrefs=true\nbackupAuto=false\nbackupPeriodicity=7\nuseSessionFile=true\n",
                                    -1, nullptr));
    document_ = home_ + "/Books.quillstack";
  }

  // The instance's visible window of that name (a regular expression) that is on the
  // screen with a size, once there is one; a window GTK made and dropped again is passed.
  std::string WindowOf(Program& program, const std::string& name, const std::string& besides = "") {
    std::string window;
    SpinUntil(
        [&] {
          std::string found;
          RunProgram({"xdotool", "search", "--all", "--onlyvisible", "--pid", program.Pid(), "--name", name}, &found);
          for (size_t at = 0; at < found.size() && window.empty();) {
            const size_t end = found.find('\n', at);
            const std::string candidate = found.substr(at, end - at);
            int x = 0, y = 0, width = 0, height = 0;
            if (candidate != besides && WindowGeometry(candidate, x, y, width, height)) window = candidate;
            at = end == std::string::npos ? found.size() : end + 1;
          }
          if (window.empty()) g_usleep(100'000);
          return !window.empty();
        },
        20);
    // GTK may drop a window it has just shown and make it again: the one kept is asked for.
    g_usleep(300'000);
    int x = 0, y = 0, width = 0, height = 0;
    if (!window.empty() && !WindowGeometry(window, x, y, width, height)) return WindowOf(program, name, besides);
    return window;
  }

  // Whether the instance's visible windows of that name are all gone within a few seconds.
  bool Closes(Program& program, const std::string& name) {
    return SpinUntil(
        [&] {
          std::string found;
          RunProgram({"xdotool", "search", "--all", "--onlyvisible", "--pid", program.Pid(), "--name", name}, &found);
          if (!found.empty()) g_usleep(100'000);
          return found.empty();
        },
        5);
  }

  void Shot(const std::string& window, const char* name) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    ScreenshotOf(name, x, y, width, height);
  }
  static void Key(const std::string& window, const char* key) {
    EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", window}), 0);
    EXPECT_EQ(RunProgram({"xdotool", "key", key}), 0);
  }
  // File > Audit Log from the window's menu bar: the File menu opened with the mouse, and
  // Up takes its last item that may be chosen (Page Setup and Print wait for a window that
  // prints).
  void ChooseAuditLog(Program& program, const std::string& window) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    EXPECT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + 100), std::to_string(y + 12), "click",
                          "1"}),
              0);
    const std::string menu = WindowOf(program, "^quillstack$");
    ASSERT_FALSE(menu.empty()) << "no File menu";
    Shot(menu, "auditlog-file-menu");
    EXPECT_EQ(RunProgram({"xdotool", "key", "Up", "Return"}), 0);
  }

  std::string NameOf(const std::string& window) {
    std::string name;
    RunProgram({"xdotool", "getwindowname", window}, &name);
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  }

  // The document's log records, newest first: the event code and the first text.
  std::vector<std::pair<std::string, std::string>> LogEntries() {
    std::vector<std::pair<std::string, std::string>> entries;
    const bool wasNoGUI = gNoGUI;
    gNoGUI = true;
    ischema(gSchema8);
    InstallSessionHooks();
    if (OpenDocumentFile(document_) != noErr) {
      ADD_FAILURE() << "the document did not open";
      gNoGUI = wasNoGUI;
      return entries;
    }
    CSelection* selection = CSelection::New(kLogFile, "");
    auto* record = new CLogRec;
    record->IRecord(selection);
    selection->AllRecords();
    std::vector<std::tuple<uint32_t, std::string, std::string>> found;
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      record->Read();
      uint32_t event = 0;
      record->GetField(4, &event);
      const char code[4] = {char(event >> 24), char(event >> 16), char(event >> 8), char(event)};
      Str255 info;
      record->GetText(6, info);
      found.emplace_back(selection->SequenceNumber(), std::string(code, 4), PToStd(info));
    }
    record->Dispose();
    selection->Dispose();
    EXPECT_EQ(DiscardOpenDocument(), noErr);
    gNoGUI = wasNoGUI;
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return std::get<0>(a) > std::get<0>(b); });
    for (const auto& [sequence, code, info] : found) entries.emplace_back(code, info);
    return entries;
  }

  // Holds Alt over the log window, clicks its memo button, types the memo's first line and
  // accepts it.
  void AddMemo(Program& program, const std::string& log, const char* text) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(log, x, y, width, height));
    EXPECT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + width / 2), std::to_string(y + height / 2),
                          "click", "1"}),
              0);
    EXPECT_EQ(RunProgram({"xdotool", "keydown", "alt"}), 0);
    qs_gui::SpinFor(0.5);
    Shot(log, "auditlog-alt-held");
    EXPECT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + 70), std::to_string(y + height - 25),
                          "click", "1"}),
              0);
    EXPECT_EQ(RunProgram({"xdotool", "keyup", "alt"}), 0);
    const std::string memo = WindowOf(program, "^Memo$");
    ASSERT_FALSE(memo.empty()) << "no memo dialog";
    EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", memo}), 0);
    EXPECT_EQ(RunProgram({"xdotool", "type", "--delay", "30", text}), 0);
    qs_gui::SpinFor(0.3);
    Shot(memo, "auditlog-memo");
    // Return moves to the memo's next line; Enter accepts.
    EXPECT_EQ(RunProgram({"xdotool", "key", "KP_Enter"}), 0);
    qs_gui::SpinFor(0.8);
  }

  std::string document_;
};

TEST_F(AuditLogProgram, AfterACrashRecoveryTheLogListsItFirstAndTakesAMemoWithAlt) {
  ASSERT_EQ(Run({"--no-gui", "--new", document_, "--close"}), 0);

  // A memo added with Alt held, in a session that then dies: its journal holds the memo.
  {
    auto crashed = Start({document_});
    ASSERT_FALSE(WindowOf(*crashed, "^Books").empty()) << "no navigator";
    qs_gui::SpinFor(2.0);  // the launch's windows come and go before it settles
    const std::string books = WindowOf(*crashed, "^Books");
    ChooseAuditLog(*crashed, books);
    const std::string log = WindowOf(*crashed, "^Log$");
    ASSERT_FALSE(log.empty()) << "no log window";
    AddMemo(*crashed, log, "Checked books");
    Shot(log, "auditlog-memo-added");
    Key(log, "Return");  // Close: nothing in the window holds the keyboard
    EXPECT_TRUE(Closes(*crashed, "^Log$")) << "Return left the log window up";
    qs_gui::SpinFor(1.0);
    crashed->Signal(SIGKILL);
    crashed->Wait(10);
  }

  // The next opening restores the journal (without windows, as a script opens it) and
  // logs the crash recovery; the program with windows then shows the log.
  ASSERT_EQ(Run({"--no-gui", document_, "--close"}), 0);
  auto instance = Start({document_});
  ASSERT_FALSE(WindowOf(*instance, "^Books").empty()) << "no navigator";
  qs_gui::SpinFor(2.0);
  ChooseAuditLog(*instance, WindowOf(*instance, "^Books"));
  const std::string log = WindowOf(*instance, "^Log$");
  ASSERT_FALSE(log.empty()) << "no log window";
  qs_gui::SpinFor(0.5);
  Shot(log, "auditlog-after-crash-recovery");
  Key(log, "Return");  // Close
  EXPECT_TRUE(Closes(*instance, "^Log$")) << "Return left the log window up";
  auto quit = Start({"--quit"});
  EXPECT_EQ(quit->Wait(), 0);
  EXPECT_EQ(instance->Wait(), 0);

  // What the document holds, newest first: the recovery, then the memo it restored.
  const auto entries = LogEntries();
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, "sess");
  EXPECT_EQ(entries[1].first, "Memo");
  EXPECT_EQ(entries[1].second, "Checked books");
}

}  // namespace
