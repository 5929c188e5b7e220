// Stores a new company logo in a document as the logo window does and saves the document,
// ending itself with SIGKILL at the chosen point, so that the tests can check that the
// reopened document holds the old logo or the new one, whole.
//
//   test_helper_logosavecrash <document> <PNG file> <point>
//
// The point is "stored:1" (the logo stored, not yet saved), a step of the document's
// replacement with its occurrence ("beforerename:1"), or "none" (the document is saved and
// closed). Exits 0 when done, 1 when the document or the file did not open or the store was
// refused, 2 for bad arguments.
#include <signal.h>
#include <unistd.h>

#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/logo.h"
#include "app/document/sessionstate.h"
#include "helpers/killpoint.h"
#include "helpers/replacesteps.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "schema/schema.h"

namespace {

qs_test::KillPoint gLogoKillPoint;

void WatchLogoSave(ReplaceStep step, uint32_t) { gLogoKillPoint.Reached(qs_test::ReplaceStepName(step)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  if (!gLogoKillPoint.Parse(argv[3])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  Handle logo = nullptr;
  bool opened = false;
  if (platform::ReadWholeFile(argv[2], &logo, &opened) != noErr || !logo) return 1;
  if (!StoreLogo(logo, kLogoRasterType, true, true)) return 1;
  DisposeHandle(logo);
  gLogoKillPoint.Reached("stored");
  SetReplaceWatcher(WatchLogoSave);
  if (SaveOpenDocument() != noErr) return 1;
  if (CloseOpenDocument() != noErr) return 1;
  _exit(0);
}
