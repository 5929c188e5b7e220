// File specifications on real files in a fresh folder under the test HOME: making them from
// POSIX, colon-separated and relative paths, names and their ':'/'/' exchange, the refusal
// of paths that climb out of their folder, existence and type tests, renaming, deletion,
// dates, and durable whole-file writes.
#include "foundation/files/filespec.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "support/pstr.h"

#include "support/tempfolder.h"
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "support/fail_capture.h"

namespace {

using PStr = qs_test::P;

namespace fs = std::filesystem;


// PToStd turns the spec's length-prefixed name into a std::string. The result is in colon form, so
// a '/' in it stands for a ':' in the name on disk.
std::string Name(const CFileSpec& spec) {
  return PToStd(spec.name);
}

// GoogleTest builds a new fixture for each test, so every test starts in its own folder and
// several of them can use names such as "notes.txt" or "a" without meeting each other's files.
class FileSpecTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works on paths below a
  // folder that could not be made.
  void SetUp() override { ASSERT_TRUE(folder_.Made()); }

  std::string Path(const std::string& relative) const { return folder_.Path(relative); }
  std::string MakeFile(const std::string& relative, const std::string& text = "data") const {
    return folder_.MakeFile(relative, text);
  }
  std::string MakeFolder(const std::string& relative) const { return folder_.MakeFolder(relative); }
  // Goes through the POSIX form of Specify with a full path. The item itself may be missing, as in
  // Spec("missing.txt"), because only its holding folder has to exist.
  CFileSpec Spec(const std::string& relative) const {
    CFileSpec spec;
    spec.Specify(Path(relative).c_str());
    return spec;
  }
  // Reads with a plain stream and not with the functions under test, so a wrong write cannot be
  // hidden by an equally wrong read. A file that cannot be opened gives "", the same as an empty
  // one.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Whether the folder's file system keeps user extended attributes.
  bool KeepsAttributes() const {
    // The attribute is tried on a real file in the test's own folder, because support depends on
    // the file system that holds it. The probe is removed again so that it does not turn up in the
    // test's folder.
    std::string probe = MakeFile("probe");
    bool kept = setxattr(probe.c_str(), "user.quillstack.probe", "x", 1, 0) == 0;
    fs::remove(probe);
    return kept;
  }

  // Must stay declared before root_: members are initialised in the order of their declaration,
  // and root_ is a reference obtained from this object.
  qs_test::TempFolder folder_{"filespec"};
  const std::string& root_ = folder_.Root();
};

TEST_F(FileSpecTest, PosixPathGivesHoldingFolderAndName) {
  std::string file = MakeFile("a/Books.quillstack");
  CFileSpec spec;
  spec.Specify(file.c_str());
  EXPECT_TRUE(spec.Good());
  // parentRef reads as the POSIX path of the holding folder, with no trailing '/', and the last
  // element is kept apart in name.
  EXPECT_EQ(std::string(spec.parentRef), Path("a"));
  EXPECT_EQ(Name(spec), "Books.quillstack");
  // GetNameString leaves the extension off, while the name field keeps it.
  EXPECT_EQ(spec.GetNameString(), "Books");
  EXPECT_EQ(spec.GetNativePathString(), file);

  // Only the holding folder needs to exist; trailing '/', "." and ".." are resolved.
  struct Case {
    std::string path;
    std::string folder;
    std::string name;
  } cases[] = {
      {Path("a/New.txt"), Path("a"), "New.txt"},
      {Path("a/"), root_, "a"},
      {Path("a/./Books.quillstack"), Path("a"), "Books.quillstack"},
      {Path("a/.."), fs::path(root_).parent_path().string(), fs::path(root_).filename().string()},
      {Path("a/../a/Books.quillstack"), Path("a"), "Books.quillstack"},
  };
  // One spec serves all the rows, so each Specify has to replace both folder and name. For "a/.."
  // the path first resolves to the root folder, which is then split into the root's parent and the
  // root's own name.
  for (const Case& c : cases) {
    spec.Specify(c.path.c_str());
    EXPECT_TRUE(spec.Good()) << c.path;
    EXPECT_EQ(std::string(spec.parentRef), c.folder) << c.path;
    EXPECT_EQ(Name(spec), c.name) << c.path;
  }
}

TEST_F(FileSpecTest, RelativePosixPathIsTakenFromTheCurrentFolder) {
  MakeFile("a/Books.quillstack");
  std::string saved = fs::current_path().string();
  // The current folder belongs to the whole process, so it is put back right after Specify and
  // before the expectations. That order also shows that the path was made absolute when it was
  // specified: by the time it is read, the current folder is another one.
  ASSERT_EQ(chdir(root_.c_str()), 0);
  CFileSpec spec;
  spec.Specify("a/Books.quillstack");
  ASSERT_EQ(chdir(saved.c_str()), 0);
  EXPECT_TRUE(spec.Good());
  EXPECT_EQ(spec.GetNativePathString(), Path("a/Books.quillstack"));
}

TEST_F(FileSpecTest, UnresolvablePathNamesNothing) {
  MakeFile("a/Books.quillstack");
  // The null pointer needs its cast, since a bare nullptr beside string literals would leave the
  // braced list without a single element type.
  for (const char* path : {static_cast<const char*>("/"), "", static_cast<const char*>(nullptr)}) {
    // Starting each round from a spec that names a real file shows that a refused path clears the
    // old one and does not merely leave a fresh spec empty.
    CFileSpec spec = Spec("a/Books.quillstack");
    spec.Specify(path);
    EXPECT_FALSE(spec.Good());
    EXPECT_EQ(spec.GetNativePathString(), "") << (path ? path : "null");
  }
  // A spec reused for a path in a missing folder must not keep naming its old file.
  CFileSpec spec = Spec("a/Books.quillstack");
  spec.Specify(Path("missing/Books.quillstack").c_str());
  EXPECT_FALSE(spec.Good());
  EXPECT_EQ(spec.GetNativePathString(), "");
  // The write has to report an error and must not fall back on the file the spec named before,
  // whose text is checked on the next line.
  EXPECT_EQ(WriteStringToFile("lost", &spec), fnfErr);
  EXPECT_EQ(Slurp(Path("a/Books.quillstack")), "data");
}

TEST_F(FileSpecTest, ColonPathsAreThePosixPathWithSeparatorsExchanged) {
  std::string file = MakeFile("a/Sales 1:2.csv");
  // A full colon path starts with its first element and no separator, so the leading '/' is
  // dropped before the rest is exchanged: "/tmp/x" becomes "tmp:x". The file name is added
  // afterwards by hand, with '/' where the disk name has ':'.
  std::string colon = root_.substr(1);
  for (char& c : colon) c = c == '/' ? ':' : c;
  colon += ":a:Sales 1/2.csv";

  CFileSpec spec;
  spec.Specify(colon.c_str());
  EXPECT_TRUE(spec.Good());
  EXPECT_EQ(Name(spec), "Sales 1/2.csv");
  EXPECT_EQ(spec.GetNativePathString(), file);
  // GetPathString puts a ':' in front of the full path, while GetPath below returns it without
  // one. Only the second form can go back into Specify as a full path, because there a leading ':'
  // means relative.
  EXPECT_EQ(spec.GetPathString(), ":" + colon);

  Handle path = spec.GetPath();
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(*path), colon);
  // The handle's size counts the terminating NUL as well as the characters, which is what lets
  // *path be used as a C string.
  EXPECT_EQ(GetHandleSize(path), Size(colon.size() + 1));
  CFileSpec again;
  again.Specify(*path);
  // The handle is the caller's to dispose of. Comparing the specs only afterwards shows that the
  // second one does not depend on the handle's memory.
  DisposeHandle(path);
  EXPECT_TRUE(again.IsSameObject(&spec));

  // A leading ':' makes it relative to the current folder.
  std::string saved = fs::current_path().string();
  ASSERT_EQ(chdir(root_.c_str()), 0);
  again.Specify(":a:Sales 1/2.csv");
  ASSERT_EQ(chdir(saved.c_str()), 0);
  EXPECT_EQ(again.GetNativePathString(), file);
}

TEST_F(FileSpecTest, NamesBelowAFolderExchangeSlashAndColon) {
  MakeFile("Reports/Sales 1:2.crep");
  CFileSpec folder = Spec("Reports");
  CFileSpec root = Spec("");
  CFileSpec spec;

  // The argument's type chooses the syntax: a Pascal string is read in colon form, where '/' is an
  // ordinary character of a name, and a C string is read as a POSIX path, where ':' is the
  // ordinary one. Swapping the two would look for a different file.
  spec.Specify(&folder, PStr("Sales 1/2.crep"));
  // A type of 0 asks only whether the item exists, whatever its kind.
  EXPECT_TRUE(spec.TestExists(0));
  EXPECT_EQ(Name(spec), "Sales 1/2.crep");
  EXPECT_EQ(spec.GetNameString(), "Sales 1/2");

  spec.Specify(&root, PStr("Reports:Sales 1/2.crep"));
  EXPECT_TRUE(spec.TestExists(0));
  EXPECT_EQ(spec.GetNativePathString(), Path("Reports/Sales 1:2.crep"));

  spec.Specify(&root, "Reports/Sales 1:2.crep");
  EXPECT_TRUE(spec.TestExists(0));
  // A leading '/' of a relative path stays inside the folder.
  spec.Specify(&root, "/Reports/Sales 1:2.crep");
  EXPECT_EQ(spec.GetNativePathString(), Path("Reports/Sales 1:2.crep"));

  // SetName with ':' names an item below the folder that holds the item.
  MakeFile("Plain/Invoices/Standard.invc");
  spec = Spec("Reports");
  spec.SetName(PStr("Plain:Invoices:Standard.invc"), false);
  EXPECT_TRUE(spec.TestExists(0));
  // The folders named on the way become part of parentRef, so the spec's name is the last element
  // alone.
  EXPECT_EQ(std::string(spec.parentRef), Path("Plain/Invoices"));
}

TEST_F(FileSpecTest, RelativePathsNeverLeaveTheirFolder) {
  // The file being aimed at really exists, so a refusal below cannot be put down to a missing
  // target.
  MakeFile("secret");
  MakeFolder("plugins/a");
  CFileSpec folder = Spec("plugins");
  // Each row is a different way to give a spec a climbing or malformed name. The lambdas capture
  // nothing, so they convert to plain function pointers and fit in an array. In "a:..:..:secret"
  // the first ".." only undoes "a" and the second one leaves "plugins".
  struct Case {
    const char* label;
    void (*make)(CFileSpec& spec, const CFileSpec& folder);
  } cases[] = {
      {"colon name", [](CFileSpec& s, const CFileSpec& f) { s.Specify(&f, PStr("..:secret")); }},
      {"colon name deeper", [](CFileSpec& s, const CFileSpec& f) { s.Specify(&f, PStr("a:..:..:secret")); }},
      {"posix relative", [](CFileSpec& s, const CFileSpec& f) { s.Specify(&f, "../secret"); }},
      {"posix relative deeper", [](CFileSpec& s, const CFileSpec& f) { s.Specify(&f, "a/../../secret"); }},
      {"set name path", [](CFileSpec& s, const CFileSpec& f) {
         // SetName works from the folder that holds the item, here "plugins", so a good spec below
         // it has to be set up first. The refusal must then clear that good spec too.
         s.Specify(&f, "a");
         s.SetName(PStr("..:..:secret"), false);
       }},
      {"set name dots", [](CFileSpec& s, const CFileSpec& f) {
         s.Specify(&f, "a");
         s.SetName(PStr(".."), false);
       }},
      {"set name NUL", [](CFileSpec& s, const CFileSpec& f) {
         // The string view carries its length of 3, because a plain literal would end at the NUL
         // and give the valid name "x".
         s.Specify(&f, "a");
         s.SetName(PStr(std::string_view("x\0y", 3)), false);
       }},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so that the message looked for at the end of the loop must come from
    // this row's refusal and not from an earlier one.
    ClearLastError();
    CFileSpec spec;
    c.make(spec, folder);
    EXPECT_FALSE(spec.Good()) << c.label;
    EXPECT_EQ(spec.GetNativePathString(), "") << c.label;
    EXPECT_FALSE(spec.TestExists(0)) << c.label;
    EXPECT_NE(GetLastErrorFromLog(), "") << c.label;
  }

  // A colon path with a ".." element is refused too.
  std::string colon = root_.substr(1);
  for (char& c : colon) c = c == '/' ? ':' : c;
  CFileSpec spec;
  // This path would end at "secret" inside the root, yet the ".." alone is enough for a refusal. A
  // full POSIX path differs: there ".." is resolved, as the first test shows.
  spec.Specify((colon + ":plugins:..:secret").c_str());
  EXPECT_EQ(spec.GetNativePathString(), "");

  // Below a folder that names nothing a relative path names nothing, never the root's.
  CFileSpec nowhere;
  // If an empty folder were joined as an empty string, "etc/passwd" could turn into the absolute
  // path "/etc/passwd", which exists on most systems.
  spec.Specify(&nowhere, "etc/passwd");
  EXPECT_EQ(spec.GetNativePathString(), "");
}

TEST_F(FileSpecTest, DocumentPathIsKeptWhole) {
  const char* document = "quillstack://books.example.com:4000/Company Books";
  CFileSpec spec;
  // The text holds '/', "//" and ':' and would be changed by either path syntax, so it has to come
  // back character for character.
  spec.Specify(document);
  EXPECT_EQ(spec.GetNativePathString(), document);
  CFileSpec copy;
  // Copying from another spec must carry the whole document path, not a folder and name split out
  // of it.
  copy.Specify(&spec);
  EXPECT_EQ(copy.GetNativePathString(), document);
  // Never written as a local file relative to the current folder.
  EXPECT_EQ(WriteStringToFile("x", &spec), paramErr);
  EXPECT_EQ(ReadFromFileIntoHandle(&spec), nullptr);
}

TEST_F(FileSpecTest, AnyTypeFindsTheNameWithAKnownExtension) {
  MakeFile("Forms/Invoice.invc");
  MakeFile("Forms/Sub/Statement.stmt");
  // A folder whose name merely begins with "Statement" must not satisfy the search for
  // "Statement": what follows the name has to be an extension.
  MakeFolder("Forms/Statements");
  struct Case {
    const char* name;
    bool found;
    const char* after;
  } cases[] = {
      {"Invoice", true, "Invoice.invc"},
      {"INVOICE", true, "Invoice.invc"},
      {"Invoice.crep", false, "Invoice.crep"},  // already has a known extension
      {"Statement", false, "Statement"},        // only in a subfolder
      {"Nothing", false, "Nothing"},
  };
  CFileSpec folder = Spec("Forms");
  for (const Case& c : cases) {
    CFileSpec spec;
    spec.Specify(&folder, PStr(c.name));
    // The call does more than test. When it finds a match it puts the name from disk into the
    // spec, so "INVOICE" becomes "Invoice.invc"; otherwise the name stays as given. Good is read
    // afterwards because the search decides it, and a failed search leaves it false even though
    // the holding folder exists.
    EXPECT_EQ(spec.TestExists(MakeFourCC("****")), c.found) << c.name;
    EXPECT_EQ(spec.Good(), c.found) << c.name;
    EXPECT_EQ(Name(spec), c.after) << c.name;
  }
}

TEST_F(FileSpecTest, ExistenceByType) {
  MakeFile("notes.txt");
  MakeFile("Report");
  MakeFolder("Folder.txt");
  struct Case {
    const char* name;
    // Five characters make room for a four-character code and the literal's terminating NUL.
    const char type[5];
    bool exists;
  } cases[] = {
      {"notes.txt", "fold", false}, {"Folder.txt", "fold", true}, {"notes.txt", "TEXT", true},
      {"notes.txt", "CSV ", false}, {"Folder.txt", "CREP", true}, {"Report", "CREP", true},
      {"notes.txt", "\0\0\0\0", true}, {"missing.txt", "TEXT", false},
  };
  for (const Case& c : cases) {
    CFileSpec spec = Spec(c.name);
    // "fold" goes by what the item is, so the folder called "Folder.txt" passes and "notes.txt"
    // does not. For other types a file is judged by its extension, but a folder, or a file without
    // an extension such as "Report", passes for "CREP" as well.
    EXPECT_EQ(spec.TestExists(MakeFourCC(c.type)), c.exists) << c.name << " " << c.type;
  }
  CFileSpec empty;
  EXPECT_FALSE(empty.TestExists(0));
}

TEST_F(FileSpecTest, FileTypesRoundTripThroughAttributes) {
  if (!KeepsAttributes()) GTEST_SKIP() << "the temporary file system keeps no user attributes";
  CFileSpec text = Spec("Sales.csv");
  // The write stores a type and a creator with the file. The type is "TEXT" in spite of the ".csv"
  // name, which gives the two sources of a type something to disagree about.
  ASSERT_EQ(WriteStringToFile("a,b\n", &text), noErr);
  platform::CatalogEntry entry;
  ASSERT_EQ(platform::GetCatalogEntry(Path("Sales.csv"), entry), noErr);
  EXPECT_EQ(entry.fileType, MakeFourCC("TEXT"));
  EXPECT_EQ(entry.fileCreator, gTextCreator);
  // The catalogue type wins over the extension.
  EXPECT_EQ(text.GetFileType(), MakeFourCC("TEXT"));
  EXPECT_TRUE(text.TestExists(MakeFourCC("TEXT")));

  struct Case {
    const char stored[5];
    const char expected[5];
  } cases[] = {{"PNGf", "PNG "}, {"BMPp", "BMP "}, {"????", "CSV "}, {"INVC", "INVC"}};
  for (const Case& c : cases) {
    ASSERT_EQ(platform::SetTypeAndCreator(Path("Sales.csv"), MakeFourCC(c.stored), 0), noErr);
    EXPECT_EQ(text.GetFileType(), MakeFourCC(c.expected)) << c.stored;
  }
  // The last row left "INVC" stored with the file, so getting "QSD8" back shows that a known type
  // set on the spec outranks the stored one.
  text.SetKnownFileType(MakeFourCC("QSD8"));
  EXPECT_EQ(text.GetFileType(), MakeFourCC("QSD8"));
}

TEST_F(FileSpecTest, TypesFromTheName) {
  struct Case {
    const char* name;
    const char fileType[5];
    const char fromExtension[5];
  } cases[] = {
      {"Sales.csv", "CSV ", "CSV "},
      {"Books.quillstack", "QSD8", "QSD8"},  // a ten-letter extension
      {"txt", "TEXT", "TEXT"},               // the whole name when there is no dot
      {"Report.v2 final", "\0\0\0\0", "\0\0\0\0"},
      {"Notes", "\0\0\0\0", "\0\0\0\0"},
  };
  for (const Case& c : cases) {
    MakeFile(c.name);
    CFileSpec spec = Spec(c.name);
    // These files are made without a type of their own, so GetFileType falls back on the name and
    // agrees with GetFileTypeFromExtension in every row. An unknown or absent extension gives 0.
    EXPECT_EQ(spec.GetFileType(), MakeFourCC(c.fileType)) << c.name;
    EXPECT_EQ(spec.GetFileTypeFromExtension(), MakeFourCC(c.fromExtension)) << c.name;
  }

  // Only kinds chosen by extension are kept as the known type.
  CFileSpec report = Spec("Sales.crep");
  // Not to be confused with GetFileTypeFromExtension above: this one also writes knownType, and it
  // gives 0 for ".txt", which the other one reads as "TEXT". Neither "Sales.crep" nor "Notes.txt"
  // exists here, so the name alone decides.
  EXPECT_EQ(report.GetTypeFromFileExtension(), MakeFourCC("CREP"));
  EXPECT_EQ(report.knownType, MakeFourCC("CREP"));
  CFileSpec notes = Spec("Notes.txt");
  EXPECT_EQ(notes.GetTypeFromFileExtension(), 0u);
  EXPECT_EQ(notes.knownType, 0u);

  // The ostensible type is the extension's when the known type is no kind of ours, or
  // when the open panel asked for it.
  notes.SetKnownFileType(MakeFourCC("ABCD"));
  EXPECT_EQ(notes.GetOstensibleFileType(), MakeFourCC("TEXT"));
  report.SetKnownFileType(MakeFourCC("INVC"));
  EXPECT_EQ(report.GetOstensibleFileType(), MakeFourCC("INVC"));
  // The known type "INVC" is still set. The flag only changes which of the two answers is
  // preferred.
  report.preferExtensionType = 1;
  EXPECT_EQ(report.GetOstensibleFileType(), MakeFourCC("CREP"));
}

TEST_F(FileSpecTest, ChangeNameRenamesOnDiskAndNeverReplaces) {
  MakeFile("a.txt", "A");
  MakeFile("c.txt", "C");
  CFileSpec spec = Spec("a.txt");
  // The new name is in colon form, so "b 1/2.txt" becomes "b 1:2.txt" on disk. The spec follows
  // the rename and can be used for the next one.
  EXPECT_EQ(spec.ChangeName(PStr("b 1/2.txt")), noErr);
  EXPECT_EQ(Name(spec), "b 1/2.txt");
  EXPECT_FALSE(fs::exists(Path("a.txt")));
  EXPECT_EQ(Slurp(Path("b 1:2.txt")), "A");

  // A taken name is refused before anything changes: the spec keeps its name and both files keep
  // their text. A bare POSIX rename would silently replace "c.txt".
  EXPECT_EQ(spec.ChangeName(PStr("c.txt")), dupFNErr);
  EXPECT_EQ(Name(spec), "b 1/2.txt");
  EXPECT_EQ(Slurp(Path("b 1:2.txt")), "A");
  EXPECT_EQ(Slurp(Path("c.txt")), "C");

  // These are refused as names, whatever is on disk. In "x:y" the ':' would be a separator, and a
  // rename must not move the item to another folder.
  for (const char* bad : {"", ".", "..", "x:y"}) {
    EXPECT_EQ(spec.ChangeName(PStr(bad)), bdNamErr) << bad;
  }
  EXPECT_EQ(Slurp(Path("b 1:2.txt")), "A");
  CFileSpec missing = Spec("missing.txt");
  EXPECT_EQ(missing.ChangeName(PStr("other.txt")), fnfErr);
}

TEST_F(FileSpecTest, ThrowOutDeletesTheItemItself) {
  MakeFile("gone.txt");
  MakeFolder("empty");
  MakeFile("full/item");
  std::string target = MakeFile("target.txt", "kept");
  fs::create_symlink(target, Path("link.txt"));

  CFileSpec file = Spec("gone.txt");
  EXPECT_EQ(file.ThrowOut(), noErr);
  EXPECT_FALSE(file.TestExists(0));
  // The spec still names the deleted item, so a second deletion reports it as not found.
  EXPECT_EQ(file.ThrowOut(), fnfErr);

  CFileSpec empty = Spec("empty");
  EXPECT_EQ(empty.ThrowOut(), noErr);
  CFileSpec full = Spec("full");
  // Only an empty folder can be thrown out; one with contents is reported as busy and left whole.
  // Deleting a tree is the work of DeleteFolder.
  EXPECT_EQ(full.ThrowOut(), fBsyErr);
  EXPECT_TRUE(fs::exists(Path("full/item")));

  CFileSpec link = Spec("link.txt");
  EXPECT_EQ(link.ThrowOut(), noErr);
  // is_symlink looks at the link and not at what it leads to, so this holds only once the link
  // itself is gone.
  EXPECT_FALSE(fs::is_symlink(Path("link.txt")));
  EXPECT_EQ(Slurp(target), "kept");
}

TEST_F(FileSpecTest, ModificationDateIsLocalTime) {
  std::string file = MakeFile("dated.txt");
  const std::time_t when = 1'700'000'000;  // 14 November 2023
  timespec times[2] = {{when, 0}, {when, 0}};
  // Sets the access and modification times to a known moment, so that the date below can be
  // computed exactly.
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  std::tm local{};
  ASSERT_NE(localtime_r(&when, &local), nullptr);
  CFileSpec spec = Spec("dated.txt");
  // tm_gmtoff is the zone's offset at that moment, daylight saving included. One hour east of UTC,
  // the value handed to TimeToDate32 is 1,700,003,600.
  EXPECT_EQ(spec.GetModTime(), TimeToDate32(when + local.tm_gmtoff));

  EXPECT_EQ(spec.BumpDate(), 0);
  tDate bumped = spec.GetModTime();
  tDate now = CurrentDateTime();
  // The clock moves on between the bump and the reading, so the date may lag by up to five
  // seconds. One second ahead is allowed for rounding.
  EXPECT_LE(bumped, now + 1);
  EXPECT_GE(bumped + 5, now);

  CFileSpec missing = Spec("missing.txt");
  EXPECT_EQ(missing.GetModTime(), 0u);
  EXPECT_EQ(missing.BumpDate(), -1);
}

TEST_F(FileSpecTest, WholeFileWriteReplacesDurably) {
  CFileSpec spec = Spec("notes.txt");
  ASSERT_EQ(WriteStringToFile("first", &spec), noErr);
  EXPECT_EQ(ReadFromFileIntoString(&spec), "first");

  // A mode other than the usual default, so that the next write shows whether replacing the file
  // keeps its permissions.
  ASSERT_EQ(chmod(Path("notes.txt").c_str(), 0600), 0);
  // The length of 7 is given because the text has a NUL in the middle; without it the string would
  // stop at "sec".
  ASSERT_EQ(WriteStringToFile(std::string("sec\0ond", 7), &spec), noErr);
  EXPECT_EQ(ReadFromFileIntoString(&spec), std::string("sec\0ond", 7));
  struct stat info;
  ASSERT_EQ(stat(Path("notes.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Over a folder the write fails and leaves the folder and no temporary file behind.
  MakeFile("folder/inside");
  CFileSpec folder = Spec("folder");
  EXPECT_NE(WriteStringToFile("x", &folder), noErr);
  EXPECT_TRUE(fs::exists(Path("folder/inside")));
  int files = 0;
  for (const auto& item : fs::directory_iterator(root_)) {
    ++files;
    EXPECT_FALSE(item.path().filename().string().starts_with(".qs-")) << item.path();
  }
  // The two are "notes.txt" and "folder". The iterator does not go into subfolders, so "inside" is
  // not counted, but it does list names starting with a dot, so a leftover temporary file would
  // be.
  EXPECT_EQ(files, 2);

  Handle empty = nullptr;
  CFileSpec zero = Spec("zero.txt");
  ASSERT_EQ(WriteStringToFile("", &zero), noErr);
  empty = ReadFromFileIntoHandle(&zero);
  // An empty file gives a real handle of size 0. That is how a caller tells it from a failed read,
  // which gives null.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GetHandleSize(empty), 0);
  DisposeHandle(empty);
}

TEST_F(FileSpecTest, UnreadableFilesGiveNothing) {
  // Opening a pipe in the ordinary blocking way waits for a writer, so a reader that did not turn
  // it away would hang the test.
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  MakeFolder("folder");
  for (const char* name : {"missing.txt", "pipe", "folder"}) {
    CFileSpec spec = Spec(name);
    EXPECT_EQ(ReadFromFileIntoHandle(&spec), nullptr) << name;
    // The string form gives "" both for a failure and for an empty file, so only the handle form
    // can tell the two apart.
    EXPECT_EQ(ReadFromFileIntoString(&spec), "") << name;
  }
  EXPECT_EQ(ReadFromFileIntoHandle(nullptr), nullptr);
}

TEST_F(FileSpecTest, GoingUpAndComparing) {
  MakeFile("a/b/file.txt");
  MakeFolder("other");
  // Gives "a" a second path, so the same file can be reached by two different spellings.
  fs::create_directory_symlink(Path("a"), Path("via"));
  CFileSpec file = Spec("a/b/file.txt");
  CFileSpec folderA = Spec("a");
  CFileSpec other = Spec("other");
  EXPECT_TRUE(file.IsInHierarchy(&folderA));
  EXPECT_FALSE(file.IsInHierarchy(&other));
  // A folder does not count as lying within itself.
  EXPECT_FALSE(folderA.IsInHierarchy(&folderA));

  CFileSpec viaLink = Spec("via/b/file.txt");
  // The stored paths differ, so the comparison has to go by the object on disk and not by the
  // text.
  EXPECT_TRUE(viaLink.IsSameObject(&file));
  EXPECT_FALSE(viaLink.IsSameObject(&other));

  // UpOneLevel changes the spec in place: the holding folder "a/b" becomes the item, with "a" as
  // its folder. A copy is used because the original is needed again below.
  CFileSpec up = file;
  ASSERT_TRUE(up.UpOneLevel());
  EXPECT_EQ(Name(up), "b");
  EXPECT_EQ(std::string(up.parentRef), Path("a"));
  EXPECT_EQ(up.GetNativePathString(), Path("a/b"));

  CFileSpec top;
  top.Specify("/tmp");
  EXPECT_FALSE(top.UpOneLevel());  // the root has no holding folder
  EXPECT_EQ(file.GetVolumeRef(), other.GetVolumeRef());
}

TEST_F(FileSpecTest, CreateFolderMakesItOnce) {
  CFileSpec spec = Spec("New Folder");
  EXPECT_TRUE(spec.CreateFolder());
  EXPECT_TRUE(spec.Good());
  EXPECT_TRUE(fs::is_directory(Path("New Folder")));
  // True means that this call made the folder, so one that is already there gives false.
  EXPECT_FALSE(spec.CreateFolder());
  // Folders on the way are not made: with "missing" absent, "missing/x" fails.
  EXPECT_EQ(CFileSpec::CreateDirectoryUsingCFURL(Path("missing/x")), kURLErr);
  EXPECT_EQ(CFileSpec::CreateDirectoryUsingCFURL(""), kURLErr);
}

TEST_F(FileSpecTest, ReferencesThatNameNothing) {
  ClearLastError();
  CFileSpec spec = Spec("x");
  // Unlike Specify, this form needs the item itself to exist. The holding folder is there, so
  // Specify would have accepted the same path.
  spec.SpecifyExistingFile(Path("missing").c_str());
  EXPECT_FALSE(spec.Good());
  EXPECT_EQ(GetLastErrorFromLog(), "SpecifyExistingFile bad FSRef");
  EXPECT_EQ(spec.GetNativePathString(), "");

  MakeFolder("present");
  // The spec refused above is used again, which shows that a failure does not spoil it for later
  // calls.
  spec.SpecifyExistingFolder(Path("present").c_str());
  EXPECT_TRUE(spec.Good());
  EXPECT_EQ(Name(spec), "present");

  std::string ref;
  CFileSpec missing = Spec("missing");
  // On failure the output string is left empty, so no half-made reference reaches the caller.
  EXPECT_EQ(missing.GetObjectFSRef(ref), fnfErr);
  EXPECT_EQ(ref, "");
  EXPECT_EQ(CFileSpec::PathFromFSRef(Path("present").c_str()), Path("present"));
  // A null reference goes to the program's failure routine, which the test support turns into an
  // exception so that the call can be checked here.
  EXPECT_THROW(CFileSpec::PathFromFSRef(nullptr), qs_test::FailCalled);
}

}  // namespace
