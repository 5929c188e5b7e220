// The real program without windows opening a document kept without receivables and
// payables: its start-up makes the two control accounts, and each gets its ledger through
// the chart's code changes. The document read back afterwards is sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "gui/app/logwindow_program.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/ledger.h"
#include "schema/schema.h"

namespace {

using namespace qs_program;

class ControlAccountsProgram : public LogWindowProgram {
 protected:
  template <typename Work>
  void WithDocument(const Work& work, bool save) {
    const bool wasNoGUI = gNoGUI;
    gNoGUI = true;
    ischema(gSchema8);
    InstallSessionHooks();
    gGlobals.app.useSessionFile = true;
    ASSERT_EQ(OpenDocumentFile(document_), noErr);
    work();
    if (save) EXPECT_EQ(SaveOpenDocument(), noErr);
    EXPECT_EQ(CloseOpenDocument(), noErr);
    gNoGUI = wasNoGUI;
  }
  // A new document has its country's minimal chart, control accounts included: they and
  // their ledgers go, so that the start-up has them to make.
  static void DeleteControlAccounts() {
    StSessionTransaction operation(25);
    for (const uint16_t system : {TwoLetterCode("AR"), TwoLetterCode("AP")}) {
      CSelection* accounts = CSelection::New(kAccountFile, "");
      accounts->Search(kSearchNew, CAccount::kSystem, kRelEqual, int(system));
      CSelection* ledgers = CSelection::New(kLedgerFile, "");
      for (accounts->FirstRecord(); !accounts->EndSelection(); accounts->NextRecord()) {
        Str255 code, pattern;
        accounts->FetchField(CAccount::kCode, code, sizeof code);
        StdToP(PToStd(code) + "-@", pattern);
        ledgers->Search(kSearchNew, CLedger::kConcat, kRelEqual, pattern);
        ledgers->DeleteSelection();
      }
      accounts->DeleteSelection();
      ledgers->Dispose();
      accounts->Dispose();
    }
  }
  // "code/system: ledger keys" of each account.
  static std::vector<std::string> Chart() {
    std::vector<std::string> chart;
    CSelection* accounts = CSelection::New(kAccountFile, "");
    CSelection* ledgers = CSelection::New(kLedgerFile, "");
    auto* account = new CAccount;
    auto* ledger = new CLedger;
    account->IRecord(accounts);
    ledger->IRecord(ledgers);
    accounts->AllRecords();
    for (accounts->FirstRecord(); !accounts->EndSelection(); accounts->NextRecord()) {
      account->Read();
      Str255 code, pattern, key;
      account->RCode(code);
      const uint16_t system = account->RSystem();
      if (system != TwoLetterCode("AR") && system != TwoLetterCode("AP")) continue;
      std::string line = PToStd(code) + ":";
      StdToP(PToStd(code) + "-@", pattern);
      ledgers->Search(kSearchNew, CLedger::kConcat, kRelEqual, pattern);
      for (ledgers->FirstRecord(); !ledgers->EndSelection(); ledgers->NextRecord()) {
        ledger->Read();
        ledger->RConcat(key);
        line += " " + PToStd(key);
      }
      chart.push_back(line);
    }
    ledger->Dispose();
    account->Dispose();
    ledgers->Dispose();
    accounts->Dispose();
    std::sort(chart.begin(), chart.end());
    return chart;
  }
};

TEST_F(ControlAccountsProgram, ADocumentKeptWithoutReceivablesAndPayablesGetsItsControlAccountsLedgers) {
  ASSERT_EQ(Run({"--no-gui", "--new", document_, "--close"}), 0);
  std::vector<std::string> before;
  WithDocument(
      [&] {
        // The program's --new gave the document its country's minimal chart.
        EXPECT_EQ(Chart(), (std::vector<std::string>{"ACCPAY: ACCPAY-", "ACCREC: ACCREC-"}));
        DeleteControlAccounts();
        before = Chart();
        gGlobals.SetShort(2, 62, 2);  // kept without receivables and payables
      },
      true);
  ASSERT_EQ(Run({"--no-gui", document_, "--close"}), 0);
  std::vector<std::string> after;
  WithDocument([&] { after = Chart(); }, false);
  // Each new control account has exactly its one ledger.
  std::vector<std::string> made;
  for (const std::string& line : after)
    if (std::find(before.begin(), before.end(), line) == before.end()) made.push_back(line);
  EXPECT_EQ(made, (std::vector<std::string>{"ACCPAY: ACCPAY-", "ACCREC: ACCREC-"})) << ::testing::PrintToString(after);
}

}  // namespace
