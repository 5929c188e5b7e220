// CImportQBO reads the bank transactions of an Open Financial Exchange statement (files of
// kind OFX, QFX and QBO): OFX 1.x in its SGML form and OFX 2.x as XML. Tags are read
// wherever they stand, whatever the line ends; the end tags of values may be left out, as
// SGML allows. XML goes through expat with no document type declaration (and so no
// entity of one) accepted. The file streams through in blocks; only the lines made stay.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "banking/import/qifimport.h"

class OFXXMLReader;

class CImportQBO : public CImportQIF {
 public:
  // The block read at a time.
  static constexpr uint32_t kBlockBytes = 65536;

  bool Import(tImportControlBlock* block) override;

  // The reading events, from either form: a start or end tag (its name upper-cased) on a
  // line of the file, and text between tags.
  void StartTag(std::string_view name, int32_t line);
  void EndTag(std::string_view name, int32_t line);
  void Text(std::string_view bytes);

 private:
  // The SGML form's bytes, block by block.
  void ScanSGML(std::string_view bytes);
  void SGMLTag();
  // The header before the first tag names the character set.
  void ReadHeader(std::string_view header);
  // The value of a leaf element of a statement transaction.
  void Value(const std::string& name, int32_t line);
  void EndStatementTransaction(int32_t line);
  // What the end of the text leaves: true to go on.
  bool ReadXML(const std::string& first);

  bool windows1252 = false;  // the file's texts are Windows-1252
  bool ofxSeen = false, ofxEnded = false, inList = false, inTransaction = false, bad = false;
  bool stop = false;        // too many errors
  std::string pendingLeaf;  // the element whose value the text is
  int32_t pendingLine = 0;
  std::string text;
  bool textOverflow = false;
  // The SGML scanner's state.
  int32_t line = 1;
  bool lastWasCR = false;
  bool inTag = false;
  bool beforeFirstTag = true;
  std::string tag;  // the bytes after "<" of the tag being read
  int32_t tagLine = 0;
  std::string header;
};
