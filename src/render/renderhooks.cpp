// What rendering lends the layers below: the font dialog numbers fonts by the caller's font
// registry, the PDF files canvases write name the program's version, and images stored in
// the pictures folders are optimised first.
#include "render/renderhooks.h"

#include "app/document/plugins.h"
#include "app/shell/shellhelpers.h"
#include "foundation/files/imagefiles.h"
#include "foundation/text/pstring.h"
#include "framework/forms/fontdialog.h"
#include "framework/views/canvas.h"
#include "render/email.h"
#include "render/fontregistry.h"
#include "render/imagedata.h"
#include "render/spoolreplay.h"

namespace {

// The dialog shows no name for an index the registry does not hold. No registry: the user
// interface's.
std::string RegistryFontName(CFontRegistry* registry, int16_t index) {
  if (registry == nullptr) registry = GlobalFontRegistry();
  if (index < 1 || index > registry->Count()) return {};
  return registry->FontName(index);
}

int16_t RegistryFontIndex(CFontRegistry* registry, const std::string& name) {
  if (registry == nullptr) registry = GlobalFontRegistry();
  Str255 text;
  StdToP(name, text);
  return registry->GetFontIndex(text);
}

}  // namespace

void InstallRenderHooks() {
  gFontNumberHooks.registryFontName = RegistryFontName;
  gFontNumberHooks.registryFontIndex = RegistryFontIndex;
  gPDFCreator = std::string("Quillstack ") + kVersionNumber;
  InstallSpoolReplayHooks();
  InstallEmailHooks();
  gImageFileHooks.optimiseGraphic = [](Handle data) { OptimiseGraphic(data, nullptr); };
  gImageFileHooks.makePictureFolders = [] { CreateUserPlugInsHierarchy(); };
}
