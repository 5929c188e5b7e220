// The state the save and open panels share with the rest of the program. The panels
// themselves are CFileSpec::AskSave and CFileSpec::AskOpen (foundation/filespec.h), run
// through the platform's panels (platform/panels.h); they start in gInitialDir when it is
// set (foundation/magicfolders.h, GotoNamedFolder).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/mactypes.h"

class CFileSpec;

// Set while a save or open panel is up; the idle processing reads it.
extern bool gInSavePanel;

// The program's state while a save, open or print panel is up: gInSavePanel set and the
// menus dimmed, from construction until End or the end of the scope.
class PanelModality {
 public:
  PanelModality();
  ~PanelModality() { End(); }
  PanelModality(const PanelModality&) = delete;
  PanelModality& operator=(const PanelModality&) = delete;
  void End();

 private:
  bool up_ = true;
};

// Takes over the specification of a file chosen in an open panel together with others and
// opens it later from the main loop; the application shell sets it. While it is null such
// files are not opened.
extern void (*gAsyncDocumentOpen)(CFileSpec* spec);

// For an open panel's alsoOffers: whether a file is of one of the types though its name's
// extension is not theirs (its type kept with it, or told by its content).
std::function<bool(const std::string& path)> FilesOfTypes(std::vector<OSType> types);
