// The codes for a file that is not a document, one set for every layer: the super block
// check answers them and the shell's open road answers and explains the same codes.
#pragma once

#include "platform/mactypes.h"

inline constexpr OSErr kNotADocumentErr = -7;
inline constexpr OSErr kBackupArchiveErr = -9;  // begins like a backup archive
