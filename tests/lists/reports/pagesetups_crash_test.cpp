// A program clearing the page setups of 50 documents is killed at each step of a file's
// replacement, early, midway and at the last document: every document is then its old self
// or its cleared self, byte for byte, and reads as a blob list; the documents before the one
// it died on are cleared and those after it untouched.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "lists/reports/pagesetups.h"
#include "lists/reports/reportdocs_fixture.h"
#include "support/tempfolder.h"

extern char** environ;

namespace qs_test {
namespace {

constexpr int kCrashDocuments = 50;

// Runs the child on the folder; whether it ended as the point says it should.
bool RunPageSetupCrash(const std::string& custom, const std::string& point) {
  const char* argv[] = {QS_PAGESETUPCRASH_HELPER, custom.c_str(), point.c_str(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, QS_PAGESETUPCRASH_HELPER, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return false;
  int status = 0;
  waitpid(child, &status, 0);
  if (point == "none") return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The documents of a folder by name, with their bytes; invisible items left out.
std::map<std::string, std::string> Documents(const std::string& folder) {
  std::map<std::string, std::string> documents;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name[0] != '.') documents[name] = ReadWholeFile(entry.path().string());
  }
  return documents;
}

TEST(PageSetupsCrashTest, AfterAKillEveryDocumentIsItsOldOrItsClearedSelf) {
  TempFolder folder{"pagesetupcrash"};
  ASSERT_TRUE(folder.Made());
  const std::string pristine = folder.MakeFolder("pristine/Reports");
  for (int n = 1; n <= kCrashDocuments; ++n) {
    char name[32];
    const bool form = n % 2 == 0;
    std::snprintf(name, sizeof name, "/Doc %02d.%s", n, form ? "invc" : "crep");
    std::vector<TestBlob> blobs = PageSetups();
    blobs.push_back({MakeFourCC("TEXT"), 5000, std::string(size_t(n) * 300, 'h')});
    if (form) blobs.push_back({MakeFourCC("FHDR"), 0, FormHeader({1, 1, 1, 1, 1, 0, 1, 1, 1, 1})});
    ASSERT_TRUE(WriteReportDocument(pristine + name, form ? MakeFourCC("INVC") : MakeFourCC("CREP"), blobs));
  }
  const auto old = Documents(pristine);
  ASSERT_EQ(old.size(), size_t(kCrashDocuments));
  // What the documents are once cleared, by a run that is not stopped.
  std::filesystem::copy(folder.Path("pristine"), folder.Path("cleared"), std::filesystem::copy_options::recursive);
  ASSERT_TRUE(RunPageSetupCrash(folder.Path("cleared"), "none"));
  const auto cleared = Documents(folder.Path("cleared/Reports"));
  for (const auto& [name, bytes] : cleared) ASSERT_NE(bytes, old.at(name)) << name;

  for (const char* step : {"chunk", "beforeflush", "afterflush", "beforerename", "afterrename"}) {
    for (int occurrence : {1, 25, kCrashDocuments}) {
      const std::string point = std::string(step) + ":" + std::to_string(occurrence);
      SCOPED_TRACE(point);
      const std::string run = folder.Path("run");
      std::filesystem::remove_all(run);
      std::filesystem::copy(folder.Path("pristine"), run, std::filesystem::copy_options::recursive);
      ASSERT_TRUE(RunPageSetupCrash(run, point));
      const auto now = Documents(run + "/Reports");
      ASSERT_EQ(now.size(), old.size());
      int done = 0;
      for (const auto& [name, bytes] : now) {
        const bool isCleared = bytes == cleared.at(name);
        EXPECT_TRUE(isCleared || bytes == old.at(name)) << name;
        done += isCleared;
        const OSType kind = name.ends_with(".invc") ? MakeFourCC("INVC") : MakeFourCC("CREP");
        EXPECT_FALSE(ReadBlobs(run + "/Reports/" + name, kind).empty()) << name;
      }
      // The documents are walked in name order, one replacement each.
      EXPECT_EQ(done, std::string(step) == "afterrename" ? occurrence : occurrence - 1);
    }
  }
}

}  // namespace
}  // namespace qs_test
