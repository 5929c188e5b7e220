// CLineScanner reads a tab-delimited text line by line and hands out its fields one at a
// time, as raw text or converted into a record value by a field of the schema. The
// importers of tab-delimited text and the preview of a chart of accounts held in memory
// read through it, over any text file, memory text files included.
//
// It lives with the schema, not with the text files, because it converts fields with the
// schema's field codecs.
#pragma once

#include <cstdint>

#include "foundation/core/objects.h"
#include "platform/mactypes.h"

class CTextFile;
struct tFieldSchema;

// Answers of the reading operations; the offending text is message parameter "^3".
enum : int16_t {
  kScanDone = 0,
  kScanLineTooLong = 2,
  kScanFieldTooLong = 3,
  kScanNotConvertible = 4,
  kScanReadError = 6,
};

class CLineScanner : public CObject {
 public:
  // The longest line read, its line end included; a line that fills it is refused.
  static constexpr int32_t kLineBytes = 2000;

  // Reads lines of the file by LF when its first 2,000 bytes hold an LF and no CR, else by
  // CR (CR LF lines included). The caller keeps the file open until the scanner is gone.
  void ILineScanner(CTextFile* file);
  void Dispose() override;   // frees the line
  CObject* Copy() override;  // the copy has a line of its own
  void Rewind();
  // The next line: kScanDone, kScanLineTooLong (the whole line is passed over, so the next
  // read gets the line after it) or kScanReadError (after the alert).
  int16_t ReadLine();
  // The next field as a P-string of at most max (and 255) bytes; a longer field gives its
  // first bytes and kScanFieldTooLong, and the next field is the one after it. With
  // upperCase the text is upper-cased and its blanks become "_".
  int16_t GetRaw(unsigned char* out, int16_t max, bool upperCase);
  // The next field into value by the field's description: kScanFieldTooLong for a text too
  // long for a string field (cut instead when the field may be cut), kScanNotConvertible
  // when the field's codec refuses it.
  int16_t GetCooked(void* value, const tFieldSchema* field, bool upperCase);
  bool EOLine() const { return fieldPos >= lineLength; }
  // True at the end, and with only a line end left.
  bool EOFile();
  // An empty read, or a line beginning with "#", ">" or "/".
  bool IsComment() const;

  CTextFile* file = nullptr;  // not owned
  uint8_t* line = nullptr;    // kLineBytes + 1 bytes: the line and the tab that ends it
  uint32_t fileLength = 0;
  uint32_t filePos = 0;     // the position EOFile last read
  uint32_t lineLength = 0;  // the line's bytes, its closing tab included; 0 for no line
  uint32_t fieldPos = 0;    // where the next field starts
  uint32_t lineNumber = 0;  // lines read since the start
  uint8_t lineEnd = 13;

 private:
  void PassRestOfLine();
};
