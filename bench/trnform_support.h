// What the entry window's benchmarks share: the program set up headless with the entry
// window's class and form templates, windows opened as the transactions list opens them,
// and a window's lines replaced by made ones.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "app/document/document.h"
#include "app/document/sessionstate.h"
#include "app/shell/quillapp.h"
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "model/transactions/detail.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"
#include "transactions/entry/trnform.h"
#include "transactions/transactions.h"

namespace trnform_bench {

// Once: the schema, an application, the session hooks, the built-in form templates and
// the entry window's class.
inline void SetUpProgram() {
  static bool done = false;
  if (done) return;
  done = true;
  ischema(gSchema8);
  auto* app = new CQuillApp;
  app->IQuillApp();
  gApplication = app;
  InstallSessionHooks();
  gFormTemplateTable = kBuiltInFormTemplates;
  InstallFormItemMakers();
  InstallTransactionEntry();
}

// The window over the selection's current record, or a new one for an empty selection;
// the window takes the selection.
inline CTrnForm* Open(CSelection* chosen) {
  auto* form = dynamic_cast<CTrnForm*>(new_by_enum(CTrnForm::kClass));
  if (form && !form->IForm(CTrnForm::kForm, chosen, nullptr)) form = nullptr;
  return form;
}

// A window of the type over a new transaction, as the list's New opens it.
inline CTrnForm* OpenNew(const char* type) {
  CTransaction::defaultNewType = uint16_t(uint8_t(type[0]) << 8 | uint8_t(type[1]));
  CSelection* none = CSelection::New(kTransactionFile, "new");
  none->ClearSelection();
  return Open(none);
}

// A posted unpaid sales invoice of the name, written in the caller's session transaction.
inline void WriteOpenInvoice(CTransaction* invoice, const std::string& name, const std::string& ourRef,
                             tDate date, double gross, tPeriod period) {
  invoice->New();
  Str255 text;
  StdToP("DII", text);
  invoice->WType(text);
  StdToP("P", text);
  invoice->WStatus(text);
  StdToP(name, text);
  invoice->WDebtorCreditor(text);
  StdToP(ourRef, text);
  invoice->WOurRef(text);
  invoice->WTransDate(date);
  invoice->WGross(gross);
  invoice->WPeriod(period);
  invoice->Write();
}

// The form's lines replaced by count lines that fill makes.
template <typename Fill>
void ReplaceLines(CTrnForm* form, int32_t count, Fill fill) {
  form->details->DisposeItems();
  for (int32_t n = 0; n < count; ++n) {
    auto* line = static_cast<CDetail*>(form->details->MakeSubRecord());
    fill(*line, n);
    form->details->Append(line);
  }
  if (form->Grid()) form->Grid()->SetList(form->details);
}

// The benches' main: the data folder from the environment variable when set, the benches
// run, and the document they opened closed.
inline int RunBenchmarks(int argc, char** argv, const char* dataVariable, std::string* dataFolder) {
  if (const char* folder = std::getenv(dataVariable)) *dataFolder = folder;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gNoGUI = true;  // closing offers a backup: no one is there to answer a window's alert
  if (DocumentIsOpenHere()) CloseOpenDocument();
  return 0;
}

}  // namespace trnform_bench
