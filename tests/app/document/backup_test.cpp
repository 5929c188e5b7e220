// Backup archives: the member layout and its MacBinary content, gzip's own tools on our
// members, a real document with its custom plug-ins backed up and restored through the open
// road, crafted member names that try to leave the restore folder, every byte of a small
// archive damaged and every cut of it, archives made to harm (an application, a second
// document, members too large to write), and a backup that fails over an earlier archive.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "app/document/backup.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/shell/recentmenu.h"
#include "app/app_fixture.h"
#include "foundation/files/contenttype.h"
#include "foundation/core/log.h"
#include "platform/alert.h"
#include "platform/files.h"
#include "platform/panels.h"

// Handed to posix_spawnp so that gzip runs with the test's own environment. POSIX leaves this
// declaration to the program.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using qs_test::AppFixture;

// A missing file reads as an empty string, so a comparison fails instead of throwing.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the caller opens it.
void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// For MacBinary fields, which are big-endian; gzip's own fields need Little32. The bytes pass
// through uint8_t because a signed char above 127 would spread its sign over the higher bits. The
// caller must make sure that four bytes are there.
uint32_t Big32(const std::string& s, size_t at) {
  return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
         (uint32_t(uint8_t(s[at + 2])) << 8) | uint8_t(s[at + 3]);
}

uint32_t Little32(const std::string& s, size_t at) {
  return uint8_t(s[at]) | (uint32_t(uint8_t(s[at + 1])) << 8) | (uint32_t(uint8_t(s[at + 2])) << 16) |
         (uint32_t(uint8_t(s[at + 3])) << 24);
}

// Each step keeps the low byte of the shifted value, so 1000 becomes E8 03 00 00.
std::string Little(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char(v >> (8 * i));
  return s;
}

// The same seed gives the same bytes, so a failure can be repeated. The bytes hardly compress,
// which keeps an archive about as large as its source. They come from bits 16 to 23, since the low
// bits of such a generator repeat after a short run.
std::string Pseudorandom(size_t length, uint32_t seed) {
  std::string s(length, '\0');
  for (char& c : s) {
    seed = seed * 1103515245 + 12345;
    c = char(seed >> 16);
  }
  return s;
}

// One member read apart: where its header ends, the inflated content and its trailer.
struct ParsedMember {
  std::string name;
  size_t dataStart = 0;
  size_t end = 0;  // just past the trailer
  std::string content;
  // The CRC and the length are kept as the trailer states them; the tests compare them with the
  // content themselves.
  uint32_t crc = 0;
  uint32_t isize = 0;
};

// Takes for granted a ten-byte header followed by a name ending in a null, with no other optional
// field. It is meant for members written whole, not for damaged ones.
ParsedMember ParseMember(const std::string& archive, size_t start) {
  ParsedMember m;
  size_t nul = archive.find('\0', start + 10);
  m.name = archive.substr(start + 10, nul - start - 10);
  m.dataStart = nul + 1;
  z_stream z{};
  // Negative window bits mean raw deflate. The header is stepped over by hand because zlib would
  // refuse one that begins with R8 instead of gzip's identification.
  inflateInit2(&z, -15);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(archive.data() + m.dataStart));
  z.avail_in = uInt(archive.size() - m.dataStart);
  char out[65536];
  int status = Z_OK;
  // Z_OK means there is more to come; the end of the stream or an error stops the loop. Content
  // longer than the buffer is gathered piece by piece.
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = sizeof out;
    status = inflate(&z, Z_NO_FLUSH);
    m.content.append(out, sizeof out - z.avail_out);
  }
  // What inflate left unread shows where the stream ended. With 1000 bytes, data from 50 and 208
  // unread, the trailer starts at 50 + 742 = 792.
  size_t trailer = m.dataStart + (archive.size() - m.dataStart - z.avail_in);
  inflateEnd(&z);
  m.crc = Little32(archive, trailer);
  m.isize = Little32(archive, trailer + 4);
  m.end = trailer + 8;
  return m;
}

// Members follow one another without an index, so the start of each is known only once the one
// before it has been inflated. An empty archive gives no members.
std::vector<ParsedMember> ParseArchive(const std::string& archive) {
  std::vector<ParsedMember> members;
  for (size_t at = 0; at < archive.size(); at = members.back().end) members.push_back(ParseMember(archive, at));
  return members;
}

// A member as another writer (or an attacker) might make it.
std::string CraftMember(const std::string& name, const std::string& content, uint8_t os = 7,
                        const char* id = "R8", uint32_t mtime = 0) {
  // After the two identification bytes, the first 8 is the deflate method and the second the flag
  // that says a name follows.
  std::string m = {id[0], id[1], 8, 8};
  m += Little(mtime);
  m += char(0);
  // Where a test passes 3 here, the content is plain bytes with no MacBinary header.
  m += char(os);
  m += name;
  m += char(0);
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // Room for the worst case, so that a single deflate call with Z_FINISH can complete the stream.
  std::string out(compressBound(uLong(content.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  z.avail_in = uInt(content.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  m += out;
  // The trailer describes the content before compression: its CRC, then its length, both
  // little-endian.
  m += Little(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size()))));
  m += Little(uint32_t(content.size()));
  return m;
}

// Runs a program with an argument vector; its standard output into out.
int RunProgram(std::vector<std::string> args, std::string* out = nullptr) {
  // The process number in the name keeps test programs running at the same time from writing over
  // each other's output.
  std::string outPath = fs::temp_directory_path() / ("qs-backup-run-" + std::to_string(getpid()));
  std::vector<char*> argv;
  // The pointers lead into args, which was taken by value and so outlives the call.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  // The program is looked up on the path and started without a shell, so spaces or quotes in a
  // file name need no escaping.
  int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  if (out) *out = Read(outPath);
  unlink(outPath.c_str());
  // A program that a signal ended gives -1, as does one that never started, so neither can pass
  // for an exit status of 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every file below a folder (links too) by its relative path, with its bytes.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> files;
  std::error_code ignored;
  if (!fs::exists(root)) return files;
  // The iterator lists a link to a folder but does not go into it, so files outside the root never
  // appear. Empty folders leave no entry.
  for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator(); ++it) {
    // Links are tested first because is_regular_file follows them and would report the target's
    // bytes as the link's own.
    if (it->is_symlink()) files[fs::relative(it->path(), root).string()] = "->" + fs::read_symlink(it->path()).string();
    else if (it->is_regular_file()) files[fs::relative(it->path(), root).string()] = Read(it->path().string());
  }
  return files;
}

// Filled by the error hook that SetUp installs. Tests that run several cases clear it for each, or
// an earlier message would count for a later case.
std::vector<std::string> gErrors;

class Backups : public AppFixture {
 protected:
  // The alerts and panels are shared by the whole process, so queued answers and recorded alerts
  // from an earlier test must go before this one starts.
  void SetUp() override {
    AppFixture::SetUp();
    gErrors.clear();
    gErrorHook = [](const char* message) { gErrors.push_back(message); };
    platform::HeadlessAlerts::Instance().Reset();
    platform::HeadlessPanels::Instance().Reset();
  }
  void TearDown() override {
    // The document closes while the hook and the queued answers still stand, since closing may
    // itself put up an alert or a panel.
    if (DocumentIsOpenHere()) CloseOpenDocument();
    gErrorHook = nullptr;
    platform::HeadlessAlerts::Instance().Reset();
    platform::HeadlessPanels::Instance().Reset();
    AppFixture::TearDown();
  }

  bool ToldOfLostPlugIns() const {
    for (const std::string& e : gErrors)
      if (e.starts_with("Some Plugins could not be restored")) return true;
    return false;
  }

  // A file with a type, creator and modification date of its own.
  std::string MakeTyped(const std::string& relative, const std::string& bytes, const char* type,
                        const char* creator, time_t modified) {
    std::string path = folder.MakeFile(relative, bytes);
    auto code = [](const char* c) {
      return (OSType(uint8_t(c[0])) << 24) | (OSType(uint8_t(c[1])) << 16) | (OSType(uint8_t(c[2])) << 8) | uint8_t(c[3]);
    };
    // Type and creator are set together or not at all; a null type leaves the file as the system
    // made it.
    if (type) platform::SetTypeAndCreator(path, code(type), code(creator));
    timespec times[2] = {{modified, 0}, {modified, 0}};
    // The date is set last, because writing the bytes would have moved it to the present.
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path;
  }

  // An archive holding the one file's member.
  std::string ArchiveOf(const std::string& source, const char* name = nullptr) {
    // The archive lies beside its source under a fixed name, so a second call for the same source
    // replaces the first.
    std::string archive = source + ".member";
    int fd = open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    uint64_t count = 0;
    // With a null name the member is named after the file plus ".bin". A plug-in needs its name
    // given, as a path with colons.
    EXPECT_EQ(CompressToGZIPMember(source, fd, name, count), noErr);
    close(fd);
    return archive;
  }
};

TEST(BackupFormat, HeaderCRCIsXModem) {
  const char* check = "123456789";
  // 0x31C3 is the published check value of CRC-16/XMODEM for these nine digits. Zeros giving 0
  // shows that the sum starts at 0 and is not inverted at the end.
  EXPECT_EQ(MacBinaryCRC16(reinterpret_cast<const uint8_t*>(check), 9), 0x31C3);
  uint8_t zeros[124] = {};
  EXPECT_EQ(MacBinaryCRC16(zeros, sizeof zeros), 0);
}

// The date is year, month and day, so 31 December 2024 gives 241231. From a bracket on, the rest
// of the name goes, along with the spaces before it: "Dova  [old] more" becomes "Dova
// [241231].qsgz", without the word "backup" that a plain name gets.
TEST(BackupFormat, BackupNamesCarryTheDateAndDropABracketedPart) {
  struct Case {
    const char* document;
    bool nameFirst;
    const char* expected;
  } cases[] = {
      {"Dova", false, "Backup of Dova [241231].qsgz"},
      {"Dova", true, "Dova backup [241231].qsgz"},
      {"Dova [old]", false, "Backup of Dova [241231].qsgz"},
      {"Dova  [old] more", true, "Dova [241231].qsgz"},
  };
  for (const Case& c : cases) {
    Str255 name;
    Str255 out;
    name[0] = uint8_t(std::strlen(c.document));
    std::memcpy(name + 1, c.document, name[0]);
    GetBackupNameOn(name, out, c.nameFirst, MakeDate(31, 12, 2024));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), c.expected) << c.document;
  }
  Str255 longName;
  // 245 characters with "Backup of " (10) and " [250201].qsgz" (14) would make 269. The document's
  // name has to give way, so that the beginning and the extension both survive within 250.
  longName[0] = 245;
  std::memset(longName + 1, 'x', 245);
  Str255 out;
  GetBackupNameOn(longName, out, false, MakeDate(1, 2, 2025));
  std::string text(reinterpret_cast<char*>(out + 1), out[0]);
  EXPECT_LE(text.size(), 250u);
  EXPECT_TRUE(text.starts_with("Backup of x"));
  EXPECT_TRUE(text.ends_with(".qsgz")) << text;
}

TEST_F(Backups, MemberHeaderAndMacBinaryFollowTheTable) {
  const std::string longName(66, 'n');  // 70 bytes with ".txt"
  const std::string bytes = "plain text of a plug-in";
  // 70 bytes are more than the 63 that a MacBinary header has room for, so the header's name is
  // cut while the member's name is not.
  std::string path = MakeTyped(longName + ".txt", bytes, "TEXT", "ttxt", 1'600'000'000);
  std::string archive = Read(ArchiveOf(path));
  ParsedMember m = ParseMember(archive, 0);
  EXPECT_EQ(archive.substr(0, 4), std::string("R8\x08\x08", 4));
  // Our own members hold the date as TimeToDate32 gives it, not as the Unix time that gzip writes.
  EXPECT_EQ(Little32(archive, 4), TimeToDate32(1'600'000'000));
  EXPECT_EQ(archive[8], 0);
  EXPECT_EQ(archive[9], 7);
  EXPECT_EQ(m.name, longName + ".txt.bin");  // the member name keeps the whole name
  EXPECT_EQ(m.end, archive.size());

  const std::string& c = m.content;
  // 128 bytes of header, then 23 bytes of text padded to the next multiple of 128.
  ASSERT_EQ(c.size(), 256u);  // header and one padded block
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(uint8_t(c[1]), 63);
  EXPECT_EQ(c.substr(2, 63), (longName + ".txt").substr(0, 63));
  platform::CatalogEntry entry;
  ASSERT_EQ(platform::GetCatalogEntry(path, entry), noErr);
  EXPECT_EQ(Big32(c, 65), MakeFourCC("TEXT"));
  // Type and creator are big-endian in the header. The creator is compared with what the catalog
  // reports for the file, not with the code passed to MakeTyped.
  EXPECT_EQ(Big32(c, 69), entry.fileCreator);
  EXPECT_EQ(Big32(c, 83), bytes.size());
  EXPECT_EQ(Big32(c, 87), 0u);
  // MacBinary counts seconds from 1904, 2082844800 before the Unix epoch. The sum, 3682844800,
  // still fits 32 unsigned bits.
  EXPECT_EQ(Big32(c, 95), 1'600'000'000u + 2082844800u);
  EXPECT_EQ(c.substr(102, 4), "mBIN");
  EXPECT_EQ(uint8_t(c[122]), 130);
  EXPECT_EQ(uint8_t(c[123]), 129);
  // The header's CRC covers its first 124 bytes and stands right after them, high byte first. Any
  // change to those bytes needs a new CRC.
  uint16_t crc = MacBinaryCRC16(reinterpret_cast<const uint8_t*>(c.data()), 124);
  EXPECT_EQ((uint8_t(c[124]) << 8) | uint8_t(c[125]), crc);
  EXPECT_EQ(c.substr(128, bytes.size()), bytes);
  EXPECT_EQ(c.substr(128 + bytes.size()), std::string(128 - bytes.size(), '\0'));
  // gzip's CRC is taken over the header and the padding as well as the file's bytes.
  EXPECT_EQ(m.crc, crc32(0, reinterpret_cast<const Bytef*>(c.data()), uInt(c.size())));
  EXPECT_EQ(m.isize, c.size());  // RFC 1952: the content's length

  // A version 7 document is marked 'D'.
  std::string old = MakeTyped("Old.qsd7", "v7", "QSD7", "QSAP", 1'600'000'000);
  EXPECT_EQ(Read(ArchiveOf(old))[1], 'D');
}

TEST_F(Backups, DataForksAtTheBlockSizeAreFedWholeThenPadded) {
  // 65536 bytes fill 512 blocks exactly and need no padding, giving 65664 with the header. One
  // byte more opens another block and gives 65792, so padding at the wrong moment would show in
  // one of the two sizes.
  for (size_t length : {size_t(65536), size_t(65537)}) {
    std::string bytes = Pseudorandom(length, uint32_t(length));
    std::string path = MakeTyped("fork" + std::to_string(length) + ".dat", bytes, "BINA", "QSAP", 1'500'000'000);
    std::string archive = ArchiveOf(path);
    ParsedMember m = ParseMember(Read(archive), 0);
    EXPECT_EQ(m.content.size(), 128 + ((length + 127) / 128) * 128) << length;
    EXPECT_EQ(m.content.substr(128, length), bytes);
    // The second round finds the folder there already, which create_directory does not treat as an
    // error.
    fs::create_directory(folder.Path("out"));
    std::string destination = folder.Path("out/restored.dat");
    ASSERT_EQ(UnpackZipFile(archive, destination, MakeFourCC("QSAP"), 0, false), noErr);
    EXPECT_EQ(Read(destination), bytes) << length;
  }
}

TEST_F(Backups, GzipTakesEachMemberWithItsStandardIdentification) {
  std::vector<std::string> sources = {
      MakeTyped("small.txt", "a few bytes", "TEXT", "ttxt", 1'600'000'000),
      MakeTyped("big.dat", Pseudorandom(65537, 7), nullptr, nullptr, 1'600'000'000),
      MakeTyped("empty.dat", "", nullptr, nullptr, 1'600'000'000),
  };
  MakeDocument(folder.Path("Books.quillstack"));
  sources.push_back(folder.Path("Books.quillstack"));
  for (const std::string& source : sources) {
    std::string archive = ArchiveOf(source);
    std::string bytes = Read(archive);
    std::string content = ParseMember(bytes, 0).content;
    // Only the two identification bytes differ from gzip's. Once they are changed, gzip itself
    // checks the CRC and the length in the trailer.
    bytes[0] = char(0x1F);
    bytes[1] = char(0x8B);
    Write(archive + ".gz", bytes);
    EXPECT_EQ(RunProgram({"gzip", "-t", archive + ".gz"}), 0) << source;
    std::string out;
    // gzip's output is compared with ParseMember's, so the parser that the other tests rely on is
    // checked as well.
    EXPECT_EQ(RunProgram({"gzip", "-dc", archive + ".gz"}, &out), 0) << source;
    EXPECT_EQ(out, content) << source;
  }
}

// Here the member holds the file's bytes directly, with no MacBinary header, and has to be
// restored without one being looked for in its first 128 bytes.
TEST_F(Backups, AFileMadeByGzipRestoresAsItself) {
  std::string text = Pseudorandom(3000, 3) + "the end";
  std::string source = folder.MakeFile("made/notes.txt", text);
  ASSERT_EQ(RunProgram({"gzip", "-k", source}), 0);
  fs::create_directory(folder.Path("out"));
  std::string destination = folder.Path("out/notes.txt");
  ASSERT_EQ(UnpackZipFile(source + ".gz", destination, MakeFourCC("QSAP"), 0, false), noErr);
  EXPECT_EQ(Read(destination), text);
  // gzip's MTIME is a Unix time.
  platform::CatalogEntry made;
  platform::CatalogEntry restored;
  platform::GetCatalogEntry(source, made);
  platform::GetCatalogEntry(destination, restored);
  EXPECT_EQ(restored.modTime, made.modTime);

  // A short content of another OS is data too.
  Write(folder.Path("short.gz"), CraftMember("short.txt", "tiny", 3, "\x1f\x8b"));
  // Four bytes are fewer than a MacBinary header, so they can only be the file's own data.
  destination = folder.Path("out/short.txt");
  ASSERT_EQ(UnpackZipFile(folder.Path("short.gz"), destination, 0, 0, false), noErr);
  EXPECT_EQ(Read(destination), "tiny");
}

TEST_F(Backups, OlderArchivesWithTheDataLengthInIsizeRestore) {
  std::string bytes = Pseudorandom(1000, 11);
  std::string archive = ArchiveOf(MakeTyped("Ledger.dat", bytes, "BINA", "QSAP", 1'400'000'000));
  std::string member = Read(archive);
  // Such archives have the file's length in ISIZE: 1000 here, where the content is 128 + 1024 =
  // 1152 bytes. The reader must accept either.
  member.replace(member.size() - 4, 4, Little(uint32_t(bytes.size())));
  // A member with an empty data fork has ISIZE 0 there: the reader deletes that file.
  std::string empty = Read(ArchiveOf(MakeTyped("Plugins/empty.crep", "", "CREP", "QSAP", 1'400'000'000),
                                     ":Quillstack Custom Plug-Ins:empty.crep"));
  empty.replace(empty.size() - 4, 4, Little(0));
  // Two members simply joined make an archive. It replaces the one ArchiveOf wrote at this path,
  // so the unpacking below sees the altered lengths.
  Write(archive, member + empty);
  fs::create_directory(folder.Path("out"));
  std::string destination = folder.Path("out/Ledger.dat");
  ASSERT_EQ(UnpackZipFile(archive, destination, 0, 0, false), noErr);
  EXPECT_EQ(Read(destination), bytes);
  platform::CatalogEntry restored;
  platform::GetCatalogEntry(destination, restored);
  EXPECT_EQ(restored.modTime, 1'400'000'000);
  EXPECT_FALSE(fs::exists(folder.Path("out/Quillstack Custom Plug-Ins/empty.crep")));
}

TEST_F(Backups, AResourceForkIsPassedOver) {
  std::string path = MakeTyped("forks.dat", "12345", "BINA", "QSAP", 1'600'000'000);
  uint8_t header[128];
  ASSERT_TRUE(ConstructMacBinaryHeader(path, header, nullptr, nullptr));
  // The lowest byte of the big-endian length at offset 87. The CRC no longer fits after this and
  // has to be made again, or the header would not be recognised.
  header[90] = 10;  // a resource fork of 10 bytes
  uint16_t crc = MacBinaryCRC16(header, 124);
  header[124] = uint8_t(crc >> 8);
  header[125] = uint8_t(crc);
  std::string content(reinterpret_cast<char*>(header), 128);
  // Each fork is padded to 128 on its own: 5 + 123, then 10 + 118. The restored file must stop
  // after the first five bytes.
  content += std::string("12345") + std::string(123, '\0') + std::string("resource!!") + std::string(118, '\0');
  Write(folder.Path("forks.qsgz"), CraftMember(":in:forks.dat", content));
  ASSERT_EQ(RestoreArchiveIntoFolder(folder.Path("forks.qsgz"), folder.MakeFolder("out")), noErr);
  EXPECT_EQ(Read(folder.Path("out/in/forks.dat")), "12345");
}

// Only a lower-case ".bin" at the very end is dropped; ".BIN" and a ".bin" in the middle stay.
TEST_F(Backups, StoredNamesLoseBinAndTellTheType) {
  struct Case {
    const char* stored;
    const char* restoredAs;  // with rename
  } cases[] = {{"Dova.bin", "Dova"}, {"Dova.BIN", "Dova.BIN"}, {"Dova.bin.old", "Dova.bin.old"},
               {"Books.quillstack.bin", "Books.quillstack"}};
  for (const Case& c : cases) {
    std::string archive = folder.Path(std::string(c.stored) + ".qsgz");
    Write(archive, CraftMember(c.stored, "document bytes", 3));
    std::string out = folder.MakeFolder(std::string("out-") + c.stored);
    // A name to be replaced: with rename set, UnpackZipFile puts the stored name in its place and
    // hands the new path back through destination.
    std::string destination = out + "/restore.restore";
    ASSERT_EQ(UnpackZipFile(archive, destination, 0, 0, true), noErr) << c.stored;
    EXPECT_EQ(destination, out + "/" + c.restoredAs);
    EXPECT_EQ(Read(destination), "document bytes");
  }
  OSType type = 0;
  OSType creator = 0;
  // The content is no real document, so the type can only come from the name left once ".bin" is
  // taken off.
  UnpackHeaderOnlyForFileTypeDiscovery(folder.Path("Books.quillstack.bin.qsgz"), type, creator);
  EXPECT_EQ(type, MakeFourCC("QSD8"));
}

TEST_F(Backups, DocumentAndPlugInsRoundTripThroughTheOpenRoad) {
  const std::string document = folder.Path("Books.quillstack");
  ASSERT_EQ(MakeDocument(document), noErr);
  ASSERT_EQ(OpenDocumentFile(document), noErr);
  gGlobals.SetText(7, gtext::kName, "Books");  // names the pictures folder
  // The custom plug-ins beside the document, with what a backup leaves out.
  const time_t when = 1'650'000'000;
  std::map<std::string, std::string> kept;
  // Makes a file and notes it as expected in the restored tree. Files made with MakeTyped alone
  // are those that a backup must leave out.
  auto keep = [&](const std::string& relative, const std::string& bytes, const char* type, const char* creator) {
    MakeTyped("Quillstack Custom Plug-Ins/" + relative, bytes, type, creator, when);
    kept[relative] = bytes;
  };
  keep("Reports/Sales.crep", "report", "CREP", "QS2M");
  keep("Reports/Monthly/Profit.srep", Pseudorandom(70000, 5), "SREP", "QS2M");
  keep("Forms/Pictures/logo.png", "png bytes", nullptr, nullptr);  // not at the top: kept
  keep("Pictures for Books/photo.jpg", "the document's pictures", nullptr, nullptr);
  keep("Scripts/Autoload/start.qsscript", "say hello", "QSsl", "QS2M");
  std::string deep;
  // d1 to d10 are ten folders, the deepest level still taken; the file in d11 below them is left
  // out.
  for (int i = 1; i <= 10; ++i) deep += "d" + std::to_string(i) + "/";
  keep(deep + "deep.txt", "ten folders down", "TEXT", "ttxt");
  MakeTyped("Quillstack Custom Plug-Ins/" + deep + "d11/deeper.txt", "too deep", "TEXT", "ttxt", when);
  MakeTyped("Quillstack Custom Plug-Ins/Pictures Archive/old.jpg", "another picture folder", nullptr, nullptr, when);
  // This marker leaves out the whole folder it lies in, so secret.txt must be missing as well.
  MakeTyped("Quillstack Custom Plug-Ins/Private/_EXCLUDE_FROM_BACKUP.TXT", "", nullptr, nullptr, when);
  MakeTyped("Quillstack Custom Plug-Ins/Private/secret.txt", "left out", nullptr, nullptr, when);
  MakeTyped("Quillstack Custom Plug-Ins/.DS_Store", "finder", nullptr, nullptr, when);
  MakeTyped("Quillstack Custom Plug-Ins/Reports/.DS_Store", "finder", nullptr, nullptr, when);
  MakeTyped("Quillstack Custom Plug-Ins/Backup of Books [200101].qsgz", "an earlier backup", nullptr, nullptr, when);
  // Taken before the backup, which then notes its date in the open document. The restored copy is
  // expected to match these earlier bytes.
  const std::string saved = Read(document);
  platform::CatalogEntry savedEntry;
  ASSERT_EQ(platform::GetCatalogEntry(document, savedEntry), noErr);

  CFileSpec destination;
  destination.Specify(folder.Path("Books backup.qsgz").c_str());
  ASSERT_TRUE(MakeZipBackup(&destination, nullptr, true, true, nullptr, nullptr, true, std::string()));
  EXPECT_NE(gGlobals.Long(1, 36), 0);  // the last backup's date
  std::vector<ParsedMember> members = ParseArchive(Read(folder.Path("Books backup.qsgz")));
  // The document and the six kept plug-ins, seven in all.
  ASSERT_EQ(members.size(), 1 + kept.size());
  EXPECT_EQ(members[0].name, "Books.quillstack.bin");
  std::string deepMember = ":Quillstack Custom Plug-Ins:" + deep + "deep.txt";
  // Member names separate folders with colons, and the leading colon marks a path below the
  // restore folder.
  std::replace(deepMember.begin(), deepMember.end(), '/', ':');
  // d1 comes ahead of Forms, which plain byte order would put first, so the order takes no account
  // of case.
  EXPECT_EQ(members[1].name, deepMember);  // in name order, depth first
  ASSERT_EQ(CloseOpenDocument(), noErr);

  // Opened, the archive is restored into the folder the user picks, and the document opens.
  const std::string restored = folder.MakeFolder("restored");
  // The panel's answer must be queued before the open, which asks for the folder while it runs.
  platform::HeadlessPanels::Instance().QueueSave(restored, "Books.quillstack");
  ASSERT_EQ(OpenDocumentFile(folder.Path("Books backup.qsgz")), noErr);
  const auto& alerts = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_GE(alerts.size(), 2u);
  EXPECT_EQ(alerts.front().messageText, "Restore a backup file?");
  EXPECT_EQ(alerts.back().messageText, "Opened a backup");
  EXPECT_TRUE(DocumentIsOpenHere());
  EXPECT_EQ(Read(restored + "/Books.quillstack"), saved);

  std::map<std::string, std::string> tree = Tree(restored + "/Quillstack Custom Plug-Ins");
  // Comparing whole trees proves both halves at once: every kept file is there with its bytes, and
  // nothing left out has come along.
  EXPECT_EQ(tree, kept);
  for (const auto& [relative, bytes] : kept) {
    platform::CatalogEntry original;
    platform::CatalogEntry copy;
    ASSERT_EQ(platform::GetCatalogEntry(folder.Path("Quillstack Custom Plug-Ins/" + relative), original), noErr);
    ASSERT_EQ(platform::GetCatalogEntry(restored + "/Quillstack Custom Plug-Ins/" + relative, copy), noErr) << relative;
    EXPECT_EQ(copy.modTime, when) << relative;
    EXPECT_EQ(copy.fileCreator, original.fileCreator) << relative;
    // A picture made without a type has none to compare.
    if (original.fileType != 0) {
      EXPECT_EQ(copy.fileType, original.fileType) << relative;
    }
  }
  platform::CatalogEntry doc;
  ASSERT_EQ(platform::GetCatalogEntry(restored + "/Books.quillstack", doc), noErr);
  EXPECT_EQ(doc.fileType, MakeFourCC("QSD8"));
  EXPECT_EQ(doc.fileCreator, savedEntry.fileCreator);
  EXPECT_EQ(doc.modTime, savedEntry.modTime);
  EXPECT_FALSE(ToldOfLostPlugIns());
}

TEST_F(Backups, AnArchiveThatLostItsTypeIsOfferedForRestoreUnderAnyName) {
  const std::string document = folder.Path("Books.quillstack");
  ASSERT_EQ(MakeDocument(document), noErr);
  const std::string saved = Read(document);
  // Mailed as "Books.dat": the bytes alone, no type.
  const std::string archive = folder.Path("Books.dat");
  Write(archive, CraftMember("Books.quillstack.bin", saved, 7, "RD"));
  gContentTypeHooks.typeOfHead = TypeOfFileHead;  // as the program installs it
  const std::string restored = folder.MakeFolder("restored");
  platform::HeadlessPanels::Instance().QueueSave(restored, "Books.quillstack");
  OSErr opened = OpenDocumentFile(archive);
  // Cleared before the first assertion, because a failing ASSERT leaves the test at once and the
  // hook would stay for those that follow.
  gContentTypeHooks = {};
  ASSERT_EQ(opened, noErr);
  const auto& alerts = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.front().messageText, "Restore a backup file?");
  EXPECT_TRUE(DocumentIsOpenHere());
  EXPECT_EQ(Read(restored + "/Books.quillstack"), saved);
  // Building the same member again gives the same bytes, as its date is 0, so this shows that the
  // restore left the archive alone.
  EXPECT_EQ(Read(archive), CraftMember("Books.quillstack.bin", saved, 7, "RD"));
}

TEST_F(Backups, MemberNamesNeverLeaveTheRestoreFolder) {
  const std::string root = folder.MakeFolder("box");
  const std::string restore = folder.MakeFolder("box/restore");
  const std::string outside = folder.MakeFolder("box/outside");
  folder.MakeFile("box/outside/victim", "untouched");
  // Both links lie inside the restore folder and lead out of it, so a name such as ":link:x" holds
  // no ".." and would still land outside if links were followed.
  fs::create_directory_symlink(outside, restore + "/link");
  fs::create_directory(restore + "/sub");
  fs::create_symlink(outside + "/victim", restore + "/sub/victim");
  struct Case {
    const char* name;
  } cases[] = {{":..:x"}, {":a:..:..:x"}, {"/tmp/x"}, {":a::x"}, {":.:x"}, {":link:x"}, {":sub:victim"},
               {":sub:victim:x"}, {":sub:.."}};
  // 300 bytes are more than the 255 that common file systems allow for one name.
  const std::string longElement = ":" + std::string(300, 'e') + ":x";
  std::vector<std::string> names;
  for (const Case& c : cases) names.push_back(c.name);
  names.push_back(longElement);
  for (const std::string& name : names) {
    gErrors.clear();
    std::string archive = folder.Path("crafted.qsgz");
    // The first member is in order, so the document must be restored and the call succeed while
    // the second member alone counts as failed.
    Write(archive, CraftMember("Books.bin", "the document", 3) + CraftMember(name, "payload", 3));
    std::string destination = restore + "/Books";
    RestoreReport report;
    EXPECT_EQ(UnpackZipFile(archive, destination, 0, 0, false, &report), noErr) << name;
    EXPECT_TRUE(Read(restore + "/Books") == "the document") << name;
    EXPECT_EQ(report.membersFailed, 1) << name;
    EXPECT_TRUE(ToldOfLostPlugIns()) << name;
    EXPECT_EQ(Tree(outside), (std::map<std::string, std::string>{{"victim", "untouched"}})) << name;
    auto all = Tree(root);
    // The whole box is searched, not just the restore folder, since ":..:x" would put its file one
    // level above it.
    for (const auto& [path, bytes] : all) EXPECT_NE(bytes, "payload") << name << " wrote " << path;
    // The link must still be a link: the restore may neither write through it nor put a file in
    // its place.
    EXPECT_TRUE(fs::is_symlink(restore + "/sub/victim"));
  }
  // A member named like a link in a folder: restoring into a folder refuses it too.
  Write(folder.Path("crafted.qsgz"), CraftMember(":link", "payload", 3) + CraftMember(":sub:victim", "payload", 3));
  RestoreReport report;
  EXPECT_EQ(RestoreArchiveIntoFolder(folder.Path("crafted.qsgz"), restore, &report), noErr);
  EXPECT_EQ(report.membersFailed, 1);
  EXPECT_EQ(Read(outside + "/victim"), "untouched");
}

TEST_F(Backups, DamageNeverHalfWritesOrCrashes) {
  // Kept short because each byte and each cut of the archive costs a full restore.
  std::string docBytes = "a small document " + Pseudorandom(200, 1);
  std::string plugBytes = "a plug-in";
  std::string doc = MakeTyped("src/Books.quillstack", docBytes, "QSD8", "QS2M", 1'600'000'000);
  std::string plug = MakeTyped("src/Quillstack Custom Plug-Ins/Reports/r.crep", plugBytes, "CREP", "QS2M", 1'600'000'000);
  std::string first = Read(ArchiveOf(doc));
  std::string second = Read(ArchiveOf(plug, ":Quillstack Custom Plug-Ins:Reports:r.crep"));
  const std::string archive = first + second;
  const std::map<std::string, std::string> whole = {{"Books", docBytes}, {"Quillstack Custom Plug-Ins/Reports/r.crep", plugBytes}};
  const std::string box = folder.MakeFolder("damage");
  const std::string out = box + "/out";
  const std::string damaged = box + "/damaged.qsgz";
  std::set<int> codes;

  // Restores one altered archive into an emptied folder and returns the error. Whatever the
  // result, a file under a known name must have its full content, no temporary file may stay, and
  // a failure after the document must have been reported.
  auto attempt = [&](const std::string& bytes, const std::string& what) {
    fs::remove_all(out);
    fs::create_directory(out);
    Write(damaged, bytes);
    gErrors.clear();
    std::string destination = out + "/Books";
    RestoreReport report;
    OSErr error = UnpackZipFile(damaged, destination, 0, 0, false, &report);
    codes.insert(error);
    for (const auto& [path, content] : Tree(out)) {
      auto it = whole.find(path);
      // A file restored is whole; a member whose name the damage changed is still inside.
      if (it != whole.end()) {
        EXPECT_EQ(content, it->second) << what << " " << path;
      }
      EXPECT_FALSE(path.find(".qs-restore-") != std::string::npos) << what << " left " << path;
    }
    // Beside the restored files the box holds only damaged.qsgz, hence the one more.
    EXPECT_EQ(Tree(box).size(), Tree(out).size() + 1) << what;  // nothing beside the folder
    if (error == noErr && report.laterError != noErr) {
      EXPECT_TRUE(ToldOfLostPlugIns()) << what;
    }
    return error;
  };
  for (size_t i = 0; i < archive.size(); ++i) {
    std::string bytes = archive;
    // Turning every bit over makes sure that the byte really changes.
    bytes[i] = char(bytes[i] ^ 0xFF);
    OSErr error = attempt(bytes, "flip " + std::to_string(i));
    size_t nameEnd = first.find('\0', 10);
    // The first four bytes are identification, method and flags, and any change there is refused.
    // Changes from the date to the end of the name have no fixed result here, since the member may
    // still be restorable.
    if (i < 4) {
      EXPECT_EQ(error, kBadMemberHeaderErr) << i;
    } else if (i >= first.size() - 8 && i < first.size() - 4) {
      // The CRC stands eight to five bytes from the end. Nothing is asked of the last four, the
      // length, because older archives keep another number there.
      EXPECT_EQ(error, kMemberCRCErr) << i;
    } else if (i > nameEnd && i < first.size() - 8) {
      // Damaged data may break the deflate stream itself or still inflate to wrong bytes, and then
      // the CRC alone finds it.
      EXPECT_TRUE(error == kMemberCRCErr || error == Z_DATA_ERROR) << i << " gave " << error;
    }
  }
  // No fixed error is expected for a cut, as one that falls exactly after the first member leaves
  // a whole archive. The checks inside attempt are what counts.
  for (size_t cut = 0; cut < archive.size(); ++cut) attempt(archive.substr(0, cut), "cut " + std::to_string(cut));
  std::string seen;
  for (int code : codes) seen += std::to_string(code) + " ";
  // All three errors must have come up, or the loop might have been refusing everything for one
  // and the same reason.
  EXPECT_TRUE(codes.count(kBadMemberHeaderErr) && codes.count(kMemberCRCErr) && codes.count(Z_DATA_ERROR)) << seen;

  // A corrupt second member: the document is kept, the user told.
  std::string bytes = archive;
  // The second member's name starts ten bytes into it. Five past the null that ends the name is
  // the fifth byte of its compressed data.
  size_t inData = archive.find('\0', first.size() + 10) + 5;
  bytes[inData] = char(bytes[inData] ^ 0xFF);
  EXPECT_EQ(attempt(bytes, "second member"), noErr);
  EXPECT_EQ(Read(out + "/Books"), docBytes);
  EXPECT_FALSE(fs::exists(out + "/Quillstack Custom Plug-Ins/Reports/r.crep"));
  EXPECT_TRUE(ToldOfLostPlugIns());
}

TEST_F(Backups, AFailedBackupLeavesTheEarlierArchiveWhole) {
  // These bytes hardly compress, so the archive is sure to pass the limit of 50,000 set below.
  std::string source = MakeTyped("Books.quillstack", Pseudorandom(200'000, 9), "QSD8", "QS2M", 1'600'000'000);
  std::string archive = folder.Path("Backup.qsgz");
  Write(archive, "the earlier archive");
  CFileSpec destination;
  destination.Specify(archive.c_str());
  struct sigaction ignore {};
  struct sigaction before {};
  // Passing the file size limit raises SIGXFSZ, which by default ends the process. Ignored, it
  // lets the write fail with an error that the backup must handle.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &before);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  rlimit small = limit;
  // Only the soft limit is lowered, so the process may raise it again without special rights.
  small.rlim_cur = 50'000;
  setrlimit(RLIMIT_FSIZE, &small);
  bool made = MakeZipBackup(&destination, nullptr, true, false, nullptr, nullptr, false, source);
  // The limit and the signal go back before any check, as a failure report may need to write to a
  // file itself.
  setrlimit(RLIMIT_FSIZE, &limit);
  sigaction(SIGXFSZ, &before, nullptr);
  EXPECT_FALSE(made);
  EXPECT_EQ(Read(archive), "the earlier archive");
  // The source and the earlier archive, and nothing else.
  EXPECT_EQ(Tree(folder.Root()).size(), 2u);  // no temporary file left beside it
  // With room, it is replaced.
  EXPECT_TRUE(MakeZipBackup(&destination, nullptr, true, false, nullptr, nullptr, false, source));
  EXPECT_EQ(ParseArchive(Read(archive)).size(), 1u);
}

TEST_F(Backups, AFileThatLooksLikeABackupIsOfferedForRestore) {
  // Without the program's reading of a file's head (which an earlier test in the process
  // may have installed), only the open finds that the file looks like an archive.
  gContentTypeHooks = {};
  const std::string document = folder.Path("Books.quillstack");
  ASSERT_EQ(MakeDocument(document), noErr);
  std::string saved = Read(document);
  CFileSpec destination;
  destination.Specify(folder.Path("Books.qsgz").c_str());
  ASSERT_TRUE(MakeZipBackup(&destination, nullptr, true, false, nullptr, nullptr, false, document));
  // Writing the bytes alone loses the type, and ".dat" tells nothing of an archive.
  Write(folder.Path("renamed.dat"), Read(folder.Path("Books.qsgz")));  // no type of its own
  auto& alerts = platform::HeadlessAlerts::Instance();
  alerts.QueueAnswer(2);  // "No"
  // Declining leaves the file what it seemed to be at first, not a document, and the open reports
  // that.
  EXPECT_EQ(OpenDocumentFile(folder.Path("renamed.dat")), kNotADocumentErr);
  ASSERT_FALSE(alerts.Shown().empty());
  EXPECT_EQ(alerts.Shown().back().messageText, "Try interpreting file as a backup file?");

  const std::string restored = folder.MakeFolder("restored");
  platform::HeadlessPanels::Instance().QueueSave(restored, "Books.quillstack");
  // No alert answer is queued this time and the restore goes ahead; only the panel needs its
  // folder.
  ASSERT_EQ(OpenDocumentFile(folder.Path("renamed.dat")), noErr);
  EXPECT_EQ(Read(restored + "/Books.quillstack"), saved);
  EXPECT_TRUE(DocumentIsOpenHere());
}

TEST_F(Backups, ClosingOffersABackupWhenOneIsDue) {
  const std::string document = folder.Path("Books.quillstack");
  ASSERT_EQ(MakeDocument(document), noErr);
  ASSERT_EQ(OpenDocumentFile(document), noErr);
  gGlobals.app.backupAuto = true;
  gGlobals.app.backupPeriodicity = 7;
  // Queued before the close, which puts the panel up while it runs.
  platform::HeadlessPanels::Instance().QueueSave(folder.Root(), "At close.qsgz");
  ASSERT_EQ(CloseOpenDocument(), noErr);
  bool asked = false;
  for (const auto& alert : platform::HeadlessAlerts::Instance().Shown())
    asked |= alert.messageText == "Make a backup of this document now?";
  EXPECT_TRUE(asked);
  ASSERT_TRUE(fs::exists(folder.Path("At close.qsgz")));
  // The date is read from the reopened file, so the backup at closing must have stored it before
  // the document was gone.
  ASSERT_EQ(OpenDocumentFile(document), noErr);
  EXPECT_NE(gGlobals.Long(1, 36), 0);  // the backup's date went in with the close
}

TEST_F(Backups, ThePanelOffersThePlugInsOnlyWhenTheFolderExists) {
  const std::string document = folder.Path("Books.quillstack");
  ASSERT_EQ(MakeDocument(document), noErr);
  ASSERT_EQ(OpenDocumentFile(document), noErr);
  auto& panels = platform::HeadlessPanels::Instance();
  panels.QueueSave(folder.Root(), "Without.qsgz");
  // With no destination given, the backup asks for one through the panel. The other tests pass a
  // file and see no panel.
  ASSERT_TRUE(MakeZipBackup(nullptr, nullptr, true, true, nullptr, nullptr, true, std::string()));
  EXPECT_EQ(panels.Shown().back().asShown.message, "Please name the file and choose a format");
  EXPECT_LE(panels.Shown().back().asShown.typeMenu.size(), 1u);

  // Made while the document is open: the folder is looked for at each backup, not once at opening.
  folder.MakeFile("Quillstack Custom Plug-Ins/Reports/Sales.crep", "report");
  struct Case {
    int choice;
    size_t members;
  } cases[] = {{0, 2}, {1, 1}};  // the kind with plug-ins first, as they were asked for
  for (const Case& c : cases) {
    // Both rounds use the same file name, so the second archive replaces the first and the count
    // belongs to the latest choice.
    panels.QueueSave(folder.Root(), "Choice.qsgz", c.choice);
    ASSERT_TRUE(MakeZipBackup(nullptr, nullptr, true, true, nullptr, nullptr, true, std::string()));
    const auto& menu = panels.Shown().back().asShown.typeMenu;
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0], "Accounts Backup with Custom Plugins");
    EXPECT_EQ(ParseArchive(Read(folder.Path("Choice.qsgz"))).size(), c.members) << c.choice;
  }
  // A cancelled panel counts as no backup made.
  panels.QueueCancel();
  EXPECT_FALSE(MakeZipBackup(nullptr, nullptr, true, true, nullptr, nullptr, true, std::string()));
}

TEST(BackupFormat, RestoredSizesAreRefusedAboveTheRoomOrTheCap) {
  struct statvfs volume {};
  ASSERT_EQ(statvfs(fs::temp_directory_path().c_str(), &volume), 0);
  // The blocks open to an ordinary user times the fragment size, which is the unit statvfs counts
  // them in.
  const uint64_t free = uint64_t(volume.f_bavail) * volume.f_frsize;
  // The cap is tested before the room, so a size over both gives fsDataTooBigErr; the third row
  // allows for a disk with more free space than the cap. UINT64_MAX as room leaves the cap alone
  // to decide. The 5 GiB row shows that a size beyond 32 bits is accepted.
  struct Case {
    uint64_t size;
    uint64_t available;
    OSErr expected;
  } cases[] = {
      {0, free, noErr},
      {std::min(free, kMaxRestoredFile), free, noErr},
      {free + 1, free, free + 1 > kMaxRestoredFile ? fsDataTooBigErr : dskFulErr},
      {kMaxRestoredFile, UINT64_MAX, noErr},
      {kMaxRestoredFile + 1, UINT64_MAX, fsDataTooBigErr},
      {uint64_t(5) << 30, UINT64_MAX, noErr},
      {1, 0, dskFulErr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RestoredSizeRefusal(c.size, c.available), c.expected) << c.size << " in " << c.available;
}

// The content of a member as MacBinary whose header claims a data fork of `claimed` bytes.
std::string ClaimingContent(const std::string& path, uint32_t claimed, const std::string& data) {
  uint8_t header[128];
  EXPECT_TRUE(ConstructMacBinaryHeader(path, header, nullptr, nullptr));
  // Writes the claimed length high byte first into offsets 83 to 86, where the header keeps the
  // data fork's length.
  for (int i = 0; i < 4; ++i) header[83 + i] = uint8_t(claimed >> (24 - 8 * i));
  // The CRC is made to fit the altered header, so the header passes for a genuine one and the
  // claimed length is what gets judged.
  uint16_t crc = MacBinaryCRC16(header, 124);
  header[124] = uint8_t(crc >> 8);
  header[125] = uint8_t(crc);
  std::string content(reinterpret_cast<char*>(header), 128);
  // The outer remainder turns 128 into 0: 12 bytes get 116 of padding, while data that fills its
  // last block gets none.
  return content + data + std::string((128 - data.size() % 128) % 128, '\0');
}

// Archives made to harm: what is restored is never executable, and an archive that does
// not match its layout or holds a member too large to write is refused before anything is
// written, the document it would have replaced untouched.
TEST_F(Backups, HostileArchivesAreDefusedOrRefusedWhole) {
  std::string program = MakeTyped("src/tool.exe", "#!program", "APPL", "QS2M", 1'600'000'000);
  std::string plug = MakeTyped("src/r.crep", "a plug-in", "CREP", "QS2M", 1'600'000'000);
  std::string doc = MakeTyped("src/Books.quillstack", "the document", "QSD8", "QS2M", 1'600'000'000);
  const std::string docMember = Read(ArchiveOf(doc));
  const std::string plugMember = Read(ArchiveOf(plug, ":Quillstack Custom Plug-Ins:r.crep"));
  // 80 MiB of zeros shrink to a small member, so the archive's own size gives no hint of what it
  // would write.
  const std::string zeros(80 << 20, '\0');
  // Lies below both the 80 MiB stream and the claimed 4 GiB, so the refusal for lack of room does
  // not depend on the disk of the machine.
  constexpr rlim_t kFileLimit = 64 << 20;
  struct Case {
    const char* what;
    std::string archive;
    bool lowerFileLimit;
    OSErr expected;
    std::map<std::string, std::string> after;  // the restore folder afterwards
  } cases[] = {
      {"an application member", docMember + Read(ArchiveOf(program, ":Quillstack Custom Plug-Ins:tool.exe")), false,
       noErr, {{"Books", "the document"}, {"Quillstack Custom Plug-Ins/tool.exe", "#!program"}}},
      {"two plain members", CraftMember("Books", "first,", 3) + CraftMember("Books", "second", 3), false,
       kBadMemberHeaderErr, {{"Books", "the earlier document"}}},
      {"two gzip members", CraftMember("part", "first,", 3, "\x1f\x8b") + CraftMember("part", "second", 3, "\x1f\x8b"),
       false, kBadMemberHeaderErr, {{"Books", "the earlier document"}}},
      {"a second document after a plug-in", docMember + plugMember + docMember, false, kBadMemberHeaderErr,
       {{"Books", "the earlier document"}}},
      {"a header claiming 4 GiB", CraftMember("Books.bin", ClaimingContent(doc, 0xFFFFFF00u, "the document")), true,
       dskFulErr, {{"Books", "the earlier document"}}},
      {"a plug-in claiming 4 GiB",
       docMember + CraftMember(":Quillstack Custom Plug-Ins:big.crep", ClaimingContent(plug, 0xFFFFFF00u, "x")), true,
       dskFulErr, {{"Books", "the earlier document"}}},
      {"a stream larger than the room", CraftMember("Books", zeros, 3), true, dskFulErr,
       {{"Books", "the earlier document"}}},
      {"a header claiming more than it holds", CraftMember("Books.bin", ClaimingContent(doc, 1000, "the document")),
       false, kBadMemberHeaderErr, {{"Books", "the earlier document"}}},
  };
  for (const Case& c : cases) {
    const std::string out = folder.MakeFolder(std::string("hostile/") + c.what);
    // Stands where the restore will write. After a refusal it must still be there unchanged, which
    // shows that nothing was replaced before the archive had been checked.
    Write(out + "/Books", "the earlier document");
    const std::string archive = folder.Path(std::string(c.what) + ".qsgz");
    Write(archive, c.archive);
    std::string destination = out + "/Books";
    rlimit before {};
    getrlimit(RLIMIT_FSIZE, &before);
    if (c.lowerFileLimit) {
      rlimit lowered{kFileLimit, before.rlim_max};
      // Unlike the test of the failed backup, this one does not ignore SIGXFSZ, whose default is
      // to end the process. A size over the limit therefore has to be refused before it is
      // written.
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    // With no mask the permissions seen below are those the restore chose; the usual mask would
    // hide a file made writable by others.
    mode_t mask = umask(0);
    OSErr error = UnpackZipFile(archive, destination, 0, 0, false);
    umask(mask);
    // Put back before the checks and before the next case, which reads the limit anew.
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(error, c.expected) << c.what;
    EXPECT_EQ(Tree(out), c.after) << c.what;
    for (const auto& [path, bytes] : Tree(out)) {
      struct stat st {};
      ASSERT_EQ(stat((out + "/" + path).c_str(), &st), 0);
      // No execute bit for anyone, even on the member whose type says it is an application.
      EXPECT_EQ(st.st_mode & 0111, 0u) << c.what << ": " << path << " is executable";
      EXPECT_EQ(st.st_mode & S_IWOTH, 0u) << c.what << ": " << path << " is writable by others";
    }
  }
}

}  // namespace

namespace {

// A backup or a restore pointed at the open document never takes its place; a backup restored
// elsewhere while it stays open is at hand in Open Recent.
TEST_F(Backups, NeitherABackupNorARestoreReplacesTheOpenDocument) {
  const std::string document = folder.Path("Books.quillstack");
  ASSERT_EQ(MakeDocument(document), noErr);
  ASSERT_EQ(OpenDocumentFile(document), noErr);
  const std::string saved = Read(document);

  CFileSpec over;
  over.Specify(document.c_str());
  // The destination is the open document itself. The backup must refuse and say so, not write its
  // archive over the file in use.
  EXPECT_FALSE(MakeZipBackup(&over, nullptr, true, false, nullptr, nullptr, false, std::string()));
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown().back().messageText, "\"Books.quillstack\" is open here");
  EXPECT_EQ(Read(document), saved);

  const std::string archive = folder.Path("Books backup.qsgz");
  CFileSpec destination;
  destination.Specify(archive.c_str());
  ASSERT_TRUE(MakeZipBackup(&destination, nullptr, true, false, nullptr, nullptr, false, std::string()));
  // The panel answers with the open document's own folder and name, so the restore is aimed
  // straight at it.
  platform::HeadlessPanels::Instance().QueueSave(std::filesystem::path(document).parent_path().string(), "Books.quillstack");
  EXPECT_EQ(UnzipBackup(archive, nullptr, {}), kDocumentInUseErr);
  EXPECT_EQ(Read(document), saved);
  EXPECT_TRUE(DocumentIsOpenHere());

  // Emptied first, so the entry found at the front below can only come from this restore.
  ClearRecentDocumentsList();
  const std::string restored = folder.MakeFolder("restored");
  platform::HeadlessPanels::Instance().QueueSave(restored, "Old Books.quillstack");
  ASSERT_EQ(UnzipBackup(archive, nullptr, {}), noErr);
  EXPECT_EQ(Read(restored + "/Old Books.quillstack"), saved);
  // The restored copy is not opened in place of the document, which stays the open one.
  EXPECT_TRUE(IsTheOpenDocument(document));
  std::vector<RecentEntry> recent = GetRecentEntries(false);
  ASSERT_FALSE(recent.empty());
  EXPECT_EQ(recent.front().path, restored + "/Old Books.quillstack");
  // The list outlives the test, while the file it names lies in a folder made for this test.
  ClearRecentDocumentsList();
}

}  // namespace
