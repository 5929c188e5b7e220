// The record scanner of every text import: it reads an import file one record (one line) at
// a time and hands out its fields and sub-fields by number. Four layouts: tab-delimited or
// comma-delimited with double-quote quoting (formats 1 and 3), each also with a first line
// of field names (2 and 4). Bytes with a meaning inside a record: tab separates fields,
// 29 separates sub-fields, 11 is a line break inside a field, CR and LF end the record.
//
// The scanner keeps two record buffers, so that an importer can hold one record while it
// reads the next, and can step back a record. A record is split in place: fields are found
// through an index of offsets and only the field asked for is copied out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/core/objects.h"
#include "platform/mactypes.h"

class CTextFile;

// Scanner statuses of the last read; 0 when it was sound. The engine reports them as
// "Invalid record format.", "Record too long." and "Field too long (^3).".
enum : uint8_t {
  kScanBadFormat = 100,  // 'd': a quoted part still open at the end of the record
  kScanTooLong = 101,    // 'e': the line filled the record buffer
  kScanFieldLong = 102,  // 'f'
};

// The layouts a scanner reads.
enum : int16_t {
  kFormatTabs = 1,
  kFormatTabsWithNames = 2,
  kFormatComma = 3,
  kFormatCommaWithNames = 4,
};

class CScanner : public CObject {
 public:
  // The longest record, its line end included; a line that fills it is refused and its
  // rest read as the next record.
  static constexpr int32_t kRecordBytes = 60000;
  static constexpr int32_t kLongFieldBytes = 1020;

  void IScanner();
  void Dispose() override;
  CObject* Copy() override;  // a scanner is never copied: a fatal failure

  virtual void Reset() = 0;
  virtual void ReadNextRecord() = 0;
  virtual void ReadPrevRecord() = 0;
  virtual bool EndOfFile() = 0;
  // True while fewer than two records were read.
  virtual bool BeginningOfFile() { return records_ < 2; }

  uint8_t Status() const { return status_; }
  uint32_t RecordCount() const { return records_; }
  int16_t NumFields() const { return int16_t(current_.starts.size()); }
  // Field n (from 1) as the bytes of the record: control characters are blanks there, a
  // vertical tab a CR, 29 stays; empty beyond the last field.
  std::string_view FieldView(int16_t n) const;
  // Field n as a P-string of at most 255 bytes (LF skipped); without keepBreaks it ends at
  // a CR. 29 shows as "/". Bytes that are not UTF-8 are taken as the system encoding.
  void GetField(int16_t n, StringPtr out, bool keepBreaks) const;
  // Field n whole, at most 1,020 bytes, CR kept.
  std::string GetLongField(int16_t n) const;
  // Sub-field k (from 1) of field n: up to the next 29, at most 255 bytes; no UTF-8 check.
  void GetSubField(int16_t n, int16_t k, StringPtr out, bool keepBreaks) const;
  std::string GetLongSubField(int16_t n, int16_t k) const;
  // 0 when field n does not exist, 1 when it is empty, else 1 plus its separators.
  int16_t CountSubFields(int16_t n) const;
  // The record just read becomes the held one, and the held one current.
  void SwapBuffers();
  const std::vector<std::string>& FieldNames() const { return fieldNames_; }

 protected:
  struct Buffer {
    std::vector<char> bytes;
    std::vector<uint16_t> starts;  // field n at starts[n - 1]
    int32_t length = 0;
  };
  // Splits the current buffer into its fields.
  virtual void Index() = 0;

  Buffer current_;
  Buffer held_;
  std::vector<std::string> fieldNames_;
  uint32_t records_ = 0;
  uint8_t status_ = 0;
};

class CTextScanner : public CScanner {
 public:
  // Over an open file, which the scanner never closes nor writes; format 1. The line end
  // noted (what a copied line ends with) is LF when the file's first 60,000 bytes hold a LF
  // and no CR, else CR; lines are read to any of CR, LF and CR LF.
  void ITextScanner(CTextFile* file);

  // The caller then calls Reset or ReadFieldNames.
  void SetFormat(int16_t format) { format_ = format; }
  int16_t Format() const { return format_; }
  uint8_t LineEnd() const { return lineEnd_; }
  // Back to the start; with a names line the names stand in the current buffer and the next
  // read gives the first data record.
  void Reset() override;
  // Reset, then the names of a names line, for the formats that have one.
  void ReadFieldNames();
  // The next line: status 0, or kScanTooLong when it filled the record.
  void ReadNextRecord() override;
  // The record before the current one becomes current.
  void ReadPrevRecord() override;
  // True at the end of the file, and with only a line end (or CR LF) left.
  bool EndOfFile() override;
  uint32_t Position() const { return next_; }
  uint32_t FileLength() const { return length_; }

 protected:
  void Index() override;

 private:
  // The read's bytes become the current record; the next record starts at the mark.
  void TakeRecord(int32_t read);

  CTextFile* file_ = nullptr;  // not owned
  uint32_t next_ = 0;
  uint32_t length_ = 0;
  int16_t format_ = kFormatTabs;
  uint8_t lineEnd_ = 13;
};
