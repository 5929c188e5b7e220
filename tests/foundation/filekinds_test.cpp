// File kinds: every row of the table as the program must know it, the look-ups between
// types and extensions, the extension rule and the helpers that add, replace and remove
// extensions.
#include "foundation/files/filekinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/text/pstring.h"

namespace {

// What the look-ups must answer, written out here so that a slip in the program's own table shows
// up.
struct Row {
  // Kept as a field because the array leaves out rows 9 and 10, so from row 11 on the position in
  // the array is no longer the row number.
  int row;
  const char* type;
  // Null is a value of its own, used by row 8, and differs from the empty text of row 66.
  const char* description;
  const char* extension;
  const char* shortExtension;
  // A set of bits, compared as a whole in the first test; two later tests pick out single flags.
  uint16_t flags;
};

// The kinds as users and other programs know them; rows 9 and 10 are unused.
const Row kRows[] = {
    {0, "QSD2", "Quillstack 2.x Documents", "qsdf", "qsd", 9},
    {1, "QSD3", "Quillstack 3/4 Documents", "qsd3", "qsd", 9},
    {2, "QSD5", "Quillstack Aurix 5 Documents", "qsd5", "qsd", 9},
    {3, "QSD6", "Quillstack 6 Documents", "qsd6", "qsd", 9},
    {4, "QSD7", "Quillstack 7 Documents", "qsd7", "qsd", 9},
    {5, "QSD8", "Quillstack 8 Documents", "quillstack", "quillstack", 9},
    {6, "QLD4", "Quillstack Lumo 4 Documents", "qsdm", "qld", 9},
    {7, "QLD5", "Quillstack Lumo Documents", "qld5", "qld", 9},
    {8, "QCDH", nullptr, "", "", 9},
    {11, "QCD3", "Quillstack Coinlet Documents", "qcd3", "qcd", 9},
    {12, "QCD5", "Quillstack Coinlet Documents", "qcd5", "qcd", 9},
    {13, "CREP", "Custom Report", "crep", "report", 3},
    {14, "REPT", "Report Form", "rept", "rep", 7},
    {15, "SREP", "Custom Report (non-menu)", "srep", "sre", 3},
    {16, "HREP", "Standard Report", "hrep", "hre", 2},
    {17, "RCHN", "Report Chain", "rchn", "rch", 3},
    {18, "ADF_", "Custom Analysis", "adf_", "adf", 3},
    {19, "ALIS", "Alias to List Printout", "alis", "ali", 2},
    {20, "INVC", "Custom Invoice Form", "invc", "inv", 5},
    {21, "REMT", "Custom Cheque Form", "remt", "rem", 5},
    {22, "STMT", "Custom Statement Form", "stmt", "stm", 5},
    {23, "PROD", "Custom Product Form", "prod", "pro", 5},
    {24, "JOB_", "Custom Job Form", "job_", "job", 5},
    {25, "ASST", "Custom Asset Form", "asst", "ass", 5},
    {26, "TEXT", "Text file", "txt", "txt", 0},
    {27, "QIF ", "QIF Bank Statement file", "qif", "qif", 0},
    {28, "qtif", "QIF Bank Statement file", "qif", "qif", 0},
    {29, "PICT", "Picture", "emf", "emf", 16},
    {30, "BMP ", "Picture", "bmp", "bmp", 16},
    {31, "CSV ", "Comma Separated Values file", "CSV", "csv", 0},
    {32, "TSV ", "Tab Separated Values file", "TSV", "tsv", 0},
    {33, "IMPO", "Import Map", "impo", "imp", 0},
    {34, "SESS", "Quillstack Session", "sess", "ses", 0},
    {35, "QSgz", "Accounts Backup", "qsgz", "qsg", 9},
    {36, "QSGZ", "Accounts Backup with Custom Plugins", "QSGZ", "QSG", 9},
    {37, "qsgz", "Accounts Backup with Custom Plugins and Attachments", "qsgz", "QsG", 9},
    {38, "QSgz", "Accounts Backup", "QSBackup", "qsb", 9},
    {39, "QSsl", "Quillstack Script", "qsscript", "qsscript", 0},
    {40, "QSxx", "Quillstack Deployment XML", "qsxml", "qsxml", 0},
    {41, "QBlb", "Quillstack Blob File", "qsblob", "qsblob", 0},
    {42, "HTML", "HTML file", "html", "htm", 0},
    {43, "APPL", "Executable plugin", "exe", "EXE", 0},
    {44, "APPL", "Executable plugin", "app", "exe", 0},
    {45, ".bat", "Shell Executable plugin", "BAT", "bat", 0},
    {46, "XLS8", "Excel plugin", "XLS", "xls", 0},
    {47, "W8BN", "Word plugin", "DOC", "doc", 0},
    {48, ".vbs", "VBScript external", "VBS", "vbs", 0},
    {49, ".js ", "JScript external", "JS", "js", 0},
    {50, "shlb", "Loadable plugin", "dll", "dll", 0},
    {51, "PDF ", "Portable Document Format File", "pdf", "pdf", 0},
    {52, "PSD ", "Photoshop document", "psd", "psd", 0},
    {53, "XML ", "XML File", "xml", "xml", 0},
    {54, "XMLX", "XML interchange dump File", "xmlix", "xmlix", 0},
    {55, "PNG ", "Portable Network Graphics File", "png", "png", 16},
    {56, "JPEG", "Jpeg File", "jpg", "jpeg", 16},
    {57, "GIF ", "GIF File", "gif", "gif", 16},
    {58, "TIFF", "TIFF File", "tif", "tiff", 16},
    {59, "QBO ", "QBO File", "qbo", "qbo", 0},
    {60, "OFX ", "OFX File", "ofx", "ofx", 0},
    {61, "QFX ", "QFX File", "qfx", "qfx", 0},
    {62, "ZIP_", "archive", "zip", "zip", 0},
    {63, "ZIP_", "archive", "gz", "gz", 0},
    {64, "Form", "Quillstack UI Form document", "form", "f", 1},
    {65, "****", "Any file", "*", "*", 0},
    {66, "DEAD", "", "expr", "exp", 0},
};

// Packs four characters with the first in the highest byte, so TEXT becomes 0x54455854. The casts
// to uint8_t keep a byte above 0x7F from spreading its sign over the others. The text must have at
// least four characters.
OSType T(const char* text) {
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
         (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for negative values, which a plain char above 0x7F can
  // be.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

const Row& FirstRowWithType(const char* type) {
  // The result is dereferenced without a check for the end, so only types that occur in kRows may
  // be passed.
  return *std::find_if(std::begin(kRows), std::end(kRows),
                       [&](const Row& r) { return T(r.type) == T(type); });
}

// Runs a P-string operation from one text to another through 256-byte buffers.
template <typename Operation>
std::string ThroughPStrings(const char* text, Operation operation) {
  // The operation gets its own copy of the text and may change it in place, as the RemoveExtension
  // test does.
  Str255 in, out;
  StdToP(text, in);
  // An operation that leaves its output alone then shows up as "unset" instead of stray bytes.
  StdToP("unset", out);
  operation(in, out);
  return PToStd(out);
}

// ---------------------------------------------------------------------------------------
// The table

TEST(FileKinds, EveryTypeAnswersItsFirstRow) {
  // A type that occurs twice is held against its first row: row 38 has the type QSgz too, and its
  // look-up must answer 35.
  for (const Row& r : kRows) {
    SCOPED_TRACE(std::to_string(r.row) + " '" + r.type + "'");
    const Row& first = FirstRowWithType(r.type);
    // The markers tell an output that was set to null from one that was never written.
    const char* description = "unset";
    const char* extension = "unset";
    const char* shortExtension = "unset";
    EXPECT_EQ(FindTypeFilter(T(r.type), &description, &extension, &shortExtension), first.row);
    if (first.description == nullptr) {
      EXPECT_EQ(description, nullptr);
    } else {
      EXPECT_STREQ(description, first.description);
    }
    EXPECT_STREQ(extension, first.extension);
    // A short extension equal to the main one is reported as null. The comparison minds letter
    // case, so CSV and csv count as two and the short one is handed out.
    if (std::strcmp(first.extension, first.shortExtension) == 0) {
      EXPECT_EQ(shortExtension, nullptr);
    } else {
      EXPECT_STREQ(shortExtension, first.shortExtension);
    }
    EXPECT_STREQ(FindTypeExtension(T(r.type)), first.extension);
    EXPECT_EQ(FindTypeFlags(T(r.type)), first.flags);
  }
}

TEST(FileKinds, FilterOutPointersMayBeNull) {
  EXPECT_EQ(FindTypeFilter(T("CREP"), nullptr, nullptr, nullptr), 13);
  const char* shortExtension = nullptr;
  // The third output is filled although the two before it are null, so each is optional by itself.
  EXPECT_EQ(FindTypeFilter(T("CREP"), nullptr, nullptr, &shortExtension), 13);
  EXPECT_STREQ(shortExtension, "report");
}

TEST(FileKinds, TypeSharedByRowsAnswersItsFirst) {
  EXPECT_STREQ(FindTypeExtension(T("QSgz")), "qsgz");  // row 35, not row 38's QSBackup
  EXPECT_STREQ(FindTypeExtension(T("APPL")), "exe");
  EXPECT_STREQ(FindTypeExtension(T("ZIP_")), "zip");
  EXPECT_EQ(FindTypeFilter(T("QSgz"), nullptr, nullptr, nullptr), 35);
}

TEST(FileKinds, EveryExtensionFindsItsTypeInAnyCase) {
  // Extensions that an earlier row also lists answer that row's type.
  const std::map<std::string, OSType> shadowed = {
      {"qsd", T("QSD2")}, {"qld", T("QLD4")}, {"qcd", T("QCD3")},
      {"qif", T("QIF ")}, {"qsgz", T("QSgz")}, {"qsg", T("QSgz")},
  };
  for (const Row& r : kRows) {
    // Row 8 has no extension; the empty text is looked up in ExtensionLookUps instead.
    if (*r.extension == '\0') continue;
    for (const char* extension : {r.extension, r.shortExtension}) {
      SCOPED_TRACE(std::to_string(r.row) + " " + extension);
      // The keys are in lower case because the look-up ignores case. For row 4, qsd7 is not in the
      // map and answers QSD7, but its short form qsd answers QSD2, the type of row 0.
      auto it = shadowed.find(Lower(extension));
      OSType expected = it != shadowed.end() ? it->second : T(r.type);
      EXPECT_EQ(FindOSType(extension), expected);
      // The look-up must not depend on the case in which a row happens to spell its extension.
      EXPECT_EQ(FindOSType(Lower(extension).c_str()), expected);
      EXPECT_EQ(FindOSType(Upper(extension).c_str()), expected);
    }
  }
}

TEST(FileKinds, TypeToExtensionAndBackRoundTrips) {
  for (const Row& r : kRows) {
    OSType type = T(r.type);
    // QCDH has an empty extension and is left out of the round trip.
    if (*FindTypeExtension(type) == '\0') continue;
    // Only these types share their extension (in some letter case) with an earlier kind.
    if (type == T("qtif") || type == T("QSGZ") || type == T("qsgz")) continue;
    EXPECT_EQ(FindOSType(FindTypeExtension(type)), type) << r.type;
  }
  // The skipped types come back as the earlier type that lists the same letters.
  EXPECT_EQ(FindOSType(FindTypeExtension(T("qtif"))), T("QIF "));
  EXPECT_EQ(FindOSType(FindTypeExtension(T("QSGZ"))), T("QSgz"));
  EXPECT_EQ(FindOSType(FindTypeExtension(T("qsgz"))), T("QSgz"));
}

TEST(FileKinds, ExtensionLookUps) {
  // Matches are on the whole text: docx does not find doc, and neither a leading dot nor a
  // trailing blank is stripped. The star is an ordinary entry, not a pattern, and the empty text
  // finds QCDH, whose extension is empty.
  const struct {
    const char* extension;
    const char* type;  // null: not in the table
  } cases[] = {
      {"CSV", "CSV "},  {"csv", "CSV "},   {"report", "CREP"}, {"rep", "REPT"},
      {"", "QCDH"},     {"QSBackup", "QSgz"}, {"qsbackup", "QSgz"}, {"app", "APPL"},
      {"gz", "ZIP_"},   {"jpeg", "JPEG"},  {"f", "Form"},      {"*", "****"},
      {"exp", "DEAD"},  {"quillstack", "QSD8"}, {"docx", nullptr}, {"qsd8", nullptr},
      {"txt ", nullptr}, {".txt", nullptr}, {"\xC3\xA9", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindOSType(c.extension), c.type ? T(c.type) : 0u) << '"' << c.extension << '"';
  }
  EXPECT_EQ(FindOSType(nullptr), 0u);
}

TEST(FileKinds, UnknownTypesAnswerNothing) {
  // Types, unlike extensions, are matched with their letter case: QSD8 is a kind, qsd8 is not.
  for (OSType type : {T("NONE"), T("qsd8"), OSType(0)}) {
    EXPECT_STREQ(FindTypeExtension(type), "");
    EXPECT_EQ(FindTypeFlags(type), 0);
    const char* description = "unset";
    EXPECT_EQ(FindTypeFilter(type, &description, nullptr, nullptr), -1);
    // A miss leaves the output as it was, so callers must look at the -1 and not at the pointer.
    EXPECT_STREQ(description, "unset");
  }
}

TEST(FileKinds, OpenOneFlagMarksDocumentsAndBackups) {
  for (const Row& r : kRows) {
    // Row 8 has a null description, from which a std::string must not be built. That is also why
    // the row is named explicitly in the condition below.
    std::string description = r.description ? r.description : "";
    bool documentOrBackup = description.find("Documents") != std::string::npos ||
                            description.find("Backup") != std::string::npos || r.row == 8;
    EXPECT_EQ((FindTypeFlags(T(r.type)) & kFileKindOpenOne) != 0, documentOrBackup) << r.type;
  }
}

TEST(FileKinds, MultipleFlagMarksDocumentsBackupsAndCustomLayouts) {
  const std::set<std::string> expected = {
      "QSD2", "QSD3", "QSD5", "QSD6", "QSD7", "QSD8", "QLD4", "QLD5", "QCDH", "QCD3", "QCD5",
      "CREP", "REPT", "SREP", "RCHN", "ADF_", "INVC", "REMT", "STMT", "PROD", "JOB_", "ASST",
      "QSgz", "QSGZ", "qsgz", "Form"};
  // Being a set, it holds QSgz once although two rows carry that type.
  std::set<std::string> flagged;
  for (const Row& r : kRows) {
    if (FindTypeFlags(T(r.type)) & kFileKindMultiple) flagged.insert(r.type);
  }
  EXPECT_EQ(flagged, expected);
}

// ---------------------------------------------------------------------------------------
// The extension rule

TEST(FileKinds, ExtensionRule) {
  const struct {
    const char* path;
    // Both offsets count from the start of the path, and the extension begins after the dot: in
    // /home/u/Report.crep the name is at 8, the dot at 14 and the extension at 15. A real
    // extension has a name and a dot before it, so 0 is free to mean none.
    int nameOffset;
    int extensionOffset;  // 0: no extension
  } cases[] = {
      {"Report.crep", 0, 7},
      {"Report", 0, 0},
      {"Report.", 0, 7},  // empty extension
      {"Mr. Smith", 0, 0},  // a blank follows the dot
      {"a. b", 0, 0},
      {"Mr. Smith.txt", 0, 10},
      {".profile", 0, 0},  // a leading dot is no separator
      {"a.abcdefghij", 0, 2},  // 10 bytes after the dot
      {"a.abcdefghijk", 0, 0},  // 11 bytes: the dot is 12th from the end
      {"Books.quillstack", 0, 6},
      {"x.tar.gz", 0, 6},  // the last dot decides
      {"a.b.c", 0, 4},
      {"", 0, 0},
      {"/home/u/Report.crep", 8, 15},
      {"C:\\Books\\Ledger.qsd8", 9, 16},
      {"/home/u.d/notes", 10, 0},  // the dot belongs to a folder
      {"/home/u/.bashrc", 8, 0},
      {"/home/u/Report.crep/", 20, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Starting at -1 shows that both outputs are written even where the answer is 0.
    int16_t name = -1, extension = -1;
    GetFileAndExtensionOffset(c.path, &name, &extension);
    EXPECT_EQ(name, c.nameOffset);
    EXPECT_EQ(extension, c.extensionOffset);
  }
}

TEST(FileKinds, ExtensionOffsetsTolerateNullArguments) {
  int16_t name = -1, extension = -1;
  // A null path must still set both outputs, here from values other than 0.
  GetFileAndExtensionOffset(nullptr, &name, &extension);
  EXPECT_EQ(name, 0);
  EXPECT_EQ(extension, 0);
  GetFileAndExtensionOffset("a/b.txt", nullptr, &extension);
  EXPECT_EQ(extension, 4);
  GetFileAndExtensionOffset("a/b.txt", &name, nullptr);
  EXPECT_EQ(name, 2);
}

TEST(FileKinds, OffsetsBeyondSixteenBitsReadAsNone) {
  // The name would start at 40001 and the extension at 40008. Both are above 32767, the largest
  // int16_t, and must read as 0 rather than wrap to negative offsets.
  std::string path = std::string(40000, 'x') + "/Report.crep";
  int16_t name = -1, extension = -1;
  GetFileAndExtensionOffset(path.c_str(), &name, &extension);
  EXPECT_EQ(name, 0);
  EXPECT_EQ(extension, 0);
}

// ---------------------------------------------------------------------------------------
// Adding, replacing and removing extensions

TEST(FileKinds, EnforceExtension) {
  // Text after a dot that fails the extension rule is kept and the extension is added behind it:
  // "2023 final" contains a blank, so the name grows to "Sales.2023 final.txt". An empty or
  // different extension is replaced, and one that differs only in case stays as typed.
  const struct {
    const char* name;
    const char* type;
    const char* result;
    bool changed;
  } cases[] = {
      {"Sales", "TEXT", "Sales.txt", true},
      {"Sales.TXT", "TEXT", "Sales.TXT", false},
      {"Sales.csv", "TEXT", "Sales.txt", true},
      {"Sales.", "TEXT", "Sales.txt", true},
      {"Mr. Smith", "TEXT", "Mr. Smith.txt", true},
      {".profile", "TEXT", ".profile.txt", true},
      {"Sales.2023 final", "TEXT", "Sales.2023 final.txt", true},
      {"Books", "QSD8", "Books.quillstack", true},
      {"Books.f", "QSD8", "Books.quillstack", true},
      {"Books.QuillStack", "QSD8", "Books.QuillStack", false},
      {"Photo.jpeg", "JPEG", "Photo.jpg", true},  // only the main extension is enforced
      {"Backup.QSBackup", "QSgz", "Backup.qsgz", true},
      {"", "TEXT", ".txt", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " '" + c.type + "'");
    // Exactly the room the contract asks for, so a write past it shows under the sanitizer.
    std::vector<char> name(std::strlen(c.name) + 1 + 11);
    // The 11 spare bytes are a dot and the ten letters of quillstack, the longest extension in the
    // table. Books with its terminator takes 6 bytes, and with the spare room 17, exactly what
    // Books.quillstack needs.
    std::strcpy(name.data(), c.name);
    const char* extension = "unset";
    EXPECT_EQ(EnforceExtension(name.data(), T(c.type), &extension), c.changed);
    EXPECT_STREQ(name.data(), c.result);
    // The extension is handed out only when the name was changed; otherwise the caller's pointer
    // keeps its value.
    EXPECT_STREQ(extension, c.changed ? FindTypeExtension(T(c.type)) : "unset");
  }
}

TEST(FileKinds, EnforceExtensionLeavesNameAloneForUnknownType) {
  char name[32] = "Sales.csv";
  const char* extension = "unset";
  EXPECT_FALSE(EnforceExtension(name, T("NONE"), &extension));
  EXPECT_FALSE(EnforceExtension(name, 0, &extension));
  EXPECT_STREQ(name, "Sales.csv");
  EXPECT_STREQ(extension, "unset");
  // Has to come after the checks on the untouched name, because this call does change it. It also
  // shows that the extension output may be null.
  EXPECT_TRUE(EnforceExtension(name, T("TEXT"), nullptr));
  EXPECT_FALSE(EnforceExtension(nullptr, T("TEXT"), &extension));
}

TEST(FileKinds, RemoveExtensionCutsOnlyKnownExtensions) {
  // An extension is cut only if FindOSType knows it, and only the last one goes, so Archive.tar.gz
  // keeps its .tar. In .txt the leading dot separates nothing and the name stays whole.
  const struct {
    const char* name;
    const char* result;
  } cases[] = {
      {"Ledger.crep", "Ledger"},
      {"Notes.TXT", "Notes"},
      {"Books.quillstack", "Books"},
      {"Archive.tar.gz", "Archive.tar"},
      {"Ledger.", "Ledger"},  // the empty extension is a known one
      {"Ledger.docx", "Ledger.docx"},
      {"Ledger", "Ledger"},
      {"a.b.c", "a.b.c"},
      {"Mr. Smith", "Mr. Smith"},
      {".txt", ".txt"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string result = ThroughPStrings(c.name, [](StringPtr in, StringPtr out) {
      // Works on the text in place, so the result is copied over for ThroughPStrings to read.
      RemoveExtension(in);
      CopyPString(in, out);
    });
    EXPECT_EQ(result, c.result) << c.name;
  }
  RemoveExtension(nullptr);  // no crash
}

TEST(FileKinds, StrcmpNocaseFoldsOnlyAsciiLetters) {
  // The answer is true for equal texts, the reverse of strcmp's 0. A bracket and a brace differ by
  // the same bit as a capital and a small letter but must not be folded, nor must the bytes of
  // accented letters. Null counts as the empty text.
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Report", "REPORT", true}, {"abc", "abd", false}, {"abc", "ab", false},
      {"", "", true},             {"a@", "A@", true},     {"\xC3\xA9", "\xC3\x89", false},
      {"[", "{", false},          {nullptr, "", true},    {nullptr, "a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strcmp_nocase(c.a, c.b), c.equal) << (c.a ? c.a : "(null)") << " / " << c.b;
  }
}

// ---------------------------------------------------------------------------------------
// Titles and leaf names

TEST(FileKinds, TitleFromFileName) {
  // A known extension is dropped and the rest converted from UTF-8 to Mac OS Roman, where é is the
  // single byte 0x8E. If any character cannot be converted the whole title becomes "report", while
  // an empty name stays empty.
  const struct {
    const char* name;
    const char* title;
  } cases[] = {
      {"Sales Report.crep", "Sales Report"},
      {"Notes.docx", "Notes.docx"},
      {"Caf\xC3\xA9.txt", "Caf\x8E"},          // é in Mac OS Roman
      {"Cafe\xCC\x81.txt", "Caf\x8E"},         // the decomposed form converts too
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "report"},  // characters the system encoding lacks
      {"Bad\xFF.txt", "report"},               // not UTF-8
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ThroughPStrings(c.name, CopyTextFromFileName), c.title) << c.name;
  }
  Str255 same;
  // Input and output may be the same buffer, so the text must not be overwritten before it has
  // been read.
  StdToP("Ledger.crep", same);
  CopyTextFromFileName(same, same);
  EXPECT_EQ(PToStd(same), "Ledger");
}

TEST(FileKinds, LeafNameWithoutExtension) {
  // Folders are separated by colons here, and the rule is not that of RemoveExtension: the first
  // dot of the leaf decides and at most 5 bytes may follow it. So Books.quillstack keeps its
  // extension here but loses it there, and x.tar.gz stays whole because tar.gz is 6 bytes.
  const struct {
    const char* path;
    const char* leaf;
  } cases[] = {
      {"Disk:Reports:Report.txt", "Report"},
      {"Report.txt", "Report"},
      {"Sales.CSV", "Sales"},
      {"a.b.c", "a.b.c"},  // b.c is no known extension
      {"x.tar.gz", "x.tar.gz"},  // the first dot decides
      {"Disk:Books.quillstack", "Books.quillstack"},  // more than 5 bytes follow the dot
      {"Summary.final", "Summary.final"},
      {"Disk:Folder.old:Notes", "Notes"},
      {"Report.", "Report"},
      {"Disk:.txt", ".txt"},  // a leading dot never empties the leaf
      {"Disk:", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ThroughPStrings(c.path, ExtractLeafNameNoExtension), c.leaf) << c.path;
  }
  Str255 same;
  // The leaf is moved to the front of the very buffer it is read from, so overlap must do no harm.
  StdToP("Disk:Reports:Ledger.crep", same);
  ExtractLeafNameNoExtension(same, same);
  EXPECT_EQ(PToStd(same), "Ledger");
  Str255 leaf;
  // The preset text proves that a null path clears the output instead of leaving it alone.
  StdToP("unset", leaf);
  ExtractLeafNameNoExtension(nullptr, leaf);
  EXPECT_EQ(PToStd(leaf), "");
}

}  // namespace
