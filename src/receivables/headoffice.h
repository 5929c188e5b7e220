// Branches and their head office: a name code with a "." before its last character is a
// branch, whose head office is the code cut just after its first "." ("DOVA.NORTH" belongs
// to "DOVA."). The head office counts only when a name with that code exists and is on
// credit (type 2) on the side asked.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

// Cuts the branch code in place to its head office's code and answers true when that head
// office exists with 2 in the Name field given (CName::kCustomerType or kSupplierType);
// otherwise leaves the code as it is and answers false.
bool GetHeadOffice(StringPtr code, int16_t typeField);
