// The quillstack program run as a user runs it, on a real X server and session bus: its
// window with the menu bar, Ctrl+Q, a second launch handing a document over, and the
// termination signals. Keys come from xdotool, as from a keyboard.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "app/document/docfile.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "foundation/files/filespec.h"
#include "foundation/text/pstring.h"
#include "app/document/login.h"
#include "app/document/sessionstate.h"
#include "gui/app/program_fixture.h"
#include "gui/support/gtk_fixture.h"
#include "helpers/lifecycle_script.h"
#include "schema/schema.h"

extern bool gForceReindex;  // the database's: the indexes are rebuilt at the next open

namespace {

using namespace qs_program;
using qs_gui::SpinUntil;

TEST_F(QuillstackProgram, StartsWithItsMenuBarAndCtrlQQuits) {
  auto program = Start();
  std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << "no window";
  qs_gui::SpinFor(0.3);
  Screenshot("quillstack-launch");
  EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", window}), 0);
  EXPECT_FALSE(Exists(PreferencesFile()));
  EXPECT_EQ(RunProgram({"xdotool", "key", "ctrl+q"}), 0);
  EXPECT_EQ(program->Wait(), 0);
  EXPECT_TRUE(Exists(PreferencesFile()));
}

TEST_F(QuillstackProgram, ASecondLaunchHandsItsDocumentOverAndEnds) {
  // The first launch's own document has its turn first.
  auto first = Start({home_ + "/First.qsd"});
  ASSERT_FALSE(WaitForWindow().empty());
  std::string log = home_ + "/state/quillstack/Logs/Quillstack_Lumo.log";
  EXPECT_TRUE(SpinUntil([&] { return Contains(log, "cannot open " + home_ + "/First.qsd"); }, kLoadedSeconds));
  std::string document = home_ + "/Accounts.qsd";
  auto second = Start({document});
  EXPECT_EQ(second->Wait(), 0);
  EXPECT_FALSE(first->Ended());
  // The running one was given the document: it says it cannot open documents yet.
  EXPECT_TRUE(SpinUntil([&] { return Contains(log, "cannot open " + document); }, kLoadedSeconds));
  first->Signal(SIGTERM);
  EXPECT_EQ(first->Wait(), 0);
}

TEST_F(QuillstackProgram, AnAddressLastOnTheCommandLineStillLetsLaterDocumentsIn) {
  auto first = Start({home_ + "/First.qsd", "quillstack://"});
  ASSERT_FALSE(WaitForWindow().empty());
  std::string log = home_ + "/state/quillstack/Logs/Quillstack_Lumo.log";
  EXPECT_TRUE(SpinUntil([&] { return Contains(log, "cannot open " + home_ + "/First.qsd"); }, kLoadedSeconds));
  qs_gui::SpinFor(0.5);  // the address has its turn after the document
  std::string document = home_ + "/Accounts.qsd";
  auto second = Start({document});
  EXPECT_EQ(second->Wait(), 0);
  // Handed over and tried, not refused as if the command line were still being worked on.
  EXPECT_TRUE(SpinUntil([&] { return Contains(log, "cannot open " + document); }, kLoadedSeconds));
  EXPECT_FALSE(Contains(log, "file handed over while command-line documents open"));
  first->Signal(SIGTERM);
  EXPECT_EQ(first->Wait(), 0);
}

TEST_F(QuillstackProgram, TerminationSignalsQuitInOrder) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    auto program = Start();
    ASSERT_FALSE(WaitForWindow().empty());
    RunProgram({"rm", "-f", PreferencesFile()});
    program->Signal(signal);
    EXPECT_EQ(program->Wait(), 0);
    // The exit ran: the preferences were written back.
    EXPECT_TRUE(Exists(PreferencesFile()));
  }
}

// A closed book of that many account records (some 100 MB), made without a journal, whose
// indexes are to be rebuilt at its next open, as after damage met or Diagnostics' Reindex:
// that open takes seconds with the progress window up. (Checking and copying the book
// alone takes well under a second.)
constexpr uint32_t kLargeBookAccounts = 300000;

void MakeLargeBook(const std::string& path) {
  ischema(gSchema8);
  InstallSessionHooks();
  const bool journal = gGlobals.app.useSessionFile;
  const bool backupAuto = gGlobals.app.backupAuto;
  gGlobals.app.useSessionFile = false;
  gGlobals.app.backupAuto = false;
  ASSERT_EQ(CreateDocumentFile(path), noErr);
  CLFile* table = gIFS->File(kAccountFile);
  for (uint32_t n = 1; n <= kLargeBookAccounts;) {
    StSessionTransaction operation(25);
    for (const uint32_t last = std::min(kLargeBookAccounts, n + 49999); n <= last; ++n) {
      std::vector<unsigned char> fields = qs_test::LifecycleAccount(n);
      table->Seek(0);
      ASSERT_EQ(table->Write(fields.data(), kWriteAllocate, false, 0, 0), noErr);
    }
  }
  gForceReindex = true;
  OSErr closed = CloseOpenDocument();
  gGlobals.app.useSessionFile = journal;
  gGlobals.app.backupAuto = backupAuto;
  ASSERT_EQ(closed, noErr);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A termination request while a large book opens: its progress window runs the waiting
// events, where the request would wait for the open to finish. The process ends at once
// instead, the open unfinished and the book untouched, which then opens whole (its
// structure check passed, every account it was made with in it).
TEST_F(QuillstackProgram, TerminationSignalsEndALongOpenAtOnce) {
  const std::string book = home_ + "/Large.quillstack";
  ASSERT_NO_FATAL_FAILURE(MakeLargeBook(book));
  g_mkdir_with_parents((home_ + "/config/quillstack").c_str(), 0700);
  ASSERT_TRUE(g_file_set_contents(PreferencesFile().c_str(),
                                  "[Preferences]\nsuppressBlobPrefs=true\nbackupAuto=false\nbackupPeriodicity=7\n", -1, nullptr));
  struct stat made {};
  ASSERT_EQ(stat(book.c_str(), &made), 0);
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    RunProgram({"rm", "-f", LogFile()});
    auto program = Start({book});
    ASSERT_FALSE(WaitForWindow("^Progress$").empty()) << "no progress window";
    ASSERT_TRUE(SpinUntil([&] { return Contains(LogFile(), "rebuilding the indexes of " + book); }, kLoadedSeconds));
    program->Signal(signal);
    EXPECT_EQ(program->Wait(), 128 + signal);
    EXPECT_FALSE(Contains(LogFile(), "opened document: " + book)) << LogText();
    struct stat after {};
    ASSERT_EQ(stat(book.c_str(), &after), 0);
    EXPECT_TRUE(SameFile(made, after));
  }
  ASSERT_EQ(OpenDocumentFile(book), noErr);
  EXPECT_FALSE(DocumentIsReadOnly());
  qs_test::LifecycleState state = qs_test::LifecycleTake();
  EXPECT_EQ(state.accounts, qs_test::LifecycleExpected(int(kLargeBookAccounts)).accounts);
  bool backupAuto = gGlobals.app.backupAuto;
  gGlobals.app.backupAuto = false;
  EXPECT_EQ(CloseOpenDocument(), noErr);
  gGlobals.app.backupAuto = backupAuto;
}

TEST_F(QuillstackProgram, WithoutWindowsAFailingActionEndsWithAFailure) {
  auto good = Start({"--no-gui", "--command", "1"});
  EXPECT_EQ(good->Wait(), 0);
  EXPECT_TRUE(Exists(home_ + "/config/quillstack/quillstack.conf"));  // its own domain
  auto bad = Start({"--no-gui", "--command", "424242"});
  EXPECT_EQ(bad->Wait(), 1);
}

// A closed document whose password is "Ledger", made by the shell in this process.
void MakeProtectedDocument(const std::string& path) {
  ischema(gSchema8);
  InstallSessionHooks();
  ASSERT_EQ(CreateDocumentFile(path), noErr);
  SetDocumentPassword("Ledger");
  // An earlier test of this process may have turned automatic backups on: nobody would
  // answer the backup question at the close.
  bool backupAuto = gGlobals.app.backupAuto;
  gGlobals.app.backupAuto = false;
  OSErr closed = CloseOpenDocument();
  gGlobals.app.backupAuto = backupAuto;
  ASSERT_EQ(closed, noErr);
}

TEST_F(QuillstackProgram, AProtectedDocumentHandedOverAsksForItsPasswordAndOpens) {
  std::string document = home_ + "/Protected.quillstack";
  MakeProtectedDocument(document);
  // No backup question at the quit: nobody is there to answer it.
  g_mkdir_with_parents((home_ + "/config/quillstack").c_str(), 0700);
  ASSERT_TRUE(g_file_set_contents((home_ + "/config/quillstack/org.quillstack.Quillstack.conf").c_str(),
                                  "[Preferences]\nsuppressBlobPrefs=true\nbackupAuto=false\nbackupPeriodicity=7\n", -1, nullptr));
  auto first = Start();
  ASSERT_FALSE(WaitForWindow().empty());
  auto second = Start({document});
  EXPECT_EQ(second->Wait(), 0);
  std::string prompt = WaitForWindow("^Password$");
  ASSERT_FALSE(prompt.empty()) << "no password prompt";
  qs_gui::SpinFor(0.3);
  // Xvfb has no window manager to keep the dialog above the menu bar's window.
  EXPECT_EQ(RunProgram({"xdotool", "windowraise", prompt}), 0);
  EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", prompt}), 0);
  // Typed in lower case; the password was set with capitals.
  EXPECT_EQ(RunProgram({"xdotool", "type", "--delay", "40", "ledger"}), 0);
  qs_gui::SpinFor(0.3);
  int x = 0, y = 0, width = 0, height = 0;
  if (WindowGeometry(prompt, x, y, width, height)) {
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height);
    qs_gui::SpinFor(0.2);
    ASSERT_NE(shot, nullptr);
    g_mkdir_with_parents(QS_TEST_OUTPUT_DIR, 0755);
    std::string path = std::string(QS_TEST_OUTPUT_DIR) + "/quillstack-password-prompt.png";
    EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(shot);
  } else {
    ADD_FAILURE() << "no geometry of the prompt";
  }
  EXPECT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
  std::string log = home_ + "/state/quillstack/Logs/Quillstack_Lumo.log";
  EXPECT_TRUE(SpinUntil([&] { return Contains(log, "opened document: " + document); }, kLoadedSeconds));
  first->Signal(SIGTERM);
  EXPECT_EQ(first->Wait(), 0);
}

}  // namespace

namespace {

void ScreenArea(const char* name, int width, int height) {
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), 0, 0, width, height);
  ASSERT_NE(shot, nullptr);
  g_mkdir_with_parents(QS_TEST_OUTPUT_DIR, 0755);
  std::string path = std::string(QS_TEST_OUTPUT_DIR) + "/" + name + ".png";
  EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(shot);
}

}  // namespace

bool qs_program::NextInvoiceNumber(const std::string& path, std::string& number) {
  ischema(gSchema8);
  MakeFileSystem(0);
  CFileSpec spec;
  spec.Specify(path.c_str());
  gIFS->Specify(&spec);
  gIFS->Open(false);
  bool read = gIFS->Error() == noErr;
  if (read) {
    gGlobals.ReadDocGlobals(gIFS);
    Str255 text;
    gGlobals.Text(6, gtext::kSeqDI, text);
    number = PToStd(text);
  }
  DisposeFileSystem();
  return read;
}

// Document Preferences from the File menu: a next invoice number typed, OK, saved, quit; a
// run without windows then opens the document, which holds the number.
TEST_F(QuillstackProgram, ANextInvoiceNumberTypedInDocumentPreferencesIsSaved) {
  std::string document = home_ + "/Numbers.quillstack";
  ASSERT_EQ(Start({"--no-gui", "--new", document})->Wait(), 0);
  auto program = Start({document});
  // The document's navigator carries the menu bar.
  std::string window = WaitForWindow("^Numbers");
  ASSERT_FALSE(window.empty()) << "no window";
  ASSERT_NO_FATAL_FAILURE(TypeNextInvoiceNumber(window, "INV5000000", true));
  EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", window}), 0);
  EXPECT_EQ(RunProgram({"xdotool", "key", "ctrl+s"}), 0);
  qs_gui::SpinFor(1.0);
  EXPECT_EQ(RunProgram({"xdotool", "key", "ctrl+q"}), 0);
  // Closing a document never backed up offers a backup; the alert has no title.
  std::string alert = WaitForWindow("^$");
  ASSERT_FALSE(alert.empty()) << "no backup question";
  qs_gui::SpinFor(0.5);
  ScreenArea("quillstack-quitting", 720, 300);
  int ax = 0, ay = 0, aw = 0, ah = 0;
  ASSERT_TRUE(WindowGeometry(alert, ax, ay, aw, ah));
  ClickAt(ax + aw / 2, ay + ah - 16);  // Don't back up, the middle one of the bottom row
  EXPECT_EQ(program->Wait(), 0);
  // A run without windows opens it; the number is in the document itself.
  ASSERT_EQ(Start({"--no-gui", document})->Wait(), 0);
  std::string number;
  ASSERT_TRUE(NextInvoiceNumber(document, number));
  EXPECT_EQ(number, "INV5000000");
}

namespace {

// A document copied by a tool that keeps no extended attributes, under a name of another
// kind, opens in its window from the command line like any other, and has its type again
// once the quit has saved it.
TEST_F(QuillstackProgram, ADocumentWithoutItsTypeOpensInItsWindow) {
  std::string made = home_ + "/Made.quillstack";
  ASSERT_EQ(Start({"--no-gui", "--new", made})->Wait(), 0);
  gchar* bytes = nullptr;
  gsize length = 0;
  ASSERT_TRUE(g_file_get_contents(made.c_str(), &bytes, &length, nullptr));
  std::string document = home_ + "/Books.dat";
  ASSERT_TRUE(g_file_set_contents(document.c_str(), bytes, gssize(length), nullptr));
  g_free(bytes);
  g_mkdir_with_parents((home_ + "/config/quillstack").c_str(), 0700);
  ASSERT_TRUE(g_file_set_contents((home_ + "/config/quillstack/org.quillstack.Quillstack.conf").c_str(),
                                  "[Preferences]\nsuppressBlobPrefs=true\nbackupAuto=false\nbackupPeriodicity=7\n", -1, nullptr));
  auto program = Start({document});
  EXPECT_FALSE(WaitForWindow("^Books").empty()) << "no navigator";
  std::string log = home_ + "/state/quillstack/Logs/Quillstack_Lumo.log";
  EXPECT_TRUE(SpinUntil([&] { return Contains(log, "opened document: " + document); }, kLoadedSeconds));
  EXPECT_FALSE(Contains(log, "is not a Quillstack document"));
  program->Signal(SIGTERM);
  EXPECT_EQ(program->Wait(), 0);
  char type[8] = {};
  EXPECT_EQ(getxattr(document.c_str(), "user.quillstack.type", type, sizeof type), 4);
  EXPECT_STREQ(type, "QSD8");
}

}  // namespace
