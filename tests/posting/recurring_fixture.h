// The recurring-transaction tests' document: the posting tests' chart of accounts and names
// in a new document made on a pinned day, with the program's reminder and recurring hooks.
#pragma once

#include "app/document/startup.h"
#include "model/records/recordqueries.h"
#include "platform/alert.h"
#include "platform/clock.h"
#include "posting/engine/posting.h"
#include "posting/posting_fixture.h"
#include "posting/reminders/recurring.h"
#include "posting/recurringbook.h"

namespace qs_test {

class RecurringFixture : public PostingFixture {
 protected:
  // The document is made on `today`, with `names` debtors and creditors.
  void MakeBook(tDate today, int32_t names, bool closeIntoPL = false) {
    SetClockToday(clock, today);
    platform::SetClock(&clock);
    PostingFixture::SetUp();
    InstallRecurrenceHooks();
    BookOptions options;
    options.transactions = 0;
    options.names = names;
    options.closeIntoPL = closeIntoPL;
    book = GenerateBook(options);
    platform::HeadlessAlerts::Instance().Reset();
  }
  void TearDown() override {
    PostingFixture::TearDown();
    gStartupHooks = StartupHooks();
    gPostingHooks = PostingHooks();
    gRecordQueryHooks = RecordQueryHooks();
    platform::SetClock(nullptr);
    platform::HeadlessAlerts::Instance().Reset();
  }

  platform::TestClock clock;
  Book book;
};

}  // namespace qs_test
