// The Open Recent list and menu, the Window menu's window list and the main menu's tool
// tips. The list is the application domain's "OpenRecentFiles" setting: a JSON array of
// {name, alias, date, path}, alias being base64 of the file's device, inode and path, date
// ISO 8601. It is stored again after every change. A stored value that cannot be read
// counts as an empty list and is never written over: only clearing the menu removes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFileSpec;
namespace platform {
class Menu;
}

struct RecentEntry {
  std::string name;
  std::string alias;  // the bytes, decoded
  int64_t when = 0;   // microseconds since 1970, UTC
  std::string path;   // a file's whole path, or a "quillstack://" address
};

struct RecentList {
  std::vector<RecentEntry> entries;
  bool damaged = false;  // the stored value could not be read; entries is then empty
};

inline constexpr int kRecentLimit = 50;   // entries kept
inline constexpr int kRecentShown = 18;   // entries the menu shows
inline constexpr int32_t kFirstRecentCommand = 71;
inline constexpr int32_t kClearRecentCommand = 89;

// The clock of the entries' dates (microseconds since 1970); tests pin it.
extern int64_t (*gRecentNow)();

RecentList ReadRecentList();
// The stored text of a list.
std::string RecentListText(const std::vector<RecentEntry>& entries);

// The Open Recent menu, looked up each time (the menu bar may be replaced): menu 138.
extern platform::Menu* (*gRecentMenu)();

// The entry limit and the clear item's title (null or empty: none); made once, and until
// then the menu is left alone.
void InitOpenRecentMenu(int limit = kRecentLimit, const char* clearTitle = "Clear Menu");
// Records a document by its path; a file that does not exist is not recorded. False when
// nothing was stored (no such file, a damaged list, the key file unwritable).
bool RecordRecentFile(const std::string& path, const std::string& name = {});
bool SaveRecentDocument(const CFileSpec& spec);
bool RecordRecentURL(const std::string& title, const std::string& url);
// Removes the entry naming the same file (among the first shown). False when none.
bool ClearRecentFile(const std::string& path);
void ClearRecentDocumentsList();

// Rebuilds the menu, by name when byName, else newest first; answers the entries shown.
int PopulateRecentMenu(bool byName);
// Reopens the entry of menu item n (from 1) by its whole path. False when no such item.
bool InvokeRecentMenu(int n);

// The entries the welcome page lists: ordered as the menu, files that are gone dropped.
std::vector<RecentEntry> GetRecentEntries(bool byName);

// The Window menu (136): its item count taken as where the window list begins; the list
// rebuilt below the Navigator item (13600), window n as command 13600 + n, newest first.
// Answers the windows listed.
void InitWindowMenu();
int BuildWindowMenu();
// Brings the window of command 13600 + n to the front; false when there is none.
bool SelectListedWindow(int32_t command);

// Sets the tool tips of the main menu's items from the compiled-in table; answers how
// many items took one.
int InstallMenuTooltips(platform::Menu* bar);
// The help text of a command's tool tip; empty when the table has none.
std::string MenuTooltip(int32_t command);

// How a chosen entry is opened: a file by the application, an address by the Get URL
// handler. Filled by the application; tests record.
struct RecentHooks {
  void (*openDocument)(const std::string& path) = nullptr;
  void (*openURL)(const std::string& url) = nullptr;
};
extern RecentHooks gRecentHooks;

// Fills the copy hook, the delegate's menu hooks and the open hooks with the above.
void InstallRecentMenuHooks();
