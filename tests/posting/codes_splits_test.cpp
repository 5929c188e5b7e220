// The names' bank-statement split accounts and the auto-allocation rules' accounts name a
// ledger, as a detail line does. When a department is renamed, a group loses or gains
// departments, or an account joins or leaves a group, each such reference follows the
// ledger it named into the ledger that took its balance, so none is left on a ledger that
// no longer exists; a store refused at one of those records takes the whole change back.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <functional>

#include "departments_fixture.h"
#include "model/business/names.h"
#include "model/business/servicerecords.h"

namespace qs_test {
namespace {

// A name's two split accounts, then a rule's four accounts.
using Splits = std::array<std::string, 6>;

class SplitReferences;

struct SplitCase {
  const char* name;
  std::function<void(SplitReferences&)> prepare;  // the master records as the caller wrote them
  uint8_t kind;
  const char *from, *to;
  Splits before, after;
};

int gSplitStores = 0;
int16_t gSplitFailTable = 0;

class SplitReferences : public DepartmentsFixture, public ::testing::WithParamInterface<SplitCase> {
 public:
  using DepartmentsFixture::Link;
  using DepartmentsFixture::SetGroup;
  using DepartmentsFixture::Unlink;
  static void RenameDepartment(const std::string& from, const std::string& to) {
    Change<CDepartment>(kDepartmentFile, CDepartment::kCode, from,
                        [&](CDepartment& d) { d.SetText(CDepartment::kCode, P(to)); });
  }

 protected:
  void Hold(const Splits& splits) {
    ChangeName("D1", [&](CName& n) {
      n.WSplitAcct1(P(splits[0]));
      n.WSplitAcct2(P(splits[1]));
    });
    rule = AddRecord<CSplit>(kAutoSplitFile, [&](CSplit& s) {
      for (int n = 1; n <= CSplit::kAccountCount; ++n) s.WSplitAcct(n, P(splits[size_t(n + 1)]));
    });
  }
  Splits Stored() const {
    const uint32_t name = NameSequence("D1");
    return {TextOf(kNameFile, name, CName::kSplitAcct1), TextOf(kNameFile, name, CName::kSplitAcct2),
            TextOf(kAutoSplitFile, rule, CSplit::kSplitAcct1), TextOf(kAutoSplitFile, rule, CSplit::kSplitAcct2),
            TextOf(kAutoSplitFile, rule, CSplit::kSplitAcct3), TextOf(kAutoSplitFile, rule, CSplit::kSplitAcct4)};
  }
  uint32_t rule = 0;
};

TEST_P(SplitReferences, FollowTheLedgerThatTookTheirBalance) {
  const SplitCase& c = GetParam();
  if (c.prepare) c.prepare(*this);
  Hold(c.before);
  const std::string before = Everything();

  // A refused store at the name, then at the rule: nothing of the change is kept.
  for (int16_t table : {kNameFile, kAutoSplitFile}) {
    SCOPED_TRACE(table);
    gSplitStores = 0;
    gSplitFailTable = table;
    gRecordStoreFault = [](int16_t at, tPRec) {
      return at == gSplitFailTable && ++gSplitStores == 1 ? OSErr(ioErr) : OSErr(noErr);
    };
    std::string why;
    EXPECT_FALSE(Update(c.kind, c.from, c.to, &why));
    gRecordStoreFault = nullptr;
    EXPECT_EQ(gSplitStores, 1) << "the change never wrote the table";
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(Everything() == before) << "the refused change left writes behind";
  }

  std::string why;
  ASSERT_TRUE(Update(c.kind, c.from, c.to, &why)) << why;
  EXPECT_EQ(Stored(), c.after);
  ExpectSound(c.name);
}

void JoinFirstDepartment(SplitReferences& book) {
  // 4000 in group E, which has no department yet: one ledger without department.
  book.SetGroup("4000", "E");
  book.Link("C", "E");
}

const SplitCase kSplitCases[] = {
    {"department B renamed",
     [](SplitReferences& book) { book.RenameDepartment("B", "RETL"); },
     chgDeptCode, "B", "RETL",
     {"4200-B", "4000", "4300-b", "4300-A", "4200-B", ""},
     {"4200-RETL", "4000", "4300-RETL", "4300-A", "4200-RETL", ""}},
    {"B leaves the group", [](SplitReferences& book) { book.Unlink("B", "G"); }, chgGroupDepts, "G", "A",
     {"4200-B", "4300-A", "4300-B", "4000", "4200-A", "4200-B"},
     {"4200-A", "4300-A", "4300-A", "4000", "4200-A", "4200-A"}},
    {"the group loses every department",
     [](SplitReferences& book) {
       book.Unlink("A", "G");
       book.Unlink("B", "G");
     },
     chgGroupDepts, "G", "A",
     {"4200-B", "4300-A", "4200-A", "4000", "", "4300-B"},
     {"4200", "4300", "4200", "4000", "", "4300"}},
    {"the group's first department", JoinFirstDepartment, chgDeptGroups, "C", "",
     {"4000", "4200-B", "4000", "", "4300-A", "4000"},
     {"4000-C", "4200-B", "4000-C", "", "4300-A", "4000-C"}},
    {"4200 leaves its group", [](SplitReferences& book) { book.SetGroup("4200", ""); }, chgAccountGroup,
     "4200", "",
     {"4200-A", "4300-B", "4200-B", "4300-A", "4000", "4200-b"},
     {"4200", "4300-B", "4200", "4300-A", "4000", "4200"}},
    {"4000 joins the group", [](SplitReferences& book) { book.SetGroup("4000", "G"); }, chgAccountGroup,
     "4000", "B",
     {"4000", "4200-A", "4200-B", "4000", "", "4000"},
     {"4000-B", "4200-A", "4200-B", "4000-B", "", "4000-B"}},
};

INSTANTIATE_TEST_SUITE_P(CodeChanges, SplitReferences, ::testing::ValuesIn(kSplitCases),
                         [](const ::testing::TestParamInfo<SplitCase>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
}  // namespace qs_test
