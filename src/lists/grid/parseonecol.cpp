// Column appendages and the one-column reader. A specification is positional: the parts
// after the title are the width, the alignment and the access, in that order; a part
// that does not begin as its kind should is skipped and the column keeps the default.
#include "lists/grid/parseonecol.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "schema/schema.h"

namespace {

// Reads the text of a column appendage and settles which field of a table it shows.
// MakeColumnAppendage cuts the texts to their limits, ParseOneCol turns the specification into a
// column, and ResolveColumnAppendage looks up the name and either returns the column with its
// field or logs a refusal. Parsing itself cannot fail, as bad parts leave defaults, so refusals
// depend on the table and the name alone. The end of the string counts as the end of a part, which
// is what stops the scanning loops.
bool EndsPart(char c) { return c == '|' || c == '\t' || c == '\n' || c == '\0'; }

// The tables whose records keep tagged values in a text field, and that field.
struct TaggedTable {
  int16_t table, field;
};
constexpr TaggedTable kTaggedTables[] = {{kDetailFile, 40}, {kJobSheetFile, 32}};

void LogRefusal(const char* what, const tColumnAppendage& appendage) {
  ConsoleOutput("[ERROR] %s column appendage %s, %s", what, appendage.name.c_str(), appendage.spec.c_str());
}

}  // namespace

std::string CutAtUtf8Boundary(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  uint32_t length = uint32_t(limit);
  // Shortens length in place, to drop a character that the limit would split.
  UTF8TruncatePartial(text.data(), length);
  return std::string(text.substr(0, length));
}

tColumnAppendage MakeColumnAppendage(std::string_view name, std::string_view spec) {
  return {CutAtUtf8Boundary(name, kAppendageNameBytes), CutAtUtf8Boundary(spec, kAppendageSpecBytes)};
}

// "Price|60*|R|r" gives the title Price, width 60, right alignment throughout, no edit flag, and
// true for the star. A null specification is read as an empty one and gives the defaults.
bool ParseOneCol(const char* spec, tColumn* column, int& titleLength) {
  const char* at = spec ? spec : "";
  const char* titleEnd = at;
  while (!EndsPart(*titleEnd)) ++titleEnd;
  // Measured before the title is cut, so it can exceed the length of the title kept.
  titleLength = int(titleEnd - at);
  column->title = CutAtUtf8Boundary(std::string_view(at, size_t(titleLength)), kAppendageTitleBytes);
  column->width = kDefaultColumnWidth;
  column->headAlign = column->cellAlign = column->footAlign = 'L';
  column->flags = kColumnEditable;
  bool stretch = false;
  at = titleEnd;
  // Parts 1 to 3 after the title: width, alignment, access.
  for (int part = 1; part <= 3 && *at == '|'; ++part) {
    const char* begin = ++at;
    while (!EndsPart(*at)) ++at;
    // An empty part keeps its default but still counts, so "Price||R" sets the alignment. The
    // check also keeps a terminating zero from strchr below, which would find it in the letters.
    if (begin == at) continue;
    if (part == 1 && *begin >= '0' && *begin <= '9') {
      int32_t width = 0;
      // Bounded after each digit, so a long number cannot overflow: "99999" reaches 2000 at the
      // fourth digit and stays there.
      for (const char* digit = begin; digit < at && *digit >= '0' && *digit <= '9'; ++digit)
        width = std::min<int32_t>(width * 10 + (*digit - '0'), kAppendageMaxWidth);
      column->width = int16_t(width);
      stretch = at[-1] == '*';
    } else if (part == 2 && std::strchr("LCRD", *begin)) {
      column->headAlign = column->cellAlign = column->footAlign = *begin;
    } else if (part == 3 && (*begin == 'r' || *begin == 'w')) {
      column->flags = *begin == 'r' ? 0 : kColumnEditable;
    }
  }
  return stretch;
}

std::optional<tAppendedColumn> ResolveColumnAppendage(const tColumnAppendage& appendage, int16_t table,
                                                      const std::vector<int16_t>& shownFields, float scale) {
  if (table < 0 || table >= gSchema8.tableCount) {
    LogRefusal("Unknown/unsupported", appendage);
    return std::nullopt;
  }
  tAppendedColumn made;
  int titleLength = 0;
  ParseOneCol(appendage.spec.c_str(), &made.column, titleLength);
  // Scaled after the bound of 2000, so the result fits 16 bits up to a scale of about 16.
  made.column.width = int16_t(std::lround(made.column.width * scale));
  made.column.flags = uint8_t(made.column.flags | kColumnUserAppended);
  if (made.column.title && made.column.title->empty()) made.column.title.reset();

  Str255 name;
  StdToP(appendage.name, name);
  int16_t field = FindFieldNum(table, name);
  const tFileSchema& file = gSchema8.tables[table];
  // A field that fails this test or the flag test below is not refused yet; its name may still be
  // a tag.
  if (field >= 4 && field < file.fieldCount) {
    const tFieldSchema& schema = file.fields[field];
    if (schema.flags & (kFieldUserData | kFieldReplaceNotListed)) {
      // A credential is never shown, whatever its other flags say.
      if (schema.flags & (kFieldTaggedText | kFieldSecret)) {
        LogRefusal("Invalid", appendage);
        return std::nullopt;
      }
      for (int16_t shown : shownFields)
        if (shown == field) {
          LogRefusal("Duplicated", appendage);
          return std::nullopt;
        }
      made.field = field;
      return made;
    }
  }
  // Tried after the real fields, so a usable field with such a name wins. The fields already shown
  // are not checked here, since several tags can share the one text field.
  if (appendage.name.size() >= 2 && appendage.name[1] == '_') {
    for (const TaggedTable& tagged : kTaggedTables)
      if (tagged.table == table) {
        made.field = tagged.field;
        return made;
      }
    LogRefusal("Unsupported tagged", appendage);
    return std::nullopt;
  }
  LogRefusal("Unknown/unsupported", appendage);
  return std::nullopt;
}
