// The one root name table that formulas over records chain their field names to, so that
// the built-ins are inserted once rather than for every search.
#include "parser/formularoot.h"

#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"

CNameTable* FormulaRoot() {
  static CNameTable* root = [] {
    auto* table = new CNameTable;
    table->INameTable(nullptr);
    InsertIntrinsics(table);
    return table;
  }();
  return root;
}
