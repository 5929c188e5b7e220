// Report and form documents for the Index to Reports' tests, written as the program writes
// them (a flattened blob list whose kind is the file's type), and read back blob by blob.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/bytes/bloblist.h"
#include "foundation/files/filespec.h"
#include "foundation/files/xdatafile.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace qs_test {

struct TestBlob {
  OSType type;
  int16_t id;
  std::string bytes;
};

inline std::string BigEndianShort(int16_t value) {
  return {char(uint16_t(value) >> 8), char(value & 0xFF)};
}

inline std::string PString(const std::string& text) {
  return char(uint8_t(text.size())) + text;
}

// A form header: seven 16-bit values, a title, the ten flag bytes, a 16-bit value and six
// P-strings.
inline std::string FormHeader(const std::array<uint8_t, 10>& flags, const std::string& title = "Invoice") {
  std::string header;
  for (int16_t n = 1; n <= 7; ++n) header += BigEndianShort(int16_t(n * 100));
  header += PString(title);
  for (uint8_t flag : flags) header += char(flag);
  header += BigEndianShort(42);
  for (const char* text : {"Page", "of", "Continued", "Total", "", "Notes"}) header += PString(text);
  return header;
}

// The page-setup blobs a document carries after it was printed.
inline std::vector<TestBlob> PageSetups() {
  return {{MakeFourCC("PREC"), 128, std::string(120, '\x11')},
          {MakeFourCC("DOCI"), 128, "doc info"},
          {MakeFourCC("MPPa"), 0, std::string(40, '\x22')},
          {MakeFourCC("QLOK"), 0, "lock"}};
}

inline std::string FlattenedBlobs(OSType kind, const std::vector<TestBlob>& blobs) {
  auto* list = new CBlobList;
  list->IBlobList();
  for (const TestBlob& blob : blobs)
    list->PutObjectPtr(blob.bytes.data(), int32_t(blob.bytes.size()), blob.type, blob.id);
  Handle flat = list->FlattenToHandle(kind);
  list->DisposeAll();
  std::string bytes = flat ? std::string(*flat, size_t(GetHandleSize(flat))) : std::string();
  DisposeHandle(flat);
  return bytes;
}

// Writes the document of the type at path; false when it could not be written.
inline bool WriteReportDocument(const std::string& path, OSType type, const std::vector<TestBlob>& blobs) {
  const std::string bytes = FlattenedBlobs(type, blobs);
  return !bytes.empty() &&
         platform::WriteWholeFile(path, bytes.data(), bytes.size(), type, MakeFourCC("QSAP")) == noErr;
}

// The document's blobs as read back, in their order; empty when it is no readable blob file.
inline std::vector<TestBlob> ReadBlobs(const std::string& path, OSType kind) {
  CFileSpec spec;
  spec.Specify(path.c_str());
  auto* file = new CXDataFile;
  file->IDataFile();
  file->Specify(&spec);
  std::vector<TestBlob> blobs;
  if (file->ReadBlobList(kind) == noErr && file->blobList) {
    for (int32_t n = 1; n <= file->blobList->GetNumItems(); ++n) {
      auto* blob = static_cast<CResource*>(file->blobList->NthItem(n));
      blobs.push_back({blob->type, blob->id, std::string(*blob->data, size_t(GetHandleSize(blob->data)))});
    }
  }
  file->Dispose();
  return blobs;
}

inline const TestBlob* FindBlob(const std::vector<TestBlob>& blobs, OSType type, int16_t id) {
  for (const TestBlob& blob : blobs)
    if (blob.type == type && blob.id == id) return &blob;
  return nullptr;
}

}  // namespace qs_test
