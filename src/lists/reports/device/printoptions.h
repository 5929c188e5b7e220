// CPrintOptions: what the output destination dialog asks before a window's list, enquiry,
// summary or form is printed (destination, three option boxes, a message or e-mail subject,
// row shading, page format and margins), kept per purpose under a record number in a blob
// file, usually the local settings, so that the choices persist.
//
// Stored as resource 'POpt' n (big-endian) followed by page-format record n:
//   destination 16, flag word 32, options 1-3 8 each, message P-string, shading spacing 16,
//   shading colour red, green, blue 16 each, further option 16.
// A stored record is untrusted: a destination that is no output mode reads as the preview, a
// record too short for its fields reads as none.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/core/geometry.h"
#include "foundation/core/objects.h"
#include "platform/cursor.h"
#include "platform/mactypes.h"
#include "render/pageformat.h"

class CDataFile;
class CResource;
struct tLayoutRec;

class CPrintOptions : public CObject {
 public:
  static constexpr OSType kMarker = MakeFourCC("RMD_");
  // Dialog flag bits.
  enum : uint8_t {
    kShowPageSetup = 0x02,
    kShowMargins = 0x04,
    kShowOption1 = 0x08,
    kShowOptions2And3 = 0x10,
    kOption1KeepsMessageOff = 0x20,
    kAllowExports = 0x40,
  };
  // Flag word bits.
  enum : int16_t { kHighlightedOnlyFlag = 0, kSubtotalFlag = 1 };

  CPrintOptions();
  ~CPrintOptions() override;
  CPrintOptions(const CPrintOptions& other);
  CPrintOptions& operator=(const CPrintOptions& other);
  // Always a local object or a member: disposing of one is a failure of the program.
  void Dispose() override;

  // Reads record n (a null file: no record); true when a usable page format was made.
  bool Read(CDataFile* file, int16_t n);
  // Writes record n; nothing without a blob file.
  void Write(CDataFile* file, int16_t n);
  bool RFlag(int16_t bit) const;
  void WFlag(int16_t bit, bool value);
  // Both (0, 0, 0, 0) when no page format can be made.
  void GetPageSize(LongRect* paper, LongRect* page);
  bool DoPageSetup();

  // The whole record as bytes and back, for callers that carry it without knowing it; false
  // (and the record left as it was) for bytes not made by Flatten.
  std::vector<uint8_t> Flatten() const;
  bool Unflatten(const std::vector<uint8_t>& bytes);

  OSType marker = kMarker;
  uint8_t dialogFlags = 0x5F;  // bits 0 to 4 and 6
  OpaquePMPageFormat* pageFormat = nullptr;  // owned
  LongRect margins{54, 54, 54, 54};
  Str255 message = {0};
  uint8_t destination = 1;  // tRepMode: the preview
  uint8_t options[3] = {1, 1, 1};
  uint8_t noPrinter = 0;
  uint32_t flags = 0;
  tLayoutRec* layout = nullptr;  // not owned
  int16_t shadingSpacing = 0;  // 0 none, n > 0 a line every n, n < 0 bands of -n
  RGBColor shadingColour{0xFFFF, 0xEEEE, 0x8000};
  uint8_t furtherOption = 1;
  uint8_t keepMessage = 0;
  Str255 messageAsRead = {0};

 private:
  // The 'POpt' fields from the stream; false, nothing taken, when they are not all there.
  bool ReadFields(CResource& stored);
  void WriteFields(CResource& stored) const;
  void ResetFields();
};
