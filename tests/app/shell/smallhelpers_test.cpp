// The shell's small helpers: the sample company's document written from the built-in
// resources and opened through the real open road with its records, the sample statement
// copied to a temporary file, the colour commands' names, the process look-up by name on
// real processes, and the file manager asked for on a real session bus.
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "app/shell/appresources.h"
#include "app/document/docfile.h"
#include "app/document/document.h"
#include "app/resources/builtinresources.h"
#include "app/shell/smallhelpers.h"
#include "app/app_fixture.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/files/datafile.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "framework/core/bartender.h"
#include "model/ledgers/accounts.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "platform/alert.h"
#include "platform/files.h"
#include "platform/menu.h"
#include "app/shell_fixture.h"

// Passed to the spawn calls below, so that child processes inherit this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using qs_test::AppFixture;

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Field texts of every record of a table, by the record's code.
std::map<std::string, std::map<int16_t, std::string>> TableTexts(int16_t table, int16_t codeField,
                                                                 std::initializer_list<int16_t> fields) {
  std::map<std::string, std::map<int16_t, std::string>> texts;
  // The selection and the record are the table's shared objects: ReadAtIndex loads a row into the
  // record and Fetch then reads from it, so each row must be copied out before the next is read.
  CSelection* selection = TableSelection(table);
  CRecord* record = TableRecord(table);
  selection->AllRecords();
  for (int32_t i = 0; i < selection->RecordsInSelection(); ++i) {
    // An unreadable record is left out, so it shows up as a wrong count in the caller.
    if (!record->ReadAtIndex(i)) continue;
    Str255 text;
    record->Fetch(codeField, text);
    // Records with the same code share one entry, the later one overwriting the earlier, so a
    // duplicate code also lowers the count.
    auto& row = texts[PToStd(text)];
    for (int16_t field : fields) {
      record->Fetch(field, text);
      row[field] = PToStd(text);
    }
  }
  return texts;
}

class SampleCompany : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    InstallBuiltInResources();
  }
  // The document is closed while the resources and the fixture still stand. The resource table is
  // global, so it is emptied for the tests that follow.
  void TearDown() override {
    if (DocumentIsOpenHere()) CloseOpenDocument();
    InstallAppResources(nullptr, 0);
    AppFixture::TearDown();
  }
};

TEST_F(SampleCompany, OpensThroughTheOpenRoadWithItsCompanyAccountsNamesAndProducts) {
  const std::string path = folder.Path("Dova Widgets Lumo.quillstack");
  // Something is already at the destination, so the call must replace it: the old text would not
  // open as a document.
  std::ofstream(path) << "an older file of that name";
  CFileSpec destination;
  destination.Specify(path.c_str());
  ASSERT_EQ(MakeDovaWidgetsFile(&destination), noErr);
  platform::CatalogEntry entry;
  ASSERT_EQ(platform::GetCatalogEntry(path, entry), noErr);
  EXPECT_EQ(entry.fileType, gFileType);
  EXPECT_EQ(entry.fileCreator, MakeFourCC("QSAP"));

  ASSERT_EQ(OpenDocumentFile(path), noErr);
  EXPECT_TRUE(IsDemoFile()) << "the sample statement is offered only in the sample";
  Str255 text;
  gGlobals.Text(7, gtext::kName, text);
  EXPECT_EQ(PToStd(text), "Dova Widgets");
  gGlobals.Text(7, gtext::kAddr1, text);
  EXPECT_EQ(PToStd(text), "14 Harbour Lane");

  auto accounts = TableTexts(kAccountFile, CAccount::kCode, {CAccount::kType, CAccount::kDescription});
  // The lambda runs only when the count is wrong, and then lists the codes that were found.
  EXPECT_EQ(accounts.size(), 19u) << [&] {
    std::string codes;
    for (auto& [code, unused] : accounts) codes += code + " ";
    return codes;
  }();
  EXPECT_EQ(accounts["1000"][CAccount::kDescription], "Cheque Account");
  EXPECT_EQ(accounts["1000"][CAccount::kType], "BK");
  EXPECT_EQ(accounts["4000"][CAccount::kType], "IN");
  EXPECT_EQ(accounts["3000"][CAccount::kDescription], "Owner's Capital");

  auto names = TableTexts(kNameFile, CName::kCode, {CName::kName, CName::kContact, CName::kPhone});
  EXPECT_EQ(names.size(), 7u);
  EXPECT_EQ(names["CORA"][CName::kName], "Cora's Café");
  EXPECT_EQ(names["ACME"][CName::kContact], "Jo Baker");
  EXPECT_EQ(names["GEAR"][CName::kPhone], "555 0102");

  auto products = TableTexts(kProductFile, CProduct::kCode, {CProduct::kDescription, CProduct::kSalesAcct});
  EXPECT_EQ(products.size(), 4u);
  EXPECT_EQ(products["WID-L"][CProduct::kDescription], "Large widget");
  EXPECT_EQ(products["REPAIR"][CProduct::kSalesAcct], "4100");
  // The price is read as a number, not through TableTexts, so the check does not hang on how
  // amounts are formatted. 24.0 has an exact binary form, so plain equality will do.
  CRecord* product = TableRecord(kProductFile);
  gProducts->AllRecords();
  // Stays false when the product is missing as well as when its price differs, so either one fails
  // the test.
  bool priced = false;
  for (int32_t i = 0; i < gProducts->RecordsInSelection(); ++i) {
    ASSERT_TRUE(product->ReadAtIndex(i));
    product->Fetch(CProduct::kCode, text);
    if (PToStd(text) == "WID-L") priced = product->GetDouble(CProduct::kSellPrice) == 24.0;
  }
  EXPECT_TRUE(priced) << "the large widget sells for 24.00";
}

TEST_F(SampleCompany, WithoutTheResourceNothingIsMadeAndAnEarlierFileStays) {
  // Takes away what SetUp installed, so the look-up of the sample fails.
  InstallAppResources(nullptr, 0);
  const std::string path = folder.MakeFile("Sample.quillstack", "kept");
  CFileSpec destination;
  destination.Specify(path.c_str());
  EXPECT_EQ(MakeDovaWidgetsFile(&destination), resNotFound);
  // The old text must survive, which means the resource has to be found before the destination is
  // touched.
  EXPECT_EQ(Bytes(path), "kept");
  EXPECT_EQ(CopyResourceToTempFile(MakeFourCC("QIFs"), 128), nullptr);
}

TEST_F(SampleCompany, TheSampleStatementIsCopiedToATemporaryStatementFileOpenAtItsStart) {
  CXDataFile* file = CopyResourceToTempFile(MakeFourCC("QIFs"), 128);
  ASSERT_NE(file, nullptr);
  const std::string path = file->GetNativePathString();
  EXPECT_TRUE(path.ends_with(".qif")) << path;
  // Starts at a value that is not the expected one, so a call that never sets the mark can't pass.
  int64_t mark = -1;
  EXPECT_EQ(file->GetMark(&mark), noErr);
  EXPECT_EQ(mark, 0);
  std::string text;
  ASSERT_EQ(file->ReadAll(text), noErr);
  EXPECT_TRUE(text.starts_with("!Type:Bank\nD04/05/2026\nT-120.00\n")) << text;
  // In a QIF file a caret ends each entry, so counting carets counts entries without parsing them.
  EXPECT_EQ(std::count(text.begin(), text.end(), '^'), 5) << "five statement lines";
  platform::CatalogEntry entry;
  ASSERT_EQ(platform::GetCatalogEntry(path, entry), noErr);
  EXPECT_EQ(entry.fileType, MakeFourCC("QIF "));
  // ThrowOut needs the object, so it comes before Dispose; after the two calls the file is gone
  // from the disk.
  file->ThrowOut();
  file->Dispose();
  EXPECT_FALSE(fs::exists(path));

  // Another resource gets a file of no particular type.
  CXDataFile* other = CopyResourceToTempFile(MakeFourCC("DOVA"), 128);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(platform::GetCatalogEntry(other->GetNativePathString(), entry), noErr);
  EXPECT_EQ(entry.fileType, MakeFourCC("????"));
  // Equal lengths show that the whole resource was written, with nothing cut off or added.
  EXPECT_EQ(entry.dataSize, FindAppResource(MakeFourCC("DOVA"), 128)->length);
  other->ThrowOut();
  other->Dispose();
  // The type exists but not under this number: both must match for a resource to be found.
  EXPECT_EQ(CopyResourceToTempFile(MakeFourCC("DOVA"), 129), nullptr);
}

// ---- The colour commands -------------------------------------------------------------

class ColourCommands : public qs_test::AppTest {
 protected:
  // Gives the seven commands texts of their own, such as "Colour 6902", so that a renamed command
  // can be told from an untouched one.
  void SetUp() override {
    AppTest::SetUp();
    std::string error;
    std::string menu = "menu 69 Colour\n";
    for (int command = 6902; command <= 6908; ++command)
      menu += "  " + std::to_string(command) + " Colour " + std::to_string(command) + "\n";
    platform::SetMainMenu(BuildMenuBar(menu, &error));
    ASSERT_TRUE(error.empty()) << error;
  }
  // The texts come back in command order: index 0 is command 6902 and index 6 is 6908.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (int command = 6902; command <= 6908; ++command) {
      Str255 text;
      gBartender->GetCmdText(command, text);
      texts.push_back(PToStd(text));
    }
    return texts;
  }
};

TEST_F(ColourCommands, ATableWithoutItsOwnNamesGivesTheDefaultNames) {
  const std::vector<std::string> defaults = {"Orange", "Red", "Magenta", "Cyan", "Blue", "Green", "Brown"};
  SetColourMenuColourNames(kTransactionFile);
  EXPECT_EQ(Texts(), defaults);
  SetColourMenuColourNames(kNameFile);
  EXPECT_EQ(Texts(), defaults);

  // Without a user interface nothing is named.
  Str255 placeholder;
  StdToP("Colour 6902", placeholder);
  // The first command holds "Orange" by now. Its old text is put back, since otherwise a call that
  // does nothing would look the same as one that renames it.
  gBartender->SetCmdText(6902, placeholder);
  gNoGUI = true;
  SetColourMenuColourNames(kTransactionFile);
  EXPECT_EQ(Texts()[0], "Colour 6902");
}

// ---- Processes ---------------------------------------------------------------------------

// A process of this user, a copy of sleep under the given name, ended with the test.
class NamedProcess {
 public:
  NamedProcess(const std::string& folder, const std::string& name) {
    path_ = folder + "/" + name;
    // The process takes its name from the file it runs, so a copy of sleep under the wanted name
    // is enough to make one.
    fs::copy_file("/bin/sleep", path_);
    fs::permissions(path_, fs::perms::owner_all);
    // The sleep ends by itself after 60 seconds, so a test that dies early leaves no process for
    // long.
    char* argv[] = {path_.data(), const_cast<char*>("60"), nullptr};
    // A failed start leaves the id at zero, which the tests check and the destructor skips.
    if (posix_spawn(&pid_, path_.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = 0;
  }
  ~NamedProcess() {
    // The guard matters: kill with an id of zero would signal the test's whole process group.
    // waitpid then collects the child, so that no dead entry with this name stays in the process
    // table.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t Pid() const { return pid_; }

 private:
  std::string path_;
  pid_t pid_ = 0;
};

TEST(ProcessByName, MatchesThisUsersProcessesByNameCaseOrPattern) {
  // Declared before the processes and so destroyed after them: they have ended by the time their
  // folder goes.
  qs_test::TempFolder folder{"processes"};
  // Seven letters and up to five digits make at most 12 characters, within the 15 bytes the kernel
  // keeps of a name. The process id keeps test runs at the same time apart.
  const std::string stem = "qsprobe" + std::to_string(getpid() % 100000);
  NamedProcess shortName(folder.Root(), stem);
  NamedProcess longName(folder.Root(), stem + "-with-a-long-name");
  ASSERT_GT(shortName.Pid(), 0);
  ASSERT_GT(longName.Pid(), 0);
  struct Case {
    std::string pattern;
    pid_t found;  // 0: none
  };
  // The at sign stands for any ending, even an empty one, so the stem followed by it fits both
  // processes. Without it the whole name must match, whatever its case: "QSPROBE" and the digits
  // find the short name, but "qsprob" finds nothing.
  const Case cases[] = {
      {stem, shortName.Pid()},
      {"QSPROBE" + stem.substr(7), shortName.Pid()},
      {stem + "@", std::min(shortName.Pid(), longName.Pid())},  // the first by process id
      {stem.substr(0, 6), 0},                                   // a shorter name is another name
      {stem + "-with-a-long-name", longName.Pid()},             // beyond the kernel's 15 bytes
      {stem + "-with-a-long@", longName.Pid()},
      {stem + "-with-a-longer-name", 0},
      {"no-such-process-here", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Str255 pattern;
    StdToP(c.pattern, pattern);
    ProcessSerialNumber process;
    OSErr error = MyFindProcessByName(pattern, &process);
    if (c.found == 0) {
      EXPECT_EQ(error, procNotFound);
    } else {
      EXPECT_EQ(error, noErr);
      // The low half of the serial number carries the system's process id.
      EXPECT_EQ(pid_t(process.lowLongOfPSN), c.found);
    }
  }
}

// ---- The file manager ---------------------------------------------------------------------

// A private session bus: a dbus-daemon of this test, and DBUS_SESSION_BUS_ADDRESS pointing
// at it while the object lives.
class PrivateBus {
 public:
  PrivateBus() {
    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (old != nullptr) saved_ = old;
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The daemon's standard output becomes the pipe's write end, and the read end is closed in the
    // child, which has no use for it.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Without --nofork the daemon would go on under another process id and the destructor would
    // end the wrong one. --print-address makes it write its address to standard output.
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                    const_cast<char*>("--nofork"), const_cast<char*>("--print-address"), nullptr};
    if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before reading: while it is open, a daemon that
    // ends without printing would never give an end of file and the loop below would hang.
    close(out[1]);
    // Read one byte at a time up to the line end. The wait also lasts until the daemon has its
    // address, so clients can connect afterwards.
    char c;
    while (pid_ > 0 && read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(out[0]);
    // Without an address the environment stays as it was and Up() returns false.
    if (!address_.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateBus() {
    // The connection is closed while the daemon still runs to take the goodbye.
    if (connection_ != nullptr) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    // A variable that was unset, or empty, before is removed again and not set to an empty text.
    if (saved_.empty())
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
      setenv("DBUS_SESSION_BUS_ADDRESS", saved_.c_str(), 1);
  }
  bool Up() const { return !address_.empty(); }

  // Takes the name on the bus, as a running service would.
  bool Own(const char* name) {
    // The message bus flag makes GLib send the greeting that a bus demands before it takes any
    // other call.
    auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    // A bus name lasts as long as the connection that owns it, so the connection is kept in the
    // object until the destructor.
    connection_ = g_dbus_connection_new_for_address_sync(address_.c_str(), flags, nullptr, nullptr, nullptr);
    if (connection_ == nullptr) return false;
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 0u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply == nullptr) return false;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    // Any other result, such as waiting in line behind another owner, counts as failure.
    return result == 1;  // the primary owner
  }

 private:
  std::string saved_, address_;
  pid_t pid_ = 0;
  GDBusConnection* connection_ = nullptr;
};

class FileManager : public qs_test::AppTest {};

TEST_F(FileManager, BeepsWithoutTheFileManagerServiceAndNotWithIt) {
  auto& alerts = platform::HeadlessAlerts::Instance();
  {
    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::string saved = old != nullptr ? old : "";
    // No socket is at this path, so connecting fails and the call has to beep.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillstack-bus", 1);
    int before = alerts.BeepCount();
    MyBringFinderToFront();
    EXPECT_EQ(alerts.BeepCount(), before + 1) << "no session bus";
    // The variable is restored before the private bus is made, because that object saves the value
    // it finds and puts it back at the end.
    if (saved.empty())
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
      setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  }
  PrivateBus bus;
  // A machine without the daemon skips the rest; the case with no bus has been checked by then.
  if (!bus.Up()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
  int before = alerts.BeepCount();
  MyBringFinderToFront();
  EXPECT_EQ(alerts.BeepCount(), before + 1) << "a bus without the file manager";
  // Only the name is taken, with no object behind it, and that is already enough for the call not
  // to beep.
  ASSERT_TRUE(bus.Own("org.freedesktop.FileManager1"));
  before = alerts.BeepCount();
  MyBringFinderToFront();
  EXPECT_EQ(alerts.BeepCount(), before) << "the file manager is there";
}

}  // namespace
