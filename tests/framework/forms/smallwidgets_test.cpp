// List-cell check boxes (their square, and what the plain likeness draws there) and the
// chore that brings a form's window to the front later, unless the form went meanwhile.
#include "framework/forms/smallwidgets.h"

#include <cairo.h>

#include "framework/views/desktop.h"
#include "framework/panes_fixture.h"
#include "platform/themedraw.h"

namespace qs_test {
namespace {

// Check boxes are tested twice through a CellPane in a rendered window: once with a painter that
// records its arguments as Painted entries, once by reading the pixels of the built-in drawing.
// The painter is set for the whole program and the list is static, so TearDown takes the painter
// away and the recording test empties the list first. The last test queues window activations and
// runs the urgent chores by hand.
struct Painted {
  platform::NRect box;
  int value;
  bool pressed;
};
std::vector<Painted>& PaintedBoxes() {
  static std::vector<Painted> painted;
  return painted;
}

// A pane that draws list-cell check boxes: value 1 at (40, 12), value 2 small at (70, 12).
class CellPane : public CPane {
 public:
  void Draw(const LongRect&) override {
    // LongPoint takes the vertical first: {12, 40} is y 12, x 40.
    DrawCheckBox(this, 1, LongPoint{12, 40}, pressed);
    DrawSmallCheckBox(this, 2, LongPoint{12, 70}, false);
  }
  bool pressed = false;
};

class SmallWidgetsTest : public PanesFormTest {
 protected:
  void TearDown() override {
    platform::SetCheckBoxPainter(nullptr);
    PanesFormTest::TearDown();
  }
  CellPane* NewCellPane(CWindow* window) {
    auto* pane = new CellPane;
    pane->IPane(window, window->GetSupervisor(), 100, 40, 0, 0, 0, 2);
    return pane;
  }
};

TEST_F(SmallWidgetsTest, ACheckBoxTakesTheSquareWhoseTopLeftIsOnePixelAboveThePoint) {
  struct Case {
    bool small;
    LongRect box;
  };
  // LongRect runs top, left, bottom, right. From y 12, x 40 the top is 12 - 1 = 11 and the left
  // stays 40; a side of 16 ends at 27, 56, and the small side of 10 at 21, 50.
  for (Case c : {Case{false, {11, 40, 27, 56}}, Case{true, {11, 40, 21, 50}}}) {
    LongRect box = CheckBoxRect(LongPoint{12, 40}, c.small);
    EXPECT_TRUE(EqualRect(box, c.box)) << box.top << "," << box.left << "," << box.bottom << ","
                                       << box.right;
  }
  CWindow* window = NewWindow(120, 60);
  CellPane* pane = NewCellPane(window);
  PaintedBoxes().clear();
  platform::SetCheckBoxPainter([](cairo_t*, const platform::NRect& box, int value, bool pressed) {
    PaintedBoxes().push_back({box, value, pressed});
  });
  pane->pressed = true;
  // Rendering is what calls Draw; the picture itself is not needed and is released at once.
  cairo_surface_t* shot = window->nativeWindow->RenderContent();
  cairo_surface_destroy(shot);
  // Stops the test here if a box is absent, since the entries are indexed next. They stand in
  // drawing order, the full-size box first.
  ASSERT_EQ(PaintedBoxes().size(), 2u);
  const Painted& big = PaintedBoxes()[0];
  // NRect has x before y, the reverse of LongRect, so the box at top 11, left 40 reads 40, 11.
  EXPECT_EQ((std::vector<double>{big.box.x, big.box.y, big.box.width, big.box.height}),
            (std::vector<double>{40, 11, 16, 16}));
  EXPECT_EQ(big.value, 1);
  EXPECT_TRUE(big.pressed);
  const Painted& small = PaintedBoxes()[1];
  EXPECT_EQ((std::vector<double>{small.box.x, small.box.y, small.box.width, small.box.height}),
            (std::vector<double>{70, 11, 10, 10}));
  EXPECT_EQ(small.value, 2);
  EXPECT_FALSE(small.pressed);
}

TEST_F(SmallWidgetsTest, ThePlainLikenessDrawsInsideTheSquareOnly) {
  CWindow* window = NewWindow(120, 60);
  NewCellPane(window);
  cairo_surface_t* shot = window->nativeWindow->RenderContent();
  // Cairo requires a flush before the pixels are read directly.
  cairo_surface_flush(shot);
  const unsigned char* data = cairo_image_surface_get_data(shot);
  int stride = cairo_image_surface_get_stride(shot);
  auto dark = [&](int x, int y) {
    // Each pixel takes four bytes; all of the first three must be low, so a strong single colour
    // does not count as dark.
    const unsigned char* p = data + y * stride + x * 4;
    return p[0] < 110 && p[1] < 110 && p[2] < 110;
  };
  // Each dark pixel adds 1 to one of the two counters. The loops cover the pane's 100 by 40, not
  // the whole window.
  int inside = 0, outside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x) {
      bool inBig = x >= 40 && x < 56 && y >= 11 && y < 27;
      bool inSmall = x >= 70 && x < 80 && y >= 11 && y < 21;
      (inBig || inSmall ? inside : outside) += dark(x, y);
    }
  // The pixel data belongs to the surface, so it is released only after the loops.
  cairo_surface_destroy(shot);
  EXPECT_GT(inside, 40);
  EXPECT_EQ(outside, 0);
}

TEST_F(SmallWidgetsTest, AQueuedActivationSelectsTheFormsWindowUnlessTheFormWent) {
  gFormTemplateTable = PanesFormTemplates();
  CForm* first = Open(kPanesForm);
  CForm* second = Open(kPanesForm);
  ASSERT_TRUE(first && second);
  // The second window is put on top first, so that only the chore can account for the first one
  // coming forward.
  second->xwindow->Select();
  ASSERT_EQ(gDesktop->GetTopWindow(), second->xwindow);
  AsynchronousFormActivate(first);
  EXPECT_EQ(gDesktop->GetTopWindow(), second->xwindow) << "not before the urgent pass";
  app->PerformUrgentChores();
  EXPECT_EQ(gDesktop->GetTopWindow(), first->xwindow);

  AsynchronousFormActivate(second);
  // Disposed between queueing and running: the chore must no longer touch this form.
  second->Dispose();
  app->PerformUrgentChores();  // the form that went is left alone
  EXPECT_EQ(gDesktop->GetTopWindow(), first->xwindow);
  first->Dispose();
}

}  // namespace
}  // namespace qs_test
