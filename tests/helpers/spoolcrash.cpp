// Writes spooled output over files that already exist and ends itself with SIGKILL part
// way, so that the tests can check what a crash leaves:
//
//   test_helper_spoolcrash pdf <pdf> <pages> <point>
//     records a spool of that many pages and saves it as one PDF over the file; the point
//     is "bytes:n" (killed once the PDF being written beside the file holds n bytes) or
//     "none";
//   test_helper_spoolcrash thumbnail <form document> <point>
//     makes the form document's thumbnail and preview with the quicklook preference on;
//     the point is a step of the document's replacement with its occurrence
//     ("beforerename:1") or "none".
//
// Exits 0 when the output was written, 1 when it was not, 2 for bad arguments.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/document/globals.h"
#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/files/xdatafile.h"
#include "foundation/text/xmlwriter.h"
#include "helpers/killpoint.h"
#include "helpers/replacesteps.h"
#include "render/devices.h"
#include "render/spooldevices.h"
#include "render/spoolfile.h"

// Fontconfig and pango keep their caches for the life of the process, as they should.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libpango\nleak:libharfbuzz\nleak:libglib\nleak:libpoppler\n";
}

namespace {

// A page of bars and a line of text, different on every page.
void DrawPage(MCanvas& canvas, int n) {
  canvas.CanvasCreateFont("DejaVu Sans", 10, 0);
  for (int row = 0; row < 30; ++row) {
    LongRect bar{row * 24, 10, row * 24 + 12, 10 + (row * 37 + n) % 500};
    canvas.FillSolidRect(&bar);
    LongRect line{row * 24 + 12, 10, row * 24 + 24, 560};
    std::string text = "Page " + std::to_string(n) + ", line " + std::to_string(row);
    canvas.WriteText(text.c_str(), int16_t(text.size()), &line, 'L');
  }
}

// Kills the process once a file beside the target whose name begins with "." and the
// target's name holds at least the bytes.
void KillWhenWritten(const std::string& target, long bytes) {
  size_t slash = target.rfind('/');
  std::string folder = target.substr(0, slash), prefix = "." + target.substr(slash + 1);
  std::thread([folder, prefix, bytes] {
    for (;;) {
      if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
          if (std::string(entry->d_name).rfind(prefix, 0) != 0) continue;
          struct stat info {};
          if (stat((folder + "/" + entry->d_name).c_str(), &info) == 0 && info.st_size >= bytes)
            kill(getpid(), SIGKILL);
        }
        closedir(dir);
      }
      usleep(200);
    }
  }).detach();
}

int SavePDF(const std::string& target, int pages, const std::string& point) {
  if (pages < 1) return 2;
  if (point.rfind("bytes:", 0) == 0) {
    KillWhenWritten(target, std::atol(point.c_str() + 6));
  } else if (point != "none") {
    return 2;
  }
  CSpoolFile* spool = MakeSpoolFile(nullptr);
  if (!spool) return 1;
  MCanvas canvas;
  const LongRect paper{-18, -18, 774, 594}, page{0, 0, 756, 576};
  SpoolRecorder recorder(spool, &canvas);
  recorder.Begin(paper, page);
  for (int n = 1; n <= pages; ++n) {
    recorder.OpenPage();
    DrawPage(canvas, n);
    recorder.ClosePage();
  }
  bool written = recorder.End();
  CFileSpec file;
  file.Specify(target.c_str());
  int32_t first = 1;
  written = written && spool->SaveAsPDF(&paper, &page, 1, &file, first, pages);
  spool->ThrowOut();
  spool->Dispose();
  return written ? 0 : 1;
}

qs_test::KillPoint gKill;

// One form of a page: a frame and its title.
class OneForm : public CFormPrinter {
 public:
  bool MoreToPrint() override { return !printed; }
  void Print1Form(LongRect* card) override {
    printed = true;
    MCanvas* canvas = gCurrentOutputDevice;
    canvas->FrameRect(card);
    canvas->CanvasCreateFont("DejaVu Sans", 24, 1);
    LongRect title{card->top + 20, card->left + 20, card->top + 60, card->right - 20};
    canvas->WriteText("INVOICE", 7, &title, 'L');
  }
  bool printed = false;
};

int Thumbnail(const std::string& path, const std::string& point) {
  if (!gKill.Parse(point)) return 2;
  SetReplaceWatcher(
      [](ReplaceStep step, uint32_t) { gKill.Reached(qs_test::ReplaceStepName(step)); });
  gGlobals.app.quicklook = true;
  auto* document = new CXDataFile;
  document->IDataFile();
  CFileSpec spec;
  spec.Specify(path.c_str());
  document->Specify(&spec);
  OneForm form;
  auto* thumbnailer = new CThumbnailer;
  thumbnailer->IXPrinter(&form);
  thumbnailer->cardWidth = 540;
  thumbnailer->cardHeight = 720;
  thumbnailer->DoThumbnail(document);
  bool stored = document->GetObject(MakeFourCC("GRAF"), -1) != nullptr;
  thumbnailer->Dispose();
  document->Dispose();
  return stored ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  gNoGUI = true;  // no progress window: nobody is there to see it
  if (argc == 5 && std::string(argv[1]) == "pdf")
    return SavePDF(argv[2], std::atoi(argv[3]), argv[4]);
  if (argc == 4 && std::string(argv[1]) == "thumbnail") return Thumbnail(argv[2], argv[3]);
  return 2;
}
