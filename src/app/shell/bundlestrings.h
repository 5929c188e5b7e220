// String lists of the application bundle (numbers from 3000 up), which the compiled-in
// lists leave out: each is authored in resources/strings/bundle/ in the compiled-in lists'
// format and carried as the built-in resource 'STR#' of its number.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

// The item (from 1) as a P-string of at most 255 bytes, cut on a whole UTF-8 character;
// empty for an item or list that does not exist.
void GetBundleString(StringPtr out, int16_t list, int16_t item);
