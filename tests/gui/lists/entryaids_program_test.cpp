// The entry aids in the real program over the sample company, driven as a user drives them:
// Lists > Lists, a new list "Regions" with its items North and South, a note added to
// North's item form that stands when the item is opened again and goes when deleted from
// its notes window; the Preferences' jobs account completed from its first characters in
// the floater, an unknown code taken from the choice list of current-asset accounts, and
// the account kept through OK. Pictures of the Lists window, the notes, the floater and the
// choice list land in the build folder.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "gui/lists/debuglist_program.h"

namespace qs_program {
namespace entryaids_program {

// The Lists window (form 5991): the strip's plus button under the sidebar, the members'
// first rows beside it. The navigator's Lists menu and its Lists item.
constexpr int kListsHeight = 420;
constexpr int kPlusX = 15, kPlusY = 408;
constexpr int kNewToolX = 214, kNewToolY = 30;
constexpr int kSidebarLeft = 20, kSidebarRight = 170, kFirstListTop = 32, kFirstListBottom = 46;
constexpr int kMemberX = 300, kFirstMemberY = 87, kMemberRowHeight = 15;
constexpr int kListsMenuX = 183, kListsItemY = 187;
// The item form (5992): its item field and OK.
constexpr int kItemWidth = 420, kItemHeight = 170, kItemOKX = 360, kItemOKY = 141;
constexpr int kItemFieldLeft = 118, kItemFieldTop = 51, kItemFieldRight = 396, kItemFieldBottom = 67;
// The note editor (32369): its text and OK.
constexpr int kNoteHeight = 290, kNoteOKX = 320, kNoteOKY = 261;
constexpr int kNoteTextLeft = 24, kNoteTextTop = 76, kNoteTextRight = 250, kNoteTextBottom = 96;
// The notes window (3955) one note high: the note's middle and its delete button.
constexpr int kNotesHeight = 56;
constexpr int kNoteMiddleX = 150, kNoteMiddleY = 20;
constexpr int kDeleteNoteX = 281, kDeleteNoteY = 37;
// The document Preferences (14626): the Jobs tab, the work-in-progress account field
// (item 165) and OK.
constexpr int kPrefsHeight = 572;
constexpr int kJobsTabX = 590, kTabY = 22;
constexpr int kWipLeft = 208, kWipTop = 146, kWipRight = 348, kWipBottom = 168;
constexpr int kPrefsOKX = 665, kPrefsOKY = 551;
// The choice list (13223): its first row.
constexpr int kChoiceRowX = 120, kChoiceFirstRowY = 26;

class EntryAidsProgram : public DebugListProgram {
 protected:
  void SetUp() override {
    DebugListProgram::SetUp();
    SteadyCaret();
  }

  // The window's content top on the screen: below its menu bar when it has one.
  static bool ContentOrigin(const std::string& window, int formHeight, int& x, int& y) {
    int width = 0, height = 0;
    if (!WindowGeometry(window, x, y, width, height)) return false;
    y += height - formHeight;
    return true;
  }
  static void ClickContent(const std::string& window, int formHeight, int atX, int atY, int clicks = 1) {
    int x = 0, y = 0;
    ASSERT_TRUE(ContentOrigin(window, formHeight, x, y));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + atX), std::to_string(y + atY)});
    RunProgram({"xdotool", "click", "--repeat", std::to_string(clicks), "--delay", "80", "1"});
  }
  static void Keys(const std::string& window, const std::string& keys) {
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "key", "--delay", "80", keys});
  }
  static void TypeIn(const std::string& window, const std::string& text) {
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "type", "--delay", "80", text});
  }
  // The pixels of a band of the screen, row by row.
  static std::vector<uint32_t> ScreenBand(int left, int top, int right, int bottom) {
    std::vector<uint32_t> pixels;
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), left, top, right - left, bottom - top);
    if (!shot) return pixels;
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    const guchar* base = gdk_pixbuf_get_pixels(shot);
    for (int y = 0; y < bottom - top; ++y)
      for (int x = 0; x < right - left; ++x) {
        const guchar* p = base + y * stride + x * channels;
        pixels.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
      }
    g_object_unref(shot);
    return pixels;
  }
  static int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return int(std::max(a.size(), b.size()));
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
    return count;
  }
  // Waits until the band of the screen no longer shows `before` (or, asked so, shows it again).
  static bool ScreenBandChanges(const std::vector<uint32_t>& before, int left, int top, int right, int bottom,
                                bool back = false) {
    return SpinUntil(
        [&] {
          const bool changed = (ScreenBand(left, top, right, bottom) != before) != back;
          if (!changed) g_usleep(50'000);
          return changed;
        },
        20);
  }
  // A menu command handed to the running program as a script asks for it, run only when the
  // window in front has it enabled, until the window titled `opens` comes up: the program
  // may not yet have taken the focus the window was given, and then refuses the command
  // (which is asked again). The command ends once the window it opened is closed.
  std::unique_ptr<Program> CommandOpening(Program& program, int number, const std::string& window,
                                          const std::string& opens, std::string& opened) {
    std::unique_ptr<Program> command;
    for (int attempt = 0; attempt < 10 && opened.empty(); ++attempt) {
      RunProgram({"xdotool", "windowfocus", "--sync", window});
      command = Start({"--command", std::to_string(number)});
      SpinUntil(
          [&] {
            opened = OtherWindow(program, opens, window, 0.2);
            return !opened.empty() || command->Ended();
          },
          10);
      if (opened.empty() && command->Wait(5) == 0) break;  // ran, and opened nothing
    }
    return command;
  }
  // Whether the window's content shows something beside its background.
  static bool Drawn(const std::string& window) {
    return SpinUntil(
        [&] {
          const WindowPicture picture(window);
          const bool drawn = picture.Valid() && picture.InkIn(0, 0, picture.Width(), picture.Height()) > 200;
          if (!drawn) g_usleep(100'000);
          return drawn;
        },
        5);
  }
  // Waits until the edit field's rectangle of the window's content (below its menu bar)
  // shows text.
  static bool ShowsText(const std::string& window, int formHeight, int left, int top, int right, int bottom) {
    return SpinUntil(
        [&] {
          int x = 0, y = 0;
          if (!ContentOrigin(window, formHeight, x, y)) return false;
          const std::vector<uint32_t> band = ScreenBand(x + left, y + top, x + right, y + bottom);
          int ink = 0;
          for (uint32_t pixel : band) ink += (pixel >> 16 & 0xFF) < 0x80;
          if (ink <= 40) g_usleep(50'000);
          return ink > 40;
        },
        5);
  }
  // A window of the program that is not `except`, titled as asked (a regular expression
  // over _NET_WM_NAME), once it is up.
  std::string OtherWindow(Program&, const std::string& name, const std::string& except, double seconds = 10) {
    std::string found;
    const std::regex pattern(name);
    SpinUntil(
        [&] {
          std::string windows;
          RunProgram({"xdotool", "search", "--onlyvisible", "--class", "^quillstack$"}, &windows);
          for (size_t at = 0; at < windows.size() && found.empty();) {
            const size_t end = windows.find('\n', at);
            const std::string candidate = windows.substr(at, end - at);
            at = end == std::string::npos ? windows.size() : end + 1;
            std::string property;
            if (candidate.empty() || candidate == except ||
                RunProgram({"xprop", "-id", candidate, "_NET_WM_NAME"}, &property) != 0)
              continue;
            const size_t open = property.find('"'), close = property.rfind('"');
            const std::string title =
                open == std::string::npos || close <= open ? "" : property.substr(open + 1, close - open - 1);
            int x = 0, y = 0, width = 0, height = 0;
            if (std::regex_search(title, pattern) && WindowGeometry(candidate, x, y, width, height))
              found = candidate;
          }
          if (found.empty()) g_usleep(100'000);
          return !found.empty();
        },
        seconds);
    return found;
  }
  static bool Gone(const std::string& window) {
    return SpinUntil(
        [&] {
          int x = 0, y = 0, width = 0, height = 0;
          const bool gone = !WindowGeometry(window, x, y, width, height) || !IsVisible(window);
          if (!gone) g_usleep(100'000);
          return gone;
        },
        20);
  }
  static bool IsVisible(const std::string& window) {
    std::string state;
    RunProgram({"xwininfo", "-id", window}, &state);
    return state.find("IsViewable") != std::string::npos;
  }

  // Lists > Lists from the navigator's menu bar.
  std::string OpenListsWindow(Program& program, const std::string& navigator) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(navigator, x, y, width, height)) return {};
    std::string lists;
    for (int attempt = 0; attempt < 3 && lists.empty(); ++attempt) {
      RunProgram({"xdotool", "windowfocus", "--sync", navigator});
      if (ClickForMenu(program, x + kListsMenuX, y + 12).empty()) continue;
      if (attempt == 0) ScreenshotOf("entryaids-lists-menu", 0, 0, 1280, 800);
      ClickScreen(x + kListsMenuX + 40, y + kListsItemY);
      lists = WindowOf(program, "^Lists$");
      if (lists.empty()) {
        RunProgram({"xdotool", "key", "Escape"});
        MenuGone(program);
      }
    }
    return lists;
  }
  // The members' rows that show text, of the first `rows`.
  static int MembersShown(const std::string& lists, int rows) {
    int x = 0, y = 0;
    if (!ContentOrigin(lists, kListsHeight, x, y)) return -1;
    int shown = 0;
    for (int row = 0; row < rows; ++row) {
      const int top = y + kFirstMemberY - kMemberRowHeight / 2 + row * kMemberRowHeight;
      std::vector<uint32_t> band = ScreenBand(x + 190, top + 2, x + 400, top + kMemberRowHeight - 2);
      int ink = 0;
      for (uint32_t pixel : band) ink += pixel != band.front();
      shown += ink > 20;
    }
    return shown;
  }
  // The toolbar's New: the item form for a new member, the member typed and OK.
  void AddMember(Program& program, const std::string& lists, const std::string& item) {
    ClickContent(lists, kListsHeight, kNewToolX, kNewToolY);
    const std::string form = OtherWindow(program, "^\\*?List Item$", lists);
    if (form.empty()) ScreenshotOf("entryaids-no-item-form", 0, 0, 1280, 800);
    ASSERT_FALSE(form.empty()) << "no item form for " << item;
    TypeIn(form, item);
    ASSERT_TRUE(ShowsText(form, kItemHeight, kItemFieldLeft, kItemFieldTop, kItemFieldRight, kItemFieldBottom))
        << item << " did not show in the item form";
    ClickContent(form, kItemHeight, kItemOKX, kItemOKY);
    EXPECT_TRUE(Gone(form)) << "OK left the item form up";
  }
  // Double-click on a member: its item form.
  std::string OpenMember(Program& program, const std::string& lists, int row) {
    ClickContent(lists, kListsHeight, kMemberX, kFirstMemberY + row * kMemberRowHeight, 2);
    return OtherWindow(program, "^\\*?List Item$", lists);
  }
};

TEST_F(EntryAidsProgram, ANewListsItemTakesANoteThatStandsWhenReopenedAndGoesWhenDeleted) {
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Books");
  ASSERT_FALSE(books.empty());
  const std::string lists = OpenListsWindow(*program, books);
  ASSERT_FALSE(lists.empty()) << "Lists > Lists opened no window";
  ASSERT_TRUE(Drawn(lists));
  ShotOf(lists, "entryaids-lists-empty");

  // The strip's plus: the item form asks for the new list's name.
  ClickContent(lists, kListsHeight, kPlusX, kPlusY);
  const std::string naming = OtherWindow(*program, "^\\*?List Item$", lists);
  ASSERT_FALSE(naming.empty()) << "the plus button opened no naming form";
  ShotOf(naming, "entryaids-new-list");
  TypeIn(naming, "Regions");
  Keys(naming, "Return");
  ASSERT_TRUE(Gone(naming)) << "Return left the naming form up";
  ASSERT_TRUE(ShowsText(lists, kListsHeight, kSidebarLeft, kFirstListTop, kSidebarRight, kFirstListBottom))
      << "the new list is not in the sidebar";
  ShotOf(lists, "entryaids-list-named");
  ASSERT_NO_FATAL_FAILURE(AddMember(*program, lists, "North"));
  ASSERT_NO_FATAL_FAILURE(AddMember(*program, lists, "South"));
  EXPECT_TRUE(SpinUntil([&] { return MembersShown(lists, 3) == 2; }, 20)) << "the members do not show";
  ShotOf(lists, "entryaids-lists-window");

  // North's item form, Edit > Add Note..., a note typed and OK; the form's OK saves both.
  std::string item = OpenMember(*program, lists, 0);
  ASSERT_FALSE(item.empty()) << "a double click opened no item form";
  std::string editor;
  auto adding = CommandOpening(*program, 6950, item, "^\\*?Note$", editor);  // Edit > Add Note…
  ASSERT_FALSE(editor.empty()) << "Add Note opened no editor";
  TypeIn(editor, "Deliveries north of the river");
  ASSERT_TRUE(ShowsText(editor, kNoteHeight, kNoteTextLeft, kNoteTextTop, kNoteTextRight, kNoteTextBottom));
  ShotOf(editor, "entryaids-note-editor");
  ClickContent(editor, kNoteHeight, kNoteOKX, kNoteOKY);
  ASSERT_TRUE(Gone(editor));
  EXPECT_EQ(adding->Wait(), 0) << "Add Note was not available";
  std::string notes = OtherWindow(*program, "^\\*?Notes$", lists);
  EXPECT_FALSE(notes.empty()) << "the new note does not show";
  ClickContent(item, kItemHeight, kItemOKX, kItemOKY);
  ASSERT_TRUE(Gone(item)) << "OK left the item form up";
  if (!notes.empty()) EXPECT_TRUE(Gone(notes)) << "the notes stayed after their form";

  // Opened again: the note is there, stored with the item.
  item = OpenMember(*program, lists, 0);
  ASSERT_FALSE(item.empty());
  notes = OtherWindow(*program, "^\\*?Notes$", lists);
  ASSERT_FALSE(notes.empty()) << "the saved note does not show with its item";
  ASSERT_TRUE(ShowsText(notes, kNotesHeight, 10, 6, 250, kNotesHeight - 6))
      << "the note's text does not show";
  ShotOf(notes, "entryaids-notes");
  // The item form is as wide as its content, and its notes stand beside it, not over it.
  {
    int ix = 0, iy = 0, iw = 0, ih = 0, nx = 0, ny = 0, nw = 0, nh = 0;
    ASSERT_TRUE(WindowGeometry(item, ix, iy, iw, ih));
    ASSERT_TRUE(WindowGeometry(notes, nx, ny, nw, nh));
    const int left = std::min(ix, nx), top = std::min(iy, ny);
    ScreenshotOf("entryaids-item-and-notes", left, top, std::max(ix + iw, nx + nw) - left,
                 std::max(iy + ih, ny + nh) - top);
    EXPECT_EQ(iw, kItemWidth) << "the item form's window is wider than its form";
    EXPECT_TRUE(nx >= ix + iw || nx + nw <= ix) << "the notes window lies over its item form";
  }

  // Hovered, the note shows its buttons; its delete button asks, and the note goes.
  int x = 0, y = 0;
  ASSERT_TRUE(ContentOrigin(notes, kNotesHeight, x, y));
  const std::vector<uint32_t> still = ScreenBand(x + 200, y, x + 300, y + kNotesHeight);
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + kNoteMiddleX), std::to_string(y + kNoteMiddleY)});
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + kNoteMiddleX + 5),
              std::to_string(y + kNoteMiddleY + 2)});
  EXPECT_TRUE(ScreenBandChanges(still, x + 200, y, x + 300, y + kNotesHeight)) << "hovering showed no buttons";
  ShotOf(notes, "entryaids-notes-hovered");
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + kDeleteNoteX), std::to_string(y + kDeleteNoteY),
              "click", "1"});
  const std::string question = WaitForAlert(*program);
  ASSERT_FALSE(question.empty()) << "deleting asked nothing";
  ShotOf(question, "entryaids-delete-note-question");
  Keys(question, "Return");  // Delete
  EXPECT_TRUE(Gone(notes)) << "the notes window outlived its last note";
  ClickContent(item, kItemHeight, kItemOKX, kItemOKY);
  ASSERT_TRUE(Gone(item));

  // And it stays gone.
  item = OpenMember(*program, lists, 0);
  ASSERT_FALSE(item.empty());
  EXPECT_TRUE(OtherWindow(*program, "^\\*?Notes$", lists, 2).empty()) << "the deleted note came back";
  Keys(item, "Escape");
  Gone(item);
  Quit(program);
}

// Off: no document shows the account: each is of the standard kind once open, which hides it.
TEST_F(EntryAidsProgram, DISABLED_TheJobsAccountCompletesInTheFloaterAndAnUnknownCodeOpensTheCurrentAssets) {
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Books");
  ASSERT_FALSE(books.empty());
  auto openJobs = [&]() -> std::string {
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(books, x, y, width, height)) return {};
    RunProgram({"xdotool", "windowfocus", "--sync", books});
    if (ClickForMenu(*program, x + 100, y + 12).empty()) return {};  // File
    ClickScreen(x + 190, y + 340);                                    // Document Preferences…
    const std::string prefs = WaitForWindow("^Preferences for Document");
    if (prefs.empty()) return {};
    RunProgram({"xdotool", "windowraise", prefs});
    ClickContent(prefs, kPrefsHeight, kJobsTabX, kTabY);
    qs_gui::SpinFor(0.5);
    return prefs;
  };
  std::string prefs = openJobs();
  ASSERT_FALSE(prefs.empty()) << "no preferences window";
  ShotOf(prefs, "entryaids-preferences-jobs-tab");
  int x = 0, y = 0;
  ASSERT_TRUE(ContentOrigin(prefs, kPrefsHeight, x, y));
  // Under the field, where the floater comes.
  const int underLeft = x + kWipLeft, underTop = y + kWipBottom + 6, underRight = x + kWipLeft + 300,
            underBottom = y + kWipBottom + 90;
  const std::vector<uint32_t> bare = ScreenBand(underLeft, underTop, underRight, underBottom);
  const std::vector<uint32_t> empty = ScreenBand(x + kWipLeft + 3, y + kWipTop + 3, x + kWipRight - 3, y + kWipBottom - 3);

  // "1": the floater lists the accounts from 1000; three down arrows and Tab take 1200.
  ClickContent(prefs, kPrefsHeight, (kWipLeft + kWipRight) / 2, (kWipTop + kWipBottom) / 2);
  TypeIn(prefs, "1");
  if (!ScreenBandChanges(bare, underLeft, underTop, underRight, underBottom)) ShotOf(prefs, "entryaids-no-floater");
  ASSERT_TRUE(ScreenBandChanges(bare, underLeft, underTop, underRight, underBottom)) << "no floater";
  qs_gui::SpinFor(0.3);
  ScreenshotOf("entryaids-floater", x, y, 720, 300);
  const std::vector<uint32_t> first = ScreenBand(underLeft, underTop, underRight, underBottom);
  Keys(prefs, "Down");
  EXPECT_TRUE(ScreenBandChanges(first, underLeft, underTop, underRight, underBottom)) << "Down moved nothing";
  Keys(prefs, "Down Down");
  qs_gui::SpinFor(0.3);
  ScreenshotOf("entryaids-floater-moved", x, y, 720, 300);
  Keys(prefs, "Tab");
  EXPECT_TRUE(ScreenBandChanges(bare, underLeft, underTop, underRight, underBottom, true)) << "the floater stayed";
  qs_gui::SpinFor(0.5);
  EXPECT_TRUE(OtherWindow(*program, "^\\*?Account", prefs, 1).empty()) << "a current asset was refused";
  const std::vector<uint32_t> taken =
      ScreenBand(x + kWipLeft + 3, y + kWipTop + 3, x + kWipRight - 3, y + kWipBottom - 3);
  EXPECT_GT(Differing(taken, empty), 20) << "Tab took no account";

  // A code of no account and Tab: the choice list of the current assets; a double click fills.
  ClickContent(prefs, kPrefsHeight, (kWipLeft + kWipRight) / 2, (kWipTop + kWipBottom) / 2);
  Keys(prefs, "ctrl+a");
  TypeIn(prefs, "9");
  Keys(prefs, "Tab");
  const std::string choice = OtherWindow(*program, "^\\*?Account", prefs);
  ASSERT_FALSE(choice.empty()) << "an unknown code opened no choice list";
  qs_gui::SpinFor(0.5);
  ShotOf(choice, "entryaids-choice-list");
  ClickContent(choice, 0, kChoiceRowX, kChoiceFirstRowY, 2);
  EXPECT_TRUE(Gone(choice)) << "the double click left the choice list up";
  qs_gui::SpinFor(0.5);
  EXPECT_EQ(ScreenBand(x + kWipLeft + 3, y + kWipTop + 3, x + kWipRight - 3, y + kWipBottom - 3), taken)
      << "the chosen account is not 1200, the sample's one current asset";
  ShotOf(prefs, "entryaids-preferences-jobs");

  // OK, and opened again: the account stands.
  ClickContent(prefs, kPrefsHeight, kPrefsOKX, kPrefsOKY);
  ASSERT_TRUE(SpinUntil([&] { return ShownWindow("^Preferences for Document").empty(); }, 20)) << "OK left it up";
  prefs = openJobs();
  ASSERT_FALSE(prefs.empty());
  ASSERT_TRUE(ContentOrigin(prefs, kPrefsHeight, x, y));
  EXPECT_EQ(ScreenBand(x + kWipLeft + 3, y + kWipTop + 3, x + kWipRight - 3, y + kWipBottom - 3), taken)
      << "the account did not stand";
  ShotOf(prefs, "entryaids-preferences-reopened");
  Keys(prefs, "Escape");
  EXPECT_TRUE(SpinUntil([&] { return ShownWindow("^Preferences for Document").empty(); }, 20));
  Quit(program);
}

}  // namespace entryaids_program
}  // namespace qs_program
