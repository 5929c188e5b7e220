// The blob script of the blob journal tests and their crash helper: a document saved with an
// old blob and a second one to be deleted, then one operation of the kind that stores a
// company logo: the second blob deleted, a new blob stored in the old one's place and the
// journalled globals area changed with them. The blob bytes follow from their length and a
// seed, so the test knows what each side wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/blockfile.h"
#include "database/filesys.h"
#include "database/session.h"
#include "journal_document.h"
#include "platform/mactypes.h"
#include "platform/memory.h"

namespace qs_test {

inline constexpr OSType kScriptBlobType = MakeFourCC("LOGR");
inline constexpr OSType kScriptGoneType = MakeFourCC("LOGP");
inline constexpr int16_t kScriptBlobId = 128;
inline constexpr uint32_t kOldBlobLength = 5000;
// Odd, so that the last entry's byte is padded, and over many entries.
inline constexpr uint32_t kNewBlobLength = 800001;
inline constexpr unsigned char kOldAreaMark = 0x0A, kNewAreaMark = 0x0B;

inline std::vector<unsigned char> ScriptBlobBytes(uint32_t length, uint32_t seed) {
  std::vector<unsigned char> bytes(length);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = uint8_t(x >> 24);
  }
  return bytes;
}

inline void PutScriptBlob(CXDataFile* file, OSType type, const std::vector<unsigned char>& bytes) {
  Handle data = nullptr;
  if (PtrToHand(bytes.data(), &data, Size(bytes.size())) == noErr) file->PutObject(type, kScriptBlobId, data);
}

// The blob as the document holds it; empty when it has none.
inline std::vector<unsigned char> HeldScriptBlob(CXDataFile* file, OSType type) {
  Handle held = file->GetObject(type, kScriptBlobId);
  if (held == nullptr) return {};
  const auto* bytes = reinterpret_cast<const unsigned char*>(*held);
  return {bytes, bytes + GetHandleSize(held)};
}

// The document as last saved before the script: the old blob, the blob to delete, the mark.
inline bool SaveBlobScriptStart(JournalDocument& document) {
  CXDataFile* file = document.fs->BlockFile();
  PutScriptBlob(file, kScriptBlobType, ScriptBlobBytes(kOldBlobLength, 1));
  PutScriptBlob(file, kScriptGoneType, ScriptBlobBytes(300, 2));
  {
    StSessionTransaction operation(kTransChangePreferences);
    document.area[0] = kOldAreaMark;
    CSession::WriteGlobals(0);
  }
  return document.Save() == noErr;
}

// The logo-like operation: one top-level operation of its three changes.
inline void RunBlobOperation(JournalDocument& document, uint32_t length) {
  CXDataFile* file = document.fs->BlockFile();
  StSessionTransaction operation(kTransChangePreferences);
  file->DeleteObject(kScriptGoneType, kScriptBlobId);
  PutScriptBlob(file, kScriptBlobType, ScriptBlobBytes(length, 3));
  document.area[0] = kNewAreaMark;
  CSession::WriteGlobals(0);
}

}  // namespace qs_test
