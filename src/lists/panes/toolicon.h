// A toolbar tool: an icon button whose click, when the menus enable its command, sends the
// command to the toolbar; a click while the command is disabled beeps.
#pragma once

#include "lists/panes/xiconpane.h"

class CToolIcon : public CXIconPane {
 public:
  void DoClick(const LongPoint& point, CMachineEvent* event) override;

 protected:
  // Whether the menus enable the tool's command now (no menu bar: every command is).
  bool CommandEnabled();
};
