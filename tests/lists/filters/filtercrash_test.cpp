// A program writing the built-in filters, or saving a changed filter, is killed part-way.
// Reopening restores all of the built-in filters or none (asked again, a list then gets them
// once), the changed filter whole as it was or as saved, and a sound structure.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "app/document/document.h"
#include "database/fsselection.h"
#include "lists/filters/filters_fixture.h"
#include "structure_check.h"

// Has a separate helper program write filters into a closed document and die at a named point,
// then reopens the file here and checks the filters and the structure. Both tests take one
// pristine copy and, for each point, restore it, run the helper, open, check and close. The file
// must be closed here whenever the helper runs. POSIX leaves the declaration of environ to the
// program; it hands this process's environment to the helper.
extern char** environ;

namespace qs_test {
namespace {

// Answers true when the helper ended as the point demands: exit code 0 for "none", death by
// SIGKILL for the others. A helper that fails early or runs past its point therefore gives false.
bool RunFilterCrashHelper(const std::string& path, const std::string& action, const std::string& point) {
  // The array needs its closing null pointer, and the strings it points into outlive the spawn
  // call.
  const char* argv[] = {QS_FILTERCRASH_HELPER, path.c_str(), action.c_str(), point.c_str(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, QS_FILTERCRASH_HELPER, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return false;
  int status = 0;
  waitpid(child, &status, 0);
  if (point == "none") return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Drops the session files of the previous round before copying, so that no leftover is applied to
// the restored document. Without overwrite_existing the copy would fail, as the target exists.
void RestorePristine(const FilterDocument& document, const std::string& pristine) {
  for (const auto& entry : std::filesystem::directory_iterator(document.folder.Root()))
    if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
  std::filesystem::copy_file(pristine, document.path, std::filesystem::copy_options::overwrite_existing);
}

TEST(FilterCrashTest, TheBuiltInFiltersAreRestoredAllOrNone) {
  FilterDocument document;
  ASSERT_TRUE(document.ready);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = document.folder.Path("pristine.qsd");
  std::filesystem::copy_file(document.path, pristine);
  // The numbers run from 1 to 17, the size of the built-in set, so the write is cut at its start,
  // midway and at its end.
  for (const std::string point : {"default:1", "default:9", "default:17", "none"}) {
    RestorePristine(document, pristine);
    ASSERT_TRUE(RunFilterCrashHelper(document.path, "defaults", point)) << point;
    ASSERT_EQ(::OpenDocumentFile(document.path), noErr) << point;
    const size_t count = StoredFilters().size();
    // A partial set, say 8 of 17, is the failure looked for: the filters must come back together
    // or not at all.
    EXPECT_TRUE(count == 0 || count == size_t(kDefaultFilterCount)) << point << ": " << count;
    if (point == "none") EXPECT_EQ(count, size_t(kDefaultFilterCount));
    EXPECT_EQ(Describe(CheckStructure(*gIFS)), "") << point;
    // Asked again, a view gets its names and the table holds one set.
    GetFilterMenuString(-1, -1, -1);
    // If the reopened table was empty, this request writes the set; if it was full, nothing may be
    // added. Both ways the count below is one set.
    EXPECT_EQ(GetFilterMenuString(5, 2, 0), "Unposted;Unposted & Posted;") << point;
    EXPECT_EQ(StoredFilters().size(), size_t(kDefaultFilterCount)) << point;
    ASSERT_EQ(CloseOpenDocument(), noErr) << point;
  }
}

TEST(FilterCrashTest, ASavedFilterIsRestoredWholeAsItWasOrAsSaved) {
  FilterDocument document;
  ASSERT_TRUE(document.ready);
  AddFilter(kNameFile, 0, 0, "Old name", "Code = `OLD@`");
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = document.folder.Path("pristine.qsd");
  std::filesystem::copy_file(document.path, pristine);
  for (const std::string point : {"saved:1", "none"}) {
    RestorePristine(document, pristine);
    ASSERT_TRUE(RunFilterCrashHelper(document.path, "save", point)) << point;
    ASSERT_EQ(::OpenDocumentFile(document.path), noErr) << point;
    std::vector<FilterRow> rows = StoredFilters();
    // One row at either outcome: saving must neither lose the filter nor leave old and new side by
    // side.
    ASSERT_EQ(rows.size(), 1u) << point;
    const FilterRow before{kNameFile, 0, 0, 0, "Old name", "Code = `OLD@`"};
    const FilterRow after{kNameFile, kAnyTab, kAnyTab, 0, "Changed name", "Code = `CHANGED@`"};
    EXPECT_TRUE(rows[0] == before || rows[0] == after) << point << ": " << rows[0];
    // With no kill the old row isn't acceptable, which shows that the helper did save something.
    if (point == "none") EXPECT_EQ(rows[0], after);
    EXPECT_EQ(Describe(CheckStructure(*gIFS)), "") << point;
    ASSERT_EQ(CloseOpenDocument(), noErr) << point;
  }
}

}  // namespace
}  // namespace qs_test
