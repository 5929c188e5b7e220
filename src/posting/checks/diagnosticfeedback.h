// How checks and repairs of the document report to the user, and the base period they
// work from.
#pragma once

#include <cstdint>

#include "model/document/perdata.h"
#include "platform/mactypes.h"

// The session transaction kind of a repair or rebuild of the document: each is one.
inline constexpr uint8_t kTransRepair = 46;

// Implemented by the Diagnostics window; a check given none reports to the log.
class MDiagnosticFeedback {
 public:
  virtual ~MDiagnosticFeedback() = default;
  virtual void LogError(ConstStringPtr line) = 0;
  virtual void LogInfo(ConstStringPtr line) = 0;  // as LogError
  virtual void SetProgressSteps(int32_t steps) = 0;
  virtual void UpdateProgress(int32_t step) = 0;
  virtual bool Stopped() = 0;

  bool deltaTypesFound = false;
  bool fixBalances = false;
  bool repairsEnabled = false;
  int32_t balanceErrors = 0;
  bool verbose = false;
  bool holdLog = false;
};

// From the last purged period, the first period with a balance slot. The walk stops at
// the current period, which always has one: a damaged periods block cannot make it loop.
tPeriod GetOldestPeriod();
