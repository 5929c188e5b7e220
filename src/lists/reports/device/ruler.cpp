// The ruler's columns and the built-in rulers, stated once as data.
#include "lists/reports/device/ruler.h"

namespace {

struct BuiltInRuler {
  int16_t id;
  int16_t stretching;
  std::vector<RepTab> tabs;
};

const std::vector<BuiltInRuler>& BuiltInRulers() {
  static const std::vector<BuiltInRuler> rulers = {
      // Tax code summary: code, rate, count, net, primary, secondary, gross.
      {143, 4, {{40, -1, 'L'}, {60, -1, 'R'}, {70, 1, 'D'}, {30, -1, 'C'}, {99, -1, 'L'},
                {75, 3, 'D'}, {75, 3, 'D'}, {75, 3, 'D'}, {75, 3, 'D'}}},
      // Transactions and detail lines of the tax return.
      {144, 4, {{20, -1, 'C'}, {65, -1, 'R'}, {22, -1, 'L'}, {90, -1, 'L'}, {160, -1, 'L'},
                {75, 3, 'D'}, {75, 3, 'D'}, {75, 3, 'D'}, {75, 3, 'D'}}},
      // Journal lines: reference, account, debit, credit.
      {145, 1, {{128, -1, 'L'}, {90, -1, 'L'}, {75, 1, 'D'}, {75, 1, 'D'}, {50, -1, 'L'}}},
      // Ledger balance lines.
      {151, -1, {{220, -1, 'L'}, {135, 3, 'R'}, {165, 3, 'R'}, {135, 3, 'R'}}},
      // Ledger movement lines.
      {167, 5, {{40, -1, 'R'}, {28, -1, 'C'}, {60, -1, 'R'}, {10, -1, 'L'}, {105, -1, 'L'},
                {160, -1, 'L'}, {60, 1, 'D'}, {20, -1, 'C'}, {70, 1, 'D'}, {70, 1, 'D'},
                {20, -1, 'L'}}},
  };
  return rulers;
}

}  // namespace

void CRepRuler::SetFieldWidth(int16_t column, int16_t width) {
  if (column >= 0 && size_t(column) < tabs.size()) tabs[size_t(column)].width = width;
}
void CRepRuler::SetFieldFormat(int16_t column, int16_t format) {
  if (column >= 0 && size_t(column) < tabs.size()) tabs[size_t(column)].format = format;
}
void CRepRuler::SetFieldJust(int16_t column, char just) {
  if (column >= 0 && size_t(column) < tabs.size()) tabs[size_t(column)].just = just;
}
int32_t CRepRuler::Width() const {
  int32_t width = 0;
  for (const RepTab& tab : tabs) width += tab.width;
  return width;
}

std::unique_ptr<CRepRuler> GetRULR(int16_t id) {
  for (const BuiltInRuler& r : BuiltInRulers())
    if (r.id == id) return std::make_unique<CRepRuler>(r.id, r.tabs, r.stretching);
  return std::make_unique<CRepRuler>(id, std::vector<RepTab>{}, -1);
}
