// A list window colouring or deleting 10^4 names is killed part-way: a child process opens
// the document, runs the window's command and ends itself with SIGKILL as the Nth record is
// about to be stored or removed. Reopening restores all of the change or none of it, and
// the document's structure is sound.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "helpers/killpoint.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/windows/filelist.h"
#include "lists/windows/filelist_fixture.h"
#include "model/records/record.h"
#include "platform/alert.h"
#include "schema/schema.h"
#include "app/sample_company.h"
#include "structure_check.h"
#include "support/tempfolder.h"

namespace filelistcrash_test {

constexpr int32_t kCrashNames = 10000;
constexpr int16_t kCodeField = 4;
constexpr int16_t kNameColour = 42;
constexpr int16_t kCrashColour = 3;

qs_test::KillPoint gKillPoint;

// A names list as named lists derive it: its names may be coloured and deleted.
class NamesList : public CFileList {
 public:
  static NamesList* Open() {
    CSelection* selection = CSelection::New(kNameFile, "crash");
    selection->AllRecords();
    CRecord* record = MakeNativeRecord(kNameFile);
    record->IRecord(selection);
    auto* window = new NamesList;
    window->colourField = kNameColour;
    if (!window->IFileList(kPlainForm, 0, selection, EntryFormOfTable(kNameFile), -1, record)) return nullptr;
    return window;
  }
  // Highlights the names the test added ("CR" codes); answers how many.
  int32_t HighlightAdded() {
    int32_t count = 0;
    for (int32_t row = 0; row < RowCount(); ++row) {
      selection->SeekToIndex(row);
      Str255 code;
      selection->FetchField(kCodeField, code, sizeof code);
      if (PToStd(code).rfind("CR", 0) != 0) continue;
      pane->list->Highlight().Select(row);
      ++count;
    }
    return count;
  }
};

// The added names still there, and how many of them carry the colour.
struct AddedNames {
  int32_t count = 0;
  int32_t coloured = 0;
};

AddedNames CountAdded() {
  AddedNames added;
  CSelection* all = CSelection::New(kNameFile, "");
  all->AllRecords();
  CRecord* name = MakeNativeRecord(kNameFile);
  name->IRecord(all);
  for (int32_t i = 0; i < all->RecordsInSelection(); ++i) {
    if (!name->ReadAtIndex(i)) continue;
    Str255 code;
    name->Fetch(kCodeField, code);
    if (PToStd(code).rfind("CR", 0) != 0) continue;
    ++added.count;
    if (name->GetShort(kNameColour) == kCrashColour) ++added.coloured;
  }
  name->Dispose();
  return added;
}

class FileListCrashTest : public qs_test::FileListFixture {
 protected:
  void SetUp() override {
    FileListFixture::SetUp();
    gGlobals.app.useSessionFile = true;
    path = folder.Path("Crash.quillstack");
    ASSERT_TRUE(qs_test::OpenSampleCompany(path));
    {
      CSelection* names = CSelection::New(kNameFile, "");
      CRecord* name = MakeNativeRecord(kNameFile);
      name->IRecord(names);
      StSessionTransaction adding(3);
      for (int32_t i = 0; i < kCrashNames; ++i) {
        char code[12];
        std::snprintf(code, sizeof code, "CR%05d", i);
        name->New();
        name->SetText(kCodeField, std::string_view(code));
        name->Write();
      }
      name->Dispose();
    }
    ASSERT_EQ(SaveOpenDocument(), noErr);
    ASSERT_EQ(CloseOpenDocument(), noErr);
    pristine = folder.Path("pristine.quillstack");
    std::filesystem::copy_file(path, pristine);
  }

  void RestorePristine() {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
  }

  // Runs the command over the added names in a child killed at the point; true when it
  // ended as the point says (killed, or exited 0 for "none").
  bool RunKilled(int32_t command, const std::string& point) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
      if (!gKillPoint.Parse(point) || ::OpenDocumentFile(path) != noErr) _exit(1);
      NamesList* list = NamesList::Open();
      if (!list || list->HighlightAdded() != kCrashNames) _exit(2);
      gRecordStoreFault = [](int16_t table, tPRec) -> OSErr {
        if (table == kNameFile) gKillPoint.Reached("store");
        return noErr;
      };
      platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Delete, when asked
      list->DoCommand(command);
      _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    if (point == "none") return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  qs_test::TempFolder folder;
  std::string path, pristine;
};

TEST_F(FileListCrashTest, ColouringIsRestoredForEveryNameOrNone) {
  for (const std::string point : {"store:1", "store:5000", "store:10000", "none"}) {
    RestorePristine();
    ASSERT_TRUE(RunKilled(6901 + kCrashColour, point)) << point;
    ASSERT_EQ(::OpenDocumentFile(path), noErr) << point;
    const AddedNames added = CountAdded();
    EXPECT_EQ(added.count, kCrashNames) << point;
    EXPECT_TRUE(added.coloured == 0 || added.coloured == kCrashNames) << point << ": " << added.coloured;
    if (point == "none") EXPECT_EQ(added.coloured, kCrashNames);
    EXPECT_SOUND_STRUCTURE(*gIFS) << point;
    ASSERT_EQ(CloseOpenDocument(), noErr) << point;
  }
}

TEST_F(FileListCrashTest, DeletingIsRestoredForEveryNameOrNone) {
  for (const std::string point : {"store:1", "store:5000", "store:10000", "none"}) {
    RestorePristine();
    ASSERT_TRUE(RunKilled(3010, point)) << point;
    ASSERT_EQ(::OpenDocumentFile(path), noErr) << point;
    const int32_t left = CountAdded().count;
    EXPECT_TRUE(left == 0 || left == kCrashNames) << point << ": " << left;
    if (point == "none") EXPECT_EQ(left, 0);
    EXPECT_SOUND_STRUCTURE(*gIFS) << point;
    ASSERT_EQ(CloseOpenDocument(), noErr) << point;
  }
}

}  // namespace filelistcrash_test
