// A window with every kind of native control, written as a PNG to look at.
#include "gui/platform/control_harness.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_gui {
namespace {

using ControlLook = ControlWindowTest;

TEST_F(ControlLook, EveryControlInOneWindow) {
  // The carriage return as key equivalent makes this the button that Return presses, which the
  // colour check at the end relies on. The null parent puts it in the content view.
  Add(ControlKind::PushButton, {360, 350, 140, 32}, "Post", nullptr, 0, "\r");
  Add(ControlKind::PushButton, {210, 350, 140, 32}, "Cancel");
  NativeControl* paid = Add(ControlKind::CheckBox, {20, 20, 160, 24}, "Paid");
  paid->SetState(1);
  NativeControl* mixed = Add(ControlKind::CheckBox, {20, 46, 160, 24}, "Some lines");
  mixed->SetState(2);
  NativeControl* off = Add(ControlKind::CheckBox, {20, 72, 160, 24}, "Disabled");
  off->SetEnabled(false);
  // The three radio buttons share the default group 0, and only the middle one is set.
  Add(ControlKind::RadioButton, {20, 104, 160, 24}, "Cash");
  Add(ControlKind::RadioButton, {20, 130, 160, 24}, "Cheque")->SetState(1);
  Add(ControlKind::RadioButton, {20, 156, 160, 24}, "Card");
  NativeControl* popUp = Add(ControlKind::PopUp, {20, 190, 170, 32});
  popUp->SetItems({"Monthly", "Quarterly", "-", "Yearly"});
  // Values count from 1 and the separator takes a place of its own: 2 is "Quarterly", and "Yearly"
  // would be 4.
  popUp->SetValue(2);
  NativeControl* slider = Add(ControlKind::Slider, {20, 232, 170, 30});
  slider->SetRange(0, 100);
  slider->SetValue(30);
  NativeControl* progress = Add(ControlKind::Progress, {20, 272, 170, 16});
  progress->SetRange(0, 10);
  progress->SetValue(7);
  Add(ControlKind::Progress, {20, 296, 170, 16})->SetRange(0, 0);  // pulsing
  NativeControl* field = Add(ControlKind::TextField, {20, 320, 170, 30}, "Office rent");
  field->SetEnabled(true);
  NativeControl* tabs = Add(ControlKind::TabView, {210, 20, 290, 170});
  tabs->SetItems({"General", "Totals", "Notes"});
  tabs->SetValue(1);
  // Controls given the tab view as parent have frames relative to it, not to the window.
  Add(ControlKind::CheckBox, {16, 50, 200, 24}, "Inside the first tab", tabs);
  Add(ControlKind::TextField, {16, 84, 200, 30}, "On the page", tabs);
  Add(ControlKind::TextView, {210, 200, 290, 140},
      "A text view of several lines.\nIts text wraps at the right edge of the view, word by "
      "word, as a memo field's does.");
  // Everything is added before the window is shown; the further wait lets the drawing settle
  // before the picture is taken.
  Show();
  PumpFor(300);

  std::string path = gw::OutputPath("controls.png");
  ASSERT_TRUE(platform::gtk::WriteWindowPNG(*window, path));
  // The error detail is dropped; a failed load gives null, which the next check catches.
  GdkPixbuf* shot = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  ASSERT_NE(shot, nullptr);
  // The button Return presses has the theme's colour of the suggested action; the other
  // keeps the plain grey.
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  // Rows may be padded and the picture may carry alpha, so pixels are found by the stride and
  // channel count, not by width times 3.
  int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
  auto blueness = [&](int x, int y) {
    const guchar* p = pixels + y * stride + x * channels;
    // Bytes 0 and 2 of a pixel are red and blue. A grey has them about equal and gives a value
    // near 0, while a blue fill gives a large one.
    return int(p[2]) - int(p[0]);
  };
  // Both points lie 10 across and 5 down from their button's corner at (360, 350) or (210, 350),
  // on the fill and clear of the centred title.
  EXPECT_GT(blueness(370, 355), 60);
  EXPECT_LT(blueness(220, 355), 20);
  g_object_unref(shot);
}

// Forms lay controls out at the classic sizes, smaller than the theme's: each widget
// keeps its frame and covers no neighbour.
TEST_F(ControlLook, ControlsKeepTheirClassicFrames) {
  // The frames are stacked with small gaps, so growth shows quickly: the check box ends at 40 + 18
  // = 58 and the radio button starts at 60.
  const struct {
    ControlKind kind;
    NRect frame;
  } cases[] = {
      {ControlKind::PushButton, {10, 10, 70, 20}},  {ControlKind::CheckBox, {10, 40, 90, 18}},
      {ControlKind::RadioButton, {10, 60, 90, 18}}, {ControlKind::PopUp, {10, 80, 100, 20}},
      {ControlKind::Slider, {10, 110, 100, 16}},    {ControlKind::Progress, {10, 130, 100, 10}},
      {ControlKind::TextField, {10, 150, 60, 22}},
  };
  std::vector<NativeControl*> controls;
  for (const auto& c : cases) {
    controls.push_back(Add(c.kind, c.frame, "Item"));
    // Every kind gets the same one-item list and value 1, so the loop needs no case for the
    // pop-up.
    controls.back()->SetItems({"Monthly"});
    controls.back()->SetValue(1);
  }
  Show();
  for (std::size_t i = 0; i < controls.size(); ++i) {
    SCOPED_TRACE(i);
    GtkAllocation a;
    gtk_widget_get_allocation(WidgetOf(controls[i]), &a);
    EXPECT_EQ(a.x, int(cases[i].frame.x));
    EXPECT_EQ(a.y, int(cases[i].frame.y));
    // A theme's minimum size larger than the frame would show up here as a wider or taller
    // allocation.
    EXPECT_EQ(a.width, int(cases[i].frame.width));
    EXPECT_EQ(a.height, int(cases[i].frame.height));
  }
}

}  // namespace
}  // namespace qs_gui
