// The compiled-in default tax codes of a new document, one row per code, keyed by locale
// tag. The rows are data kept in resources/taxcodes/defaults.txt; the build turns that
// table into master_rate_table (cmake/EmbedTaxCodes.cmake).
#pragma once

#include <cstdint>

// The marker, in both rate columns, of an all-tax code: the whole amount is tax.
inline constexpr double kAllTaxRate = -1.0;

struct tMasterRate {
  const char* locale;      // as GetLocaleStr gives it ("C", "C-QC"); null ends the table
  const char* code;        // at most 4 characters are taken
  double rateFrom;         // percent on and after the changeover (10.0 is 10 %)
  const char* changeover;  // day/month/year; "00/00/00" for none
  double rateBefore;       // percent before the changeover
  const char* name;
  uint8_t type;         // a tTaxType
  const char* formula;  // of a combined code; empty otherwise
};

extern const tMasterRate master_rate_table[];
extern const int kMasterRateCount;  // rows before the ending one
