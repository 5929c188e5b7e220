// A document another instance of the real program holds open is never replaced by a copy,
// a clone or a restored backup aimed at it: each is refused naming the file, and the
// holder's document and journal keep every byte. Once the holder has ended, its leftover
// journal holds nothing and the same roads write there.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "app/app_fixture.h"
#include "app/document/backup.h"
#include "app/document/copies.h"
#include "app/document/document.h"
#include "app/document/dropbox.h"
#include "app/program_runner.h"
#include "platform/alert.h"

namespace {

using qs_test::AppFixture;

// Each test starts with Held.qsd, made and closed by a separate run of the program, and a second
// document left open in this process for the copies and the clone to write out. The archive goes
// to a folder of its own, so it never shows in the comparisons of Files().
class DocumentPlace : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    platform::HeadlessAlerts::Instance().Reset();
    ASSERT_EQ(qs_test::RunProgram({"--no-gui", "--new", Held(), "--close"}, outputs.Root()).status, 0);
    // A backup of the held document as it is now, for the restore to aim at it.
    int fd = open(Archive().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    uint64_t count = 0;
    ASSERT_EQ(CompressToGZIPMember(Held(), fd, "Held.qsd", count), noErr);
    close(fd);
    ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
  }
  void TearDown() override {
    // A failed assertion can leave a test before it ends its holder, so that is done here;
    // otherwise the value is -1.
    qs_test::EndProcess(holder);
    if (DocumentIsOpenHere()) CloseOpenDocument();
    platform::HeadlessAlerts::Instance().Reset();
    AppFixture::TearDown();
  }

  std::string Held() const { return folder.Path("Held.qsd"); }
  std::string Archive() const { return outputs.Path("Held.qsgz"); }

  // Every file of the folder (not below it) with its bytes.
  std::map<std::string, std::string> Files() const {
    // Keyed by name, so comparing two of these maps finds a file added or removed as well as one
    // whose bytes changed.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.is_regular_file()) files[entry.path().filename().string()] = qs_test::ReadWholeFile(entry.path());
    return files;
  }
  std::string HeldJournal() const {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (std::string name = entry.path().filename().string(); name.starts_with("Held ") && name.ends_with(".sess"))
        return entry.path().string();
    return {};
  }

  struct Road {
    const char* name;
    std::function<OSErr(const std::string&)> write;
  };
  // The four ways of writing a document to a path, brought to one signature so that one loop can
  // try them. The restore reaches the archive through this, so the list must not outlive the
  // fixture.
  std::vector<Road> Roads() const {
    auto spec = [](const std::string& path) {
      CFileSpec s;
      s.Specify(path.c_str());
      return s;
    };
    return {
        {"copy", [=](const std::string& at) { CFileSpec s = spec(at); return SaveACopyAs(&s); }},
        {"verbatim copy",
         [=](const std::string& at) {
           CFileSpec s = spec(at);
           return SaveAVerbatimCopyAs(&s, MakeFourCC("QSAP"), gFileType);
         }},
        {"clone",
         [=](const std::string& at) {
           CFileSpec s = spec(at);
           // The clone tells only success from failure, and any failure becomes the in-use code
           // here; the alert text and the unchanged files are what show that it was a refusal.
           return SaveACloneAs(&s, MakeDate(31, 3, 2021), CurrentDate()) ? OSErr(noErr) : OSErr(kDocumentInUseErr);
         }},
        {"restore",
         [this](const std::string& at) {
           std::string destination = at;
           return UnpackZipFile(Archive(), destination, MakeFourCC("QSAP"), gFileType, false);
         }},
    };
  }

  qs_test::TempFolder outputs{"outputs"};
  pid_t holder = -1;
};

TEST_F(DocumentPlace, NoRoadReplacesADocumentAnotherInstanceHoldsOpenAndEachWorksOnceItHasEnded) {
  std::vector<std::string> evals;
  // These 200 pairs put 400 arguments between the open and the close, keeping the program busy
  // while it has the document open.
  for (int n = 0; n < 200; ++n) evals.insert(evals.end(), {"--eval", "1+1"});
  std::vector<std::string> arguments{"--no-gui", Held()};
  arguments.insert(arguments.end(), evals.begin(), evals.end());
  arguments.push_back("--close");
  holder = qs_test::StartHoldingOpen(arguments, Held(), outputs.Root());
  ASSERT_GT(holder, 0) << "the program was never caught holding its document";
  ASSERT_FALSE(HeldJournal().empty());

  const std::map<std::string, std::string> before = Files();
  auto& alerts = platform::HeadlessAlerts::Instance();
  for (const Road& road : Roads()) {
    SCOPED_TRACE(road.name);
    // Counted afresh for each road, so a refusal can't pass on the alert left by the road before
    // it.
    size_t shown = alerts.Shown().size();
    EXPECT_EQ(road.write(Held()), kDocumentInUseErr);
    EXPECT_EQ(Files(), before);
    ASSERT_EQ(alerts.Shown().size(), shown + 1);
    EXPECT_EQ(alerts.Shown().back().messageText, "\"Held.qsd\" is open in another instance");
  }

  // Killed, the holder leaves its journal, which now holds nothing: unless a process takes
  // its lock again, as the holder's own save does while its document is being renamed.
  qs_test::EndProcess(holder);
  // Otherwise TearDown would end a process id that the system may have given out again.
  holder = -1;
  const std::string journal = HeldJournal();
  ASSERT_FALSE(journal.empty());
  int fd = open(journal.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // A flock lock belongs to one opening of the file, so it also shuts out another opening made in
  // this same process. Getting it without waiting shows that the ended holder's lock is gone.
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  const std::map<std::string, std::string> locked = Files();
  for (const Road& road : Roads()) {
    SCOPED_TRACE(road.name);
    EXPECT_EQ(road.write(Held()), kDocumentInUseErr);
    EXPECT_EQ(Files(), locked);
  }
  close(fd);

  for (const Road& road : Roads()) {
    SCOPED_TRACE(road.name);
    // Read again for each road, since the one before has just replaced the document: the clone
    // must differ from the verbatim copy, not from the original.
    std::string earlier = qs_test::ReadWholeFile(Held());
    EXPECT_EQ(road.write(Held()), noErr);
    EXPECT_NE(qs_test::ReadWholeFile(Held()), earlier);
  }
}

TEST_F(DocumentPlace, ARestoreNeverReplacesTheDocumentOpenHere) {
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(OpenDocumentFile(Held()), noErr);
  const std::map<std::string, std::string> before = Files();
  std::string destination = Held();
  EXPECT_EQ(UnpackZipFile(Archive(), destination, MakeFourCC("QSAP"), gFileType, false), kDocumentInUseErr);
  EXPECT_EQ(Files(), before);
  ASSERT_FALSE(platform::HeadlessAlerts::Instance().Shown().empty());
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown().back().messageText, "\"Held.qsd\" is open here");
  EXPECT_EQ(SaveOpenDocument(), noErr);
}

TEST_F(DocumentPlace, NoRoadReplacesADropboxDocumentAnotherComputerHasOpen) {
  // With a host but no path, every document counts as lying in the Dropbox. The in-use file below
  // names host 7, not 4242, and so speaks for another computer. Files() doesn't look below the
  // folder, so these settings stay out of it.
  folder.MakeFile("home/.dropbox/info.json", R"({"personal": {"host": 4242}})");
  delete gDropbox;
  gDropbox = new Dropbox(folder.Path("home"));
  folder.MakeFile("Held.qsd is in use.qsdropbox", R"({ "quillstack_user": { "host": 7, "name": "Ann on Ann's Mac" } })");
  const std::map<std::string, std::string> before = Files();
  auto& alerts = platform::HeadlessAlerts::Instance();
  for (const Road& road : Roads()) {
    SCOPED_TRACE(road.name);
    EXPECT_EQ(road.write(Held()), kDocumentInUseErr);
    EXPECT_EQ(Files(), before);
    ASSERT_FALSE(alerts.Shown().empty());
    EXPECT_EQ(alerts.Shown().back().messageText, "\"Held.qsd\" is open on another computer (Ann on Ann's Mac)");
  }
  delete gDropbox;
  // TearDown still closes the open document after this, so the pointer must not be left at the
  // deleted object.
  gDropbox = nullptr;
}

}  // namespace
