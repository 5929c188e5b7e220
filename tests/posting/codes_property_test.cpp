// Property test of the chart's code changes on a real document: random charts (a
// department group, a departmentalised account, a foreign account with its delta ledger,
// the bank, control and P&L accounts, products, jobs, a currency, rules and names' splits
// naming random accounts) with random posted books, then random runs of every change kind and of
// account merges, each run as its caller runs it (the master record written first, both
// inside one abortable transaction). After a change that is kept the book's oracles and
// the ledger and transaction checks find nothing, a rebuild changes no ledger, and no
// record names an account or ledger that does not exist; a refused change leaves the
// document as it was and says why. The seeds are logged; QS_PROPERTY_SEED runs one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>

#include "codes_fixture.h"

namespace qs_test {
namespace {

class CodesProperty : public CodesFixture {
 protected:
  std::string Fresh() {
    IntegrityFixture::Fresh();
    codes = 0;
    group = "G";
    departments = {"A", "B"};
    AddGroup(group, departments);
    if (!NewAccount("4100", "G")) return "the departmentalised account was not made";
    // Second accounts of the sales and expense types: what a merge may take (the merge
    // window offers only accounts of the same type, system type and currency).
    AddAccount("4010", TwoLetterCode("SA"), 0, "3000", &book);
    AddAccount("6010", TwoLetterCode("EX"), 0, "3000", &book);
    const char* refs[] = {"4000", "4100-A", "4100-B", "4500", "5000", "6000", "1000"};
    for (int i = 0; i < 3; ++i) {
      AddRecord<CProduct>(kProductFile, [&](CProduct& p) {
        p.WCode(P("P" + std::to_string(i)));
        p.WSalesAcct(P(refs[random() % 7]));
        p.WCOGSAcct(P(refs[random() % 7]));
        p.WStockAcct(P(refs[random() % 7]));
      });
      AddRecord<CJob>(kJobFile, [&](CJob& j) {
        j.WCode(P("J" + std::to_string(i)));
        j.WWIPAccount(P(refs[random() % 7]));
      });
      AddRecord<CSplit>(kAutoSplitFile, [&](CSplit& s) {
        for (int n = 1; n <= CSplit::kAccountCount; ++n)
          if (random() % 2) s.WSplitAcct(n, P(refs[random() % 7]));
      });
    }
    AddRecord<COffLedger>(kOffLedgerFile, [&](COffLedger& c) {
      c.SetText(COffLedger::kKind, kCurrencyKind);
      c.SetText(COffLedger::kName, P("USD"));
      c.WLinkedU(P(refs[random() % 7]));
      c.WLinkedR(P(refs[random() % 7]));
    });
    Change<CAccount>(kAccountFile, CAccount::kCode, "4000", [](CAccount& a) { a.WCategory(P("CAT")); });
    if (!Run(chgAccountCategory, "4000", "CAT")) return "the category was not set";
    ChangeName("D0", [](CName& n) { n.WAccRec(P("1100")); });
    ChangeName("C0", [](CName& n) { n.WAccPay(P("2100")); });
    // Bank-statement splits on two names, as the rules name accounts.
    for (const char* name : {"D2", "C1"})
      ChangeName(name, [&](CName& n) {
        n.WSplitAcct1(P(refs[random() % 7]));
        n.WSplitAcct2(P(refs[random() % 7]));
      });
    std::vector<uint32_t> sequences;
    const char* sales[] = {"4000-", "4100-A", "4100-B", "4500-"};
    for (int i = 0; i < 8; ++i) {
      const double amount = double(10 + random() % 90);
      const tPeriod p = gPeriods.Offset(current, -int16_t(random() % 6));
      switch (random() % 3) {
        case 0:
          sequences.push_back(AddTransaction("S" + std::to_string(i), "DI", p, "D" + std::to_string(random() % 4), "1100",
                                             amount, {{"1100-", p, amount, 0}, {sales[random() % 4], p, 0, amount}}));
          break;
        case 1:
          sequences.push_back(Purchase("C" + std::to_string(random() % 3), amount, p));
          break;
        default:
          sequences.push_back(AddTransaction("J" + std::to_string(i), "JN", p, "", "", 0,
                                             {{"1000-", p, amount, 0}, {"3100-", p, 0, amount}}));
      }
    }
    if (!Post(sequences)) return "the book was not posted";
    return Sound();
  }

  std::string FreshCode() { return std::to_string(7000 + ++codes); }
  // The account's code now, after the renames and merges so far.
  std::string Current(std::string code) const {
    for (auto renamed = renames.find(code); renamed != renames.end(); renamed = renames.find(code))
      code = renamed->second;
    return code;
  }
  // An account of the chart, the system ones among them.
  std::string SomeAccount() {
    const char* accounts[] = {"4000", "4100", "4500", "5000", "6000", "3100", "1000", "1100", "2100", "3000"};
    return Current(accounts[random() % 10]);
  }
  // One without a system type: what a group may be given.
  std::string SomePlainAccount() {
    const char* accounts[] = {"4000", "4010", "4500", "5000", "6000", "6010", "3100"};
    return Current(accounts[random() % 7]);
  }

  // One random change as its caller makes it; what went wrong, or empty.
  std::string Step() {
    const uint8_t kind = uint8_t(random() % 14);  // 13: a second chance of a merge
    const std::string before = Everything();
    std::string why, what;
    bool kept = false;
    {
      StAbortableTransaction caller(8);
      auto update = [&](uint8_t k, const std::string& from, const std::string& to) {
        return UpdateLedgers(k, P(from), P(to), &why);
      };
      switch (kind) {
        case chgNewAccount: {
          const std::string code = FreshCode();
          what = "new account " + code;
          AddRecord<CAccount>(kAccountFile, [&](CAccount& a) {
            a.WCode(P(code));
            a.WType(TwoLetterCode("EX"));
            a.WSet(P(random() % 2 ? group : ""));
            a.WPandL(P(Current("3000")));
          });
          kept = update(kind, "", code);
          break;
        }
        case chgDeleteAccount: {
          const std::string code = FreshCode();
          what = "deleted account " + code;
          AddRecord<CAccount>(kAccountFile, [&](CAccount& a) { a.WCode(P(code)); });
          kept = update(chgNewAccount, "", code);
          DeleteWhere(kAccountFile, CAccount::kCode, code);
          kept = kept && update(kind, code, "");
          break;
        }
        case chgAccountCode:
        case chgMergeAccounts:
        case 13: {
          // A merge joins two accounts of one type, as the merge window offers them.
          const char* pairs[][2] = {{"4010", "4000"}, {"4000", "4010"}, {"6010", "6000"}, {"6000", "6010"}};
          const auto& pair = pairs[random() % 4];
          const std::string from = kind == chgAccountCode ? SomeAccount() : Current(pair[0]);
          const std::string to = kind == chgAccountCode ? FreshCode() : Current(pair[1]);
          if (from == to) return {};
          if (kind == chgAccountCode) {
            what = "recode " + from + " to " + to;
            Change<CAccount>(kAccountFile, CAccount::kCode, from, [&](CAccount& a) { a.WCode(P(to)); });
            kept = update(kind, from, to);
            if (kept) renames[from] = to;
          } else {
            what = "merge " + from + " into " + to;
            // The merged-away account goes in the same transaction, as its callers do it.
            kept = update(chgMergeAccounts, from, to);
            if (kept) {
              DeleteWhere(kAccountFile, CAccount::kCode, from);
              kept = update(chgDeleteAccount, from, "");
              if (kept) renames[from] = to;
            }
          }
          break;
        }
        case chgDeptCode: {
          const std::string from = departments[random() % departments.size()], to = "D" + FreshCode();
          what = "department " + from + " to " + to;
          Change<CDepartment>(kDepartmentFile, CDepartment::kCode, from, [&](CDepartment& d) { d.SetText(CDepartment::kCode, P(to)); });
          kept = update(kind, from, to);
          if (kept) std::replace(departments.begin(), departments.end(), from, to);
          break;
        }
        case chgGroupCode: {
          const std::string to = "G" + FreshCode();
          what = "group code " + group + " to " + to;
          kept = update(kind, group, to);
          if (kept) group = to;
          break;
        }
        case chgCategoryCode:
          what = "category code";
          kept = update(kind, category, "C" + FreshCode());
          if (kept) category = "C" + std::to_string(7000 + codes);
          break;
        case chgClassCode:
          what = "classification code";
          kept = update(kind, "CLA", "K" + FreshCode());
          break;
        case chgGroupDepts: {
          if (departments.size() < 2) return {};
          const std::string leaving = departments.back();
          what = "department " + leaving + " leaves group " + group;
          CSelection* links = CSelection::New(kLinkFile, "");
          links->Search(kSearchNew, CDeptSetLink::kDept, kRelEqual, P(leaving).bytes);
          links->Search(kSearchNarrow, CDeptSetLink::kGroup, kRelEqual, P(group).bytes);
          links->DeleteSelection();
          links->Dispose();
          kept = update(kind, group, departments.front());
          if (kept) departments.pop_back();
          break;
        }
        case chgDeptGroups: {
          const std::string dept = "N" + FreshCode();
          what = "department " + dept + " joins group " + group;
          AddGroup(group, {dept});
          kept = update(kind, dept, "");
          if (kept) departments.push_back(dept);
          break;
        }
        case chgAccountGroup: {
          const std::string code = SomePlainAccount();
          what = "group of " + code;
          Change<CAccount>(kAccountFile, CAccount::kCode, code, [&](CAccount& a) {
            a.WSet(P(a.IsDepartmentalised() ? "" : group));
          });
          kept = update(kind, code, departments.front());
          break;
        }
        case chgAccountCategory: {
          const std::string code = SomeAccount(), category = "C" + FreshCode();
          what = "category of " + code;
          Change<CAccount>(kAccountFile, CAccount::kCode, code, [&](CAccount& a) { a.WCategory(P(category)); });
          kept = update(kind, code, category);
          break;
        }
        case chgDeptClass: {
          const std::string dept = departments.front(), cls = "K" + FreshCode();
          what = "classification of " + dept;
          Change<CDepartment>(kDepartmentFile, CDepartment::kCode, dept, [&](CDepartment& d) { d.WClass(P(cls)); });
          kept = update(kind, dept, cls);
          break;
        }
      }
      kept ? caller.Commit() : (void)caller.Abort();
    }
    if (!kept) {
      if (why.empty()) return what + ": refused without a reason";
      if (Everything() != before) return what + ": refused (" + why + ") but the document changed";
      return {};
    }
    ++keptSteps;
    const std::string faults = Sound();
    return faults.empty() ? faults : what + ":" + faults;
  }

  static void DeleteWhere(int16_t table, int16_t field, const std::string& code) {
    CSelection* selection = CSelection::New(table, "");
    selection->Search(kSearchNew, field, kRelEqual, P(code).bytes);
    selection->DeleteSelection();
    selection->Dispose();
  }

  std::string RunBook(uint32_t seed, int steps) {
    random.seed(seed);
    renames.clear();
    category = "CAT";
    keptSteps = 0;
    std::string faults = Fresh();
    if (!faults.empty()) return "the fresh book: " + faults;
    for (int i = 0; i < steps; ++i) {
      faults = Step();
      if (!faults.empty()) return "step " + std::to_string(i) + ", " + faults;
    }
    SaveAndReopen();
    faults = Sound();
    return faults.empty() ? faults : "after reopening:" + faults;
  }

  std::mt19937 random;
  std::map<std::string, std::string> renames;
  std::string group = "G";
  std::vector<std::string> departments{"A", "B"};
  std::string category = "CAT";
  int codes = 0;
  int keptSteps = 0;
};

TEST_F(CodesProperty, RandomChangesKeepEveryBookSoundAndEveryReferenceResolved) {
  std::vector<uint32_t> seeds;
  if (const char* fixed = std::getenv("QS_PROPERTY_SEED")) {
    seeds.push_back(uint32_t(std::strtoul(fixed, nullptr, 10)));
  } else {
    const uint32_t base = uint32_t(std::random_device{}());
    for (uint32_t i = 0; i < 3; ++i) seeds.push_back(base + i);
  }
  int kept = 0;
  for (uint32_t seed : seeds) {
    std::cout << "codes property seed " << seed << std::endl;
    const std::string faults = RunBook(seed, 12);
    ASSERT_EQ(faults, "") << "seed " << seed;
    kept += keptSteps;
  }
  EXPECT_GT(kept, 0);
}

}  // namespace
}  // namespace qs_test
