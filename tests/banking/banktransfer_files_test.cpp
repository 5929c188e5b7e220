// The export through the headless dialog over a real document: the fixture books' payments
// written as supplier payments and their creditors as names, each format chosen in the
// dialog, its fields typed and the save panel answered with the default name, writes the
// hand-made fixture file byte for byte and marks the payments. Then the refusals, as a
// table: each leaves no new file (an earlier file of that name as it was), the tables as
// they were and the dialog open.
#include <gtest/gtest.h>

#include <filesystem>

#include "banking/banktransfer_fixture.h"
#include "banking/paymentfile_book.h"
#include "foundation/core/dates.h"
#include "platform/clock.h"

namespace qs_test {
namespace {

constexpr int64_t kUnixSecondsAt1904 = -2082844800;

class BankTransferFilesTest : public BankTransferTest {
 protected:
  void SetUp() override {
    BankTransferTest::SetUp();
    // The day the fixture files were made.
    clock.SetWallClock(int64_t(PaymentFileFixtureToday()) + kUnixSecondsAt1904 + 12 * 3600, 0);
    platform::SetClock(&clock);
  }
  void TearDown() override {
    platform::SetClock(nullptr);
    BankTransferTest::TearDown();
  }

  static std::vector<uint32_t> Book(const std::vector<tPayFilePayment>& payments) {
    return AddPaymentFileBook(payments);
  }
  // The dialog over the payments, its fields as the fixture's settings have them.
  void OpenWith(const std::vector<uint32_t>& payments, const tPayFileSettings& settings, const std::string& format) {
    Block(payments, settings.batch);
    block.date = settings.date;
    ASSERT_NE(Open(), nullptr);
    window->SelectMenuItemStr(CBankTransfer::kFormat, format);
    ASSERT_EQ(window->SelectedMenuItemStr(CBankTransfer::kFormat), format);
    window->SetFieldString(CBankTransfer::kOurAccount, settings.ourAccount);
    window->SetFieldString(CBankTransfer::kOurName, settings.ourName);
    if (!settings.userID.empty()) window->SetFieldString(CBankTransfer::kUserID, settings.userID);
  }

  platform::TestClock clock;
};

TEST_F(BankTransferFilesTest, EachFormatWritesItsFixtureFileFromTheDocument) {
  for (int country : {0, 1}) {
    gCountryCode = tCountryLocalisation(country);
    const bool nz = country == 0;
    const std::vector<uint32_t> payments = Book(nz ? NZPaymentFilePayments() : AUPaymentFilePayments());
    const tPayFileSettings settings = nz ? NZPaymentFileSettings() : AUPaymentFileSettings();
    for (const PaymentFileFixture& fixture : PaymentFileFixtures()) {
      if (fixture.country != country) continue;
      const std::string name = nz ? fixture.file : "NAB.ABA";
      OpenWith(payments, settings, fixture.format);
      Export();
      ASSERT_FALSE(IsOpen()) << fixture.format << ": " << window->Refusal();
      EXPECT_EQ(platform::HeadlessPanels::Instance().Shown().back().asShown.nameField, name) << fixture.format;
      EXPECT_EQ(Slurp(SavedPath(name)), ReadFixture(std::string("banking/paymentfiles/") + fixture.file))
          << fixture.format;
      std::filesystem::remove(SavedPath(name));
      for (uint32_t sequence : payments) EXPECT_EQ(MarksOf(sequence).analysis, settings.batch) << fixture.format;
      // The next format starts from the payments as they were.
      const std::vector<tPayFilePayment> original = nz ? NZPaymentFilePayments() : AUPaymentFilePayments();
      StSessionTransaction operation(25);
      for (size_t n = 0; n < payments.size(); ++n)
        ChangeTransaction(payments[n], [&](CTransaction* t) {
          Str255 text;
          StdToP(original[n].analysis, text);
          t->WAnalysis(text);
        });
    }
  }
}

TEST_F(BankTransferFilesTest, ARefusedExportWritesNothingChangesNothingAndStaysOpen) {
  const std::vector<uint32_t> payments = Book(NZPaymentFilePayments());
  const tPayFileSettings settings = NZPaymentFileSettings();
  struct Case {
    std::string what, format;
    std::string plumbAccount;                   // the creditor PLUMB's account number
    std::function<void(CBankTransfer&)> change;  // what is typed
    std::string alert;                          // a text the alert holds
  } cases[] = {
      {"a creditor's malformed account (alert 198)", "ANZ Direct", "03-1702", [](CBankTransfer&) {},
       "invalid bank account number"},
      {"a payee account not plain digits", "ANZ Direct", "03-17x2-0456789-01", [](CBankTransfer&) {}, "PLUMB"},
      {"a payee account wider than its place", "ANZ Direct", "03-1702-12345678-01", [](CBankTransfer&) {},
       "PLUMB"},
      {"our account not plain digits", "BNZ Cash Management", "03-1702-0456789-01",
       [](CBankTransfer& t) { t.SetFieldString(CBankTransfer::kOurAccount, "12-31+0-0123456-000"); }, ""},
      {"FastNet without a batch", "ASB FastNet", "03-1702-0456789-01",
       [](CBankTransfer& t) { t.SetFieldString(CBankTransfer::kBatch, ""); }, "Batch"},
      {"FastNet with a comma in the batch", "ASB FastNet", "03-1702-0456789-01",
       [](CBankTransfer& t) { t.SetFieldString(CBankTransfer::kBatch, "DEC,23"); }, ""},
      {"the save panel cancelled", "ANZ Direct", "03-1702-0456789-01", [](CBankTransfer&) {}, ""},
      {"an amount below one cent", "ANZ Direct", "03-1702-0456789-01", [](CBankTransfer&) {}, "CP1002"},
  };
  const std::vector<std::string> earlierFiles = {"ANZFILE.TXT", "FASTNET.CSV", "BNZFILE.AFI"};
  for (const Case& c : cases) {
    SetCreditors({{"PLUMB", c.plumbAccount, "", ""}});
    if (c.what == "an amount below one cent") {
      StSessionTransaction operation(25);
      ChangeTransaction(payments[1], [](CTransaction* t) { t->WGross(0.004); });
    }
    for (const std::string& name : earlierFiles) folder.MakeFile(name, "earlier file\r\n");
    const std::string before = Digest();
    platform::HeadlessAlerts::Instance().Reset();
    platform::HeadlessPanels::Instance().Reset();
    OpenWith(payments, settings, c.format);
    c.change(*window);
    if (c.what == "the save panel cancelled")
      platform::HeadlessPanels::Instance().QueueCancel();
    else
      platform::HeadlessPanels::Instance().QueueSave(folder.Root(), "");
    window->HitDefault();
    EXPECT_TRUE(IsOpen()) << c.what;
    if (c.what != "the save panel cancelled") {
      EXPECT_TRUE(platform::HeadlessPanels::Instance().Shown().empty()) << c.what << ": the save panel opened";
      ASSERT_EQ(AlertTexts().size(), 1u) << c.what;
      EXPECT_NE(AlertTexts()[0].find(c.alert), std::string::npos) << c.what << ": " << AlertTexts()[0];
    }
    for (const std::string& name : earlierFiles)
      EXPECT_EQ(Slurp(SavedPath(name)), "earlier file\r\n") << c.what << ": " << name;
    EXPECT_TRUE(Digest() == before) << c.what << ": the tables changed";
    CloseWindow();
  }
}

}  // namespace
}  // namespace qs_test
