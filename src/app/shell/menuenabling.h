// Which of the application's commands the menus offer, and the menu bar dimmed around
// modal forms, alerts and panels. The state is gathered from the session first so that
// each rule reads one plain fact.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mactypes.h"

struct MenuState {
  bool launched = false;        // the open-application or open-document event came
  bool documentOpen = false;
  bool canSetUpNew = false;     // a new document can be set up with the user
  bool documentSaved = false;   // it has a document file of its own
  std::string documentName;
  bool docReadOnly = false;
  bool userReadOnly = false;
  bool unsaved = false;
  bool rollbackPossible = false;
  bool jobCosting = false;      // extended job costing
  bool taxSuppressed = false;
  uint8_t kindFlags = 0;
  bool modal = false;
  bool alertUp = false;
  bool tracking = false;
  bool background = false;
  bool optionKey = false;
  bool speaking = false;
  bool speechChannel = false;
};

// The state now, from the session, the document globals and the framework's flags.
MenuState CurrentMenuState();
// Whether the session journal can go back to an earlier point of the session.
bool RollbackPossible();

// Enables the application's commands and sets their texts for the state.
void UpdateApplicationMenus(const MenuState& state);

// Dims the reports, Window and application menus while a modal form, alert or panel is
// up (entering), and brings them back (leaving); the Edit commands stay for a save panel.
void DimMenusModal(bool entering);

// The file types the Open command offers; analysis documents only while one is open.
std::vector<OSType> OpenPanelTypes(bool documentOpen);
