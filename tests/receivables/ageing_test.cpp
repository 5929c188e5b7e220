// Ageing over a real document: the bucket rule under each method (cycle counts, the 30-day
// boundary, periods with a thirteenth that closes the year, one array reused), the ageing
// dialog (when debtors were last aged, the warning after a recent run, the cut-off date
// enabled by its box, a run with and without it) and, over random posted books, every run
// moving each debtor one bucket with DBalance kept and the books sound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include "app/shell/appcommands.h"
#include "foundation/core/objects.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/views/window.h"
#include "model/document/docsettings.h"
#include "model/ledgers/periods.h"
#include "platform/alert.h"
#include "platform/nativeview.h"
#include "posting/checks/doclog.h"
#include "receivables/ageing/accumulateaged.h"
#include "receivables/ageing/aging.h"
#include "receivables/ageing_fixture.h"
#include "receivables/receivables.h"
#include "transactions/list/transforms_fixture.h"

namespace qs_test {
namespace {

constexpr tDate kAgeingDay = 86400;

class AgeingTest : public TransFormsTest {
 protected:
  void SetUp() override {
    TransFormsTest::SetUp();
    MakeReceiptBook();
    InstallReceivablesHooks();
    // The program's log, where runs are recorded and the dialog finds the last one.
    InstallDocumentLogHooks();
    platform::HeadlessAlerts::Instance().Reset();
    savedDate = gPrintNamesDate;
    savedPeriod = gPrintNamesPeriod;
  }
  void TearDown() override {
    Close();
    gPrintNamesDate = savedDate;
    gPrintNamesPeriod = savedPeriod;
    platform::HeadlessAlerts::Instance().Reset();
    TransFormsTest::TearDown();
  }
  CAging* Open() {
    Close();
    form = new CAging;
    DetectDisposal(form);
    if (!form->IForm(CAging::kForm, nullptr, nullptr)) {
      ForgetDisposal(form);
      form = nullptr;
    }
    return form;
  }
  void Close() {
    if (form && !Disposed(form)) form->Dispose();
    if (form) ForgetDisposal(form);
    form = nullptr;
  }
  bool Shown(int16_t item) { return form->GetPane(item)->IsVisible(); }
  bool Enabled(int16_t item) { return form->GetPane(item)->IsEnabled(); }
  std::string Text(int16_t item) {
    Str255 text;
    form->GetTextString(item, text, 255);
    return PToStd(text);
  }
  // A run through the dialog as the user makes it: the box ticked with the date typed, or
  // not ticked; OK. Whether the dialog closed.
  bool AgeThroughDialog(tDate cutOff) {
    if (!Open()) return false;
    if (cutOff != 0) {
      form->HitButton(CAging::kToDate, false, true);
      form->SetDate(CAging::kCutOff, int32_t(cutOff));
    }
    form->HitDefault();
    const bool closed = Disposed(form);
    if (closed) {
      ForgetDisposal(form);
      form = nullptr;
    }
    return closed;
  }
  static int16_t Bucket(int16_t method, int16_t aging, tDate date, int16_t period) {
    auto* t = new CTransaction;
    t->IRecord(nullptr);
    t->WAging(aging);
    t->WTransDate(date);
    t->WPeriod(period);
    double buckets[4] = {-1, -1, -1, -1};
    const int16_t bucket = AccumulateAged(method, buckets, *t, 12.5);
    t->Dispose();
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(buckets[i], i == bucket ? 12.5 : -1) << "bucket " << i;
    return bucket;
  }

  CAging* form = nullptr;
  tDate savedDate = 0;
  int16_t savedPeriod = 0;
};

TEST_F(AgeingTest, TheBucketOfEachMethod) {
  DocSettings().agingCycle = 10;
  const tDate report = MakeDate(15, 6, 2026) + 12 * 3600;
  gPrintNamesDate = report;
  const tPeriod current = gPeriods.CurrentPeriod();
  gPrintNamesPeriod = current;
  const struct {
    int16_t method, aging;
    tDate date;
    tPeriod period;
    int16_t bucket;
  } cases[] = {
      // Cycles: the count is 10.
      {0, 7, 0, 0, 0}, {0, -3, 0, 0, 0}, {0, 8, 0, 0, 1}, {0, 9, 0, 0, 2}, {0, 10, 0, 0, 3}, {0, 11, 0, 0, 3},
      // 30 days: exactly 30 days back is current, a second earlier is not.
      {3, 0, report - 30 * kAgeingDay, 0, 3}, {3, 0, report - 30 * kAgeingDay - 1, 0, 2},
      {3, 0, report - 60 * kAgeingDay, 0, 2}, {3, 0, report - 90 * kAgeingDay, 0, 1},
      {3, 0, report - 90 * kAgeingDay - 1, 0, 0}, {3, 0, report + 40 * kAgeingDay, 0, 3}, {3, 0, 0, 0, 0},
      // Weeks and fortnights.
      {1, 0, report - 7 * kAgeingDay - 1, 0, 2}, {1, 0, report - 21 * kAgeingDay - 1, 0, 0},
      {2, 0, report - 14 * kAgeingDay, 0, 3}, {2, 0, report - 28 * kAgeingDay - 1, 0, 1},
      // Periods: the report's and a later one are current; three or more back is the oldest.
      {4, 0, 0, current, 3}, {4, 0, 0, gPeriods.Offset(current, 2), 3}, {4, 0, 0, gPeriods.Offset(current, -1), 2},
      {4, 0, 0, gPeriods.Offset(current, -2), 1}, {4, 0, 0, gPeriods.Offset(current, -3), 0},
      {4, 0, 0, gPeriods.Offset(current, -7), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << " aging " << c.aging << " date " << c.date
                                    << " period " << c.period);
    EXPECT_EQ(Bucket(c.method, c.aging, c.date, c.period), c.bucket);
  }
  // Another method stores nothing.
  for (int16_t method : {-1, 5, 99}) EXPECT_EQ(Bucket(method, 0, report, current), -1);
}

TEST_F(AgeingTest, AThirteenthPeriodEndingWithTheTwelfthDoesNotCountInEarlierYears) {
  const int16_t savedCount = gPeriods.NumPeriods();
  gPeriods.SetNumPeriods(13);
  const int16_t year = CPeriods::PYearOf(gPeriods.CurrentPeriod());
  const tPeriod report = tPeriod(year * 100 + 1);
  gPrintNamesPeriod = report;
  const tPeriod p11 = tPeriod((year - 1) * 100 + 11), p12 = tPeriod(p11 + 1), p13 = tPeriod(p11 + 2);
  const tDate yearEnd = MakeDate(31, 3, 2026);
  gPeriods.WEndDate(p11, yearEnd - 31 * kAgeingDay);
  gPeriods.WEndDate(p12, yearEnd);
  const struct {
    tDate thirteenthEnds;
    int16_t b11, b12, b13;
  } cases[] = {
      {yearEnd + 10 * kAgeingDay, 0, 1, 2},  // a period of its own
      {yearEnd, 1, 2, 3},                    // the twelfth's adjustments: that year counts one less
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.thirteenthEnds);
    gPeriods.WEndDate(p13, c.thirteenthEnds);
    EXPECT_EQ(Bucket(4, 0, 0, p11), c.b11);
    EXPECT_EQ(Bucket(4, 0, 0, p12), c.b12);
    EXPECT_EQ(Bucket(4, 0, 0, p13), c.b13);
    // Within the report's own year the thirteenth counts as any period.
    gPrintNamesPeriod = tPeriod(year * 100 + 13);
    EXPECT_EQ(Bucket(4, 0, 0, tPeriod(year * 100 + 12)), 2);
    gPrintNamesPeriod = report;
  }
  gPeriods.SetNumPeriods(savedCount);
}

TEST_F(AgeingTest, OneArrayReusedKeepsOnlyTheLastAmountOfABucket) {
  DocSettings().agingCycle = 4;
  double buckets[4] = {0, 0, 0, 0};
  for (double amount : {30.0, 7.25}) {
    auto* t = new CTransaction;
    t->IRecord(nullptr);
    t->WAging(3);
    EXPECT_EQ(AccumulateAged(kAgeByCycle, buckets, *t, amount), 2);
    t->Dispose();
  }
  EXPECT_DOUBLE_EQ(buckets[2], 7.25);
  EXPECT_DOUBLE_EQ(buckets[0] + buckets[1] + buckets[3], 0);
}

TEST_F(AgeingTest, ARunLessThan25DaysAfterTheLastIsWarnedOf) {
  const tDate now = MakeDate(1, 9, 2026) + 9 * 3600;
  const struct {
    tDate last;
    bool recent;
  } cases[] = {{0, false},
               {now - 20 * kAgeingDay, true},
               {now - 26 * kAgeingDay, false},
               {tDate(now - CAging::kRecentSeconds + 1), true},
               {tDate(now - CAging::kRecentSeconds), false}};
  for (const auto& c : cases) EXPECT_EQ(CAging::AgedRecently(c.last, now), c.recent) << c.last;

  // Never aged: no warning, no beep; the cut-off date waits for its box.
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(Text(CAging::kLastAged), "Debtors were last aged on <never>.");
  EXPECT_FALSE(Shown(CAging::kWarning));
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), 0);
  EXPECT_EQ(tDate(form->GetDate(CAging::kCutOff)), gPeriods.REndDate(gPeriods.CurrentPeriod()));
  EXPECT_FALSE(Enabled(CAging::kCutOff));
  form->HitButton(CAging::kToDate, false, true);
  EXPECT_TRUE(form->IsSet(CAging::kToDate));
  EXPECT_TRUE(Enabled(CAging::kCutOff));
  form->HitButton(CAging::kToDate, false, true);
  EXPECT_FALSE(Enabled(CAging::kCutOff));
  form->HitCancel();
  form = nullptr;

  // Aged just now: two beeps and the warning, with the date of that run.
  ASSERT_TRUE(AgeThroughDialog(0));
  platform::HeadlessAlerts::Instance().Reset();
  ASSERT_NE(Open(), nullptr);
  EXPECT_TRUE(Shown(CAging::kWarning));
  EXPECT_EQ(Text(CAging::kWarning), "Debtors were last aged less than 25 days ago.");
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), 2);
  EXPECT_NE(Text(CAging::kLastAged).find("Debtors were last aged on "), std::string::npos);
  EXPECT_EQ(Text(CAging::kLastAged).find("<never>"), std::string::npos);
}

TEST_F(AgeingTest, TheDialogPassesTheLayoutCheckWithAndWithoutTheWarning) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CAging::kForm);
  ASSERT_NE(entry, nullptr);
  FormTemplate formTemplate{};
  ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{});
  ASSERT_TRUE(AgeThroughDialog(0));
  ASSERT_NE(Open(), nullptr);
  form->HitButton(CAging::kToDate, false, true);
  ASSERT_TRUE(Shown(CAging::kWarning));
  EXPECT_EQ(CheckFormLayout(BuiltFormLayout(*form, formTemplate)), std::vector<std::string>{});
  EXPECT_TRUE(form->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/aging-5027.png"));
}

TEST_F(AgeingTest, TheCommandRunsTheDialogAndATickedBoxWithoutADateAsksAgain) {
  EXPECT_TRUE(HasCommandMaker(CAging::kCommand));
  ASSERT_NE(Open(), nullptr);
  form->HitButton(CAging::kToDate, false, true);
  form->SetFieldString(CAging::kCutOff, "");
  const int16_t cycle = DocSettings().agingCycle;
  form->HitDefault();
  EXPECT_FALSE(Disposed(form)) << "the dialog closed without a date";
  EXPECT_EQ(DocSettings().agingCycle, cycle);
  EXPECT_EQ(gLog->GetLastAgedDate(), 0u);
}

TEST_F(AgeingTest, RunsOverRandomBooksMoveEveryDebtorOneBucketAndKeepTheBooksSound) {
  const char* seedText = std::getenv("QS_PROPERTY_SEED");
  const uint32_t first = seedText ? uint32_t(std::strtoul(seedText, nullptr, 10)) : std::random_device{}();
  std::cout << "seed " << first << "\n";
  std::mt19937 random(first);
  const tDate today = CurrentDate();
  for (int run = 0; run < 6; ++run) {
    SCOPED_TRACE(run);
    AddRandomInvoices(random, 8, today, "R" + std::to_string(run) + "-");
    const tDate cutOff = random() % 2 ? today - tDate(random() % 30) * kAgeingDay : 0;
    const int16_t cycle = DocSettings().agingCycle;
    const DebtorMap before = StoredDebtors();
    ASSERT_FALSE(before.empty());
    const DebtorMap expected = AgedOnce(before, KeptCurrent(cutOff, cycle));
    ASSERT_TRUE(AgeThroughDialog(cutOff)) << "cut-off " << cutOff;
    EXPECT_EQ(CompareDebtors(expected, StoredDebtors()), "") << "cut-off " << cutOff;
    EXPECT_EQ(DocSettings().agingCycle, cycle + 1);
    EXPECT_NE(gLog->GetLastAgedDate(), 0u);
    // The invoices kept current are of the new cycle now: none after the date stays behind.
    if (cutOff != 0) EXPECT_TRUE(KeptCurrent(cutOff, cycle).empty());
    EXPECT_EQ(BookFaults(), std::vector<std::string>{});
    EXPECT_EQ(PaymentFaults(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace qs_test
