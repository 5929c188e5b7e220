// A program writing print options (with their page format) or a page-format record into a
// settings blob file is killed at each step of the file's replacement: the file is then
// whole, byte for byte its old self or its new one, and its records read all old or all new.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "foundation/files/filespec.h"
#include "foundation/files/xdatafile.h"
#include "foundation/text/pstring.h"
#include "lists/reports/device/pageformatrec.h"
#include "lists/reports/device/printoptions.h"
#include "lists/reports/reportdocs_fixture.h"
#include "platform/printing.h"
#include "support/tempfolder.h"

// POSIX has the program declare environ itself. RunCrash passes it on so that the helper runs with
// this process's environment.
extern char** environ;

namespace qs_test {
namespace pagerecords_crash_test {

constexpr OSType kKind = MakeFourCC("QSPF");

// True when the child ended the way the point asks for. "none" must exit with 0, and every other
// point must end in SIGKILL. A helper that runs past its kill point and exits normally therefore
// counts as a failed run.
bool RunCrash(const std::string& path, const std::string& what, const std::string& point) {
  const char* argv[] = {QS_PRINTOPTIONSCRASH_HELPER, path.c_str(), what.c_str(), point.c_str(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, QS_PRINTOPTIONSCRASH_HELPER, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return false;
  int status = 0;
  // Waiting here keeps the caller from reading the file while the child is still writing it.
  waitpid(child, &status, 0);
  if (point == "none") return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// What the file's records say: the options' destination and message, and each record's
// orientation and left margin.
std::string Records(const std::string& path) {
  CFileSpec spec;
  spec.Specify(path.c_str());
  auto* file = new CXDataFile;
  file->IDataFile();
  file->Specify(&spec);
  CPrintOptions options;
  // The "options" run changes record 204 and the "format" run changes 205, so both are read each
  // time. That shows the untouched one as well.
  options.Read(file, 204);
  OpaquePMPageFormat* format = nullptr;
  LongRect margins{};
  GetPREC(205, file, &format, &margins);
  std::string said = std::to_string(options.destination) + " " + PToStd(options.message) + " " +
                     (options.pageFormat && options.pageFormat->landscape ? "landscape" : "portrait") + " " +
                     std::to_string(options.margins.left) + " / " +
                     (format && format->landscape ? "landscape" : "portrait") + " " + std::to_string(margins.left);
  ReleasePREC(format);
  file->Dispose();
  return said;
}

TEST(PageRecordsCrash, AKilledWriteLeavesTheSettingsFileWholeOldOrNew) {
  TempFolder folder{"printoptionscrash"};
  ASSERT_TRUE(folder.Made());
  // Written anew for every run: a copy would not carry the file's type.
  auto makePristine = [](const std::string& path) {
    platform::PageFormat portrait;
    // The length 7 is passed because the literal holds zero bytes, and a plain C string would end
    // at the first one.
    std::string options = BigEndianShort(2) + std::string("\0\0\0\0\x01\x01\x01", 7) + PString("old subject");
    for (int16_t v : {0, 0x1000, 0x2000, 0x3000, 1}) options += BigEndianShort(v);
    const std::string margins = BigEndianShort(10) + BigEndianShort(10) + BigEndianShort(10) + BigEndianShort(10);
    // The 200,000-byte text makes up nearly all of the file, so a partly replaced file would
    // differ in far more than the small records.
    std::vector<TestBlob> blobs = {{MakeFourCC("POpt"), 204, options}, {MakeFourCC("TEXT"), 1, std::string(200000, 't')}};
    for (int16_t n : {204, 205}) {
      blobs.push_back({MakeFourCC("MPPa"), n, FlattenPageFormat(portrait)});
      blobs.push_back({MakeFourCC("MARG"), n, margins});
      blobs.push_back({MakeFourCC("Land"), n, BigEndianShort(0)});
    }
    std::filesystem::remove(path);
    return WriteReportDocument(path, kKind, blobs);
  };
  const std::string pristine = folder.Path("pristine.settings");
  ASSERT_TRUE(makePristine(pristine));
  // Later runs compare with these bytes, so makePristine must write the same file every time it is
  // called.
  const std::string old = ReadWholeFile(pristine);
  const std::string oldRecords = Records(pristine);
  EXPECT_EQ(oldRecords, "2 old subject portrait 10 / portrait 10");

  for (const char* what : {"options", "format"}) {
    SCOPED_TRACE(what);
    const std::string done = folder.Path(std::string(what) + ".done");
    ASSERT_TRUE(makePristine(done));
    // The uninterrupted run supplies the new bytes and the new records that the killed runs are
    // measured against.
    ASSERT_TRUE(RunCrash(done, what, "none"));
    const std::string written = ReadWholeFile(done);
    const std::string newRecords = Records(done);
    // If old and new were equal, the comparisons below could not tell a finished replacement from
    // one that never happened.
    ASSERT_TRUE(written != old);
    EXPECT_EQ(newRecords, std::string(what) == "options" ? "11 new subject landscape 30 / portrait 10"
                                                         : "2 old subject portrait 10 / landscape 30");
    // The rename is the switch. A kill at any of the four earlier steps must leave the old file,
    // and only "afterrename" may show the new one.
    for (const char* step : {"chunk", "beforeflush", "afterflush", "beforerename", "afterrename"}) {
      const std::string point = std::string(step) + ":1";
      SCOPED_TRACE(point);
      const std::string run = folder.Path("run.settings");
      ASSERT_TRUE(makePristine(run));
      ASSERT_TRUE(RunCrash(run, what, point));
      const std::string now = ReadWholeFile(run);
      EXPECT_TRUE(now == (std::string(step) == "afterrename" ? written : old));
      // The file must still parse as a blob list of its own type, apart from matching byte for
      // byte.
      EXPECT_FALSE(ReadBlobs(run, kKind).empty());
      EXPECT_EQ(Records(run), std::string(step) == "afterrename" ? newRecords : oldRecords);
    }
  }
}

}  // namespace pagerecords_crash_test
}  // namespace qs_test
