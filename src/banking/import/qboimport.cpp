// The OFX, QFX and QBO statement reader.
#include "banking/import/qboimport.h"

#include <expat.h>

#include <algorithm>
#include <cctype>

#include "banking/import/statementvalues.h"
#include "banking/import/textscanner.h"
#include "foundation/core/alerts.h"
#include "foundation/files/textfile.h"
#include "foundation/text/expatpp.h"
#include "foundation/text/textencoding.h"
#include "framework/forms/progress.h"
#include "lists/grid/parseonecol.h"

namespace {

// Values longer than this are cut: no field takes more.
constexpr size_t kValueLimit = 4096;
// Bytes before the first tag beyond this are dropped, so a file without tags does not pile up in
// memory.
constexpr size_t kHeaderLimit = 4096;
// A longer run after "<" is given back as text by ScanSGML.
constexpr size_t kTagLimit = 64;

bool IsTagByte(char c) {
  // The cast matters: isalnum is undefined for negative values, which bytes above 127 can be where
  // char is signed. The slash is left out because ScanSGML takes it only as a tag's first byte.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' ||
         c == ':';
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The result is a view into the caller's bytes and lasts only as long as they do.
std::string_view TrimBlanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The encoding an XML declaration names, upper-cased; empty for none.
std::string DeclaredEncoding(std::string_view start) {
  const size_t end = start.find("?>");
  std::string_view declaration = start.substr(0, end);
  const size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  size_t quote = declaration.find_first_of("\"'", at);
  if (quote == std::string_view::npos) return {};
  // The closing quote must be the same character as the opening one: encoding='windows-1252' gives
  // WINDOWS-1252.
  const size_t close = declaration.find(declaration[quote], quote + 1);
  if (close == std::string_view::npos) return {};
  return Upper(declaration.substr(quote + 1, close - quote - 1));
}

}  // namespace

// OFX 2.x: the elements of the XML form as the reader's events.
class OFXXMLReader : public expatpp {
 public:
  explicit OFXXMLReader(CImportQBO* reader) : reader_(reader) { RefuseDocumentTypes(); }
  void startElement(const char* name, const char**) override {
    reader_->StartTag(Upper(name), Line());
  }
  void endElement(const char* name) override { reader_->EndTag(Upper(name), Line()); }
  // Expat may hand out one text in several pieces; the reader's Text joins them.
  void charData(const char* bytes, int length) override {
    reader_->Text(std::string_view(bytes, size_t(length)));
  }
  int32_t Line() const { return int32_t(std::min<int64_t>(ErrorLine(), INT32_MAX)); }

 private:
  CImportQBO* reader_;
};

// Looks at the first block to choose between ReadXML and the SGML scanner; both feed StartTag,
// Text and EndTag, which build the transactions. The answer is false when the user stops, when
// there are too many errors, or when any error was counted.
bool CImportQBO::Import(tImportControlBlock* control) {
  block = control;
  pass = 1;
  OpenProgress();
  StartTransaction(1);
  uint32_t length = 0;
  file->GetLength(&length);
  file->SetMark(0, fsFromStart);
  std::string chunk;
  uint32_t done = 0;
  // The first block tells the form.
  auto readBlock = [&]() {
    // A file of 150000 bytes is read as 65536, 65536 and 18928.
    const uint32_t count = std::min<uint32_t>(kBlockBytes, length - done);
    chunk.resize(count);
    if (count > 0) file->ReadSome(chunk.data(), count);
    done += count;
    if (hasProgress) ProgressUpdateCount(int32_t(std::min<uint32_t>(done, INT32_MAX)));
  };
  readBlock();
  // The byte order mark and leading blanks are skipped only for this test; the whole chunk goes to
  // the reader. The view points into chunk and must not be used after the next readBlock.
  std::string_view start = chunk;
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  start = start.substr(std::min(start.find_first_not_of(" \t\r\n"), start.size()));
  if (start.starts_with("<?xml")) {
    if (!ReadXML(chunk)) return false;
    lineNumber = line;
  } else {
    while (true) {
      if (StoppedByUser()) return Finish(false);
      ScanSGML(chunk);
      // TooManyErrors has already closed the progress window and told the user or the control
      // block, so Finish is not called.
      if (stop) return false;
      if (done >= length) break;
      readBlock();
    }
    // A tag cut by the end of the file is no tag.
    if (ofxSeen && !ofxEnded) LogError(line, kImportOFXCut);
    lineNumber = line;
  }
  if (TooManyErrors()) return false;
  return Finish(true);
}

bool CImportQBO::ReadXML(const std::string& first) {
  const std::string encoding = DeclaredEncoding(first);
  // Windows-1252 is turned into UTF-8 here, expat knowing only ISO-8859-1 of its kind;
  // the texts expat hands out are UTF-8 either way.
  const bool convert = encoding == "WINDOWS-1252" || encoding == "CP1252";
  // The texts arrive as UTF-8, so Value must not convert them a second time.
  windows1252 = false;
  OFXXMLReader parser(this);
  // Overrides the declaration, which still names Windows-1252 after the bytes have been converted;
  // it has to be set before the first Parse.
  if (convert) XML_SetEncoding(parser.Parser(), "UTF-8");
  uint32_t length = 0;
  file->GetLength(&length);
  uint32_t done = uint32_t(first.size());
  std::string chunk = first;
  bool ok = true;
  while (ok) {
    if (StoppedByUser()) return Finish(false);
    // True once the chunk in hand is the file's last, so expat is told of the end together with
    // those bytes.
    const bool last = done >= length;
    // Converting block by block works because Windows-1252 has one byte to a character, so no
    // block can split one.
    const std::string bytes =
        convert ? Windows1252ToUTF8(chunk.data(), int32_t(chunk.size())) : chunk;
    ok = parser.Parse(bytes, last);
    if (stop) return false;
    if (!ok || last) break;
    const uint32_t count = std::min<uint32_t>(kBlockBytes, length - done);
    chunk.resize(count);
    if (count > 0) file->ReadSome(chunk.data(), count);
    done += count;
    if (hasProgress) ProgressUpdateCount(int32_t(std::min<uint32_t>(done, INT32_MAX)));
  }
  line = parser.Line();
  if (!ok) {
    // A refused document type also makes Parse fail, so it is tested before expat's own error text
    // is used.
    if (parser.RefusedDocumentType()) {
      LogError(std::max(1, line), kImportDoctypeRefused);
    } else {
      SetAlertParams({}, {}, {}, parser.ErrorText());
      LogError(std::max(1, line), kImportXMLError);
    }
  } else if (ofxSeen && !ofxEnded) {
    LogError(std::max(1, line), kImportOFXCut);
  }
  // True even after a parse error: it means only that reading was not stopped. Import's error
  // check and Finish settle the result.
  return true;
}

// The state is kept in members, so a tag or a CR LF pair may be split between two blocks.
void CImportQBO::ScanSGML(std::string_view bytes) {
  for (char c : bytes) {
    if (stop) return;
    // Every CR, LF and CR LF ends a line.
    if (c == '\n') {
      // The LF of a CR LF was already counted at its CR: "a\r\nb\rc\n" adds three lines.
      if (!lastWasCR) ++line;
      lastWasCR = false;
    } else if (c == '\r') {
      ++line;
      lastWasCR = true;
    } else {
      lastWasCR = false;
    }
    if (inTag) {
      if (c == '>') {
        inTag = false;
        SGMLTag();
        continue;
      }
      const bool first = tag.empty();
      if ((first && c == '/') || (IsTagByte(c) && tag.size() < kTagLimit)) {
        tag.push_back(c);
        continue;
      }
      // Not a tag after all: its bytes are text.
      inTag = false;
      Text("<");
      Text(tag);
      tag.clear();
      // A "<" falls through to open a tag of its own: in "<<MEMO>" the first "<" is text and the
      // second starts MEMO.
      if (c != '<') {
        Text(std::string_view(&c, 1));
        continue;
      }
    }
    if (c == '<') {
      inTag = true;
      tag.clear();
      tagLine = line;
      continue;
    }
    if (beforeFirstTag) {
      if (header.size() < kHeaderLimit) header.push_back(c);
      continue;
    }
    Text(std::string_view(&c, 1));
  }
}

void CImportQBO::SGMLTag() {
  std::string_view name = tag;
  const bool end = name.starts_with('/');
  if (end) name.remove_prefix(1);
  if (name.empty()) {
    Text(end ? "</>" : "<>");
    tag.clear();
    return;
  }
  if (beforeFirstTag) {
    beforeFirstTag = false;
    // Runs before the first tag is reported, so the character set is known before any value is
    // converted.
    ReadHeader(header);
    header.clear();
  }
  // Copied before tag is cleared, because name is a view into tag.
  const std::string upper = Upper(name);
  tag.clear();
  if (end)
    EndTag(upper, tagLine);
  else
    StartTag(upper, tagLine);
}

void CImportQBO::ReadHeader(std::string_view lines) {
  size_t from = 0;
  while (from < lines.size()) {
    size_t to = lines.find_first_of("\r\n", from);
    if (to == std::string_view::npos) to = lines.size();
    const std::string_view one = TrimBlanks(lines.substr(from, to - from));
    if (StartsIgnoringCase(one, "CHARSET:")) {
      const std::string set = Upper(TrimBlanks(one.substr(8)));
      // ISO-8859-1 is read as Windows-1252, which has the same printable characters and adds more
      // in 0x80 to 0x9F.
      windows1252 =
          set == "1252" || set == "WINDOWS-1252" || set == "ISO-8859-1" || set == "8859-1";
    }
    from = to + 1;
  }
}

void CImportQBO::Text(std::string_view bytes) {
  if (pendingLeaf.empty()) return;
  if (text.size() + bytes.size() > kValueLimit) {
    // With 4090 bytes held and 10 arriving, 6 are taken.
    text.append(bytes.substr(0, kValueLimit - std::min(kValueLimit, text.size())));
    textOverflow = true;
    return;
  }
  text.append(bytes);
}

void CImportQBO::StartTag(std::string_view name, int32_t at) {
  if (stop) return;
  // A new tag ends a value that has no end tag: in "<TRNAMT>-12.50<NAME>" the amount is stored
  // when NAME starts. It must happen before pendingLeaf and text are overwritten.
  if (!pendingLeaf.empty()) Value(pendingLeaf, pendingLine);
  pendingLeaf.assign(name);
  pendingLine = at;
  text.clear();
  textOverflow = false;
  if (name == "OFX") {
    ofxSeen = true;
    return;
  }
  if (!ofxSeen) return;
  if (name == "BANKTRANLIST") {
    inList = true;
    if (inTransaction) {
      LogError(trn.firstLine, kImportNotClosed);
      inTransaction = false;
    }
  } else if (name == "STMTTRN" && inList) {
    // The transaction left open is reported at its first line and makes no statement line; the new
    // one starts afresh.
    if (inTransaction) LogError(trn.firstLine, kImportNotClosed);
    inTransaction = true;
    bad = false;
    StartTransaction(at);
  }
  if (TooManyErrors()) stop = true;
}

void CImportQBO::EndTag(std::string_view name, int32_t at) {
  if (stop) return;
  // The last value has to reach trn before an STMTTRN end tag completes the transaction. Clearing
  // pendingLeaf then makes Text ignore the blanks between tags.
  if (!pendingLeaf.empty()) Value(pendingLeaf, pendingLine);
  pendingLeaf.clear();
  text.clear();
  if (!ofxSeen) return;
  if ((name == "OFX" || name == "BANKTRANLIST") && inTransaction) {
    LogError(trn.firstLine, kImportNotClosed);
    inTransaction = false;
  }
  if (name == "OFX")
    ofxEnded = true;
  else if (name == "BANKTRANLIST")
    inList = false;
  else if (name == "STMTTRN" && inTransaction)
    EndStatementTransaction(at);
  if (TooManyErrors()) stop = true;
}

void CImportQBO::Value(const std::string& name, int32_t at) {
  if (!inTransaction) return;
  const std::string raw(TrimBlanks(text));
  const bool date = name == "DTPOSTED", amount = name == "TRNAMT", number = name == "CHECKNUM";
  // MEMO fills description and NAME fills toFrom, or the other way round when swapPayeeAndMemo is
  // set.
  const bool memo = name == "MEMO", payee = name == "NAME";
  if (!(date || amount || number || memo || payee)) return;
  const std::string value = DecodeEntities(StatementText(raw, windows1252));
  if (date) {
    trn.transDate = ReadOFXDate(value);
    if (trn.transDate == 0) {
      SetAlertParams({}, {}, {}, CutAtUtf8Boundary(value, 60));
      LogError(at, kImportDateUnreadable);
      // Reading goes on so that further errors are reported, but EndStatementTransaction will make
      // no line of this transaction.
      bad = true;
    }
  } else if (amount) {
    if (!TakeAmount(value, at, false)) bad = true;
  } else if (number) {
    trn.ourRef = CutAtUtf8Boundary(value, 11);
  } else {
    (memo != settings.swapPayeeAndMemo ? trn.description : trn.toFrom) = CutAtUtf8Boundary(value, 255);
  }
  trn.hasFields = true;
}

// Hands a complete transaction to EndTransaction. One dated outside dateFrom to dateTo, both days
// included, is left out without an error; the range counts only when both dates are set. The
// literal compared with the type is the "no amount yet" value set by StartTransaction.
void CImportQBO::EndStatementTransaction(int32_t at) {
  inTransaction = false;
  if (!bad) {
    if (trn.type == 0x4449)
      LogError(trn.firstLine, kImportNoAmount);
    else if (trn.transDate == 0)
      LogError(trn.firstLine, kImportNoPostedDate);
    else if (dateFrom && dateTo && (trn.transDate < dateFrom || trn.transDate > dateTo)) {
    } else
      EndTransaction(true);
  }
  bad = false;
  StartTransaction(at + 1);
}
