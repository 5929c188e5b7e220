// A program with a new invoice's window open is killed once the window drew the next
// invoice number. Reopening the document restores its journal: the series then offers a
// number that no transaction of the document carries (the drawn one again, or a later one),
// and numbers drawn after it are never one already issued.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <set>
#include <string>

#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "model/document/docsettings.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "transactions/list/transforms_fixture.h"

extern char** environ;

namespace qs_test {
namespace {

class TrnNumberCrashTest : public TransFormsTest {
 protected:
  bool RunHelper(const std::string& point) {
    const char* argv[] = {QS_TRNNUMBERCRASH_HELPER, path.c_str(), point.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, QS_TRNNUMBERCRASH_HELPER, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return false;
    int status = 0;
    waitpid(child, &status, 0);
    if (point == "none") return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
  // The number of a reference, its prefix and padding aside.
  static long NumberPart(const std::string& reference) {
    const size_t digits = reference.find_first_of("0123456789");
    return digits == std::string::npos ? -1 : std::stol(reference.substr(digits));
  }
  static std::string NextInvoiceNumber() {
    Str255 next;
    const unsigned char noBank[1] = {0};
    NumberService::Int_GetNextReferenceNumber(kDI, next, noBank);
    return PToStd(next);
  }
  static std::string DrawInvoiceNumber() {
    Str255 drawn;
    const unsigned char noBank[1] = {0};
    NumberService::GetNextReferenceNumberAndIncrementIfShared(kDI, drawn, noBank);
    return PToStd(drawn);
  }
  static std::set<std::string> InvoiceNumbers() {
    std::set<std::string> numbers;
    CSelection* all = CSelection::New(kTransactionFile, "all");
    all->AllRecords();
    auto* trans = new CTransaction;
    trans->IRecord(all);
    for (all->FirstRecord(); !all->EndSelection(); all->NextRecord()) {
      trans->Read();
      Str255 ref;
      if (trans->RShortType() == kDI) numbers.insert(PToStd(trans->ROurRef(ref)));
    }
    trans->Dispose();
    all->Dispose();
    return numbers;
  }
};

TEST_F(TrnNumberCrashTest, AfterAKillWithANewInvoiceOpenItsNumberIsNeverIssuedTwice) {
  // Invoice numbers of four digits: the width the series advances with is the document's.
  DocSettings().widthDI = 2;
  Str255 first;
  StdToP("INV0100", first);
  const unsigned char noBank[1] = {0};
  ASSERT_TRUE(NumberService::ChangeSequence(kDI, first, noBank));
  AddUnpostedTransaction("DI", "INV0098");
  AddUnpostedTransaction("DI", "INV0099");
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  namespace fs = std::filesystem;
  const std::string pristine = folder.Path("pristine.qsd");
  fs::copy_file(path, pristine);

  for (const std::string point : {"opened:1", "none"}) {
    for (const auto& entry : fs::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") fs::remove(entry.path());
    fs::copy_file(pristine, path, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(RunHelper(point)) << point;
    ASSERT_EQ(::OpenDocumentFile(path), noErr) << point;
    const std::set<std::string> issued = InvoiceNumbers();
    ASSERT_EQ(issued.size(), 2u) << point;  // the window saved nothing
    const std::string next = NextInvoiceNumber();
    EXPECT_GE(NumberPart(next), 100) << point << ": " << next;
    // The series keeps the width of its references: the drawn number again, or the one after.
    EXPECT_TRUE(next == "INV0100" || next == "INV0101") << point << ": " << next;
    // Closed unsaved, the window gave its number back.
    if (point == "none") EXPECT_EQ(next, "INV0100");
    const std::string drawn = DrawInvoiceNumber();
    const std::string after = DrawInvoiceNumber();
    EXPECT_EQ(drawn, next) << point;
    EXPECT_NE(after, drawn) << point;
    EXPECT_EQ(after, drawn == "INV0100" ? "INV0101" : "INV0102") << point;
    for (const std::string& number : issued) {
      EXPECT_NE(NumberPart(drawn), NumberPart(number)) << point;
      EXPECT_NE(NumberPart(after), NumberPart(number)) << point;
    }
    ASSERT_EQ(CloseOpenDocument(), noErr) << point;
  }
}

}  // namespace
}  // namespace qs_test
