// The expat wrapper: each callback takes the parser's user data as the reader and calls
// the matching virtual method. Sub-parsers swap the user data, so that the callbacks reach
// whichever reader is in control of the current subtree.
#include "foundation/text/expatpp.h"

#include <expat.h>

#include <algorithm>
#include <climits>

#include "foundation/core/fail.h"

namespace {

// Turns expat's C callbacks into virtual calls and lets several readers take turns on one parser.
// Parse feeds the bytes, and expat calls back from inside it with the user data, which this cast
// turns into the current reader. It must therefore have been stored as an expatpp pointer, which
// is why each XML_SetUserData call converts first. The top reader owns the parser; a sub-parser
// borrows it, and its parser and parent pointers must be cleared before it is deleted.
expatpp* Reader(void* userData) {
  return static_cast<expatpp*>(userData);
}

// The strings and the array belong to expat and last only for the call, so a reader must copy what
// it keeps.
void OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
  Reader(self)->startElement(name, attributes);
}
void OnEnd(void* self, const XML_Char* name) {
  Reader(self)->endElement(name);
}
// Expat may deliver one stretch of text in several calls, so a reader has to collect the pieces.
void OnText(void* self, const XML_Char* text, int length) {
  Reader(self)->charData(text, length);
}
void OnInstruction(void* self, const XML_Char* target, const XML_Char* data) {
  Reader(self)->processingInstruction(target, data);
}
void OnDefault(void* self, const XML_Char* text, int length) {
  Reader(self)->defaultHandler(text, length);
}
int OnNotStandalone(void* self) {
  return Reader(self)->notStandaloneHandler();
}
void OnUnparsedEntity(void* self, const XML_Char* name, const XML_Char* base,
                      const XML_Char* systemId, const XML_Char* publicId,
                      const XML_Char* notation) {
  Reader(self)->unparsedEntityDecl(name, base, systemId, publicId, notation);
}
void OnNotation(void* self, const XML_Char* name, const XML_Char* base, const XML_Char* systemId,
                const XML_Char* publicId) {
  Reader(self)->notationDecl(name, base, systemId, publicId);
}
void OnStartNamespace(void* self, const XML_Char* prefix, const XML_Char* uri) {
  Reader(self)->startNamespace(prefix, uri);
}
void OnEndNamespace(void* self, const XML_Char* prefix) {
  Reader(self)->endNamespace(prefix);
}

}  // namespace

expatpp::expatpp(bool createParser) {
  if (!createParser) return;
  // With no encoding given, the document's own declaration decides. This kind of parser does not
  // resolve namespaces, so element names arrive with their prefixes as written.
  parser_ = XML_ParserCreate(nullptr);
  if (!parser_) QS_FAIL("no memory for an XML parser");
  XML_SetUserData(parser_, static_cast<expatpp*>(this));
  XML_SetElementHandler(parser_, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser_, OnText);
  XML_SetProcessingInstructionHandler(parser_, OnInstruction);
  XML_SetDefaultHandler(parser_, OnDefault);
  XML_SetUnparsedEntityDeclHandler(parser_, OnUnparsedEntity);
  XML_SetNotationDeclHandler(parser_, OnNotation);
  XML_SetNotStandaloneHandler(parser_, OnNotStandalone);
  XML_SetNamespaceDeclHandler(parser_, OnStartNamespace, OnEndNamespace);
}

expatpp::~expatpp() {
  // A sub-parser must have parser_ cleared by now, or the parser would be freed while its parent
  // still uses it.
  if (parser_) XML_ParserFree(parser_);
}

void expatpp::startElement(const char*, const char**) {}
void expatpp::endElement(const char*) {}
void expatpp::charData(const char*, int) {}
void expatpp::processingInstruction(const char*, const char*) {}
void expatpp::defaultHandler(const char*, int) {}
int expatpp::notStandaloneHandler() {
  return 0;
}
void expatpp::unparsedEntityDecl(const char*, const char*, const char*, const char*, const char*) {}
void expatpp::notationDecl(const char*, const char*, const char*, const char*) {}
void expatpp::startNamespace(const char*, const char*) {}
void expatpp::endNamespace(const char*) {}

// Mixed white space does not count as empty: a line feed followed by two spaces gives 0, and so
// does a tab.
int expatpp::emptyCharData(const char* text, int length) {
  if (length <= 0) return 1;
  if (length == 1 && (text[0] == '\r' || text[0] == '\n')) return 1;
  if (length == 2 && text[0] == '\r' && text[1] == '\n') return 1;
  for (int i = 0; i < length; ++i)
    if (text[i] != ' ') return 0;
  return 1;
}

bool expatpp::Parse(std::string_view bytes, bool isFinal) {
  if (!parser_) return false;
  // expat takes an int length: longer input goes in pieces.
  constexpr size_t kPiece = size_t(1) << 30;
  // The body runs once even for empty input, so an empty final call still tells expat that the
  // document has ended.
  do {
    size_t take = std::min(bytes.size(), kPiece);
    // Only the piece that reaches the end of the input may be marked last: 3 GiB goes in as three
    // pieces, and just the third can carry the flag.
    bool last = isFinal && take == bytes.size();
    if (XML_Parse(parser_, bytes.data(), int(take), last) != XML_STATUS_OK) return false;
    bytes.remove_prefix(take);
  } while (!bytes.empty());
  return true;
}

void expatpp::OnDoctype(void* self, const char*, const char*, const char*, int) {
  auto* reader = Reader(self);
  // The flag lets ErrorText name the refusal, as expat itself would only report an aborted parse.
  // A declaration comes before the root element, so it is normally the top reader that is marked.
  reader->refusedDoctype_ = true;
  XML_StopParser(reader->parser_, XML_FALSE);
}

void expatpp::RefuseDocumentTypes() {
  if (!parser_) return;
  XML_SetStartDoctypeDeclHandler(parser_, OnDoctype);
}

const char* expatpp::ErrorText() const {
  if (!parser_) return "no parser";
  if (refusedDoctype_) return "document type declarations are refused";
  return XML_ErrorString(XML_GetErrorCode(parser_));
}

int64_t expatpp::ErrorLine() const {
  return parser_ ? int64_t(XML_GetCurrentLineNumber(parser_)) : 0;
}

int64_t expatpp::CurrentByteIndex() const {
  // Offset 0 is a real position, so -1 stands for having no parser.
  return parser_ ? int64_t(XML_GetCurrentByteIndex(parser_)) : -1;
}

int32_t expatpp::CurrentByteCount() const {
  return parser_ ? int32_t(XML_GetCurrentByteCount(parser_)) : 0;
}

// ---- Nesting ----

expatppNesting::expatppNesting() : expatpp(true) {
  // Replaces the element handlers set by the base constructor with ones that keep depth_; the
  // other callbacks stay as they were.
  XML_SetElementHandler(parser_, NestedStart, NestedEnd);
}

// The element being handed over is already counted in the parent's depth_, while this reader
// starts at 0. Its end tag therefore finds this reader at 0, which is how NestedEnd knows that the
// subtree is over.
expatppNesting::expatppNesting(expatppNesting* parent) : expatpp(false), parent_(parent) {
  if (!parent || !parent->parser_) QS_FAIL("a sub-parser needs a parent with a parser");
  parser_ = parent->parser_;
  XML_SetUserData(parser_, static_cast<expatpp*>(this));
}

expatppNesting::~expatppNesting() {
  // Both places that delete a sub-parser clear parent_ first, so a parent still set means that the
  // user data may point to this object.
  if (parent_) QS_FAIL("a sub-parser was deleted while in control");
  ReleaseSubParsers();
}

void expatppNesting::ReleaseSubParsers() {
  if (parent_ || !parser_) return;
  // Each reader in control is a sub-parser of the next one up; this one is the top.
  auto* reader = static_cast<expatppNesting*>(Reader(XML_GetUserData(parser_)));
  while (reader && reader != this) {
    expatppNesting* up = reader->parent_;
    // The parent takes over before the delete, so the parser never refers to a reader that is
    // gone.
    XML_SetUserData(parser_, static_cast<expatpp*>(up));
    reader->parent_ = nullptr;
    reader->parser_ = nullptr;
    delete reader;
    reader = up;
  }
}

void expatppNesting::NestedStart(void* self, const char* name, const char** attributes) {
  auto* reader = static_cast<expatppNesting*>(Reader(self));
  // Counted before the call, because startElement may create a sub-parser, and the element must by
  // then belong to this reader.
  ++reader->depth_;
  reader->startElement(name, attributes);
}

// For <a><b><c/></b></a> with a sub-parser made at b, the top reader stands at 2 while c takes the
// sub-parser to 1 and back to 0. The end of b then deletes the sub-parser and goes to the top
// reader, which drops to 1. The sub-parser gets no endElement for b, so its closing work belongs
// in its destructor.
void expatppNesting::NestedEnd(void* self, const char* name) {
  auto* reader = static_cast<expatppNesting*>(Reader(self));
  // A reader back at depth 0 has seen its whole subtree: control returns to its parent.
  while (reader->depth_ == 0 && reader->parent_) {
    expatppNesting* up = reader->parent_;
    XML_SetUserData(reader->parser_, static_cast<expatpp*>(up));
    reader->parent_ = nullptr;
    reader->parser_ = nullptr;
    delete reader;
    reader = up;
  }
  reader->endElement(name);
  // Lowered after the call, so endElement still sees the closing element counted in depth_.
  --reader->depth_;
}
