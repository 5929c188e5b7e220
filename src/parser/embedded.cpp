// Embedded expressions in text, evaluated one after another from the start of the text.
#include "parser/embedded.h"

#include <cstring>
#include <memory>

#include "foundation/text/textencoding.h"
#include "parser/compiler/compiler.h"
#include "parser/formularoot.h"
#include "parser/intrinsics/registry.h"
#include "parser/parser.h"
#include "parser/values.h"
#include "platform/memory.h"

namespace {

// A closing delimiter that starts further than this past the opening one ends the search.
constexpr size_t kLongestReach = 255;

// Each chevron is two UTF-8 bytes, as long as the "<<" or ">>" it stands in for, so the exchange
// leaves the length of a P-string's text unchanged.
constexpr std::string_view kOpenChevron = "\xC2\xAB";   // «
constexpr std::string_view kCloseChevron = "\xC2\xBB";  // »

// A new parser serves each expression and is given back through Dispose by the deleter on return.
// The outcome of Parse is not tested: whatever value it leaves becomes text, and an error value
// becomes its message. The text is taken before KillOperand lets the value go.
std::string Evaluated(const std::string& expression, CNameTable* names) {
  auto parser =
      std::unique_ptr<CParser, void (*)(CParser*)>(new CParser, [](CParser* p) { p->Dispose(); });
  parser->IParser();
  ScopedSetting<bool> safe(gSuppressUnsafeFuncs, true);
  tValue value;
  parser->Parse(expression.c_str(), &value, names);
  std::string text = parser->ValueToString(&value);
  KillOperand(&value);
  return text;
}

// The search resumes after the inserted text, so a replacement is not scanned again: "<<<" becomes
// « followed by "<". `from` must not be empty, since an empty text is found at every position.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string EvalEmbeddedExprs(std::string_view text, std::string_view open, std::string_view close,
                              CNameTable* names) {
  std::string out(text);
  if (open.empty() || close.empty()) return out;
  if (!names) names = gNameTable ? gNameTable : FormulaRoot();
  size_t from = 0;
  for (;;) {
    size_t start = out.find(open, from);
    if (start == std::string::npos) break;
    size_t end = out.find(close, start + open.size());
    // The distance counts from the start of the opening delimiter, so with a two-byte « the
    // expression itself has at most 253 bytes. Stopping here keeps the values already put in.
    if (end == std::string::npos || end - start > kLongestReach) break;
    std::string expression = out.substr(start + open.size(), end - start - open.size());
    std::string value = Evaluated(expression, names);
    // A text grown past what a text value may hold keeps the rest as typed.
    if (out.size() - (end + close.size() - start) + value.size() > kMaxTextBytes) break;
    out.replace(start, end + close.size() - start, value);
    from = start + value.size();
  }
  return out;
}

void EvalEmbeddedExprs(Handle text, Handle* result, const char* open, const char* close,
                       CNameTable* names) {
  if (!result) return;
  *result = nullptr;
  if (!text || !*text) return;
  // This view points into the handle's own block. The string form copies it before any expression
  // runs, so evaluation works on the copy.
  std::string_view bytes(*text, size_t(GetHandleSize(text)));
  if (size_t zero = bytes.find('\0'); zero != std::string_view::npos) bytes = bytes.substr(0, zero);
  std::string out = EvalEmbeddedExprs(bytes, open ? open : "", close ? close : "", names);
  // An empty result still gives a handle, of size 0; a null result means that there was no text or
  // no memory.
  Handle made = NewHandle(Size(out.size()));
  if (!made) return;
  if (!out.empty()) std::memcpy(*made, out.data(), out.size());
  *result = made;
}

void EvalEmeddedExpressionsInString(StringPtr text, CNameTable* names) {
  if (!text) return;
  std::string copy(reinterpret_cast<const char*>(text) + 1, text[0]);
  ReplaceAll(copy, "<<", kOpenChevron);
  ReplaceAll(copy, ">>", kCloseChevron);
  if (copy.find(kOpenChevron) == std::string::npos) return;
  std::string out = EvalEmbeddedExprs(copy, kOpenChevron, kCloseChevron, names);
  if (out == copy) return;  // nothing evaluated: the text stays as typed
  uint32_t length = uint32_t(std::min<size_t>(out.size(), 255));
  if (length < out.size()) UTF8TruncatePartial(out.data(), length);
  text[0] = uint8_t(length);
  std::memcpy(text + 1, out.data(), length);
}
