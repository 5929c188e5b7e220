// Puts a working copy over a document and ends itself with SIGKILL at a chosen point of the
// replacement, so that the data-file tests can check what a crash there leaves behind.
//
//   test_helper_killwrite <document> <working copy> open|closed <point> [bytes]
//
// "open" copies the open working copy beside the document and renames the copy over it;
// "closed" renames the working copy itself. The point is one of none, chunk (once at least
// bytes are copied), beforeflush, afterflush, beforerename, afterrename. Exits 0 when the
// replacement succeeded, 1 when it failed, 2 for bad arguments.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "foundation/files/filespec.h"
#include "foundation/files/xdatafile.h"

namespace {

const char* gPoint = "none";
uint32_t gBytes = 0;

bool Matches(ReplaceStep step, uint32_t bytes) {
  switch (step) {
    case ReplaceStep::kChunkWritten:
      return std::strcmp(gPoint, "chunk") == 0 && bytes >= gBytes;
    case ReplaceStep::kBeforeFlush:
      return std::strcmp(gPoint, "beforeflush") == 0;
    case ReplaceStep::kAfterFlush:
      return std::strcmp(gPoint, "afterflush") == 0;
    case ReplaceStep::kBeforeRename:
      return std::strcmp(gPoint, "beforerename") == 0;
    case ReplaceStep::kAfterRename:
      return std::strcmp(gPoint, "afterrename") == 0;
  }
  return false;
}

void Watch(ReplaceStep step, uint32_t bytes) {
  if (Matches(step, bytes)) kill(getpid(), SIGKILL);
}

CXDataFile* FileAt(const char* path) {
  CFileSpec spec;
  spec.Specify(path);
  auto* file = new CXDataFile;
  file->IDataFile();
  file->Specify(&spec);
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  bool open = std::strcmp(argv[3], "open") == 0;
  gPoint = argv[4];
  if (argc > 5) gBytes = uint32_t(std::strtoul(argv[5], nullptr, 10));
  SetReplaceWatcher(Watch);

  CXDataFile* document = FileAt(argv[1]);
  CXDataFile* working = FileAt(argv[2]);
  if (open && working->Open(fsRdPerm) != noErr) return 1;
  OSErr error = CopyTempToOrigAndDelete(document, working);
  working->Dispose();
  document->Dispose();
  return error == noErr ? 0 : 1;
}
