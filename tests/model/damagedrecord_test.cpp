// A record in a block that goes bad while its document is open: the read reports the
// failure to whoever asked, the user is told once, and nothing writes the zeros the failed
// read left in the image back over the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "database/blockfile.h"
#include "document_fixture.h"
#include "model/ledgers/accounts.h"
#include "model/records/record.h"
#include "platform/alert.h"
#include "platform/files.h"
#include "support/pstr.h"

namespace {

using qs_test::P;

class DamagedRecord : public qs_test::DocumentFixture {
 protected:
  std::string Bytes() const {
    std::ifstream in(folder.Path("Books.qsd"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void Put(const std::string& bytes) const {
    std::fstream out(folder.Path("Books.qsd"), std::ios::binary | std::ios::in | std::ios::out);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  size_t DamageAlerts() const {
    const auto& shown = platform::HeadlessAlerts::Instance().Shown();
    return size_t(std::count_if(shown.begin(), shown.end(), [](const platform::AlertSpec& alert) {
      return alert.messageText == "Unrecoverable file system error" &&
             alert.informativeText.find("CRC check failed on page") != std::string::npos;
    }));
  }
};

TEST_F(DamagedRecord, ReadFailsToTheCallerAlertsOnceAndIsNeverWrittenBack) {
  for (const char* code : {"1-1000", "1-2000", "1-3000"}) {
    auto* account = new CAccount;
    account->IRecord(CSelection::New(kAccountFile, ""));
    account->New();
    account->WCode(P(code));
    account->WDescription(P(std::string("Account ") + code));
    account->Write();
    account->Dispose();
  }
  AddRecord(kDepartmentFile, BlankImage(kDepartmentFile));  // in a block of its own table
  Reopen();
  platform::HeadlessAlerts::Instance().Reset();

  // The block holding the second account goes bad on disk after it has left the cache.
  std::string before = Bytes();
  size_t at = before.find("Account 1-2000");
  ASSERT_NE(at, std::string::npos);
  std::string damaged = before;
  damaged[at + 8] ^= 0x40;
  Put(damaged);
  fs->BlockFile()->CacheForget();

  auto* account = new CAccount;
  account->IRecord(CSelection::New(kAccountFile, ""));
  CSelection* selection = account->Selection();
  selection->AllRecords();
  selection->SortByKey(selection->KeyNumber(CAccount::kCode), kAscending);
  selection->SeekToIndex(1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    account->Read();
    EXPECT_EQ(account->ReadError(), kBlockCheckErr);
    EXPECT_EQ(selection->LastReadError(), kBlockCheckErr);
  }
  EXPECT_FALSE(account->ReadAtIndex(1));
  EXPECT_EQ(DamageAlerts(), 1u);

  // The zeros read are not written back, neither plainly nor as a privileged update.
  account->WDescription(P("Overwritten"));
  account->Write();
  account->ReadForPrivilegedUpdate();
  account->WritePrivileged();
  std::vector<unsigned char> zeros(size_t(selection->BufferSize()));
  selection->ZeroBuffer(zeros.data());
  EXPECT_NE(selection->WriteRecord(zeros.data()), noErr);
  account->Dispose();
  // The document now stays read-only: the save is refused and nothing reaches the file.
  EXPECT_TRUE(fs->IsReadOnly());
  EXPECT_EQ(fs->VClose(), wrPermErr);
  std::string after = Bytes();
  size_t block = fs->BlockFile()->BlockSize();
  size_t start = at - at % block;
  EXPECT_EQ(after.substr(start, block), damaged.substr(start, block));
  EXPECT_EQ(after.find("Overwritten"), std::string::npos);

  // A record in a sound block still reads, and the alert is not shown again.
  CRecord* other = MakeNativeRecord(kDepartmentFile);
  other->IRecord(CSelection::New(kDepartmentFile, ""));
  other->Selection()->AllRecords();
  other->Selection()->FirstRecord();
  other->Read();
  EXPECT_EQ(other->ReadError(), noErr);
  other->Dispose();
  EXPECT_EQ(DamageAlerts(), 1u);
}

}  // namespace
