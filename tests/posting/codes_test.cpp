// The account kinds of the chart's code changes on a real document: a new account gets the
// ledgers its group asks for, a deleted one loses them, a new code reaches every record
// that names the account (departments kept where they belong), categories follow; every
// refusal and every failed write leaves the document as it was with the caller told.
#include <gtest/gtest.h>

#include "codes_fixture.h"
#include "database/pulse.h"
#include "database/session.h"
#include "framework/forms/progress.h"
#include "model/ledgers/taxrate.h"
#include "platform/application.h"
#include "posting/checks/doclog.h"

namespace qs_test {
namespace {

class CodeChanges : public CodesFixture {
 protected:
  // A sale, a purchase and a journal posted: lines on the bank, both control accounts,
  // sales, expenses and equity.
  void PostedBook() {
    ASSERT_TRUE(Post({Sale("D0", 100), Purchase("C0", 40),
                      AddTransaction("J1", "JN", current, "", "", 0, {{"1000-", current, 50, 0}, {"3100-", current, 0, 50}})}));
  }
  static std::vector<std::string> LineKeys(uint32_t transaction) {
    std::vector<std::string> keys;
    Walk<CDetail>(kDetailFile, [&](CDetail& d, CSelection&) {
      if (uint32_t(d.GetLong(CDetail::kParentSeq)) != transaction) return;
      Str255 key;
      d.RConcatKey(key);
      keys.push_back(PToStd(key));
    });
    std::sort(keys.begin(), keys.end());
    return keys;
  }
  static bool LogHas(const std::string& event, const std::string& text) {
    bool found = false;
    Walk<CLogRec>(kLogFile, [&](CLogRec& r, CSelection&) {
      uint32_t code = 0;
      r.GetField(4, &code);
      const std::string name{char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
      Str255 info;
      r.GetText(6, info);
      found = found || (name == event && PToStd(info) == text);
    });
    return found;
  }
};

TEST_F(CodeChanges, ANewAccountGetsOneLedgerPerDepartmentOfItsGroupAndNoneTwice) {
  AddGroup("EMPTYG", {});
  AddGroup("G2", {"A", "B"});
  struct Case {
    const char* code;
    const char* group;
    std::vector<std::string> ledgers;
  } cases[] = {
      {"4600", "", {"4600-"}},
      {"4800", "G2", {"4800-A", "4800-B"}},
      {"4700", "EMPTYG", {"4700-"}},  // a group without departments: the last, see below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_TRUE(NewAccount(c.code, c.group));
    EXPECT_EQ(Ledgers(c.code), c.ledgers);
    // Run again (a repeated start-up, say): nothing made twice.
    EXPECT_TRUE(Run(chgNewAccount, "", c.code));
    EXPECT_EQ(Ledgers(c.code), c.ledgers);
  }
  EXPECT_TRUE(LogHas("NACC", "4800"));
  // The department's classification goes onto its ledger.
  bool classified = false;
  Walk<CLedger>(kLedgerFile, [&](CLedger& l, CSelection&) {
    Str255 key, cls;
    l.RConcat(key);
    l.RClass(cls);
    classified = classified || (PToStd(key) == "4800-A" && PToStd(cls) == "CLA");
  });
  EXPECT_TRUE(classified);
  // The ledger check agrees: the plain ledger of a group without departments is no fault.
  EXPECT_EQ(Sound(), "");
  EXPECT_EQ(DanglingReferences(), "");
}

TEST_F(CodeChanges, ANewAccountInAGroupNamingAMissingDepartmentIsRefusedWhole) {
  AddRecord<CDeptSetLink>(kLinkFile, [](CDeptSetLink& link) {
    link.WDept(P("GONE"));
    link.WSet(P("BAD"));
  });
  const std::string before = Everything();
  std::string why;
  EXPECT_FALSE(NewAccount("4900", "BAD", TwoLetterCode("SA"), &why));
  EXPECT_NE(why.find("GONE"), std::string::npos) << why;
  EXPECT_EQ(Everything(), before);  // the account taken back by its caller too
}

TEST_F(CodeChanges, RecodingADepartmentalisedAccountCarriesEveryReferenceKeepingDepartments) {
  AddGroup("G", {"SALES", "A", "B"});
  ASSERT_TRUE(NewAccount("4200", "G"));
  ASSERT_TRUE(Post({AddTransaction("S1", "DI", current, "D0", "1100", 30,
                                   {{"1100-", current, 30, 0}, {"4200-A", current, 0, 10}, {"4200-SALES", current, 0, 20}})}));
  const uint32_t product = AddRecord<CProduct>(kProductFile, [](CProduct& p) {
    p.WCode(P("P1"));
    p.WSalesAcct(P("4200-A"));
    p.WCOGSAcct(P("4200"));
    p.WStockAcct(P("4200-B"));
  });
  const uint32_t job = AddRecord<CJob>(kJobFile, [](CJob& j) {
    j.WCode(P("J1"));
    j.WWIPAccount(P("4200-A"));
  });
  ChangeName("D1", [](CName& n) {
    n.WSplitAcct1(P("4200-B"));
    n.WSplitAcct2(P("4000"));
  });
  const uint32_t rule = AddRecord<CSplit>(kAutoSplitFile, [](CSplit& s) {
    s.WSplitAcct(1, P("4200-A"));
    s.WSplitAcct(3, P("4200-B"));  // only in the third: carried all the same
    s.WSplitAcct(4, P("4200-SALES"));
  });
  const uint32_t currency = AddRecord<COffLedger>(kOffLedgerFile, [](COffLedger& c) {
    c.SetText(COffLedger::kKind, kCurrencyKind);
    c.SetText(COffLedger::kName, P("USD"));
    c.WLinkedU(P("4200"));
    c.WLinkedR(P("4000"));
  });
  {
    StSessionTransaction operation(46);
    std::memcpy(gDocGlobals->debtorWriteOffAccount, P("4200-B").bytes, 8);
    gGlobals.ModelToSections();
    CSession::WriteGlobals(kDocGlobalsArea);
  }

  ASSERT_TRUE(Recode("4200", "4300"));
  EXPECT_EQ(Ledgers("4300"), (std::vector<std::string>{"4300-A", "4300-B", "4300-SALES"}));
  EXPECT_TRUE(Ledgers("4200").empty());
  bool linesCarried = false;
  Walk<CDetail>(kDetailFile, [&](CDetail& d, CSelection&) {
    Str255 key;
    d.RConcatKey(key);
    EXPECT_NE(PToStd(key).rfind("4200", 0), 0u) << PToStd(key);
    linesCarried = linesCarried || PToStd(key) == "4300-SALES";
  });
  EXPECT_TRUE(linesCarried);
  EXPECT_EQ(TextOf(kProductFile, product, CProduct::kSalesAcct), "4300-A");
  EXPECT_EQ(TextOf(kProductFile, product, CProduct::kCOGAcct), "4300");
  EXPECT_EQ(TextOf(kProductFile, product, CProduct::kStockAcct), "4300-B");
  EXPECT_EQ(TextOf(kJobFile, job, CJob::kWIPAccount), "4300");  // jobs take no department
  EXPECT_EQ(TextOf(kNameFile, NameSequence("D1"), CName::kSplitAcct1), "4300-B");
  EXPECT_EQ(TextOf(kNameFile, NameSequence("D1"), CName::kSplitAcct2), "4000");
  EXPECT_EQ(TextOf(kAutoSplitFile, rule, CSplit::kSplitAcct1), "4300-A");
  EXPECT_EQ(TextOf(kAutoSplitFile, rule, CSplit::kSplitAcct3), "4300-B");
  EXPECT_EQ(TextOf(kAutoSplitFile, rule, CSplit::kSplitAcct4), "4300-SALES");
  EXPECT_EQ(TextOf(kOffLedgerFile, currency, COffLedger::kLinkedAccountU), "4300");
  EXPECT_EQ(TextOf(kOffLedgerFile, currency, COffLedger::kLinkedAccountR), "4000");
  EXPECT_EQ(PToStd(gDocGlobals->debtorWriteOffAccount), "4300-B");
  EXPECT_TRUE(LogHas("CACC", "4200"));
  EXPECT_EQ(Sound(), "");
  // Kept through a save and a reopening.
  SaveAndReopen();
  EXPECT_EQ(PToStd(gDocGlobals->debtorWriteOffAccount), "4300-B");
  EXPECT_EQ(Sound(), "");
}

// Each system account's own references follow its new code.
TEST_F(CodeChanges, ASystemAccountsNewCodeReachesTheRecordsThatNameIt) {
  struct Case {
    const char* from;
    const char* to;
    const char* system;
  } cases[] = {{"3000", "3900", "PL"}, {"1100", "1150", "AR"}, {"2100", "2150", "AP"}, {"1000", "1010", "BK"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    Fresh();
    PostedBook();
    ChangeName("D0", [](CName& n) { n.WAccRec(P("1100")); });
    ChangeName("C0", [](CName& n) { n.WAccPay(P("2100")); });
    const uint32_t rec = AddNative(kBankRecsFile, [](CRecord& r) { r.SetText(4, P("1000")); });
    {
      StSessionTransaction operation(46);
      std::memcpy(gDocGlobals->paymentsBankAccount, P("1000").bytes, 5);
      std::memcpy(gDocGlobals->receiptsBankAccount, P("1000").bytes, 5);
      gGlobals.ModelToSections();
      CSession::WriteGlobals(kDocGlobalsArea);
    }
    ASSERT_TRUE(Recode(c.from, c.to));
    const std::string system = c.system;
    if (system == "PL") {
      for (const char* a : {"4000", "4500", "5000", "6000"}) {
        std::string pandl;
        Walk<CAccount>(kAccountFile, [&](CAccount& acc, CSelection&) {
          Str255 code, p;
          acc.RCode(code);
          acc.RPandL(p);
          if (PToStd(code) == a) pandl = PToStd(p);
        });
        EXPECT_EQ(pandl, c.to) << a;
      }
    }
    if (system == "AR") EXPECT_EQ(TextOf(kNameFile, NameSequence("D0"), CName::kRecAccount), c.to);
    if (system == "AP") EXPECT_EQ(TextOf(kNameFile, NameSequence("C0"), CName::kPayAccount), c.to);
    if (system == "BK") {
      EXPECT_EQ(TextOf(kBankRecsFile, rec, 4), c.to);
      EXPECT_EQ(PToStd(gDocGlobals->paymentsBankAccount), c.to);
      EXPECT_EQ(PToStd(gDocGlobals->receiptsBankAccount), c.to);
    }
    // The transactions whose contra was the account follow it.
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 contra;
      t.RContra(contra);
      EXPECT_NE(PToStd(contra), c.from);
    });
    EXPECT_EQ(Sound(), "");
  }
}

TEST_F(CodeChanges, ATaxControlAccountsNewCodeReachesTheTaxRates) {
  const uint16_t GP = TwoLetterCode("GP");
  AddAccount("1500", TwoLetterCode("CA"), GP, "", &book);
  AddRecord<CTaxRate>(kTaxRateFile, [](CTaxRate& r) {
    r.SetText(4, P("ZZ"));
    r.WAccountEx(P("1500"));
  });
  if (gTaxTab) gTaxTab->ReadTaxRates();
  ASSERT_TRUE(Recode("1500", "1510"));
  // The table is written back whole: the rate is found by its code.
  std::string stored;
  Walk<CTaxRate>(kTaxRateFile, [&](CTaxRate& r, CSelection&) {
    Str255 code, held;
    r.GetText(kTaxRateTaxCode, code);
    if (PToStd(code) == "ZZ") stored = PToStd(r.RAccountEx(held));
  });
  EXPECT_EQ(stored, "1510");
  EXPECT_EQ(Sound(), "");
  // A caller that takes its whole operation back after the kept rename (an account window
  // whose later step is refused) finds the table in memory as the document holds it.
  {
    StAbortableTransaction save(8);
    ASSERT_TRUE(Recode("1510", "1520"));
    save.Abort();
  }
  ASSERT_TRUE(gTaxTab);
  Str255 held;
  const CTaxRate* rate = gTaxTab->GetTaxRateRec(P("ZZ"));
  ASSERT_TRUE(rate);
  EXPECT_EQ(PToStd(rate->RAccountEx(held)), "1510");
}

TEST_F(CodeChanges, CategoriesFollowTheirCodeAndAnAccountsLedgersTakeItsCategory) {
  PostedBook();
  ASSERT_TRUE(Change<CAccount>(kAccountFile, CAccount::kCode, "4000", [](CAccount& a) { a.WCategory(P("OLD")); }));
  ASSERT_TRUE(Run(chgAccountCategory, "4000", "OLD"));
  auto categories = [] {
    std::string account, ledger;
    Walk<CAccount>(kAccountFile, [&](CAccount& a, CSelection&) {
      Str255 code, cat;
      a.RCode(code);
      a.RCategory(cat);
      if (PToStd(code) == "4000") account = PToStd(cat);
    });
    Walk<CLedger>(kLedgerFile, [&](CLedger& l, CSelection&) {
      Str255 key, cat;
      l.RConcat(key);
      l.RCategory(cat);
      if (PToStd(key) == "4000-") ledger = PToStd(cat);
    });
    return account + "/" + ledger;
  };
  EXPECT_EQ(categories(), "OLD/OLD");
  ASSERT_TRUE(Run(chgCategoryCode, "OLD", "NEW"));
  EXPECT_EQ(categories(), "NEW/NEW");
  EXPECT_TRUE(LogHas("CCAT", "OLD"));
  EXPECT_EQ(Sound(), "");
}

TEST_F(CodeChanges, ADeletedAccountLosesItsLedgersOnlyOnceItAndItsLinesAreGone) {
  PostedBook();
  AddAccount("4900", TwoLetterCode("SA"), 0, "3000", &book);
  std::string why;
  // Still there: refused.
  EXPECT_FALSE(Run(chgDeleteAccount, "4900", "", &why));
  EXPECT_FALSE(why.empty());
  // Gone but with lines (4000 carries the sale): refused, its ledger kept.
  {
    StSessionTransaction operation(5);
    CSelection* s = CSelection::New(kAccountFile, "");
    s->Search(kSearchNew, CAccount::kCode, kRelEqual, P("4000").bytes);
    s->DeleteSelection();
    s->Dispose();
  }
  EXPECT_FALSE(Run(chgDeleteAccount, "4000", "", &why));
  EXPECT_NE(why.find("transactions"), std::string::npos) << why;
  EXPECT_EQ(Ledgers("4000").size(), 1u);
  {
    StSessionTransaction operation(5);
    CSelection* s = CSelection::New(kAccountFile, "");
    s->Search(kSearchNew, CAccount::kCode, kRelEqual, P("4900").bytes);
    s->DeleteSelection();
    s->Dispose();
  }
  ASSERT_TRUE(Run(chgDeleteAccount, "4900", ""));
  EXPECT_TRUE(Ledgers("4900").empty());
  EXPECT_TRUE(LogHas("DACC", "4900"));
}

// A refused change writes nothing and says why; its caller takes back the account.
TEST_F(CodeChanges, ARefusedNewCodeLeavesTheDocumentAsItWas) {
  PostedBook();
  AddLedger("4700", "", TwoLetterCode("SA"), 0);  // a stray ledger on the code wanted
  struct Case {
    const char* to;
    const char* says;
  } cases[] = {{"4700", "already has ledgers"}, {"4-1", "cannot be an account code"},
               {"4@", "cannot be an account code"}, {"12345678", "cannot be an account code"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    const std::string before = Everything();
    std::string why;
    EXPECT_FALSE(Recode("4000", c.to, &why));
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    EXPECT_EQ(Everything(), before);
  }
  // A code with no account behind it.
  const std::string before = Everything();
  std::string why;
  EXPECT_FALSE(Run(chgAccountCode, "4000", "4444", &why));
  EXPECT_NE(why.find("does not exist"), std::string::npos) << why;
  EXPECT_EQ(Everything(), before);
}

int gCodeWritesLeft = 0;
int gCodeWrites = 0;

// A write that fails at any point of the change takes all of it back.
TEST_F(CodeChanges, AFailedWriteAnywhereInARecodeTakesTheWholeChangeBack) {
  PostedBook();
  AddRecord<CProduct>(kProductFile, [](CProduct& p) {
    p.WCode(P("P1"));
    p.WSalesAcct(P("4000"));
  });
  AddRecord<CSplit>(kAutoSplitFile, [](CSplit& s) { s.WSplitAcct(2, P("4000")); });
  gCodeWrites = 0;
  gRecordStoreFault = [](int16_t, tPRec) { return ++gCodeWrites, OSErr(noErr); };
  {
    // Counted on a copy of the change that is then taken back.
    StAbortableTransaction probe(8);
    ASSERT_TRUE(Recode("4000", "4100"));
    probe.Abort();
  }
  gRecordStoreFault = nullptr;
  const int writes = gCodeWrites;
  ASSERT_GT(writes, 5);
  const std::string before = Everything();
  for (int at = 1; at <= writes; ++at) {
    SCOPED_TRACE(at);
    gCodeWritesLeft = at;
    gRecordStoreFault = [](int16_t, tPRec) { return --gCodeWritesLeft == 0 ? OSErr(-36) : OSErr(noErr); };
    std::string why;
    EXPECT_FALSE(Recode("4000", "4100", &why));
    gRecordStoreFault = nullptr;
    EXPECT_FALSE(why.empty());
    ASSERT_EQ(Everything(), before);
  }
  ASSERT_TRUE(Recode("4000", "4100"));
  EXPECT_EQ(Sound(), "");
}

int gCodeProgressShown = 0;

TEST_F(CodeChanges, WithTheMessagesOffNoProgressShowsAndEachRecordLetsTheEventLoopRun) {
  PostedBook();
  gCodeProgressShown = 0;
  gRecordStoreFault = [](int16_t, tPRec) { return gCodeProgressShown += CurrentProgress() != nullptr, OSErr(noErr); };
  UpdateLedger_Messages(0);
  const int runs = platform::QSApplication::Shared().PendingEventRuns();
  ASSERT_TRUE(Recode("4000", "4100"));
  EXPECT_EQ(gCodeProgressShown, 0);
  // The ledger and the sale's line, each a pass of the event loop.
  EXPECT_GE(platform::QSApplication::Shared().PendingEventRuns() - runs, 2);
  UpdateLedger_Messages(1);
  const int after = platform::QSApplication::Shared().PendingEventRuns();
  ASSERT_TRUE(Recode("4100", "4200"));
  EXPECT_GT(gCodeProgressShown, 0);
  EXPECT_EQ(platform::QSApplication::Shared().PendingEventRuns(), after);
  EXPECT_EQ(CurrentProgress(), nullptr);  // closed at the end
  gRecordStoreFault = nullptr;
}

// An account of thousands of lines: the search for them and the tabulation of their
// addresses are single engine steps, which with the messages off let the event loop run
// too (here at every chance), and every line is still carried.
TEST_F(CodeChanges, WithTheMessagesOffTheSearchForALargeAccountsLinesLetsTheEventLoopRun) {
  PostedBook();
  constexpr int kLines = 3000;
  {
    StSessionTransaction batch(25);
    CSelection* rows = CSelection::New(kDetailFile, "");
    auto* line = new CDetail;
    line->IRecord(rows);
    for (int n = 0; n < kLines; ++n) {
      line->New();
      line->WAccount(P(n % 2 ? "4000-" : "4000"));
      line->WPeriod(int16_t(current));
      line->Write();
    }
    line->Dispose();
    rows->Dispose();
  }
  auto linesOn = [](const std::string& account) {
    int count = 0;
    Walk<CDetail>(kDetailFile, [&](CDetail& d, CSelection&) {
      Str255 key;
      d.RConcatKey(key);
      const std::string stored = PToStd(key);
      count += stored.substr(0, stored.find('-')) == account;
    });
    return count;
  };
  const int onAccount = linesOn("4000");
  ASSERT_GE(onAccount, kLines);

  struct tInterval {
    uint32_t kept = gCodeChangeYieldInterval;
    ~tInterval() { gCodeChangeYieldInterval = kept; }
  } restore;
  gCodeChangeYieldInterval = 0;
  UpdateLedger_Messages(0);
  const uint64_t pulses = StEnginePulse::Calls();
  const int runs = platform::QSApplication::Shared().PendingEventRuns();
  ASSERT_TRUE(Recode("4000", "4100"));
  const uint64_t searchPasses = StEnginePulse::Calls() - pulses;
  EXPECT_GE(searchPasses, 4u);
  // A pass per line carried besides.
  EXPECT_GE(uint64_t(platform::QSApplication::Shared().PendingEventRuns() - runs), uint64_t(kLines) + searchPasses);
  EXPECT_EQ(linesOn("4000"), 0);
  EXPECT_EQ(linesOn("4100"), onAccount);

  // With the progress window instead, the engine does not yield.
  UpdateLedger_Messages(1);
  const uint64_t shown = StEnginePulse::Calls();
  ASSERT_TRUE(Recode("4100", "4200"));
  EXPECT_EQ(StEnginePulse::Calls(), shown);
  EXPECT_EQ(linesOn("4200"), onAccount);
}

TEST_F(CodeChanges, AKindPastTheLastChangesNothing) {
  PostedBook();
  const std::string before = Everything();
  EXPECT_TRUE(Run(13, "4000", "4100"));
  EXPECT_TRUE(Run(255, "4000", "4100"));
  EXPECT_EQ(Everything(), before);
}

}  // namespace
}  // namespace qs_test
