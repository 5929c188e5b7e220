// Reading a previous search back, token by token. Double-quoted parts undo the escapes
// that formula literals carry (\" \\ \r \n \t), so a value holding quotes or backslashes
// comes back as typed; single-quoted parts are dates and carry none.
#include "lists/search/gettoken.h"

#include "foundation/core/alerts.h"

namespace {

constexpr int16_t kUnclosedQuoteAlert = 12;

bool IsAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool IsWordChar(unsigned char c) { return IsAlnum(c) || c == '_' || c == '.'; }
// Characters that may continue a token once one is taken. Bytes above 127 belong to the
// relation characters (≤, ≥, ≠ in either coding) and to words in other scripts.
bool Continues(unsigned char c) {
  return IsAlnum(c) || c == ' ' || c == '-' || c == '.' || c == '_' || c == '<' || c == '=' || c == '>' ||
         c >= 0x80;
}
// Word bytes for the word/operator boundary: letters of other scripts are words too, the
// relation characters are not.
bool IsWordByte(const unsigned char* text, int16_t at, int16_t end) {
  unsigned char c = text[at];
  if (c < 0x80) return IsWordChar(c);
  // UTF-8 ≤ ≥ ≠ (E2 89 A4/A5/A0, and their continuation bytes) and Mac OS Roman's.
  if (c == 0xB2 || c == 0xB3 || c == 0xAD) return false;
  if (c == 0xE2 && at + 1 <= end && text[at + 1] == 0x89) return false;
  if (c >= 0x80 && c < 0xC0 && at > 1) {
    int16_t lead = at;
    while (lead > 1 && text[lead] >= 0x80 && text[lead] < 0xC0) --lead;
    if (text[lead] == 0xE2 && lead + 1 <= end && text[lead + 1] == 0x89) return false;
  }
  return true;
}

}  // namespace

int16_t GetToken(ConstStringPtr text, StringPtr out, int16_t length, int16_t* position, bool allowSpaces) {
  out[0] = 0;
  const int16_t end = text[0];
  int16_t at = *position < 1 ? 1 : *position;
  auto put = [&](unsigned char c) {
    if (out[0] < length && out[0] < 255) out[++out[0]] = c;
  };
  while (at <= end && text[at] == ' ') ++at;
  if (at > end) {
    *position = at;
    return kTokenNone;
  }
  int16_t kind = kTokenWord;
  bool taken = false;
  while (at <= end) {
    unsigned char c = text[at];
    if (c == '"' || c == '\'') {
      if (taken) break;
      const unsigned char quote = c;
      if (quote == '"') kind = kTokenQuoted;
      ++at;
      bool closed = false;
      while (at <= end) {
        c = text[at++];
        if (c == quote) {
          closed = true;
          break;
        }
        if (quote == '"' && c == '\\' && at <= end) {
          c = text[at++];
          if (c == 'r') c = '\r';
          else if (c == 'n') c = '\n';
          else if (c == 't') c = '\t';
        }
        put(c);
      }
      if (!closed) {
        *position = at;
        out[0] = 0;
        StdAlert(3, kUnclosedQuoteAlert);
        return kTokenError;
      }
      *position = at;
      return kind;
    }
    if (taken) {
      if (!Continues(c)) break;
      if (c == ' ' && !allowSpaces) break;
      if (c != ' ') {
        // A word meeting an operator, or the reverse, ends the token; a blank inside a
        // word (allowSpaces) does not.
        int16_t prev = at - 1;
        while (prev > 1 && text[prev] == ' ') --prev;
        if (IsWordByte(text, prev, end) != IsWordByte(text, at, end)) break;
      }
    }
    put(c);
    taken = true;
    ++at;
  }
  while (out[0] > 0 && out[out[0]] == ' ') --out[0];
  *position = at;
  return kind;
}
