// The creditor overpayment suspense dialog: OK only once the user agrees and the account is
// a ledger of a non-system account; the account is kept for next time; a code typed with a
// trailing "@" offers the account choice and keeps what comes before the "@".
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/forms/xedittext.h"
#include "receivables/chequerun_fixture.h"
#include "receivables/payrun/opsuspense.h"

namespace qs_test {
namespace {

bool SuspenseEnabled(CForm* form, int16_t item) {
  CPane* pane = form->GetPane(item);
  return pane && pane->IsEnabled();
}

class OPSuspenseTest : public ChequeRunFixture {
 protected:
  static CGetCreditorOPSuspense* Dialog() { return dynamic_cast<CGetCreditorOPSuspense*>(Top()); }
  static void TypeAccount(CGetCreditorOPSuspense* dialog, const std::string& code) {
    dialog->SetFieldString(CGetCreditorOPSuspense::kAccount, code);
    if (auto* field = dynamic_cast<CXEditText*>(dialog->GetPane(CGetCreditorOPSuspense::kAccount)))
      field->SetChanged(true);
    dialog->ItemHit(CGetCreditorOPSuspense::kAccount);
  }
};

// OK follows the agreement and the account: system types (receivables, bank, payables)
// and codes without a ledger are refused, an expense account is taken.
TEST_F(OPSuspenseTest, OKNeedsTheAgreementAndANonSystemAccount) {
  struct AccountCase {
    std::string code;
    bool agreed, ok;
  } const cases[] = {
      {"6960", false, false}, {"6960", true, true},  {"1100", true, false}, {"1000", true, false},
      {"2100", true, false},  {"9999", true, false}, {"", true, false},     {"6960-", true, true},
  };
  Str255 stored;
  StdToP("6900", stored);
  WriteCreditorOPSuspense(stored);
  SetAlertParams("25.00");
  std::vector<std::string> faults;
  std::string prompt, shownAtFirst;
  bool accountEnabledAtFirst = true;
  loop.steps.push_back([&] {
    CGetCreditorOPSuspense* dialog = Dialog();
    ASSERT_TRUE(dialog);
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CGetCreditorOPSuspense::kForm);
    FormTemplate formTemplate{};
    ASSERT_TRUE(entry && ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
    faults = CheckFormLayout(BuiltFormLayout(*dialog, formTemplate));
    prompt = dialog->GetFieldString(CGetCreditorOPSuspense::kPrompt);
    shownAtFirst = dialog->GetFieldString(CGetCreditorOPSuspense::kAccount);
    accountEnabledAtFirst = SuspenseEnabled(dialog, CGetCreditorOPSuspense::kAccount);
    for (const AccountCase& c : cases) {
      dialog->SetCheck(CGetCreditorOPSuspense::kAgree, c.agreed);
      dialog->ItemHit(CGetCreditorOPSuspense::kAgree);
      EXPECT_EQ(SuspenseEnabled(dialog, CGetCreditorOPSuspense::kAccount), c.agreed);
      TypeAccount(dialog, c.code);
      EXPECT_EQ(SuspenseEnabled(dialog, CGetCreditorOPSuspense::kOK), c.ok) << c.code << " agreed " << c.agreed;
    }
    TypeAccount(dialog, "6960");
    dialog->DoCommand(kItemMessage | CGetCreditorOPSuspense::kOK);
  });
  std::string account;
  EXPECT_TRUE(ConfirmCreditorOverpayment(nullptr, account));
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(faults, std::vector<std::string>{});
  EXPECT_NE(prompt.find("25.00"), std::string::npos) << prompt;
  EXPECT_EQ(shownAtFirst, "6900");
  EXPECT_FALSE(accountEnabledAtFirst);
  EXPECT_EQ(account, "6960");
  ReadCreditorOPSuspense(stored);
  EXPECT_EQ(PText(stored), "6960") << "kept for next time";

  // Cancelled: nothing agreed, the stored account stays.
  loop.steps.push_back([&] { Dialog()->DoCommand(kItemMessage | CGetCreditorOPSuspense::kCancel); });
  account.clear();
  EXPECT_FALSE(ConfirmCreditorOverpayment(nullptr, account));
  ReadCreditorOPSuspense(stored);
  EXPECT_EQ(PText(stored), "6960");
}

// "69@" asks the account choice (played here by choosing its first row) and keeps only the
// part before the "@".
TEST_F(OPSuspenseTest, ATrailingAtOffersTheChoiceAndKeepsThePartBeforeIt) {
  std::string shown;
  bool offered = false;
  loop.steps.push_back([&] {
    CGetCreditorOPSuspense* dialog = Dialog();
    ASSERT_TRUE(dialog);
    dialog->SetCheck(CGetCreditorOPSuspense::kAgree, true);
    dialog->ItemHit(CGetCreditorOPSuspense::kAgree);
    loop.steps.insert(loop.steps.begin(), [&] {
      offered = Top() != Dialog();
      if (CForm* chooser = Top(); chooser && offered) chooser->HitCancel();
    });
    TypeAccount(dialog, "69@");
    shown = dialog->GetFieldString(CGetCreditorOPSuspense::kAccount);
    dialog->DoCommand(kItemMessage | CGetCreditorOPSuspense::kCancel);
  });
  std::string account;
  ConfirmCreditorOverpayment(nullptr, account);
  EXPECT_EQ(shown.find('@'), std::string::npos) << shown;
  EXPECT_EQ(shown.rfind("69", 0), 0u) << shown;
}

}  // namespace
}  // namespace qs_test
