// The tagged-text format of TaggedText fields and the GetTaggedValue and SetTaggedValue
// built-ins. Setting a tag always rewrites the whole text, so what a script stores is
// normalised: sorted by tag, one entry per tag.
#include "parser/intrinsics/taggedvalues.h"

#include <cstring>

#include "foundation/text/pstring.h"
#include "parser/identifiers.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/parser.h"

namespace {


// A P-string of at most 255 bytes, cut back to a whole UTF-8 character.
void CutToPString(std::string_view text, StringPtr out) {
  size_t n = text.size() < 255 ? text.size() : 255;
  // The byte at n is the first one dropped. While it is a continuation byte the cut lies inside a
  // character, so n moves back to that character's lead byte. With a two-byte letter at offsets
  // 254 and 255, n goes from 255 to 254 and the whole letter is left out.
  if (n < text.size()) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  out[0] = static_cast<unsigned char>(n);
  std::memcpy(out + 1, text.data(), n);
}

// Argument 1 as text; error 17 when it cannot be made one.
bool TaggedTextArgument(CParser* parser, tValue* argument) {
  // An argument that already holds an error reports that error's own code. This has to come before
  // ForceText, whose failure is reported as a type conversion error.
  if (argument->kind == VERROR) {
    parser->Error(argument->error);
    return false;
  }
  if (!parser->ForceText(argument)) {
    parser->Error(kErrTypeConversion);
    return false;
  }
  return true;
}

bool PStringArgument(CParser* parser, tValue* argument, StringPtr out) {
  if (!TextArgument(parser, argument)) return false;
  CutToPString(TextOf(argument), out);
  return true;
}

}  // namespace

void ParseTaggedValuesFromTaggedTextField(const std::string& text, CNameTable* table,
                                          ConstStringPtr tag, StringPtr out) {
  if (out != nullptr) out[0] = 0;
  size_t p = 0;
  // Each pass looks for "_", then ":", then ";", and a missing mark ends the scan. In "_a: 1; _b:
  // 2; " the marks of the first entry are at 0, 2 and 5, so the value is the byte at 4 and the
  // next pass starts at 6.
  while (p < text.size()) {
    size_t start = text.find('_', p);
    if (start == std::string::npos) return;
    size_t colon = text.find(':', start);
    if (colon == std::string::npos) return;
    size_t semicolon = text.find(';', colon);
    if (semicolon == std::string::npos) return;
    // The value starts after ": "; an entry too short for the blank has the empty value.
    size_t valueStart = colon + 2 < semicolon ? colon + 2 : semicolon;
    Str255 name;
    CutToPString(std::string_view(text).substr(start, colon - start), name);
    std::string_view value = std::string_view(text).substr(valueStart, semicolon - valueStart);
    if (tag != nullptr) {
      if (MatchPStrings(name, tag) == 0) {
        if (out != nullptr) CutToPString(value, out);
        return;
      }
    } else if (table != nullptr) {
      Str255 valueText;
      CutToPString(value, valueText);
      table->Insert(MakeVariable(name, VTEXT, tVariablePayload(valueText)));
    }
    p = semicolon + 1;
  }
}

std::string TaggedValuesToString(CNameTable* table) {
  std::string text;
  for (int32_t i = 1;; ++i) {
    CIdentifier* identifier = table->IdentifierAt(i);
    if (identifier == nullptr) break;
    ConstStringPtr name = identifier->GetName();
    auto* variable = dynamic_cast<CVariable*>(identifier);
    if (variable == nullptr || name[0] == 0 || name[1] != '_') continue;
    Str255 value;
    variable->GetPString(value);
    // An empty value writes no entry, so setting a tag to the empty text removes it from the
    // field.
    if (value[0] == 0) continue;
    // A ";" inside the value would end the entry early at the next read. The other two marks of
    // the format are blanked as well, so "a_b;c" is stored as "a b c".
    for (int k = 1; k <= value[0]; ++k) {
      if (value[k] == ':' || value[k] == ';' || value[k] == '_') value[k] = ' ';
    }
    std::string entry = PToStd(name) + ": " + PToStd(value) + "; ";
    // The punctuation takes 4 bytes, so an entry is kept while name and value together have at
    // most 250. A longer one is left out whole, not cut.
    if (entry.size() < 255) text += entry;
  }
  return text;
}

void Fn_GetTaggedValue(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 2, 2)) return;
  if (!TaggedTextArgument(parser, (*arguments)[0])) return;
  Str255 tag;
  if (!PStringArgument(parser, (*arguments)[1], tag)) return;
  Str255 value;
  ParseTaggedValuesFromTaggedTextField(std::string(TextOf((*arguments)[0])), nullptr, tag, value);
  PStringToValue(value, result);
}

void Fn_SetTaggedValue(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 3, kAnyArgumentCount)) return;
  if (!TaggedTextArgument(parser, (*arguments)[0])) return;
  Str255 tag;
  Str255 value;
  if (!PStringArgument(parser, (*arguments)[1], tag)) return;
  if (!PStringArgument(parser, (*arguments)[2], value)) return;
  auto* table = new CNameTable;
  table->INameTable(nullptr);
  ParseTaggedValuesFromTaggedTextField(std::string(TextOf((*arguments)[0])), table, nullptr,
                                       nullptr);
  // Inserted after the parsed entries, so that the new value replaces an old one of the same tag.
  table->Insert(MakeVariable(tag, VTEXT, tVariablePayload(value)));
  std::string text = TaggedValuesToString(table);
  // The text is built from the table's variables, so they can go only now.
  table->DisposeAll();
  StringToValue(text, result);
}
