// A small document on disk for the tests and benchmarks of the expression functions that
// read the open document: it is created in a temp folder through CFileSys, made the open
// document (gIFS) with its periods bound, and filled through the record classes and
// selections. Period 101 is January 2023; the current period is 203 (March 2024).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "foundation/core/dates.h"
#include "foundation/files/filespec.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/offledger.h"
#include "model/ledgers/periods.h"
#include "schema/schema.h"
#include "parser/intrinsics/querycontext.h"
#include "tempfolder.h"

namespace qs_test {

class QueryDocument {
 public:
  QueryDocument() {
    if (!folder.Made()) return;
    ischema(gSchema8);
    fs = new CFileSys;
    fs->IFileSys(&gSchema8, true, kMinCacheBytes);
    CFileSpec spec;
    spec.Specify(folder.Path("Books.qsd").c_str());
    if (fs->New(&spec) != noErr) return;
    fs->Open(true);
    if (fs->CheckError() != noErr) return;
    gIFS = fs;
    gDocumentStartedUp = true;
    BindPeriods();
    ready = true;
  }
  ~QueryDocument() {
    gDocumentStartedUp = false;
    gPeriods.IPeriods(nullptr);
    if (fs != nullptr) {
      gIFS = nullptr;
      fs->Close(false);
      fs->Dispose();
    }
  }
  QueryDocument(const QueryDocument&) = delete;
  QueryDocument& operator=(const QueryDocument&) = delete;

  // The last day of period `per` of year index `year`; year 1 is 2023.
  static tDate PeriodEnd(int year, int per) { return MakeDate(0, int16_t(1 + per), int16_t(2022 + year)); }

  // Figures by period: the movement of each period from 101 to the current one.
  void AddLedger(const std::string& code, const std::string& dept, uint16_t type,
                 const std::vector<std::pair<tPeriod, double>>& movements,
                 const std::vector<std::pair<tPeriod, int32_t>>& budgetsA = {}) {
    auto* ledger = new CLedger;
    ledger->IRecord(nullptr);
    Str255 text;
    StdToP(code, text);
    ledger->WCode(text);
    StdToP(dept, text);
    ledger->WDept(text);
    ledger->WType(type);
    double balance = 0;
    for (tPeriod p = 101; p <= gPeriods.CurrentPeriod(); p = gPeriods.Offset(p, 1)) {
      for (const auto& [period, amount] : movements) {
        if (period == p) balance += amount;
      }
      ledger->WBalance(p, balance);
    }
    for (const auto& [period, amount] : budgetsA) ledger->WBudget(period, amount, false);
    Write(kLedgerFile, ledger->ImageBuffer());
    ledger->Dispose();
  }

  // A currency record with one rate for every period kept.
  void AddCurrency(const std::string& code, double rate) {
    CSelection* selection = CSelection::New(kOffLedgerFile, "");
    std::vector<unsigned char> image(size_t(selection->BufferSize()));
    selection->ZeroBuffer(image.data());
    StashInto(selection, image, "Kind", "CUR");
    StashInto(selection, image, "Name", code);
    for (int16_t slot = 0; slot < 92; ++slot) {
      Str255 text;
      StdToP(std::to_string(rate), text);
      selection->Stash(image.data(), int16_t(COffLedger::kFirstBalance + slot), text);
    }
    selection->CreateAndWrite(image.data());
    selection->Dispose();
  }

  // A record of any table from field texts, each read by the field's type.
  void AddRecord(int16_t table, const std::vector<std::pair<std::string, std::string>>& fields) {
    CSelection* selection = CSelection::New(table, "");
    std::vector<unsigned char> image(size_t(selection->BufferSize()));
    selection->ZeroBuffer(image.data());
    for (const auto& [name, value] : fields) StashInto(selection, image, name, value);
    selection->CreateAndWrite(image.data());
    selection->Dispose();
  }

  // A long text field written whole: its 256-byte P-string slots in order.
  void AddRecordWithLongText(int16_t table, const std::vector<std::pair<std::string, std::string>>& fields,
                             const std::string& longField, const std::string& longText) {
    CSelection* selection = CSelection::New(table, "");
    std::vector<unsigned char> image(size_t(selection->BufferSize()));
    selection->ZeroBuffer(image.data());
    for (const auto& [name, value] : fields) StashInto(selection, image, name, value);
    Str255 fieldName;
    StdToP(longField, fieldName);
    int16_t field = FindFieldNum(table, fieldName);
    unsigned char* slots = image.data() + selection->FieldOffset(field) - 16;
    for (size_t slot = 0, at = 0; slot < 4 && at < longText.size(); ++slot) {
      size_t n = std::min<size_t>(255, longText.size() - at);
      slots[slot * 256] = static_cast<unsigned char>(n);
      std::memcpy(slots + slot * 256 + 1, longText.data() + at, n);
      at += n;
    }
    selection->CreateAndWrite(image.data());
    selection->Dispose();
  }

  TempFolder folder;
  CFileSys* fs = nullptr;
  tPerData periods = {};
  bool ready = false;

 private:
  void BindPeriods() {
    gPeriods.IPeriods(&periods);
    periods.PeriodsPerYear = 12;
    periods.CurrentPeriod = 203;
    periods.OpenCount = 3;
    periods.ClosedCount = 12;
    for (tPeriod p = 101; p <= 203; p = gPeriods.Offset(p, 1)) {
      int16_t slot = gPeriods.PerToBalIndex(p);
      periods.OpenedDates[slot] = PeriodEnd(CPeriods::PYearOf(p), CPeriods::PMonthOf(p) - 1) + 86400;
      periods.EndDates[slot] = PeriodEnd(CPeriods::PYearOf(p), CPeriods::PMonthOf(p));
    }
    for (int16_t n = 1; n <= 12; ++n) {
      Str15 name;
      StdToP("P" + std::to_string(n), name);
      gPeriods.SetPerName(n, name);
    }
    Str15 year;
    StdToP("2023", year);
    gPeriods.SetYearName(1, year);
    StdToP("2024", year);
    gPeriods.SetYearName(2, year);
  }

  static void StashInto(CSelection* selection, std::vector<unsigned char>& image,
                        const std::string& name, const std::string& value) {
    Str255 fieldName;
    Str255 text;
    StdToP(name, fieldName);
    StdToP(value, text);
    selection->Stash(image.data(), FindFieldNum(selection->FileNum(), fieldName), text);
  }
  void Write(int16_t table, const unsigned char* image) {
    CSelection* selection = CSelection::New(table, "");
    selection->CreateAndWrite(image);
    selection->Dispose();
  }

};

}  // namespace qs_test
