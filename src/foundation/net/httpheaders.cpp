// Taking apart the header block of an HTTP response.
#include "foundation/net/httpheaders.h"

#include <charconv>
#include <string_view>

void WWWHeaders::Parse(const char* text) {
  if (!text) return;
  std::string_view all(text);
  size_t end = all.find("\r\n\r\n");
  if (end == std::string_view::npos) return;
  // The block keeps the CR LF that ends its last line.
  std::string_view block = all.substr(0, end + 2);

  names.clear();
  values.clear();
  size_t lineEnd = block.find("\r\n");
  firstLine.assign(block.substr(0, lineEnd));
  for (size_t start = lineEnd + 2; start < block.size(); start = lineEnd + 2) {
    lineEnd = block.find("\r\n", start);
    std::string_view line = block.substr(start, lineEnd - start);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    names.emplace_back(line.substr(0, colon));
    // The character after the colon is taken to be the blank and dropped.
    values.emplace_back(colon + 2 <= line.size() ? line.substr(colon + 2) : std::string_view());
  }
}

void WWWResponseHeaders::Parse(const char* text) {
  WWWHeaders::Parse(text);
  status_ = 0;
  std::string_view line(firstLine);
  if (line.substr(0, 5) != "HTTP/") return;
  size_t blank = line.find(' ', 5);
  if (blank == std::string_view::npos) return;
  const char* digits = line.data() + blank + 1;
  int32_t status = 0;
  auto [rest, error] = std::from_chars(digits, line.data() + line.size(), status);
  if (error == std::errc() && status >= 0) status_ = status;
}
