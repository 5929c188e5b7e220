// Clears the page setups of every document in a custom plug-ins folder and ends itself with
// SIGKILL at a chosen step of a file's replacement, so that the tests can check that every
// document is left as it was or as cleared, whole.
//
//   test_helper_pagesetupcrash <custom plug-ins folder> <point>
//
// The point is a replacement step (chunk, beforeflush, afterflush, beforerename,
// afterrename) with the occurrence to die at: "beforerename:25"; "none" never kills. Exits
// 0 when done, 1 when there is no such folder, 2 for bad arguments.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "foundation/files/xdatafile.h"
#include "helpers/replacesteps.h"
#include "lists/reports/pagesetups.h"

namespace {

std::string gStep;
int gLeft = 0;

void Watch(ReplaceStep step, uint32_t) {
  if (gStep == qs_test::ReplaceStepName(step) && --gLeft == 0) kill(getpid(), SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string point = argv[2];
  if (point != "none") {
    const size_t colon = point.find(':');
    if (colon == std::string::npos) return 2;
    gStep = point.substr(0, colon);
    gLeft = std::atoi(point.c_str() + colon + 1);
  }
  LocateStandardFolders();
  gUserPlugInsFolderSpec.Specify(argv[1]);
  SetReplaceWatcher(Watch);
  return StripCustomPageSetups() ? 0 : 1;
}
