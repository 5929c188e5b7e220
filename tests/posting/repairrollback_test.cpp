// A finished repair is one operation of the session journal: Rollback to the operation
// before it gives the document as it was before the repair, every table it touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/document.h"
#include "database/journalwindows.h"
#include "posting/checks/repairs.h"
#include "posting/repairs_records.h"
#include "posting/rollback_steps.h"

namespace {

using qs_test::LogFeedback;
using qs_test::RollBackLastOperation;

class RepairRollback : public qs_test::Repairs {
 protected:
  void SetUp() override {
    Repairs::SetUp();
    HeadlessJournalWindows::Instance().Reset();
  }
  void TearDown() override {
    HeadlessJournalWindows::Instance().Reset();
    Repairs::TearDown();
  }

  // What the repairs below touch.
  static std::vector<std::vector<std::string>> State() {
    return {Dump(kProductFile, {"Code", "Custom4"}), Dump(kDetailFile, {"Detail.StockCode"}),
            Dump(kBuildFile, {"Build.PartCode"}), Dump(kJobSheetFile, {"Resource"}),
            Dump(kInventoryFile, {"ProductSeq", "Location", "Identifier", "Qty"})};
  }
};

// Each repair follows operations of its own, so the operation before it is still in the
// session after the previous case's rollback.
TEST_F(RepairRollback, RollbackTakesAFinishedRepairBackWhole) {
  struct Case {
    const char* name;
    void (*setup)(uint32_t product);
    OSErr (*repair)();
  };
  const Case cases[] = {
      {"product recoding",
       [](uint32_t) {
         Add(kDetailFile, {{"Detail.StockCode", "P1"}});
         Add(kDetailFile, {{"Detail.StockCode", "P2"}});
         Add(kBuildFile, {{"Build.PartCode", "P1"}});
         Add(kJobSheetFile, {{"Job", "J1"}, {"Resource", "P2"}});
       },
       [] { return ReCodeProducts(kReCodeProductField); }},
      {"serial quantities",
       [](uint32_t product) {
         Add(kInventoryFile, {{"ProductSeq", double(product)}, {"Location", "A"}, {"Identifier", ""}, {"Qty", 5}});
         Add(kInventoryFile, {{"ProductSeq", double(product)}, {"Location", "A"}, {"Identifier", "S1"}, {"Qty", 3}});
       },
       [] {
         LogFeedback log;
         return FixSerialQuantities(&log);
       }},
  };
  const uint32_t p1 = Add(kProductFile, {{"Code", "P1"}, {"Type", "P"}, {"Flags", 8}});
  Add(kProductFile, {{"Code", "P2"}, {"Type", "P"}, {"Custom4", "new2"}, {"Flags", 8}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup(p1);
    const auto before = State();
    ASSERT_EQ(c.repair(), noErr);
    ASSERT_NE(State(), before);
    ASSERT_NO_FATAL_FAILURE(RollBackLastOperation());
    EXPECT_EQ(State(), before);
  }
}

}  // namespace
