// A program closing a window whose edit list's widths the user changed is killed right
// after the window closed. Reopening the document finds the stored widths whole or not at
// all, never a torn blob, and a sound structure.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/fsselection.h"
#include "lists/columnsoverride.h"
#include "schema/schema.h"
#include "structure_check.h"
#include "support/fixtures.h"
#include "support/tempfolder.h"

// Has a separate helper process change column widths in a document and close its window, either
// being killed at a named point or running to its end. The test then reopens the document in its
// own process and compares the stored column list with the declared one. Each round starts from
// the same untouched copy of the file.
extern char** environ;

namespace qs_test {
namespace {

constexpr int16_t kWidthsList = 198;

bool RunGridWidthsHelper(const std::string& path, const std::string& point) {
  const std::string form = FixturePath("forms/lists/162-edlist.txt");
  const char* argv[] = {QS_GRIDWIDTHSCRASH_HELPER, path.c_str(), form.c_str(), point.c_str(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, QS_GRIDWIDTHSCRASH_HELPER, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return false;
  int status = 0;
  waitpid(child, &status, 0);
  // True only if the child ended as the point demands: exit code 0 for "none", SIGKILL for others.
  // A helper that runs past its kill point therefore counts as a failure.
  if (point == "none") return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(GridWidthsCrashTest, WidthsStoredAsAWindowClosedAreRestoredWholeOrNotAtAll) {
  TempFolder folder{"gridwidths"};
  ASSERT_TRUE(folder.Made());
  ischema(gSchema8);
  InstallSessionHooks();
  gGlobals.app.useSessionFile = true;
  const std::string path = folder.Path("Lines.qsd");
  ASSERT_EQ(CreateDocumentFile(path), noErr);
  // The untouched copy must be taken from a closed file.
  if (DocumentIsOpenHere()) ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(path, pristine);

  pb_colList declared;
  LoadColList(kWidthsList, declared);
  for (const std::string point : {"closed:1", "none"}) {
    // A session file left by the previous round belongs to the document about to be overwritten,
    // so it must not meet the fresh copy.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(RunGridWidthsHelper(path, point)) << point;
    ASSERT_EQ(::OpenDocumentFile(path), noErr) << point;
    pb_colList stored;
    LoadColList(kWidthsList, stored);
    // After the kill both outcomes pass, but widths that are taken must be exactly 15 wider than
    // declared. After a normal end they must be taken.
    const bool taken = ApplyColListOverride(kWidthsList, stored, false);
    if (taken) EXPECT_EQ(stored.columns[0].width, declared.columns[0].width + 15) << point;
    if (point == "none") EXPECT_TRUE(taken);
    EXPECT_EQ(Describe(CheckStructure(*gIFS)), "") << point;
    ASSERT_EQ(CloseOpenDocument(), noErr) << point;
  }
}

}  // namespace
}  // namespace qs_test
