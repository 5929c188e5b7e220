// The line scanner. Every line read is closed by a tab (its line end replaced, or a tab
// added), so that each field, the last one included, ends at a tab; fields are taken from
// the line in place. A line or field too long is passed over whole: reading on from its
// middle would hand out its tail as a line or a field of its own.
#include "schema/linescanner.h"

#include <algorithm>
#include <cstring>

#include "foundation/core/alerts.h"
#include "foundation/core/error.h"
#include "foundation/text/textencoding.h"
#include "foundation/files/textfile.h"
#include "schema/fieldvalues.h"
#include "schema/schema.h"
#include "platform/memory.h"

namespace {

constexpr uint8_t kCR = 13;
constexpr uint8_t kLF = 10;
constexpr uint8_t kTab = '\t';
constexpr int kShownInMessage = 100;  // bytes of a refused field shown as "^3"

void SetOffendingText(const uint8_t* bytes, uint32_t count) {
  Str255 text;
  text[0] = uint8_t(std::min<uint32_t>(count, 255));
  std::memcpy(text + 1, bytes, text[0]);
  UTF8TruncatePartialPstr(text);
  ParamText(nullptr, nullptr, nullptr, text);
}

}  // namespace

void CLineScanner::ILineScanner(CTextFile* textFile) {
  file = textFile;
  line = reinterpret_cast<uint8_t*>(NewPtrClear(kLineBytes + 1));
  CheckAllocation(line);
  fileLength = 0;
  file->GetLength(&fileLength);
  filePos = 0;
  lineNumber = 0;
  lineLength = 0;
  fieldPos = 0;
  lineEnd = kCR;

  uint32_t sample = std::min<uint32_t>(fileLength, kLineBytes);
  bool sawLF = false;
  bool sawCR = false;
  if (file->SetMark(0, fsFromStart) == noErr && file->ReadSome(line, sample) == noErr) {
    for (uint32_t i = 0; i < sample && line[i] != 0; ++i) {
      sawLF |= line[i] == kLF;
      sawCR |= line[i] == kCR;
    }
  }
  if (sawLF && !sawCR) lineEnd = kLF;
  file->SetMark(0, fsFromStart);
}

void CLineScanner::Dispose() {
  DisposePtr(reinterpret_cast<Ptr>(line));
  line = nullptr;
  CObject::Dispose();
}

CObject* CLineScanner::Copy() {
  auto* copy = static_cast<CLineScanner*>(CObject::Copy());
  copy->line = reinterpret_cast<uint8_t*>(NewPtr(kLineBytes + 1));
  CheckAllocation(copy->line);
  std::memcpy(copy->line, line, kLineBytes + 1);
  return copy;
}

void CLineScanner::Rewind() {
  file->SetMark(0, fsFromStart);
  lineNumber = 0;
  lineLength = 0;
  fieldPos = 0;
}

int16_t CLineScanner::ReadLine() {
  int32_t count = file->ReadLine(reinterpret_cast<char*>(line), kLineBytes, lineEnd);
  if (count < 0) {
    CError::CheckOSError(OSErr(count));
    lineLength = 0;
    return kScanReadError;
  }
  if (count >= kLineBytes) {
    if (line[kLineBytes - 1] != lineEnd) PassRestOfLine();
    lineLength = 0;
    fieldPos = 0;
    return kScanLineTooLong;
  }
  if (count > 0 && line[count - 1] == lineEnd) {
    line[count - 1] = kTab;
    lineLength = uint32_t(count);
  } else {
    line[count] = kTab;
    lineLength = uint32_t(count) + 1;
  }
  fieldPos = 0;
  ++lineNumber;
  return kScanDone;
}

// Reads on to the end of a line too long to take.
void CLineScanner::PassRestOfLine() {
  for (;;) {
    int32_t count = file->ReadLine(reinterpret_cast<char*>(line), kLineBytes, lineEnd);
    if (count <= 0 || line[count - 1] == lineEnd) return;
  }
}

int16_t CLineScanner::GetRaw(unsigned char* out, int16_t max, bool upperCase) {
  out[0] = 0;
  if (fieldPos >= lineLength) return kScanDone;
  uint32_t limit = uint32_t(std::clamp<int>(max, 0, 255));
  const uint8_t* start = line + fieldPos;
  const void* tab = std::memchr(start, kTab, lineLength - fieldPos);
  uint32_t size =
      tab != nullptr ? uint32_t(static_cast<const uint8_t*>(tab) - start) : lineLength - fieldPos;
  fieldPos = std::min(fieldPos + size + 1, lineLength);
  int16_t result = kScanDone;
  if (size > limit) {
    SetOffendingText(start, std::min<uint32_t>(size, std::max<uint32_t>(kShownInMessage, limit)));
    size = limit;
    result = kScanFieldTooLong;
  }
  out[0] = uint8_t(size);
  std::memcpy(out + 1, start, size);
  if (result == kScanFieldTooLong) UTF8TruncatePartialPstr(out);
  if (upperCase) {
    UpperStringUTF8(out);
    std::replace(out + 1, out + 1 + out[0], ' ', '_');
  }
  return result;
}

int16_t CLineScanner::GetCooked(void* value, const tFieldSchema* field, bool upperCase) {
  if (field == nullptr) return kScanNotConvertible;
  int limit = field->type == kString ? int(field->length) - 1 : 255;
  Str255 text;
  int16_t result = GetRaw(text, int16_t(std::clamp(limit, 0, 255)), upperCase);
  if (result == kScanFieldTooLong && (field->flags & kFieldMayCut) == 0) return result;
  if (!schm_scan(*field, text, value)) {
    ParamText(nullptr, nullptr, nullptr, text);
    return kScanNotConvertible;
  }
  return kScanDone;
}

bool CLineScanner::EOFile() {
  uint32_t position = 0;
  if (file->GetMark(&position) != noErr) return true;
  filePos = position;
  if (uint64_t(filePos) + 1 < fileLength) return false;
  if (filePos >= fileLength) return true;
  // One byte left: the end when it is a final line end, but a last line of one character
  // is still to be read.
  uint8_t last = 0;
  OSErr error = file->ReadSome(&last, 1);
  file->SetMark(filePos, fsFromStart);
  return error != noErr || last == kCR || last == kLF;
}

bool CLineScanner::IsComment() const {
  return lineLength == 0 || line[0] == '#' || line[0] == '>' || line[0] == '/';
}
