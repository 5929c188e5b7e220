// XMLWriter: the program's one streaming writer of XML text. It composes tags, indents them
// by depth, encodes text and hands the bytes to the file as it goes, holding nothing but the
// depth and the attributes queued for the next tag, so output of any size can be written.
// The program's own readers (spool pages, previews, document conversion) parse its exact
// output back.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/bytes/associativelist.h"
#include "platform/mactypes.h"

class CDataFile;

class XMLWriter {
 public:
  // No file: the bytes go to the standard output. The file is not owned.
  explicit XMLWriter(CDataFile* output);

  // The whole output file read back (0 when read); for temporary files.
  OSErr GetFileAsString(std::string& text);

  // An element with content: the prolog first at depth 0, the open tag, then the depth one
  // more. End's name is written as given, not checked against the element open.
  void Begin(const char* name);
  void End(const char* name);
  // An element without content.
  void Write(const char* name);
  void WriteEmptyTag(const char* name) { Write(name); }

  // Leaf elements, one value each.
  void Write(const char* name, const char* text);
  void Write(const char* name, int value);
  void Write(const char* name, unsigned int value);
  void Write(const char* name, double value, bool money);
  void Write(const char* name, ConstStringPtr text);
  // Trailing blanks and control bytes below 7 are dropped first.
  void Write(const char* name, const char* bytes, int length);
  // A P-string read from a document: taken as the system encoding when it is not UTF-8.
  void WriteValidatedString(const char* name, ConstStringPtr text);
  void WriteTransparent(const char* name, ConstStringPtr text);
  void WriteASCII(const char* name, const char* bytes, int length);  // bytes as they stand
  void WriteCDATA(const char* name, const char* bytes, int length);

  // Attributes for the next open or empty tag.
  void Attribute(const char* name, const char* value);
  void Attribute(const char* name, ConstStringPtr value);
  void Attribute(const char* name, int value);
  void Attribute(const char* name, float value);

  void WriteOpenTag(const char* name);
  void WriteBytesEntityEncoded(const char* bytes, int length);
  void WriteASCIIBytes(const char* bytes, int length);

  bool indent = true;       // callers writing compact output switch it off
  void* owner = nullptr;    // never read here; the script document builder keeps its script

 private:
  void Indent(std::string& out) const;
  // The queued attributes appended to the tag, the last queued first or the first first.
  void AppendAttributes(std::string& tag, bool lastFirst);
  // The indentation, "<", the name and the attributes, emptying the queue.
  std::string TagWithAttributes(const char* name, bool lastFirst);
  void WriteLeaf(const char* name, const char* content, int length, bool encode);
  void WriteText(const std::string& text) { WriteASCIIBytes(text.data(), int(text.size())); }

  uint32_t depth_ = 0;
  AssociativeList attributes_;
  CDataFile* output_;
  std::string* capture_ = nullptr;  // set while an attribute value is encoded
};
