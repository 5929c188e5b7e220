// A program posting the sample company's transactions, as the transactions list's Post
// does, is killed while its script's AllowPostTransactions handler runs: reopened, the
// document holds every transaction as it was, nothing posted.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "app/app_fixture.h"
#include "app/document/document.h"
#include "app/resources/builtinresources.h"
#include "app/shell/smallhelpers.h"
#include "database/selection.h"
#include "model/transactions/transaction.h"

// Runs a helper program that posts the sample document's transactions, kills it inside the
// script's handler and compares the reopened document with its state before. Postings opens the
// document, reads each transaction's number and posted flag and closes it again, so this process
// does not hold it open while the helper works. Each round puts back a pristine copy, waits for
// the marker file that shows the handler was reached, kills after a delay and calls Postings once
// more. The helper is given environ and so inherits this process's environment.
extern char** environ;

namespace {

class PostAllowCrash : public qs_test::AppFixture {
 protected:
  // Each transaction's sequence number and whether it is posted, read from the reopened
  // document (its journal restored).
  std::vector<std::pair<int32_t, bool>> Postings() {
    std::vector<std::pair<int32_t, bool>> seen;
    EXPECT_EQ(OpenDocumentFile(DocumentPath()), noErr);
    CSelection* selection = CSelection::New(kTransactionFile, "");
    auto* trans = new CTransaction;
    trans->IRecord(selection);
    selection->AllRecords();
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      trans->Read();
      // A record that fails to read is left out, so it shows as a missing entry when the test
      // compares the lists.
      if (trans->ReadError() == 0) seen.emplace_back(selection->SequenceNumber(), trans->IsPosted());
    }
    trans->Dispose();
    selection->Dispose();
    EXPECT_EQ(CloseOpenDocument(), noErr);
    return seen;
  }
};

TEST_F(PostAllowCrash, AKillWhileTheHandlerRunsLeavesNothingPosted) {
  namespace fs = std::filesystem;
  InstallBuiltInResources();
  CFileSpec destination;
  destination.Specify(DocumentPath().c_str());
  ASSERT_EQ(MakeDovaWidgetsFile(&destination), noErr);
  const std::vector<std::pair<int32_t, bool>> before = Postings();
  int unposted = 0;
  for (const auto& [sequence, posted] : before) unposted += !posted;
  ASSERT_GT(unposted, 0) << "the sample has nothing to post";
  const std::string pristine = folder.Path("pristine.qsd");
  fs::copy_file(DocumentPath(), pristine);
  const std::string home = folder.MakeFolder("data");

  // Killed at once and after the handler has run a while.
  for (useconds_t after : {0u, 50'000u, 300'000u}) {
    // Files ending in .sess from an earlier round go first, so that the fresh copy is not opened
    // beside another run's leftovers.
    for (const auto& entry : fs::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") fs::remove(entry.path());
    fs::copy_file(pristine, DocumentPath(), fs::copy_options::overwrite_existing);
    // The delay is part of the name, because a marker left by the round before would end the wait
    // at once.
    const std::string marker = folder.Path("asked-" + std::to_string(after));
    const std::string document = DocumentPath();
    const char* argv[] = {QS_POSTALLOWCRASH_HELPER, document.c_str(), home.c_str(), marker.c_str(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    bool ended = false;
    // Waits at most 3000 times 10 ms, about 30 seconds. The non-blocking waitpid also ends the
    // wait when the helper exits early.
    for (int wait = 0; wait < 3000 && !fs::exists(marker) && !ended; ++wait) {
      usleep(10'000);
      ended = waitpid(child, &status, WNOHANG) == child;
    }
    ASSERT_FALSE(ended) << "the helper ended before its handler ran: " << status;
    ASSERT_TRUE(fs::exists(marker)) << "the AllowPostTransactions handler was never reached";
    usleep(after);
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the handler let posting end: " << status;
    EXPECT_EQ(Postings(), before) << "killed " << after << " µs into the handler";
  }
}

}  // namespace
