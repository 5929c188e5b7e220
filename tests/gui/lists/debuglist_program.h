// The real program over the sample company with its Debug menu installed as a user installs
// it (Diagnostics, Enable Repairs…, Repair with Alt held, Install Debug Menu), for the tests
// that open a table's plain list from that menu.
#pragma once

#include <string>

#include "gui/lists/logcolumns_program.h"

namespace qs_program {

// The Debug menu's items: one per table, from Account.
constexpr int kDebugAccountItem = 1;
constexpr int kDebugProductItem = 14;

class DebugListProgram : public LogColumnsProgram {
 protected:
  // A click at a point of the screen, Alt held when asked, waited on until the program has
  // acted on it (a pop-up menu is then up).
  static void ClickScreen(int x, int y, bool alt = false);
  // The program's visible untitled window (an alert), or empty.
  std::string Alert(Program& program);
  // The alert once it is up (within 5 seconds), or empty.
  std::string WaitForAlert(Program& program);
  // File > Diagnostics… from the command line, repairs enabled and the Debug menu installed
  // from Repair's Alt menu; with a prefix, pictures of the Repair menu.
  void InstallDebugMenu(Program& program, const char* shots = nullptr);
  // The program's pop-up or pulled-down menu when one is up, or empty (the program keeps a
  // small unnamed window too).
  std::string MenuUp(Program& program);
  // Debug > the table's item from the navigator's menu bar: the plain list titled `title`,
  // or empty. With a prefix, pictures of the open menu.
  std::string OpenDebugList(Program& program, const std::string& navigator, int item, const char* title,
                            const char* shots = nullptr);
};

}  // namespace qs_program
