// The funds transfer window opened headless over a real document with base-currency, USD,
// EUR and rate-less bank accounts: its layout at both sizes, the bank payment number it holds
// and hands back (a bank change, a typed number, Cancel), the currency layer and the amount
// received following the rate, Transfer's enabling, a transfer made, and the refusals that
// keep the window as typed with its number still held and every table as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/shell/appcommands.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/views/window.h"
#include "model/ledgers/periods.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "posting/oracles.h"
#include "posting/transfer_book.h"
#include "receivables/fundsxfer.h"
#include "receivables/receivables.h"
#include "transactions/list/transforms_fixture.h"

namespace qs_test {
namespace {

class FundsXferTest : public TransFormsTest {
 protected:
  void SetUp() override {
    TransFormsTest::SetUp();
    // Each bank account with its own bank payment series.
    ASSERT_TRUE(MakeTransferBook(0, true, &book));
  }
  void TearDown() override {
    CloseForm();
    platform::HeadlessAlerts::Instance().Reset();
    TransFormsTest::TearDown();
  }

  CFundsXfer* Open() {
    CloseForm();
    form = new CFundsXfer;
    DetectDisposal(form);
    if (!form->IForm(CFundsXfer::kForm, nullptr, nullptr)) {
      ForgetDisposal(form);
      form = nullptr;
    }
    return form;
  }
  void CloseForm() {
    if (form && !Disposed(form)) form->Dispose();
    if (form) ForgetDisposal(form);
    form = nullptr;
  }
  bool Gone() const { return Disposed(form); }

  // Chooses the bank account in the pop-up as a user does.
  void Choose(int16_t popup, const std::string& account) {
    MFormPopup* menu = form->GetPopup(popup);
    for (int16_t n = 1; n <= menu->MenuItemCount(); ++n)
      if (menu->MenuItemText(n).rfind(account + ":", 0) == 0) {
        form->SelectMenuItem(popup, n);
        form->ItemHit(popup);
        return;
      }
    ADD_FAILURE() << account << " is not offered";
  }
  // Types the text into the field and leaves it; whether it could be left.
  bool Type(int16_t item, const std::string& text) {
    form->SetFieldString(item, text);
    form->ItemHit(item);
    return form->ExitTextField(item);
  }
  void Transfer() { form->HitDefault(); }
  bool TransferEnabled() { return form->GetPane(CFundsXfer::kTransfer)->IsEnabled(); }
  bool Shown(int16_t item) { return form->GetPane(item)->IsVisible(); }
  int32_t InteriorHeight() {
    LongRect interior;
    form->window->GetInterior(interior);
    return interior.bottom - interior.top;
  }
  std::vector<std::string> LayoutFaults() {
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CFundsXfer::kForm);
    FormTemplate formTemplate{};
    if (!entry || !ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) return {"no template"};
    return CheckFormLayout(BuiltFormLayout(*form, formTemplate));
  }
  // The next bank payment number of the account's series.
  static std::string NextNumber(const char* bank) {
    Str255 code, next;
    StdToP(bank, code);
    NumberService::Int_GetNextReferenceNumber(kCP, next, code);
    return PToStd(next);
  }
  static std::string Digest() {
    return TablesDigest({kTransactionFile, kDetailFile, kLedgerFile, kAccountFile, kOffLedgerFile});
  }
  static int32_t Transactions() {
    int32_t count = 0;
    Walk<CTransaction>(kTransactionFile, [&](CTransaction&, CSelection&) { ++count; });
    return count;
  }

  Book book;
  CFundsXfer* form = nullptr;
};

TEST_F(FundsXferTest, TheTemplateAndTheWindowAtBothSizesPassTheLayoutCheck) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CFundsXfer::kForm);
  ASSERT_NE(entry, nullptr);
  FormTemplate formTemplate{};
  ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{});

  ASSERT_NE(Open(), nullptr);
  // The same currency: shrunk, without the currency layer.
  EXPECT_FALSE(form->CurrenciesDiffer());
  EXPECT_EQ(InteriorHeight(), CFundsXfer::kShrunkHeight);
  for (int16_t item : {16, 17, 19, 20, 21, 22, 23, 25}) EXPECT_FALSE(Shown(item)) << item;
  EXPECT_EQ(LayoutFaults(), std::vector<std::string>{});
  EXPECT_TRUE(form->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/fundsxfer-shrunk.png"));
  // Into the USD account: grown, the layer shown.
  Choose(CFundsXfer::kTo, "1010");
  EXPECT_TRUE(form->CurrenciesDiffer());
  EXPECT_EQ(InteriorHeight(), 376);
  for (int16_t item : {16, 17, 19, 20, 21, 22, 23, 25}) EXPECT_TRUE(Shown(item)) << item;
  EXPECT_EQ(LayoutFaults(), std::vector<std::string>{});
  EXPECT_TRUE(form->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/fundsxfer-grown.png"));
  // And back.
  Choose(CFundsXfer::kTo, "1020");
  EXPECT_EQ(InteriorHeight(), CFundsXfer::kShrunkHeight);
  EXPECT_EQ(form->GetFieldString(CFundsXfer::kFromCode), "");
}

TEST_F(FundsXferTest, SetupOffersEveryBankAccountAndHoldsTheFirstAccountsNextNumber) {
  platform::HeadlessAlerts::Instance().Reset();
  ASSERT_NE(Open(), nullptr);
  EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty()) << "opening alerted";
  MFormPopup* from = form->GetPopup(CFundsXfer::kFrom);
  ASSERT_EQ(from->MenuItemCount(), 5);  // 1000, 1010, 1020, 1030, 1040
  EXPECT_EQ(form->GetPopup(CFundsXfer::kTo)->MenuItemCount(), 5);
  EXPECT_EQ(from->MenuItemText(from->SelectedItem()).rfind("1000:", 0), 0u);
  EXPECT_EQ(form->GetFieldString(CFundsXfer::kReference), "1001");
  EXPECT_EQ(NextNumber("1000"), "1002");
  EXPECT_DOUBLE_EQ(form->GetFloat(CFundsXfer::kAmount), 1);
  EXPECT_EQ(form->GetDate(CFundsXfer::kDate), int32_t(gPeriods.ClampedCurrentDate()));
  EXPECT_EQ(form->FindActiveItemID(), CFundsXfer::kFrom) << "the keyboard starts in the account paid from";
  // Both pop-ups name the default bank: nothing to transfer yet.
  EXPECT_FALSE(TransferEnabled());
  Choose(CFundsXfer::kTo, "1020");
  EXPECT_TRUE(TransferEnabled());
  Choose(CFundsXfer::kFrom, "1020");
  EXPECT_FALSE(TransferEnabled()) << "the same account twice";
  Choose(CFundsXfer::kFrom, "1000");
  form->SetFloat(CFundsXfer::kAmount, 0);
  form->ItemHit(CFundsXfer::kAmount);
  EXPECT_FALSE(TransferEnabled()) << "nothing to transfer";
}

// The allocator's cases through the window: a bank change hands the number back to the old
// account's series and takes the new one's; a typed number sends the held one back at once
// and Cancel then hands nothing back; Cancel of a held number gives it back, so the window
// opened again shows it.
TEST_F(FundsXferTest, TheNumberGoesBackWhenTheAccountChangesItIsOvertypedOrTheWindowCancelled) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(form->GetFieldString(CFundsXfer::kReference), "1001");
  Choose(CFundsXfer::kFrom, "1020");
  EXPECT_EQ(form->GetFieldString(CFundsXfer::kReference), "2001");
  EXPECT_EQ(NextNumber("1000"), "1001");
  Choose(CFundsXfer::kFrom, "1000");
  EXPECT_EQ(form->GetFieldString(CFundsXfer::kReference), "1001");
  EXPECT_EQ(NextNumber("1020"), "2001");
  // Choosing where the money goes keeps the number.
  Choose(CFundsXfer::kTo, "1020");
  EXPECT_EQ(form->GetFieldString(CFundsXfer::kReference), "1001");

  ASSERT_TRUE(Type(CFundsXfer::kReference, "1050"));
  EXPECT_EQ(NextNumber("1000"), "1001") << "the held number went back at once";
  form->HitCancel();
  EXPECT_TRUE(Gone());
  EXPECT_EQ(NextNumber("1000"), "1001");
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(form->GetFieldString(CFundsXfer::kReference), "1001");
  form->HitCancel();
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(form->GetFieldString(CFundsXfer::kReference), "1001") << "Cancel, then opening again";
}

TEST_F(FundsXferTest, AnAllocatorOfTheSeriesXxDoesNothing) {
  ASSERT_NE(Open(), nullptr);
  form->SetFieldString(CFundsXfer::kReference, "MINE");
  const std::string before = NextNumber("1000");
  MChequeNumberAllocator none;
  none.IChequeNumberAllocator(form, MChequeNumberAllocator::kNoSeries);
  none.ObtainChequeNumber(CFundsXfer::kReference, CFundsXfer::kFrom, nullptr);
  none.BankPopupChanged(CFundsXfer::kReference, CFundsXfer::kFrom, nullptr);
  none.UserExittedReferenceField(CFundsXfer::kReference);
  none.RelinquishChequeNumber(CFundsXfer::kReference, CFundsXfer::kFrom, nullptr);
  EXPECT_EQ(form->GetFieldString(CFundsXfer::kReference), "MINE");
  EXPECT_EQ(NextNumber("1000"), before);
  EXPECT_EQ(PToStd(none.HeldNumber()), "");
}

// 150 base into the USD account at the period rate 0.65: the layer shows the two codes, the
// amount received follows the rate, a typed amount received sets the rate, and Transfer
// posts the transfer and closes the window, its number used.
TEST_F(FundsXferTest, IntoAForeignAccountTheAmountReceivedFollowsTheRateAndTransferPostsIt) {
  ASSERT_NE(Open(), nullptr);
  Choose(CFundsXfer::kTo, "1010");
  EXPECT_EQ(form->GetFieldString(CFundsXfer::kFromCode), "NZD");
  EXPECT_EQ(form->GetFieldString(CFundsXfer::kToCode), "USD");
  EXPECT_EQ(form->GetFieldString(CFundsXfer::kRateUnits), "USD for each NZD");
  EXPECT_NEAR(form->GetFloat(CFundsXfer::kRate), 0.65, 1e-9);
  ASSERT_TRUE(Type(CFundsXfer::kAmount, "150"));
  EXPECT_NEAR(form->GetFloat(CFundsXfer::kAmountIn), 97.50, 1e-9);
  ASSERT_TRUE(Type(CFundsXfer::kAmountIn, "100"));
  EXPECT_NEAR(form->GetFloat(CFundsXfer::kRate), 100.0 / 150, 1e-8);
  ASSERT_TRUE(Type(CFundsXfer::kRate, "0.7"));
  EXPECT_NEAR(form->GetFloat(CFundsXfer::kAmountIn), 105, 1e-9);
  ASSERT_TRUE(Type(CFundsXfer::kAmountIn, "100"));
  EXPECT_TRUE(TransferEnabled());
  Transfer();
  ASSERT_TRUE(Gone()) << "the window stayed open";
  for (const auto& alert : platform::HeadlessAlerts::Instance().Shown())
    ADD_FAILURE() << "an alert: " << alert.messageText << " | " << alert.informativeText;
  EXPECT_EQ(NextNumber("1000"), "1002") << "the number was used";

  int found = 0;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& trans, CSelection&) {
    Str255 text;
    ++found;
    EXPECT_EQ(PToStd(trans.ROurRef(text)), "1001");
    EXPECT_TRUE(trans.IsPosted());
    EXPECT_DOUBLE_EQ(trans.RGross(), 150);
    EXPECT_NEAR(trans.RExchangeRate(), 100.0 / 150, 1e-6);
    EXPECT_EQ(trans.RLongFieldString(kTransDescription), "Transfer NZD 150.00 to USD 100.00");
  });
  EXPECT_EQ(found, 1);
  const tPeriod p = gPeriods.CurrentPeriod();
  EXPECT_NEAR(qs_test::LedgerBalance("1010-", p), 100, 0.001);
  EXPECT_NEAR(qs_test::LedgerBalance("1010-~~DEL", p), 53.85, 0.001);
  EXPECT_NEAR(qs_test::LedgerBalance("4600-", p), -3.85, 0.001);
  EXPECT_NEAR(qs_test::LedgerBalance("1000-", p), -150, 0.001);
  EXPECT_EQ(Joined(BookFaults()), "");
}

// A currency without a rate: the window leaves the rate as it was, and Transfer is refused
// after the rate's own alert. A transfer posting refuses: its reason is told once. Either
// way the window stays as typed, its number still held, and nothing is written.
TEST_F(FundsXferTest, ARefusedTransferKeepsTheWindowAsTypedAndWritesNothing) {
  AddAccount("1050", TwoLetterCode("CA"), TwoLetterCode("BK"), "", nullptr);  // EUR, no delta ledger
  SetAccountCurrency("1050", "EUR");
  struct Case {
    const char* to;
    double rateShown;
    const char* alert;
  };
  const Case cases[] = {
      {"1040", 0.65, "The exchange rate of XXX"},  // the rate left as the USD account set it
      {"1050", 0.5, "invalid account (1050-~~DEL)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    ASSERT_NE(Open(), nullptr);
    const std::string number = form->GetFieldString(CFundsXfer::kReference);
    Choose(CFundsXfer::kTo, "1010");
    Choose(CFundsXfer::kTo, c.to);
    EXPECT_NEAR(form->GetFloat(CFundsXfer::kRate), c.rateShown, 1e-9);
    ASSERT_TRUE(Type(CFundsXfer::kAmount, "150"));
    ASSERT_TRUE(Type(CFundsXfer::kAmountIn, "75"));
    ASSERT_TRUE(Type(CFundsXfer::kDescription, "Kept as typed"));
    platform::HeadlessAlerts::Instance().Reset();
    const std::string before = Digest();
    Transfer();
    ASSERT_FALSE(Gone()) << "the window closed";
    const auto& shown = platform::HeadlessAlerts::Instance().Shown();
    ASSERT_EQ(shown.size(), 1u) << "the reason is told once";
    EXPECT_NE((shown[0].messageText + " " + shown[0].informativeText).find(c.alert), std::string::npos)
        << shown[0].messageText << " | " << shown[0].informativeText;
    EXPECT_EQ(Digest(), before);
    EXPECT_EQ(form->GetFieldString(CFundsXfer::kReference), number);
    EXPECT_EQ(form->GetFieldString(CFundsXfer::kDescription), "Kept as typed");
    EXPECT_DOUBLE_EQ(form->GetFloat(CFundsXfer::kAmountIn), 75);
    // The number is still held: Cancel gives it back.
    form->HitCancel();
    EXPECT_EQ(NextNumber("1000"), number);
  }
  EXPECT_EQ(Transactions(), 0);
}

TEST_F(FundsXferTest, TheCommandHasItsMakerOnceTheSubsystemIsInstalled) {
  ClearCommandMakers();
  EXPECT_FALSE(HasCommandMaker(CFundsXfer::kCommand));
  InstallReceivablesHooks();
  EXPECT_TRUE(HasCommandMaker(CFundsXfer::kCommand));
  ClearCommandMakers();
}

}  // namespace
}  // namespace qs_test
