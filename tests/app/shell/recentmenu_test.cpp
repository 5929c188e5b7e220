// The Open Recent list in the application domain's key file, its menu and reopening an
// entry, a damaged stored list, and the main menu's tool tips.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/prefs.h"
#include "app/shell/recentmenu.h"
#include "app/app_fixture.h"
#include "foundation/core/alerts.h"
#include "framework/core/appdelegate.h"
#include "framework/core/bartender.h"
#include "app/network/services.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/window.h"
#include "platform/menu.h"
#include "app/shell_fixture.h"

// Records files and addresses in the stored list, rebuilds the menu from it, and checks what is
// shown, opened, cleared or refused. The first fixture supplies its own clock, opening hooks and
// menu, so recorded times grow steadily and openings can be read from gOpened. All list functions
// work on one value in the key file, so a test can put raw text there and see how they react. The
// help text test builds a bar from the menu text declared here, while the WindowMenu fixture
// starts the application and uses its real menus.
extern const char kMenuText_mainmenu[];

namespace {

using qs_test::AppFixture;

// gRecentNow is a plain function pointer, so the lambda put there cannot capture and keeps its
// time here, in microseconds.
int64_t gTick = 0;
std::vector<std::string> gOpened;

class RecentMenu : public AppFixture {
 protected:
  // The stored settings are removed first, so each test starts with no list. gNoGUI must be false
  // because nothing is listed in a run without windows.
  void SetUp() override {
    AppFixture::SetUp();
    config = std::string(std::getenv("XDG_CONFIG_HOME")) + "/quillstack";
    std::error_code ignored;
    std::filesystem::remove_all(config, ignored);
    gNoGUI = false;
    // Each reading of the clock adds one second: the first returns 1,700,000,001,000,000. Two
    // recordings thus never share a time, and newest first is well defined.
    gTick = 1'700'000'000'000'000;
    realNow = gRecentNow;
    gRecentNow = [] { return gTick += 1'000'000; };
    gOpened.clear();
    gRecentHooks.openDocument = [](const std::string& path) { gOpened.push_back("doc " + path); };
    gRecentHooks.openURL = [](const std::string& url) { gOpened.push_back("url " + url); };
    menu = std::make_shared<platform::Menu>("Open Recent");
    static platform::Menu* current = nullptr;
    // The static's initialiser runs only once, so the pointer is assigned again for each test's
    // new menu. A static is used because the lambda below can then read it without a capture.
    current = menu.get();
    gRecentMenu = [] { return current; };
    InitOpenRecentMenu();
  }
  // An open document is closed while the test's hooks and clock are still in place. The menu
  // lookup has to be replaced too, since the static pointer refers to a menu that goes with the
  // fixture.
  void TearDown() override {
    if (gIFS != nullptr) CloseOpenDocument();
    gRecentHooks = RecentHooks();
    gRecentNow = realNow;
    gRecentMenu = [] { return CBartender::FindMacMenu(138); };
    AppFixture::TearDown();
  }

  std::string KeyFile() const { return config + "/" + kAppDomain + ".conf"; }
  // The raw bytes of the file, or an empty string when there is none.
  std::string KeyFileText() const {
    std::ifstream in(KeyFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Goes round the list functions so that a test can store text they would not write. It starts
  // from a new key file, so everything else in the file is replaced too.
  void StoreRaw(const std::string& value) const {
    std::filesystem::create_directories(config);
    GKeyFile* file = g_key_file_new();
    g_key_file_set_string(file, "Preferences", "OpenRecentFiles", value.c_str());
    ASSERT_TRUE(g_key_file_save_to_file(file, KeyFile().c_str(), nullptr));
    g_key_file_free(file);
  }
  // Menu items count from 1, and a separator is shown as a dash.
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (int16_t i = 1; i <= menu->Count(); ++i)
      titles.push_back(menu->Item(i)->separator ? "-" : menu->Item(i)->text);
    return titles;
  }

  std::string config;
  std::shared_ptr<platform::Menu> menu;
  int64_t (*realNow)() = nullptr;
};

TEST_F(RecentMenu, RecordingKeepsOneEntryPerPathAndTheNewestFifty) {
  const std::string a = folder.MakeFile("A.qsd");
  ASSERT_TRUE(RecordRecentFile(a));
  const int64_t first = ReadRecentList().entries.at(0).when;
  // Recording the same path again moves its time forward and adds no second entry.
  ASSERT_TRUE(RecordRecentFile(a));
  RecentList list = ReadRecentList();
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_GT(list.entries[0].when, first);
  EXPECT_EQ(list.entries[0].name, "A.qsd");

  // With A already listed, these make 51 paths for 50 places, so the entry with the oldest time,
  // A, has to go.
  for (int i = 1; i <= 50; ++i) ASSERT_TRUE(RecordRecentFile(folder.MakeFile("D" + std::to_string(i) + ".qsd")));
  list = ReadRecentList();
  ASSERT_EQ(list.entries.size(), 50u);
  for (const RecentEntry& entry : list.entries) EXPECT_NE(entry.path, a) << "the oldest entry stays";

  // A file that is not there is never listed.
  EXPECT_FALSE(RecordRecentFile(folder.Path("Gone.qsd")));
  EXPECT_EQ(ReadRecentList().entries.size(), 50u);
}

TEST_F(RecentMenu, TheStoredValueIsJsonWithAliasAndIsoDate) {
  const std::string a = folder.MakeFile("Books & Co.qsd");
  ASSERT_TRUE(RecordRecentFile(a));
  ASSERT_TRUE(RecordRecentURL("Nimbrel", "quillstack://nimbrel/books"));
  const std::string stored = ReadAppDomainText("Preferences", "OpenRecentFiles");
  EXPECT_EQ(stored.front(), '[');
  // The clock starts at 1,700,000,000 seconds, which is 22:13:20, and the first recording reads it
  // one second later.
  EXPECT_NE(stored.find("\"date\":\"2023-11-14T22:13:21Z\""), std::string::npos) << stored;
  RecentList list = ReadRecentList();
  ASSERT_FALSE(list.damaged);
  ASSERT_EQ(list.entries.size(), 2u);
  struct stat info;
  ASSERT_EQ(stat(a.c_str(), &info), 0);
  const std::string& alias = list.entries[0].alias;
  // An alias is a 20-byte head followed by the path. The head begins with a four-character mark
  // and ends with the file's inode number in bytes 12 to 19.
  ASSERT_EQ(alias.size(), 20 + a.size());
  EXPECT_EQ(alias.substr(0, 4), "QSAL");
  uint64_t inode = 0;
  // The highest byte comes first, so each step shifts the sum up by eight bits: final bytes 1 and
  // 2 give 1 * 256 + 2 = 258. The cast matters where char is signed, as a byte of 128 or more
  // would otherwise fill the upper bits with ones.
  for (int i = 12; i < 20; ++i) inode = inode << 8 | uint8_t(alias[size_t(i)]);
  EXPECT_EQ(inode, uint64_t(info.st_ino));
  EXPECT_EQ(alias.substr(20), a);
  // The stored list keeps the order of recording, so the address comes second; newest first is
  // applied only for the menu.
  EXPECT_EQ(list.entries[1].name, "Nimbrel");
  EXPECT_EQ(list.entries[1].path, "quillstack://nimbrel/books");
}

TEST_F(RecentMenu, TheMenuShowsEighteenNewestFirstOrByNameThenTheClearItem) {
  for (int i = 1; i <= 30; ++i) ASSERT_TRUE(RecordRecentFile(folder.MakeFile("Books " + std::to_string(i) + ".qsd")));
  // The result counts documents only. The menu holds 20 items: 18 documents, from Books 30 down to
  // Books 13, then the separator and the clear item.
  EXPECT_EQ(PopulateRecentMenu(false), 18);
  std::vector<std::string> titles = Titles();
  ASSERT_EQ(titles.size(), 20u);
  EXPECT_EQ(titles[0], "Books 30.qsd");
  EXPECT_EQ(titles[17], "Books 13.qsd");
  EXPECT_EQ(titles[18], "-");
  EXPECT_EQ(titles[19], "Clear Menu");
  EXPECT_EQ(menu->Item(20)->tag, 89);
  // Tags follow position, from 71 for the first document to 71 + 17 = 88 for the eighteenth; the
  // clear item takes the next one, 89.
  EXPECT_EQ(menu->Item(1)->tag, 71);
  EXPECT_EQ(menu->Item(18)->tag, 88);
  EXPECT_EQ(menu->Item(1)->toolTip, folder.Path("Books 30.qsd"));

  // By name numbers go by value: 9 before 10.
  PopulateRecentMenu(true);
  titles = Titles();
  // Books 1 is not among the eighteen newest, so sorting by name takes place over the whole list
  // before it is cut to eighteen.
  EXPECT_EQ(titles[0], "Books 1.qsd");
  EXPECT_EQ(titles[1], "Books 2.qsd");
  EXPECT_EQ(titles[8], "Books 9.qsd");
  EXPECT_EQ(titles[9], "Books 10.qsd");

  // A document deleted since shows disabled and stays listed.
  std::filesystem::remove(folder.Path("Books 30.qsd"));
  PopulateRecentMenu(false);
  EXPECT_FALSE(menu->Item(1)->enabled);
  EXPECT_TRUE(menu->Item(2)->enabled);
  // The menu and the entry list treat a missing file differently: the menu keeps it as a disabled
  // item, while GetRecentEntries leaves it out.
  EXPECT_EQ(GetRecentEntries(false).front().name, "Books 29.qsd");

  ClearRecentDocumentsList();
  // Clearing removes the key itself and does not store an empty list.
  EXPECT_EQ(KeyFileText().find("OpenRecentFiles"), std::string::npos);
  EXPECT_EQ(PopulateRecentMenu(false), 0);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"-", "Clear Menu"}));
}

TEST_F(RecentMenu, ClearingAnEntryFindsTheSameFileByAnotherPath) {
  const std::string a = folder.MakeFile("sub/A.qsd");
  const std::string b = folder.MakeFile("B.qsd");
  ASSERT_TRUE(RecordRecentFile(a));
  ASSERT_TRUE(RecordRecentFile(b));
  // The link gives A.qsd a second path that differs as text from the recorded one, so comparing
  // the strings alone would not find the entry.
  std::filesystem::create_symlink(folder.Path("sub"), folder.Path("link"));
  EXPECT_TRUE(ClearRecentFile(folder.Path("link/A.qsd")));
  ASSERT_EQ(ReadRecentList().entries.size(), 1u);
  EXPECT_EQ(ReadRecentList().entries[0].path, b);
  // Nothing matches, so nothing is cleared and the result is false.
  EXPECT_FALSE(ClearRecentFile(folder.Path("C.qsd")));
}

TEST_F(RecentMenu, ChoosingAnEntryOpensItsWholePath) {
  // A path far longer than a tool tip's 511 bytes.
  std::string deep = "d";
  while (folder.Path(deep).size() < 700) deep += "/folder-with-a-long-name";
  // The loop stops once the folder's path reaches 700 bytes. An opening that took its path from
  // the tool tip would get it cut short, so this shows that the entry's own path is used.
  const std::string file = folder.MakeFile(deep + "/Books.qsd");
  ASSERT_TRUE(RecordRecentFile(file));
  ASSERT_TRUE(RecordRecentURL("Shop", "quillstack://open/shop?x=1"));
  PopulateRecentMenu(false);
  // Newest comes first, so item 1 is the address recorded last and item 2 the document. The kind
  // of entry decides which of the two hooks is called.
  EXPECT_TRUE(InvokeRecentMenu(1));
  EXPECT_TRUE(InvokeRecentMenu(2));
  EXPECT_FALSE(InvokeRecentMenu(3)) << "the separator";
  EXPECT_FALSE(InvokeRecentMenu(0));
  EXPECT_EQ(gOpened, (std::vector<std::string>{"url quillstack://open/shop?x=1", "doc " + file}));
}

TEST_F(RecentMenu, ADamagedListReadsAsEmptyAndIsNeverWrittenOver) {
  // Alone in an array this reads as one entry, as checked after the loop. Followed by a 3 it is
  // lost with the rest: one bad element makes the whole list damaged, and no part of it is used.
  const std::string good =
      R"({"name":"A","alias":"UVNBTA==","date":"2024-01-02T03:04:05Z","path":"/tmp/A.qsd"})";
  struct Case {
    const char* what;
    std::string value;
  } cases[] = {
      {"not JSON", "[{\"name\":"},
      {"not an array", R"({"name":"A"})"},
      {"an entry not an object", "[" + good + ",3]"},
      {"a member missing", R"([{"name":"A","alias":"UVNBTA==","date":"2024-01-02T03:04:05Z"}])"},
      {"a member of another type", R"([{"name":7,"alias":"UVNBTA==","date":"2024-01-02T03:04:05Z","path":"/a"}])"},
      {"a member too many", R"([{"name":"A","alias":"UVNBTA==","date":"2024-01-02T03:04:05Z","path":"/a","x":"1"}])"},
      {"an alias not base64", R"([{"name":"A","alias":"%%%","date":"2024-01-02T03:04:05Z","path":"/a"}])"},
      {"a date not ISO 8601", R"([{"name":"A","alias":"UVNBTA==","date":"yesterday","path":"/a"}])"},
      {"an empty path", R"([{"name":"A","alias":"UVNBTA==","date":"2024-01-02T03:04:05Z","path":""}])"},
      {"nested deeply", std::string(5000, '[')},
  };
  const std::string doc = folder.MakeFile("Books.qsd");
  for (const Case& c : cases) {
    StoreRaw(c.value);
    // The file is compared after recording, clearing an entry and filling the menu have all had
    // their turn, since a rewrite by one of them would destroy the text that could not be read.
    const std::string before = KeyFileText();
    RecentList list = ReadRecentList();
    EXPECT_TRUE(list.damaged) << c.what;
    EXPECT_TRUE(list.entries.empty()) << c.what;
    EXPECT_FALSE(RecordRecentFile(doc)) << c.what;
    EXPECT_FALSE(RecordRecentURL("Shop", "quillstack://shop")) << c.what;
    EXPECT_FALSE(ClearRecentFile("/a")) << c.what;
    EXPECT_EQ(PopulateRecentMenu(false), 0) << c.what;
    EXPECT_TRUE(GetRecentEntries(false).empty()) << c.what;
    EXPECT_EQ(KeyFileText(), before) << c.what;
  }
  // The good entry alone reads.
  StoreRaw("[" + good + "]");
  EXPECT_FALSE(ReadRecentList().damaged);
  EXPECT_EQ(ReadRecentList().entries.size(), 1u);
  // Clearing the menu is the way out of a damaged list.
  StoreRaw("garbage");
  ClearRecentDocumentsList();
  EXPECT_TRUE(RecordRecentFile(doc));
}

TEST_F(RecentMenu, AnUnreadableKeyFileIsLeftAlone) {
  std::filesystem::create_directories(config);
  // The group header is never closed, so the file does not parse as a key file. Recording has to
  // fail here, because writing a new file would drop whatever else the old one held.
  std::ofstream(KeyFile(), std::ios::binary) << "[Preferences\nnot a key file\n";
  const std::string before = KeyFileText();
  EXPECT_FALSE(RecordRecentFile(folder.MakeFile("Books.qsd")));
  EXPECT_EQ(KeyFileText(), before);
}

TEST_F(RecentMenu, OpeningAndSavingADocumentListItAndChoosingItReopensIt) {
  ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
  ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  // Making, opening and closing the same document leave a single entry.
  ASSERT_EQ(ReadRecentList().entries.size(), 1u);
  EXPECT_EQ(ReadRecentList().entries[0].path, DocumentPath());

  // From here the hook really opens the document and notes the result code as text, so "0" below
  // means noErr.
  gRecentHooks.openDocument = [](const std::string& path) { gOpened.push_back(std::to_string(OpenDocumentFile(path))); };
  PopulateRecentMenu(false);
  EXPECT_EQ(menu->Item(1)->text, "Books.qsd");
  ASSERT_TRUE(InvokeRecentMenu(1));
  EXPECT_EQ(gOpened, std::vector<std::string>{"0"});
  EXPECT_TRUE(DocumentIsOpenHere());
  // The time is taken after the opening and before the save; a later one afterwards shows that
  // saving records the document again.
  const int64_t opened = ReadRecentList().entries[0].when;
  ASSERT_EQ(SaveOpenDocument(), noErr);
  EXPECT_GT(ReadRecentList().entries[0].when, opened);
  ASSERT_EQ(CloseOpenDocument(), noErr);

  // Without windows nothing is listed: a script's documents are not the user's.
  ClearRecentDocumentsList();
  gNoGUI = true;
  ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  gNoGUI = false;
  EXPECT_TRUE(ReadRecentList().entries.empty());
}

TEST_F(RecentMenu, ThePreferencesWrittenAtQuitKeepTheList) {
  CGlobalPrefs* prefs = new CGlobalPrefs;
  gGlobalPrefs = prefs;
  prefs->ReadPrefs();
  // The entry is recorded after the preferences were read, so the store in memory does not know of
  // it. Writing the preferences must leave it in place and not put back the settings as they were
  // read.
  ASSERT_TRUE(RecordRecentFile(folder.MakeFile("Books.qsd")));
  ASSERT_TRUE(prefs->WritePrefs());
  prefs->Dispose();
  gGlobalPrefs = nullptr;
  EXPECT_EQ(ReadRecentList().entries.size(), 1u);
}

TEST(MenuTooltips, TheTableGivesTheMainMenuItsHelpTexts) {
  std::string error;
  std::shared_ptr<platform::Menu> bar = BuildMenuBar(kMenuText_mainmenu, &error);
  ASSERT_TRUE(bar) << error;
  // The result is the number of items that were given a tool tip.
  EXPECT_GT(InstallMenuTooltips(bar.get()), 40);
  struct Case {
    int32_t command;
    const char* text;
  } cases[] = {
      {1031, "Arrange windows in an orderly fashion so that all title bars are visible."},
      {1033, "Closes all windows (except the Navigator)."},
      {3, "Opens a document. (Including report, form, and analysis documents)."},
      {1003, "Closes the document. All changes will be saved automatically."},
      {1, "Quits the application. If there is an accounts document open, any changes made to it will be saved "
          "automatically."},
      {3006, "Selects (highlights) all records in the current list (or cells in spreadsheet, or text in field)."},
      {2009, "Posts the selected transactions. Asks you to choose transactions if you have not selected them "
             "already."},
      {13600, "Brings the Navigator window to the front"},
      {1012, "Opens the help file."},
      {21, ""},
      {3018, ""},
      {3019, ""},
  };
  // The table is checked for each command. The item's own tool tip is checked only if the bar
  // contains the command, since FindTagDeep sets menu and item only when it finds one.
  for (const Case& c : cases) {
    EXPECT_EQ(MenuTooltip(c.command), c.text) << c.command;
    platform::Menu* menu = nullptr;
    int16_t item = 0;
    if (bar->FindTagDeep(c.command, &menu, &item)) {
      EXPECT_EQ(menu->Item(item)->toolTip, c.text) << c.command;
    }
  }
  EXPECT_EQ(MenuTooltip(3016), "Speak the selected records");
  // An unknown command gives an empty text, the same as a known command without help.
  EXPECT_EQ(MenuTooltip(99999), "");
}

// The Window menu of the real menu bar, over real windows of the running application.
class WindowMenu : public qs_test::AppTest {
 protected:
  // The settings are removed before the application starts, so it finds none from an earlier test.
  // The form templates and the manual's address are put in place afterwards, before a test opens
  // the manual window.
  void SetUp() override {
    std::error_code ignored;
    std::filesystem::remove_all(std::string(std::getenv("XDG_CONFIG_HOME")) + "/quillstack", ignored);
    AppTest::SetUp();
    gFormTemplateTable = kBuiltInFormTemplates;
    const std::string manual = "https://example.org/manual";
    ASSERT_TRUE(WriteAppDomainText("Services", "manual", &manual));
  }
  // Pairs of text and tag, or nothing at all when the menu is not found.
  std::vector<std::pair<std::string, int32_t>> Listed() {
    std::vector<std::pair<std::string, int32_t>> items;
    platform::Menu* menu = CBartender::FindMacMenu(136);
    for (int16_t i = 1; menu && i <= menu->Count(); ++i)
      items.emplace_back(menu->Item(i)->separator ? "-" : menu->Item(i)->text, menu->Item(i)->tag);
    return items;
  }
};

TEST_F(WindowMenu, ListsVisibleWindowsBelowTheNavigatorItemAndSelectsThem) {
  using Items = std::vector<std::pair<std::string, int32_t>>;
  // The result counts the listed windows and leaves out the three fixed items.
  EXPECT_EQ(BuildWindowMenu(), 0);
  EXPECT_EQ(Listed(), (Items{{"Cascade", 1031}, {"Navigator", 13600}, {"-", 0}}));
  CManualForm* manual = ShowManual();
  ASSERT_NE(manual, nullptr);
  EXPECT_EQ(BuildWindowMenu(), 1);
  EXPECT_EQ(Listed(), (Items{{"Cascade", 1031}, {"Navigator", 13600}, {"-", 0}, {"Manual", 13601}}));
  // Windows are numbered upwards from the Navigator's 13600, so the only one listed has 13601.
  // 13602 belongs to no window and is refused.
  EXPECT_TRUE(SelectListedWindow(13601));
  EXPECT_FALSE(SelectListedWindow(13602));
  // Rebuilt, not appended to; a hidden window is not listed.
  manual->window->Hide();
  EXPECT_EQ(BuildWindowMenu(), 0);
  EXPECT_EQ(Listed().size(), 3u);
  // Hiding only took the window off the list; the form still exists and has to be disposed of
  // here.
  manual->Dispose();
}

TEST_F(WindowMenu, TheApplicationSetsUpTheRecentMenuAndTheToolTips) {
  platform::Menu* file = CBartender::FindMacMenu(2);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Item(file->FindTag(1003))->toolTip, "Closes the document. All changes will be saved automatically.");
  ASSERT_NE(gAppDelegateHooks.populateRecentMenu, nullptr);
  // Calls the hook the application installed at start-up. With the clear item last in menu 138,
  // the hook is shown to fill the real Open Recent menu.
  gAppDelegateHooks.populateRecentMenu();
  platform::Menu* recent = CBartender::FindMacMenu(138);
  ASSERT_NE(recent, nullptr);
  EXPECT_EQ(recent->Item(recent->Count())->text, "Clear Menu");
}

}  // namespace
