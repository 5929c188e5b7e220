// The statement line's copy and disposal: a line owns its allocation.
#include "banking/statement/statementline.h"

#include "foundation/text/pstring.h"
#include "lists/grid/parseonecol.h"
#include "posting/engine/tempchqinfo.h"

// Cuts text to fit a line's fixed P-string fields, and copies, replaces and disposes of the
// allocation a line owns.
void StoreFieldText(const std::string& text, unsigned char* field, size_t size) {
  Str255 p;
  StdToP(CutAtUtf8Boundary(text, size - 1), p);
  CopyPStringLL(p, field, int16_t(size));
}

CObject* CStatementLine::Copy() {
  // The member-wise copy holds the same allocation pointer until the next line replaces it with a
  // duplicate.
  auto* copy = new CStatementLine(*this);
  copy->allocation = allocation ? static_cast<CTempChqInfo*>(allocation->Copy()) : nullptr;
  return copy;
}

void CStatementLine::SetAllocation(CTempChqInfo* entry) {
  // Setting the entry already held must not dispose of it.
  if (allocation == entry) return;
  if (allocation) allocation->Dispose();
  allocation = entry;
}

void CStatementLine::Dispose() {
  SetAllocation(nullptr);
  CStructure::Dispose();
}
