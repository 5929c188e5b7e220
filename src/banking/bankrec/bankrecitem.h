// One row of the reconciliation's statement list: a copy of a ticked detail line taken
// when it was ticked, with the record number of the line it copies.
#pragma once

#include <cstdint>

#include "model/transactions/detail.h"

class CBankRecItem : public CDetail {
 public:
  int32_t recordNumber = -1;
};
