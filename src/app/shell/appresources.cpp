// The table of built-in resources the program installed.
#include "app/shell/appresources.h"

namespace {

const AppResource* gTable = nullptr;
size_t gCount = 0;

}  // namespace

void InstallAppResources(const AppResource* table, size_t count) {
  gTable = table;
  gCount = table != nullptr ? count : 0;
}

const AppResource* FindAppResource(OSType type, int16_t id) {
  for (size_t i = 0; i < gCount; ++i)
    if (gTable[i].type == type && gTable[i].id == id) return &gTable[i];
  return nullptr;
}
