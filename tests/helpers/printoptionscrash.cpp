// Writes a print options record or a page-format record into a settings blob file and ends
// itself with SIGKILL at a chosen step of the file's replacement, so that the tests can check
// that the file is left whole, as it was or as written.
//
//   test_helper_printoptionscrash <blob file> options|format <point>
//
// "options" writes print options 204 (with their page format), "format" page-format record
// 205. The point is a replacement step (chunk, beforeflush, afterflush, beforerename,
// afterrename) with the occurrence to die at: "beforerename:1"; "none" never kills. Exits 0
// when done, 2 for bad arguments.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "foundation/files/filespec.h"
#include "foundation/files/xdatafile.h"
#include "foundation/text/pstring.h"
#include "helpers/replacesteps.h"
#include "lists/reports/device/pageformatrec.h"
#include "lists/reports/device/printoptions.h"
#include "platform/printing.h"

namespace {

std::string gStep;
int gLeft = 0;

void Watch(ReplaceStep step, uint32_t) {
  if (gStep == qs_test::ReplaceStepName(step) && --gLeft == 0) kill(getpid(), SIGKILL);
}

platform::PageFormat NewFormat() {
  platform::PageFormat format;
  format.paperName = "iso_a4";
  format.paperWidth = 595;
  format.paperHeight = 842;
  format.landscape = true;
  return format;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string what = argv[2], point = argv[3];
  if (point != "none") {
    const size_t colon = point.find(':');
    if (colon == std::string::npos) return 2;
    gStep = point.substr(0, colon);
    gLeft = std::atoi(point.c_str() + colon + 1);
  }
  CFileSpec spec;
  spec.Specify(argv[1]);
  auto* file = new CXDataFile;
  file->IDataFile();
  file->Specify(&spec);
  SetReplaceWatcher(Watch);
  const platform::PageFormat format = NewFormat();
  if (what == "options") {
    CPrintOptions options;
    options.destination = 11;
    StdToP("new subject", options.message);
    options.pageFormat = new OpaquePMPageFormat(format);
    options.margins = LongRect{30, 30, 30, 30};
    options.Write(file, 204);
  } else if (what == "format") {
    SetPREC(205, file, &format, LongRect{30, 30, 30, 30});
  } else {
    return 2;
  }
  file->Dispose();
  return 0;
}
