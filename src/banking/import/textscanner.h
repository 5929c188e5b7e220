// CTextScanner reads an import file one record (one line) at a time and hands out its
// fields by number. This is the tab-delimited layout without a line of field names (format
// 1), the one the bank statement readers use: a line without tabs is one field. Lines end
// with CR, LF or CR LF, a UTF-8 byte-order mark at the start of a line is dropped. The
// record is split in place: fields are found through an index, not copied.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/core/objects.h"
#include "platform/mactypes.h"

class CTextFile;

// Scanner statuses of the last read; 0 when it was sound. The engine reports them as
// "Invalid record format.", "Record too long." and "Field too long (^3).".
enum : uint8_t {
  kScanBadFormat = 100,  // 'd'
  kScanTooLong = 101,    // 'e'
  kScanFieldLong = 102,  // 'f'
};

class CTextScanner : public CObject {
 public:
  // The longest record, its line end included; a line that fills it is refused and its
  // rest read as the next record.
  static constexpr int32_t kRecordBytes = 60000;

  // Over an open file, which the scanner never closes nor writes; format 1.
  void ITextScanner(CTextFile* file);
  void Dispose() override;
  CObject* Copy() override;  // a scanner is never copied: a fatal failure

  // Only format 1 is read here; any other is kept for the engine that knows it.
  void SetFormat(int16_t format) { format_ = format; }
  int16_t Format() const { return format_; }
  void Reset();
  // The next line: status 0, or kScanTooLong when it filled the record.
  void ReadNextRecord();
  // True at the end of the file, and with only a line end (or CR LF) left.
  bool EndOfFile();
  uint8_t Status() const { return status_; }
  uint32_t RecordCount() const { return records_; }
  uint32_t Position() const { return next_; }
  uint32_t FileLength() const { return length_; }

  int16_t NumFields() const { return int16_t(fields_.size()); }
  // Field n (from 1) as the bytes of the record: control characters are blanks there,
  // a vertical tab a CR; empty beyond the last field.
  std::string_view FieldView(int16_t n) const;
  // Field n as a P-string of at most 255 bytes; without keepBreaks it ends at a CR.
  void GetField(int16_t n, StringPtr out, bool keepBreaks) const;

 private:
  void Index();

  CTextFile* file_ = nullptr;  // not owned
  std::vector<char> record_;
  std::vector<uint16_t> fieldStarts_;  // unused slots stay for the next record
  std::vector<std::string_view> fields_;
  int32_t recordLength_ = 0;
  uint32_t next_ = 0;
  uint32_t length_ = 0;
  uint32_t records_ = 0;
  int16_t format_ = 1;
  uint8_t status_ = 0;
};
