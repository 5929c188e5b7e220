// Panoramas in scroll panes: scales, the native document's size, keyboard paging, the
// proxy scroll bars and a centred document.
#include <gtest/gtest.h>

#include "framework/core/machineevent.h"
#include "framework/views/panorama.h"
#include "framework/view_fixture.h"
#include "platform/events.h"

namespace qs_test {
namespace {

class PanoramaTest : public ViewTest {
 protected:
  // A scroll pane of the size with a vertical bar, holding a panorama of lines of 16
  // pixels that fills its interior.
  CPanorama* NewScrollingPanorama(int16_t width, int16_t height, int32_t lines,
                                  bool horizontal = false, bool vertical = true) {
    // Each call makes a new window and a new scroll pane and points the two fields at them, so
    // ClipY reads the pane made last.
    window = NewWindow(600, 500);
    scroll = new CScrollPane;
    scroll->IScrollPane(window, window->GetSupervisor(), width, height, 10, 10, 5, 5, horizontal,
                        vertical, false);
    auto* panorama = new CPanorama;
    // The panorama starts 1 pixel in and is 1 pixel smaller than the pane each way. A pane 161
    // high therefore holds a panorama of 160, exactly ten lines of 16.
    panorama->IPanorama(scroll, scroll, int16_t(width - 1), int16_t(height - 1), 1, 1, 5, 5);
    // From here on vertical bounds count lines and horizontal bounds count pixels. LongRect lists
    // top, left, bottom, right, so the number of lines goes in as the bottom.
    panorama->SetScales(1, 16);
    panorama->SetBounds(LongRect{0, 0, lines, width});
    scroll->InstallPanorama(panorama);
    return panorama;
  }

  // The character passed is 0, so the panorama has to recognise the key by the code in the event.
  void Key(CPanorama* panorama, uint16_t keyCode) {
    CMachineEvent event;
    event.SetMacEvent(platform::MakeKeyEvent(platform::kKeyDown, keyCode, "", 0));
    panorama->DoKeyDown(0, &event);
  }

  // This is in pixels of the native document, not in lines: ten lines down reads 160.
  double ClipY() const { return scroll->ScrollView()->ContentView()->BoundsOrigin().y; }

  SnappingWindow* window = nullptr;
  CScrollPane* scroll = nullptr;
};

TEST_F(PanoramaTest, ScalesBelowOneBecomeOne) {
  CPanorama* panorama = NewScrollingPanorama(200, 161, 10);
  panorama->SetScales(0, -3);
  EXPECT_EQ(panorama->hScale, 1);
  EXPECT_EQ(panorama->vScale, 1);
}

TEST_F(PanoramaTest, TheDocumentIsAsHighAsTheLinesOrThePane) {
  struct Case {
    int16_t paneHeight;
    double documentHeight;
  };
  // Ten lines of 16 are 160 pixels. A pane of 48 is lower than that, so the lines set the height.
  // A pane of 170 is higher, so the document fills the pane. With a pane of 50 the document comes
  // out at 168, 8 pixels more than the lines take.
  for (Case c : {Case{48, 160}, Case{170, 170}, Case{50, 168}}) {
    SCOPED_TRACE(c.paneHeight);
    // The extra pixel makes up for the one the helper takes off, so the panorama gets the height
    // of the case.
    CPanorama* panorama = NewScrollingPanorama(200, int16_t(c.paneHeight + 1), 10);
    ASSERT_EQ(panorama->height, c.paneHeight);
    EXPECT_EQ(panorama->nativeView->Frame().height, c.documentHeight);
    EXPECT_EQ(scroll->ScrollView()->DocumentView(), panorama->nativeView);
    EXPECT_EQ(scroll->vMax, 10);
    // The span counts whole lines: 48 and 50 both give 3, and 170 gives 10.
    EXPECT_EQ(scroll->vSpan, c.paneHeight / 16);
  }
}

TEST_F(PanoramaTest, PagingKeysStopAtTheEndsOfTheDocument) {
  // The document is 100 x 16 = 1600 pixels high and one page is 160, so the lowest clip position
  // is 1440.
  CPanorama* panorama = NewScrollingPanorama(200, 161, 100);
  EXPECT_TRUE(scroll->ScrollView()->legacyStyle);
  EXPECT_FALSE(scroll->ScrollView()->autohidesScrollers);
  ASSERT_EQ(scroll->ScrollView()->ContentView()->Frame().height, 160);
  Key(panorama, kPageUpKeyCode);
  EXPECT_EQ(ClipY(), 0);
  Key(panorama, kPageDownKeyCode);
  EXPECT_EQ(ClipY(), 160);
  // Near the end Page Down stops at the last full screen.
  panorama->ScrollTo(LongPoint{1400, 0}, false);
  // A full page from 1400 would reach 1560, past the limit of 1440.
  Key(panorama, kPageDownKeyCode);
  EXPECT_EQ(ClipY(), 1600 - 160);
  Key(panorama, kPageUpKeyCode);
  EXPECT_EQ(ClipY(), 1600 - 160 - 160);
  Key(panorama, kHomeKeyCode);
  EXPECT_EQ(ClipY(), 0);
  Key(panorama, kEndKeyCode);
  EXPECT_EQ(ClipY(), 1600 - 160);
  LongPoint position;
  panorama->GetPosition(position);
  // The position is in lines, unlike the clip: 1440 / 16 = 90.
  EXPECT_EQ(position.v, 90);
  // Other keys go up the chain.
  Key(panorama, platform::kReturnKeyCode);
  // A count of exactly one also shows that none of the paging keys above reached the director.
  ASSERT_EQ(DirectorOf(window)->keys.size(), 1u);
}

TEST_F(PanoramaTest, HomeAndEndOfThePanorama) {
  CPanorama* panorama = NewScrollingPanorama(200, 161, 100);
  panorama->End(true);
  EXPECT_EQ(ClipY(), 100 * 16 - 160);
  panorama->Home(true);
  EXPECT_EQ(ClipY(), 0);
  // Less than a line down: the first line still shows, nothing moves.
  panorama->ScrollTo(LongPoint{10, 0}, false);
  panorama->Home(true);
  EXPECT_EQ(ClipY(), 10);
}

TEST_F(PanoramaTest, WithoutAScrollPanePagingKeysGoUpTheChain) {
  window = NewWindow(400, 300);
  auto* panorama = new CPanorama;
  // The panorama is enclosed by the window itself, so it has nothing to scroll and must pass on
  // keys it would otherwise use.
  panorama->IPanorama(window, window->GetSupervisor(), 200, 100, 0, 0, 5, 5);
  Key(panorama, kPageDownKeyCode);
  Key(panorama, kHomeKeyCode);
  EXPECT_EQ(DirectorOf(window)->keys.size(), 2u);
}

TEST_F(PanoramaTest, ScrollBarsComeAndGoWithThePanoramaResized) {
  CPanorama* panorama = NewScrollingPanorama(200, 161, 100, true, true);
  LongRect interior;
  scroll->GetInterior(interior);
  EXPECT_EQ(interior.bottom, 161);  // the proxies start hidden
  EXPECT_EQ(interior.right, 200);
  // The sizes before the bars appear, 199 by 160, are kept so that the end of the test can show
  // that hiding the bars gives back exactly what showing them took.
  int16_t width = panorama->width, height = panorama->height;

  scroll->AddRemoveScrollBars(true, true);
  EXPECT_EQ(panorama->height, height - 14);
  EXPECT_EQ(panorama->width, width - 14);  // 15 narrower, then fitted to the interior
  // The interior's edges move by the same 14 pixels. The panorama starts at 1 and is now 146 high
  // and 185 wide, which ends it at 147 and 186.
  scroll->GetInterior(interior);
  EXPECT_EQ(interior.bottom, 161 - 14);
  EXPECT_EQ(interior.right, 200 - 14);
  scroll->AddRemoveScrollBars(true, true);  // asked again: nothing more
  EXPECT_EQ(panorama->height, height - 14);

  scroll->AddRemoveScrollBars(false, false);
  EXPECT_EQ(panorama->height, height);
  EXPECT_EQ(panorama->width, width);
  scroll->GetInterior(interior);
  EXPECT_EQ(interior.bottom, 161);
}

TEST_F(PanoramaTest, AScrollPaneGrowingPastItsContentGoesHome) {
  CPanorama* panorama = NewScrollingPanorama(200, 161, 12);
  // The panorama is moved down first, because a clip that was already at 0 would prove nothing.
  panorama->ScrollTo(LongPoint{32, 0}, false);
  panorama->Scroll(0, 2, false, false);
  // The rectangle holds a change for each edge, so only the bottom moves, by 100. The panorama
  // grows from 160 to 260, more than its 12 x 16 = 192 pixels of lines, and so nothing is left to
  // scroll.
  scroll->ChangeSize(LongRect{0, 0, 100, 0}, false);
  EXPECT_EQ(panorama->height, 260);
  EXPECT_EQ(scroll->vSpan, 16);
  EXPECT_EQ(ClipY(), 0);
}

TEST_F(PanoramaTest, ACentredDocumentSitsInTheMiddleOfItsClip) {
  window = NewWindow(600, 500);
  scroll = new CScrollPane;
  // The clip is the interior: 300 x 200.
  scroll->IScrollPane(window, window->GetSupervisor(), 301, 201, 0, 0, 5, 5, false, false, false);
  auto* picture = new CPanorama;
  picture->IPanorama(scroll, scroll, 100, 80, 0, 0, 0, 2);
  scroll->InstallPanorama(picture);
  // Centring needs a clip view of its own kind. The cast below gives null if this call did not put
  // one in.
  scroll->SetCentersDocument(true);
  auto* clip = dynamic_cast<CenteringClipView*>(scroll->ScrollView()->ContentView());
  ASSERT_NE(clip, nullptr);
  // Half the spare room lies on each side: (300 - 100) / 2 = 100 across and (200 - 80) / 2 = 60
  // down. The origin is negative because the clip begins before the document does.
  EXPECT_EQ(clip->BoundsOrigin().x, -100);
  EXPECT_EQ(clip->BoundsOrigin().y, -60);
  // A document larger than the clip keeps the point it looks at in the middle.
  picture->SetBounds(LongRect{0, 0, 400, 600});
  clip->CenterDocument();
  EXPECT_EQ(clip->BoundsOrigin().x, 150);  // 600 x 0.5 - 300 / 2
  // Once the document is wider than the clip, the origin is held between 0 and 600 - 300 = 300.
  // Negative origins belong to documents smaller than the clip.
  EXPECT_EQ(clip->ConstrainScrollPoint({1000, 50}).x, 300);
  EXPECT_EQ(clip->ConstrainScrollPoint({-150, 50}).x, 0);
}

}  // namespace
}  // namespace qs_test

namespace qs_test {
namespace {

TEST_F(ViewTest, TheSizeBoxOfAScrollPaneSendsItsCommand) {
  SnappingWindow* window = NewWindow(400, 300);
  auto* scroll = new CScrollPane;
  // The director is the pane's supervisor, so the size box's command arrives where the test can
  // read it.
  scroll->IScrollPane(window, DirectorOf(window), 200, 100, 10, 10, 5, 5, true, true, true);
  ASSERT_NE(scroll->sizeBox, nullptr);
  EXPECT_EQ(scroll->sizeBox->width, 16);
  // LongPoint takes the vertical value first, hence top before left.
  LongPoint corner{scroll->sizeBox->frame.top, scroll->sizeBox->frame.left};
  scroll->sizeBox->FrameToWind(corner);
  EXPECT_EQ(corner.h, 10 + 200 - 16);
  EXPECT_EQ(corner.v, 10 + 100 - 16);
  // The click lies 4 pixels inside the pane's bottom right corner, well within the 16 pixel box.
  scroll->DispatchClick(LongPoint{10 + 100 - 4, 10 + 200 - 4}, nullptr);
  EXPECT_EQ(DirectorOf(window)->commands, (std::vector<int32_t>{CSizeBox::kCommand}));
  // With a size box the vertical proxy is shorter by the box's corner.
  EXPECT_EQ(scroll->vBar->height, 100 - 13 - 1);
  // The horizontal bar gives up 13 pixels and comes to 187. The vertical one gives up one more and
  // comes to 86.
  EXPECT_EQ(scroll->hBar->width, 200 - 13);
}

}  // namespace
}  // namespace qs_test
