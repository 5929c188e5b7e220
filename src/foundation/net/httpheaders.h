// The header block of an HTTP response as the download code receives it: the first
// line, the header names and values in the order of the block, and the status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class WWWHeaders {
 public:
  // Takes the block up to the first empty line (CR LF CR LF); what follows it is
  // ignored. A text without an empty line leaves the fields as they were. One blank
  // after a header's colon is dropped; lines without a colon are skipped.
  void Parse(const char* text);

  std::vector<std::string> names;   // a name that occurs twice has two entries
  std::vector<std::string> values;  // same order as names
  std::string firstLine;            // without its line end
};

class WWWResponseHeaders : public WWWHeaders {
 public:
  // The headers, then the status from a first line "HTTP/<version> <status> ...".
  void Parse(const char* text);
  int32_t GetStatus() const { return status_; }  // 0 when there is none

 private:
  int32_t status_ = 0;
};
