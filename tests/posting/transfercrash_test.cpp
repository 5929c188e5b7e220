// A program making four funds transfers over a posted generated book is killed
// at many points: a transfer written and not yet posted, a record about to be stored, inside
// the transfer's posting. Reopening restores the journal: each transfer is there whole,
// posted with all its lines, or not at all, and in order; the ledgers equal the test's
// recomputation from the transfers found, the books are sound and the structure clean.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "database/fsselection.h"
#include "model/records/subfile.h"
#include "helpers/transfercrash_script.h"
#include "posting/oracles.h"
#include "posting/posting_fixture.h"
#include "posting/transfer_book.h"
#include "structure_check.h"
#include "support/processes.h"

namespace qs_test {
namespace {

class TransferCrashTest : public PostingFixture {};

// The transfer of the reference as the reopened document holds it.
struct FoundTransfer {
  int count = 0;
  bool posted = false;
  int lines = 0;
};

FoundTransfer FindTransfer(const std::string& reference) {
  FoundTransfer found;
  uint32_t sequence = 0;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& trans, CSelection& selection) {
    Str255 text;
    if (PToStd(trans.ROurRef(text)) != reference) return;
    ++found.count;
    found.posted = trans.IsPosted();
    sequence = selection.SequenceNumber();
  });
  if (found.count == 1) {
    auto* lines = new CSubFile;
    CSelection* selection = CSelection::New(kDetailFile, "");
    lines->ISubFile(selection, kDetailFile);
    lines->ReadSubRecords(sequence);
    found.lines = int(lines->GetNumItems());
    lines->DisposeAll();
    selection->Dispose();
  }
  return found;
}

TEST_F(TransferCrashTest, AfterAKillAnywhereEachTransferIsThereWholeOrNotAtAll) {
  // One open period: no year end falls inside the book, whose oracles leave the roll of profit
  // and loss into a plain equity account out.
  OpenPeriods(1);
  Book book;
  ASSERT_TRUE(MakeTransferBook(12, true, &book));
  std::vector<const BookTransaction*> generated;
  for (const BookTransaction& t : book.transactions) generated.push_back(&t);
  // The transfers as the book's transactions, for the ledgers they must leave.
  std::vector<BookTransaction> transfers;
  const tPeriod period = gPeriods.CurrentPeriod();
  for (const ScriptedTransfer& scripted : kScriptedTransfers) {
    BookTransaction t;
    t.ourRef = scripted.reference;
    t.type = "CP";
    for (const ScriptedTransferLine& line : scripted.lines)
      t.lines.push_back({line.key, period, line.debit, line.credit});
    transfers.push_back(t);
  }
  ASSERT_EQ(Joined(BookFaults()), "");
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(DocumentPath(), pristine);

  const std::vector<std::string> points = {"transfer:1", "transfer:2", "transfer:4", "store:1",  "store:3",
                                           "store:6",    "store:10",   "store:15",   "store:24", "store:33",
                                           "ledger:1",   "ledger:6",   "mark:2",     "mark:4",   "flush:1",
                                           "flush:5",    "end:1",      "end:3",      "none"};
  int partial = 0;
  for (const std::string& point : points) {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, DocumentPath(), std::filesystem::copy_options::overwrite_existing);
    const int status = RunToEnd({QS_TRANSFERCRASH_HELPER, DocumentPath(), point});
    if (point == "none")
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the transfers were refused";
    else
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the helper did not end at " << point;

    ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr) << point;
    std::vector<const BookTransaction*> posted = generated;
    bool gap = false;
    size_t made = 0;
    for (size_t n = 0; n < kScriptedTransfers.size(); ++n) {
      const ScriptedTransfer& scripted = kScriptedTransfers[n];
      const FoundTransfer found = FindTransfer(scripted.reference);
      ASSERT_LE(found.count, 1) << point << " " << scripted.reference;
      if (found.count == 0) {
        gap = true;
        continue;
      }
      EXPECT_FALSE(gap) << point << ": " << scripted.reference << " stands after a transfer that is gone";
      EXPECT_TRUE(found.posted) << point << " " << scripted.reference;
      EXPECT_EQ(found.lines, int(scripted.lines.size())) << point << " " << scripted.reference;
      posted.push_back(&transfers[n]);
      ++made;
    }
    if (made > 0 && made < kScriptedTransfers.size()) ++partial;
    if (point == "none") EXPECT_EQ(made, kScriptedTransfers.size());
    EXPECT_EQ(CompareLedgers(book, posted), "") << point;
    EXPECT_EQ(Joined(BookFaults()), "") << point;
    EXPECT_EQ(Describe(CheckStructure(*gIFS)), "") << point;
    ASSERT_EQ(CloseOpenDocument(), noErr) << point;
  }
  EXPECT_GT(partial, 3);  // kills between the first transfer and the last were met
}

}  // namespace
}  // namespace qs_test
