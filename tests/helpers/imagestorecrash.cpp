// Stores a transaction's image over an earlier one and ends itself with SIGKILL part way,
// so that the tests can check what a crash leaves:
//
//   test_helper_imagestorecrash <pictures folder> copy|store|product <image file> <point>
//     copies the file in as transaction 7's image, stores its bytes as image data, or
//     copies it in as the image of product "WID/2", with the program's own optimiser; the
//     point is a step of the store with its occurrence ("rename:1") or "none".
//
// Exits 0 when the image was stored, 1 when it was not, 2 for bad arguments.
#include <cstdio>
#include <string>

#include "foundation/files/filespec.h"
#include "foundation/files/imagefiles.h"
#include "foundation/files/magicfolders.h"
#include "helpers/killpoint.h"
#include "platform/memory.h"
#include "render/renderhooks.h"

namespace {
qs_test::KillPoint gKillPoint;
}

int main(int argc, char** argv) {
  if (argc != 5 || !gKillPoint.Parse(argv[4])) return 2;
  const std::string mode = argv[2];
  InstallRenderHooks();
  gTransactionImagesFolderSpec.SpecifyExistingFolder(argv[1]);
  gProductImagesFolderSpec.SpecifyExistingFolder(argv[1]);
  gImageStoreCrashPoint = [](const char* where) { gKillPoint.Reached(where); };
  CFileSpec source;
  source.Specify(argv[3]);
  OSErr error = noErr;
  if (mode == "copy") {
    error = CopyTransactionImageFileForSeq(7, &source);
  } else if (mode == "store") {
    Handle data = ReadFromFileIntoHandle(&source);
    error = CreateTransactionImageFileForSeq(7, data);
    DisposeHandle(data);
  } else if (mode == "product") {
    const unsigned char code[] = "\x05WID/2";
    error = CopyProductImageFileForCode(code, source);
  } else {
    return 2;
  }
  return error == noErr ? 0 : 1;
}
