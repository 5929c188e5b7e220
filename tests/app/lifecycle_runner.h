// Runs the helper program that drives the shell's document life and is killed at a named
// point (tests/helpers/lifecyclecrash.cpp), and reports how it ended; and the check of what
// such a death leaves in the document's file.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/document/docfile.h"
#include "app/document/globals.h"
#include "database/blockfile.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "foundation/files/filespec.h"
#include "structure_check.h"

extern char** environ;

namespace qs_test {

struct HelperRun {
  int signal = 0;      // the signal that ended it, 0 when it exited
  int status = -1;     // its exit status
  int completed = 0;   // the last operation it reported complete
};

inline HelperRun RunHelper(const std::string& document, int operations, int saveAfter, const std::string& point) {
  HelperRun run;
  std::string ops = std::to_string(operations), save = std::to_string(saveAfter);
  std::vector<char*> argv = {const_cast<char*>(QS_LIFECYCLECRASH_HELPER), const_cast<char*>(document.c_str()),
                             ops.data(), save.data(), const_cast<char*>(point.c_str()), nullptr};
  int out[2];
  if (pipe(out) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t child = 0;
  int spawned = posix_spawn(&child, QS_LIFECYCLECRASH_HELPER, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(got));
  close(out[0]);
  if (spawned != 0) return run;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return run;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(text);
  for (int n; lines >> n;) run.completed = n;
  return run;
}

// The document as the file holds it, opened read-only without a working copy: marked
// closed, and sound to the structural check.
inline void ExpectClosedAndSound(const std::string& path, const std::string& where) {
  MakeFileSystem(0);
  CFileSpec spec;
  spec.Specify(path.c_str());
  gIFS->SetReadOnly(true);
  gIFS->Specify(&spec);
  gIFS->Open(true);
  ASSERT_EQ(gIFS->Error(), noErr) << where;
  ASSERT_EQ(gIFS->BlockFile()->CopyFork(nullptr, 0, true), noErr) << where;
  gIFS->CalculateFreeSlots();
  gGlobals.ReadDocGlobals(gIFS);
  EXPECT_EQ(gGlobals.Long(1, 8), kMarkerClosed) << where;
  EXPECT_EQ(Describe(CheckStructure(*gIFS)), "") << where;
  gIFS->Close(false);
  DisposeFileSystem();
}

}  // namespace qs_test
