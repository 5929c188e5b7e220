// Scroll views as GtkScrolledWindows: the user's scrolls (wheel, scroller) go through the
// document's adjustment, the program's move the scrollers without asking.
#include <memory>

#include "gui/platform/window_support.h"
#include "platform/gtk/gtkbackend.h"

namespace {

using namespace platform;

// A mapped window whose scroll view is 160 high over a document 1600 high, so offsets up to 1440
// are in reach.
class ScrollViews : public qs_gui::GtkTest {
 protected:
  void SetUp() override {
    window_ = std::make_unique<NativeWindow>(NRect{100, 100, 300, 240},
                                             kTitledWindow | kClosableWindow | kResizableWindow);
    scroll_ = std::make_unique<NativeScrollView>(NRect{10, 10, 200, 160});
    scroll_->SetHasVerticalScroller(true);
    // The width is the scroll view's 200 less the 16 of the vertical scroller.
    document_ = std::make_unique<NativeView>(NRect{0, 0, 184, 1600});
    documentClient_.scrollUnit = 16;
    document_->SetClient(&documentClient_);
    scroll_->SetDocumentView(document_.get());
    window_->ContentView()->AddSubview(scroll_.get());
    ASSERT_TRUE(gw::ShowAndWait(*window_));
    auto* scrolled = GTK_SCROLLED_WINDOW(gw::WidgetOf(*scroll_));
    ASSERT_NE(scrolled, nullptr);
    // Borrowed from the scrolled window, so it is good only while scroll_ keeps its widget.
    vertical_ = gtk_scrolled_window_get_vadjustment(scrolled);
  }
  double Offset() const { return scroll_->ContentView()->BoundsOrigin().y; }

  // Declared first, so destroyed last: document_ holds a pointer to this client and goes before
  // it.
  gw::RecordingView documentClient_;
  std::unique_ptr<NativeWindow> window_;
  std::unique_ptr<NativeScrollView> scroll_;
  std::unique_ptr<NativeView> document_;
  GtkAdjustment* vertical_ = nullptr;
};

TEST_F(ScrollViews, ScrollersAre16PixelsAndTheClipIsWhatShows) {
  GtkWidget* scroller = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(gw::WidgetOf(*scroll_)));
  EXPECT_EQ(gtk_widget_get_allocated_width(scroller), 16);
  EXPECT_EQ(gtk_adjustment_get_page_size(vertical_), scroll_->ContentView()->Frame().height);
  EXPECT_EQ(gtk_adjustment_get_upper(vertical_), 1600);
}

TEST_F(ScrollViews, TheProgramsScrollsMoveTheScrollerWithoutAsking) {
  scroll_->ScrollDocumentToPoint({0, 100});
  gw::Pump();
  EXPECT_EQ(gtk_adjustment_get_value(vertical_), 100);
  // AdjustScroll records each proposal, so an empty list shows the scroll was not put to the
  // client.
  EXPECT_TRUE(documentClient_.scrollsAsked.empty());
  EXPECT_EQ(Offset(), 100);
}

TEST_F(ScrollViews, ScrollerMovesSnapToTheDocumentsUnits) {
  struct Case {
    double asked, kept;
  } cases[] = {{40, 48}, {39, 32}, {282, 282} /* a 250-point jump is not snapped */, {290, 288}};
  // The cases build on each other. With a unit of 16, 40 gives floor(48 / 16) * 16 = 48 and 39
  // gives floor(47 / 16) * 16 = 32. From 32 to 282 is 250, over the client's limit of 200, so it
  // stays; from 282 to 290 is 8 and snaps to 288.
  for (const Case& c : cases) {
    gtk_adjustment_set_value(vertical_, c.asked);  // as the scroller's drag does
    gw::Pump();
    EXPECT_EQ(Offset(), c.kept) << c.asked;
    EXPECT_EQ(gtk_adjustment_get_value(vertical_), c.kept) << "the scroller shows " << c.asked;
    ASSERT_FALSE(documentClient_.scrollsAsked.empty());
    // The last proposal is still the raw value: putting the snapped one back on the adjustment
    // must not ask the client again, or 48 would stand here for 40.
    EXPECT_EQ(documentClient_.scrollsAsked.back().y, c.asked);
  }
}

TEST_F(ScrollViews, TheWheelScrollsThroughTheDocumentsAdjustment) {
  GdkWindow* area = gtk_widget_get_window(gw::WidgetOf(*document_));
  for (int i = 0; i < 3; ++i) {
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    gw::Aim(event->scroll, area, 50, 50, gw::NextTime(), 0);
    event->scroll.direction = GDK_SCROLL_DOWN;
    gw::PutPointer(event);
  }
  ASSERT_TRUE(gw::PumpUntil([&] { return Offset() > 0; }));
  // The offset may still be moving when it first leaves 0, so the rest is let through before the
  // values are compared.
  gw::PumpFor(300);
  EXPECT_FALSE(documentClient_.scrollsAsked.empty());
  EXPECT_EQ(std::fmod(Offset(), 16), 0) << Offset();
  EXPECT_EQ(gtk_adjustment_get_value(vertical_), Offset());

  std::string path = gw::OutputPath("scroll_view.png");
  EXPECT_TRUE(gtk::WriteWindowPNG(*window_, path));
}

// A clip view that centres a document smaller than itself (a negative scroll origin).
struct CentringClip : NativeClipView {
  // The asked point is ignored: a document 100 high in a clip 160 high gives round((100 - 160) /
  // 2) = -30 whatever the scroll.
  NPoint ConstrainScrollPoint(NPoint) const override {
    NativeView* document = DocumentView();
    if (!document) return {0, 0};
    return {0, std::round((document->Frame().height - Frame().height) / 2)};
  }
};

TEST_F(ScrollViews, ADocumentSmallerThanACentringClipSitsInItsMiddle) {
  scroll_->SetContentView(new CentringClip);
  document_->SetFrameSize(184, 100);
  scroll_->ScrollDocumentToPoint({0, 0});
  gw::Pump();
  EXPECT_EQ(Offset(), -30);
  GtkAllocation allocation;
  gtk_widget_get_allocation(gw::WidgetOf(*document_), &allocation);
  EXPECT_EQ(allocation.y, 30);
  // The origin of -30 is the clip's alone; the scroller stays at the top of its range.
  EXPECT_EQ(gtk_adjustment_get_value(vertical_), 0);
  EXPECT_TRUE(documentClient_.scrollsAsked.empty()) << "GTK's range is no user scroll";
}

}  // namespace
