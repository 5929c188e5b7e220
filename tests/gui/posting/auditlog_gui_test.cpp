// The document's log window in the real program under Xvfb: with Alt held its memo button
// adds a memo; the session is then ended by SIGKILL, the next opening recovers the memo
// from the journal, and the log window (File > Audit Log, command 1017) lists the crash
// recovery first, the memo after it.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/document/document.h"
#include "app/document/sessionstate.h"
#include "database/fsselection.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "gui/app/logwindow_program.h"
#include "model/business/servicerecords.h"
#include "schema/schema.h"

namespace {

using namespace qs_program;
using qs_gui::SpinUntil;

class AuditLogProgram : public LogWindowProgram {
 protected:
  // Whether a session journal beside the document holds the text.
  bool JournalHolds(const std::string& text) {
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(home_, failed))
      if (entry.path().extension() == ".sess" && Contains(entry.path().string(), text)) return true;
    return false;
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
};

TEST_F(AuditLogProgram, AfterACrashRecoveryTheLogListsItFirstAndTakesAMemoWithAlt) {
  ASSERT_EQ(Run({"--no-gui", "--new", document_, "--close"}), 0);

  // A memo added with Alt held, in a session that then dies: its journal holds the memo.
  {
    auto crashed = Start({document_});
    ASSERT_FALSE(WindowOf(*crashed, "^Books").empty()) << "no navigator";
    Settle(*crashed);
    const std::string log = OpenLog(*crashed, "auditlog-file-menu");
    ASSERT_FALSE(log.empty()) << "no log window";
    AddMemo(*crashed, log, "Checked books", "auditlog");
    Shot(log, "auditlog-memo-added");
    Key(log, "Return");  // Close: nothing in the window holds the keyboard
    EXPECT_TRUE(Closes(*crashed, "^Log$")) << "Return left the log window up";
    // Killed once its journal holds the memo.
    EXPECT_TRUE(SpinUntil([&] { return JournalHolds("Checked books"); }, kLoadedSeconds)) << "no memo in the journal";
    crashed->Signal(SIGKILL);
    crashed->Wait(10);
  }

  // The next opening restores the journal (without windows, as a script opens it) and
  // logs the crash recovery; the program with windows then shows the log.
  ASSERT_EQ(Run({"--no-gui", document_, "--close"}), 0);
  auto instance = Start({document_});
  ASSERT_FALSE(WindowOf(*instance, "^Books").empty()) << "no navigator";
  Settle(*instance);
  const std::string log = OpenLog(*instance);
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
