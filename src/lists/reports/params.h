// The run parameters of a report: which ledgers and periods it covers, how it is broken
// down, the output mode and the device's options, as the settings dialogs set them and
// report documents store them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Flag bits.
inline constexpr uint16_t kRGOmitZeroBalances = 0x0001;
inline constexpr uint16_t kRGIncludeUnposted = 0x0002;
inline constexpr uint16_t kRGPrintMovements = 0x0004;
inline constexpr uint16_t kRGShowDepartments = 0x0008;
inline constexpr uint16_t kRGShowTitle = 0x0010;
inline constexpr uint16_t kRGShowDate = 0x0020;
inline constexpr uint16_t kRGShowPageNumber = 0x0040;
inline constexpr uint16_t kRGSortChoice2 = 0x0080;
inline constexpr uint16_t kRGInvertedSwitch = 0x0200;
inline constexpr uint16_t kRGSortChoice3 = 0x0400;
inline constexpr uint16_t kRGSubSummary = 0x0800;
inline constexpr uint16_t kRGCashBasis = 0x1000;
inline constexpr uint16_t kRGPageBreakBetween = 0x4000;
inline constexpr uint16_t kRGBuiltInReport = 0x8000;
// The tax return reads bits 2 and 3 as its own listing options.
inline constexpr uint16_t kGSTListTransactions = kRGPrintMovements;
inline constexpr uint16_t kGSTListDetailLines = kRGShowDepartments;

// Breakdown kinds.
enum : uint8_t {
  kRGNoBreakdown = 0,
  kRGDepartments = 1,
  kRGCategories = 2,
  kRGDepartmentSet = 3,
  kRGClassifications = 4,
};

struct tRGParams {
  uint16_t flags = 0x0071;
  uint8_t breakdownKind = kRGNoBreakdown;
  uint8_t allSelected = 0;
  // The breakdown items chosen (codes); none when empty.
  std::vector<std::string> scopeList;
  int16_t firstPeriod = 101;
  int16_t fromPeriod = 101;
  int16_t toPeriod = 101;
  uint8_t outputMode = 1;  // tRepMode
  uint8_t pageBreakBetweenPeriods = 0;
  int16_t stripePeriod = 0;
  uint16_t shading[3] = {0xFFFF, 0xEEEE, 0x8000};
};
