// The document settings that names, jobs and the reference-number series keep: the
// debtor ageing cycle, the defaults of new names and jobs, the contact role names and the
// next number of every series kept in the document. They belong to the document's
// globals block (tDocGlobals::settings), where DocSettings finds them while a document is
// open.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

inline constexpr int kContactRoleCount = 16;
inline constexpr int kRefNumberBytes = 12;  // a P-string of up to 11 characters

struct tDocSettings {
  // Debtor ageing: the cycle now running; a posted invoice records the cycle it was
  // posted in.
  int16_t agingCycle = 0;
  // New names: the customer type in the high byte, the supplier type in the low byte.
  uint16_t defaultNameTypes = 0;
  int16_t defaultDebtorTerms = 0;
  // Name codes made by the program are at least this long (never below 5).
  uint8_t nameCodeLength = 0;
  // Names of the contact roles, role bit n naming roleNames[n]; P-strings.
  Str31 roleNames[kContactRoleCount] = {};

  // New jobs.
  Str15 defaultWIPAccount = {};
  double defaultMarkup = 0;
  bool newJobsFlagged = false;  // new jobs get Flags bit 0x0001
  bool extendedJobCosting = false;

  // The next number of each series kept in the globals.
  unsigned char nextAP[kRefNumberBytes] = {};
  unsigned char nextCIPO[kRefNumberBytes] = {};
  unsigned char nextCR[kRefNumberBytes] = {};
  unsigned char nextDI[kRefNumberBytes] = {};
  unsigned char nextQUSO[kRefNumberBytes] = {};
  unsigned char nextRT[kRefNumberBytes] = {};
  unsigned char nextJB[kRefNumberBytes] = {};
  int32_t nextJN = 0;
  int32_t nextBK = 0;
  int32_t secondJournalCounter = 0;
  // Width counts: 0 keeps a number's digits, n pads it to n + 2 digits.
  uint8_t widthDI = 0;
  uint8_t widthCR = 0;
  uint8_t widthRT = 0;
  uint8_t widthQUSO = 0;
  uint8_t widthCIPO = 0;
  bool receiptsShare = false;  // CR with RT
  bool salesShare = false;     // DI with QU/SO and JB

  // The document's country number (3: U.S.A.), which decides what a purge keeps.
  int16_t country = 0;
};

// Settings bound in place of the open document's; null to use those of gDocGlobals (the
// services then work on settings of their own that start empty while no document is open).
extern tDocSettings* gDocSettings;
// gDocSettings, else the open document's, else the empty settings.
tDocSettings& DocSettings();
