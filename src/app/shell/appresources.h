// The program's built-in binary resources, each named by a four-character type and a
// number: the sample company's document ('DOVA' 128) and the sample bank statement
// ('QIFs' 128). Their table is made at build time by tools that use this library, so it
// lives in a library of its own (resources/) that the program installs at start; until
// then there are none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/mactypes.h"

struct AppResource {
  OSType type;
  int16_t id;
  const unsigned char* bytes;
  size_t length;
};

// Installs the table (not copied: it lives as long as the program); null clears it.
void InstallAppResources(const AppResource* table, size_t count);
// The resource, or null when there is none.
const AppResource* FindAppResource(OSType type, int16_t id);
