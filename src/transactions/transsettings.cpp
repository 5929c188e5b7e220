// The transactions subsystem's settings table and its reads and writes.
#include "transactions/transsettings.h"

#include <iterator>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "foundation/xdatafile.h"

namespace {

// Rows stand in the order of tTransSettingId, because TransSetting uses the id as the index; the
// static_assert below checks only the count, so a swapped pair would go unnoticed.
constexpr tTransSetting kSettings[] = {
    {"lastListCommand", tTransSettingPlace::kDocumentGlobals, 1, 12, 0},
    {"listFolderBits", tTransSettingPlace::kUserSettings, 0, 0, MakeFourCC("TLfb")},
};
static_assert(std::size(kSettings) == size_t(tTransSettingId::kListFolderBits) + 1);

}  // namespace

const tTransSetting& TransSetting(tTransSettingId id) { return kSettings[size_t(id)]; }

int32_t ReadTransSetting(tTransSettingId id) {
  const tTransSetting& setting = TransSetting(id);
  if (setting.place == tTransSettingPlace::kDocumentGlobals) return gGlobals.Long(setting.section, setting.offset);
  // Without a user settings store the read gives 0, the same answer as for a value of 0.
  CXDataFile* store = UserSettingsBlobStorage();
  return store ? store->GetLongObject(setting.code, 1, 0) : 0;
}

void WriteTransSetting(tTransSettingId id, int32_t value) {
  const tTransSetting& setting = TransSetting(id);
  if (setting.place == tTransSettingPlace::kDocumentGlobals) {
    gGlobals.SetLong(setting.section, setting.offset, value);
    return;
  }
  // Without a store the value is dropped silently, and a later read does not return it.
  if (CXDataFile* store = UserSettingsBlobStorage()) store->PutLongObject(setting.code, 1, value);
}
