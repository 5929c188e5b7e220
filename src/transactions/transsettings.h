// The transactions subsystem's settings, as one table: where each is kept and how wide it
// is. The list window keeps its last tab command in the document globals and its
// folders' closed states per user; the entry window's settings join the table.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

enum class tTransSettingPlace : uint8_t {
  kDocumentGlobals,  // section and offset of the document globals, 32 bits
  kUserSettings,     // a 32-bit value under a code of the user's settings
};

struct tTransSetting {
  const char* name;
  tTransSettingPlace place;
  int16_t section;  // globals
  uint32_t offset;  // globals
  OSType code;      // user settings
};

enum class tTransSettingId : uint8_t { kLastListCommand, kListFolderBits };

const tTransSetting& TransSetting(tTransSettingId id);
// The value, 0 while nowhere to read it from.
int32_t ReadTransSetting(tTransSettingId id);
void WriteTransSetting(tTransSettingId id, int32_t value);
