// A large document file and its working copy, for the tests that stop a copy from the
// progress window.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/files/filespec.h"
#include "foundation/files/xdatafile.h"
#include "support/tempfolder.h"

namespace qs_test {

// "Books.quillstack" of that many megabytes in the folder; answers its path.
inline std::string MakeLargeDocument(const TempFolder& folder, int megabytes) {
  std::string path = folder.Path("Books.quillstack");
  std::ofstream out(path, std::ios::binary);
  std::string block(1 << 20, 'q');
  for (int i = 0; i < megabytes; ++i) out << block;
  return path;
}

// Makes the document's working copy with the progress message; answers whether the copy
// was stopped, the error in error.
inline bool WorkingCopyStopped(const std::string& path, int16_t message, int16_t* error) {
  CFileSpec spec;
  spec.Specify(path.c_str());
  auto* document = new CXDataFile;
  document->IDataFile();
  document->Specify(&spec);
  CXDataFile* copy = document->BackupDataFile(error, message);
  bool stopped = copy == kWorkingCopyStopped;
  if (copy && !stopped) copy->Dispose();
  document->Dispose();
  return stopped;
}

// The files in the folder and below other than the document.
inline size_t FilesBesideDocument(const TempFolder& folder, const std::string& path) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Root()))
    if (entry.is_regular_file() && entry.path() != path) ++count;
  return count;
}

}  // namespace qs_test
