// The program's recogniser of file heads: a document's super block in either byte order and
// a backup archive's first member are known; a head that only resembles one, a short or
// empty file and a folder are not, and then the name's extension answers as before.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/document/backup.h"
#include "app/document/document.h"
#include "foundation/files/contenttype.h"
#include "foundation/files/filespec.h"
#include "foundation/files/xdatafile.h"
#include "support/tempfolder.h"

namespace {

// A super block's first 16 bytes as the program writes them (version 2, 8192-byte blocks),
// and the same in the legacy byte order.
const std::string kSuperLE("\xC0\xAB\0\0\0\0\0\0\x97\x1C\x08\x85\x02\x01\0\x40", 16);
const std::string kSuperBE("\xAB\xC0\0\0\0\0\0\0\x85\x08\x1C\x97\x02\x01\0\x40", 16);

std::string With(std::string head, size_t at, char byte) {
  head[at] = byte;
  return head;
}

TEST(FileHeads, DocumentsAndBackupsAreKnownByTheirFirstBytes) {
  qs_test::TempFolder folder{"heads"};
  ASSERT_TRUE(folder.Made());
  gContentTypeHooks.typeOfHead = TypeOfFileHead;
  const OSType text = MakeFourCC("TEXT");
  struct Case {
    const char* what;
    std::string content;
    OSType type;  // what the file named "x.txt" is taken for
  };
  const Case cases[] = {
      {"document", kSuperLE + std::string(8192, '\0'), gFileType},
      {"legacy byte order", kSuperBE + std::string(100, '\0'), gFileType},
      {"just the head", kSuperLE.substr(0, 14), gFileType},
      {"a later version", With(kSuperLE, 12, 7), gFileType},  // the open says why it refuses it
      {"short of the block-size code", kSuperLE.substr(0, 13), text},
      {"block header not a super block's", With(kSuperLE, 4, 1), text},
      {"no version", With(kSuperLE, 12, 0), text},
      {"unknown block size", With(kSuperLE, 13, 4), text},
      {"another block kind", With(kSuperLE, 0, '\xC1'), text},
      {"archive", std::string("RD\x08\0rest of the member", 20), kBackupType},
      {"older archive", std::string("R8\x08\0rest", 8), kBackupType},
      {"gzip member", std::string("\x1F\x8B\x08\0\0\0", 6), kBackupType},
      {"archive not deflated", std::string("RD\x00\0rest", 8), text},
      {"short", "RD", text},
      {"empty", "", text},
      {"letter", "Dear Sir, please find enclosed", text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = folder.Path("x.txt");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
    CFileSpec spec;
    spec.Specify(path.c_str());
    EXPECT_EQ(spec.GetFileType(), c.type);
    EXPECT_EQ(TypeFromContent(path), c.type == text ? 0 : c.type);
    // The open's own test agrees on archives.
    EXPECT_EQ(LooksLikeBackupArchive(path), c.type == kBackupType);
  }
  EXPECT_EQ(TypeFromContent(folder.MakeFolder("folder.quillstack")), 0u);
  gContentTypeHooks = {};
}

}  // namespace
