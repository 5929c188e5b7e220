// Reading form template sources and writing compiled templates.
//
// A source is read in three steps: lines become records (a line starting with a blank
// continues the record above; '#' at the start of a word begins a comment), records
// become tokens (words and key=value pairs, each knowing its line), and each key's value
// is checked against the field it fills, by the table of keys below. Every value that
// reaches the writer fits its field, so the writer cannot fail on a source.
#include "formc/formsource.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>

#include "foundation/bytes/bloblist.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
// Only the record format's constants: the compiler writes what the framework reads.
#include "framework/forms/formtemplate.h"
#include "platform/memory.h"

namespace {

// Thrown inside the compiler; becomes the FormSourceError of the file.
struct SourceFault {
  int line;
  std::string message;
};

[[noreturn]] void Fault(int line, std::string message) {
  throw SourceFault{line, std::move(message)};
}

// --- Tokens ---

struct Token {
  int line = 0;
  std::string word;    // the key, or the whole word when there is no '='
  bool keyed = false;  // key=value
  bool quoted = false;
  std::string value;
};

struct Record {
  int line = 0;
  std::vector<Token> tokens;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// A quoted text starting at text[at] == '"'; at moves past the closing quote.
std::string QuotedText(const std::string& text, size_t& at, int line) {
  std::string value;
  for (++at; at < text.size(); ++at) {
    char c = text[at];
    if (c == '"') {
      ++at;
      return value;
    }
    if (c != '\\') {
      value += c;
      continue;
    }
    if (++at >= text.size()) break;
    switch (text[at]) {
      case '"':
        value += '"';
        break;
      case '\\':
        value += '\\';
        break;
      case 'r':
        value += '\r';
        break;
      case 'x': {
        int high = at + 1 < text.size() ? HexDigit(text[at + 1]) : -1;
        int low = at + 2 < text.size() ? HexDigit(text[at + 2]) : -1;
        if (high < 0 || low < 0) Fault(line, "\\x takes two hexadecimal digits");
        value += char(high * 16 + low);
        at += 2;
        break;
      }
      default:
        Fault(line, std::string("unknown escape \\") + text[at]);
    }
  }
  Fault(line, "a text is not closed");
}

void Tokenise(const std::string& text, int line, std::vector<Token>& tokens) {
  size_t at = 0;
  while (true) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at >= text.size() || text[at] == '#') return;
    Token token;
    token.line = line;
    if (text[at] == '"') Fault(line, "a text stands where a word or key belongs");
    while (at < text.size() && !IsBlank(text[at]) && text[at] != '=') token.word += text[at++];
    if (at < text.size() && text[at] == '=') {
      token.keyed = true;
      ++at;
      if (at < text.size() && text[at] == '"') {
        token.quoted = true;
        token.value = QuotedText(text, at, line);
        if (at < text.size() && !IsBlank(text[at]))
          Fault(line, "a blank must follow the text of " + token.word + "=");
      } else {
        while (at < text.size() && !IsBlank(text[at])) token.value += text[at++];
        if (token.value.empty()) Fault(line, token.word + "= has no value");
      }
      if (token.word.empty()) Fault(line, "a value has no key");
    }
    tokens.push_back(std::move(token));
  }
}

std::vector<Record> Records(const std::string& source) {
  std::vector<Record> records;
  std::istringstream in(source);
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (line == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    if (!IsValidUTF8(text.data(), int32_t(text.size()))) Fault(line, "the line is not UTF-8");
    std::vector<Token> tokens;
    Tokenise(text, line, tokens);
    if (tokens.empty()) continue;
    if (IsBlank(text[0])) {
      if (records.empty()) Fault(line, "a continuation line has no record above it");
      for (Token& token : tokens) records.back().tokens.push_back(std::move(token));
    } else {
      records.push_back(Record{line, std::move(tokens)});
    }
  }
  return records;
}

// --- Values ---

bool ParseInteger(const std::string& text, long long* value) {
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  int base = 10;
  if (text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0) {
    base = 16;
    at += 2;
  }
  if (at >= text.size() || text.size() - at > 12) return false;
  long long n = 0;
  for (; at < text.size(); ++at) {
    int digit = HexDigit(text[at]);
    if (digit < 0 || digit >= base) return false;
    n = n * base + digit;
  }
  *value = negative ? -n : n;
  return true;
}

long long IntegerIn(const Token& token, long long low, long long high) {
  long long n = 0;
  if (token.quoted || !ParseInteger(token.value, &n))
    Fault(token.line, token.word + "= takes a number");
  if (n < low || n > high) {
    Fault(token.line, token.word + "=" + token.value + " is beyond its field (" +
                          std::to_string(low) + " to " + std::to_string(high) + ")");
  }
  return n;
}

int Characters(const std::string& text) {
  return int(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// A quoted text of at most limit bytes, or limit characters when counted so.
std::string TextIn(const Token& token, int limit, bool characters) {
  if (!token.quoted) Fault(token.line, token.word + "= takes a quoted text");
  int length = characters ? Characters(token.value) : int(token.value.size());
  if (length > limit) {
    Fault(token.line, token.word + "= is over its limit of " + std::to_string(limit) +
                          (characters ? " characters" : " bytes"));
  }
  return token.value;
}

// One character, quoted or bare, or its number.
uint8_t CharacterIn(const Token& token) {
  const std::string& v = token.value;
  bool digits =
      !token.quoted && !v.empty() && (std::isdigit(uint8_t(v[0])) || v[0] == '-' || v[0] == '+');
  if (digits) return uint8_t(IntegerIn(token, 0, 255));
  if (v.size() != 1)
    Fault(token.line, token.word + "= takes one single-byte character or a number");
  return uint8_t(v[0]);
}

// A name from the list (its index plus first), or a number from low to high.
long long ChoiceIn(const Token& token, const std::vector<std::string>& names, long long first,
                   long long low, long long high) {
  auto found = std::find(names.begin(), names.end(), token.value);
  if (!token.quoted && found != names.end()) return first + (found - names.begin());
  long long n = 0;
  if (token.quoted || !ParseInteger(token.value, &n)) {
    std::string all;
    for (const std::string& name : names) all += (all.empty() ? "" : ", ") + name;
    Fault(token.line, "unknown " + token.word + "=" + token.value + " (" + all + " or a number)");
  }
  return IntegerIn(token, low, high);
}

// Names or numbers separated by commas, joined.
uint16_t FlagsIn(const Token& token, const std::map<std::string, uint16_t>& names) {
  if (token.quoted) Fault(token.line, token.word + "= takes names or numbers");
  uint32_t flags = 0;
  std::stringstream parts(token.value);
  std::string part;
  while (std::getline(parts, part, ',')) {
    auto found = names.find(part);
    long long n = 0;
    if (found != names.end()) {
      flags |= found->second;
    } else if (ParseInteger(part, &n) && n >= 0 && n <= 0xFFFF) {
      flags |= uint32_t(n);
    } else {
      std::string all;
      for (const auto& [name, bit] : names) all += (all.empty() ? "" : ", ") + name;
      Fault(token.line,
            "unknown flag '" + part + "' in " + token.word + "= (" + all + " or 0 to 65535)");
    }
  }
  if (token.value.empty() || token.value.back() == ',')
    Fault(token.line, token.word + "= has an empty flag");
  return uint16_t(flags);
}

struct SourceRect {
  int16_t left = 0, top = 0, right = 0, bottom = 0;
};

SourceRect RectIn(const Token& token) {
  if (token.quoted) Fault(token.line, "rect= takes four numbers L,T,R,B");
  std::vector<int16_t> sides;
  std::stringstream parts(token.value);
  std::string part;
  long long n = 0;
  while (std::getline(parts, part, ',')) {
    if (!ParseInteger(part, &n)) Fault(token.line, "rect= takes four numbers L,T,R,B");
    if (n < -32768 || n > 32767)
      Fault(token.line, "rect= side " + part + " is beyond its field (-32768 to 32767)");
    sides.push_back(int16_t(n));
  }
  if (sides.size() != 4 || token.value.back() == ',')
    Fault(token.line, "rect= takes four numbers L,T,R,B");
  return SourceRect{sides[0], sides[1], sides[2], sides[3]};
}

// --- Records ---

const std::vector<std::string> kItemKindNames = {
    "default-button", "cancel-button", "button", "checkbox", "radio", "popup",   "text",   "edit",
    "border",         "line",          "list",   "picture",  "",      "webview", "slider", "tabs"};

const std::vector<std::string> kWindowKindNames = {"borderless", "dialog", "dialog-or-document",
                                                   "document"};
constexpr int16_t kWindowKinds[] = {kFormBorderless, kFormDialog, kFormDialogOrDocument,
                                    kFormDocument};

const std::map<std::string, uint16_t> kFormFlagNames = {
    {"closebox", kFormCloseBox}, {"resizable", kFormResizable},   {"front", kFormToFront},
    {"floating", kFormFloating}, {"minsize", kFormSizeIsMinimum}, {"noclose", kFormNoCloseBox}};
const std::map<std::string, uint16_t> kItemFlagNames = {{"bit2", kItemFlagBit2},
                                                        {"bit3", kItemFlagBit3},
                                                        {"enabled", kItemFlagEnabled},
                                                        {"visible", kItemFlagVisible}};
// The panes' sizing options, in their order.
const std::vector<std::string> kSizingNames = {"left",   "right",   "top",     "bottom",
                                               "scroll", "stretch", "hcentre", "vcentre"};
const std::vector<std::string> kFieldTypeNames = {"none", "text", "integer", "decimal", "date"};

constexpr uint32_t Kinds(std::initializer_list<int> kinds) {
  uint32_t set = 0;
  for (int kind : kinds) set |= 1u << kind;
  return set;
}
constexpr uint32_t kAllKinds = ~0u;

// Which kinds have a field for each item key.
const std::map<std::string, uint32_t> kItemKeys = {
    {"rect", kAllKinds},
    {"name", kAllKinds},
    {"help", kAllKinds},
    {"flags", kAllKinds},
    {"hsize", kAllKinds},
    {"vsize", kAllKinds},
    {"layer", kAllKinds},
    {"font", Kinds({1, 2, 3, 4, 5, 6, 7, 8, 16})},
    {"title", Kinds({1, 2, 3, 4, 5, 6, 9, 10})},
    {"groupname", Kinds({5})},
    {"group", Kinds({5})},
    {"text", Kinds({6, 7, 8, 12, 14, 16})},
    {"width", Kinds({6})},
    {"menu", Kinds({6})},
    {"align", Kinds({7, 8})},
    {"type", Kinds({7, 8})},
    {"format", Kinds({7, 8})},
    {"style", Kinds({7, 8})},
    {"bstyle", Kinds({9, 10})},
    {"boption", Kinds({9, 10})},
    {"list", Kinds({11})},
    {"option", Kinds({12, 14})},
};

struct ItemSource {
  int16_t kind = 0;
  uint16_t flags = 0;
  SourceRect rect;
  std::string name, help, title, groupName, text;
  uint8_t hSizing = 0, vSizing = 0, layer = 0;
  int8_t fontSize = 0, style = 0;
  int16_t group = 0, width = 0, menu = 0, list = 0;
  uint8_t alignment = 0, fieldType = 0, formatNumber = 0, borderStyle = 0, borderOption = 0,
          option = 0;
};

struct HeaderSource {
  int16_t number = 0;
  std::string name, title;
  SourceRect rect;
  int16_t windowKind = 0;
  uint16_t flags = 0;
  int16_t placement = 0;
};

// Keys after the leading words of a record, each at most once.
std::vector<const Token*> Keys(const Record& record, size_t leading) {
  std::vector<const Token*> keys;
  std::set<std::string> seen;
  for (size_t i = leading; i < record.tokens.size(); ++i) {
    const Token& token = record.tokens[i];
    if (!token.keyed) Fault(token.line, "'" + token.word + "' stands where a key=value belongs");
    if (!seen.insert(token.word).second) Fault(token.line, token.word + "= is given twice");
    keys.push_back(&token);
  }
  return keys;
}

const Token& Word(const Record& record, size_t index, const char* what) {
  if (index >= record.tokens.size() || record.tokens[index].keyed)
    Fault(index < record.tokens.size() ? record.tokens[index].line : record.line,
          std::string(record.tokens[0].word) + " needs " + what);
  return record.tokens[index];
}

void RequireRect(const Record& record, const std::vector<const Token*>& keys) {
  for (const Token* key : keys) {
    if (key->word == "rect") return;
  }
  Fault(record.line, record.tokens[0].word + " needs rect=L,T,R,B");
}

HeaderSource ReadHeader(const Record& record) {
  HeaderSource header;
  const Token& number = Word(record, 1, "its number");
  long long n = 0;
  if (!ParseInteger(number.word, &n) || n < 1 || n > 32767)
    Fault(number.line, "the form number " + number.word + " is not 1 to 32767");
  header.number = int16_t(n);
  std::vector<const Token*> keys = Keys(record, 2);
  RequireRect(record, keys);
  for (const Token* key : keys) {
    const std::string& k = key->word;
    if (k == "name") {
      header.name = TextIn(*key, kFormNameLimit, false);
    } else if (k == "title") {
      header.title = TextIn(*key, 255, false);
    } else if (k == "rect") {
      header.rect = RectIn(*key);
    } else if (k == "kind") {
      auto found = std::find(kWindowKindNames.begin(), kWindowKindNames.end(), key->value);
      if (key->quoted || found == kWindowKindNames.end())
        Fault(key->line,
              "unknown kind=" + key->value + " (borderless, dialog, dialog-or-document, document)");
      header.windowKind = kWindowKinds[found - kWindowKindNames.begin()];
    } else if (k == "flags") {
      header.flags = FlagsIn(*key, kFormFlagNames);
    } else if (k == "placement") {
      header.placement = int16_t(IntegerIn(*key, -32768, 32767));
    } else {
      Fault(key->line, "unknown key " + k + "= in the form header");
    }
  }
  return header;
}

ItemSource ReadItem(const Record& record) {
  ItemSource item;
  const Token& kindWord = Word(record, 2, "its kind");
  auto found = std::find(kItemKindNames.begin(), kItemKindNames.end(), kindWord.word);
  if (kindWord.word.empty() || found == kItemKindNames.end())
    Fault(kindWord.line, "unknown item kind '" + kindWord.word + "'");
  item.kind = int16_t(1 + (found - kItemKindNames.begin()));
  std::vector<const Token*> keys = Keys(record, 3);
  RequireRect(record, keys);
  for (const Token* key : keys) {
    const std::string& k = key->word;
    auto spec = kItemKeys.find(k);
    if (spec == kItemKeys.end()) Fault(key->line, "unknown key " + k + "=");
    if (!(spec->second & (1u << item.kind)))
      Fault(key->line, "a " + kindWord.word + " item has no field for " + k + "=");
    if (k == "rect")
      item.rect = RectIn(*key);
    else if (k == "name")
      item.name = TextIn(*key, kItemNameLimit, true);
    else if (k == "help")
      item.help = TextIn(*key, 255, false);
    else if (k == "flags")
      item.flags = FlagsIn(*key, kItemFlagNames);
    else if (k == "hsize")
      item.hSizing = uint8_t(ChoiceIn(*key, kSizingNames, 0, 0, 7));
    else if (k == "vsize")
      item.vSizing = uint8_t(ChoiceIn(*key, kSizingNames, 0, 0, 7));
    else if (k == "layer")
      item.layer = uint8_t(IntegerIn(*key, 0, 255));
    else if (k == "font")
      item.fontSize = int8_t(IntegerIn(*key, -128, 127));
    else if (k == "title")
      item.title = TextIn(*key, 255, false);
    else if (k == "groupname")
      item.groupName = TextIn(*key, kItemNameLimit, true);
    else if (k == "group")
      item.group = int16_t(IntegerIn(*key, -32768, 32767));
    else if (k == "text")
      item.text = TextIn(*key, 255, false);
    else if (k == "width")
      item.width = int16_t(IntegerIn(*key, -32768, 32767));
    else if (k == "menu")
      item.menu = int16_t(IntegerIn(*key, -32768, 32767));
    else if (k == "align")
      item.alignment = CharacterIn(*key);
    else if (k == "type")
      item.fieldType = uint8_t(ChoiceIn(*key, kFieldTypeNames, 0, 0, 4));
    else if (k == "format")
      item.formatNumber = uint8_t(IntegerIn(*key, 0, 255));
    else if (k == "style")
      item.style = int8_t(IntegerIn(*key, -128, 127));
    else if (k == "bstyle")
      item.borderStyle = CharacterIn(*key);
    else if (k == "boption")
      item.borderOption = CharacterIn(*key);
    else if (k == "list")
      item.list = int16_t(IntegerIn(*key, -32768, 32767));
    else if (k == "option")
      item.option = CharacterIn(*key);
  }
  return item;
}

// --- Writing ---

void WriteText(CResource* blob, const std::string& text) {
  Str255 s;
  StdToP(text, s);
  blob->WritePString(s);
}

void WriteRect(CResource* blob, const SourceRect& rect) {
  blob->WriteShort(rect.left);
  blob->WriteShort(rect.top);
  blob->WriteShort(rect.right);
  blob->WriteShort(rect.bottom);
}

void WriteHeader(CBlobList* list, const HeaderSource& header, int16_t count) {
  CResource* blob = list->PutNewResource(kFormHeaderType, 0);
  WriteText(blob, header.name);
  WriteText(blob, header.title);
  WriteRect(blob, header.rect);
  blob->WriteShort(header.windowKind);
  blob->WriteShort(int16_t(header.flags));
  blob->WriteShort(header.placement);
  blob->WriteShort(count);
}

void WriteItem(CBlobList* list, int16_t number, const ItemSource& item) {
  CResource* blob = list->PutNewResource(kFormItemType, number);
  blob->WriteShort(item.kind);
  blob->WriteShort(int16_t(item.flags));
  WriteRect(blob, item.rect);
  WriteText(blob, item.name);
  WriteText(blob, item.help);
  blob->WriteByte(char(item.hSizing));
  blob->WriteByte(char(item.vSizing));
  blob->WriteByte(char(item.layer));
  switch (item.kind) {
    case kItemDefaultButton:
    case kItemCancelButton:
    case kItemButton:
    case kItemCheckBox:
      blob->WriteByte(char(item.fontSize));
      WriteText(blob, item.title);
      break;
    case kItemRadioButton:
      blob->WriteByte(char(item.fontSize));
      WriteText(blob, item.title);
      WriteText(blob, item.groupName);
      blob->WriteShort(item.group);
      break;
    case kItemPopup:
      blob->WriteByte(char(item.fontSize));
      WriteText(blob, item.title);
      WriteText(blob, item.text);
      blob->WriteShort(item.width);
      blob->WriteShort(item.menu);
      break;
    case kItemStaticText:
    case kItemEditText:
      blob->WriteByte(char(item.fontSize));
      blob->WriteByte(char(item.alignment));
      blob->WriteByte(char(item.fieldType));
      blob->WriteByte(char(item.formatNumber));
      WriteText(blob, item.text);
      blob->WriteByte(char(item.style));
      break;
    case kItemBorder:
    case kItemLine:
      WriteText(blob, item.title);
      blob->WriteByte(char(item.borderStyle));
      blob->WriteByte(char(item.borderOption));
      break;
    case kItemList:
      blob->WriteShort(item.list);
      break;
    case kItemPicture:
    case kItemWebView:
      WriteText(blob, item.text);
      blob->WriteByte(char(item.option));
      break;
    case kItemTabControl:
      blob->WriteByte(char(item.fontSize));
      WriteText(blob, item.text);
      break;
    default:  // a slider: nothing more
      break;
  }
}

std::vector<unsigned char> Flatten(const HeaderSource& header, const std::vector<ItemSource>& items,
                                   int line) {
  auto* list = new CBlobList;
  list->IBlobList();
  WriteHeader(list, header, int16_t(items.size()));
  for (size_t i = 0; i < items.size(); ++i) WriteItem(list, int16_t(i + 1), items[i]);
  Handle flat = list->FlattenToHandle(kFormTemplateKind);
  OSErr error = list->error;
  list->DisposeAll();
  if (!flat || error != noErr) {
    DisposeHandle(flat);
    Fault(line, "the template could not be written (error " + std::to_string(error) + ")");
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(*flat);
  std::vector<unsigned char> result(bytes, bytes + GetHandleSize(flat));
  DisposeHandle(flat);
  return result;
}

// The number in a file name <number>-<name>.txt; 0 when the name is not so.
int16_t FileNumber(const std::string& path) {
  std::string leaf = path.substr(path.find_last_of('/') + 1);
  size_t dash = leaf.find('-');
  if (dash == std::string::npos || dash == 0 || dash > 5 || leaf.size() < dash + 6) return 0;
  if (leaf.compare(leaf.size() - 4, 4, ".txt") != 0) return 0;
  for (size_t i = 0; i < dash; ++i) {
    if (!std::isdigit(uint8_t(leaf[i]))) return 0;
  }
  for (size_t i = dash + 1; i < leaf.size() - 4; ++i) {
    char c = leaf[i];
    if (!std::isalnum(uint8_t(c)) && c != '_' && c != '-') return 0;
  }
  long n = std::stol(leaf.substr(0, dash));
  return n >= 1 && n <= 32767 ? int16_t(n) : 0;
}

void Compile(const std::string& path, const std::string& text, CompiledForm* form) {
  int16_t fileNumber = FileNumber(path);
  if (fileNumber == 0)
    Fault(
        1,
        "the file is not named <number>-<name>.txt (number 1 to 32767; letters, digits, - and _)");
  std::vector<Record> records = Records(text);
  if (records.empty() || records[0].tokens[0].keyed || records[0].tokens[0].word != "form") {
    Fault(records.empty() ? 1 : records[0].line, "the file must start with its form header");
  }
  HeaderSource header = ReadHeader(records[0]);
  if (header.number != fileNumber) {
    Fault(records[0].line, "form " + std::to_string(header.number) + " is in a file numbered " +
                               std::to_string(fileNumber));
  }
  std::vector<ItemSource> items;
  for (size_t i = 1; i < records.size(); ++i) {
    const Record& record = records[i];
    const std::string& first = record.tokens[0].word;
    if (first == "form") Fault(record.line, "a second form header");
    if (first != "item" || record.tokens[0].keyed)
      Fault(record.line, "'" + first + "' stands where form or item belongs");
    const Token& number = Word(record, 1, "its number");
    long long n = 0;
    long long expected = static_cast<long long>(items.size()) + 1;
    if (!ParseInteger(number.word, &n) || n != expected) {
      Fault(number.line,
            "item " + std::to_string(expected) + " comes next, not item " + number.word);
    }
    if (n > kMaxFormItems)
      Fault(number.line, "a form holds at most " + std::to_string(kMaxFormItems) + " items");
    items.push_back(ReadItem(record));
  }
  form->number = header.number;
  form->file = path;
  form->line = records[0].line;
  form->bytes = Flatten(header, items, records[0].line);
}

}  // namespace

std::string FormSourceError::Text() const {
  return file + ":" + std::to_string(line) + ": " + message;
}

bool CompileFormSource(const std::string& path, const std::string& text, CompiledForm* form,
                       FormSourceError* error) {
  try {
    Compile(path, text, form);
    return true;
  } catch (const SourceFault& fault) {
    *error = FormSourceError{path, fault.line, fault.message};
    return false;
  }
}

bool CompileFormFiles(const std::vector<std::string>& paths, std::vector<CompiledForm>* forms,
                      FormSourceError* error) {
  std::map<int16_t, size_t> byNumber;
  forms->clear();
  for (const std::string& path : paths) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    if (!file) {
      *error = FormSourceError{path, 0, std::string("cannot be read: ") + std::strerror(errno)};
      return false;
    }
    CompiledForm form;
    if (!CompileFormSource(path, text.str(), &form, error)) return false;
    auto [at, added] = byNumber.emplace(form.number, forms->size());
    if (!added) {
      const CompiledForm& first = (*forms)[at->second];
      *error = FormSourceError{path, form.line,
                               "form " + std::to_string(form.number) + " is also defined at " +
                                   first.file + ":" + std::to_string(first.line)};
      return false;
    }
    forms->push_back(std::move(form));
  }
  std::sort(forms->begin(), forms->end(),
            [](const CompiledForm& a, const CompiledForm& b) { return a.number < b.number; });
  return true;
}

std::string FormTableSource(const std::vector<CompiledForm>& forms, const std::string& table) {
  std::ostringstream out;
  out << "// Generated by tools/formc from form template sources. Do not edit.\n"
      << "#include \"framework/forms/formtemplate.h\"\n\nnamespace {\n";
  static const char kHex[] = "0123456789abcdef";
  for (const CompiledForm& form : forms) {
    out << "\nconst unsigned char kForm" << form.number << "[] = {";
    for (size_t i = 0; i < form.bytes.size(); ++i) {
      out << (i % 16 == 0 ? "\n    " : " ") << "0x" << kHex[form.bytes[i] >> 4]
          << kHex[form.bytes[i] & 15] << ',';
    }
    out << "\n};\n";
  }
  out << "\n}  // namespace\n\nextern const BuiltInFormTemplate " << table << "[];\n"
      << "const BuiltInFormTemplate " << table << "[] = {\n";
  for (const CompiledForm& form : forms) {
    // File names are checked to hold letters, digits, '-', '_' and '.' only.
    std::string leaf = form.file.substr(form.file.find_last_of('/') + 1);
    out << "    {" << form.number << ", kForm" << form.number << ", sizeof kForm" << form.number
        << ", \"" << leaf << "\"},\n";
  }
  out << "    {0, nullptr, 0, nullptr},\n};\n";
  return out.str();
}
