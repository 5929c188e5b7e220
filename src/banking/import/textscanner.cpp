// The format-1 record scanner over a text file.
#include "banking/import/textscanner.h"

#include <algorithm>

#include "foundation/core/fail.h"
#include "foundation/files/textfile.h"
#include "foundation/text/pstring.h"

void CTextScanner::ITextScanner(CTextFile* file) {
  file_ = file;
  record_.assign(size_t(kRecordBytes) + 1, 0);
  uint32_t length = 0;
  file_->GetLength(&length);
  length_ = length;
  file_->SetMark(0, fsFromStart);
  Reset();
}

void CTextScanner::Dispose() {
  record_.clear();
  record_.shrink_to_fit();
  fields_.clear();
  CObject::Dispose();
}

CObject* CTextScanner::Copy() {
  QS_FAIL("a scanner is never copied");
  return nullptr;
}

void CTextScanner::Reset() {
  next_ = 0;
  records_ = 0;
  recordLength_ = 0;
  fields_.clear();
  status_ = 0;
}

void CTextScanner::ReadNextRecord() {
  status_ = 0;
  uint32_t at = 0;
  if (file_->GetMark(&at) != noErr || at != next_) file_->SetMark(next_, fsFromStart);
  int32_t read = file_->ReadLine(record_.data(), kRecordBytes, kReadAnyLineEnd);
  if (read < 0) read = 0;
  recordLength_ = read;
  if (read >= kRecordBytes) status_ = kScanTooLong;
  uint32_t mark = 0;
  file_->GetMark(&mark);
  next_ = mark;
  Index();
  ++records_;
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
  fields_.clear();
  if (status_ != 0 || recordLength_ <= 0) {
    record_[0] = 0;
    return;
  }
  char* bytes = record_.data();
  int32_t start = 0;
  int32_t end = recordLength_;
  // The line end is not part of the last field.
  while (end > 0 && (bytes[end - 1] == '\r' || bytes[end - 1] == '\n')) --end;
  for (int32_t at = 0; at < end; ++at) {
    auto& byte = reinterpret_cast<unsigned char&>(bytes[at]);
    if (byte == '\t') {
      fields_.emplace_back(bytes + start, size_t(at - start));
      byte = 0;
      start = at + 1;
    } else if (byte == 11) {
      byte = '\r';
    } else if (byte < 32 && byte != 29) {
      byte = ' ';
    }
  }
  fields_.emplace_back(bytes + start, size_t(end - start));
  bytes[end] = 0;
}

std::string_view CTextScanner::FieldView(int16_t n) const {
  if (n < 1 || n > NumFields()) return {};
  return fields_[size_t(n - 1)];
}

void CTextScanner::GetField(int16_t n, StringPtr out, bool keepBreaks) const {
  std::string_view field = FieldView(n);
  if (!keepBreaks) field = field.substr(0, field.find('\r'));
  std::string text(field.substr(0, 255));
  std::replace(text.begin(), text.end(), char(29), '/');
  StdToP(text, out);
}
