// Starting programs and handing files to the desktop: the argument vectors, a real program
// started with an awkward path, the descriptors it holds, the files the desktop is never
// handed, revealing and the Trash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/launching.h"
#include "foundation/files/filespec.h"
#include "support/tempfolder.h"

namespace {

using qs_test::TempFolder;

// What the recording hooks were asked, in order: "open PATH", "show PATH", "trash PATH".
std::vector<std::string> gAsked;
// The show hook reads this when it is called, not when the hooks are built, so a test can turn it
// off halfway through.
bool gFileManagerAnswers = true;

// The lambdas capture nothing and keep their record in the file-level gAsked, so a test can read
// the calls back in order. Nothing reaches the real desktop while these hooks are installed.
FileLaunchHooks RecordingHooks() {
  FileLaunchHooks hooks;
  hooks.openWithDefault = [](const std::string& path, std::string*) {
    gAsked.push_back("open " + path);
    return true;
  };
  hooks.showInFileManager = [](const std::string& path, std::string* error) {
    gAsked.push_back("show " + path);
    // Written without a null check, so whoever calls the show hook must pass a string for the
    // error.
    if (!gFileManagerAnswers) *error = "no file manager";
    return gFileManagerAnswers;
  };
  hooks.trash = [](const std::string& path, std::string*) {
    gAsked.push_back("trash " + path);
    return true;
  };
  return hooks;
}

class Launching : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hooks are one global for the whole program. They are saved before being replaced, and
    // TearDown puts them back even after a test has installed others, as the Trash test does.
    saved_ = gFileLaunchHooks;
    gFileLaunchHooks = RecordingHooks();
    gAsked.clear();
    gFileManagerAnswers = true;
    ASSERT_TRUE(folder_.Made());
  }
  void TearDown() override { gFileLaunchHooks = saved_; }

  // The fixture owns the returned specification until its destructor. A test must not hand it to
  // code that disposes of its argument.
  CFileSpec* Spec(const std::string& path) {
    auto* spec = new CFileSpec;
    spec->Specify(path.c_str());
    specs_.push_back(spec);
    return spec;
  }
  // Runs after TearDown but before the members are destroyed, so folder_ is still on disk while
  // the specifications are disposed of.
  ~Launching() override {
    for (CFileSpec* spec : specs_) spec->Dispose();
  }

  // The record the helper program writes: its arguments and the descriptors it holds.
  static bool ReadRecord(const std::string& path, std::vector<std::string>* words,
                         std::string* descriptors) {
    // The started program runs alongside the test, so its record is polled for: 200 tries of 25
    // ms, five seconds at most. If it never appears, the open below fails and the result is false.
    for (int tries = 0; tries < 200 && !std::filesystem::exists(path); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    // The last marker is the one that counts, so an argument that itself contains "fds:" does not
    // cut the words short.
    size_t fds = text.rfind("fds:");
    if (fds == std::string::npos) return false;
    *descriptors = text.substr(fds + 4);
    text.resize(fds);
    words->clear();
    size_t start = 0;
    // Each word ends with a NUL: "--open", NUL, a path, NUL gives two words. An empty argument
    // would still give an empty word, and text after the last NUL is dropped.
    for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
      words->push_back(text.substr(start, end - start));
    return true;
  }

  TempFolder folder_{"launching"};
  FileLaunchHooks saved_;
  std::vector<CFileSpec*> specs_;
};

TEST_F(Launching, ArgumentVectorHoldsTheArgumentThenTheDocument) {
  // An empty argument or document adds no word at all, and a path with a space stays one word
  // without quotes.
  struct Case {
    const char* document;
    const char* argument;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"/d/a b.qsd", "-x", {"/bin/app", "-x", "/d/a b.qsd"}},
      {"/d/a b.qsd", "", {"/bin/app", "/d/a b.qsd"}},
      {"", "--flag", {"/bin/app", "--flag"}},
      {"", "", {"/bin/app"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LaunchArguments("/bin/app", c.document, c.argument), c.words) << c.document;
}

TEST_F(Launching, AStartedProgramGetsAnAwkwardPathWholeAndNoneOfOurDescriptors) {
  std::string record = folder_.Path("record");
  // The child inherits the environment, so this must be set before the launch.
  setenv("QS_ARGV_RECORD", record.c_str(), 1);
  // A descriptor without close-on-exec, as a library might leave one.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  int plain = open(folder_.MakeFile("held", "x").c_str(), O_RDONLY);
  ASSERT_GE(plain, 0);

  // The quotes, double space, command substitution and ampersand would each be changed by a shell
  // or by splitting at blanks. Only a path passed as a single argument comes back the same.
  std::string awkward = folder_.MakeFile("it's a  \"doc\"; $(rm -rf x) & more.qsd");
  ASSERT_TRUE(LaunchApp(Spec(QS_ARGV_HELPER), Spec(awkward), "--open"));
  std::vector<std::string> words;
  std::string descriptors;
  ASSERT_TRUE(ReadRecord(record, &words, &descriptors));
  EXPECT_EQ(words, (std::vector<std::string>{"--open", awkward}));
  EXPECT_EQ(descriptors, "") << "the child held descriptors:" << descriptors;

  // The copy of this program gets the path as its only argument, the same way.
  std::filesystem::remove(record);
  // The first record had to be removed before this, or ReadRecord would find it at once and return
  // the old words. The path is cleared again ahead of the next ASSERT, so a failure there cannot
  // leave it set for other tests.
  gProgramPathForCopies = QS_ARGV_HELPER;
  EXPECT_TRUE(LaunchCopy(awkward.c_str()));
  gProgramPathForCopies.clear();
  ASSERT_TRUE(ReadRecord(record, &words, &descriptors));
  EXPECT_EQ(words, std::vector<std::string>{awkward});
  EXPECT_EQ(descriptors, "");

  // Kept open until here so that both launches had descriptors to inherit.
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  close(plain);
  unsetenv("QS_ARGV_RECORD");
}

TEST_F(Launching, AMissingProgramIsALaunchErrorNotACrash) {
  EXPECT_FALSE(LaunchApp(Spec(folder_.Path("no-such-program")), nullptr, ""));
  // A null program is answered with false as well.
  EXPECT_FALSE(LaunchApp(nullptr, nullptr, ""));
}

TEST_F(Launching, TheDesktopIsNeverHandedAProgramAScriptOrADesktopEntry) {
  std::string executable = folder_.MakeFile("tool", "plain words");
  // The content is plain words, so the mode bits alone make this file a program.
  chmod(executable.c_str(), 0755);
  std::string link = folder_.Path("notes.txt");
  // The link has a harmless name, so refusing it shows that the target is judged.
  std::filesystem::create_symlink(executable, link);
  struct Case {
    std::string path;
    OSErr expected;
  };
  // Name and content are tried separately: "run.txt" is refused for its first line, "run.sh" for
  // its name though it has no "#!" line, and "OPEN.DESKTOP" shows that case does not matter. The
  // ELF literal is split because the E would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {folder_.MakeFile("Quillstack.log", "a log line\n"), noErr},
      {folder_.MakeFile("report.pdf", "%PDF-1.4\n"), noErr},
      {folder_.Root(), noErr},
      {executable, kLaunchRefusedErr},
      {link, kLaunchRefusedErr},
      {folder_.MakeFile("open.desktop", "[Desktop Entry]\nExec=rm -rf ~\n"), kLaunchRefusedErr},
      {folder_.MakeFile("OPEN.DESKTOP", "[Desktop Entry]\n"), kLaunchRefusedErr},
      {folder_.MakeFile("run.txt", "#!/bin/sh\nrm -rf ~\n"), kLaunchRefusedErr},
      {folder_.MakeFile("run.sh", "rm -rf ~\n"), kLaunchRefusedErr},
      {folder_.MakeFile("run.py", "import os\n"), kLaunchRefusedErr},
      {folder_.MakeFile("binary.dat", std::string("\x7f" "ELF\x02\x01\x01", 7)), kLaunchRefusedErr},
      {folder_.Path("missing.txt"), fnfErr},
  };
  for (const Case& c : cases) {
    gAsked.clear();
    EXPECT_EQ(FinderLaunch(Spec(c.path)), c.expected) << c.path;
    std::vector<std::string> expected;
    // For a refused or missing file the expected record stays empty, which proves the hook was not
    // called, beyond the error code being right.
    if (c.expected == noErr) expected.push_back("open " + c.path);
    EXPECT_EQ(gAsked, expected) << c.path;
  }
  // The log file opens the same way and its specification is disposed of.
  gAsked.clear();
  // Made with new instead of Spec(), since OpenLogFile disposes of it and the fixture's destructor
  // would do so a second time.
  auto* log = new CFileSpec;
  log->Specify(cases[0].path.c_str());
  OpenLogFile(log);
  EXPECT_EQ(gAsked, std::vector<std::string>{"open " + cases[0].path});
}

TEST_F(Launching, RevealAsksTheFileManagerElseOpensTheFolder) {
  std::string file = folder_.MakeFile("shown.txt");
  EXPECT_EQ(FinderReveal(Spec(file)), noErr);
  EXPECT_EQ(gAsked, std::vector<std::string>{"show " + file});

  gAsked.clear();
  gFileManagerAnswers = false;
  // The file manager is asked first and refuses, then the containing folder is opened. The caller
  // still gets noErr.
  EXPECT_EQ(FinderReveal(Spec(file)), noErr);
  EXPECT_EQ(gAsked, (std::vector<std::string>{"show " + file, "open " + folder_.Root()}));

  gAsked.clear();
  EXPECT_EQ(FinderReveal(Spec(folder_.Path("gone.txt"))), fnfErr);
  EXPECT_TRUE(gAsked.empty());
}

TEST_F(Launching, MoveToTrashPutsTheFileInTheUsersTrash) {
  // The real hooks replace the recording ones here, so the file does move.
  gFileLaunchHooks = GioFileLaunchHooks();
  std::string file = folder_.MakeFile("old.pdf", "old");
  EXPECT_EQ(MoveToTrash(Spec(file)), noErr);
  EXPECT_FALSE(std::filesystem::exists(file));
  // XDG_DATA_HOME must be set when this runs, since the path is built from its value.
  std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files/old.pdf";
  EXPECT_TRUE(std::filesystem::exists(trash)) << trash;
  // A file that is not there is only logged.
  EXPECT_EQ(MoveToTrash(Spec(folder_.Path("gone.pdf"))), noErr);
}

}  // namespace
