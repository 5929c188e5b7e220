// The ageing buckets of the receivables and payables reports: which of the four buckets
// (0 the oldest, 3 current, the order of the Name fields D90Plus, D60Plus, D30Plus,
// DCurrent) a transaction's amount belongs in under one of five ageing methods.
#pragma once

#include <cstdint>

#include "foundation/core/dates.h"

class CTransaction;

// Ageing methods.
enum : int16_t {
  kAgeByCycle = 0,     // ageing runs since the transaction's cycle
  kAgeByWeek = 1,      // 7 days back from the report date
  kAgeByFortnight = 2, // 14 days
  kAgeByMonth = 3,     // 30 days
  kAgeByPeriod = 4,    // periods back from the report period
};

// The report date and period the receivables and payables report was asked for; the
// report sets them before it ages amounts.
extern tDate gPrintNamesDate;
extern int16_t gPrintNamesPeriod;

// Stores the amount into the bucket the transaction's age chooses and answers that bucket.
// It does not add: the caller clears the buckets before each transaction and sums them
// itself. A method outside 0 to 4 stores nothing and answers -1.
int16_t AccumulateAged(int16_t method, double buckets[4], const CTransaction& transaction, double amount);

// The bucket itself, for callers that keep the amounts elsewhere.
int16_t AgedBucket(int16_t method, int16_t aging, tDate transDate, int16_t period);
