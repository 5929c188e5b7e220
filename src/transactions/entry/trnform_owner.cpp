// What the detail grid reads of the entry window and tells it: the transaction, its date
// and amount, the process mode, the name and its discounts, the document options the grid
// follows, and the notices of changed lines (the totals are in trnform_values.cpp, the
// order-line splits in trnform_commands.cpp). Margins belong to later work on the window:
// their notices do nothing here yet.
#include "foundation/text/pstring.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xtabs.h"
#include "lists/grid/edlist.h"
#include "model/business/names.h"
#include "model/transactions/transaction.h"
#include "transactions/entry/trnform.h"
#include "transactions/list/transsettings.h"

namespace {

// Items the grid hits that belong to the margins, which are not shown yet. A hit of the
// grid itself runs the validity check, so that the amount follows the lines.
constexpr int16_t kQuietGridHits[] = {47, 50};

}  // namespace

CTransaction* CTrnForm::Transaction() { return Trans(); }

tDate CTrnForm::TransDate() { return tDate(GetDate(trnitem::kDate)); }

double CTrnForm::TransGross() { return GetFloat(trnitem::kGross); }

int16_t CTrnForm::ProcessModeItem() { return isOrder && processModeItem ? SelectedMenuItem(processModeItem) : 0; }

CName* CTrnForm::NameRecord() { return nameKnown ? nameRecord : nullptr; }

CXEditText* CTrnForm::SalesPersonField() { return dynamic_cast<CXEditText*>(GetPane(trnitem::kSalesperson)); }

int16_t CTrnForm::ColumnSet() { return detailEdList ? detailEdList->listId : gridSet; }

tTrnGridOptions CTrnForm::GridOptions() {
  using Id = tTransSettingId;
  tTrnGridOptions options;
  options.taxColumnOnItems = TransOption(Id::kTaxColumnOnItems);
  options.jobsOnLines = TransOption(Id::kJobCodesOnLines);
  options.serialTracking = TransOption(Id::kSerialTracking);
  options.detailDateColumn = TransOption(Id::kDetailDateColumn);
  options.availabilityNetOfOrders = TransOption(Id::kAvailNetOfOrders);
  options.keepGrossOnTaxChange = TransOption(Id::kKeepGrossOnTaxChange);
  options.reapplyDefaultsOnQuantity = TransOption(Id::kRepriceOnQuantity);
  options.warnStockShortfalls = TransOption(Id::kWarnShortfalls);
  options.askBeforeReplacingDescription = TransOption(Id::kAskReplaceDescription);
  options.checkJobsOnlyWhereNeeded = TransOption(Id::kJobRuleByAccount);
  options.extendedJobCosting = TransOption(Id::kExtendedJobCosting);
  return options;
}

void CTrnForm::SetAvailabilityNetOfOrders(bool on) { SetTransOption(tTransSettingId::kAvailNetOfOrders, on); }

std::string CTrnForm::DefaultLocation() {
  Str255 location;
  ReadTransText(tTransSettingId::kStockLocation, location);
  return PToStd(location);
}

void CTrnForm::SetDefaultLocation(const std::string& location) {
  Str255 text;
  StdToP(location, text);
  WriteTransText(tTransSettingId::kStockLocation, text);
}

std::string CTrnForm::FlagFieldText() { return GetFieldString(trnitem::kFlag); }

std::string CTrnForm::DetailsTitle() {
  auto* tabs = dynamic_cast<CTabControl*>(GetPane(trnitem::kTabs));
  return tabs ? tabs->GetTabName(int16_t(tabs->GetValue())) : std::string();
}

void CTrnForm::JournalTotals(double* debits, double* credits) {
  *debits = sums[0];
  *credits = sums[1];
}

void CTrnForm::GridItemHit(int16_t item) {
  for (int16_t quiet : kQuietGridHits)
    if (item == quiet) return;
  ItemHit(item);
}

void CTrnForm::LinesChanged() {
  changed = 1;
  // Lines no longer stand in the order of the sorted column.
  if (detailEdList && detailEdList->sortColumn >= 0) {
    detailEdList->sortColumn = -1;
    if (detailEdList->header) detailEdList->header->Refresh();
  }
}

void CTrnForm::MarkChanged() { changed = 1; }
