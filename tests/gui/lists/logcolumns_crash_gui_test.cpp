// The real program killed with SIGKILL after the user changed the log window's columns:
// before any save, while the save writes the working copy, and just after the save put the
// working copy in the document's place. Each time the document's file is closed and sound
// to the structure checker and holds the columns of the last save that took the
// document's place; the next opening (which restores the journal) keeps them.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui/lists/logcolumns_program.h"

namespace qs_program {
namespace {

constexpr int16_t kDateField = 2;

int16_t DateWidth(const ColumnSet& columns) {
  for (const tColumns& column : columns)
    if (column.field == kDateField) return column.width;
  return -1;
}

// Where the save is stopped.
enum class KillAt {
  kWorkingCopyWritten,  // the first write to the working copy after the save was asked
  kDocumentReplaced,    // the working copy renamed over the document
};

// Watches the document's folder and its working copies' folder while a save runs.
class SaveWatch {
 public:
  SaveWatch(const std::string& folder, const std::string& document) : document_(document) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd_, 0);
    inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
    working_ = inotify_add_watch(fd_, (folder + "/.quillstack-temp").c_str(), IN_MODIFY | IN_CLOSE_WRITE);
    EXPECT_GE(working_, 0) << "no working copies' folder";
  }
  ~SaveWatch() {
    if (fd_ >= 0) close(fd_);
  }
  // Waits up to the seconds for the moment; true when it came.
  bool WaitFor(KillAt moment, double seconds) {
    for (int waited = 0; waited < int(seconds * 1000); waited += 2) {
      if (Read(moment)) return true;
      pollfd entry{fd_, POLLIN, 0};
      poll(&entry, 1, 2);
    }
    return false;
  }
  // Whether the document was replaced, by what the watch saw so far.
  bool Replaced() {
    Read(KillAt::kDocumentReplaced);
    return replaced_;
  }

 private:
  bool Read(KillAt moment) {
    alignas(inotify_event) char buffer[4096];
    bool seen = false;
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        const std::string name = event->len ? event->name : "";
        if ((event->mask & IN_MOVED_TO) && name == document_) replaced_ = true;
        if (event->wd == working_ && moment == KillAt::kWorkingCopyWritten) seen = true;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return seen || (moment == KillAt::kDocumentReplaced && replaced_);
  }

  std::string document_;
  int fd_ = -1;
  int working_ = -1;
  bool replaced_ = false;
};

class LogColumnsCrash : public LogColumnsProgram {
 protected:
  // A session in which the user drags the border right of "Date" by dx and closes the log
  // window; the program stays up. The screen's widths before.
  std::unique_ptr<Program> ChangeColumns(int dx, std::vector<int>& before) {
    auto program = StartOnDocument();
    const std::string log = OpenLog(*program);
    if (log.empty()) return program;
    const std::vector<int> separators = [&] {
      WindowPicture picture(log);
      return picture.SeparatorsAt(picture.Height() - 80);
    }();
    EXPECT_EQ(separators.size(), 2u);
    if (separators.size() != 2) return program;
    before = separators;
    Drag(log, separators[1] - 1, 10, dx);
    const std::vector<int> changed{separators[0], separators[1] + dx};
    EXPECT_EQ(Awaited([&] {
                WindowPicture picture(log);
                return picture.SeparatorsAt(picture.Height() - 80);
              }, changed),
              changed);
    Shot(log, "logcolumns-crash-changed");
    CloseLog(*program, log);
    return program;
  }

  // The program's next opening restores what its journal holds, and saves.
  void Recover(const std::string& where) {
    EXPECT_EQ(Run({"--no-gui", document_, "--close"}), 0) << where;
  }
};

TEST_F(LogColumnsCrash, KilledBeforeAndDuringASaveTheDocumentIsWholeWithTheLastSavedColumns) {
  // The columns of a session that ends with a save: the last saved ones.
  std::vector<int> before;
  auto program = ChangeColumns(60, before);
  ASSERT_EQ(before.size(), 2u);
  Quit(program);
  std::optional<ColumnSet> saved = StoredLogColumns("after the first save");
  ASSERT_TRUE(saved.has_value()) << "no 'COLS' 977 after the save";
  const int16_t firstDate = int16_t(before[1] - before[0] + 60);
  EXPECT_EQ(DateWidth(*saved), firstDate);

  // Changed again, then killed before any save: the document has the saved columns.
  program = ChangeColumns(-40, before);
  qs_gui::SpinFor(0.5);
  kill(std::atoi(program->Pid().c_str()), SIGKILL);
  program->Wait(10);
  program.reset();
  std::optional<ColumnSet> stored = StoredLogColumns("killed before a save");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(Widths(*stored), Widths(*saved));
  EXPECT_EQ(Fields(*stored), Fields(*saved));
  Recover("killed before a save");
  stored = StoredLogColumns("reopened after the kill before a save");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(Widths(*stored), Widths(*saved));

  // Changed again, and killed while the save runs: the document has the columns of the
  // last save that took its place, whichever that was.
  int dx = -30;
  for (KillAt moment : {KillAt::kWorkingCopyWritten, KillAt::kDocumentReplaced}) {
    const std::string where = moment == KillAt::kWorkingCopyWritten ? "killed writing the working copy"
                                                                     : "killed after the document was replaced";
    program = ChangeColumns(dx, before);
    ASSERT_EQ(before.size(), 2u) << where;
    const int16_t changedDate = int16_t(before[1] - before[0] + dx);
    SaveWatch watch(home_, "Books.quillstack");
    auto save = Start({"--save"});
    const bool came = watch.WaitFor(moment, 20);
    kill(std::atoi(program->Pid().c_str()), SIGKILL);
    EXPECT_TRUE(came) << where << ": the save was not seen";
    program->Wait(10);
    program.reset();
    save.reset();
    const bool replaced = watch.Replaced();
    stored = StoredLogColumns(where);
    ASSERT_TRUE(stored.has_value()) << where;
    if (replaced) saved = stored;
    EXPECT_EQ(DateWidth(*stored), replaced ? changedDate : DateWidth(*saved)) << where;
    EXPECT_EQ(Widths(*stored), Widths(*saved)) << where;
    if (moment == KillAt::kDocumentReplaced) EXPECT_TRUE(replaced) << where;
    Recover(where);
    stored = StoredLogColumns(where + ", reopened");
    ASSERT_TRUE(stored.has_value()) << where;
    EXPECT_EQ(Widths(*stored), Widths(*saved)) << where;
    dx = 25;
  }
}

}  // namespace
}  // namespace qs_program
