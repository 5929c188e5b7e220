// The Diagnostics window of the real program under Xvfb, run on a document whose index lost
// an item: the four checks run with their bars, the index check says to reindex, Repair >
// Reindex closes and reopens the document and a second run finds the indexes sound; left
// unmended, the fault found is not saved as sound (the next open rebuilds the indexes); a
// money field holding no money value is named by the file system check; Stop
// ends a run, Escape during a run does nothing, and Copy puts the log on the clipboard.
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/document/docfile.h"
#include "app/document/document.h"
#include "database/blockfile_fixture.h"
#include "database/btree.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/journal_document.h"
#include "database/tablefile.h"
#include "foundation/files/filespec.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "gui/app/program_fixture.h"
#include "schema/schema.h"

namespace qs_program {
namespace diagnostics_gui_test {
namespace {

// The form's content size and the centres of its buttons, from the top left of the content.
constexpr int kFormWidth = 640, kFormHeight = 470;
constexpr int kButtonRow = 439;
constexpr int kStartX = 575, kStopX = 475, kRepairX = 290, kDoneX = 65;
constexpr int kReindexAnswerX = 442, kReindexAnswerY = 260;
constexpr int16_t kMemoTable = 23;

// Adds many memos to the document (enough for a run to take a while and for the open not to
// compare its indexes with its records) and points the first memo's item in its first index
// at the second memo (with the second's record number): a record its index no longer finds,
// the entry count and record numbers as they should be, which only Diagnostics tells.
constexpr int kMemos = 40000;

// The file system of this process over the closed document at path; its error.
OSErr OpenFileSystemAt(const std::string& path, bool readOnly) {
  ischema(gSchema8);
  MakeFileSystem(0);
  CFileSpec spec;
  spec.Specify(path.c_str());
  gIFS->Specify(&spec);
  gIFS->SetReadOnly(readOnly);
  gIFS->Open(true);
  return gIFS->Error();
}

bool MakeDamagedDocument(const std::string& path, int memos) {
  bool made = OpenFileSystemAt(path, false) == noErr;
  CLFile* table = made ? gIFS->File(kMemoTable) : nullptr;
  for (int n = 0; table && n < memos && made; ++n) {
    std::vector<unsigned char> fields = qs_test::ScriptRecordFields(kMemoTable, uint32_t(n + 1), 0);
    made = table->Seek(0) == noErr && table->Write(fields.data(), kWriteAllocate, false, 0, 0) == noErr;
  }
  if (made && table) {
    CKey* key = table->Key(0);
    tPRec address = 0;
    made = key && key->First(&address) == noErr && address != 0;
    if (made) {
      const tFileSchema& schema = gSchema8.tables[kMemoTable];
      int16_t length = 0;
      for (int16_t f = 0; f < schema.fieldCount; ++f)
        if ((schema.fields[f].flags & kFieldIndexed) && schema.fields[f].keyNumber == 0) length = int16_t(schema.fields[f].length);
      auto* stored = static_cast<const unsigned char*>(key->KeyPtr());
      std::vector<unsigned char> value(stored, stored + length);
      tPRec second = address;
      made = key->Remove(value.data(), address) == noErr && key->First(&second) == noErr && second != 0 &&
             second != address && key->Insert(value.data(), second, second & ~kPackedAddressBit) == noErr;
    }
  }
  made = gIFS->Close(true) == noErr && made;
  DisposeFileSystem();
  return made;
}

class Diagnostics : public QuillstackProgram {
 protected:
  void SetUp() override {
    QuillstackProgram::SetUp();
    document_ = home_ + "/Damaged.quillstack";
    // No backup question at the quit: nobody is there to answer it.
    g_mkdir_with_parents((home_ + "/config/quillstack").c_str(), 0700);
    ASSERT_TRUE(g_file_set_contents(PreferencesFile().c_str(),
                                    "[Preferences]\nsuppressBlobPrefs=true\nbackupAuto=false\nbackupPeriodicity=7\n",
                                    -1, nullptr));
    ASSERT_EQ(Run({"--no-gui", "--new", document_}), 0);
    ASSERT_TRUE(MakeDamagedDocument(document_, kMemos));
    struct stat made {};
    ASSERT_EQ(stat(document_.c_str(), &made), 0);
    ASSERT_GT(uint64_t(made.st_size), uint64_t(kOpenComparesIndexesUpTo));
  }

  // The program on the document with the Diagnostics window up; false when it did not come.
  bool OpenDiagnostics() {
    program_ = Start({document_, "--command", "1006"});
    window_ = WaitForWindow("^Diagnostics$");
    if (window_.empty()) return false;
    qs_gui::SpinFor(0.5);
    RunProgram({"xdotool", "windowraise", window_});
    RunProgram({"xdotool", "windowfocus", "--sync", window_});
    int width = 0, height = 0;
    if (!WindowGeometry(window_, x_, y_, width, height)) return false;
    // Whatever sits above the form's content (a menu bar) pushes it down.
    y_ += height - kFormHeight;
    return true;
  }
  void Click(int x, int y) {
    EXPECT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(x_ + x), std::to_string(y_ + y), "click", "1"}), 0);
  }
  void Shot(const char* name) { ScreenshotOf(name, x_, y_, kFormWidth, kFormHeight); }

  // The window's log, through its Copy command and the clipboard; empty while a run goes
  // (Copy waits for the end).
  std::string CopiedLog() {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, "", 0);
    qs_gui::SpinFor(0.1);
    RunProgram({"xdotool", "windowfocus", "--sync", window_});
    RunProgram({"xdotool", "key", "ctrl+c"});
    qs_gui::SpinFor(0.3);
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    std::string copied = text ? text : "";
    g_free(text);
    return copied;
  }
  // The log once the run has ended (its closing separator written).
  std::string LogAfterRun(double seconds = 60) {
    std::string log;
    SpinUntil(
        [&] {
          log = CopiedLog();
          return CountOf(log, "-----------------------------------------------------") >= 2 &&
                 log.rfind("-----") > log.rfind("integrity...");
        },
        seconds);
    return log;
  }
  static int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
  }
  // Ctrl+Q in the document's navigator, once it is up (the reindex reopens it).
  void Quit() {
    const std::string navigator = WaitForWindow("^Damaged");
    EXPECT_FALSE(navigator.empty()) << "no navigator";
    RunProgram({"xdotool", "windowfocus", "--sync", navigator});
    RunProgram({"xdotool", "key", "ctrl+q"});
    EXPECT_EQ(program_->Wait(), 0);
  }

  std::string document_;
  std::unique_ptr<Program> program_;
  std::string window_;
  int x_ = 0, y_ = 0;
};

TEST_F(Diagnostics, FindsTheDamagedIndexAndReindexMendsIt) {
  ASSERT_TRUE(OpenDiagnostics()) << "no Diagnostics window";
  Shot("diagnostics-open");
  Click(kStartX, kButtonRow);
  qs_gui::SpinFor(0.4);
  Shot("diagnostics-running");
  std::string log = LogAfterRun();
  Shot("diagnostics-done");
  for (const char* heading : {"File system integrity...", "Index integrity...", "Ledger integrity...",
                              "Transaction integrity...", "Quillstack version: "})
    EXPECT_NE(log.find(heading), std::string::npos) << heading << " in\n" << log;
  EXPECT_NE(log.find("Try Reindexing"), std::string::npos) << log;

  // Repair > Reindex..., then the question's Reindex: the window closes, the document reopens.
  Click(kRepairX, kButtonRow);
  const std::string menu = WaitForMenu();
  ASSERT_FALSE(menu.empty()) << "no Repair menu";
  ScreenshotOf("diagnostics-repair-menu", x_, y_, kFormWidth + 300, kFormHeight + 200);
  RunProgram({"xdotool", "key", "Down", "Return"});
  const std::string question = WaitForAlert();
  ASSERT_FALSE(question.empty()) << "no reindex question";
  qs_gui::SpinFor(0.3);
  ScreenshotOf("diagnostics-reindex-question", 0, 0, 1600, 900);
  // The question sits over the window (no window manager gives it the keys): its Reindex.
  Click(kReindexAnswerX, kReindexAnswerY);
  EXPECT_TRUE(SpinUntil([&] { return Contains(LogFile(), "closed document"); }, kLoadedSeconds));
  EXPECT_TRUE(SpinUntil([&] { return CountIn(LogFile(), "opened document: " + document_) >= 2; }, kLoadedSeconds));
  Quit();

  ASSERT_TRUE(OpenDiagnostics()) << "no Diagnostics window the second time";
  Click(kStartX, kButtonRow);
  log = LogAfterRun();
  EXPECT_NE(log.find("Indexes OK"), std::string::npos) << log;
  EXPECT_EQ(log.find("Try Reindexing"), std::string::npos) << log;
  Click(kDoneX, kButtonRow);
  EXPECT_TRUE(Gone(window_)) << "Done left the window up";
  Quit();
}

// Whether the indexes of the closed document at path agree with its records.
bool IndexesMatch(const std::string& path) {
  const bool match = OpenFileSystemAt(path, true) == noErr && gIFS->IndexesMatchRecords();
  if (gIFS->IsOpen()) gIFS->Close(false);
  DisposeFileSystem();
  return match;
}

// The fault found and not mended: Done, then the quit's save. The saved document asks for
// its indexes to be rebuilt, which its next open does before anything reads them.
TEST_F(Diagnostics, AnIndexFaultFoundIsNeverSavedAsSound) {
  ASSERT_FALSE(IndexesMatch(document_));
  ASSERT_TRUE(OpenDiagnostics()) << "no Diagnostics window";
  Click(kStartX, kButtonRow);
  const std::string log = LogAfterRun();
  EXPECT_NE(log.find("Try Reindexing"), std::string::npos) << log;
  Click(kDoneX, kButtonRow);
  EXPECT_TRUE(Gone(window_)) << "Done left the window up";
  Quit();
  EXPECT_TRUE(Contains(LogFile(), "saved document: " + document_)) << LogText();
  std::string output, errors;
  EXPECT_EQ(Run({"--no-gui", document_, "--close"}, &output, &errors), 0) << errors;
  EXPECT_NE((output + errors).find("rebuilding the indexes of " + document_), std::string::npos) << output << errors;
  EXPECT_TRUE(IndexesMatch(document_));
}

// An account whose first money field's text, in its packed record, is no amount ("12x34"
// where a save wrote "12.34"): the open takes the document as sound, the file system check
// names the field and says the blocks are bad.
TEST_F(Diagnostics, TheFileSystemCheckNamesAMoneyFieldHoldingNoMoneyValue) {
  const tFileSchema& account = gSchema8.tables[kAccountFile];
  int16_t money = -1;
  for (int16_t f = 4; f < account.fieldCount && money < 0; ++f)
    if (account.fields[f].type == kDecimal && !(account.fields[f].flags & 0x4000)) money = f;
  ASSERT_GT(money, 0);
  ASSERT_EQ(OpenFileSystemAt(document_, false), noErr);
  std::vector<unsigned char> fields = qs_test::ScriptRecordFields(kAccountFile, 900001, 0);
  int48 amount;
  Num2Fi48(12.34, amount);
  std::memcpy(fields.data() + account.fields[money].offset - kRecordHeaderSize, &amount, sizeof amount);
  CLFile* table = gIFS->File(kAccountFile);
  const bool written = table->Seek(0) == noErr && table->Write(fields.data(), kWriteAllocate, false, 0, 0) == noErr;
  ASSERT_EQ(gIFS->Close(true), noErr);
  DisposeFileSystem();
  ASSERT_TRUE(written);
  std::string bytes = qs_test::Slurp(document_);
  const std::string stored = "\x05" "12.34";
  const size_t at = bytes.find(stored);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(bytes.find(stored, at + 1), std::string::npos);
  bytes[at + 3] = 'x';
  const size_t block = at / 8192 * 8192;
  bytes.replace(block, 8192, qs_test::Sealed(bytes.substr(block, 8192), tFilepos(block)));
  qs_test::Spit(document_, bytes);

  ASSERT_TRUE(OpenDiagnostics()) << "no Diagnostics window";
  Click(kStartX, kButtonRow);
  const std::string log = LogAfterRun();
  Shot("diagnostics-money");
  EXPECT_NE(log.find("Money field " + PToStd(account.fields[money].name) + " of record "), std::string::npos) << log;
  EXPECT_NE(log.find("holds no money value: \"12x34\""), std::string::npos) << log;
  EXPECT_NE(log.find("bad blocks"), std::string::npos) << log;
  Click(kDoneX, kButtonRow);
  EXPECT_TRUE(Gone(window_)) << "Done left the window up";
  Quit();
}

TEST_F(Diagnostics, StopEndsARunAndEscapeDuringOneDoesNothing) {
  ASSERT_TRUE(OpenDiagnostics()) << "no Diagnostics window";
  Click(kStartX, kButtonRow);
  RunProgram({"xdotool", "key", "Escape"});
  Click(kStopX, kButtonRow);
  std::string log = LogAfterRun();
  Shot("diagnostics-stopped");
  EXPECT_NE(log.find("### Diagnostic cancelled ###"), std::string::npos) << log;
  EXPECT_EQ(log.find("Transaction integrity..."), std::string::npos) << log;
  // Escape left the window up under the run; once the run has ended Escape closes it.
  ASSERT_FALSE(WaitForWindow("^Diagnostics$").empty()) << "Escape closed the window under the run";
  RunProgram({"xdotool", "key", "Escape"});
  EXPECT_TRUE(SpinUntil(
      [&] {
        return SearchWindows({"--onlyvisible", "--name", "^Diagnostics$"}).empty();
      },
      10));
  Quit();
}

}  // namespace
}  // namespace diagnostics_gui_test
}  // namespace qs_program
