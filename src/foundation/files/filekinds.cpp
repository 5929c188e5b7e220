// The compiled-in table of file kinds and the extension helpers built on it. A row's number
// is the kind's index for the open and save panels, so rows never move; rows 9 and 10 are
// kept empty (type 0) and are skipped by every look-up.
#include "foundation/files/filekinds.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "foundation/text/macroman.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"

namespace {

// Maps four-character file types to filename extensions and back from one constant table, and
// edits names by what the table knows. Look-ups by type go through FirstRowOfType and look-ups by
// extension through TypeOfExtension; both scan from the top and stop at the first match, so row
// order decides which of several candidates wins. Names are split by ExtensionOffset, except in
// ExtractLeafNameNoExtension, which cuts at the first dot by a rule of its own. Nothing here
// changes after start-up, so calls may come in any order, and the strings handed out belong to the
// table and must not be freed.
struct FileKind {
  // Not unique: several rows may share a type, and then a look-up by type sees only the first of
  // them.
  OSType type;
  const char* description;  // null when the kind has none
  // The form EnforceExtension writes into names. Stored without its dot.
  const char* extension;
  // Accepted when an extension is matched, but never written into a name by EnforceExtension.
  const char* shortExtension;
  uint16_t flags;
};

// Moving a row would also change look-up results. "qsd" is the short form of rows 0 to 4 and
// resolves to QSD2 because row 0 comes first; APPL stands in rows 43 and 44 and yields "exe",
// never "app"; "qsgz" in any letter case resolves to row 35, since matching ignores case.
constexpr FileKind kFileKinds[] = {
    // type            description                                     extension   short         flags
    {MakeFourCC("QSD2"), "Quillstack 2.x Documents",                    "qsdf",       "qsd",        9},   // 0
    {MakeFourCC("QSD3"), "Quillstack 3/4 Documents",                    "qsd3",       "qsd",        9},   // 1
    {MakeFourCC("QSD5"), "Quillstack Aurix 5 Documents",                "qsd5",       "qsd",        9},   // 2
    {MakeFourCC("QSD6"), "Quillstack 6 Documents",                      "qsd6",       "qsd",        9},   // 3
    {MakeFourCC("QSD7"), "Quillstack 7 Documents",                      "qsd7",       "qsd",        9},   // 4
    {MakeFourCC("QSD8"), "Quillstack 8 Documents",                      "quillstack", "quillstack", 9},   // 5
    {MakeFourCC("QLD4"), "Quillstack Lumo 4 Documents",                 "qsdm",       "qld",        9},   // 6
    {MakeFourCC("QLD5"), "Quillstack Lumo Documents",                   "qld5",       "qld",        9},   // 7
    {MakeFourCC("QCDH"), nullptr,                                       "",           "",           9},   // 8
    {0,                  nullptr,                                       "",           "",           0},   // 9
    {0,                  nullptr,                                       "",           "",           0},   // 10
    {MakeFourCC("QCD3"), "Quillstack Coinlet Documents",                "qcd3",       "qcd",        9},   // 11
    {MakeFourCC("QCD5"), "Quillstack Coinlet Documents",                "qcd5",       "qcd",        9},   // 12
    {MakeFourCC("CREP"), "Custom Report",                               "crep",       "report",     3},   // 13
    {MakeFourCC("REPT"), "Report Form",                                 "rept",       "rep",        7},   // 14
    {MakeFourCC("SREP"), "Custom Report (non-menu)",                    "srep",       "sre",        3},   // 15
    {MakeFourCC("HREP"), "Standard Report",                             "hrep",       "hre",        2},   // 16
    {MakeFourCC("RCHN"), "Report Chain",                                "rchn",       "rch",        3},   // 17
    {MakeFourCC("ADF_"), "Custom Analysis",                             "adf_",       "adf",        3},   // 18
    {MakeFourCC("ALIS"), "Alias to List Printout",                      "alis",       "ali",        2},   // 19
    {MakeFourCC("INVC"), "Custom Invoice Form",                         "invc",       "inv",        5},   // 20
    {MakeFourCC("REMT"), "Custom Cheque Form",                          "remt",       "rem",        5},   // 21
    {MakeFourCC("STMT"), "Custom Statement Form",                       "stmt",       "stm",        5},   // 22
    {MakeFourCC("PROD"), "Custom Product Form",                         "prod",       "pro",        5},   // 23
    {MakeFourCC("JOB_"), "Custom Job Form",                             "job_",       "job",        5},   // 24
    {MakeFourCC("ASST"), "Custom Asset Form",                           "asst",       "ass",        5},   // 25
    {MakeFourCC("TEXT"), "Text file",                                   "txt",        "txt",        0},   // 26
    {MakeFourCC("QIF "), "QIF Bank Statement file",                     "qif",        "qif",        0},   // 27
    {MakeFourCC("qtif"), "QIF Bank Statement file",                     "qif",        "qif",        0},   // 28
    {MakeFourCC("PICT"), "Picture",                                     "emf",        "emf",        16},  // 29
    {MakeFourCC("BMP "), "Picture",                                     "bmp",        "bmp",        16},  // 30
    {MakeFourCC("CSV "), "Comma Separated Values file",                 "CSV",        "csv",        0},   // 31
    {MakeFourCC("TSV "), "Tab Separated Values file",                   "TSV",        "tsv",        0},   // 32
    {MakeFourCC("IMPO"), "Import Map",                                  "impo",       "imp",        0},   // 33
    {MakeFourCC("SESS"), "Quillstack Session",                          "sess",       "ses",        0},   // 34
    {MakeFourCC("QSgz"), "Accounts Backup",                             "qsgz",       "qsg",        9},   // 35
    {MakeFourCC("QSGZ"), "Accounts Backup with Custom Plugins",         "QSGZ",       "QSG",        9},   // 36
    {MakeFourCC("qsgz"), "Accounts Backup with Custom Plugins and Attachments",
                                                                        "qsgz",       "QsG",        9},   // 37
    {MakeFourCC("QSgz"), "Accounts Backup",                             "QSBackup",   "qsb",        9},   // 38
    {MakeFourCC("QSsl"), "Quillstack Script",                           "qsscript",   "qsscript",   0},   // 39
    {MakeFourCC("QSxx"), "Quillstack Deployment XML",                   "qsxml",      "qsxml",      0},   // 40
    {MakeFourCC("QBlb"), "Quillstack Blob File",                        "qsblob",     "qsblob",     0},   // 41
    {MakeFourCC("HTML"), "HTML file",                                   "html",       "htm",        0},   // 42
    {MakeFourCC("APPL"), "Executable plugin",                           "exe",        "EXE",        0},   // 43
    {MakeFourCC("APPL"), "Executable plugin",                           "app",        "exe",        0},   // 44
    {MakeFourCC(".bat"), "Shell Executable plugin",                     "BAT",        "bat",        0},   // 45
    {MakeFourCC("XLS8"), "Excel plugin",                                "XLS",        "xls",        0},   // 46
    {MakeFourCC("W8BN"), "Word plugin",                                 "DOC",        "doc",        0},   // 47
    {MakeFourCC(".vbs"), "VBScript external",                           "VBS",        "vbs",        0},   // 48
    {MakeFourCC(".js "), "JScript external",                            "JS",         "js",         0},   // 49
    {MakeFourCC("shlb"), "Loadable plugin",                             "dll",        "dll",        0},   // 50
    {MakeFourCC("PDF "), "Portable Document Format File",               "pdf",        "pdf",        0},   // 51
    {MakeFourCC("PSD "), "Photoshop document",                          "psd",        "psd",        0},   // 52
    {MakeFourCC("XML "), "XML File",                                    "xml",        "xml",        0},   // 53
    {MakeFourCC("XMLX"), "XML interchange dump File",                   "xmlix",      "xmlix",      0},   // 54
    {MakeFourCC("PNG "), "Portable Network Graphics File",              "png",        "png",        16},  // 55
    {MakeFourCC("JPEG"), "Jpeg File",                                   "jpg",        "jpeg",       16},  // 56
    {MakeFourCC("GIF "), "GIF File",                                    "gif",        "gif",        16},  // 57
    {MakeFourCC("TIFF"), "TIFF File",                                   "tif",        "tiff",       16},  // 58
    {MakeFourCC("QBO "), "QBO File",                                    "qbo",        "qbo",        0},   // 59
    {MakeFourCC("OFX "), "OFX File",                                    "ofx",        "ofx",        0},   // 60
    {MakeFourCC("QFX "), "QFX File",                                    "qfx",        "qfx",        0},   // 61
    {MakeFourCC("ZIP_"), "archive",                                     "zip",        "zip",        0},   // 62
    {MakeFourCC("ZIP_"), "archive",                                     "gz",         "gz",         0},   // 63
    {MakeFourCC("Form"), "Quillstack UI Form document",                 "form",       "f",          1},   // 64
    {MakeFourCC("****"), "Any file",                                    "*",          "*",          0},   // 65
    {MakeFourCC("DEAD"), "",                                            "expr",       "exp",        0},   // 66
};
// Catches a row added or dropped by accident, but not two rows exchanged.
static_assert(std::size(kFileKinds) == 67);

// At most this many bytes follow the dot of an extension ("quillstack" is the longest).
constexpr size_t kMaxExtensionLength = 10;
// Cannot be confused with a real offset: a name ending in a dot yields its own length as the
// offset, which is a valid answer for an extension of no bytes.
constexpr size_t kNoExtension = std::string_view::npos;

// Folds only the ASCII letters, whatever the locale. Bytes of 0x80 and above must match exactly,
// so UTF-8 and Mac OS Roman text can both be compared without a multi-byte character being
// altered.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 'a' + 'A');
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 'a' + 'A');
    if (ca != cb) return false;
  }
  return true;
}

// The backslash counts on every platform, so a name containing one is split there too.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Offset of the extension's first byte in a name or path, or kNoExtension. A dot that
// begins the name (hidden files such as ".profile") is no separator.
size_t ExtensionOffset(std::string_view text) {
  // The text may be shorter than the window, and the unsigned subtraction would then wrap to a
  // huge limit. For "a.quillstack", 12 bytes, the limit is 1, which is just where the dot stands;
  // with one more byte after the dot it would lie outside the window and the name would have no
  // extension.
  size_t limit = text.size() > kMaxExtensionLength + 1 ? text.size() - kMaxExtensionLength - 1 : 0;
  // The test reads i before the decrement, so the body runs from the last byte down to limit
  // itself, and an empty text never enters the loop.
  for (size_t i = text.size(); i-- > limit;) {
    char c = text[i];
    if (c == '.') return (i == 0 || IsSeparator(text[i - 1])) ? kNoExtension : i + 1;
    // A space after the last dot means the dot was punctuation: "Mr. Smith" has no extension.
    // Stopping at a separator keeps a dot in a folder's name, as in "/a.b/c", from being taken for
    // the file's.
    if (c == ' ' || IsSeparator(c)) return kNoExtension;
  }
  return kNoExtension;
}

// Expects the extension without its dot, in either the long or the short form. 0 means no kind
// matched.
OSType TypeOfExtension(std::string_view extension) {
  for (const FileKind& kind : kFileKinds) {
    if (kind.type == 0) continue;
    if (EqualNoCase(extension, kind.extension) || EqualNoCase(extension, kind.shortExtension))
      return kind.type;
  }
  return 0;
}

// The first row of a type, or -1; type 0 marks an unused row, never a kind.
int FirstRowOfType(OSType type) {
  if (type == 0) return -1;
  for (size_t row = 0; row < std::size(kFileKinds); ++row) {
    if (kFileKinds[row].type == type) return int(row);
  }
  return -1;
}

// Nothing is copied: the view points into the Pascal string and keeps the length byte as it was at
// the call. The string must be non-null and outlive the view.
std::string_view PView(ConstStringPtr s) {
  return {reinterpret_cast<const char*>(s + 1), s[0]};
}

// A UTF-8 name in Mac OS Roman, or false when it is not valid UTF-8 or holds a character
// the system encoding lacks. Composed first, so names in decomposed form convert too.
bool ToSystemEncoding(std::string_view utf8, std::string& out) {
  // Checked first because ICU's conversion replaces malformed bytes with U+FFFD instead of
  // failing.
  if (!IsValidUTF8(utf8.data(), int32_t(utf8.size()))) return false;
  UErrorCode status = U_ZERO_ERROR;
  // A shared instance owned by ICU; it must not be deleted.
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return false;
  // Mac OS Roman has one byte for an accented letter but no combining accents. "e" followed by
  // U+0301 becomes U+00E9 here and then the single byte 0x8E; uncomposed, the accent alone would
  // fail the whole name.
  icu::UnicodeString text =
      nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size()))),
                     status);
  if (U_FAILURE(status)) return false;
  out.clear();
  // Steps by code point, so a surrogate pair is looked up as one character and not as two halves.
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    int byte = MacRomanFromUnicode(UTF32Char(text.char32At(i)));
    // The output then holds the characters converted so far, so callers must ignore it when the
    // answer is false.
    if (byte < 0) return false;
    out.push_back(char(byte));
  }
  return true;
}

}  // namespace

OSType FindOSType(const char* extension) {
  if (extension == nullptr) return 0;
  return TypeOfExtension(extension);
}

// An unknown type gives an empty string, not null, so the result can be used without a check.
const char* FindTypeExtension(OSType type) {
  int row = FirstRowOfType(type);
  return row < 0 ? "" : kFileKinds[row].extension;
}

// 0 is also the genuine value of many kinds, such as TEXT, so it does not tell an unknown type
// from a known one.
uint16_t FindTypeFlags(OSType type) {
  int row = FirstRowOfType(type);
  return row < 0 ? 0 : kFileKinds[row].flags;
}

// Each output pointer may be null when that part is not wanted. On -1 none of them is written, so
// the caller's variables keep their old values. The description handed back can itself be null.
int16_t FindTypeFilter(OSType type, const char** description, const char** extension,
                       const char** shortExtension) {
  int row = FirstRowOfType(type);
  if (row < 0) return -1;
  const FileKind& kind = kFileKinds[row];
  if (description) *description = kind.description;
  if (extension) *extension = kind.extension;
  // The short form is reported only when it adds something. The comparison is case-sensitive,
  // unlike the look-ups: "CSV" and "csv" count as two forms, while "pdf" and "pdf" give null.
  if (shortExtension)
    *shortExtension = std::strcmp(kind.extension, kind.shortExtension) != 0 ? kind.shortExtension : nullptr;
  return int16_t(row);
}

// Answers true only when the name was changed. The edit is made in place, so the buffer must have
// room for the dot, the longest extension and the closing zero beyond the present name. Only the
// long form satisfies it: "photo.jpeg" for type JPEG becomes "photo.jpg". An unknown ending is
// replaced as well, so "Q1.2024" for TEXT becomes "Q1.txt".
bool EnforceExtension(char* name, OSType type, const char** extensionOut) {
  if (name == nullptr) return false;
  int row = FirstRowOfType(type);
  if (row < 0) return false;
  const char* wanted = kFileKinds[row].extension;
  size_t length = std::strlen(name);
  size_t offset = ExtensionOffset({name, length});
  if (offset == kNoExtension) {
    // The dot overwrites the terminating zero; the copy that follows brings a new one.
    name[length] = '.';
    std::strcpy(name + length + 1, wanted);
  } else if (EqualNoCase(name + offset, wanted)) {
    // The letter case already in the name is kept: "A.TXT" stands for TEXT. The extension output
    // is not written on this path.
    return false;
  } else {
    std::strcpy(name + offset, wanted);
  }
  if (extensionOut) *extensionOut = wanted;
  return true;
}

// Only an extension listed in the table is cut. "Ledger.txt" loses its last four bytes, while
// "Q1.2024" stays whole because "2024" belongs to no kind.
void RemoveExtension(StringPtr name) {
  if (name == nullptr) return;
  std::string_view text = PView(name);
  size_t offset = ExtensionOffset(text);
  if (offset == kNoExtension || TypeOfExtension(text.substr(offset)) == 0) return;
  // The offset is one past the dot, so one less is the length in front of it: 7 for "Ledger.txt"
  // gives 6. A name that begins with its only dot was turned away earlier, so the result is never
  // empty.
  name[0] = static_cast<unsigned char>(offset - 1);
}

// Both offsets count bytes from the start of the path: "/tmp/a.txt" gives 5 and 7. An extension
// offset of 0 means there is none, which is unambiguous because a real one is at least 2;
// CFile::GetFileExtension relies on this. A null path gives 0 for both, and either output may be
// null.
void GetFileAndExtensionOffset(const char* path, int16_t* nameOffset, int16_t* extensionOffset) {
  size_t nameAt = 0, extensionAt = 0;
  if (path != nullptr) {
    std::string_view text = path;
    size_t separator = text.find_last_of("/\\");
    nameAt = separator == std::string_view::npos ? 0 : separator + 1;
    size_t offset = ExtensionOffset(text);
    extensionAt = offset == kNoExtension ? 0 : offset;
  }
  // Offsets a 16-bit answer cannot hold read as none.
  constexpr size_t kMaxOffset = std::numeric_limits<int16_t>::max();
  if (nameOffset) *nameOffset = int16_t(nameAt <= kMaxOffset ? nameAt : 0);
  if (extensionOffset) *extensionOffset = int16_t(extensionAt <= kMaxOffset ? extensionAt : 0);
}

// True means equal, the reverse of strcmp's convention. Null compares as an empty string.
bool strcmp_nocase(const char* a, const char* b) {
  return EqualNoCase(a ? a : "", b ? b : "");
}

// Makes a title from a UTF-8 file name. The conversion is all or nothing: one character outside
// Mac OS Roman replaces the entire title with "report". The input is read in full before the
// output is written, and the extension is cut last, which works on converted text because the
// table's extensions are plain ASCII.
void CopyTextFromFileName(ConstStringPtr name, StringPtr out) {
  if (out == nullptr) return;
  std::string title;
  if (name == nullptr || !ToSystemEncoding(PView(name), title)) title = "report";
  StdToP(title, out);  // never longer than the UTF-8 name
  RemoveExtension(out);
}

void ExtractLeafNameNoExtension(ConstStringPtr path, StringPtr leaf) {
  if (leaf == nullptr) return;
  if (path == nullptr) {
    leaf[0] = 0;
    return;
  }
  ExtractLeafName(path, leaf);
  std::string_view text = PView(leaf);
  // The first dot is used, not the last, so everything after it must be one known extension:
  // "report.v2.txt" is tested as "v2.txt" and keeps its full name.
  size_t dot = text.find('.');
  // A leading dot starts a hidden name, not an extension: the leaf is never emptied.
  if (dot == std::string_view::npos || dot == 0) return;
  std::string_view extension = text.substr(dot + 1);
  // The limit is shorter than the one in ExtensionOffset: "xmlix", 5 bytes, can be cut, but
  // "quillstack" and "qsscript" stay on the leaf even though the table lists them.
  if (extension.size() > 5 || TypeOfExtension(extension) == 0) return;
  leaf[0] = static_cast<unsigned char>(dot);
  UTF8TruncatePartialPstr(leaf);
}
