// The statement import window's settings table and its reads and writes. The two default
// accounts and the last bank are the globals' own import fields, which the code changes
// convert and the account checks guard; the switches and the importer's title took bytes
// no other part of the program uses. Never move a place: documents keep their values there.
#include "banking/statement/qifformsettings.h"

#include <iterator>

#include "app/document/globals.h"
#include "database/session.h"
#include "foundation/core/fail.h"
#include "foundation/text/pstring.h"
#include "model/records/recordqueries.h"

namespace {

constexpr tQIFFormSetting kQIFSettings[] = {
    {"qifIncomeDefault", 6, 282, 14, true, true},
    {"qifExpenseDefault", 6, 296, 14, true, true},
    {"qifBank", 6, 310, 8, true, true},
    {"qifSwapPayeeMemo", 4, 71, 1, false, false},
    {"qifMatchExisting", 4, 72, 1, false, false},
    // Bytes 1080-1109: the two after them hold the payment file format item.
    {"qifLastImporter", 6, 1080, 30, true, false},
};
static_assert(std::size(kQIFSettings) == size_t(tQIFFormSettingId::kCount));

tGlobalText QIFFieldOf(const tQIFFormSetting& setting) { return {setting.offset, setting.width}; }

}  // namespace

const tQIFFormSetting* QIFFormSettings(int* count) {
  *count = int(std::size(kQIFSettings));
  return kQIFSettings;
}

const tQIFFormSetting& QIFFormSetting(tQIFFormSettingId id) {
  if (size_t(id) >= std::size(kQIFSettings)) QS_FAIL("unknown statement import setting");
  return kQIFSettings[size_t(id)];
}

std::string ReadQIFFormText(tQIFFormSettingId id) {
  const tQIFFormSetting& setting = QIFFormSetting(id);
  if (!setting.text) return {};
  Str255 text;
  gGlobals.Text(setting.section, QIFFieldOf(setting), text);
  return PToStd(text);
}

void WriteQIFFormText(tQIFFormSettingId id, const std::string& text) {
  const tQIFFormSetting& setting = QIFFormSetting(id);
  if (!setting.text) return;
  Str255 p;
  StdToP(text.substr(0, 255), p);
  gGlobals.SetText(setting.section, QIFFieldOf(setting), p);
}

bool ReadQIFFormSwitch(tQIFFormSettingId id) {
  const tQIFFormSetting& setting = QIFFormSetting(id);
  return !setting.text && gGlobals.Byte(setting.section, setting.offset) != 0;
}

void WriteQIFFormSwitch(tQIFFormSettingId id, bool on) {
  const tQIFFormSetting& setting = QIFFormSetting(id);
  if (!setting.text) gGlobals.SetByte(setting.section, setting.offset, on ? 1 : 0);
}

void StoreQIFFormSettings() {
  CSession::WriteGlobals(kDocGlobalsArea);
}
