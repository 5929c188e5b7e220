// Page setups cleared from report and form documents. Each document is read whole, changed
// in memory and written back through its blob list, which replaces the file in one rename:
// a crash leaves every document either as it was or as cleared, never half written.
//
// The form header ('FHDR' 0) a form document keeps: seven 16-bit values, a P-string, ten
// flag bytes, a 16-bit value and six P-strings. Clearing sets flag 3 to 0 and flag 6 to 1,
// and makes flag 9 0 or 1; every other byte stays as read.
#include "lists/reports/pagesetups.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/bytes/bloblist.h"
#include "foundation/files/filespec.h"
#include "foundation/files/foldertraversal.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "platform/memory.h"

namespace {

constexpr int16_t kWalkDepth = 10;
constexpr OSType kFormHeader = MakeFourCC("FHDR");
constexpr OSType kVersion = MakeFourCC("VERS");
constexpr int16_t kClearedVersion = 5;

constexpr OSType kTreatedTypes[] = {MakeFourCC("ADF_"), MakeFourCC("ALIS"), MakeFourCC("ASST"), MakeFourCC("CREP"),
                                    MakeFourCC("HREP"), MakeFourCC("INVC"), MakeFourCC("JOB_"), MakeFourCC("PROD"),
                                    MakeFourCC("RCHN"), MakeFourCC("REPT"), MakeFourCC("SREP"), MakeFourCC("STMT")};
constexpr OSType kFormTypes[] = {MakeFourCC("ASST"), MakeFourCC("INVC"), MakeFourCC("JOB_"),
                                 MakeFourCC("PROD"), MakeFourCC("REPT"), MakeFourCC("STMT")};
constexpr OSType kVersionedTypes[] = {MakeFourCC("CREP"), MakeFourCC("RCHN")};
constexpr OSType kPageSetupTypes[] = {MakeFourCC("PREC"), MakeFourCC("DOCI"), MakeFourCC("MPPa"), MakeFourCC("QLOK")};

template <size_t N>
bool OneOf(OSType type, const OSType (&types)[N]) {
  return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// Forms made for one paper or envelope keep the page they were made for.
bool NamedForItsPaper(ConstStringPtr name) {
  if (CompPCStrings(name, "FE @") == 0) return true;
  const std::string text = PToStd(name);
  for (const char* paper : {"A4", "US Letter", "Envelope", "Cheque"})
    if (text.find(paper) != std::string::npos) return true;
  return false;
}

// The offset of the ten flag bytes in a form header, or -1 when the header is shorter than
// the fields it holds.
int32_t FlagBytesAt(const unsigned char* bytes, size_t length) {
  size_t at = 7 * 2;
  if (at >= length) return -1;
  const size_t flags = at + 1 + bytes[at];
  at = flags + 10 + 2;
  for (int n = 0; n < 6; ++n) {
    if (at >= length) return -1;
    at += 1 + bytes[at];
  }
  return at <= length ? int32_t(flags) : -1;
}

// Sets the flags of the form header; false, changing nothing, when it is missing or short.
bool ClearFormHeader(CBlobList& blobs, bool& changed) {
  Handle header = blobs.GetObject(kFormHeader, 0);
  const size_t length = size_t(GetHandleSize(header));
  auto* bytes = header ? reinterpret_cast<unsigned char*>(*header) : nullptr;
  const int32_t flags = bytes ? FlagBytesAt(bytes, length) : -1;
  if (flags < 0) return false;
  unsigned char* flag = bytes + flags - 1;  // flags count from 1
  const unsigned char wanted[3] = {0, 1, uint8_t(flag[9] != 0 ? 1 : 0)};
  const int numbers[3] = {3, 6, 9};
  for (int n = 0; n < 3; ++n) {
    if (flag[numbers[n]] == wanted[n]) continue;
    flag[numbers[n]] = wanted[n];
    changed = true;
  }
  return true;
}

void StripDocument(CFileSpec* item, OSType type) {
  auto* document = new CXDataFile;
  document->IDataFile();
  document->Specify(item);
  AutoDispose end(&document);
  if (!document->IsBlobFile()) return;
  const std::string path = item->GetNativePathString();
  const OSType kind = document->FileType();
  if (OSErr error = document->ReadBlobList(kind)) {
    ConsoleOutput("[ERROR] page setups kept in %s: it could not be read (%d)", path.c_str(), int(error));
    return;
  }
  CBlobList& blobs = *document->blobList;
  const int32_t before = blobs.GetNumItems();
  for (OSType setup : kPageSetupTypes) blobs.StripType(setup);
  bool changed = blobs.GetNumItems() != before;
  if (OneOf(type, kFormTypes) && !ClearFormHeader(blobs, changed)) {
    ConsoleOutput("[ERROR] page setups kept in %s: its form header is missing or short", path.c_str());
    return;
  }
  if (OneOf(type, kVersionedTypes) && blobs.GetShortObject(kVersion, 0) != kClearedVersion) {
    blobs.PutShortObject(kVersion, 0, kClearedVersion);
    changed = true;
  }
  // WriteBlobList tells of its own failures; the old file is then still whole.
  if (changed) document->WriteBlobList(kind);
}

}  // namespace

uint8_t Strip_Page_Setups(void*, CFileSpec* item, int16_t, tNodeKind kind) {
  if (kind != kNodeFile || item == nullptr) return 0;
  const OSType type = item->GetFileType();
  if (!OneOf(type, kTreatedTypes)) return 0;
  Str255 name;
  item->GetRealName(name);
  if (NamedForItsPaper(name)) return 0;
  StripDocument(item, type);
  return 0;
}

bool StripCustomPageSetups() {
  CFileSpec custom;
  custom.Specify(&gUserPlugInsFolderSpec);
  if (custom.parentRef[0] == '\0' || !custom.TestExists(MakeFourCC("fold"))) return false;
  TraverseFolder(nullptr, &custom, 0, kWalkDepth, Strip_Page_Setups);
  return true;
}
