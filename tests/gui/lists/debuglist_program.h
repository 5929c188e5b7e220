// The real program over the sample company with its Debug menu installed as a user installs
// it (Diagnostics, Enable Repairs…, Repair with Alt held, Install Debug Menu), for the tests
// that open a table's plain list from that menu.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/lists/logcolumns_program.h"

namespace qs_program {

// The Debug menu's items: one per table, from Account.
constexpr int kDebugAccountItem = 1;
constexpr int kDebugProductItem = 14;

class DebugListProgram : public LogColumnsProgram {
 protected:
  // The height above which a window of the program is a menu: the menus of the menu bar.
  static constexpr int kMenuLeastHeight = 100;
  // A click at a point of the screen, Alt held when asked.
  static void ClickScreen(int x, int y, bool alt = false);
  // A click of the button that opens a pop-up, pulled-down or contextual menu (Alt held
  // when asked, until the menu is up): the menu, or empty when none came up. A loaded
  // machine may be slow to show it, and an item or button stays dim for a moment after a
  // modal window closes, so a click that opened nothing is made again. A pop-up of a few
  // items is looked for with a smaller least height.
  std::string ClickForMenu(Program& program, int x, int y, bool alt = false, int button = 1,
                           int leastHeight = kMenuLeastHeight);
  // The program's visible untitled window (an alert), or empty.
  std::string Alert(Program& program);
  // The alert once it is up, or empty.
  std::string WaitForAlert(Program& program);
  // Whether the instance's windows of that name are all gone, in the time a loaded machine
  // may take.
  bool Gone(Program& program, const std::string& name);
  // File > Diagnostics… from the command line, repairs enabled and the Debug menu installed
  // from Repair's Alt menu; with a prefix, pictures of the Repair menu.
  void InstallDebugMenu(Program& program, const char* shots = nullptr);
  // The arrow keys moved through the menu that is up, each waited on until it lights another
  // item, then Return: whether every move lit one.
  static bool ChooseInMenu(const std::string& menu, const std::vector<std::string>& moves);
  // A sample of the pixels of a menu on the screen, to see an item lit.
  static std::vector<uint32_t> MenuPixels(const std::string& menu);
  // The program's pop-up or pulled-down menu when one is up, or empty (the program keeps a
  // small unnamed window too).
  std::string MenuUp(Program& program, int leastHeight = kMenuLeastHeight);
  // Whether no menu of the program is up, or none is once a loaded machine has taken it down.
  bool MenuGone(Program& program, int leastHeight = kMenuLeastHeight);
  // Debug > the table's item from the navigator's menu bar: the plain list titled `title`,
  // or empty. With a prefix, pictures of the open menu.
  std::string OpenDebugList(Program& program, const std::string& navigator, int item, const char* title,
                            const char* shots = nullptr);

  // The navigator's title, as a pattern: the document's name.
  std::string navigatorTitle_ = "^Books";
};

}  // namespace qs_program
