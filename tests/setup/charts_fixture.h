// A document made as the program makes one, for a country, with the new-document road's
// minimal chart: the fixture of the chart tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/newdocument.h"
#include "app/document/sessionstate.h"
#include "app/shell_fixture.h"
#include "database/selection.h"
#include "foundation/core/country.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "schema/schema.h"
#include "setup/charts/builtincharts.h"
#include "support/tempfolder.h"

namespace qs_test {

// Opens real documents in a temporary folder and reads their stored accounts and control-account
// settings back as plain strings that tests can compare. SetUp installs the session and chart
// hooks, which must be in place before MakeDocument creates and opens a file. Accounts, Find and
// Setting then read whichever document is open, so they are called between MakeDocument and
// closing. TearDown closes a document left open before it resets the country and the
// default-accounts hook.
class ChartsDocumentTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    InstallSessionHooks();
    InstallChartHooks();
    gGlobals.app.useSessionFile = true;
  }
  void TearDown() override {
    // A test that stops at a failed assertion can leave its document open, so it is closed here
    // before the base fixture goes.
    if (DocumentIsOpenHere()) CloseOpenDocument();
    gNewDocumentHooks.createDefaultAccounts = nullptr;
    gCountryCode = 0;
    AppTest::TearDown();
  }
  // A new document of the country, open.
  void MakeDocument(tCountryLocalisation country, const std::string& name) {
    gCountryCode = country;
    ASSERT_EQ(CreateDocumentFile(folder.Path(name)), noErr);
  }
  // Every account of the document as stored, by code.
  struct StoredAccount {
    bool found = false;
    std::string type, system, tax, description, group, category, pandl;
    int16_t flags = 0;
  };
  // The high byte is the first letter: 0x4558 gives "EX".
  static std::string TwoLetters(uint16_t code) { return {char(code >> 8), char(code & 0xFF)}; }
  static std::map<std::string, StoredAccount> Accounts() {
    std::map<std::string, StoredAccount> found;
    CSelection* selection = CSelection::New(kAccountFile, "chart test");
    selection->AllRecords();
    auto* account = new CAccount;
    account->IRecord(selection);
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      account->Read();
      Str255 code, text;
      account->RCode(code);
      // Indexing creates the entry, so two records with one code would share it and the last one
      // read would win.
      StoredAccount& a = found[PToStd(code)];
      a.found = true;
      a.type = TwoLetters(account->RType());
      a.system = TwoLetters(account->RSystem());
      account->GetText(CAccount::kTaxCode, text);
      a.tax = PToStd(text);
      account->RDescription(text);
      a.description = PToStd(text);
      account->RSet(text);
      a.group = PToStd(text);
      account->RCategory(text);
      a.category = PToStd(text);
      account->RPandL(text);
      a.pandl = PToStd(text);
      a.flags = account->GetShort(CAccount::kFlags);
    }
    account->Dispose();
    selection->Dispose();
    return found;
  }
  static StoredAccount Find(const std::string& code) {
    const auto accounts = Accounts();
    const auto at = accounts.find(code);
    // An absent code gives a default account whose found is false, which tells it from a stored
    // account with empty fields.
    return at == accounts.end() ? StoredAccount() : at->second;
  }
  // A control account setting of the globals (section 6).
  static std::string Setting(uint16_t offset) {
    Str255 text;
    gGlobals.Text(6, tGlobalText{offset, 14}, text);
    return PToStd(text);
  }

  // Exists before SetUp runs, so derived fixtures can build paths from it in their member
  // initialisers.
  TempFolder folder{"charts"};
};

}  // namespace qs_test
