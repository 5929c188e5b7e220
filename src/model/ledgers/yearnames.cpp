// The year names' place in the document: General records whose code is the prefix 'Y'.
// The General table's index is on Code only, so the records are put in year order here.
#include <algorithm>
#include <vector>

#include "database/fsselection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/periods.h"
#include "schema/schema.h"

namespace {

constexpr tDBTransaction kTransYearNames = 28;
constexpr size_t kYearNameBytes = 10;  // a P-string of up to 9 bytes

struct tStoredYear {
  int32_t recordNumber;
  int32_t year;  // the Long field
  std::string name;
};

// The year-name records of the selection's table, in year order (ties in code order).
std::vector<tStoredYear> StoredYears(CSelection* selection) {
  std::vector<tStoredYear> years;
  CGeneral* general = new CGeneral;
  general->IRecord(nullptr);
  selection->AllRecords();
  selection->SortByKey(selection->KeyNumber(CGeneral::kCode), kAscending);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    selection->LoadRecord(general->ImageBuffer());
    ConstStringPtr code = general->TextAt(CGeneral::kCode);
    if (code[0] == 0 || (code[1] != CGeneral::kYearPrefix && code[1] != 'y')) continue;
    Str255 name;
    general->RDescription(name);
    years.push_back({selection->RecordNumber(), general->RLong(), PToStd(name)});
  }
  general->Dispose();
  std::stable_sort(years.begin(), years.end(),
                   [](const tStoredYear& a, const tStoredYear& b) { return a.year < b.year; });
  return years;
}

// A selection of the General table for the scope.
struct GeneralSelection {
  GeneralSelection() : selection(CSelection::New(kGeneralFile, "")) {}
  ~GeneralSelection() { selection->Dispose(); }
  GeneralSelection(const GeneralSelection&) = delete;
  GeneralSelection& operator=(const GeneralSelection&) = delete;
  CSelection* const selection;
};

}  // namespace

bool CPeriods::ReadYearNames() {
  if (gIFS == nullptr) return false;
  GeneralSelection general;
  std::vector<tStoredYear> years = StoredYears(general.selection);
  if (years.size() > size_t(kMaxYearNames)) years.resize(size_t(kMaxYearNames));
  yearNames_.clear();
  for (const tStoredYear& year : years) {
    Str255 name;
    StdToP(year.name, name);
    unsigned char cut[kYearNameBytes];
    CopyPStringLL(name, cut, int16_t(sizeof cut));
    yearNames_.push_back(PToStd(cut));
  }
  yearNamesChanged_ = false;
  return true;
}

// Each stored record takes the name of its place in year order and that year as its
// Long, so that a record of a repeated or missing year keeps no name from the next read;
// records past the last name are deleted.
bool CPeriods::WriteYearNames() {
  if (gIFS == nullptr) return false;
  StSessionTransaction operation(kTransYearNames);
  GeneralSelection general;
  CSelection* selection = general.selection;
  std::vector<tStoredYear> years = StoredYears(selection);
  CGeneral* record = new CGeneral;
  record->IGeneral(nullptr, CGeneral::kYearPrefix);
  Str255 name;
  for (size_t i = 0; i < yearNames_.size(); ++i) {
    StdToP(yearNames_[i], name);
    if (i < years.size()) {
      selection->ClearSelection();
      selection->AddToSelection(years[i].recordNumber);
      selection->LoadRecord(record->ImageBuffer());
      if (selection->LastReadError() != noErr) continue;  // never write zeros over it
      record->WDescription(name);
      record->WLong(int32_t(i));
      selection->WriteRecord(record->ImageBuffer());
    } else {
      record->New();
      Str15 empty = {0};
      record->WCode(empty);
      record->WDescription(name);
      record->WLong(int32_t(i));
      selection->CreateAndWrite(record->ImageBuffer());
    }
  }
  record->Dispose();
  if (years.size() > yearNames_.size()) {
    selection->ClearSelection();
    for (size_t i = yearNames_.size(); i < years.size(); ++i)
      selection->AddToSelection(years[i].recordNumber);
    selection->DeleteSelection();
  }
  yearNamesChanged_ = false;
  return true;
}
