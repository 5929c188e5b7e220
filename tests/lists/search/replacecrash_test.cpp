// A program replacing a field of 10^5 records is killed at many points: after a record is
// written, before a batch's operation ends, between batches. Reopening restores the
// journal: every record holds its old value or its new one, the changed records are whole
// batches (a count the program had committed), and the structure is sound.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/records/record.h"
#include "schema/schema.h"
#include "structure_check.h"
#include "support/tempfolder.h"

// Builds one document of names, keeps a copy of it, and for each stopping point starts again from
// that copy. The replacement runs in a spawned child, so a kill ends the child and leaves the test
// running. The parent then opens the document the child left behind, walks its records in
// selection order and compares how many changed with the counts read from the batches file. The
// parent must have closed the document before each child starts, since both work on the same path.
extern char** environ;

namespace qs_test {
namespace {

constexpr int32_t kReplaceCrashRecords = 100000;
constexpr int16_t kReplaceCrashCode = 4;
constexpr int16_t kReplaceCrashAddress = 8;

// The expected ending depends on the point: "none" needs a normal exit with status 0, while
// another point needs death by SIGKILL. A helper that finishes without reaching its point
// therefore returns false.
bool RunReplaceCrashHelper(const std::string& path, const std::string& batches, const std::string& point) {
  const char* argv[] = {QS_REPLACECRASH_HELPER, path.c_str(), batches.c_str(), point.c_str(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, QS_REPLACECRASH_HELPER, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return false;
  int status = 0;
  waitpid(child, &status, 0);
  if (point == "none") return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(ReplaceCrashTest, AfterAKillEveryRecordIsOldOrNewInWholeBatches) {
  TempFolder folder{"replacecrash"};
  ASSERT_TRUE(folder.Made());
  const std::string document = folder.Path("Names.qsd");
  ischema(gSchema8);
  InstallSessionHooks();
  gGlobals.app.useSessionFile = true;
  ASSERT_EQ(CreateDocumentFile(document), noErr);
  {
    CSelection* names = CSelection::New(kNameFile, "");
    CRecord* name = MakeNativeRecord(kNameFile);
    name->IRecord(names);
    StSessionTransaction adding(3);
    for (int32_t i = 0; i < kReplaceCrashRecords; ++i) {
      char code[16];
      // Gives each record its own code, from N000000 to N099999, so the value expected later can
      // be worked out from the record alone.
      std::snprintf(code, sizeof code, "N%06d", i);
      name->New();
      name->SetText(kReplaceCrashCode, std::string_view(code));
      name->Write();
    }
    name->Dispose();
    names->Dispose();
  }
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(document, pristine);
  const std::string batchesFile = folder.Path("batches.txt");

  int partial = 0;
  for (const std::string point : {"write:1", "write:2500", "write:40000", "batch:1", "batch:3", "between:1",
                                  "between:4", "none"}) {
    // A session file left from the previous round would belong to a document that the next line
    // overwrites.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, document, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(RunReplaceCrashHelper(document, batchesFile, point)) << point;
    // Zero is allowed from the start, because a kill before the first commit leaves no record
    // changed.
    std::set<int32_t> committed = {0};
    std::ifstream batches(batchesFile);
    for (int32_t n; batches >> n;) committed.insert(n);

    ASSERT_EQ(::OpenDocumentFile(document), noErr) << point;
    CSelection* names = CSelection::New(kNameFile, "");
    names->AllRecords();
    ASSERT_EQ(names->RecordsInSelection(), kReplaceCrashRecords) << point;
    CRecord* name = MakeNativeRecord(kNameFile);
    name->IRecord(names);
    int32_t changed = 0, wrong = 0;
    // Set at the first unchanged record. With new, new, empty, new the last record counts as
    // wrong, although changed still reaches 3.
    bool gap = false;
    for (int32_t i = 0; i < names->RecordsInSelection(); ++i) {
      ASSERT_TRUE(name->ReadAtIndex(i));
      Str255 code, address;
      name->Fetch(kReplaceCrashCode, code);
      name->Fetch(kReplaceCrashAddress, address);
      const std::string now = PToStd(address);
      // Record N000042 must hold new-N000042, so another record's value counts as wrong.
      if (now == "new-" + PToStd(code)) {
        if (gap) ++wrong;  // a changed record after an unchanged one: not whole batches
        ++changed;
      } else if (now.empty()) {
        gap = true;
      } else {
        ++wrong;
      }
    }
    name->Dispose();
    names->Dispose();
    EXPECT_EQ(wrong, 0) << point;
    EXPECT_TRUE(committed.count(changed)) << point << ": " << changed << " records changed";
    if (point == "none") {
      EXPECT_EQ(changed, kReplaceCrashRecords);
    }
    if (changed > 0 && changed < kReplaceCrashRecords) ++partial;
    EXPECT_EQ(Describe(CheckStructure(*gIFS)), "") << point;
    ASSERT_EQ(CloseOpenDocument(), noErr) << point;
  }
  // At least two kills must leave the table partly changed; otherwise rounds with nothing or
  // everything changed could pass without testing a partial result.
  EXPECT_GT(partial, 1);
}

}  // namespace
}  // namespace qs_test
