// A document made as the program makes one, for a country, with the new-document road's
// minimal chart: the fixture of the chart tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/newdocument.h"
#include "app/document/sessionstate.h"
#include "app/shell_fixture.h"
#include "foundation/core/country.h"
#include "foundation/text/pstring.h"
#include "schema/schema.h"
#include "setup/charts/builtincharts.h"
#include "support/tempfolder.h"

namespace qs_test {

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
  // A control account setting of the globals (section 6).
  static std::string Setting(uint16_t offset) {
    Str255 text;
    gGlobals.Text(6, tGlobalText{offset, 14}, text);
    return PToStd(text);
  }

  TempFolder folder{"charts"};
};

}  // namespace qs_test
