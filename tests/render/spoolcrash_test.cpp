// Crashes while spooled output replaces files: a program killed while it saves a spool as
// PDF over an earlier PDF leaves that file as it was, and one killed at any step of storing
// a thumbnail leaves a form document that opens with its thumbnail and preview both old or
// both new.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/files/filespec.h"
#include "foundation/files/xdatafile.h"
#include "platform/memory.h"
#include "render/devices_support.h"
#include "render/formdocument_support.h"
#include "support/tempfolder.h"

extern char** environ;

namespace spoolcrash_test {

using qs_test::PDFReader;
using qs_test::ReadWholeFile;

constexpr int kKilled = 1000;

// The helper's exit status, or kKilled when it ended itself with SIGKILL.
int RunHelper(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), QS_SPOOLCRASH_HELPER);
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, QS_SPOOLCRASH_HELPER, nullptr, nullptr, argv.data(), environ) != 0)
    return -1;
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGKILL ? kKilled : -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

TEST(SpoolCrash, KilledWhileSavingAsPDFTheEarlierFileStays) {
  qs_test::TempFolder folder("spoolpdfcrash");
  const std::string earlier = "%PDF-1.4 the user's earlier statement";
  std::string path = folder.MakeFile("Statement.pdf", earlier);
  for (const char* point : {"bytes:4000", "bytes:60000"}) {
    SCOPED_TRACE(point);
    EXPECT_EQ(RunHelper({"pdf", path, "400", point}), kKilled);
    EXPECT_EQ(ReadWholeFile(path), earlier);
  }
  EXPECT_EQ(RunHelper({"pdf", path, "400", "none"}), 0);
  PDFReader pdf(path);
  EXPECT_EQ(pdf.Pages(), 400);
}

// ---- thumbnails ----

const std::string kOldThumbnail = "old thumbnail";
const std::string kOldPreview = "old preview";

struct Stored {
  bool opened = false;
  std::string thumbnail, preview, form;
};

Stored ReadFormDocument(const std::string& path) {
  Stored stored;
  OSErr error = noErr;
  CXDataFile* document = qs_test::OpenFormDocument(path, &error);
  stored.opened = error == noErr;
  if (stored.opened) {
    stored.thumbnail = qs_test::FormObjectBytes(document, MakeFourCC("GRAF"), -1);
    stored.preview = qs_test::FormObjectBytes(document, MakeFourCC("QLOK"), 1);
    stored.form = qs_test::FormObjectBytes(document, MakeFourCC("FORM"), 128);
  }
  document->Dispose();
  return stored;
}

TEST(SpoolCrash, KilledWhileStoringAThumbnailTheFormHoldsBothOldOrBothNew) {
  qs_test::TempFolder folder("thumbnailcrash");
  std::string path = folder.Path("Invoice.invc");
  for (const char* point :
       {"chunk:1", "beforeflush:1", "afterflush:1", "beforerename:1", "afterrename:1", "none"}) {
    SCOPED_TRACE(point);
    ASSERT_TRUE(qs_test::MakeFormDocument(path, {{MakeFourCC("FORM"), 128, "form"},
                                                 {MakeFourCC("GRAF"), -1, kOldThumbnail},
                                                 {MakeFourCC("QLOK"), 1, kOldPreview}}));
    int status = RunHelper({"thumbnail", path, point});
    EXPECT_TRUE(status == kKilled || status == 0) << status;
    Stored stored = ReadFormDocument(path);
    ASSERT_TRUE(stored.opened);
    EXPECT_EQ(stored.form, "form");
    bool oldThumbnail = stored.thumbnail == kOldThumbnail,
         oldPreview = stored.preview == kOldPreview;
    EXPECT_EQ(oldThumbnail, oldPreview);
    if (!oldThumbnail) {
      EXPECT_EQ(stored.thumbnail.substr(1, 3), "PNG");
      EXPECT_EQ(stored.preview.substr(0, 4), "%PDF");
    }
    if (std::string(point) == "none") EXPECT_FALSE(oldThumbnail);
    if (std::string(point) == "chunk:1") EXPECT_TRUE(oldThumbnail);
  }
}

}  // namespace spoolcrash_test
