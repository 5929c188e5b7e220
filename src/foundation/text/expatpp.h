// expatpp, the object wrapper over expat under the program's XML readers: expat's callbacks
// become virtual methods of the reader. expatppNesting lets a reader hand the subtree of the
// element it is reading to a sub-parser, which takes every event until that element's end
// tag and then frees itself; the end tag goes back to the reader that saw the start tag.
//
// XML read by these classes comes from files and other programs. Texts are UTF-8 as expat
// delivers them. A reader that must not see a document type declaration (and so never any
// entity of one) calls RefuseDocumentTypes: the parse then stops at the declaration.
#pragma once

#include <cstdint>
#include <string_view>

struct XML_ParserStruct;

class expatpp {
 public:
  // Without a parser the object waits to be handed one (sub-parsers).
  explicit expatpp(bool createParser = true);
  virtual ~expatpp();
  expatpp(const expatpp&) = delete;
  expatpp& operator=(const expatpp&) = delete;

  // The attribute array is name, value, ..., null.
  virtual void startElement(const char* name, const char** attributes);
  virtual void endElement(const char* name);
  // Not NUL-terminated.
  virtual void charData(const char* text, int length);
  virtual void processingInstruction(const char* target, const char* data);
  // References to a declaration's internal entities arrive here unexpanded.
  virtual void defaultHandler(const char* text, int length);
  // 0 refuses a document with an external subset that is not standalone.
  virtual int notStandaloneHandler();
  virtual void unparsedEntityDecl(const char* entityName, const char* base, const char* systemId,
                                  const char* publicId, const char* notationName);
  virtual void notationDecl(const char* notationName, const char* base, const char* systemId,
                            const char* publicId);
  virtual void startNamespace(const char* prefix, const char* uri);
  virtual void endNamespace(const char* prefix);

  // 1 for the white space between elements: empty, one CR, LF or CR LF, or spaces only.
  static int emptyCharData(const char* text, int length);

  // Feeds bytes of any length; false once the parse failed or was stopped.
  bool Parse(std::string_view bytes, bool isFinal);
  void RefuseDocumentTypes();
  bool RefusedDocumentType() const { return refusedDoctype_; }
  // expat's error text (or the refusal), its line, and the byte offset in the whole input
  // of the event being reported (or of the error).
  const char* ErrorText() const;
  int64_t ErrorLine() const;
  int64_t CurrentByteIndex() const;
  // The bytes of the event being reported (a whole start or end tag).
  int32_t CurrentByteCount() const;

  XML_ParserStruct* Parser() const { return parser_; }

 protected:
  XML_ParserStruct* parser_ = nullptr;  // owned when this object made it

 private:
  static void OnDoctype(void* self, const char*, const char*, const char*, int);
  bool refusedDoctype_ = false;
};

class expatppNesting : public expatpp {
 public:
  // A top-level reader with its own parser.
  expatppNesting();
  // A sub-parser for the subtree whose start tag the parent is handling now: from the next
  // event on, every event comes here. Made with new and not kept; it deletes itself when
  // the subtree ends.
  explicit expatppNesting(expatppNesting* parent);
  ~expatppNesting() override;

 protected:
  // Frees the sub-parsers still in control after a parse stopped inside them, innermost
  // first, so that each ends while its parent is whole. A top-level reader whose
  // sub-parsers look back at it calls this first in its own destructor.
  void ReleaseSubParsers();

  int32_t depth_ = 0;  // elements opened and not closed since this reader took over
  expatppNesting* parent_ = nullptr;

 private:
  static void NestedStart(void* self, const char* name, const char** attributes);
  static void NestedEnd(void* self, const char* name);
};
