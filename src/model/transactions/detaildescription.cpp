// The long descriptions of a transaction's lines: stored in the line's four-part
// Description, or in a document of the previous format 33 bytes there and the rest in
// the transaction's string space; kept aside while lines are rebuilt; and shortened to
// one line for lists and reports.
#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "model/transactions/detail.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"

namespace {

// The first part of a previous-format line's description.
constexpr std::size_t kOldLineText = 33;
// Three UTF-8 bytes, which count toward the 255-byte limit of the finished line.
constexpr const char* kEllipsis = "\xE2\x80\xA6";
constexpr const char* kDash = " \xE2\x80\x94 ";

// Lines count from 1. The result can be null, so callers test it before use.
CDetail* LineAt(CSubFile& lines, int16_t n) {
  return n > 0 ? static_cast<CDetail*>(lines.NthRecord(n)) : nullptr;
}

// At most room bytes of the text, never ending inside a UTF-8 character.
std::string Fitted(std::string text, std::size_t room) {
  // The cut may fall short of room: if a two-byte character starts at the 33rd byte, a room of 33
  // keeps 32 bytes.
  if (text.size() <= room) return text;
  auto cut = uint32_t(room);
  UTF8TruncatePartial(text.data(), cut);
  text.resize(cut);
  return text;
}

std::string OldLineOverflow(CTransaction& transaction, int16_t n, std::size_t room) {
  // The buffer has a spare byte beyond room for the terminator, and is at least two bytes long
  // even when room is 0. The text is then trimmed at its first zero byte.
  std::string rest(std::max<std::size_t>(room, 1) + 1, '\0');
  transaction.RDetailText(n, rest.data(), int32_t(rest.size()));
  rest.resize(std::strlen(rest.c_str()));
  return Fitted(rest, room);
}

bool IsReturn(char c) {
  return c == '\r' || c == '\n';
}

}  // namespace

// Read by GetGeneralDetailDescription to choose between joining a description's lines and keeping
// just the first.
bool gGeneratingReport = false;

void StoreDetailDescription(CTransaction& transaction, CSubFile& lines, int16_t n, const char* text,
                            int32_t length) {
  CDetail* line = LineAt(lines, n);
  if (line == nullptr) return;
  // A negative length is taken as empty text.
  std::string_view whole(text, std::size_t(std::max(length, 0)));
  // A null string space marks a document whose lines hold the whole description themselves.
  if (transaction.StringSpace() == nullptr) {
    line->WLongFieldString(CDetail::kDescription, whole);
    return;
  }
  std::string head = Fitted(std::string(whole), kOldLineText);
  line->SetText(CDetail::kDescription, std::string_view(head));
  // The rest starts where head really ended, not at byte 33, so a character that did not fit moves
  // over whole. An empty rest is also passed on, so that a shorter text does not keep the old
  // overflow.
  transaction.WDetailText(n, std::string(whole.substr(head.size())).c_str());
}

int32_t RetrieveDetailDescription(CTransaction& transaction, CSubFile& lines, int16_t n, char* buffer,
                                  int32_t size) {
  CDetail* line = LineAt(lines, n);
  if (line == nullptr || size <= 0) return 0;
  std::string text;
  if (transaction.StringSpace() == nullptr) {
    text = line->RLongFieldString(CDetail::kDescription);
  } else {
    Str255 head;
    line->RDescription(head);
    text = PToStd(head);
    // The overflow is fetched just when the buffer has room beyond the first part, and is limited
    // to that room.
    if (std::size_t(size) > kOldLineText) text += OldLineOverflow(transaction, n, std::size_t(size) - kOldLineText);
  }
  auto length = int32_t(std::min<std::size_t>(text.size(), std::size_t(size)));
  std::memcpy(buffer, text.data(), std::size_t(length));
  // Text that fills the buffer gets no terminator, so callers must rely on the returned length.
  if (length < size) buffer[length] = 0;
  return length;
}

void CDetail::SaveLongTextStandalone(CTransaction& transaction, CSubFile& lines, int16_t n) {
  char text[kLongFieldMaxText + 1];
  int32_t length = RetrieveDetailDescription(transaction, lines, n, text, kLongFieldMaxText);
  // The string belongs to this object, while n selects the line that is read. Later saves reuse
  // it, and Dispose frees it.
  if (savedDescription == nullptr) savedDescription = new std::string;
  savedDescription->assign(text, std::size_t(length));
}

void CDetail::RestoreLongTextStandalone(CTransaction& transaction, CSubFile& lines, int16_t n) {
  // With nothing saved the target line is left alone. A saved empty description is different: it
  // is written back and replaces the line's text.
  if (savedDescription == nullptr) return;
  StoreDetailDescription(transaction, lines, n, savedDescription->data(), int32_t(savedDescription->size()));
}

void GetGeneralDetailDescription(CTransaction& transaction, CDetail& line, StringPtr out, bool withName) {
  Str255 first;
  line.RDescription(first);
  // A line without its own text is described by the transaction instead, and the prefix and return
  // handling below are skipped.
  if (first[0] == 0) {
    if (withName) {
      transaction.RNameAndDesc(out);
    } else {
      char text[kLongFieldMaxText + 1];
      int16_t length = 0;
      transaction.RLongDescription(text, &length, sizeof text);
      StdToP(Fitted(std::string(text, std::size_t(std::max<int16_t>(length, 0))), 255), out);
    }
    return;
  }
  std::string prefix;
  if (withName) {
    Str255 toFrom;
    transaction.RLongToFor(toFrom);
    std::string whole = PToStd(toFrom);
    // The prefix is the first line of the name, marked when more follows: "Name", a return and
    // "Street" give "Name" with an ellipsis.
    std::size_t end = std::find_if(whole.begin(), whole.end(), IsReturn) - whole.begin();
    prefix = whole.substr(0, end);
    if (end < whole.size()) prefix += kEllipsis;
  }
  std::string description = PToStd(first);
  if (transaction.StringSpace() != nullptr)
    description += OldLineOverflow(transaction, line.GetShort(CDetail::kSort), 95);
  // Cutting comes before the returns are handled, and the ellipsis or prefix added later can
  // lengthen the text again, hence the second cut at the end.
  description = Fitted(description, 255);
  if (gGeneratingReport) {
    std::replace_if(description.begin(), description.end(), IsReturn, ' ');
  } else {
    // Outside reports the text stops at its first return, and the ellipsis shows that more was
    // there.
    auto at = std::find_if(description.begin(), description.end(), IsReturn);
    if (at != description.end()) {
      description.erase(at, description.end());
      description += kEllipsis;
    }
  }
  std::string result = prefix.empty() ? description
                       : description.empty() ? prefix
                                             : prefix + kDash + description;
  // The length byte of a P-string allows 255 at most. The prefix stands in front, so an overlong
  // result loses the end of the description first.
  StdToP(Fitted(result, 255), out);
}
