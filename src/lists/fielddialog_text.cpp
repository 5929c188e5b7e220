// The text rules of the expression editor, apart from its window so that they can be
// read and tested on plain strings: which token an error position selects, which
// argument of a call the argument keys select, and how a calculated column's title and
// calculation are joined within a title's 255 bytes.
#include <cctype>

#include "lists/fielddialog.h"
#include "parser/evaluator.h"

namespace {

bool IsAsciiText(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

bool IsWordCharacter(unsigned char c) { return std::isalnum(c) != 0 || c == '.'; }

int32_t Length(const std::string& text) { return int32_t(text.size()); }

// The next ")" or "," from the position, or the text's end.
int32_t ArgumentEnd(const std::string& text, int32_t from) {
  size_t end = text.find_first_of("),", size_t(from));
  return end == std::string::npos ? Length(text) : int32_t(end);
}

}  // namespace

bool HighlightRange(const std::string& text, int32_t position, TextRange* range) {
  if (!IsAsciiText(text) || position < 1 || position > Length(text) + 1) return false;
  const int32_t start = position - 1;
  int32_t end = start;
  if (start < Length(text)) {
    const unsigned char first = static_cast<unsigned char>(text[size_t(start)]);
    if (IsWordCharacter(first)) {
      while (end < Length(text) && IsWordCharacter(static_cast<unsigned char>(text[size_t(end)]))) ++end;
    } else if (first != '\r' && first != '\n' && first != ' ') {
      end = start + 1;  // punctuation stands alone
    }
  }
  *range = {start, end};
  return true;
}

bool FirstArgumentRange(const std::string& text, int32_t caret, TextRange* range) {
  if (caret < 0 || caret > Length(text)) return false;
  const size_t open = caret == 0 ? std::string::npos : text.rfind('(', size_t(caret - 1));
  if (open == std::string::npos) return false;
  const int32_t start = int32_t(open) + 1;
  *range = {start, ArgumentEnd(text, start)};
  return true;
}

bool NextArgumentRange(const std::string& text, int32_t selectionEnd, TextRange* range) {
  if (selectionEnd < 0 || selectionEnd > Length(text)) return false;
  const size_t space = text.find(' ', size_t(selectionEnd));
  if (space == std::string::npos) return false;
  const int32_t start = int32_t(space) + 1;
  *range = {start, ArgumentEnd(text, start)};
  return true;
}

std::string ComposeCalculatedTitle(const std::string& title, const std::string& calculation) {
  constexpr size_t kTitleBytes = 255;
  const size_t frame = 3;  // " [" and "]"
  if (calculation.size() + frame > kTitleBytes) return {};
  // The calculation must read back whole from the stored column: only the title gives way.
  const std::string_view kept = CutOnCharacter(title, kTitleBytes - frame - calculation.size());
  return std::string(kept) + " [" + calculation + "]";
}
