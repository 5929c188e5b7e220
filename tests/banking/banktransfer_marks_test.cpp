// The marking that follows a written payment file: from the transactions list each payment
// takes the batch and its bank line the payee's account number, with an 'xpay' record when
// the line said something else; from the payment run only the lines change; a read-only
// user gets the file and no marks; a failure while marking takes every mark back and the
// file stays; a file that cannot be written marks nothing. Also the two roads in: the
// list's hook and the payment run's, and Stop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "banking/banktransfer_fixture.h"
#include "database/filesys.h"
#include "database/tablefile.h"
#include "foundation/files/magicfolders.h"
#include "framework/forms/xpopup.h"
#include "receivables/payrun/chequerun.h"
#include "receivables/payrun/paymentfilehook.h"
#include "transactions/transhooks.h"

namespace qs_test {
namespace {

struct rlimit gSavedFileSizeLimit {};
int gMarkStores = 0;

class BankTransferMarksTest : public BankTransferTest {
 protected:
  void SetUp() override {
    BankTransferTest::SetUp();
    savedUser.Specify(&gUserScriptsFolderSpec);
    gUserScriptsFolderSpec.Specify(folder.MakeFolder("Scripts").c_str());
    folder.MakeFile("Scripts/N.Bank.Test Format.crep", "report");
    gPaymentFileHooks.runTextReport = [this](const tPaymentFileReport&) -> std::optional<std::string> {
      ++reportRuns;
      return fileText;
    };
  }
  void TearDown() override {
    gUserScriptsFolderSpec.Specify(&savedUser);
    gTransListHooks.bankTransfer = nullptr;
    gPaymentFileHook = nullptr;
    BankTransferTest::TearDown();
  }
  // Opens the dialog on the payments and exports them under the name.
  void ExportAll(const std::vector<uint32_t>& payments, const std::string& batch, bool fromRun = false,
                 const std::string& name = "file.txt") {
    Block(payments, batch, fromRun);
    ASSERT_NE(Open(), nullptr);
    window->SelectMenuItemStr(CBankTransfer::kFormat, "Test Format");
    Export(name);
  }
  CFileSpec savedUser;
  int reportRuns = 0;
  std::string fileText = "PAYMENTS\r\n";
};

TEST_F(BankTransferMarksTest, FromTheListEachPaymentTakesTheBatchAndItsLineThePayeesAccount) {
  const uint32_t blank = Payment("P1", "C0", 10);                                      // no text on the line
  const uint32_t same = Payment("P2", "C1", 20, "", "06-0101-0654321-123");            // already the number
  const uint32_t sameCase = Payment("P3", "C2", 30, "", "02-0500-1234567-01");         // the same
  const uint32_t other = Payment("P4", "C0", 40, "", "An older description of the payment");
  const uint32_t shortOther = Payment("P5", "C1", 50, "", "old text");
  ExportAll({blank, same, sameCase, other, shortOther}, "BATCH9");
  ASSERT_FALSE(IsOpen()) << window->Refusal();
  EXPECT_EQ(Slurp(SavedPath("file.txt")), fileText);
  struct Case {
    uint32_t sequence;
    std::string line;
  } cases[] = {{blank, "12-3456-0012345-00"},
               {same, "06-0101-0654321-123"},
               {sameCase, "02-0500-1234567-01"},
               {other, "12-3456-0012345-00"},
               {shortOther, "06-0101-0654321-123"}};
  for (const Case& c : cases) {
    EXPECT_EQ(MarksOf(c.sequence).analysis, "BATCH9") << c.sequence;
    EXPECT_EQ(MarksOf(c.sequence).line, c.line) << c.sequence;
  }
  // Logged only where the line said something else: its first 15 characters, then the rest.
  EXPECT_EQ(XpayRecords(),
            (std::vector<std::string>{
                "\xE2\x80\xA2 Exported payment previously exported with bank account number An older descri"
                "ption of the pa. Trans. seq# " + std::to_string(other),
                "\xE2\x80\xA2 Exported payment previously exported with bank account number old text. Trans. seq# " +
                    std::to_string(shortOther)}));
  EXPECT_EQ(Joined(BookFaults()), "");
}

TEST_F(BankTransferMarksTest, FromThePaymentRunOnlyTheLinesChangeAndNothingIsLogged) {
  const uint32_t a = Payment("P1", "C0", 10, "", "text before");
  ChangeTransaction(a, [](CTransaction* t) {
    Str255 analysis;
    StdToP("KEPT", analysis);
    StSessionTransaction operation(25);
    t->WAnalysis(analysis);
  });
  Block({a}, "RUN1", true);
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(window->GetFieldString(CBankTransfer::kTitle), "Export payments to online banking");
  EXPECT_FALSE(window->GetPane(CBankTransfer::kDate)->IsEnabled());
  window->SelectMenuItemStr(CBankTransfer::kFormat, "Test Format");
  Export("run.txt");
  ASSERT_FALSE(IsOpen()) << window->Refusal();
  EXPECT_TRUE(AlertTexts().empty()) << ::testing::PrintToString(AlertTexts());
  EXPECT_EQ(MarksOf(a).analysis, "KEPT");
  EXPECT_EQ(MarksOf(a).line, "12-3456-0012345-00");
  EXPECT_TRUE(XpayRecords().empty());
}

TEST_F(BankTransferMarksTest, StopInThePaymentRunSaysThePaymentsWereMadeAndWritesNothing) {
  const uint32_t a = Payment("P1", "C0", 10);
  Block({a}, "RUN1", true);
  ASSERT_NE(Open(), nullptr);
  const std::string before = Digest();
  window->HitCancel();
  EXPECT_FALSE(IsOpen());
  ASSERT_EQ(AlertTexts().size(), 1u);
  EXPECT_NE(AlertTexts()[0].find("no electronic transfer file will be created"), std::string::npos);
  EXPECT_TRUE(Digest() == before) << "the tables changed";
  EXPECT_TRUE(platform::HeadlessPanels::Instance().Shown().empty());
  // From the list Cancel says nothing.
  platform::HeadlessAlerts::Instance().Reset();
  Block({a});
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(TitleOf(CBankTransfer::kCancel), "Cancel");
  window->HitCancel();
  EXPECT_TRUE(AlertTexts().empty());
}

TEST_F(BankTransferMarksTest, AReadOnlyUserGetsTheFileButNoMarks) {
  const uint32_t a = Payment("P1", "C0", 10, "", "old");
  const std::string before = Digest();
  gIFS->SetReadOnly(true);
  Block({a}, "B1");
  ASSERT_NE(Open(), nullptr);
  EXPECT_FALSE(window->GetPane(CBankTransfer::kNote)->IsEnabled());
  window->SelectMenuItemStr(CBankTransfer::kFormat, "Test Format");
  Export("file.txt");
  gIFS->SetReadOnly(false);
  EXPECT_TRUE(AlertTexts().empty()) << ::testing::PrintToString(AlertTexts());
  ASSERT_FALSE(IsOpen()) << window->Refusal();
  EXPECT_EQ(Slurp(SavedPath("file.txt")), fileText);
  EXPECT_TRUE(Digest() == before) << "the tables changed";
  EXPECT_TRUE(XpayRecords().empty());
}

TEST_F(BankTransferMarksTest, AFailureWhileMarkingTakesEveryMarkBackAndTheFileStays) {
  std::vector<uint32_t> payments;
  for (int n = 0; n < 5; ++n) payments.push_back(Payment("P" + std::to_string(n), "C" + std::to_string(n % 3), 10 + n));
  const std::string before = Digest();
  gMarkStores = 0;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr { return ++gMarkStores == 6 ? OSErr(-34) : OSErr(noErr); };
  ExportAll(payments, "B1");
  gRecordStoreFault = nullptr;
  EXPECT_EQ(gMarkStores, 6);
  // The file is complete and the dialog closes, but it says the payments are not marked.
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(Slurp(SavedPath("file.txt")), fileText);
  EXPECT_TRUE(Digest() == before) << "the tables changed";
  bool told = false;
  for (const std::string& text : AlertTexts()) told = told || text.find("were not marked") != std::string::npos;
  EXPECT_TRUE(told) << ::testing::PrintToString(AlertTexts());
}

TEST_F(BankTransferMarksTest, AFileThatCannotBeWrittenGivesTheSystemsReasonAndMarksNothing) {
  const uint32_t a = Payment("P1", "C0", 10);
  const std::string before = Digest();
  // The name chosen is a folder's.
  const std::string taken = folder.MakeFolder("Taken");
  Block({a}, "B1");
  ASSERT_NE(Open(), nullptr);
  window->SelectMenuItemStr(CBankTransfer::kFormat, "Test Format");
  Export("Taken");
  EXPECT_FALSE(IsOpen());
  EXPECT_TRUE(std::filesystem::is_directory(taken));
  EXPECT_TRUE(std::filesystem::is_empty(taken));
  EXPECT_EQ(AlertTexts().size(), 1u);
  EXPECT_TRUE(Digest() == before) << "the tables changed";
}

TEST_F(BankTransferMarksTest, AFullFileSystemGivesTheAlertNoFileAndNoMarks) {
  const uint32_t a = Payment("P1", "C0", 10);
  fileText = std::string(64 * 1024, 'x');
  const std::string before = Digest();
  Block({a}, "B1");
  ASSERT_NE(Open(), nullptr);
  window->SelectMenuItemStr(CBankTransfer::kFormat, "Test Format");
  // Files may grow no bigger than 4 KB while the file is written, and only then.
  getrlimit(RLIMIT_FSIZE, &gSavedFileSizeLimit);
  auto* previous = signal(SIGXFSZ, SIG_IGN);
  gPaymentFileHooks.runTextReport = [&](const tPaymentFileReport&) -> std::optional<std::string> {
    struct rlimit small = gSavedFileSizeLimit;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    return fileText;
  };
  gBankTransferPoint = [](const char*) { setrlimit(RLIMIT_FSIZE, &gSavedFileSizeLimit); };
  platform::HeadlessPanels::Instance().QueueSave(folder.Root(), "big.txt");
  window->HitDefault();
  setrlimit(RLIMIT_FSIZE, &gSavedFileSizeLimit);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(IsOpen());
  EXPECT_FALSE(std::filesystem::exists(SavedPath("big.txt")));
  EXPECT_EQ(AlertTexts().size(), 1u);
  EXPECT_TRUE(Digest() == before) << "the tables changed";
  // Nothing of the temporary file is left beside it.
  int left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
    if (entry.path().filename().string().find("big") != std::string::npos) ++left;
  EXPECT_EQ(left, 0);
}

TEST_F(BankTransferMarksTest, TheListsElectronicPaymentsAndThePaymentRunOpenTheDialog) {
  InstallBankTransferHooks();
  ASSERT_TRUE(gTransListHooks.bankTransfer);
  ASSERT_NE(gPaymentFileHook, nullptr);
  const uint32_t a = Payment("P1", "C0", 10), b = Payment("P2", "C1", 20);
  // The list: its record over the highlighted payments, the bank and today.
  Block({a, b});
  loop.steps.push_back([&] {
    auto* form = dynamic_cast<CBankTransfer*>(ModalStackForm(stateTOS - 1));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetFieldString(CBankTransfer::kBatch), "");
    form->SelectMenuItemStr(CBankTransfer::kFormat, "Test Format");
    form->SetFieldString(CBankTransfer::kBatch, "LISTED");
    platform::HeadlessPanels::Instance().QueueSave(folder.Root(), "list.txt");
    form->HitDefault();
  });
  gTransListHooks.bankTransfer(record, "1000", today);
  EXPECT_EQ(MarksOf(a).analysis, "LISTED");
  EXPECT_EQ(MarksOf(b).line, "06-0101-0654321-123");
  // The run: its payments, bank, date and reference; Stop ends it.
  tChequeRunPB run;
  run.payments = CSelection::New(kTransactionFile, "");
  run.payments->ClearSelection();
  run.payments->AddToSelection(selection->RecordNumber());
  StdToP("1000", run.bankAccount);
  StdToP("REF7", run.reference);
  run.date = today;
  loop.steps.push_back([&] {
    auto* form = dynamic_cast<CBankTransfer*>(ModalStackForm(stateTOS - 1));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetFieldString(CBankTransfer::kBatch), "REF7");
    Str255 title;
    form->GetTextString(CBankTransfer::kCancel, title, 255);
    EXPECT_EQ(PToStd(title), "Stop");
    form->HitCancel();
  });
  EXPECT_FALSE(gPaymentFileHook(run));
  run.payments->Dispose();
  run.payments = nullptr;
}

}  // namespace
}  // namespace qs_test
