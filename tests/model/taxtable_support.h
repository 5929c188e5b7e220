// A tax table over a document kept in memory: the TaxRate records as images, the tax
// control accounts and the document's tax settings, so that the table's reads, writes,
// conversion and defaults can be checked without a document file.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/core/country.h"
#include "foundation/text/pstring.h"
#include "model/document/docglobals.h"
#include "model/ledgers/taxtable.h"
#include "support/pstr.h"

namespace qs_test {

class MemoryTaxDocument : public TaxDocument {
 public:
  std::vector<std::vector<unsigned char>> records;
  std::vector<std::string> received, paid;  // GR and GP accounts in key order
  std::vector<std::string> plainAccounts;   // may become the received-tax account
  std::vector<std::string> codesInUse;      // carried by detail lines or accounts
  int replaceCount = 0;

  std::vector<std::vector<unsigned char>> ReadTaxRecords() override { return records; }
  void ReplaceTaxRecords(const std::vector<const unsigned char*>& images) override {
    ++replaceCount;
    records.clear();
    for (const unsigned char* image : images)
      records.emplace_back(image, image + kTaxRateImageSize);
  }
  std::vector<std::string> SystemAccounts(uint16_t system) override {
    return system == (('G' << 8) | 'R') ? received : paid;
  }
  bool MakeTaxReceivedAccount(ConstStringPtr account) override {
    std::string code = PToStd(account);
    for (const std::string& plain : plainAccounts)
      if (plain == code) {
        received.push_back(code);
        return true;
      }
    return false;
  }
  bool TaxCodeInUse(ConstStringPtr code) override {
    for (const std::string& used : codesInUse)
      if (MatchPStrings(P(used), code) == 0) return true;
    return false;
  }
};

// A fresh table over a memory document of the given country and province.
class TaxTableTest : public testing::Test {
 protected:
  void SetUp() override {
    savedCountry = gCountryCode;
    savedSettings = gDocCountrySettings;
    gDocCountrySettings = &settings;
    SetTaxDocument(&document);
    gDocGlobals = &globals;
    table = new CTaxTab;
    table->IList();
    gTaxTab = table;
    SetLocale('N', "");
  }
  void TearDown() override {
    gTaxTab = nullptr;
    table->DisposeAll();
    SetTaxDocument(nullptr);
    gDocGlobals = nullptr;
    gDocCountrySettings = savedSettings;
    gCountryCode = savedCountry;
  }

  void SetLocale(char letter, const char* province) {
    settings.letter = letter;
    StdToP(province, settings.subLocale);
    gCountryCode = CountryNumberfromCode(letter);
  }

  // Appends a code: rates in percent, Date 0 so that the second rate always applies.
  CTaxRate* Add(const char* code, double rate, tTaxType type, const char* formula = "") {
    auto* record = new CTaxRate;
    record->IRecord(nullptr);
    record->WCode(P(code));
    record->WRate2(rate);
    record->WType(type);
    record->WCombination(P(formula));
    table->Append(record);
    return record;
  }

  std::string Code(const CTaxRate* record) {
    Str255 text;
    return PToStd(record->RCode(text));
  }
  std::string Formula(const CTaxRate* record) {
    Str255 text;
    return PToStd(record->RCombination(text));
  }

  void SetPSTAccount(const char* account) { StdToP(account, globals.pstAccount); }
  std::string PSTAccount() const { return PToStd(globals.pstAccount); }

  tCountrySettings settings;
  tDocGlobals globals;
  MemoryTaxDocument document;
  CTaxTab* table = nullptr;

 private:
  tCountryLocalisation savedCountry = 0;
  tCountrySettings* savedSettings = nullptr;
};

}  // namespace qs_test
