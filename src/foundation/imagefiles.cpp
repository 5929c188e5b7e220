// Transaction image files: found by sequence number and extension in the transactions'
// pictures folder.
#include "foundation/imagefiles.h"

#include <string>

#include "foundation/filespec.h"
#include "foundation/magicfolders.h"

namespace {

// Finds a transaction's image by probing one candidate name per extension. Loading reads the first
// hit, while removal repeats the search until nothing is found: with 12.pdf and 12.png, loading
// takes the pdf and removal deletes both.
constexpr const char* kTransactionExtensions[] = {"jpg", "pdf",  "png", "jpeg", "bmp",
                                                  "psd", "tiff", "tif", "gif"};

}  // namespace

bool FindTransactionImageFileForSeq(int32_t sequence, CFileSpec* file) {
  file->SetGood(false);
  if (!gTransactionImagesFolderSpec.Good()) return false;
  for (const char* extension : kTransactionExtensions) {
    const std::string name = std::to_string(sequence) + "." + extension;
    file->Specify(&gTransactionImagesFolderSpec, name.c_str());
    if (file->TestExists(0)) return true;
  }
  // The specification still names the last candidate tried, so it must be marked again.
  file->SetGood(false);
  return false;
}

Handle LoadTransactionImageForSeq(int32_t sequence) {
  CFileSpec file;
  if (!FindTransactionImageFileForSeq(sequence, &file)) return nullptr;
  return ReadFromFileIntoHandle(&file);
}

void RemoveTransactionImageFileForSeq(int32_t sequence) {
  CFileSpec file;
  while (FindTransactionImageFileForSeq(sequence, &file)) {
    // Without this return, a file that cannot be deleted would be found again forever.
    if (file.ThrowOut() != noErr) return;
  }
}
