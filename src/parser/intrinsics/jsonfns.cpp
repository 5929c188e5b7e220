// The JSON reader works on the text in memory with an explicit position, so that a value
// that does not parse can hand the position back and the next kind be tried. JSON comes
// from outside: nesting is bounded, every read is checked against the end, and \u escapes
// (with surrogate pairs) are decoded to their code points and written as UTF-8.
#include "parser/intrinsics/jsonfns.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string_view>
#include <type_traits>

#include "parser/values.h"

namespace jsonxx {
namespace {

// Deeper nesting is refused rather than recursed into.
constexpr int kMaxDepth = 512;

// Recursive descent over one text, with pos_ as the only state that moves. ReadValue tries the
// kinds in turn, and ReadArray and ReadObject call it back for their elements. A read that fails
// leaves pos_ where its value began, though white space before it may stay skipped; this is what
// lets a caller try something else at the same place.
class Reader {
 public:
  // The text is viewed, not copied, so it has to outlive the reader.
  explicit Reader(std::string_view text) : text_(text) {}

  size_t position() const { return pos_; }

  bool ReadValue(Value& value, int depth);
  bool ReadObject(Object& object, int depth);
  bool ReadArray(Array& array, int depth);

 private:
  // Bytes come back as 0 to 255, so -1 for the end cannot be confused with a byte of the text.
  int Peek() const { return pos_ < text_.size() ? uint8_t(text_[pos_]) : -1; }

  // Accepts more than JSON does: \v, \f and // comments also count as space. The line break ending
  // a comment is left for the next turn of the loop; a single slash stops the skipping.
  void SkipSpace() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
      } else {
        return;
      }
    }
  }

  bool Match(char c) {
    SkipSpace();
    if (Peek() != uint8_t(c)) return false;
    ++pos_;
    return true;
  }

  bool ReadString(std::string& out);
  bool ReadNumber(long double& out);
  bool ReadWord(std::string_view word) {
    SkipSpace();
    // Near the end substr gives a shorter piece, which compares unequal, so no length check is
    // needed. This relies on pos_ staying within the text, since substr throws beyond it.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  // The code point of a \u escape whose "\u" has been read; -1 when none.
  long ReadEscapedCodePoint();

  std::string_view text_;
  size_t pos_ = 0;
};

// Expects a code point up to 0x10FFFF that is no surrogate; ReadString replaces lone surrogates
// before calling.
void AppendUTF8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

long Reader::ReadEscapedCodePoint() {
  // At most four hex digits; only the digits are consumed, so a short escape never eats
  // the closing quote.
  size_t end = std::min(pos_ + 4, text_.size());
  long cp = 0;
  bool any = false;
  for (; pos_ < end; ++pos_) {
    int digit = HexDigit(text_[pos_]);
    if (digit < 0) break;
    cp = cp * 16 + digit;
    any = true;
  }
  return any ? cp : -1;
}

// Takes single quotes as well as double ones, and only the kind that opened the text closes it.
// When the text is not closed, `out` keeps what was read so far; ReadValue clears it on its way
// out.
bool Reader::ReadString(std::string& out) {
  SkipSpace();
  int quote = Peek();
  if (quote != '"' && quote != '\'') return false;
  size_t start = pos_++;
  out.clear();
  while (pos_ < text_.size()) {
    char c = text_[pos_++];
    if (c == char(quote)) return true;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (pos_ >= text_.size()) {
      out += '\\';
      break;
    }
    char e = text_[pos_++];
    switch (e) {
      case '/':
      case '\\':
        out += e;
        break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        long cp = ReadEscapedCodePoint();
        // An escape without hex digits adds nothing; the text after it is read as ordinary
        // characters.
        if (cp < 0) break;
        if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
          size_t back = pos_;
          pos_ += 2;
          long low = ReadEscapedCodePoint();
          if (low >= 0xDC00 && low <= 0xDFFF) {
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else {
            pos_ = back;
          }
        }
        // A lone surrogate is no character: it reads as the replacement character.
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        AppendUTF8(out, static_cast<unsigned long>(cp));
        break;
      }
      default:
        if (e == char(quote)) {
          out += e;
        } else {
          // An unknown escape keeps its backslash, and so does the other kind of quote: \' inside
          // double quotes stays two characters.
          out += '\\';
          out += e;
        }
        break;
    }
  }
  pos_ = start;  // not closed
  return false;
}

// Looser than JSON: a leading plus, leading zeros, ".5" and "5." are all accepted. At least one
// digit is needed before the exponent, so a lone sign or point is refused with pos_ still in front
// of it.
bool Reader::ReadNumber(long double& out) {
  SkipSpace();
  size_t start = pos_, i = pos_;
  auto digits = [&] {
    size_t from = i;
    while (i < text_.size() && text_[i] >= '0' && text_[i] <= '9') ++i;
    return i - from;
  };
  if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < text_.size() && text_[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
    size_t mark = i++;
    if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
    // An e without digits after it is no exponent: "2em" reads as 2 and leaves pos_ at the e.
    if (digits() == 0) i = mark;
  }
  std::string number(text_.substr(start, i - start));
  // strtold needs a NUL-terminated string, hence the copy. It sees just the characters scanned
  // above, so hexadecimal, "inf" and "nan" cannot get in; a number too large for the type becomes
  // infinity.
  out = std::strtold(number.c_str(), nullptr);
  pos_ = i;
  return true;
}

// `depth` counts the containers around the value and grows only where one opens. 512 levels are
// read; the 513th is refused, and that failure travels up through each enclosing container, so the
// whole text is refused.
bool Reader::ReadValue(Value& value, int depth) {
  value.reset();
  if (depth > kMaxDepth) return false;
  SkipSpace();
  size_t start = pos_;
  if (Peek() == ',') {
    // A missing value before a comma reads as null, and the comma is left for the caller: "[1,,2]"
    // gives 1, null, 2.
    value.type = Value::NULL_;
    return true;
  }
  if (ReadString(value.string_value)) {
    value.type = Value::STRING_;
    return true;
  }
  if (ReadNumber(value.number_value)) {
    value.type = Value::NUMBER_;
    return true;
  }
  if (ReadWord("true") || ReadWord("false")) {
    value.type = Value::BOOL_;
    // Both words end in e, so the letter before it decides: u in "true", s in "false".
    value.bool_value = text_[pos_ - 1] == 'e' && text_[pos_ - 2] == 'u';
    return true;
  }
  if (ReadWord("null")) {
    value.type = Value::NULL_;
    return true;
  }
  if (Peek() == '[') {
    auto array = std::make_unique<Array>();
    if (ReadArray(*array, depth + 1)) {
      value.type = Value::ARRAY_;
      value.array_value = std::move(array);
      return true;
    }
  } else if (Peek() == '{') {
    auto object = std::make_unique<Object>();
    if (ReadObject(*object, depth + 1)) {
      value.type = Value::OBJECT_;
      value.object_value = std::move(object);
      return true;
    }
  }
  // Drops whatever a failed attempt left behind, such as the start of an unclosed string, so a
  // refused value is INVALID_ and empty.
  value.reset();
  pos_ = start;
  return false;
}

bool Reader::ReadArray(Array& array, int depth) {
  array.reset();
  size_t start = pos_;
  if (depth > kMaxDepth || !Match('[')) return false;
  for (;;) {
    auto element = std::make_unique<Value>();
    // A failed read has put the position back, so the test for the closing bracket after the loop
    // decides. That is how "[]" is accepted, and "[1,]" as an array of one element.
    if (!ReadValue(*element, depth)) break;
    array.values.push_back(std::move(element));
    if (!Match(',')) break;
  }
  if (Match(']')) return true;
  // A refused array is handed back empty, not with the elements read before the failure.
  array.reset();
  pos_ = start;
  return false;
}

bool Reader::ReadObject(Object& object, int depth) {
  object.reset();
  size_t start = pos_;
  if (depth > kMaxDepth || !Match('{')) return false;
  std::string name;
  for (;;) {
    if (!ReadString(name)) break;
    if (!Match(':')) {
      // Leaving the loop with break would not do here: for {"a"} the closing brace would match
      // next and the object would be accepted.
      object.reset();
      pos_ = start;
      return false;
    }
    auto member = std::make_unique<Value>();
    if (!ReadValue(*member, depth)) break;
    // A repeated name replaces the earlier member, so the last one counts.
    object.members[name] = std::move(member);
    if (!Match(',')) break;
  }
  if (Match('}')) return true;
  object.reset();
  pos_ = start;
  return false;
}

// Parses from the stream's position and leaves the stream just after what was read.
template <typename Target, typename Read>
bool ParseStream(std::istream& input, Target& target, Read read) {
  // Taken before the text is read, since reading consumes the stream to its end. It is -1 when the
  // stream cannot tell its position.
  std::streampos start = input.tellg();
  std::string rest{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
  Reader reader(rest);
  bool ok = read(reader, target);
  // Clears the stream's state whether or not the parse succeeded, so that seekg can work; a failed
  // parse shows only in the returned bool.
  input.clear();
  // After a failure the position is that of the value that did not parse, at most white space
  // further on. A stream that cannot tell its position stays read to the end.
  if (start != std::streampos(-1)) input.seekg(start + std::streamoff(reader.position()));
  return ok;
}

// --- XML ---

using EscapeTable = std::array<std::string, 256>;

const EscapeTable& ContentEscapes() {
  static const EscapeTable table = [] {
    EscapeTable t;
    for (int i = 0; i < 256; ++i) t[size_t(i)] = std::string(1, char(i));
    t['<'] = "&lt;";
    t['>'] = "&gt;";
    t['&'] = "&amp;";
    return t;
  }();
  return table;
}

const EscapeTable& AttributeEscapes() {
  static const EscapeTable table = [] {
    // Attributes are written between double quotes, so the double quote is the one character to
    // escape beyond those of content.
    EscapeTable t = ContentEscapes();
    t['"'] = "&quot;";
    return t;
  }();
  return table;
}

const EscapeTable& NameCleaning() {
  static const EscapeTable table = [] {
    EscapeTable t;
    for (int i = 0; i < 256; ++i) {
      bool alnum = (i >= '0' && i <= '9') || (i >= 'a' && i <= 'z') || (i >= 'A' && i <= 'Z');
      // Works byte by byte, so a letter of two UTF-8 bytes becomes two underscores. Different
      // names can end as the same tag, and the name attribute keeps them apart.
      t[size_t(i)] = alnum ? std::string(1, char(i)) : "_";
    }
    return t;
  }();
  return table;
}

void AppendMapped(std::string& out, std::string_view text, const EscapeTable& table) {
  // Without the cast, bytes above 127 would index below the table where char is signed.
  for (char c : text) out += table[uint8_t(c)];
}

const char* TypeName(Value::Kind kind) {
  switch (kind) {
    case Value::NUMBER_: return "json:number";
    case Value::STRING_: return "json:string";
    case Value::BOOL_: return "json:boolean";
    case Value::ARRAY_: return "json:array";
    case Value::OBJECT_: return "json:object";
    // Also covers INVALID_, so a value that was never set shows as null.
    default: return "json:null";
  }
}

constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Declared ahead because WriteElement and WriteChildren call each other, once per level of
// nesting.
void WriteElement(std::string& out, Value::Kind kind, const Value* value, const std::string& name,
                  int level, const std::string& attributes);

// A container kind whose pointer is null writes no children, so the element comes out empty.
void WriteChildren(std::string& out, const Value* value, Value::Kind kind, int level) {
  static const std::string kNoName;
  if (kind == Value::ARRAY_ && value && value->array_value) {
    for (const auto& element : value->array_value->values) {
      WriteElement(out, element->type, element.get(), kNoName, level, "");
    }
  } else if (kind == Value::OBJECT_ && value && value->object_value) {
    for (const auto& [name, member] : value->object_value->members) {
      WriteElement(out, member->type, member.get(), name, level, "");
    }
  }
}

void WriteElement(std::string& out, Value::Kind kind, const Value* value, const std::string& name,
                  int level, const std::string& attributes) {
  // Deep nesting indents every element: past the text cap the result is refused anyway.
  if (!TextFits(out.size())) return;
  std::string indent(size_t(level), '\t');
  std::string tag;
  out += indent;
  out += '<';
  // An element without a name carries its type, one with a name carries only the name: {"a b":[1]}
  // gives an a_b element with name="a b", holding a JsonItem of type json:number.
  if (name.empty()) {
    tag = "JsonItem";
    out += tag + " type=\"" + TypeName(kind) + '"';
  } else {
    AppendMapped(tag, name, NameCleaning());
    out += tag + " name=\"";
    AppendMapped(out, name, AttributeEscapes());
    out += '"';
  }
  if (!attributes.empty()) out += ' ' + attributes;
  std::string closing = "</" + tag + ">\n";
  switch (kind) {
    case Value::NUMBER_: {
      char number[64];
      // At most 19 significant digits, without trailing zeros: 5.0 is written as 5, and 1e19 as
      // 1e+19. The sign, digits and exponent fit well within the 64 bytes.
      std::snprintf(number, sizeof number, "%.19Lg", value->number_value);
      out += '>';
      out += number;
      out += closing;
      return;
    }
    case Value::STRING_:
      out += '>';
      AppendMapped(out, value->string_value, ContentEscapes());
      out += closing;
      return;
    case Value::BOOL_:
      out += value->bool_value ? ">true" : ">false";
      out += closing;
      return;
    case Value::ARRAY_:
    case Value::OBJECT_:
      out += ">\n";
      WriteChildren(out, value, kind, level + 1);
      // The children ended with a line break, so the closing tag needs the indent of its opening
      // tag again.
      out += indent + closing;
      return;
    default:
      out += " />\n";
      return;
  }
}

// A root container written as a value without a name.
template <typename Container>
std::string ContainerXML(const Container& container, Value::Kind kind, const std::string& header,
                         const std::string& attributes) {
  std::string out = header.empty() ? kHeader : header;
  out += "<JsonItem type=\"";
  out += TypeName(kind);
  out += '"';
  // The attributes go out exactly as given, so the caller has to pass them already escaped.
  if (!attributes.empty()) out += ' ' + attributes;
  out += ">\n";
  // Chosen at compile time, because `values` and `members` each exist in only one of the two
  // container types.
  if constexpr (std::is_same_v<Container, Array>) {
    for (const auto& element : container.values) WriteElement(out, element->type, element.get(), "", 1, "");
  } else {
    for (const auto& [name, member] : container.members) WriteElement(out, member->type, member.get(), name, 1, "");
  }
  out += "</JsonItem>\n";
  return out;
}

}  // namespace

// --- Object ---

Object& Object::operator=(const Object& other) {
  if (this == &other) return *this;
  // Import merges into what is there, so assignment has to empty the object first; the test above
  // keeps self-assignment from erasing its own source.
  reset();
  import(other);
  return *this;
}

void Object::import(const Object& other) {
  if (this == &other) return;
  // Each member is copied in depth, so the two objects share nothing. A name present in both takes
  // the other's value, and the rest of this object's members stay.
  for (const auto& [name, member] : other.members) members[name] = std::make_unique<Value>(*member);
}

bool Object::parse(std::istream& input, Object& object) {
  // The root container is itself level 1. Value::parse starts at 0 instead, because ReadValue adds
  // the one when it meets a container, so both allow the same nesting.
  return ParseStream(input, object, [](Reader& reader, Object& target) { return reader.ReadObject(target, 1); });
}

std::string Object::xml(int, const std::string& header, const std::string& attributes) const {
  return ContainerXML(*this, Value::OBJECT_, header, attributes);
}

// --- Array ---

Array& Array::operator=(const Array& other) {
  if (this == &other) return *this;
  // Import appends, so without this the old elements would stay in front of the copied ones.
  reset();
  import(other);
  return *this;
}

void Array::import(const Array& other) {
  // Copies first, so that importing an array into itself doubles it cleanly.
  std::vector<std::unique_ptr<Value>> copies;
  copies.reserve(other.values.size());
  for (const auto& value : other.values) copies.push_back(std::make_unique<Value>(*value));
  for (auto& copy : copies) values.push_back(std::move(copy));
}

bool Array::parse(std::istream& input, Array& array) {
  return ParseStream(input, array, [](Reader& reader, Array& target) { return reader.ReadArray(target, 1); });
}

std::string Array::xml(int, const std::string& header, const std::string& attributes) const {
  return ContainerXML(*this, Value::ARRAY_, header, attributes);
}

// --- Value ---

Value& Value::operator=(const Value& other) {
  if (this != &other) import(other);
  return *this;
}

void Value::reset() {
  // INVALID_ marks a value that holds nothing; ReadValue starts from this state and returns to it
  // on failure.
  type = INVALID_;
  number_value = 0;
  string_value.clear();
  bool_value = false;
  array_value.reset();
  object_value.reset();
}

// Assigning a value one of the elements of its own array is such a case: the reset below destroys
// that array, and the source with it.
void Value::import(const Value& other) {
  if (this == &other) return;
  // Copied before this value is reset, in case `other` lives inside it.
  Value copy;
  copy.type = other.type;
  copy.number_value = other.number_value;
  copy.string_value = other.string_value;
  copy.bool_value = other.bool_value;
  if (other.array_value) copy.array_value = std::make_unique<Array>(*other.array_value);
  if (other.object_value) copy.object_value = std::make_unique<Object>(*other.object_value);
  reset();
  type = copy.type;
  number_value = copy.number_value;
  // The copies made above are moved in, so the tree is copied in depth only once.
  string_value = std::move(copy.string_value);
  bool_value = copy.bool_value;
  array_value = std::move(copy.array_value);
  object_value = std::move(copy.object_value);
}

bool Value::parse(std::istream& input, Value& value) {
  return ParseStream(input, value, [](Reader& reader, Value& target) { return reader.ReadValue(target, 0); });
}

bool Value::parse(const std::string& text) {
  Reader reader(text);
  // Reading stops after the first value, and what follows it is not examined: "1 x" gives the
  // number 1 and true. Empty text gives false.
  return reader.ReadValue(*this, 0);
}

// --- XML ---

std::string xml(const std::string& json, int format) {
  size_t start = 0;
  while (start < json.size() && uint8_t(json[start]) < 33) ++start;
  Reader reader(std::string_view(json).substr(start));
  // Only an object or an array can be the root, and the first character decides which is tried.
  // Text after its closing bracket is ignored.
  if (start < json.size() && json[start] == '{') {
    Object object;
    if (reader.ReadObject(object, 1)) return object.xml(format);
  } else if (start < json.size() && json[start] == '[') {
    Array array;
    if (reader.ReadArray(array, 1)) return array.xml(format);
  }
  // A text that does not parse, a bare number or string, and empty text all give the XML header
  // alone, with no error raised.
  return kHeader;
}

std::string xml(std::istream& input, int format) {
  // Takes everything left in the stream and, unlike the parse functions, does not move it back to
  // the end of the JSON.
  std::string text{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
  return xml(text, format);
}

}  // namespace jsonxx
