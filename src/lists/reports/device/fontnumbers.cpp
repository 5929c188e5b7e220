// Font family numbers through the font dialog's own numbering, with the fallbacks documents
// made elsewhere need: a stored number or name this computer does not know still lands on a
// font the canvas draws.
#include "lists/reports/device/fontnumbers.h"

#include "foundation/core/log.h"
#include "foundation/files/filekinds.h"
#include "framework/forms/fontdialog.h"
#include "render/fontregistry.h"

namespace {

constexpr char kLastResortFamily[] = "Lucida Grande";

// Whether the name is one the numbering knows as a family (the system font, a classic family
// or an installed family).
bool KnownFamily(const std::string& name) {
  const std::string back = OwnFamilyName(OwnFamilyNumber(name));
  return !back.empty() && strcmp_nocase(back.c_str(), name.c_str());
}

}  // namespace

std::string ReportFamilyName(int16_t number) {
  std::string name = OwnFamilyName(number);
  if (!name.empty()) return name;
  ConsoleOutput("[ERROR] ATSFontFamilyGetQuickDrawName and ATSFontFamilyGetName both failed! ");
  return kLastResortFamily;
}

int16_t ReportFamilyNumber(const std::string& name) {
  if (KnownFamily(name)) return OwnFamilyNumber(name);
  ConsoleOutput("[ERROR] %s ", ("ATSFontFamilyFindFromQuickDrawName failed for " + name).c_str());
  // A face's full or PostScript name leads to its family.
  if (std::string family = SystemFamilyForName(name); !family.empty() && KnownFamily(family))
    return OwnFamilyNumber(family);
  ConsoleOutput("[ERROR] %s ", ("ATSFontFamilyFindFromName failed for " + name).c_str());
  return OwnFamilyNumber(kLastResortFamily);
}

void InstallFontNumberHooks() {
  gFontNumberHooks.familyName = ReportFamilyName;
  gFontNumberHooks.familyNumber = ReportFamilyNumber;
}
