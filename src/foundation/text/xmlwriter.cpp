// The streaming XML writer. Tags are composed whole in a string, so names and attribute
// values of any length are written as they stand.
#include "foundation/text/xmlwriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/files/datafile.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"

namespace {

// No encoding is named, so XML readers assume UTF-8, the form WriteBytesEntityEncoded produces.
constexpr char kProlog[] = "<?xml version=\"1.0\"?>\n";
// Deeper elements stay at six tabs, while depth_ itself goes on counting.
constexpr uint32_t kMostIndentTabs = 6;
constexpr OSErr kNoOutputErr = -50;  // written to the standard output: nothing to read back

// True only sends the text down the slower path of WriteBytesEntityEncoded; quotes and byte 127
// still come out of it unchanged.
bool NeedsEncoding(unsigned char c) {
  return c < 32 || c > 126 || c == '"' || c == '&' || c == '\'' || c == '<' || c == '>';
}

// The length without trailing blanks and bytes 0 to 6; tabs, line feeds and returns stay.
int TrimmedLength(const char* bytes, int length) {
  while (length > 0) {
    unsigned char last = static_cast<unsigned char>(bytes[length - 1]);
    if (last != ' ' && last >= 7) break;
    --length;
  }
  return length;
}

std::string Formatted(const char* format, auto value) {
  char text[400];  // "%lf" of the largest double is 316 characters
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

XMLWriter::XMLWriter(CDataFile* output) : output_(output) {}

OSErr XMLWriter::GetFileAsString(std::string& text) {
  if (!output_) return kNoOutputErr;
  return output_->ReadAll(text);
}

void XMLWriter::Indent(std::string& out) const {
  if (indent) out.append(std::min(depth_, kMostIndentTabs), '\t');
}

void XMLWriter::AppendAttributes(std::string& tag, bool lastFirst) {
  size_t count = attributes_.Count();
  for (size_t n = 0; n < count; ++n) {
    // With a and b queued in that order, an open tag carries b before a, and an empty tag a before
    // b.
    const auto& [name, value] = attributes_.At(lastFirst ? count - 1 - n : n);
    std::string encoded;
    // While capture_ is set, WriteASCIIBytes appends to this string instead of the output, so
    // attribute values pass through the same encoder as text. It must be reset before the tag
    // itself is written.
    capture_ = &encoded;
    WriteBytesEntityEncoded(value.data(), int(value.size()));
    capture_ = nullptr;
    bool hasDouble = encoded.find('"') != std::string::npos;
    bool hasSingle = encoded.find('\'') != std::string::npos;
    if (hasDouble && hasSingle) continue;  // no quoting could hold it
    // The encoder leaves quotes as they are, so the delimiter has to be the kind the value does
    // not contain.
    char quote = hasDouble ? '\'' : '"';
    tag += ' ';
    tag += name;
    tag += '=';
    tag += quote;
    tag += encoded;
    tag += quote;
  }
  attributes_.Clear();
}

// The tag is left unclosed, so that the caller can end it as an open or an empty one.
std::string XMLWriter::TagWithAttributes(const char* name, bool lastFirst) {
  std::string tag;
  Indent(tag);
  tag += '<';
  tag += name;
  AppendAttributes(tag, lastFirst);
  return tag;
}

void XMLWriter::WriteOpenTag(const char* name) {
  WriteText(TagWithAttributes(name, true) + '>');
}

void XMLWriter::Begin(const char* name) {
  // The depth alone decides this, so a Begin after the outermost End writes the prolog again, and
  // a leaf written at depth 0 gets none.
  if (depth_ == 0) WriteASCIIBytes(kProlog, int(std::strlen(kProlog)));
  WriteOpenTag(name);
  if (indent) WriteASCIIBytes("\n", 1);
  // Raised only after the tag is written, so the tag sits at its parent's level and its children
  // one deeper.
  ++depth_;
}

void XMLWriter::End(const char* name) {
  // Lowered before indenting, so the closing tag lines up with its opening one. The test keeps the
  // unsigned depth from wrapping on a surplus End.
  if (depth_ > 0) --depth_;
  std::string tag;
  Indent(tag);
  tag += "</";
  tag += name;
  tag += ">\n";
  WriteText(tag);
}

void XMLWriter::Write(const char* name) {
  WriteText(TagWithAttributes(name, false) + (indent ? " />\n" : " />"));
}

// Queued attributes go onto this open tag. No line feed follows it, since that would become part
// of the content. With encode off, the content must already be valid XML.
void XMLWriter::WriteLeaf(const char* name, const char* content, int length, bool encode) {
  WriteOpenTag(name);
  if (encode)
    WriteBytesEntityEncoded(content, length);
  else
    WriteASCIIBytes(content, length);
  std::string close = "</";
  close += name;
  close += indent ? ">\n" : ">";
  WriteText(close);
}

void XMLWriter::Write(const char* name, const char* text) {
  // A null text gets length 0, and the encoder returns before it touches the pointer, leaving an
  // empty element.
  WriteLeaf(name, text, text ? int(std::strlen(text)) : 0, true);
}

void XMLWriter::Write(const char* name, int value) {
  std::string text = Formatted("%d", value);
  WriteLeaf(name, text.data(), int(text.size()), false);
}

void XMLWriter::Write(const char* name, unsigned int value) {
  std::string text = Formatted("%u", value);
  WriteLeaf(name, text.data(), int(text.size()), false);
}

void XMLWriter::Write(const char* name, double value, bool money) {
  // Nonzero values between -1 and 1 get 16 decimals, so that small ones keep their digits: 0.125
  // gives "0.1250000000000000", while 2.5 gives "2.500000" and zero "0.000000".
  std::string text;
  if (money)
    text = Formatted("%0.2lf", value);
  else if (std::isinf(value))
    text = value > 0 ? "inf" : "-inf";
  else if (value != 0 && std::fabs(value) < 1)
    text = Formatted("%0.16f", value);
  else
    text = Formatted("%lf", value);
  WriteLeaf(name, text.data(), int(text.size()), false);
}

void XMLWriter::Write(const char* name, ConstStringPtr text) {
  Write(name, reinterpret_cast<const char*>(text + 1), text[0]);
}

void XMLWriter::Write(const char* name, const char* bytes, int length) {
  WriteLeaf(name, bytes, TrimmedLength(bytes, length), true);
}

void XMLWriter::WriteValidatedString(const char* name, ConstStringPtr text) {
  // The conversion rewrites the string in place, so it works on a copy and the caller's text stays
  // as it was.
  Str255 copy;
  CopyPString(text, copy);
  CheckAndConvertUTF8StringFromFile(copy, sizeof copy);
  Write(name, copy);
}

void XMLWriter::WriteTransparent(const char* name, ConstStringPtr text) {
  Write(name, text);
}

void XMLWriter::WriteASCII(const char* name, const char* bytes, int length) {
  WriteLeaf(name, bytes, length, false);
}

void XMLWriter::WriteCDATA(const char* name, const char* bytes, int length) {
  std::string content = "<![CDATA[";
  std::string_view text(bytes, length > 0 ? size_t(length) : 0);
  // A CDATA section cannot contain its own end mark, so each one found is split across two
  // sections: "a]]>b" becomes a section holding "a]]" and another holding ">b", which a reader
  // joins again.
  for (size_t at = 0;;) {
    size_t end = text.find("]]>", at);
    if (end == std::string_view::npos) {
      content += text.substr(at);
      break;
    }
    content += text.substr(at, end - at);
    content += "]]]]><![CDATA[>";
    at = end + 3;
  }
  content += "]]>";
  WriteLeaf(name, content.data(), int(content.size()), false);
}

void XMLWriter::Attribute(const char* name, const char* value) {
  attributes_.AddValue(name, value ? value : "");
}

void XMLWriter::Attribute(const char* name, ConstStringPtr value) {
  attributes_.AddValue(name, std::string_view(reinterpret_cast<const char*>(value + 1), value[0]));
}

void XMLWriter::Attribute(const char* name, int value) {
  attributes_.AddValue(name, Formatted("%d", value));
}

void XMLWriter::Attribute(const char* name, float value) {
  // Six significant digits: 0.5 stays "0.5", and 1234567 becomes "1.23457e+06".
  attributes_.AddValue(name, Formatted("%g", double(value)));
}

void XMLWriter::WriteBytesEntityEncoded(const char* bytes, int length) {
  if (length <= 0) return;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  // Printable ASCII without special characters is written straight from the caller's buffer, with
  // no copy made.
  bool plain = true;
  for (int i = 0; i < length && plain; ++i) plain = !NeedsEncoding(p[i]);
  if (plain) return WriteASCIIBytes(bytes, length);

  while (length > 0 && p[length - 1] == 0) --length;
  std::string text(bytes, size_t(length));
  if (!IsValidUTF8(text.data(), int32_t(text.size()))) {
    ConsoleOutput("[ERROR] invalid utf8 in source text");
    // A lead byte whose sequence was cut off.
    while (!text.empty() && static_cast<unsigned char>(text.back()) > 191) text.pop_back();
    text = SystemToUTF8Encoding(text.data(), int32_t(text.size()));
  }
  if (text.empty()) return;

  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (unsigned char c : text) {
    if (c >= 128) {
      out += char(c);
    } else if (c == '\n' || c == '\r' || c == '\t') {
      // Written as character references because an XML reader would otherwise turn a return into a
      // line feed, and tabs and line feeds in attributes into blanks.
      out += Formatted("&#%d;", int(c));
    } else if (c < 32) {
      // XML 1.0 does not allow the other control characters even as references, so they are
      // dropped.
      continue;
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += char(c);
    }
  }
  WriteText(out);
}

// The single exit for all output: the capture string comes first, then the file, then the standard
// output. The bytes are not checked, and encoded UTF-8 passes through here too.
void XMLWriter::WriteASCIIBytes(const char* bytes, int length) {
  // Caught here because the casts below would turn a negative length into a huge unsigned one.
  if (length < 0) {
    ConsoleOutput("[ERROR] bad length");
    return;
  }
  if (length == 0) return;
  if (capture_)
    capture_->append(bytes, size_t(length));
  else if (output_)
    output_->WriteSome(bytes, uint32_t(length));
  else
    std::fwrite(bytes, 1, size_t(length), stdout);
}
