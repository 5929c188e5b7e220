// Sub-files: the child records of one parent held as a list, the record class each child
// table gets, and (over a document) reading, writing, renumbering and deleting children.
#include "model/records/subfile.h"

#include <gtest/gtest.h>

#include "model/transactions/detail.h"
#include "model/records/record.h"
#include "schema/schema.h"
#include "support/fail_capture.h"

namespace {

TEST(SubFile, OnlyChildTablesHaveSubFiles) {
  for (int16_t table : {kDetailFile, kContactsFile, kBuildFile, kMemoFile}) {
    auto* lines = new CSubFile;
    lines->ISubFile(nullptr, table);
    CRecord* record = lines->MakeSubRecord();
    EXPECT_EQ(record->FileNum(), table);
    EXPECT_EQ(dynamic_cast<CDetail*>(record) != nullptr, table == kDetailFile);
    lines->Append(record);
    lines->DisposeAll();
  }
  auto* lines = new CSubFile;
  EXPECT_THROW(lines->ISubFile(nullptr, kProductFile), qs_test::FailCalled);
  lines->Dispose();
}

}  // namespace
