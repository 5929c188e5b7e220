// The record scanner over a text file: line reading, the rewrite of comma-separated records
// into tab-delimited form, and the index of fields.
#include "banking/import/textscanner.h"

#include <algorithm>
#include <cstring>

#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/files/textfile.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"

namespace {

constexpr char kSubFieldSeparator = 29;
constexpr int32_t kShortFieldBytes = 255;
constexpr int32_t kScannerBufferBytes = 1 << 16;

// Bytes that are not UTF-8 are the system encoding's, logged.
void MakeUTF8(std::string& text, size_t max, const char* logFormat) {
  if (IsValidUTF8(text.data(), int32_t(text.size()))) return;
  ConsoleOutput(logFormat, text.c_str());
  text = SystemToUTF8Encoding(text.data(), int32_t(text.size()));
  CutUTF8(text, max);
}

}  // namespace

// ---- the base ----

void CScanner::IScanner() {
  records_ = 0;
  status_ = 0;
  for (Buffer* buffer : {&current_, &held_}) {
    buffer->bytes.assign(size_t(kRecordBytes) + 1, 0);
    buffer->starts.clear();
    buffer->length = 0;
  }
  fieldNames_.clear();
}

void CScanner::Dispose() {
  for (Buffer* buffer : {&current_, &held_}) {
    buffer->bytes.clear();
    buffer->bytes.shrink_to_fit();
    buffer->starts.clear();
  }
  fieldNames_.clear();
  CObject::Dispose();
}

CObject* CScanner::Copy() {
  QS_FAIL("a scanner is never copied");
  return nullptr;
}

void CScanner::SwapBuffers() { std::swap(current_, held_); }

std::string_view CScanner::FieldView(int16_t n) const {
  if (n < 1 || n > NumFields()) return {};
  const char* start = current_.bytes.data() + current_.starts[size_t(n - 1)];
  return std::string_view(start, std::strlen(start));
}

void CScanner::GetField(int16_t n, StringPtr out, bool keepBreaks) const {
  out[0] = 0;
  if (n < 1 || n > NumFields()) return;
  // At most 255 bytes of the field are looked at, skipped LF bytes counted.
  const char* start = current_.bytes.data() + current_.starts[size_t(n - 1)];
  const size_t looked = strnlen(start, size_t(kShortFieldBytes));
  unsigned char* to = out + 1;
  size_t stored = 0;
  for (size_t at = 0; at < looked; ++at) {
    const char c = start[at];
    if (c == '\n') continue;
    if (c == '\r' && !keepBreaks) break;
    to[stored++] = uint8_t(c == kSubFieldSeparator ? '/' : c);
  }
  out[0] = uint8_t(stored);
  if (IsValidUTF8(to, int32_t(stored))) return;
  std::string text(reinterpret_cast<const char*>(to), stored);
  MakeUTF8(text, kShortFieldBytes, "[ERROR] text not utf8: %s");
  StdToP(text, out);
}

std::string CScanner::GetLongField(int16_t n) const {
  std::string text(FieldView(n).substr(0, size_t(kLongFieldBytes)));
  std::replace(text.begin(), text.end(), kSubFieldSeparator, '/');
  MakeUTF8(text, size_t(kLongFieldBytes), "[ERROR] text not utf8: %s");
  return text;
}

namespace {

// The part of the field after its (k - 1)th separator up to the next; empty when it has
// fewer separators.
std::string_view SubFieldOf(std::string_view field, int16_t k) {
  if (k < 1) return {};
  size_t start = 0;
  for (int16_t i = 1; i < k; ++i) {
    size_t at = field.find(kSubFieldSeparator, start);
    if (at == std::string_view::npos) return {};
    start = at + 1;
  }
  size_t end = field.find(kSubFieldSeparator, start);
  return field.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace

void CScanner::GetSubField(int16_t n, int16_t k, StringPtr out, bool keepBreaks) const {
  std::string_view part = SubFieldOf(FieldView(n), k).substr(0, size_t(kShortFieldBytes));
  if (!keepBreaks) part = part.substr(0, part.find('\r'));
  StdToP(std::string(part), out);
}

std::string CScanner::GetLongSubField(int16_t n, int16_t k) const {
  std::string text;
  for (char c : SubFieldOf(FieldView(n), k)) {
    if (text.size() >= size_t(kLongFieldBytes)) break;
    if (c != '\n') text += c;
  }
  return text;
}

int16_t CScanner::CountSubFields(int16_t n) const {
  if (n < 1 || n > NumFields()) return 0;
  std::string_view field = FieldView(n);
  return int16_t(1 + std::count(field.begin(), field.end(), kSubFieldSeparator));
}

// ---- over a text file ----

void CTextScanner::ITextScanner(CTextFile* file) {
  IScanner();
  file_ = file;
  next_ = 0;
  format_ = kFormatTabs;
  lineEnd_ = kReadCR;
  // Lines are read through a buffer of the file's: a line at a time from the disk would be a
  // read call a line.
  file_->UseBufferedIO(kScannerBufferBytes);
  uint32_t length = 0;
  file_->GetLength(&length);
  length_ = length;
  file_->SetMark(0, fsFromStart);
  uint32_t head = std::min<uint32_t>(length_, uint32_t(kRecordBytes));
  char* bytes = current_.bytes.data();
  file_->ReadSome(bytes, head);
  bytes[head] = 0;
  std::string_view text(bytes, std::strlen(bytes));
  if (text.find('\n') != std::string_view::npos && text.find('\r') == std::string_view::npos)
    lineEnd_ = kReadLF;
  std::memset(bytes, 0, head);
  file_->SetMark(0, fsFromStart);
}

void CTextScanner::Reset() {
  next_ = 0;
  current_.starts.clear();
  current_.length = 0;
  current_.bytes[0] = 0;
  status_ = 0;
  if (format_ == kFormatTabsWithNames || format_ == kFormatCommaWithNames) {
    // The names line is read as a record of the layout without names.
    const int16_t kept = format_;
    format_ = int16_t(format_ - 1);
    ReadNextRecord();
    format_ = kept;
  }
  records_ = 0;
}

void CTextScanner::ReadFieldNames() {
  Reset();
  fieldNames_.clear();
  if (format_ != kFormatTabsWithNames && format_ != kFormatCommaWithNames) return;
  for (int16_t n = 1; n <= NumFields(); ++n) {
    Str255 name;
    GetField(n, name, false);
    fieldNames_.push_back(PToStd(name));
  }
}

// Lines are read to any of CR, LF and CR LF whatever the line end noted: a stray LF in a
// file of CR lines ends its line rather than joining two records.
void CTextScanner::ReadNextRecord() {
  status_ = 0;
  uint32_t at = 0;
  if (file_->GetMark(&at) != noErr || at != next_) file_->SetMark(next_, fsFromStart);
  TakeRecord(file_->ReadLine(current_.bytes.data(), kRecordBytes, kReadAnyLineEnd));
  ++records_;
}

void CTextScanner::TakeRecord(int32_t read) {
  if (read < 0) read = 0;  // the end of the file or a read error: an empty record
  current_.length = read;
  if (read >= kRecordBytes) status_ = kScanTooLong;
  uint32_t mark = 0;
  file_->GetMark(&mark);
  next_ = mark;
  Index();
}

void CTextScanner::ReadPrevRecord() {
  status_ = 0;
  if (next_ < 2) return;
  // The first backward read finds where the current record starts; the second reads the
  // record before it.
  uint32_t start = 0;
  file_->SetMark(next_, fsFromStart);
  file_->ReadLineBackwards(current_.bytes.data(), kRecordBytes, kReadAnyLineEnd, &start);
  file_->SetMark(start, fsFromStart);
  uint32_t before = 0;
  TakeRecord(file_->ReadLineBackwards(current_.bytes.data(), kRecordBytes, kReadAnyLineEnd, &before));
  if (records_ > 0) --records_;
}

bool CTextScanner::EndOfFile() {
  uint32_t length = 0;
  file_->GetLength(&length);
  length_ = length;
  if (next_ >= length_) return true;
  const uint32_t left = length_ - next_;
  if (left > 2) return false;
  unsigned char bytes[2] = {0, 0};
  file_->SetMark(next_, fsFromStart);
  file_->ReadSome(bytes, left);
  file_->SetMark(next_, fsFromStart);
  if (left == 1) return bytes[0] < 32;
  return (bytes[0] == '\r' || bytes[0] == '\n') && bytes[1] < 32;
}

void CTextScanner::Index() {
  Buffer& record = current_;
  char* bytes = record.bytes.data();
  if (status_ != 0) {
    record.starts.clear();
    bytes[0] = 0;
    return;
  }
  if (format_ == kFormatComma || format_ == kFormatCommaWithNames) {
    int32_t write = 0;
    bool quoted = false;
    for (int32_t read = 0; read < record.length; ++read) {
      const char c = bytes[read];
      if (!quoted) {
        if (c == '"')
          quoted = true;
        else
          bytes[write++] = c == ',' ? '\t' : c;
        continue;
      }
      if (c == '\t') {
        bytes[write++] = ' ';
      } else if (c == '"') {
        if (read + 1 >= record.length) {
          quoted = false;  // the last byte closes the quote
        } else if (bytes[read + 1] == '"') {
          bytes[write++] = '"';
          ++read;
        } else if (bytes[read + 1] == ',') {
          quoted = false;
          bytes[write++] = '\t';
          ++read;
        } else {
          quoted = false;  // the next byte is read outside quotes as it stands
          bytes[write++] = bytes[++read];
        }
      } else {
        bytes[write++] = c;
      }
    }
    if (quoted) status_ = kScanBadFormat;  // the fields are still indexed
    record.length = write;
  } else if (format_ != kFormatTabs && format_ != kFormatTabsWithNames) {
    return;
  }
  if (record.length <= 0) {
    bytes[0] = 0;
    record.starts.clear();
    return;
  }
  record.starts.assign(1, 0);
  for (int32_t at = 0; at < record.length; ++at) {
    auto& byte = reinterpret_cast<unsigned char&>(bytes[at]);
    if (byte == '\t') {
      byte = 0;
      record.starts.push_back(uint16_t(at + 1));
    } else if (byte == '\r' || byte == '\n') {
      byte = 0;
    } else if (byte == 11) {
      byte = '\r';
    } else if (byte < 32 && byte != 29) {
      byte = ' ';
    }
  }
  bytes[record.length] = 0;
}
