// The working copy a document is opened through, on a file system that cannot share blocks
// between files (a tmpfs): the copy falls back to an ordinary copy, and the document opens,
// saves and reopens as anywhere else. A save makes the next working copy from the document's
// earlier file and the blocks written since, which must leave it the document byte for byte.
// The open checks the document while the kernel copies it: an open refused by the checks, or
// stopped, leaves no copy behind and the document as it was. A large document's copy goes on
// behind the open: a copy that fails then is told at the first write, and nothing is lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_fixture.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "database/byteorder.h"
#include "database/packedrecord.h"
#include "foundation/files/xdatafile.h"
#include "helpers/lifecycle_script.h"
#include "platform/alert.h"
#include "platform/filecopy.h"

namespace {

using qs_test::AppFixture;

// A folder of the test's own on the tmpfs at /dev/shm, removed at the end; empty when none
// can be made.
class TmpfsFolder {
 public:
  TmpfsFolder() {
    std::string pattern = "/dev/shm/qs-workingcopy-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
  }
  ~TmpfsFolder() {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  TmpfsFolder(const TmpfsFolder&) = delete;
  TmpfsFolder& operator=(const TmpfsFolder&) = delete;
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

bool SameBytes(const std::string& a, const std::string& b) {
  const std::string left = qs_test::ReadWholeFile(a);
  return !left.empty() && left == qs_test::ReadWholeFile(b);
}

// Accounts first..last written in one operation: enough of them grow the document by blocks.
bool AddAccounts(uint32_t first, uint32_t last) {
  StSessionTransaction operation(25);
  CLFile* table = gIFS->File(kAccountFile);
  for (uint32_t n = first; n <= last; ++n) {
    std::vector<unsigned char> fields = qs_test::LifecycleAccount(n);
    table->Seek(0);
    if (table->Write(fields.data(), kWriteAllocate, false, 0, 0) != noErr) return false;
  }
  return true;
}

// The document's path while a save runs, and whether each new working copy held the
// document's bytes when it was made (before the reopened document writes its marks).
std::string gSavedPath;
int gLevelCopies = 0;
int gUnlevelCopies = 0;

void CompareAtCopy(const char* where) {
  if (std::string(where) != "copied") return;
  ++(SameBytes(WorkingCopyPath(), gSavedPath) ? gLevelCopies : gUnlevelCopies);
}

uint64_t PlainCopies(const platform::FileCopyCounts& counts) {
  return counts.kernelCopies + counts.readWriteCopies;
}

class WorkingCopy : public AppFixture {
 protected:
  void TearDown() override {
    gDocumentLifecyclePoint = nullptr;
    if (gIFS != nullptr) CloseOpenDocument();
    AppFixture::TearDown();
  }
};

TEST_F(WorkingCopy, OpeningOnAFileSystemWithoutClonesMakesAPlainCopy) {
  TmpfsFolder shm;
  if (shm.Root().empty()) GTEST_SKIP() << "no writable tmpfs at /dev/shm to open a document on";
  gGlobals.app.useSessionFile = true;
  const std::string path = shm.Root() + "/Books.qsd";
  ASSERT_EQ(CreateDocumentFile(path), noErr);
  ASSERT_TRUE(qs_test::LifecycleOperation(1));
  ASSERT_EQ(CloseOpenDocument(), noErr);

  const platform::FileCopyCounts before = platform::CopiesMadeSoFar();
  ASSERT_EQ(OpenDocumentFile(path), noErr);
  const platform::FileCopyCounts after = platform::CopiesMadeSoFar();
  EXPECT_EQ(after.clones, before.clones);
  EXPECT_EQ(PlainCopies(after), PlainCopies(before) + 1);
  // The copy lives on the document's own file system, as long as the document.
  const std::string working = WorkingCopyPath();
  EXPECT_EQ(working.rfind(shm.Root() + "/", 0), 0u) << working;
  std::error_code ignored;
  EXPECT_EQ(std::filesystem::file_size(working, ignored), std::filesystem::file_size(path, ignored));

  // Saved (the next working copy made from the earlier file, not copied) and closed, it
  // reopens with every change.
  ASSERT_TRUE(qs_test::LifecycleOperation(2));
  ASSERT_EQ(SaveOpenDocument(), noErr);
  EXPECT_EQ(PlainCopies(platform::CopiesMadeSoFar()), PlainCopies(after));
  ASSERT_TRUE(qs_test::LifecycleOperation(3));
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(OpenDocumentFile(path), noErr);
  EXPECT_TRUE(qs_test::LifecycleTake() == qs_test::LifecycleExpected(3));
  EXPECT_EQ(platform::CopiesMadeSoFar().clones, before.clones);
}

// Saves that grow the document, change a few blocks, or change nothing each leave the working
// copy the document's bytes exactly, without copying the document, on the document's own
// file system and on a tmpfs; the document then reopens sound with every change.
TEST_F(WorkingCopy, ASaveBringsTheEarlierFileLevelInsteadOfCopying) {
  TmpfsFolder shm;
  std::vector<std::string> folders = {folder.Root()};
  if (!shm.Root().empty()) folders.push_back(shm.Root());
  for (const std::string& root : folders) {
    SCOPED_TRACE(root);
    gGlobals.app.useSessionFile = true;
    const std::string path = root + "/Level.qsd";
    ASSERT_EQ(CreateDocumentFile(path), noErr);
    ASSERT_TRUE(qs_test::LifecycleOperation(1));
    ASSERT_EQ(CloseOpenDocument(), noErr);
    ASSERT_EQ(OpenDocumentFile(path), noErr);
    const uint64_t copies = PlainCopies(platform::CopiesMadeSoFar());
    const uintmax_t opened = std::filesystem::file_size(path);

    struct Step {
      const char* what;
      std::function<bool()> change;
    };
    const Step steps[] = {
        {"grown by many blocks", [] { return AddAccounts(1000, 4000); }},
        {"a few blocks changed", [] { return qs_test::LifecycleOperation(2); }},
        {"nothing changed", [] { return true; }},
        {"grown again", [] { return AddAccounts(5000, 6000) && qs_test::LifecycleOperation(3); }},
    };
    gSavedPath = path;
    gDocumentLifecyclePoint = CompareAtCopy;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      gLevelCopies = gUnlevelCopies = 0;
      ASSERT_TRUE(step.change());
      ASSERT_EQ(SaveOpenDocument(), noErr);
      EXPECT_FALSE(DocumentIsReadOnly());
      EXPECT_EQ(gLevelCopies, 1);
      EXPECT_EQ(gUnlevelCopies, 0);
    }
    gDocumentLifecyclePoint = nullptr;
    EXPECT_EQ(PlainCopies(platform::CopiesMadeSoFar()), copies);
    EXPECT_GT(std::filesystem::file_size(path), opened);

    // A change after the last save reaches the document at the close, and it reopens sound.
    ASSERT_TRUE(qs_test::LifecycleOperation(4));
    ASSERT_EQ(CloseOpenDocument(), noErr);
    ASSERT_EQ(OpenDocumentFile(path), noErr);
    EXPECT_FALSE(DocumentIsReadOnly());
    qs_test::LifecycleState state = qs_test::LifecycleTake();
    EXPECT_EQ(state.name, qs_test::LifecycleExpected(4).name);
    EXPECT_EQ(state.accounts.size(), 4u + 3001u + 1001u);
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }
}

// The files in the document's folder other than the document, at any depth, in order.
std::vector<std::string> FilesBeside(const std::string& root, const std::string& document) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path() != document) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// The document is read for its checks while its working copy is made: a block failing its
// checksum, or the user stopping the open's progress, ends the open with its error, the copy
// stopped and removed and the document untouched; the document then opens as before.
TEST_F(WorkingCopy, AnOpenRefusedOrStoppedWhileCopyingLeavesNothingBehind) {
  gGlobals.app.useSessionFile = true;
  const std::string path = folder.Path("Checked.qsd");
  ASSERT_EQ(CreateDocumentFile(path), noErr);
  ASSERT_TRUE(AddAccounts(1, 3000));
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = qs_test::ReadWholeFile(path);
  constexpr size_t kBlock = 8192;
  size_t packed = 0;
  for (size_t b = 1; packed == 0 && (b + 1) * kBlock <= pristine.size(); ++b)
    if (LoadLittleEndian16(pristine.data() + b * kBlock) == kPackedDataBlockSig) packed = b;
  ASSERT_GT(packed, 0u);
  const std::vector<std::string> beside = FilesBeside(folder.Root(), path);

  struct Case {
    const char* what;
    bool damaged;  // else stopped
    OSErr error;
  };
  const Case cases[] = {{"a block failing its checksum", true, kBlockCheckErr},
                        {"the progress stopped", false, kCopyStoppedErr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = pristine;
    if (c.damaged) bytes[packed * kBlock + kBlock / 2] ^= 0x5A;
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    if (!c.damaged) gProgressHooks.stopped = [] { return true; };
    EXPECT_EQ(OpenDocumentFile(path), c.error);
    gProgressHooks.stopped = nullptr;
    EXPECT_FALSE(DocumentIsOpenHere());
    EXPECT_EQ(qs_test::ReadWholeFile(path), bytes);
    EXPECT_EQ(FilesBeside(folder.Root(), path), beside);
  }
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << pristine;
  }
  ASSERT_EQ(OpenDocumentFile(path), noErr);
  EXPECT_FALSE(DocumentIsReadOnly());
  EXPECT_EQ(std::filesystem::file_size(WorkingCopyPath()), pristine.size());
}

// The working copy's kernel copy held at its first piece until the test lets it go on, and
// then made to fail at its next piece: the file size limit is lowered to what it has copied.
struct HeldCopy {
  std::mutex mutex;
  std::condition_variable changed;
  std::thread::id mainThread = std::this_thread::get_id();
  bool held = false;
  bool released = false;
};
HeldCopy* gHeldCopy = nullptr;

void HoldThenFailCopy(ReplaceStep step, uint32_t bytes) {
  HeldCopy& copy = *gHeldCopy;
  if (step != ReplaceStep::kChunkWritten || std::this_thread::get_id() == copy.mainThread) return;
  std::unique_lock<std::mutex> lock(copy.mutex);
  if (copy.held) return;
  copy.held = true;
  copy.changed.notify_all();
  // Bounded, so that an open that waits for its copy fails the test rather than hanging it.
  copy.changed.wait_for(lock, std::chrono::seconds(20), [&] { return copy.released; });
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

// A document whose working copy is still being made when the open returns, and whose copy
// then fails: the open succeeded, reading the document itself; the first write (the save)
// answers the copy's error, told in a message, and writes nothing; the document stays as it
// was saved, no copy is left, and the change made meanwhile is in the journal, which the next
// open replays.
TEST_F(WorkingCopy, ACopyFailingAfterTheOpenIsToldAtTheFirstWriteAndLosesNothing) {
  TmpfsFolder shm;  // where nothing is cloned, so the copy goes piece by piece
  if (shm.Root().empty()) GTEST_SKIP() << "no writable tmpfs at /dev/shm to open a document on";
  gGlobals.app.useSessionFile = true;
  const std::string path = shm.Root() + "/Held.qsd";
  ASSERT_EQ(CreateDocumentFile(path), noErr);
  ASSERT_TRUE(AddAccounts(1, 3000));
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = qs_test::ReadWholeFile(path);
  ASSERT_GT(pristine.size(), 4u * 131072u);  // copied in several pieces
  const std::vector<std::string> beside = FilesBeside(shm.Root(), path);

  HeldCopy held;
  gHeldCopy = &held;
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &before);
  rlimit unlimited{};
  getrlimit(RLIMIT_FSIZE, &unlimited);
  SetOpenWaitsForCopyUpTo(0);
  SetReplaceWatcher(HoldThenFailCopy);
  const size_t alertsBefore = platform::HeadlessAlerts::Instance().Shown().size();

  const OSErr opened = OpenDocumentFile(path);
  {
    std::unique_lock<std::mutex> lock(held.mutex);
    held.changed.wait_for(lock, std::chrono::seconds(20), [&] { return held.held; });
    EXPECT_TRUE(held.held);
    EXPECT_FALSE(held.released);  // the open returned while its copy was held
  }
  EXPECT_EQ(opened, noErr);
  // A change that stays in the cache and the journal: nothing is written to a file yet.
  bool changed = false;
  if (opened == noErr) {
    StSessionTransaction operation(25);
    gGlobals.SetText(7, gtext::kName, qs_test::LifecycleName(2).c_str());
    CSession::WriteGlobals(kCompanyArea);
    changed = true;
  }
  {
    std::lock_guard<std::mutex> lock(held.mutex);
    held.released = true;
  }
  held.changed.notify_all();
  const OSErr saved = opened == noErr ? SaveOpenDocument() : OSErr(noErr);
  setrlimit(RLIMIT_FSIZE, &unlimited);
  sigaction(SIGXFSZ, &before, nullptr);
  SetReplaceWatcher(nullptr);
  SetOpenWaitsForCopyUpTo(UINT64_MAX);
  gHeldCopy = nullptr;
  ASSERT_TRUE(changed);

  EXPECT_NE(saved, noErr);
  const auto& alerts = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_GT(alerts.size(), alertsBefore);
  EXPECT_EQ(alerts[alertsBefore].messageText, "The document's working copy could not be made");
  EXPECT_EQ(qs_test::ReadWholeFile(path), pristine);
  // Read-only now: a second save is refused as well, still without writing.
  EXPECT_NE(SaveOpenDocument(), noErr);
  EXPECT_EQ(qs_test::ReadWholeFile(path), pristine);

  // Closed without saving, the journal kept; reopened, the journal brings the change back.
  ASSERT_EQ(CloseOpenDocument(), noErr);
  EXPECT_EQ(qs_test::ReadWholeFile(path), pristine);
  ASSERT_EQ(OpenDocumentFile(path), noErr);
  EXPECT_EQ(qs_test::LifecycleTake().name, qs_test::LifecycleName(2));
  ASSERT_EQ(CloseOpenDocument(), noErr);
  // No working copy left behind (a replayed journal goes at the next open).
  std::vector<std::string> left = FilesBeside(shm.Root(), path);
  std::erase_if(left, [](const std::string& file) { return file.ends_with(".sess"); });
  EXPECT_EQ(left, beside);
}

}  // namespace
