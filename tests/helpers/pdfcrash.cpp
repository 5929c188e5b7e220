// Writes a PDF of 200 pages over the file at a path through a canvas, and ends itself with
// SIGKILL at the chosen point, so that the tests can check that a run that never finished
// leaves the earlier file where it was.
//
//   test_helper_pdfcrash <pdf> <point>
//
// The point is "page:n" (killed after the n-th page) or "none". Exits 0 when the file was
// written, 1 when it was not, 2 for bad arguments.
#include <string>

#include "foundation/files/filespec.h"
#include "framework/views/canvas.h"
#include "helpers/killpoint.h"

// Fontconfig and pango keep their caches for the life of the process, as they should.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libpango\nleak:libharfbuzz\nleak:libglib\n";
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  qs_test::KillPoint kill;
  if (!kill.Parse(argv[2])) return 2;
  CFileSpec file;
  file.Specify(argv[1]);
  MCanvas canvas;
  LongRect paper{0, 0, 792, 612}, page{18, 18, 774, 594};
  if (!canvas.BeginPDFSpool(&paper, &page, 1, &file)) return 1;
  for (int n = 0; n < 200; ++n) {
    canvas.BeginPage();
    for (int row = 0; row < 40; ++row) {
      LongRect bar{row * 18, 10, row * 18 + 12, 10 + (row * 37 + n) % 500};
      canvas.FillSolidRect(&bar);
    }
    canvas.EndPage();
    kill.Reached("page");
  }
  return canvas.EndSpool() ? 0 : 1;
}
