// A document's journal in a temporary folder for the journal tests: the session object with
// the shell's hooks answering from the fixture (reference number, option, save), three
// globals areas standing in for the document globals, and helpers to read the journal's
// bytes and to script the alerts and windows.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "database/journal.h"
#include "database/journalwindows.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "platform/alert.h"
#include "support/tempfolder.h"

namespace qs_test {

class JournalFixture : public ::testing::Test {
 public:
  static JournalFixture* current;

  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    current = this;
    gDocLocation.Specify(folder.Path("Books.qsd").c_str());
    gSessionShell = SessionShellHooks();
    gSessionShell.sessionRefNum = [] { return current->refNum; };
    gSessionShell.recoveryOption = [] { return true; };
    gSessionShell.asynchronousAlert = [](const char* title, const char*) { current->asyncAlerts.push_back(title); };
    gSessionShell.prepareSave = [] { current->refNum += 0x101; };
    platform::HeadlessAlerts::Instance().Reset();
    HeadlessJournalWindows::Instance().Reset();
    session = MakeSession();
    gSession = session;
  }

  void TearDown() override {
    if (gSession) gSession->Dispose();
    gSession = nullptr;
    gRollbackSession = nullptr;
    gSessionShell = SessionShellHooks();
    platform::HeadlessAlerts::Instance().Reset();
    HeadlessJournalWindows::Instance().Reset();
    current = nullptr;
  }

  CSession* MakeSession() {
    auto* made = new CSession;
    made->ISession(nullptr);
    made->RegisterGlobalArea(int16_t(sizeof area0), area0);
    made->RegisterGlobalArea(int16_t(sizeof area1), area1);
    made->RegisterGlobalArea(int16_t(sizeof area2), area2);
    return made;
  }

  // A new session object for the document as if it had just been opened.
  CSession* Reopen() {
    if (gSession) gSession->Dispose();
    session = MakeSession();
    gSession = session;
    return session;
  }

  std::string JournalPath() const { return folder.Path(CSession::JournalName()); }
  std::vector<unsigned char> JournalBytes() const {
    std::ifstream in(JournalPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void WriteJournal(const std::vector<unsigned char>& bytes) const {
    std::ofstream(JournalPath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool JournalExists() const { return std::filesystem::exists(JournalPath()); }

  // One top-level operation: area 0 takes the value in its first byte, journalled.
  void SetArea0(unsigned char value, tDBTransaction kind = 25) {
    StSessionTransaction operation(kind);
    area0[0] = value;
    CSession::WriteGlobals(0);
  }

  const std::vector<platform::AlertSpec>& Alerts() const { return platform::HeadlessAlerts::Instance().Shown(); }
  bool AlertShown(const std::string& fragment) const {
    for (const auto& alert : Alerts())
      if (alert.informativeText.find(fragment) != std::string::npos ||
          alert.messageText.find(fragment) != std::string::npos)
        return true;
    return false;
  }

  TempFolder folder{"journal"};
  uint32_t refNum = 0x5EC0FFEE;
  CSession* session = nullptr;
  unsigned char area0[3080] = {};
  unsigned char area1[766] = {};
  unsigned char area2[1556] = {};
  std::vector<std::string> asyncAlerts;
};

inline JournalFixture* JournalFixture::current = nullptr;

}  // namespace qs_test
