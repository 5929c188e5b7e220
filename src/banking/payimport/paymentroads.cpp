// Command 6410 and the import configuration of a dropped file.
#include "banking/payimport/paymentroads.h"

#include "app/shell/appcommands.h"
#include "banking/payimport/paymentimport.h"
#include "banking/payimport/payoptions.h"
#include "banking/textimport/importmap.h"
#include "foundation/core/alerts.h"
#include "foundation/files/textfile.h"
#include "framework/core/importchore.h"
#include "schema/schema.h"

namespace {

// Runs the payment import over an open text file, showing the options and importing in turn until
// the import reports done or the options are cancelled. InstallPaymentImport ties this to the menu
// command and to the import configuration hook, and both paths end in RunPaymentImport. That
// function leaves the file open on every return, so its two callers close and dispose it.
constexpr int16_t kTextAndCSVFiles = 1;

void ImportConfiguration(CTextFile* file, int16_t kind) {
  if (!file) return;
  if (kind == kPaymentsFile)
    RunPaymentImport(file);
  else
    _SimpleAlert("Setting up an import of this list from a file comes with the import map editor.", "", 2,
                 nullptr, nullptr, nullptr, nullptr, 0);
  file->Close();
  file->Dispose();
}

}  // namespace

bool RunPaymentImport(CTextFile* file) {
  if (!file) return false;
  CMapList map = LastImportMap(kPaymentsFile, false);
  for (;;) {
    if (!RunPayOptions(&map)) return false;
    // The map is kept before the import starts, so accepted options survive an import that returns
    // false. The next pass then reopens the options on this same map.
    SetLastImportMap(map, kPaymentsFile);
    auto* importer = new CImportPayment;
    importer->IImportWithMap(file, nullptr, map);
    const bool done = importer->Import(nullptr);
    importer->Dispose();
    if (done) return true;
  }
}

void InstallPaymentImport() {
  RegisterCommandMaker(kImportPaymentsCommand, {nullptr, [](int32_t) {
                         CTextFile* file = OpenTextFile(kTextAndCSVFiles);
                         if (!file) return false;
                         const bool done = RunPaymentImport(file);
                         file->Close();
                         file->Dispose();
                         return done;
                       }});
  gImportHooks.importConfiguration = ImportConfiguration;
}
