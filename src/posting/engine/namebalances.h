// Head offices and their branches among the names: a code ending in "." is a head office,
// and a code with a "." inside belongs to the head office named by the text up to and
// including its first ".".
#pragma once

#include "platform/mactypes.h"

namespace posting {

// Whether the head office of a branch code exists as a name (a code without "." has none).
bool HasHO(ConstStringPtr code);

}  // namespace posting
