// Reading a bundle string list from its built-in resource: the list file as authored, one
// item a line, with the escapes \n \r \t \\ \s and \e decoded when an item is fetched.
#include "app/shell/bundlestrings.h"

#include <string>
#include <string_view>

#include "app/shell/appresources.h"
#include "foundation/text/pstring.h"

namespace {

std::string Decoded(std::string_view line) {
  std::string text;
  for (size_t at = 0; at < line.size(); ++at) {
    char c = line[at];
    if (c != '\\' || at + 1 == line.size()) {
      text += c;
      continue;
    }
    switch (line[++at]) {
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 't': text += '\t'; break;
      case 's': text += ' '; break;
      case 'e': break;
      default: text += line[at]; break;  // "\\" and anything the build would have refused
    }
  }
  return text;
}

}  // namespace

void GetBundleString(StringPtr out, int16_t list, int16_t item) {
  out[0] = 0;
  const AppResource* resource = FindAppResource(MakeFourCC("STR#"), list);
  if (!resource || item < 1) return;
  std::string_view rest(reinterpret_cast<const char*>(resource->bytes), resource->length);
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  for (int16_t n = 1; !rest.empty(); ++n) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (n < item) continue;
    // Line ends and the blanks ending a line are not the item's.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    CopyCtoPstr(Decoded(line).c_str(), out, 255);
    return;
  }
}
