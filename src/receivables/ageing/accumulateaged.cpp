// The bucket rule of the receivables reports.
#include "receivables/ageing/accumulateaged.h"

#include <algorithm>

#include "model/document/docsettings.h"
#include "model/ledgers/periods.h"
#include "model/transactions/transaction.h"

tDate gPrintNamesDate = 0;
int16_t gPrintNamesPeriod = 0;

namespace {

constexpr int64_t kWeekSeconds = 604800;

int16_t BucketByDate(tDate transDate, int64_t unit) {
  // Signed: a report date near the start of the calendar must not wrap.
  const int64_t date = int64_t(transDate), report = int64_t(gPrintNamesDate);
  if (date >= report - unit) return 3;
  if (date >= report - 2 * unit) return 2;
  if (date >= report - 3 * unit) return 1;
  return 0;
}

int16_t BucketByPeriod(int16_t period) {
  const tPeriod report = tPeriod(gPrintNamesPeriod);
  int32_t d = gPeriods.Difference(report, tPeriod(period));
  const int16_t year = CPeriods::PYearOf(tPeriod(period));
  // A thirteenth period ending with the twelfth is that year's adjustments, not a period
  // of its own: it does not make older transactions older.
  if (year < CPeriods::PYearOf(report) && gPeriods.NumPeriods() == 13) {
    const tDate twelfth = gPeriods.REndDate(tPeriod(year * 100 + 12));
    const tDate thirteenth = gPeriods.REndDate(tPeriod(year * 100 + 13));
    if (twelfth != 0 && twelfth == thirteenth) ++d;
  }
  return int16_t(3 + std::clamp<int32_t>(d, -3, 0));
}

}  // namespace

int16_t AgedBucket(int16_t method, int16_t aging, tDate transDate, int16_t period) {
  switch (method) {
    case kAgeByCycle: {
      const int32_t c = DocSettings().agingCycle, a = aging;
      if (a <= c - 3) return 0;
      if (a == c - 2) return 1;
      if (a == c - 1) return 2;
      return 3;
    }
    case kAgeByWeek: return BucketByDate(transDate, kWeekSeconds);
    case kAgeByFortnight: return BucketByDate(transDate, 2 * kWeekSeconds);
    case kAgeByMonth: return BucketByDate(transDate, 2592000);
    case kAgeByPeriod: return BucketByPeriod(period);
    default: return -1;
  }
}

int16_t AccumulateAged(int16_t method, double buckets[4], const CTransaction& transaction, double amount) {
  const int16_t bucket = AgedBucket(method, transaction.RAging(), transaction.RTransDate(), transaction.RPeriod());
  if (bucket >= 0) buckets[bucket] = amount;
  return bucket;
}
