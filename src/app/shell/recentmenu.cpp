/*
 * Keeps the recently opened files and addresses as one JSON text in the application domain, and
 * fills the Open Recent menu, the Window menu and the menu tool tips. A change reads the stored
 * list, alters it in memory and stores it whole; no copy is cached between calls.
 * PopulateRecentMenu leaves the path of an entry in the item's tool tip and InvokeRecentMenu takes
 * it from there, so the menu must be filled before it is invoked, and InitOpenRecentMenu must come
 * before both. Window commands are positions in a list that is worked out afresh both when the
 * menu is built and when a window is chosen.
 */
#include "app/shell/recentmenu.h"

#include <glib.h>
#include <json-glib/json-glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

#include "app/shell/appcommands.h"
#include "app/shell/appleevents.h"
#include "app/document/copies.h"
#include "app/document/prefs.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/core/appdelegate.h"
#include "framework/core/application.h"
#include "framework/core/bartender.h"
#include "framework/views/desktop.h"
#include "framework/forms/form.h"
#include "framework/views/window.h"
#include "framework/forms/xwindow.h"
#include "framework/core/machineevent.h"
#include "platform/events.h"
#include "platform/menu.h"

extern const char kMenuText_tooltips[];

int64_t (*gRecentNow)() = [] { return int64_t(g_get_real_time()); };
platform::Menu* (*gRecentMenu)() = [] { return CBartender::FindMacMenu(138); };
RecentHooks gRecentHooks;

namespace {

constexpr char kRecentPrefsGroup[] = "Preferences";
constexpr char kKey[] = "OpenRecentFiles";
constexpr char kAddressPrefix[] = "quillstack://";
// The alias of an address: no file behind it.
constexpr char kAddressAlias[] = "QSAL-address";

struct RecentMenuRecord {
  int limit = kRecentLimit;
  std::string clearTitle;
};
// Doubles as the mark that InitOpenRecentMenu has run: while it is null the menu functions do
// nothing, and Record falls back on kRecentLimit.
std::unique_ptr<RecentMenuRecord> gRecord;

bool IsAddress(const std::string& path) {
  return path.find(kAddressPrefix) != std::string::npos;
}

// GLib makes the time from whole seconds, so the microseconds are added as a second step:
// 1,500,000 becomes second 1 plus 500,000 microseconds. A time GLib cannot represent gives an
// empty text.
std::string Iso8601(int64_t when) {
  GDateTime* time = g_date_time_new_from_unix_utc(when / G_USEC_PER_SEC);
  std::string text;
  if (time) {
    GDateTime* exact = g_date_time_add(time, when % G_USEC_PER_SEC);
    gchar* formatted = g_date_time_format_iso8601(exact ? exact : time);
    text = formatted ? formatted : "";
    g_free(formatted);
    if (exact) g_date_time_unref(exact);
    g_date_time_unref(time);
  }
  return text;
}

// The inverse of Iso8601: second 1 with 500,000 microseconds gives 1,500,000. The UTC zone applies
// only to a text that names no zone of its own. On failure the output is left untouched.
bool ParseIso8601(const char* text, int64_t* when) {
  GTimeZone* utc = g_time_zone_new_utc();
  GDateTime* time = g_date_time_new_from_iso8601(text, utc);
  g_time_zone_unref(utc);
  if (!time) return false;
  *when = g_date_time_to_unix(time) * G_USEC_PER_SEC + g_date_time_get_microsecond(time);
  g_date_time_unref(time);
  return true;
}

// The alias of a file: its device and inode, then its path; empty when it does not exist.
std::string MakeAlias(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return {};
  std::string bytes = "QSAL";
  // Both numbers are written as eight bytes, highest byte first, so the path begins at byte 20,
  // after the four-letter tag and sixteen bytes. The fixed width keeps the layout the same on
  // every machine.
  for (uint64_t value : {uint64_t(info.st_dev), uint64_t(info.st_ino)})
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(char((value >> shift) & 0xFF));
  return bytes + path;
}

std::string Base64(const std::string& bytes) {
  // The size is passed explicitly because an alias holds zero bytes, at which a C string would
  // end.
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = text;
  g_free(text);
  return out;
}

// Needed before decoding, since GLib's decoder skips characters it does not know instead of
// reporting them. An equals sign passes in the last two places only: in a text of eight
// characters, at index 6 or 7. An empty text passes.
bool IsBase64(const char* text) {
  size_t length = std::strlen(text);
  if (length % 4 != 0) return false;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    bool padding = c == '=' && i + 2 >= length;
    if (!g_ascii_isalnum(c) && c != '+' && c != '/' && !padding) return false;
  }
  return true;
}

// One member of an entry: present, and a string.
const char* RecentMember(JsonObject* object, const char* name) {
  // The string answered belongs to the parser's tree, so it must be copied before the parser is
  // released. A member of another type, such as a number for the date, counts as missing.
  JsonNode* node = json_object_get_member(object, name);
  if (!node || JSON_NODE_TYPE(node) != JSON_NODE_VALUE || json_node_get_value_type(node) != G_TYPE_STRING)
    return nullptr;
  return json_node_get_string(node);
}

// All or nothing: one bad entry empties the result, so a caller cannot mistake half a list for the
// whole and store it back.
bool ParseList(const std::string& text, std::vector<RecentEntry>* entries) {
  JsonParser* parser = json_parser_new();
  bool good = json_parser_load_from_data(parser, text.data(), gssize(text.size()), nullptr);
  JsonNode* root = good ? json_parser_get_root(parser) : nullptr;
  good = root && JSON_NODE_HOLDS_ARRAY(root);
  if (good) {
    JsonArray* array = json_node_get_array(root);
    for (guint i = 0, n = json_array_get_length(array); good && i < n; ++i) {
      JsonNode* node = json_array_get_element(array, i);
      // Exactly four members are accepted. A fifth one added in RecentListText alone would make
      // the stored list read as damaged.
      if (!JSON_NODE_HOLDS_OBJECT(node) || json_object_get_size(json_node_get_object(node)) != 4) {
        good = false;
        break;
      }
      JsonObject* object = json_node_get_object(node);
      const char* name = RecentMember(object, "name");
      const char* alias = RecentMember(object, "alias");
      const char* date = RecentMember(object, "date");
      const char* path = RecentMember(object, "path");
      RecentEntry entry;
      // The order matters: the null checks come before the calls that read the strings. An empty
      // path is refused, while an empty name is let through.
      good = name && alias && date && path && *path && IsBase64(alias) && ParseIso8601(date, &entry.when);
      if (!good) break;
      gsize length = 0;
      guchar* bytes = g_base64_decode(alias, &length);
      entry.alias.assign(reinterpret_cast<const char*>(bytes), length);
      g_free(bytes);
      entry.name = name;
      entry.path = path;
      entries->push_back(std::move(entry));
    }
  }
  g_object_unref(parser);
  if (!good) entries->clear();
  return good;
}

// An empty list is stored as an empty JSON array, which reads back as a good list; removing the
// setting itself is left to ClearRecentDocumentsList.
bool StoreList(const std::vector<RecentEntry>& entries) {
  const std::string text = RecentListText(entries);
  return WriteAppDomainText(kRecentPrefsGroup, kKey, &text);
}

void SortList(std::vector<RecentEntry>& entries, bool byName) {
  if (byName) {
    std::stable_sort(entries.begin(), entries.end(), [](const RecentEntry& a, const RecentEntry& b) {
      // The filename collation key orders runs of digits by their value, so "file2" comes before
      // "file10". The sort is stable, so names that compare equal keep their stored order.
      gchar* keyA = g_utf8_collate_key_for_filename(a.name.c_str(), -1);
      gchar* keyB = g_utf8_collate_key_for_filename(b.name.c_str(), -1);
      gchar* foldA = g_utf8_casefold(keyA, -1);
      gchar* foldB = g_utf8_casefold(keyB, -1);
      bool less = std::strcmp(foldA, foldB) < 0;
      g_free(keyA), g_free(keyB), g_free(foldA), g_free(foldB);
      return less;
    });
  } else {
    // The comparison must stay strict: with "not older than", two equal dates would each come
    // before the other, which the sort does not allow.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RecentEntry& a, const RecentEntry& b) { return a.when > b.when; });
  }
}

// Adds or refreshes the entry of the path, keeping at most the limit.
bool Record(const std::string& path, const std::string& name, const std::string& alias) {
  RecentList list = ReadRecentList();
  // Storing here would replace the unreadable text with a list of one entry, so the new file is
  // given up instead.
  if (list.damaged) {
    ConsoleOutput("[ERROR] the Open Recent list is damaged and is left as it is; %s not added", path.c_str());
    return false;
  }
  const int64_t now = gRecentNow();
  auto found = std::find_if(list.entries.begin(), list.entries.end(),
                            [&](const RecentEntry& entry) { return entry.path == path; });
  // A known path gets a new date only; its stored name and alias stay, and the name and alias
  // passed in are ignored. The count does not change, so nothing needs trimming.
  if (found != list.entries.end()) {
    found->when = now;
  } else {
    list.entries.push_back({name, alias, now, path});
    const size_t limit = size_t(gRecord ? gRecord->limit : kRecentLimit);
    // Sorting newest first makes the cut drop the oldest. With a limit of 50, the 51st entry
    // brings the size to 51 and the entry with the earliest date goes. Below the limit the stored
    // order is simply the order of adding.
    if (list.entries.size() > limit) {
      SortList(list.entries, false);
      list.entries.resize(limit);
    }
  }
  return StoreList(list.entries);
}

// Device and inode are compared so that two paths leading to one file, through a link for
// instance, match. The text comparison comes first and also covers addresses and files that are
// gone, for which stat fails.
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat infoA, infoB;
  return stat(a.c_str(), &infoA) == 0 && stat(b.c_str(), &infoB) == 0 && infoA.st_dev == infoB.st_dev &&
         infoA.st_ino == infoB.st_ino;
}

// Reads the modifiers of the last event, not the keyboard as it is now.
bool OptionKeyHeld() {
  return (gLastEvent.modifiers & platform::kOptionKeyFlag) != 0;
}

}  // namespace

RecentList ReadRecentList() {
  RecentList list;
  const std::string text = ReadAppDomainText(kRecentPrefsGroup, kKey);
  // An absent setting must not reach ParseList, which would fail on it: the list would count as
  // damaged and Record would refuse the very first entry.
  if (text.empty()) return list;
  list.damaged = !ParseList(text, &list.entries);
  return list;
}

std::string RecentListText(const std::vector<RecentEntry>& entries) {
  JsonBuilder* builder = json_builder_new();
  json_builder_begin_array(builder);
  for (const RecentEntry& entry : entries) {
    json_builder_begin_object(builder);
    json_builder_set_member_name(builder, "name");
    json_builder_add_string_value(builder, entry.name.c_str());
    json_builder_set_member_name(builder, "alias");
    json_builder_add_string_value(builder, Base64(entry.alias).c_str());
    json_builder_set_member_name(builder, "date");
    json_builder_add_string_value(builder, Iso8601(entry.when).c_str());
    json_builder_set_member_name(builder, "path");
    json_builder_add_string_value(builder, entry.path.c_str());
    json_builder_end_object(builder);
  }
  json_builder_end_array(builder);
  // The builder hands over ownership of the root, so it is released separately from the builder.
  JsonNode* root = json_builder_get_root(builder);
  gchar* text = json_to_string(root, FALSE);
  std::string out = text;
  g_free(text);
  json_node_unref(root);
  g_object_unref(builder);
  return out;
}

void InitOpenRecentMenu(int limit, const char* clearTitle) {
  // Later calls change nothing, so the populate hook can call this each time without overriding a
  // limit or title set earlier.
  if (gRecord) return;
  gRecord = std::make_unique<RecentMenuRecord>();
  // At least one, so that trimming in Record cannot empty the list.
  gRecord->limit = std::max(1, limit);
  gRecord->clearTitle = clearTitle ? clearTitle : "";
}

bool RecordRecentFile(const std::string& path, const std::string& name) {
  CFileSpec spec;
  spec.Specify(path.c_str());
  // The path in the form CFileSpec gives is what gets stored, compared with earlier entries and
  // used for the alias.
  const std::string full = spec.GetNativePathString();
  const std::string alias = MakeAlias(full);
  // An empty alias means that stat failed, so a missing file stops here and does not enter the
  // list.
  if (alias.empty()) return false;
  gchar* base = g_path_get_basename(full.c_str());
  const std::string shown = name.empty() ? std::string(base) : name;
  g_free(base);
  return Record(full, shown, alias);
}

bool SaveRecentDocument(const CFileSpec& spec) {
  return RecordRecentFile(const_cast<CFileSpec&>(spec).GetNativePathString());
}

bool RecordRecentURL(const std::string& title, const std::string& url) {
  if (url.empty()) return false;
  // The address takes the place of the path, so opening it again refreshes its date just as for a
  // file. The fixed alias stands where a file would have its device and inode.
  return Record(url, title.empty() ? url : title, kAddressAlias);
}

bool ClearRecentFile(const std::string& path) {
  RecentList list = ReadRecentList();
  if (list.damaged) return false;
  const size_t looked = std::min(list.entries.size(), size_t(kRecentShown));
  for (size_t i = 0; i < looked; ++i) {
    // Removes one entry at most: the function returns right after the erase, which shifts the
    // later entries. The index runs in stored order.
    if (!SameFile(list.entries[i].path, path)) continue;
    list.entries.erase(list.entries.begin() + long(i));
    return StoreList(list.entries);
  }
  return false;
}

void ClearRecentDocumentsList() {
  // Null instead of a text removes the setting, a damaged one included, after which Record can
  // store entries again.
  WriteAppDomainText(kRecentPrefsGroup, kKey, nullptr);
}

int PopulateRecentMenu(bool byName) {
  platform::Menu* menu = gRecord ? gRecentMenu() : nullptr;
  if (!menu) return 0;
  menu->Clear();
  std::vector<RecentEntry> entries = ReadRecentList().entries;
  SortList(entries, byName);
  int shown = 0;
  for (const RecentEntry& entry : entries) {
    if (shown == kRecentShown) break;
    // Entries come first in the emptied menu, so entry 3 is item 3 with command 73. Eighteen
    // entries use commands 71 to 88; a larger kRecentShown would run into kClearRecentCommand, 89.
    int16_t n = menu->Append(entry.name, kFirstRecentCommand + shown);
    platform::MenuItem* item = menu->Item(n);
    item->action = "doCommand:";
    // More than help text: InvokeRecentMenu opens whatever path stands here.
    item->toolTip = entry.path;
    if (IsAddress(entry.path)) {
      item->image = entry.path.find("quillstack://nimbrel/") != std::string::npos ? "qsnimbrel_icon" : "text-html";
    } else {
      struct stat info;
      // A file that is gone stays in the menu, disabled, and takes up one of the shown places.
      item->enabled = stat(entry.path.c_str(), &info) == 0;
    }
    ++shown;
  }
  if (!gRecord->clearTitle.empty()) {
    menu->AppendSeparator();
    int16_t n = menu->Append(gRecord->clearTitle, kClearRecentCommand);
    menu->Item(n)->action = "doCommand:";
  }
  return shown;
}

bool InvokeRecentMenu(int n) {
  platform::Menu* menu = gRecord ? gRecentMenu() : nullptr;
  if (!menu || n < 1 || n > kRecentShown) return false;
  const platform::MenuItem* item = menu->Item(int16_t(n));
  // Item n must carry the command PopulateRecentMenu gave it. With two entries, item 3 is the
  // separator and item 4 has command 89 instead of 74, so both are refused.
  if (!item || item->separator || item->tag != kFirstRecentCommand + n - 1 || item->toolTip.empty()) return false;
  // Copied because refilling the menu while the hook runs would destroy the item that holds the
  // text.
  const std::string path = item->toolTip;
  if (path.rfind(kAddressPrefix, 0) == 0) {
    if (!gRecentHooks.openURL) return false;
    gRecentHooks.openURL(path);
    return true;
  }
  if (!gRecentHooks.openDocument) return false;
  gRecentHooks.openDocument(path);
  return true;
}

std::vector<RecentEntry> GetRecentEntries(bool byName) {
  std::vector<RecentEntry> entries = ReadRecentList().entries;
  SortList(entries, byName);
  std::vector<RecentEntry> kept;
  for (RecentEntry& entry : entries) {
    if (kept.size() == size_t(kRecentShown)) break;
    struct stat info;
    // Missing files are skipped before they count towards the limit, so later entries move up. Of
    // 20 entries with three files gone, 17 are answered, while the menu shows 18 and disables the
    // missing ones among them.
    if (!IsAddress(entry.path) && stat(entry.path.c_str(), &info) != 0) continue;
    kept.push_back(std::move(entry));
  }
  return kept;
}

std::string MenuTooltip(int32_t command) {
  std::istringstream lines(kMenuText_tooltips);
  std::string line;
  while (std::getline(lines, line)) {
    // A table line is a command number, a blank and the text; empty lines and those starting with
    // # are passed over. The first line with the number decides.
    if (line.empty() || line[0] == '#') continue;
    size_t space = line.find(' ');
    if (std::strtol(line.substr(0, space).c_str(), nullptr, 10) != command) continue;
    return space == std::string::npos ? std::string() : line.substr(space + 1);
  }
  return {};
}

int InstallMenuTooltips(platform::Menu* bar) {
  if (!bar) return 0;
  std::istringstream lines(kMenuText_tooltips);
  std::string line;
  int installed = 0;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t space = line.find(' ');
    // A line without text is skipped, so the item keeps the tip it has.
    if (space == std::string::npos) continue;
    platform::Menu* menu = nullptr;
    int16_t item = 0;
    // The search also answers the menu that holds the item, since the position counts within that
    // menu and not within the bar.
    if (!bar->FindTagDeep(int32_t(std::strtol(line.substr(0, space).c_str(), nullptr, 10)), &menu, &item)) continue;
    menu->Item(item)->toolTip = line.substr(space + 1);
    ++installed;
  }
  return installed;
}

void InstallRecentMenuHooks() {
  gCopyHooks.rememberRecent = [](const std::string& path) { RecordRecentFile(path); };
  gAppDelegateHooks.buildWindowMenu = [] { BuildWindowMenu(); };
  gAppDelegateHooks.populateRecentMenu = [] {
    InitOpenRecentMenu();
    PopulateRecentMenu(OptionKeyHeld());
  };
  // Open hooks set beforehand are kept, whereas the copy and delegate hooks above are replaced.
  if (!gRecentHooks.openURL)
    gRecentHooks.openURL = [](const std::string& url) {
      PostAppleEventToSelf(kURLEventClass, kURLEventClass, url);
    };
  if (!gRecentHooks.openDocument)
    gRecentHooks.openDocument = [](const std::string& path) {
      if (!gApplication) return;
      // The spec lives on the stack, so OpenDocument may use the pointer only until it returns.
      CFileSpec spec;
      spec.Specify(path.c_str());
      gApplication->OpenDocument(&spec);
    };
}

// ---- The Window menu ---------------------------------------------------------------------

namespace {

constexpr int16_t kRecentWindowMenu = 136;
// The item position where the window list starts, counted from 1.
int16_t gWindowMenuBase = 0;

// The windows the menu lists, newest first: visible plain windows, not the clipboard, the
// navigator or the welcome page.
std::vector<CWindow*> ListedWindows() {
  std::vector<CWindow*> listed;
  if (!gDesktop || !gDesktop->windows) return listed;
  // Walks from the last window to the first. BuildWindowMenu and SelectListedWindow both number
  // windows by this order, so a change to the filter or the direction acts on both together.
  for (int32_t i = gDesktop->windows->GetNumItems(); i >= 1; --i) {
    auto* window = dynamic_cast<CWindow*>(gDesktop->windows->NthItem(i));
    if (!window || !window->IsVisible() || PToStd(window->title) == "Clipboard") continue;
    auto* xwindow = dynamic_cast<CXWindow*>(window);
    // The kind is checked only for a CXWindow, where 0 and 8 pass; any other CWindow goes on to
    // the form check.
    if (xwindow && xwindow->windowKind != 0 && xwindow->windowKind != 8) continue;
    auto* form = dynamic_cast<CForm*>(window->GetSupervisor());
    if (form && (form->formNumber == 22365 || form->formNumber == 22366)) continue;
    listed.push_back(window);
  }
  return listed;
}

bool HasDocumentIcon(CWindow* window) {
  auto* form = dynamic_cast<CForm*>(window->GetSupervisor());
  if (!form) return false;
  for (int16_t number : {25799, 19252, 32266, 3113, 3201})
    if (form->formNumber == number) return true;
  return false;
}

}  // namespace

void InitWindowMenu() {
  if (platform::Menu* menu = CBartender::FindMacMenu(kRecentWindowMenu)) gWindowMenuBase = menu->Count();
}

int BuildWindowMenu() {
  platform::Menu* menu = CBartender::FindMacMenu(kRecentWindowMenu);
  if (!menu) return 0;
  int16_t navigator = menu->FindTag(kNavigatorCommand);
  // Positions count from 1, so 0 means that the Navigator item was not found, and the menu is left
  // as it is.
  if (navigator == 0) return 0;
  // One place for the separator, then the windows: with the Navigator item at 5, the separator is
  // 6 and the list starts at 7.
  gWindowMenuBase = int16_t(navigator + 2);
  while (menu->Count() > navigator) menu->Remove(menu->Count());
  if (menu->Count() < gWindowMenuBase) menu->AppendSeparator();
  int listed = 0;
  for (CWindow* window : ListedWindows()) {
    ++listed;
    // Continuing that example, the first window is inserted with 6 and the second with 7, the
    // number of items present at that moment, so the windows keep their list order. Their commands
    // are 13601 and 13602.
    const int16_t n = menu->Insert(int16_t(gWindowMenuBase - 1 + listed - 1), PToStd(window->title),
                                   kNavigatorCommand + listed);
    platform::MenuItem* item = menu->Item(n);
    item->action = "doCommand:";
    item->image = HasDocumentIcon(window) ? "x-office-document" : "window";
    item->enabled = !gModal;
  }
  if (gBartender && !gModal) gBartender->EnableCmd(kNavigatorCommand);
  return listed;
}

bool SelectListedWindow(int32_t command) {
  // The list is taken anew, so the menu must have been rebuilt since windows last opened, closed
  // or changed order for the number to mean the same window. Command 13602 gives n = 2, the second
  // entry; 13600 itself gives 0 and is refused.
  const std::vector<CWindow*> listed = ListedWindows();
  const int32_t n = command - kNavigatorCommand;
  if (n < 1 || size_t(n) > listed.size()) return false;
  listed[size_t(n - 1)]->Select();
  return true;
}
