// The fonts installed for the user, as fontconfig knows them: what the font dialog offers.
// A font is one face, named by its PostScript name and shown by its display name.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct InstalledFont {
  std::string postScriptName;
  std::string displayName;  // the face's full name, e.g. "DejaVu Sans Bold"
};

// One entry per PostScript name (a face installed in several formats counts once), sorted by
// that name with ASCII letter case ignored. Faces with no PostScript name go by their display
// name. Empty when fontconfig cannot be set up.
std::vector<InstalledFont> InstalledFonts();

}  // namespace platform
