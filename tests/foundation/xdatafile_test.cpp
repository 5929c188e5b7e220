// Typed data files on real files under the test HOME: blob-file recognition, blob lists and
// typed objects through the file (damaged lists refused with the file left as it was), the
// working copy of a document (its name and place, the chunk sizes, block checks, stops and
// name collisions), putting it back over the document (also when the process is killed at
// each point of the replacement, through a helper program), finding a moved file, and the
// temporary and autosave file makers.
#include "foundation/files/xdatafile.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/bytes/bigendian.h"
#include "foundation/bytes/bloblist.h"
#include "foundation/core/dates.h"
#include "foundation/core/fail.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/printf.h"
#include "platform/alert.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "support/pstr.h"
#include "support/tempfolder.h"

// POSIX leaves this declaration to the program. The kill test passes it on so that the helper runs
// with the same environment, HOME included.
extern char** environ;

namespace xdatafile_test {
namespace {

namespace fs = std::filesystem;
using qs_test::P;

// kKind marks a whole list, in the header right after the magic; kType marks single blobs within a
// list.
constexpr OSType kKind = MakeFourCC("CREP");
constexpr OSType kType = MakeFourCC("Tst1");

// Lives outside the fixture because the error hook is a lambda that captures nothing. SetUp
// empties it, so it holds the messages of one test.
std::vector<std::string> gErrors;

// A file that cannot be opened reads as an empty string, so tests that care about existence ask
// fs::exists as well.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next line runs.
void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Bytes that differ from offset to offset, so that a chunk in the wrong place shows.
std::string Pattern(size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  // i * 131 alone repeats every 256 bytes, which would make all chunks equal. The i >> 11 term
  // adds one every 2048 bytes, so the chunk at 65536 differs from the one at 0 by 32 in each byte.
  for (size_t i = 0; i < length; ++i) bytes[i] = char((i * 131 + seed * 7 + (i >> 11)) & 0xFF);
  return bytes;
}

std::string BigEndian(uint32_t value) {
  char bytes[4];
  StoreBigEndian32(bytes, value);
  // The length is given because the bytes may contain zeros.
  return std::string(bytes, 4);
}

// Whether the text fits the form, in which '#' stands for one or more decimal digits and '~'
// for one or more lower-case hexadecimal digits.
bool Fits(std::string_view text, std::string_view form) {
  // Each '#' or '~' takes the longest run of its digits and never gives any back, so a form must
  // not put such a digit right after one. With "#_~", the text "12_af" splits into 12, the
  // underscore and af.
  size_t at = 0;
  for (char c : form) {
    if (c == '#' || c == '~') {
      const char* digits = c == '#' ? "0123456789" : "0123456789abcdef";
      size_t end = text.find_first_not_of(digits, at);
      if (end == std::string_view::npos) end = text.size();
      // An empty run fails, since the form asks for at least one digit.
      if (end == at) return false;
      at = end;
    } else if (at < text.size() && text[at] == c) {
      ++at;
    } else {
      return false;
    }
  }
  // Text left over after the form is used up means no fit.
  return at == text.size();
}

// A flattened list: the header, then each blob as (type, id, data).
std::string FlatList(OSType kind, const std::vector<std::pair<OSType, std::string>>& blobs,
                     uint32_t version = 0) {
  // The header takes 16 bytes: magic at 0, kind at 4, version at 8 and count at 12. Byte 15 is
  // thus the low byte of the count, and the first blob starts at 16; tests that damage a list rely
  // on these offsets.
  std::string flat =
      "MooM" + BigEndian(kind) + BigEndian(version) + BigEndian(uint32_t(blobs.size()));
  // Blobs are numbered from 1 in the order given. Only the low byte of the id is written, which is
  // enough for up to 255 blobs.
  int16_t id = 1;
  for (const auto& [type, data] : blobs) {
    // Each blob has 12 bytes before its data: a 4-byte length, the type, a 2-byte id and two zero
    // bytes.
    flat += BigEndian(uint32_t(data.size())) + BigEndian(type);
    flat += std::string{char(0), char(id++), 0, 0} + data;
  }
  return flat;
}

// Names every block-check call and fails the check at one offset when asked.
class CheckedFile : public CXDataFile {
 public:
  // The copy code calls this once per chunk, so the recorded pairs show the chunk sizes as well as
  // the checks.
  bool CheckBufferCRCs(uint32_t offset, void*, uint32_t count) override {
    calls.emplace_back(offset, count);
    return offset != failAt;
  }
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  // The default lies beyond every offset used here, so no check fails unless a test sets it.
  uint32_t failAt = UINT32_MAX;
};

// Reads fail from the given call on.
class FailingReads : public CXDataFile {
 public:
  // With failFrom at 3, two reads succeed and the third and later ones give ioErr, so a copy
  // breaks off after it has begun.
  OSErr ReadSome(void* buffer, uint32_t count) override {
    return ++reads >= failFrom ? OSErr(ioErr) : CXDataFile::ReadSome(buffer, count);
  }
  int reads = 0;
  int failFrom = 3;
};

// Gives each test its own folder, collects logged errors in gErrors, and keeps every file object
// made through Over or Adopt until the end of the test. Tests reopen a path with a new object when
// they want to see what is on disk and not what an earlier object holds in memory.
class XDataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    gErrors.clear();
    gErrorHook = [](const char* message) { gErrors.emplace_back(message); };
    platform::HeadlessAlerts::Instance().Reset();
  }
  void TearDown() override {
    // The hooks and the mode are global and are reset here, not in the tests, because a failed
    // ASSERT leaves a test early.
    gErrorHook = nullptr;
    gProgressHooks = ProgressHooks{};
    gGodMode = false;
    // Runs before folder_ is destroyed, so the objects are gone before the folder they point into.
    for (CXDataFile* file : files_) file->Dispose();
  }

  std::string Path(const std::string& relative) const { return folder_.Path(relative); }
  std::string TempFolderPath() const { return Path(".quillstack-temp"); }

  // A file object over the path, disposed of when the test ends.
  template <class File = CXDataFile>
  File* Over(const std::string& path) {
    // Every call makes a new object, even for a path already in use, so nothing remembered by
    // another object carries over.
    CFileSpec spec;
    spec.Specify(path.c_str());
    auto* file = new File;
    file->IDataFile();
    file->Specify(&spec);
    files_.push_back(file);
    return file;
  }
  // A file object over a blob file of the test's kind.
  CXDataFile* OverList(const std::string& path) {
    CXDataFile* file = Over(path);
    // The Get and Put calls load a list on their own and take the kind from here, whereas
    // ReadBlobList is told the kind by its caller.
    file->fileType = kKind;
    return file;
  }
  CXDataFile* Adopt(CXDataFile* file) {
    // kWorkingCopyStopped is a marker, not a file object, and must not be disposed of.
    if (file != nullptr && file != kWorkingCopyStopped) files_.push_back(file);
    return file;
  }
  std::vector<std::string> Listing(const std::string& path) const {
    std::vector<std::string> names;
    std::error_code ignored;
    // With the error code argument, a folder that does not exist gives an empty list and does not
    // throw. Hidden files are included, and the order is not fixed.
    for (const auto& entry : fs::directory_iterator(path, ignored))
      names.push_back(entry.path().filename());
    return names;
  }
  bool Logged(const std::string& text) const {
    for (const std::string& message : gErrors)
      if (message.find(text) != std::string::npos) return true;
    return false;
  }

  qs_test::TempFolder folder_{"xdatafile"};
  std::vector<CXDataFile*> files_;
};

// --- Blob files and blob lists ---

TEST_F(XDataFileTest, BlobFilesAreKnownByTheirMagicAndOtherFilesAreNotAskedAgain) {
  // Either magic at the start is enough, whatever follows; a file shorter than the four bytes is
  // not a blob file.
  const std::pair<std::string, bool> cases[] = {
      {"MooM" + BigEndian(kKind), true},
      {"InnI....", true},
      {"Hello, world", false},
      {"", false},
      {"Mo", false},
  };
  for (const auto& [bytes, blob] : cases) {
    Spit(Path("f"), bytes);
    CXDataFile* file = Over(Path("f"));
    EXPECT_EQ(file->IsBlobFile(), blob) << bytes;
  }
  Spit(Path("plain"), "plain text");
  CXDataFile* plain = Over(Path("plain"));
  // The object remembers a negative answer, so it still says no after the file has become a list.
  // Only a new object looks again.
  EXPECT_FALSE(plain->IsBlobFile());
  Spit(Path("plain"), "MooM now");
  EXPECT_FALSE(plain->IsBlobFile());
  EXPECT_TRUE(Over(Path("plain"))->IsBlobFile());

  // An open file keeps its mark.
  CXDataFile* open = Over(Path("plain"));
  ASSERT_EQ(open->Open(fsRdPerm), noErr);
  // The magic is at offset 0, so a check that reads it must put the mark back to 3 afterwards.
  ASSERT_EQ(open->SetMark(3, fsFromStart), noErr);
  EXPECT_TRUE(open->IsBlobFile());
  int64_t mark = 0;
  EXPECT_EQ(open->GetMark(&mark), noErr);
  EXPECT_EQ(mark, 3);
}

TEST_F(XDataFileTest, TypedObjectsRoundTripThroughTheFile) {
  Spit(Path("report"), "");
  CXDataFile* writer = Over(Path("report"));
  writer->fileType = kKind;
  // Starts an empty list in memory. The puts below collect there, and the file changes only at
  // WriteBlobList.
  writer->InstantiateBlobList();
  writer->PutShortObject(kType, 1, -2);
  writer->PutLongObject(kType, 2, 0x12345678);
  writer->PutCharObject(kType, 3, 'q');
  writer->PutPStringObject(kType, 4, P("Trial balance"));
  // The explicit length keeps the zero byte inside the string; without it the text would end after
  // "a".
  writer->PutStringObject(kType, 5, std::string("a\0b", 3));
  writer->PutObjectPtr("raw", 3, kType, 6);
  ASSERT_EQ(writer->WriteBlobList(kKind), noErr);
  EXPECT_EQ(Slurp(Path("report")).substr(0, 8), "MooM" + BigEndian(kKind));

  // A second object, so that the values come from the file and not from the writer's memory.
  CXDataFile* reader = Over(Path("report"));
  reader->fileType = kKind;
  EXPECT_TRUE(reader->IsBlobFile());
  EXPECT_EQ(reader->GetShortObject(kType, 1, 7), -2);
  EXPECT_EQ(reader->GetLongObject(kType, 2, 7), 0x12345678);
  EXPECT_EQ(reader->GetCharObject(kType, 3, 'z'), 'q');
  Str255 s;
  reader->GetPStringObject(kType, 4, s);
  EXPECT_EQ(PToStd(s), "Trial balance");
  EXPECT_EQ(reader->GetStringObject(kType, 5), std::string("a\0b", 3));
  EXPECT_EQ(reader->GetStringObject(kType, 6), "raw");
  // Absent blobs: the default for the numbers, but 0 for a character.
  EXPECT_EQ(reader->GetShortObject(kType, 9, 7), 7);
  EXPECT_EQ(reader->GetLongObject(kType, 9, -7), -7);
  EXPECT_EQ(reader->GetCharObject(kType, 9, 'z'), 0);
  EXPECT_EQ(reader->GetStringObject(kType, 9), "");
  // The short value read as a long is too short: the default.
  EXPECT_EQ(reader->GetLongObject(kType, 1, 99), 99);
}

TEST_F(XDataFileTest, PutObjectWithoutAListWritesAtOnceButPutLongObjectWaitsForWriteBlobList) {
  Spit(Path("report"), FlatList(kKind, {{kType, "one"}}));
  CXDataFile* file = OverList(Path("report"));
  Handle data = nullptr;
  ASSERT_EQ(PtrToHand("two", &data, 3), noErr);
  // With no list held, PutObject loads the file's list, adds the blob, writes everything back and
  // lets the list go. That is why "one" survives beside "two" and blobList is null afterwards.
  file->PutObject(kType, 2, data);
  EXPECT_EQ(file->blobList, nullptr);
  EXPECT_EQ(OverList(Path("report"))->GetStringObject(kType, 2), "two");
  EXPECT_EQ(OverList(Path("report"))->GetStringObject(kType, 1), "one");

  std::string before = Slurp(Path("report"));
  // This put loads the list too but keeps it, so the file stays as it was until WriteBlobList.
  file->PutLongObject(kType, 3, 42);
  ASSERT_NE(file->blobList, nullptr);
  EXPECT_EQ(Slurp(Path("report")), before);
  ASSERT_EQ(file->WriteBlobList(kKind), noErr);
  EXPECT_EQ(OverList(Path("report"))->GetLongObject(kType, 3, 0), 42);

  // Deleting through an object that holds no list reaches the file at once, as the next object
  // shows.
  EXPECT_TRUE(OverList(Path("report"))->DeleteObject(kType, 1));
  EXPECT_EQ(OverList(Path("report"))->GetStringObject(kType, 1), "");
}

TEST_F(XDataFileTest, FilesTooShortForAKindGiveAnEmptyList) {
  // Both files end before the kind, which takes bytes 4 to 7. That counts as an empty list and not
  // as damage.
  for (const std::string& bytes : {std::string(), std::string("abcde")}) {
    Spit(Path("short"), bytes);
    CXDataFile* file = Over(Path("short"));
    EXPECT_EQ(file->ReadBlobList(kKind), noErr);
    ASSERT_NE(file->blobList, nullptr);
    EXPECT_TRUE(file->blobList->loaded);
    EXPECT_EQ(file->blobList->GetNumItems(), 0);
  }
}

TEST_F(XDataFileTest, AListOfAnotherKindIsRefusedAndNotWrittenOver) {
  std::string other = FlatList(MakeFourCC("FORM"), {{kType, "form data"}});
  Spit(Path("form"), other);
  CXDataFile* file = Over(Path("form"));
  EXPECT_EQ(file->ReadBlobList(kKind), kWrongBlobKindErr);
  ASSERT_NE(file->blobList, nullptr);
  // The refused read still leaves an empty list marked as loaded, so the put below succeeds in
  // memory. Only the write is refused, which protects the other kind's data.
  EXPECT_TRUE(file->blobList->loaded);
  EXPECT_EQ(file->blobList->GetNumItems(), 0);
  file->PutShortObject(kType, 1, 5);
  EXPECT_NE(file->WriteBlobList(kKind), noErr);
  EXPECT_EQ(Slurp(Path("form")), other);
  // Starting anew is the caller's explicit choice.
  file->InstantiateBlobList();
  // The new list lifts the refusal and drops the short put earlier, so what gets written is a bare
  // header with a count of zero.
  EXPECT_EQ(file->WriteBlobList(kKind), noErr);
  EXPECT_EQ(Slurp(Path("form")), FlatList(kKind, {}));
}

TEST_F(XDataFileTest, DamagedListsAreRefusedAndTheFileIsLeftWhole) {
  std::string good = FlatList(kKind, {{kType, "first"}, {kType, "second"}});
  std::string longBlob = good;
  // Byte 19 is the low byte of the first blob's length, so the length goes from 5 to 200, in a
  // file of 51 bytes.
  longBlob[16 + 3] = char(200);  // the first blob's length runs past the data
  std::string manyBlobs = good;
  manyBlobs[15] = 3;  // a third blob that is not there
  // In the last case, two missing bytes leave 4 of the 6 that the second blob's length promises.
  const std::pair<std::string, std::string> cases[] = {
      {"a blob longer than the data", longBlob},
      {"more blobs than the data holds", manyBlobs},
      {"a blob cut short", good.substr(0, good.size() - 2)},
  };
  for (const auto& [what, bytes] : cases) {
    Spit(Path("damaged"), bytes);
    CXDataFile* reader = Over(Path("damaged"));
    reader->fileType = kKind;
    EXPECT_NE(reader->ReadBlobList(kKind), noErr) << what;
    // The write must fail as well; otherwise a partly read list would replace the only copy of the
    // data.
    EXPECT_NE(reader->WriteBlobList(kKind), noErr) << what;

    // The second object never calls ReadBlobList. Its puts run into the damage while loading, drop
    // their data and leave no list behind.
    CXDataFile* putter = Over(Path("damaged"));
    putter->fileType = kKind;
    Handle data = nullptr;
    ASSERT_EQ(PtrToHand("new", &data, 3), noErr);
    putter->PutObject(kType, 9, data);
    putter->PutLongObject(kType, 8, 1);
    EXPECT_EQ(putter->blobList, nullptr) << what;
    // Differs from the reader above, which has a failed read behind it: here there is no list at
    // all, so the call succeeds without touching the file.
    EXPECT_EQ(putter->WriteBlobList(kKind), noErr) << what;  // nothing held, nothing written
    EXPECT_EQ(putter->GetShortObject(kType, 1, 7), 7) << what;
    EXPECT_EQ(Slurp(Path("damaged")), bytes) << what;
  }
}

// Lists other writers leave: bytes after the last blob are ignored, a list cut inside its
// header holds nothing, and a blob of type 0 makes the list read as empty.
TEST_F(XDataFileTest, ListsOfOtherWritersOpenAsTheyAlwaysHave) {
  std::string good = FlatList(kKind, {{kType, "first"}, {kType, "second"}});
  std::string countingOne = good;
  // The count drops from 2 to 1, which turns the intact second blob into trailing bytes.
  countingOne[15] = 1;
  struct Case {
    const char* what;
    std::string bytes;
    const char* first;  // blobs 1 and 2; empty when not read
    const char* second;
  };
  // Twelve bytes hold the magic, kind and version but no count. In the last case the blob of type
  // 0 costs the good first blob too.
  const Case cases[] = {
      {"trailing bytes", good + "xx", "first", "second"},
      {"a blob beyond the count", countingOne, "first", ""},
      {"the header cut short", good.substr(0, 12), "", ""},
      {"a blob of type 0", FlatList(kKind, {{kType, "first"}, {0, "zero"}}), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Spit(Path("other"), c.bytes);
    CXDataFile* reader = OverList(Path("other"));
    EXPECT_EQ(reader->GetStringObject(kType, 1), c.first);
    EXPECT_EQ(reader->GetStringObject(kType, 2), c.second);
    // The write replaces the file with what was read plus this blob, so blob 1 comes back only
    // where it could be read in the first place.
    reader->PutObjectPtr("new", 3, kType, 9);
    EXPECT_EQ(reader->WriteBlobList(kKind), noErr);
    CXDataFile* again = OverList(Path("other"));
    EXPECT_EQ(again->GetStringObject(kType, 1), c.first);
    EXPECT_EQ(again->GetStringObject(kType, 9), "new");
  }
}

TEST_F(XDataFileTest, ANewerListFormatIsAlertedWithTheFileName) {
  // The last argument sets the version field to 1; lists built without it have version 0 and are
  // accepted.
  std::string newer = FlatList(kKind, {{kType, "x"}}, 1);
  Spit(Path("Newer Report"), newer);
  CXDataFile* file = Over(Path("Newer Report"));
  EXPECT_EQ(file->ReadBlobList(kKind), kBlobVersionErr);
  EXPECT_TRUE(Logged("Wrong file version number"));
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.back().messageText.find("“Newer Report” is in a format that is newer"),
            std::string::npos)
      << shown.back().messageText;
  EXPECT_EQ(Slurp(Path("Newer Report")), newer);
}

// --- The working copy ---

TEST_F(XDataFileTest, TheWorkingCopyIsAHiddenFileInThePrivateFolderBesideTheDocument) {
  // Longer than one 65536-byte chunk, so the copy has to join two.
  std::string content = Pattern(70000, 1);
  Spit(Path("Books.quillstack"), content);
  CXDataFile* document = Over(Path("Books.quillstack"));
  tDate before = CurrentDateTime();
  // Starts nonzero so that noErr proves the call stored its result.
  int16_t error = -1;
  CXDataFile* working = Adopt(document->BackupDataFile(&error, 0));
  ASSERT_NE(working, nullptr);
  ASSERT_NE(working, kWorkingCopyStopped);
  EXPECT_EQ(error, noErr);
  EXPECT_FALSE(working->IsOpen());
  EXPECT_FALSE(document->IsOpen());

  std::string path = working->GetNativePathString();
  EXPECT_EQ(fs::path(path).parent_path(), TempFolderPath());
  // The folder is open to its owner only, so other users cannot reach the copies inside it.
  EXPECT_EQ(fs::status(TempFolderPath()).permissions() & fs::perms::all, fs::perms::owner_all);
  // ".Books.<process id>.<8 hexadecimal digits of the date and time><attempt>.temp"
  std::string leaf = fs::path(path).filename();
  std::string prefix = ".Books." + std::to_string(getpid()) + ".";
  ASSERT_TRUE(leaf.starts_with(prefix)) << leaf;
  // The stamp is always eight digits and the attempt number follows without a separator, so the
  // two are split by position.
  std::string stampText = leaf.substr(prefix.size(), 8);
  EXPECT_EQ(leaf.substr(prefix.size() + 8), "0.temp");
  ASSERT_TRUE(Fits(stampText, "~") && stampText.size() == 8) << leaf;
  uint32_t stamp = uint32_t(std::stoul(stampText, nullptr, 16));
  // The stamp may be any time between the two clock readings, since a second can pass during the
  // call.
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, CurrentDateTime());
  EXPECT_EQ(Slurp(path), content);
  EXPECT_EQ(Slurp(Path("Books.quillstack")), content);

  // A name too long for the stamp is cut, so that the whole still fits.
  std::string longName(250, 'n');
  Spit(Path(longName), "x");
  CXDataFile* longWorking = Adopt(Over(Path(longName))->BackupDataFile(&error, 0));
  ASSERT_NE(longWorking, nullptr);
  std::string longLeaf = fs::path(longWorking->GetNativePathString()).filename();
  EXPECT_EQ(longLeaf.size(), 255u);
  EXPECT_TRUE(longLeaf.ends_with("0.temp")) << longLeaf;
}

TEST_F(XDataFileTest, ADocumentRoundTripsThroughItsWorkingCopy) {
  // Both ways back are covered: an open working copy is copied beside the document, a closed one
  // is renamed over it.
  for (bool openWorking : {false, true}) {
    SCOPED_TRACE(openWorking ? "working copy open" : "working copy closed");
    std::string document = Path("Books.quillstack");
    Spit(document, Pattern(300000, 2));
    // Group read sets the document's mode apart from an owner-only one, so the check below shows
    // that the new content took over the document's permissions.
    fs::permissions(document,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    CXDataFile* original = Over(document);
    int16_t error = -1;
    CXDataFile* working = Adopt(original->BackupDataFile(&error, 0));
    ASSERT_NE(working, nullptr);
    std::string workingPath = working->GetNativePathString();
    // Longer than the old 300000 bytes and above 500000, so the way back uses the larger chunks.
    std::string changed = Pattern(650000, 3);
    Spit(workingPath, changed);

    if (openWorking) {
      ASSERT_EQ(working->Open(fsRdWrPerm), noErr);
    }
    EXPECT_EQ(CopyTempToOrigAndDelete(original, working), noErr);
    EXPECT_EQ(Slurp(document), changed);
    EXPECT_FALSE(fs::exists(workingPath));
    EXPECT_EQ(fs::status(document).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Listing(Path("")).size(), 2u);  // the document and the temporary folder
  }
}

TEST_F(XDataFileTest, AFailedCopyBackLeavesTheDocumentAsItWas) {
  std::string old = Pattern(200000, 4);
  Spit(Path("Books.quillstack"), old);
  Spit(Path("working"), Pattern(400000, 5));
  CXDataFile* document = Over(Path("Books.quillstack"));
  auto* working = Over<FailingReads>(Path("working"));
  // The working copy must be open here: a closed one would be renamed, and the failing reads would
  // never be reached.
  ASSERT_EQ(working->Open(fsRdPerm), noErr);
  EXPECT_EQ(CopyTempToOrigAndDelete(document, working), ioErr);
  EXPECT_TRUE(Logged("failed to copy temp to original location: error -36"));
  EXPECT_EQ(Slurp(Path("Books.quillstack")), old);
  // The working copy stays after a failure because it is the only place that holds the new
  // content.
  EXPECT_TRUE(fs::exists(Path("working")));
  EXPECT_EQ(Listing(Path("")).size(), 2u);  // no half-made copy left beside the document
}

TEST_F(XDataFileTest, TheCopyTakesLargerChunksAbove500000Bytes) {
  struct Case {
    uint32_t length;
    std::vector<std::pair<uint32_t, uint32_t>> checks;  // offset and bytes of each check
  };
  // Exactly 500000 bytes still go in 65536-byte chunks; one byte more doubles the size. The last
  // check covers only the remainder: 500000 - 458752 = 41248, and 500001 - 393216 = 106785. An
  // empty file needs no check.
  const Case cases[] = {
      {0, {}},
      {65536, {{0, 65536}}},
      {500000,
       {{0, 65536},
        {65536, 65536},
        {131072, 65536},
        {196608, 65536},
        {262144, 65536},
        {327680, 65536},
        {393216, 65536},
        {458752, 41248}}},
      {500001, {{0, 131072}, {131072, 131072}, {262144, 131072}, {393216, 106785}}},
  };
  for (const Case& c : cases) {
    std::string content = Pattern(c.length, 6);
    Spit(Path("source"), content);
    // The target starts with old text, so the empty source also shows that CopyFork cuts the
    // target to the new length.
    Spit(Path("copy"), "old and longer than nothing");
    auto* source = Over<CheckedFile>(Path("source"));
    CXDataFile* copy = Over(Path("copy"));
    ASSERT_EQ(source->Open(fsRdPerm), noErr);
    ASSERT_EQ(copy->Open(fsRdWrPerm), noErr);
    EXPECT_EQ(source->CopyFork(copy, 0, true), noErr) << c.length;
    source->Close();
    copy->Close();
    EXPECT_EQ(source->calls, c.checks) << c.length;
    EXPECT_EQ(Slurp(Path("copy")), content) << c.length;
  }
}

TEST_F(XDataFileTest, AFailedBlockCheckEndsTheCopyUnlessInSupportMode) {
  std::string content = Pattern(300000, 7);
  Spit(Path("source"), content);
  for (bool support : {false, true}) {
    gGodMode = support;
    Spit(Path("copy"), "");
    auto* source = Over<CheckedFile>(Path("source"));
    // Fails the second chunk. Normally the copy ends there, after 2 checks.
    source->failAt = 65536;
    CXDataFile* copy = Over(Path("copy"));
    ASSERT_EQ(source->Open(fsRdPerm), noErr);
    ASSERT_EQ(copy->Open(fsRdWrPerm), noErr);
    EXPECT_EQ(source->CopyFork(copy, 0, true), kBlockCheckErr);
    copy->Close();
    // In support mode all 5 chunks of the 300000 bytes are checked and copied, yet the result
    // still reports the failure.
    EXPECT_EQ(source->calls.size(), support ? 5u : 2u);
    if (support) {
      EXPECT_EQ(Slurp(Path("copy")), content);
    }
  }
}

TEST_F(XDataFileTest, AWorkingCopyThatFailsABlockCheckIsNotLeftBehind) {
  Spit(Path("Books.quillstack"), Pattern(300000, 8));
  auto* document = Over<CheckedFile>(Path("Books.quillstack"));
  // The third chunk fails, when two are already written, so there is a partial file to remove.
  document->failAt = 131072;
  int16_t error = 0;
  EXPECT_EQ(document->BackupDataFile(&error, 0), nullptr);
  EXPECT_EQ(error, kBlockCheckErr);
  EXPECT_TRUE(Logged("copy to temp failed (-8)"));
  EXPECT_TRUE(Listing(TempFolderPath()).empty());
  EXPECT_FALSE(document->IsOpen());
}

// The progress hooks below capture nothing, so what they count and record has to live outside the
// test.
int gUpdates = 0;
int gStopAfter = 0;
std::vector<std::pair<int16_t, int32_t>> gOpened;

TEST_F(XDataFileTest, StoppingTheWorkingCopyAnswersStoppedAndLeavesNoFile) {
  gUpdates = 0;
  gStopAfter = 4;
  gOpened.clear();
  gProgressHooks.open = [](int16_t message, int32_t steps) {
    gOpened.emplace_back(message, steps);
  };
  gProgressHooks.update = [] { ++gUpdates; };
  // Answers true from the fourth update on, which stops the copy while data remains.
  gProgressHooks.stopped = [] { return gUpdates >= gStopAfter; };
  // At 131072 bytes a chunk, 600000 bytes leave a remainder of 75712.
  Spit(Path("Books.quillstack"), Pattern(600000, 9));  // four chunks and a remainder
  CXDataFile* document = Over(Path("Books.quillstack"));
  int16_t error = 0;
  // A stop has its own answer, distinct from the null of a failed copy, so the caller can tell the
  // user's choice from an error.
  EXPECT_EQ(document->BackupDataFile(&error, 2), kWorkingCopyStopped);
  EXPECT_EQ(error, kCopyStoppedErr);
  EXPECT_EQ(gOpened, (std::vector<std::pair<int16_t, int32_t>>{{32, 9}}));
  EXPECT_EQ(gUpdates, 4);
  EXPECT_TRUE(Listing(TempFolderPath()).empty());
}

TEST_F(XDataFileTest, WorkingCopyNamesAllTakenFailWithTheCollisionMessage) {
  Spit(Path("Books.quillstack"), "data");
  fs::create_directories(TempFolderPath());
  // create_directories leaves the mode to the process's umask; this narrows it to the owner-only
  // mode the working copy's folder has.
  fs::permissions(TempFolderPath(), fs::perms::owner_all);
  tDate now = CurrentDateTime();
  // Takes the names for this second and the next two, 3 * 99 = 297 files, so that a clock tick
  // during the loop or the call does not open up a free name.
  for (tDate stamp = now; stamp <= now + 2; ++stamp) {
    for (int attempt = 0; attempt <= 98; ++attempt) {
      char name[256];
      my_snprintf(name, sizeof name, ".Books.%d.%08x%d.temp", int(getpid()), stamp, attempt);
      Spit(TempFolderPath() + "/" + name, "taken");
    }
  }
  size_t taken = Listing(TempFolderPath()).size();
  int16_t error = 0;
  EXPECT_EQ(Over(Path("Books.quillstack"))->BackupDataFile(&error, 0), nullptr);
  EXPECT_EQ(error, dupFNErr);
  EXPECT_TRUE(Logged("Too many temp file name collisions (-48)"));
  // The same count shows that the failed call neither added a file nor removed one that was in the
  // way.
  EXPECT_EQ(Listing(TempFolderPath()).size(), taken);
}

// --- Killed while putting the working copy back ---

struct KillCase {
  const char* working;  // "open" copies beside the document, "closed" renames
  // The step at which the helper dies; "none" lets it run to the end.
  const char* point;
  // Goes to the helper as text and is nonzero only for the "chunk" cases.
  uint32_t bytes;
  bool becomesNew;  // the document is the new one afterwards (else the old one)
};

TEST_F(XDataFileTest, AKillAtAnyPointLeavesTheOldOrTheNewDocumentWhole) {
  // The rename is the dividing line: a kill at any point before it leaves the old document, and
  // after it the new one. There is no "chunk" case for "closed", since a rename copies no data.
  const KillCase cases[] = {
      {"open", "chunk", 1, false},        {"open", "chunk", 1000000, false},
      {"open", "beforeflush", 0, false},  {"open", "afterflush", 0, false},
      {"open", "beforerename", 0, false}, {"open", "afterrename", 0, true},
      {"open", "none", 0, true},          {"closed", "beforeflush", 0, false},
      {"closed", "afterflush", 0, false}, {"closed", "beforerename", 0, false},
      {"closed", "afterrename", 0, true}, {"closed", "none", 0, true},
  };
  // The two contents differ in length as well as in bytes, so a mixture or a shortened file
  // matches neither.
  std::string oldBytes = Pattern(1500000, 10);
  std::string newBytes = Pattern(2300000, 11);
  for (const KillCase& c : cases) {
    std::string trace = std::string(c.working) + " " + c.point + " " + std::to_string(c.bytes);
    std::string document = Path("Books.quillstack");
    std::string working = Path("working.temp");
    Spit(document, oldBytes);
    Spit(working, newBytes);

    // A separate program does the replacing, because the kill would otherwise end the test run
    // itself.
    std::vector<std::string> args = {QS_KILLWRITE_HELPER, document, working,
                                     c.working,           c.point,  std::to_string(c.bytes)};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change until the child has been
    // started. The null at the end marks the end of the list.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ), 0) << trace;
    int status = 0;
    // Waits for the child to end before the document is read, or the comparison could catch it
    // halfway.
    ASSERT_EQ(waitpid(child, &status, 0), child) << trace;
    if (std::string(c.point) == "none") {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << trace;
    } else {
      // The signal must be the cause of death. A helper that failed early for another reason would
      // also leave the old document, and the case would pass without testing anything.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << trace;
    }
    std::string after = Slurp(document);
    EXPECT_TRUE(after == (c.becomesNew ? newBytes : oldBytes))
        << trace << ": the document has " << after.size() << " bytes";
    // A killed copy may leave its unfinished file beside the document, and the next case must not
    // start with it. Listing has already collected the names, so removing files during the loop
    // does not disturb it.
    for (const std::string& name : Listing(Path("")))
      if (name != "Books.quillstack" && name != "working.temp") fs::remove(Path(name));
  }
}

// --- Finding the file again ---

TEST_F(XDataFileTest, AFileMovedWhileClosedOpensAtItsNewPlace) {
  Spit(Path("report"), "report data");
  fs::create_directories(Path("moved"));
  CXDataFile* file = Over(Path("report"));
  // Opening once while the file is in its old place lets the object recognise it later by more
  // than its path.
  ASSERT_EQ(file->Open(fsRdPerm), noErr);
  ASSERT_EQ(file->Close(), noErr);
  fs::rename(Path("report"), Path("moved/renamed"));
  ASSERT_EQ(file->Open(fsRdPerm), noErr);
  EXPECT_EQ(file->GetNativePathString(), Path("moved/renamed"));
  std::string text;
  EXPECT_EQ(file->ReadAll(text), noErr);
  EXPECT_EQ(text, "report data");
  file->Close();

  fs::remove(Path("moved/renamed"));
  // Once the file is deleted there is nothing to follow, so Open reports that it was not found and
  // does not create one.
  EXPECT_EQ(file->Open(fsRdPerm), fnfErr);
}

TEST_F(XDataFileTest, AnOpenFileLearnsItsNewNameAndNoticesItsDeletion) {
  Spit(Path("report"), "data");
  CXDataFile* file = Over(Path("report"));
  ASSERT_EQ(file->Open(fsRdPerm), noErr);
  fs::rename(Path("report"), Path("renamed"));
  // The refresh goes through the open file, not the stored path, and updates the path to the new
  // name.
  EXPECT_TRUE(file->RefreshOpenFileInfo());
  EXPECT_EQ(file->GetNativePathString(), Path("renamed"));
  fs::remove(Path("renamed"));
  EXPECT_FALSE(file->RefreshOpenFileInfo());
  EXPECT_TRUE(Logged("FSGetCatalogInfo returned -43"));
  EXPECT_FALSE(Over(Path("report"))->RefreshOpenFileInfo());  // not open
}

TEST_F(XDataFileTest, GivingAFileTheDocumentTypeGivesItTheDocumentExtension) {
  Spit(Path("Books"), "data");
  CXDataFile* file = Over(Path("Books"));
  // Setting the type renames the file on disk, and the object follows: its type is asked for again
  // below without a new Specify.
  file->SetFileType(gFileType, gSignature);
  EXPECT_TRUE(fs::exists(Path("Books.quillstack")));
  EXPECT_EQ(file->FileType(), gFileType);
  Spit(Path("notes.txt"), "text");
  // No type was set on this file, so the answer comes from its .txt extension.
  EXPECT_EQ(Over(Path("notes.txt"))->FileType(), MakeFourCC("TEXT"));
}

// --- Temporary and autosave files ---

TEST_F(XDataFileTest, TemporaryFilesAreNewPrivateAndOpen) {
  // The same name and type are asked for twice in a row, and each call must still make a file of
  // its own.
  CXDataFile* first = Adopt(MakeTempFile("Export", MakeFourCC("TEXT")));
  CXDataFile* second = Adopt(MakeTempFile("Export", MakeFourCC("TEXT")));
  // A type without a known extension falls back to .tmp.
  CXDataFile* untyped = Adopt(MakeTempFile("Raw", MakeFourCC("zzzz")));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(untyped, nullptr);
  std::string a = first->GetNativePathString(), b = second->GetNativePathString();
  EXPECT_NE(a, b);
  EXPECT_TRUE(first->IsOpen());
  EXPECT_TRUE(second->IsOpen());
  // The process id is matched literally and '#' takes the digits after it, so the name needs at
  // least one more digit before the underscore.
  EXPECT_TRUE(Fits(fs::path(a).filename().string(),
                   "qstemp_Export_" + std::to_string(getpid()) + "#_~.txt"))
      << a;
  EXPECT_TRUE(fs::path(untyped->GetNativePathString()).filename().string().ends_with(".tmp"));
  EXPECT_EQ(fs::status(fs::path(a).parent_path()).permissions() &
                (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
  // Writing to the first file must leave the second empty, which shows that they are two files and
  // not two names for one.
  EXPECT_EQ(first->WriteSome("abc", 3), noErr);
  EXPECT_EQ(Slurp(b), "");
}

TEST_F(XDataFileTest, AutosaveFilesAreNewAndClosedEvenWithinOneTick) {
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    CXDataFile* file = Adopt(MakeAutoSaveFile(P("Custom Form"), MakeFourCC("TEXT")));
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->IsOpen());
    paths.push_back(file->GetNativePathString());
    // Each file gets its own text at once. If two calls had returned the same path, the later text
    // would replace the earlier one, and the first file would read "autosaved 1".
    Spit(paths.back(), "autosaved " + std::to_string(i));
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Slurp(paths[size_t(i)]), "autosaved " + std::to_string(i));
    // The hexadecimal part has no fixed length, so the space after it is what separates it from
    // the process id.
    std::string form = "Autosave Custom Form ~ " + std::to_string(getpid()) + ".txt";
    EXPECT_TRUE(Fits(fs::path(paths[size_t(i)]).filename().string(), form)) << paths[size_t(i)];
  }
}

}  // namespace

}  // namespace xdatafile_test
