// Form documents for the thumbnail tests, crash children and bench: a blob file of a form's
// kind holding a few objects, written and read as the program keeps them.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/files/filespec.h"
#include "foundation/files/xdatafile.h"
#include "platform/memory.h"

namespace qs_test {

inline constexpr OSType kFormDocumentKind = MakeFourCC("INVC");

struct FormObject {
  OSType type;
  int16_t id;
  std::string bytes;
};

// The document at the path, its blob list read (an empty one when the file is no blob
// file); the caller disposes of it.
inline CXDataFile* OpenFormDocument(const std::string& path, OSErr* error = nullptr) {
  auto* document = new CXDataFile;
  document->IDataFile();
  CFileSpec spec;
  spec.Specify(path.c_str());
  document->Specify(&spec);
  document->fileType = kFormDocumentKind;
  OSErr read = document->ReadBlobList(kFormDocumentKind);
  if (error) *error = read;
  return document;
}

// A new form document holding the objects; false when it was not written.
inline bool MakeFormDocument(const std::string& path, const std::vector<FormObject>& objects) {
  std::ofstream(path, std::ios::binary).put('\0');
  CXDataFile* document = OpenFormDocument(path);
  document->InstantiateBlobList();
  for (const FormObject& object : objects)
    document->PutObjectPtr(object.bytes.data(), int32_t(object.bytes.size()), object.type,
                           object.id);
  bool written = document->WriteBlobList(kFormDocumentKind) == noErr;
  document->Dispose();
  return written;
}

// An object's bytes; empty when the document has none.
inline std::string FormObjectBytes(CXDataFile* document, OSType type, int16_t id) {
  Handle h = document->GetObject(type, id);
  return h ? std::string(*h, size_t(GetHandleSize(h))) : std::string();
}

}  // namespace qs_test
