// A window with an embedded edit list for the line-item grid's tests: the fixture form 162
// (the list's place, a memo field, OK and Cancel), whose grid shows fixture lines (texts by
// field number) through column list 198 or another, records what its swap procedure and
// exit tests are told, and refuses to leave a cell holding "bad".
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "lists/grid/editclist.h"
#include "lists/grid/edlist.h"
#include "model/records/record.h"

namespace qs_test {

using Texts = std::vector<std::string>;

constexpr int16_t kLinesForm = 162;
constexpr int16_t kLinesItem = 1;
constexpr int16_t kLinesMemoItem = 2;
// The sales lines' list: Item, Qty, Description, Unit Price, per (read-only), Disc.%,
// Extension, TC; a three-line footer under Disc.% and Extension.
constexpr int16_t kSalesLines = 198;

class FixtureLine : public CStructure {
 public:
  void Fetch(int16_t field, StringPtr text) override {
    StdToP(field >= 0 && size_t(field) < fields.size() ? fields[size_t(field)] : std::string{}, text);
  }
  void Stash(int16_t field, ConstStringPtr text) override {
    if (field >= 0 && size_t(field) < fields.size()) fields[size_t(field)] = PToStd(text);
  }
  std::array<std::string, 10> fields;
};

class FixtureLines : public CEditCList {
 public:
  CStructure* MakeItem() override { return new FixtureLine; }
  int16_t Type(const LongPoint& cell) override {
    switch (cell.h) {
      case 1: case 3: case 6: return kCellNumber;
      case 5: return kCellPercent;
      default: return kCellText;
    }
  }
  int16_t Length_(const LongPoint& cell) override { return cell.h == 7 ? 3 : 40; }
  bool ExitTextField(const LongPoint& cell) override {
    Str255 text;
    GetText(cell.v, int16_t(cell.h), text);
    exitTests.push_back(PToStd(text));
    return PToStd(text) != refused;
  }
  static void RecordSwap(void* context, int32_t a, int32_t b) {
    static_cast<FixtureLines*>(context)->swaps.emplace_back(a, b);
  }
  void EndOfList() override { ++endsOfList; }

  std::string refused = "bad";
  std::vector<std::string> exitTests;
  std::vector<std::pair<int32_t, int32_t>> swaps;
  int endsOfList = 0;
};

// The form's list item becomes an embedded edit list over column list listId.
class LinesForm : public CForm {
 public:
  explicit LinesForm(int16_t id) : listId(id) {}
  CPane* MakeListPane(int16_t, int16_t) override { return new FixtureLines; }
  void Setup(CObject*) override {
    edList = new CEdList;
    built = edList->IEdList(this, listId, kLinesItem, false, 0);
  }
  void DoCommand(int32_t command) override {
    commands.push_back(command);
    CForm::DoCommand(command);
  }
  FixtureLines* Lines() { return static_cast<FixtureLines*>(edList->grid); }

  int16_t listId;
  CEdList* edList = nullptr;
  bool built = false;
  std::vector<int32_t> commands;
};

// Lines whose first fields are the texts given, one line a row.
inline CList* FixtureLineList(const std::vector<std::vector<std::string>>& rows) {
  auto* list = new CList;
  list->IList();
  for (const auto& row : rows) {
    auto* line = new FixtureLine;
    for (size_t i = 0; i < row.size() && i < line->fields.size(); ++i) line->fields[i] = row[i];
    list->Append(line);
  }
  return list;
}

// Column c of every row, top to bottom.
inline std::vector<std::string> ColumnTexts(CEditCList* grid, int16_t column) {
  std::vector<std::string> texts;
  for (int32_t row = 0; row < grid->rows; ++row) {
    Str255 text;
    grid->GetText(row, column, text);
    texts.push_back(PToStd(text));
  }
  return texts;
}

}  // namespace qs_test
