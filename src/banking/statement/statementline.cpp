// The statement line's copy and disposal: a line owns its allocation.
#include "banking/statement/statementline.h"

#include "posting/engine/tempchqinfo.h"

CObject* CStatementLine::Copy() {
  auto* copy = new CStatementLine(*this);
  copy->allocation = allocation ? static_cast<CTempChqInfo*>(allocation->Copy()) : nullptr;
  return copy;
}

void CStatementLine::SetAllocation(CTempChqInfo* entry) {
  if (allocation == entry) return;
  if (allocation) allocation->Dispose();
  allocation = entry;
}

void CStatementLine::Dispose() {
  SetAllocation(nullptr);
  CStructure::Dispose();
}
