// The compiled-in charts and the replacement of a document's chart by one of them. The
// replacement deletes the whole chart before the import, so it runs in one abortable
// database transaction: an import that counts an error, or a write that fails, leaves the
// chart as it was, journal or none.
#include "setup/charts/builtincharts.h"

#include <cstring>

#include "app/document/globals.h"
#include "app/document/newdocument.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/country.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/files/textfile.h"
#include "model/ledgers/accounts.h"
#include "platform/memory.h"
#include "schema/schema.h"
#include "setup/charts/acdimport.h"
#include "setup/charts/chartdata.h"

namespace {

constexpr tDBTransaction kChartReplaceKind = 6;

// The caller owns the copy and disposes it; null means that it could not be allocated.
Handle ChartCopyToHandle(const char* text, size_t length) {
  Handle copy = nullptr;
  if (PtrToHand(text, &copy, Size(length)) != noErr) return nullptr;
  return copy;
}

void ChartDeleteAll(int16_t table) {
  CSelection* selection = CSelection::New(table, "chart replacement");
  selection->AllRecords();
  selection->DeleteSelection();
  selection->Dispose();
}

// "C@" is searched as a pattern and takes the codes that begin with C, leaving general codes under
// other letters alone. The pattern has to fit 15 characters.
void ChartDeleteGeneralCodes(const char* pattern) {
  CSelection* generals = CSelection::New(kGeneralFile, "chart replacement codes");
  Str15 p;
  StdToP(pattern, p);
  generals->Search(kSearchNew | kSearchScanFlag, CGeneral::kCode, kRelEqual, p);
  generals->DeleteSelection();
  generals->Dispose();
}

}  // namespace

// A country with a tax table has its own chart: number 2 gives key 130. The others share key 128.
uint16_t MinimalChartKey(int country) {
  return uint16_t(CountryHasTaxTable(country) ? 128 + country : 128);
}

// The table ends at key 0, so 0 cannot be used as a chart's key. An unknown key gives null, which
// CreateDefaultAccounts treats as a failure.
Handle GetDCOAHandle(uint16_t key) {
  for (const tDefaultChart* chart = default_accounts; chart->key != 0; ++chart)
    if (chart->key == key) return ChartCopyToHandle(chart->text, std::strlen(chart->text));
  return nullptr;
}

std::vector<std::string> ChartTemplateNames() {
  std::vector<std::string> names;
  for (const tChartTemplate* chart = kChartTemplates; chart->name != nullptr; ++chart) names.emplace_back(chart->name);
  return names;
}

// Names are compared exactly, case included. The length comes from the table, where the minimal
// charts are measured to their terminating zero.
Handle ChartTemplateText(const std::string& name) {
  for (const tChartTemplate* chart = kChartTemplates; chart->name != nullptr; ++chart)
    if (name == chart->name) return ChartCopyToHandle(chart->text, chart->length);
  return nullptr;
}

bool ReplaceChartOfAccounts(Handle text, bool isTemplate, std::vector<tACDImportError>* errors) {
  Handle copy = text;
  // HandToHand puts a new handle in copy, so the file works on its own text and the caller still
  // has to dispose the one it passed.
  if (copy == nullptr || HandToHand(&copy) != noErr) QS_FAIL("no chart text");
  auto* file = new CMemTextFile;
  file->IMemTextFile(copy);
  // Opened before the first deletion, so that an abort brings back everything removed below.
  StAbortableTransaction replacement(kChartReplaceKind);
  bool imported = false;
  try {
    // The links go with the departments and groups they join.
    for (int16_t table : {kAccountFile, kLedgerFile, kDepartmentFile, kLinkFile}) ChartDeleteAll(table);
    for (const char* codes : {"C@", "S@", "D@"}) ChartDeleteGeneralCodes(codes);
    CACDImport importer;
    // The null sets mean all six columns, everything may be created and nothing updated. That
    // suits a chart just emptied, where each account is new at its first line.
    importer.IACDImport(nullptr, nullptr);
    importer.SetBuiltInChartMode(isTemplate);
    imported = importer.Import(file, false);
    // Copied before the importer goes out of scope and before any abort, so the caller can show
    // why the chart was refused.
    if (errors) *errors = importer.Errors();
  } catch (const DieException&) {
    // A failed write arrives here as an exception: the old chart is restored, the file disposed,
    // and the failure passed on to the caller.
    replacement.Abort();
    file->Dispose();
    throw;
  }
  file->Dispose();
  // Counted errors raise no exception, so this path has to abort by itself. One bad line is enough
  // to keep the old chart.
  if (!imported) {
    replacement.Abort();
    return false;
  }
  replacement.Commit();
  return true;
}

bool CreateDefaultAccounts(std::vector<tACDImportError>* errors) {
  const char letter = char(gGlobals.Byte(5, 27));
  // A document without a country letter falls back to the program's current country.
  const int country = letter != 0 ? CountryNumberfromCode(letter) : gCountryCode;
  Handle text = GetDCOAHandle(MinimalChartKey(country));
  if (text == nullptr) QS_FAIL("no minimal chart");
  std::vector<tACDImportError> found;
  const bool replaced = ReplaceChartOfAccounts(text, false, &found);
  DisposeHandle(text);
  // Logged before the move below, which gives the errors away to the caller.
  for (const tACDImportError& error : found) ConsoleOutput("the minimal chart: %s", error.text.c_str());
  if (errors) *errors = std::move(found);
  return replaced;
}

void InstallChartHooks() {
  // The hook drops the answer, so the console lines are what remains of a refused chart's errors.
  gNewDocumentHooks.createDefaultAccounts = [] { CreateDefaultAccounts(); };
}
