// A program saving through the entry window is killed at points of the save, of the
// posting after it and of storing its attachment. Reopening the document restores its
// journal: each transaction is there whole (record, lines, series, remembered values) or
// as it was, posted whole or not at all, no line without its transaction, and the
// attachment the old one or the new one, never part of either.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/files/filespec.h"
#include "foundation/files/imagefiles.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "helpers/trnsavefill.h"
#include "model/business/names.h"
#include "model/transactions/refnumbers.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "posting/oracles.h"
#include "posting/engine/posting.h"
#include "posting/receiptbook.h"
#include "transactions/list/transforms_fixture.h"
#include "transactions/list/transsettings.h"

extern char** environ;

namespace trnsavecrash_test {

using namespace qs_test;

class TrnSaveCrashTest : public TransFormsTest {
 protected:
  // Whether the child was killed or ended well; killed tells which.
  bool RunHelper(const std::string& scenario, const std::string& point, bool* killed) {
    const char* argv[] = {QS_TRNSAVECRASH_HELPER, path.c_str(), pictures.c_str(), scenario.c_str(), point.c_str(),
                          nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, QS_TRNSAVECRASH_HELPER, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return false;
    int status = 0;
    waitpid(child, &status, 0);
    const bool done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    *killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (point == "none") return done;
    return done || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }
  struct Saved {
    bool found = false, posted = false;
    int lines = 0;
    double gross = 0;
    std::string type, description;
    int32_t flags = 0;
  };
  static Saved Look(const std::string& reference) {
    Saved saved;
    const uint32_t sequence = FindByReference(reference);
    if (!sequence) return saved;
    saved.found = true;
    CSelection* selection = SelectedTransaction(sequence);
    auto* trans = new CTransaction;
    trans->IRecord(selection);
    trans->Read();
    Str255 text;
    saved.posted = trans->IsPosted();
    saved.gross = trans->RGross();
    saved.type = PToStd(trans->RType(text));
    saved.description = PToStd(trans->RDescription(text));
    saved.flags = trans->RFlags();
    trans->Dispose();
    selection->Dispose();
    CSelection* lines = CSelection::New(kDetailFile, "lines");
    auto parent = int32_t(sequence);
    lines->SearchRaw(kSearchNew, CSubFile::kParentField, kRelEqual, &parent, nullptr);
    saved.lines = int(lines->RecordsInSelection());
    lines->Dispose();
    return saved;
  }
  // The image stored for the transaction, whole; empty when there is none.
  std::string StoredImage(uint32_t sequence) {
    CFileSpec file;
    if (!FindTransactionImageFileForSeq(int32_t(sequence), &file)) return {};
    return ReadFromFileIntoString(&file);
  }

  std::string pictures = folder.Path("pictures");
};

TEST_F(TrnSaveCrashTest, AKilledSaveLeavesEachTransactionWholeOrAsItWas) {
  namespace fs = std::filesystem;
  fs::create_directory(pictures);
  BookOptions options;
  options.transactions = 6;
  options.names = 2;
  GenerateBook(options);
  AddDebtor("ACME");
  AddJournalStock();
  AddOrderDepositSetup();
  const tPeriod period = gPeriods.CurrentPeriod();
  const uint32_t old = AddTransaction("OLD1", "DI", period, "ACME", "1100", 30,
                                      {{"1100", period, 30, 0, "", "", "", 0, true}, {"4000", period, 0, 10}, {"4000", period, 0, 20}});
  ChangeTransaction(old, [](CTransaction* trans) { trans->WFlags(trans->RFlags() | fTrans_HasScan); });
  const uint32_t posted = AddTransaction("POSTED1", "DI", period, "ACME", "1100", 40,
                                         {{"1100", period, 40, 0, "", "", "", 0, true}, {"4000", period, 0, 40}});
  const uint32_t payable = AddTransaction("PAYME", "DII", period, "ACME", "1100", 50,
                                          {{"1100", period, 50, 0, "", "", "", 0, true}, {"4000", period, 0, 50}});
  for (uint32_t sequence : {posted, payable}) {
    CSelection* one = SelectedTransaction(sequence);
    ASSERT_TRUE(PostTransactions(one, 0, -1));
    one->Dispose();
  }
  Str255 analysis;
  StdToP("BEFORE", analysis);
  WriteTransText(tTransSettingId::kDefaultAnalysis, analysis);
  Str255 next;
  const unsigned char noBank[1] = {0};
  NumberService::Int_GetNextReferenceNumber(kDI, next, noBank);
  const std::string nextBefore = PToStd(next);
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  fs::copy_file(path, pristine);
  const std::string oldPicture = pictures + "/" + std::to_string(old) + ".png";

  const std::vector<std::string> common = {"none", "store:1", "record:1", "end:1", "saved:1"};
  const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
      {"new",
       {"store:2", "lines:1", "series:1", "store:4", "post-ledger:2", "post-mark:1", "post-flush:1", "post-end:1",
        "rename:1"}},
      {"existing", {"store:2", "lines:1", "store:3", "rename:1"}},
      {"posted", {}},  // the record alone is written again
      {"journal", {"store:2", "lines:1", "series:1", "store:3"}},
      // The deposit written and posted, the order not yet pointing at it; then linked.
      {"order", {"store:2", "store:4", "post-ledger:1", "post-end:1", "deposit:1", "linked:1"}},
      // The receipt written, the invoice paid, its lines written, then posted.
      {"receipt", {"receipt-payment:1", "receipt-invoice:1", "receipt-lines:1", "post-ledger:1", "post-end:1"}},
  };
  for (const auto& [scenario, own] : runs) {
    std::vector<std::string> points = common;
    points.insert(points.end(), own.begin(), own.end());
    for (const std::string& point : points) {
      SCOPED_TRACE(scenario + " " + point);
      for (const auto& entry : fs::directory_iterator(folder.Root()))
        if (entry.path().extension() == ".sess") fs::remove(entry.path());
      fs::remove_all(pictures);
      fs::create_directory(pictures);
      std::string bytes = kOldPicture;
      ASSERT_EQ(platform::WriteWholeFile(oldPicture, bytes.data(), bytes.size(), 0, 0), noErr);
      fs::copy_file(pristine, path, fs::copy_options::overwrite_existing);
      bool killed = false;
      ASSERT_TRUE(RunHelper(scenario, point, &killed));
      EXPECT_EQ(killed, point != "none");
      ASSERT_EQ(::OpenDocumentFile(path), noErr);
      gTransactionImagesFolderSpec.SpecifyExistingFolder(pictures.c_str());

      if (scenario == "new") {
        const Saved saved = Look("CRASH1");
        Str255 remembered;
        NumberService::Int_GetNextReferenceNumber(kDI, next, noBank);
        ReadTransText(tTransSettingId::kDefaultAnalysis, remembered);
        if (saved.found) {
          EXPECT_EQ(saved.lines, 6);
          EXPECT_EQ(saved.type, "DII");
          EXPECT_EQ(PToStd(next).rfind("CRASH", 0), 0u) << PToStd(next);
          EXPECT_EQ(std::stol(PToStd(next).substr(5)), 2) << PToStd(next);
          EXPECT_EQ(PToStd(remembered), "AN1");
          const std::string image = StoredImage(FindByReference("CRASH1"));
          EXPECT_TRUE(image.empty() || image == kNewPicture);
        } else {
          // The series as before the typed reference: the window's drawn number kept or
          // given back, never the typed one's successor.
          EXPECT_EQ(PToStd(next).rfind("CRASH", 0), std::string::npos) << PToStd(next) << " " << nextBefore;
          EXPECT_EQ(PToStd(remembered), "BEFORE");
        }
        if (point == "none") EXPECT_TRUE(saved.found && saved.posted && StoredImage(FindByReference("CRASH1")) == kNewPicture);
      } else if (scenario == "existing") {
        const Saved saved = Look("OLD1");
        ASSERT_TRUE(saved.found);
        EXPECT_TRUE((saved.lines == 3 && saved.gross == 30) || (saved.lines == 4 && saved.gross == 36))
            << saved.lines << " " << saved.gross;
        const std::string image = StoredImage(old);
        EXPECT_TRUE(image == kOldPicture || image == kJpegPicture);
        if (point == "none") EXPECT_TRUE(saved.lines == 4 && image == kJpegPicture);
      } else if (scenario == "posted") {
        const Saved saved = Look("POSTED1");
        ASSERT_TRUE(saved.found);
        EXPECT_TRUE(saved.posted);
        const bool changed = saved.description == "Changed after posting";
        EXPECT_EQ(changed, (saved.flags & fTrans_ChangedAfterPosting) != 0);
        if (point == "none") EXPECT_TRUE(changed);
      } else if (scenario == "order") {
        const uint32_t order = FindByReference("SCRASH1"), deposit = FindByReference("R000100");
        // The deposit never outlives its link: both there and pointing at each other, or
        // the order alone with nothing deposited, or neither.
        if (deposit) {
          ASSERT_NE(order, 0u);
          CSelection* one = SelectedTransaction(deposit);
          auto* trans = new CTransaction;
          trans->IRecord(one);
          trans->Read();
          EXPECT_TRUE(trans->IsPosted());
          EXPECT_EQ(trans->GetLong(kTransOriginatingOrderSeq), int32_t(order));
          trans->Dispose();
          one->Dispose();
        }
        if (order) {
          CSelection* one = SelectedTransaction(order);
          auto* trans = new CTransaction;
          trans->IRecord(one);
          trans->Read();
          EXPECT_DOUBLE_EQ(trans->ROrderDeposit(), deposit ? 40 : 0);
          trans->Dispose();
          one->Dispose();
        }
        if (point == "none") EXPECT_TRUE(order && deposit);
      } else if (scenario == "receipt") {
        // The receipt and the invoice it pays move together: both there, paid and posted,
        // or the invoice still owing and no receipt.
        const Saved receipt = Look("RCRASH1"), invoice = Look("PAYME");
        EXPECT_EQ(invoice.type, receipt.found ? "DIC" : "DII");
        if (receipt.found) {
          EXPECT_EQ(receipt.type, "CRD");
          EXPECT_TRUE(receipt.posted);
          EXPECT_EQ(receipt.lines, 2);  // the bank and the debtors' control
        }
        EXPECT_EQ(Joined(PaidAmountFaults()), "");
        if (point == "none") EXPECT_TRUE(receipt.found);
      } else {
        const Saved saved = Look("JCRASH1");
        if (saved.found) {
          EXPECT_EQ(saved.type, "JNS");
          EXPECT_EQ(saved.lines, 2);  // the parts used and the product made
        }
        if (point == "none") EXPECT_TRUE(saved.found);
      }
      EXPECT_EQ(Joined(BookFaults()), "");
      ASSERT_EQ(CloseOpenDocument(), noErr);
    }
  }
}

}  // namespace trnsavecrash_test
