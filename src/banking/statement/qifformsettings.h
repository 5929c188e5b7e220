// The settings of the bank statement import window, kept in the document globals: the
// defaults of money in and out, the last bank account and importer, and the two switches.
// One table says where each lies; a test holds its places apart from every other reader's.
#pragma once

#include <cstdint>
#include <string>

// Where a setting lies: a section of the globals, an offset in it and a width (the length
// byte included for a text).
struct tQIFFormSetting {
  const char* name;
  int8_t section;
  uint16_t offset;
  uint8_t width;
  bool text;
  // Another part of the program reads or converts the same bytes as this setting.
  bool shared;
};

enum class tQIFFormSettingId : uint8_t {
  kReceiptAccount,   // default account of money in, at most 13 characters
  kPaymentAccount,   // default account of money out
  kLastBank,         // the last bank account chosen
  kSwapPayeeMemo,    // byte
  kMatchExisting,    // byte: match existing transactions and mark lines reconciled
  kLastImporter,     // the importer pop-up's title
  kCount,
};

const tQIFFormSetting* QIFFormSettings(int* count);
const tQIFFormSetting& QIFFormSetting(tQIFFormSettingId id);

std::string ReadQIFFormText(tQIFFormSettingId id);
void WriteQIFFormText(tQIFFormSettingId id, const std::string& text);
bool ReadQIFFormSwitch(tQIFFormSettingId id);
void WriteQIFFormSwitch(tQIFFormSettingId id, bool on);
// Writes the globals' settings to the document (one journalled write).
void StoreQIFFormSettings();
