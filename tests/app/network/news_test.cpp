// The maker's news: reading a "motd" into the application data, its week of life, the
// pane that shows it at the foot of a sidebar (hidden while rows reach it, while stale or
// empty), its cursor and its link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/windows/feedpane.h"
#include "app/document/globals.h"
#include "app/network/news.h"
#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "framework/views/listbase.h"
#include "framework/view_fixture.h"
#include "platform/cursor.h"
#include "app/update_support.h"

namespace {

using qs_test::DMY;

class News : public qs_test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    gGlobals.app.motdDate = 0;
    gGlobals.app.motdMessage[0] = 0;
    gGlobals.app.motdLink[0] = 0;
  }
  static std::vector<std::string>& Opened() { return qs_test::AddressRecorder::Opened(); }
  qs_test::AddressRecorder recorder_;
};

TEST_F(News, AMessageLivesForAWeek) {
  const tDate today = CurrentDate();
  const tDate day = 86400;
  struct Case {
    std::string date;
    std::string message;
    bool kept;     // message and link still there once read
    bool current;  // shown
  };
  const Case cases[] = {
      {DMY(today), "Version 9.1 is out", true, true},
      {DMY(today - 6 * day), "Six days old", true, true},
      {DMY(today - 7 * day), "A week old", false, false},
      {DMY(today - 8 * day), "Eight days old", false, false},
      {DMY(today), "", true, false},  // dated today with an empty message
      {"not a date", "Unreadable date", false, false},
      {"14/12", "Two parts", false, false},
      {"", "No date", false, false},
  };
  for (const Case& c : cases) {
    ReadNews(c.date, c.message, "example.test/news");
    EXPECT_EQ(PToStd(gGlobals.app.motdMessage), c.kept ? c.message : "") << c.date;
    EXPECT_EQ(PToStd(gGlobals.app.motdLink), c.kept ? "example.test/news" : "") << c.date;
    EXPECT_EQ(NewsIsCurrent(), c.current) << c.date;
  }
}

TEST_F(News, ClearingKeepsTheDateAndLongTextsAreCut) {
  ReadNews(DMY(CurrentDate()), std::string(400, 'm'), "https://example.test/" + std::string(400, 'l'));
  EXPECT_EQ(gGlobals.app.motdMessage[0], 255);
  EXPECT_EQ(gGlobals.app.motdLink[0], 255);
  tDate date = gGlobals.app.motdDate;
  EXPECT_EQ(date, CurrentDate());
  ClearNews();
  EXPECT_EQ(gGlobals.app.motdMessage[0], 0);
  EXPECT_EQ(gGlobals.app.motdLink[0], 0);
  EXPECT_EQ(gGlobals.app.motdDate, date);
  EXPECT_FALSE(NewsIsCurrent());
}

TEST_F(News, ALinkOpensWithHttpsWhenItHasNoScheme) {
  struct Case {
    const char* link;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {"example.test/news", {"https://example.test/news"}},
      {"http://example.test/n", {"http://example.test/n"}},
      {"file:///etc/passwd", {}},  // only web addresses open
      {"", {}},
  };
  for (const Case& c : cases) {
    Opened().clear();
    ReadNews(DMY(CurrentDate()), "News", c.link);
    OpenNewsLink();
    EXPECT_EQ(Opened(), c.opened) << c.link;
  }
}

// A sidebar: rows of 20 pixels at the top of a window, the news pane at its foot.
class NewsPane : public News {
 protected:
  void Build(int32_t rows) {
    window = NewWindow(220, 400);
    list = new CListBase;
    list->IPanorama(window, DirectorOf(window), 220, 300, 0, 0, sizeELASTIC, sizeELASTIC);
    list->lineHeight = 20;
    list->SetLineHeight();
    list->rows = rows;
    pane = MakeFeedPane(window, DirectorOf(window), LongRect{300, 0, 380, 220}, list);
  }
  CWindow* window = nullptr;
  CListBase* list = nullptr;
  CFeedPane* pane = nullptr;
};

TEST_F(NewsPane, ShowsCurrentNewsBelowTheRowsOnly) {
  ReadNews(DMY(CurrentDate()), "Version 9.1 is out", "example.test/news");
  Build(10);
  ASSERT_EQ(list->LineHeight(), 20);
  EXPECT_TRUE(pane->IsVisible());  // rows end at 220, the pane starts at 300
  list->rows = 14;                 // (14 + 1) * 20 = 300: touching is still clear
  EXPECT_TRUE(pane->Vis());
  list->rows = 15;
  EXPECT_FALSE(pane->Vis());
  EXPECT_FALSE(pane->IsVisible());
  // A taller window moves the pane down, below the rows again.
  window->ChangeSize(220, 460);
  EXPECT_TRUE(pane->IsVisible());
  // A short window brings it back up over the rows.
  window->ChangeSize(220, 380);
  EXPECT_FALSE(pane->IsVisible());
}

TEST_F(NewsPane, StaleOrEmptyNewsStaysHidden) {
  ReadNews(DMY(CurrentDate() - 8 * 86400), "Old news", "example.test/old");
  Build(1);
  EXPECT_FALSE(pane->IsVisible());
  ReadNews(DMY(CurrentDate()), "", "example.test/empty");
  EXPECT_FALSE(pane->Vis());
  ReadNews(DMY(CurrentDate()), "Fresh", "example.test/fresh");
  EXPECT_TRUE(pane->Vis());
}

TEST_F(NewsPane, AClickOpensTheLinkUnderAPointingHand) {
  ReadNews(DMY(CurrentDate()), "Version 9.1 is out", "example.test/news");
  Build(1);
  pane->AdjustCursor(LongPoint{10, 10});
  EXPECT_EQ(platform::HeadlessCursors::Instance().CurrentCursor().standard,
            platform::StandardCursor::PointingHand);
  pane->DoClick(LongPoint{10, 10}, nullptr);
  EXPECT_EQ(Opened(), std::vector<std::string>{"https://example.test/news"});
}

}  // namespace
