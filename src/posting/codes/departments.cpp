// Departments, groups and classifications: their ledgers made, combined and deleted as
// groups and departments change.
#include "posting/codes/codekinds.h"

bool DepartmentKind(uint8_t, ConstStringPtr, ConstStringPtr, tCodeChange& change) {
  return change.Refuse("not built yet");
}
