// The log channel's core: formatting, tags and the last error. Messages are echoed to
// the standard error as "%s: %s\r\n"; the date text stays empty until there is a
// number formatter to make it.
#include "foundation/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/printf.h"

namespace {

std::mutex log_mutex;
std::string lastError;

const char* TaggedText(const char* message) {
  for (const char* tag : {"[ERROR] ", "[FAIL] ", "[INFO] "}) {
    size_t n = std::strlen(tag);
    if (std::strncmp(message, tag, n) == 0) return message + n;
  }
  return nullptr;
}

}  // namespace

void ConsoleOutput(const char* format, ...) {
  std::lock_guard<std::mutex> lock(log_mutex);
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  int length = my_vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::vector<char> text(size_t(length > 0 ? length : 0) + 1);
  my_vsprintf(text.data(), format, args);
  va_end(args);

  if (const char* tagged = TaggedText(text.data())) lastError = tagged;
  std::string dateText;
  std::fprintf(stderr, "%s: %s\r\n", dateText.c_str(), text.data());
}

std::string GetLastErrorFromLog() {
  std::lock_guard<std::mutex> lock(log_mutex);
  return lastError;
}

void ClearLastError() {
  std::lock_guard<std::mutex> lock(log_mutex);
  lastError.clear();
}

std::string Shorten_Func_Name(const char* signature) {
  const char* paren = std::strchr(signature, '(');
  if (!paren) return signature;
  return std::string(signature, paren) + "()";
}
