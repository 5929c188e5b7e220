// The news fetch and the quiet update check share one background fetch and one hand-over
// to the idle pass: started together round after round against a loopback server, only
// one fetch runs at a time, and the idle passes read each fetched document exactly once.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/document/globals.h"
#include "app/shell/idle.h"
#include "app/network/news.h"
#include "app/document/prefs.h"
#include "app/network/updatecheck.h"
#include "foundation/core/dates.h"
#include "foundation/core/log.h"
#include "foundation/core/panels.h"
#include "framework/core/appdelegate.h"
#include "foundation/text/pstring.h"
#include "app/shell_fixture.h"
#include "support/loopbackserver.h"
#include "app/update_support.h"

namespace {

std::map<std::string, int> gRead;  // message -> times read

using qs_test::DMY;

std::string NewsDocument(const std::string& message) {
  return "<?xml version=\"1.0\"?><software_update><motd date=\"" + DMY(CurrentDate()) +
         "\" message=\"" + message + "\" link=\"example.test/n\"/></software_update>";
}

class NewsHandOver : public qs_test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The idle pass hands a document over only with no modal window, panel or press.
    gModal = false;
    gInSavePanel = false;
    gMouseIsDown = false;
    gRead.clear();
    saved_ = gUpdateCheckHooks;
    // The program's own reading, counted.
    gUpdateCheckHooks.readNews = [](const UpdateElement& motd) {
      ++gRead[motd.Attribute("message")];
      ReadNews(motd.Attribute("date"), motd.Attribute("message"), motd.Attribute("link"));
    };
  }
  void TearDown() override {
    WaitForBackgroundFetch();
    std::string left;
    while (TakeFetchedDocument(&left)) {
    }
    gUpdateCheckHooks = saved_;
    AppTest::TearDown();
  }
  static void SetAddresses(const std::string& address) {
    WriteAppDomainText("Services", "news", &address);
    WriteAppDomainText("Services", "update", &address);
  }
  UpdateCheckHooks saved_;
};

TEST_F(NewsHandOver, WithoutAnAddressNothingIsFetched) {
  SetAddresses("");
  EXPECT_FALSE(StartNewsFeedBackgroundCheck());
  EXPECT_FALSE(BackgroundFetchRunning());
}

TEST_F(NewsHandOver, AStaleMessageGoesAsSoonAsItsDocumentIsRead) {
  struct Case {
    tDate date;
    const char* message;
    std::string kept;
  };
  const Case cases[] = {
      {CurrentDate(), "Fresh news", "Fresh news"},
      {CurrentDate() - 8 * 86400, "Eight days old", ""},
      {CurrentDate(), "", ""},
  };
  for (const Case& c : cases) {
    ReadNews(DMY(CurrentDate()), "Earlier news", "example.test/earlier");
    SoftwareUpdateCheckWithDocument("<?xml version=\"1.0\"?><software_update><motd date=\"" +
                                    DMY(c.date) + "\" message=\"" + c.message +
                                    "\" link=\"example.test/n\"/></software_update>");
    EXPECT_EQ(PToStd(gGlobals.app.motdMessage), c.kept) << c.message;
    EXPECT_EQ(NewsIsCurrent(), !c.kept.empty()) << c.message;
  }
}

TEST_F(NewsHandOver, AFailedFetchLogsAndKeepsTheNews) {
  ReadNews(DMY(CurrentDate()), "Kept", "example.test/kept");
  LoopbackServer server({{404, "gone"}, {200, "not xml"}});
  ASSERT_TRUE(server.Running());
  SetAddresses(server.Url("/"));
  for (int round = 0; round < 2; ++round) {
    ClearLastError();
    ASSERT_TRUE(StartNewsFeedBackgroundCheck());
    WaitForBackgroundFetch();
    EXPECT_NE(GetLastErrorFromLog().find("news feed fetch failed"), std::string::npos) << round;
    EXPECT_FALSE(FetchedDocumentWaiting());
  }
  EXPECT_EQ(PToStd(gGlobals.app.motdMessage), "Kept");
  ASSERT_EQ(server.RequestCount(), 2u);
  EXPECT_NE(server.Requests()[0].find("GET /services/news_feed.php"), std::string::npos);
}

TEST_F(NewsHandOver, NewsAndUpdateFetchesTogetherHandEachDocumentOverOnce) {
  constexpr int kRounds = 25;
  int started = 0;
  for (int round = 0; round < kRounds; ++round) {
    // One answer: whichever fetch comes second, if it starts at all, finds no server.
    LoopbackServer server({{200, NewsDocument("round " + std::to_string(round))}});
    ASSERT_TRUE(server.Running());
    SetAddresses(server.Url("/"));
    // Both ask at once; while one runs the other starts nothing.
    started += StartNewsFeedBackgroundCheck();
    SoftwareUpdateCheck(true, nullptr, std::string());
    // Several idle passes while documents wait: each is read once.
    for (int pass = 0; pass < 3; ++pass) {
      WaitForBackgroundFetch();
      DoIdleTasks();
    }
    EXPECT_FALSE(FetchedDocumentWaiting());
    EXPECT_EQ(PToStd(gGlobals.app.motdMessage), "round " + std::to_string(round));
  }
  EXPECT_EQ(started, kRounds);
  EXPECT_EQ(int(gRead.size()), kRounds);
  for (const auto& [message, times] : gRead) EXPECT_EQ(times, 1) << message;
}

}  // namespace
