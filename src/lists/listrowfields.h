// What a row object of an in-memory list pane answers: the text of one of its fields. The
// entries of a receipt batch, a payment run's cheques and a refunds window's rows are such
// objects; the pane asks them through this and knows nothing else of them.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

class ListRowFields {
 public:
  virtual ~ListRowFields() = default;
  // The field's text as a P-string (empty for a field the object lacks).
  virtual void Fetch(int16_t field, StringPtr text) = 0;
};
