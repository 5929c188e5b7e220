// Saving the account window over the sample company: the refusals that write nothing and
// keep the window open, a save that renames, regroups, retypes and re-levels an account
// carried through the document and logged, the whole save taken back when any write of it
// fails, and the questions the rules ask (linked accounts, past year ends, the document's
// own account settings, the department that takes the balances).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/globals.h"
#include "model/business/jobs.h"
#include "model/business/product.h"
#include "model/ledgers/offledger.h"
#include "model/transactions/detail.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "posting/checks/doclog.h"
#include "setup/accountchecks.h"
#include "setup/accountform_fixture.h"
#include "setup/accounttypes.h"

namespace accountsave_test {

using qs_test::AccountFormFixture;
using qs_test::P;
using F = CAccountForm;

int gWrites = 0;
int gFailAt = 0;

class AccountSave : public AccountFormFixture {
 protected:
  std::string LastLog(uint32_t event) {
    Str255 a, b, c;
    if (!gLog->GetLastLogInfo(event, a, b, c)) return {};
    return PToStd(a) + " " + PToStd(b) + " " + PToStd(c);
  }
  static std::vector<std::string> LedgersOf(const std::string& code) {
    std::vector<std::string> keys;
    qs_test::Walk<CLedger>(kLedgerFile, [&](CLedger& l, CSelection&) {
      Str255 key, account;
      l.RConcat(key);
      l.RCode(account);
      if (PToStd(account) == code) keys.push_back(PToStd(key));
    });
    std::sort(keys.begin(), keys.end());
    return keys;
  }
  static int DetailLinesOf(const std::string& code) {
    int lines = 0;
    qs_test::Walk<CDetail>(kDetailFile, [&](CDetail& d, CSelection&) {
      Str255 key;
      d.RConcatKey(key);
      if (PToStd(key).rfind(code + "-", 0) == 0 || PToStd(key) == code) ++lines;
    });
    return lines;
  }
  // Renames 6300 to 6350, puts it into group NTH (department N1 taking its balances), makes
  // it cost of sales and level 2; whether the window closed.
  bool RenameRegroupRetype() {
    if (!Open("6300")) return false;
    Type(F::kCode, "6350");
    ChooseText(F::kGroup, "NTH");
    Choose(F::kType, 4);
    form->SelectMenuItem(F::kSecurity, 3);
    WhenList([](CChooseRecs* list) { qs_test::ChecksFixture::Choose(list, "N1"); });
    return OK();
  }
};

TEST_F(AccountSave, ARenameRegroupRetypeAndLevelAreCarriedThroughTheDocumentAndLogged) {
  const int lines = DetailLinesOf("6300");
  ASSERT_GT(lines, 0);
  const double balance = qs_test::LedgerBalance("6300-", gPeriods.CurrentPeriod());
  ASSERT_TRUE(RenameRegroupRetype());
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].form, 31636);
  EXPECT_EQ(lists[0].codes, (std::vector<std::string>{"N1", "N2", "~N3"}));
  const Stored s = Account("6350");
  EXPECT_TRUE(s.found);
  EXPECT_FALSE(Account("6300").found);
  EXPECT_EQ(s.group, "NTH");
  EXPECT_EQ(s.type, "CS");
  EXPECT_EQ(s.security, 2);
  EXPECT_EQ(LedgersOf("6350"), (std::vector<std::string>{"6350-N1", "6350-N2", "6350-~N3"}));
  EXPECT_EQ(DetailLinesOf("6350"), lines);
  EXPECT_NEAR(qs_test::LedgerBalance("6350-N1", gPeriods.CurrentPeriod()), balance, 0.001);
  qs_test::Walk<CLedger>(kLedgerFile, [&](CLedger& l, CSelection&) {
    Str255 account;
    l.RCode(account);
    if (PToStd(account) != "6350") return;
    EXPECT_EQ(Two(l.GetTwoLetter(CLedger::kType)), "CS");
  });
  EXPECT_EQ(LastLog(MakeFourCC("CATY")), "6350 EX CS");
  qs_test::Walk<CDetail>(kDetailFile, [&](CDetail& d, CSelection&) {
    Str255 key;
    d.RConcatKey(key);
    if (PToStd(key).rfind("6350", 0) == 0) EXPECT_EQ(d.GetShort(CDetail::kSecurityLevel), 2);
  });
  EXPECT_EQ(Sound(), "");
}

TEST_F(AccountSave, AFailedWriteAnywhereInTheSaveTakesBackEverythingAndKeepsTheWindowOpen) {
  const std::string before = Everything();
  // Each write of the save failed in turn, until the save makes no more writes than that.
  bool saved = false;
  for (gFailAt = 1; !saved && gFailAt < 5000; ++gFailAt) {
    SCOPED_TRACE(gFailAt);
    gWrites = 0;
    gRecordStoreFault = [](int16_t, tPRec) { return ++gWrites == gFailAt ? OSErr(-36) : OSErr(noErr); };
    platform::HeadlessAlerts::Instance().Reset();
    saved = RenameRegroupRetype();
    gRecordStoreFault = nullptr;
    loop.steps.clear();
    if (saved) break;
    EXPECT_TRUE(Everything() == before);
    ASSERT_FALSE(platform::HeadlessAlerts::Instance().Shown().empty());
    EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown().back().messageText, "The account was not saved.");
    EXPECT_EQ(form->GetFieldString(F::kCode), "6300");  // the loaded code put back
    CloseForm();
  }
  EXPECT_TRUE(saved);
  EXPECT_GT(gFailAt, 5);  // the account, its ledgers, lines, transactions and log all write
  EXPECT_TRUE(Account("6350").found);
  EXPECT_EQ(Sound(), "");
}

TEST_F(AccountSave, EachRefusalWritesNothingAndLeavesTheWindowOpen) {
  const std::string before = Everything();
  auto refused = [&](const char* why) {
    SCOPED_TRACE(why);
    EXPECT_FALSE(OK());
    EXPECT_TRUE(Everything() == before);
    EXPECT_FALSE(platform::HeadlessAlerts::Instance().Shown().empty() && lists.empty());
    platform::HeadlessAlerts::Instance().Reset();
    lists.clear();
  };
  // An empty code.
  ASSERT_NE(OpenNew(), nullptr);
  form->SetFieldString(F::kCode, "");
  form->valid = 1;
  form->changed = 1;
  form->AcceptForm();
  EXPECT_FALSE(Gone());
  EXPECT_TRUE(Everything() == before);
  // 6: the code in use on another open entry window.
  auto* other = new CAccountForm;
  CSelection* same = CSelection::New(kAccountFile, "other");
  same->Search(kSearchNew, CAccount::kCode, kRelEqual, P("6000").data());
  same->FirstRecord();
  other->selection = same;
  auto* record = new CAccount;
  record->IRecord(same);
  other->record = record;
  ASSERT_TRUE(other->IForm(F::kForm, same, nullptr));
  ASSERT_NE(Open("6000"), nullptr);
  Type(F::kCode, "6010");
  refused("open elsewhere");
  EXPECT_EQ(form->GetFieldString(F::kCode), "6010");  // step 6 keeps what was typed
  CloseForm();
  other->Dispose();
  // 7: no department chosen for the group.
  ASSERT_NE(Open("6000"), nullptr);
  Type(F::kCode, "6010");
  ChooseText(F::kGroup, "NTH");
  WhenList([](CChooseRecs* list) { Cancel(list); });
  refused("no department");
  EXPECT_EQ(form->GetFieldString(F::kCode), "6000");
  // 8: expense to current asset with a past year end not closed at zero.
  SetBalance("6100-", LastYearEnd(), 0.01);
  ASSERT_GE(LastYearEnd(), gPeriods.FirstPeriodWithBals()) << LastYearEnd() << " " << gPeriods.CurrentPeriod();
  const std::string withBalance = Everything();
  ASSERT_NE(Open("6100"), nullptr);
  Choose(F::kType, 6);
  EXPECT_FALSE(OK());
  EXPECT_TRUE(Everything() == withBalance);
  ASSERT_FALSE(platform::HeadlessAlerts::Instance().Shown().empty());
  EXPECT_NE(platform::HeadlessAlerts::Instance().Shown().back().messageText.find("end-of-year closing balances"),
            std::string::npos);
  platform::HeadlessAlerts::Instance().Reset();
  // ... while within the band, or within the class, it goes through.
  Choose(F::kType, 4);
  EXPECT_TRUE(OK());
  EXPECT_EQ(Account("6100").type, "CS");
  SetBalance("6200-", LastYearEnd(), 0.004);  // stored as zero
  ASSERT_NE(Open("6200"), nullptr);
  Choose(F::kType, 6);
  EXPECT_TRUE(OK());
  EXPECT_EQ(Account("6200").type, "CA");
  // 9: a linked account made a bank account.
  AddAccountWithLedgers("1250", "CA");
  qs_test::AddRecord<CProduct>(kProductFile, [](CProduct& p) {
    p.SetText(CProduct::kCode, std::string_view("LNK"));
    p.WStockAcct(P("1250"));
  });
  const std::string linked = Everything();
  ASSERT_NE(Open("1250"), nullptr);
  Choose(F::kType, F::kEntryBank);
  EXPECT_FALSE(OK());
  EXPECT_TRUE(Everything() == linked);
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown().back().messageText, "Can't change this account to a bank account");
}

TEST_F(AccountSave, IsLinkedFindsCurrenciesProductsAndJobsByExactCode) {
  AddAccountWithLedgers("1260", "CA");
  EXPECT_FALSE(IsLinked(P("1260")));
  EXPECT_TRUE(IsLinked(P("4000")));  // the widgets' sales account
  EXPECT_TRUE(IsLinked(P("1200")));  // their stock account
  EXPECT_FALSE(IsLinked(P("400")));
  qs_test::AddRecord<CJob>(kJobFile, [](CJob& j) {
    j.WCode(P("JW"));
    j.WWIPAccount(P("1260"));
  });
  EXPECT_TRUE(IsLinked(P("1260")));
  AddAccountWithLedgers("1270", "CA");
  ChangeByCode<COffLedger>(kOffLedgerFile, COffLedger::kName, "USD", [](COffLedger& c) { c.SetText(COffLedger::kLinkedAccountR, std::string_view("1270")); });
  EXPECT_TRUE(IsLinked(P("1270")));
  EXPECT_FALSE(IsLinked(P("")));
}

TEST_F(AccountSave, AllClosingBalsAreZeroLooksAtEachPastYearEndWithinTheBand) {
  const tPeriod yearEnd = LastYearEnd();
  // Balances are kept in cents: the smallest one stored lies outside the band.
  const double cases[] = {0, 0.01, -0.01, 12.5};
  for (double amount : cases) {
    SCOPED_TRACE(amount);
    SetBalance("6000-", yearEnd, amount);
    bool zero = false;
    qs_test::Walk<CLedger>(kLedgerFile, [&](CLedger& l, CSelection&) {
      Str255 key;
      l.RConcat(key);
      if (PToStd(key) == "6000-") zero = AllClosingBalsAreZero(l);
    });
    EXPECT_EQ(zero, amount > -0.0001 && amount < 0.0001);
  }
  // A period inside the year is no year end.
  SetBalance("6000-", yearEnd, 0);
  SetBalance("6000-", gPeriods.CurrentPeriod(), 500);
  qs_test::Walk<CLedger>(kLedgerFile, [&](CLedger& l, CSelection&) {
    Str255 key;
    l.RConcat(key);
    if (PToStd(key) == "6000-") EXPECT_TRUE(AllClosingBalsAreZero(l));
  });
}

// The document's control, default and linked account settings IsGlobalControl compares with.
TEST_F(AccountSave, IsGlobalControlMatchesEachAccountSettingWithAndWithoutDepartment) {
  const std::vector<uint16_t> offsets = {0,   38,  52,  66,  184, 198, 246, 260, 268,  282,  296,  310,
                                         334, 616, 630, 644, 658, 1280, 1294, 1312, 1358, 1372, 1418};
  ASSERT_EQ(std::size(gtext::kAccountSettings), offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i) EXPECT_EQ(gtext::kAccountSettings[i].offset, offsets[i]);
  for (const tGlobalText& field : gtext::kAccountSettings) gGlobals.SetText(6, field, "");
  gDocGlobals->linkedAccount[0] = 0;
  EXPECT_FALSE(IsGlobalControl(P("4000-@")));
  for (const tGlobalText& field : gtext::kAccountSettings) {
    SCOPED_TRACE(field.offset);
    gGlobals.SetText(6, field, "4000-N1");
    EXPECT_TRUE(IsGlobalControl(P("4000-@")));
    EXPECT_FALSE(IsGlobalControl(P("400-@")));
    gGlobals.SetText(6, field, "4000");
    EXPECT_TRUE(IsGlobalControl(P("4000-@")));
    EXPECT_TRUE(IsGlobalControl(P("4000")));
    gGlobals.SetText(6, field, "");
  }
  StdToP("4100", gDocGlobals->linkedAccount);
  EXPECT_TRUE(IsGlobalControl(P("4100-@")));
  gDocGlobals->linkedAccount[0] = 0;
  // The funds transfer's remembered banks are no settings.
  gGlobals.SetText(6, tGlobalText{222, 8}, "4000");
  EXPECT_FALSE(IsGlobalControl(P("4000-@")));
}

TEST_F(AccountSave, ChooseDeptAnswersTheOneDepartmentChosen) {
  ASSERT_NE(Open("6000"), nullptr);
  WhenList([](CChooseRecs* list) { qs_test::ChecksFixture::Choose(list, "N2"); });
  EXPECT_EQ(form->ChooseDept("NTH"), "N2");
  WhenList([](CChooseRecs* list) { Cancel(list); });
  EXPECT_EQ(form->ChooseDept("NTH"), "");
  // A group without departments: alert 13, no list.
  lists.clear();
  EXPECT_EQ(form->ChooseDept("NONE"), "");
  EXPECT_TRUE(lists.empty());
  EXPECT_NE(platform::HeadlessAlerts::Instance().Shown().back().messageText.find("is empty"), std::string::npos);
  // Documents that keep no departments are never asked.
  gDocGlobals->kindFlags = 4;
  EXPECT_EQ(form->ChooseDept("NTH"), "");
  EXPECT_TRUE(lists.empty());
}

TEST_F(AccountSave, TheClassificationOfThePlainLedgerIsStored) {
  qs_test::AddRecord<CGeneral>(kGeneralFile, [](CGeneral& g) {
    g.ChangePrefix(CGeneral::kClassificationPrefix);
    g.WCode(P("ADMIN"));
  });
  ASSERT_NE(Open("6000"), nullptr);
  form->SelectMenuItemStr(F::kClassification, "ADMIN");
  form->ItemHit(F::kClassification);
  ASSERT_TRUE(OK());
  std::string stored;
  qs_test::Walk<CLedger>(kLedgerFile, [&](CLedger& l, CSelection&) {
    Str255 key, cls;
    l.RConcat(key);
    l.RClass(cls);
    if (PToStd(key) == "6000-") stored = PToStd(cls);
  });
  EXPECT_EQ(stored, "ADMIN");
  EXPECT_EQ(Sound(), "");
}

}  // namespace accountsave_test
