// The new-document road's windows stood in for by what a user who accepts them does, for the
// programs that take the road without windows (the crash helper, the benchmark): the set-up
// chooses the country and imports a chart template over the minimal chart; the opening
// balances give each bank a balance, the second overdrawn and the third removed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/document/createdocument.h"
#include "app/document/globals.h"
#include "foundation/core/country.h"
#include "platform/memory.h"
#include "setup/assistant/openingbal.h"
#include "setup/charts/builtincharts.h"

namespace qs_test {

// BANK1 1,000.00, each next bank 250.50 more; the second overdrawn, the third removed.
inline std::vector<tOpeningBalance> RoadOpeningBalances() {
  std::vector<tOpeningBalance> rows;
  double amount = 1000;
  for (const auto& [code, description] : OpeningBalanceAccounts()) {
    rows.push_back({code, description + " (opened)", amount, rows.size() != 2, rows.size() == 1});
    amount += 250.5;
  }
  return rows;
}

// The road's hooks without windows: the set-up accepted with the country (0: as made) and the
// chart template named; `accepted` is told as the set-up is accepted, before the road goes on.
inline void InstallRoadWithoutWindows(const std::string& chart, char country,
                                      std::function<void()> accepted = {}) {
  gCreateDocumentHooks = CreateDocumentHooks();
  gCreateDocumentHooks.runSetup = [chart, country, accepted](const std::string&) {
    if (country != 0 && gDocCountrySettings != nullptr) {
      gDocCountrySettings->letter = country;
      gDocCountrySettings->subLocale[0] = 0;
      Localise();
      gGlobals.ModelToSections();
    }
    Handle text = ChartTemplateText(chart);
    const bool replaced = text != nullptr && ReplaceChartOfAccounts(text, true);
    DisposeHandle(text);
    if (replaced && accepted) accepted();
    return replaced;
  };
  gCreateDocumentHooks.runOpeningBalances = [](tDate end) {
    std::string why;
    ApplyOpeningBalances(RoadOpeningBalances(), end, &why);
  };
}

}  // namespace qs_test
