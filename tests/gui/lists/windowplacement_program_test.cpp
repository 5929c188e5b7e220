// Where the real program over the sample company puts its windows: list windows opened one
// after another each open a step down and right of the last, Window > Cascade steps them
// all from the screen's top left, and File > New with the document open closes it first.
// Pictures of the screen land in the build folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/lists/logcolumns_program.h"

namespace qs_program {
namespace windowplacement_program {

constexpr int kStep = 20;

struct Place {
  int x = 0, y = 0;
};

class WindowPlacementProgram : public LogColumnsProgram {
 protected:
  static Place PlaceOf(const std::string& window) {
    Place place;
    int width = 0, height = 0;
    EXPECT_TRUE(WindowGeometry(window, place.x, place.y, width, height)) << window;
    return place;
  }
};

TEST_F(WindowPlacementProgram, ListWindowsOpenStaggeredAndCascadeStepsThemFromTheTopLeft) {
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Books");
  ASSERT_FALSE(books.empty());

  struct List {
    int command;
    const char* title;
  };
  const List lists[] = {{12503, "^Accounts$"}, {12521, "^Jobs$"}, {2007, "^Transactions for "}};
  std::vector<std::string> windows;
  std::vector<Place> places;
  for (const List& list : lists) {
    const std::string window = Command(*program, list.command, windows.empty() ? books : windows.back(), list.title);
    ASSERT_FALSE(window.empty()) << list.title << " did not open";
    qs_gui::SpinFor(0.5);
    windows.push_back(window);
    places.push_back(PlaceOf(window));
  }
  ScreenshotOf("windows-staggered", 0, 0, 1280, 800);
  for (size_t i = 1; i < places.size(); ++i) {
    SCOPED_TRACE(lists[i].title);
    EXPECT_EQ(places[i].x - places[i - 1].x, kStep);
    EXPECT_EQ(places[i].y - places[i - 1].y, kStep);
  }

  // The lists moved anywhere, then Window > Cascade: the navigator and the lists, in the
  // order they came, a step apart from the top left.
  for (size_t i = 0; i < windows.size(); ++i)
    RunProgram({"xdotool", "windowmove", "--sync", windows[i], std::to_string(400 - 150 * int(i)), "300"});
  qs_gui::SpinFor(0.5);
  Command(*program, 1031, windows.back(), "");
  qs_gui::SpinFor(1.0);
  ScreenshotOf("windows-cascaded", 0, 0, 1280, 800);
  const Place navigator = PlaceOf(books);
  EXPECT_LT(navigator.x, kStep);
  EXPECT_LT(navigator.y, 2 * kStep);
  Place previous = navigator;
  for (size_t i = 0; i < windows.size(); ++i) {
    SCOPED_TRACE(lists[i].title);
    const Place now = PlaceOf(windows[i]);
    EXPECT_EQ(now.x - previous.x, kStep);
    EXPECT_EQ(now.y - previous.y, kStep);
    previous = now;
  }
  Quit(program);
}

TEST_F(WindowPlacementProgram, NewWithADocumentOpenClosesItFirst) {
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Books");
  ASSERT_FALSE(books.empty());
  Command(*program, 2, books, "");
  // The document closes (its windows with it), then the panel for the new one comes up.
  EXPECT_TRUE(SpinUntil([&] { return Contains(LogFile(), "closed document"); }, kLoadedSeconds)) << LogText();
  EXPECT_TRUE(Closes(*program, "^Books"));
  const std::string panel = WindowOf(*program, "^(Create a new document|Save.*)$", 30);
  ASSERT_FALSE(panel.empty()) << "no panel for the new document";
  qs_gui::SpinFor(0.5);
  ScreenshotOf("new-with-document-open", 0, 0, 1280, 800);
  // Cancelled: the welcome window, as after File > Close.
  Key(panel, "Escape");
  EXPECT_FALSE(WindowOf(*program, "^Quillstack$", 30).empty());
  qs_gui::SpinFor(0.5);
  ScreenshotOf("new-cancelled", 0, 0, 1280, 800);
  Quit(program);
}

}  // namespace windowplacement_program
}  // namespace qs_program
