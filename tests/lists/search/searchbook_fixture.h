// What the search engine's tests share: a new document with a generated book, the records
// of a table read test-side (so that a search's answer can be checked against a plain
// filter).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "database/selection.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "lists/search/dosearch.h"
#include "lists/sortbook_fixture.h"
#include "model/records/record.h"
#include "support/errorlog.h"
#include "support/tempfolder.h"

namespace qs_test {

// A P-string made from a standard string, for the calls that take one.
struct SearchPText {
  explicit SearchPText(const std::string& text) { StdToP(text, p); }
  operator ConstStringPtr() const { return p; }
  operator StringPtr() { return p; }
  Str255 p;
};

// DoSearch of a text given as a standard string.
inline bool SearchText(const std::string& text, CSelection* sel, bool related, bool quiet, CNameTable* names,
                       bool within) {
  Str255 p;
  StdToP(text, p);
  return DoSearch(p, sel, related, quiet, names, within);
}

// One record of a table as texts, by field number.
struct SearchRow {
  uint32_t sequence = 0;
  std::vector<std::string> fields;
  const std::string& operator[](int16_t field) const { return fields[size_t(field)]; }
};

inline std::vector<SearchRow> SearchRowsOf(CSelection* sel) {
  std::vector<SearchRow> rows;
  CRecord* record = MakeNativeRecord(sel->FileNum());
  record->IRecord(sel);
  for (int32_t i = 0; i < sel->RecordsInSelection(); ++i) {
    if (!record->ReadAtIndex(i)) continue;
    SearchRow row;
    for (int16_t f = 0; f < sel->NumFields(); ++f) {
      Str255 text;
      text[0] = 0;
      if (f == 1 || f >= 4) record->Fetch(f, text);
      row.fields.push_back(PToStd(text));
    }
    row.sequence = uint32_t(std::strtoul(row.fields[1].c_str(), nullptr, 10));
    rows.push_back(std::move(row));
  }
  record->Dispose();
  return rows;
}

inline std::vector<SearchRow> SearchAllRows(int16_t table) {
  CSelection* all = CSelection::New(table, "");
  all->AllRecords();
  auto rows = SearchRowsOf(all);
  all->Dispose();
  return rows;
}

inline std::set<uint32_t> SearchSequences(CSelection* sel) {
  std::set<uint32_t> out;
  for (const auto& row : SearchRowsOf(sel)) out.insert(row.sequence);
  return out;
}

inline std::set<uint32_t> SearchFilter(int16_t table, const std::function<bool(const SearchRow&)>& keep) {
  std::set<uint32_t> out;
  for (const auto& row : SearchAllRows(table)) {
    if (keep(row)) out.insert(row.sequence);
  }
  return out;
}

// A document with a generated book of transactions, debtors D0.. and creditors C0...
class SearchBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    MakeSortBook(folder.Path("Books.qsd"), 80);
    InstallSearchEngine();
  }
  void TearDown() override {
    DisposeSearchCache();
    if (DocumentIsOpenHere()) CloseOpenDocument();
  }

  // A new selection of the table holding the records DoSearch finds (quiet).
  CSelection* Searched(int16_t table, const std::string& text, bool* ok = nullptr) {
    CSelection* sel = CSelection::New(table, "");
    Str255 p;
    StdToP(text, p);
    bool found = DoSearch(p, sel, false, true, nullptr, false);
    if (ok != nullptr) *ok = found;
    return sel;
  }
  std::set<uint32_t> Found(int16_t table, const std::string& text) {
    CSelection* sel = Searched(table, text);
    auto out = SearchSequences(sel);
    sel->Dispose();
    return out;
  }

  TempFolder folder{"search"};
};

}  // namespace qs_test
