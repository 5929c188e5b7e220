// The GTK window system's costs that users feel: a key's way from GDK to the view that
// takes it, and redrawing a window whose list shows 60 rows of 100,000. Needs a display:
// run it as `xvfb-run -a -s "-screen 0 1920x1080x24" build-bench/bench/bench_gtk_bench`.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/gtk/gtkbackend.h"
#include "platform/gtk/gtkinternal.h"
#include "platform/nativeview.h"

namespace {

using namespace platform;

// The static runs Install once, on the first call, and keeps its answer, so both benchmarks share
// one toolkit set-up and a failed one is not tried again.
bool Display() {
  static bool installed = gtk::Install();
  return installed;
}

void Pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// The X server answers the showing of a window in its own time, so one pass over the pending
// events could miss late ones. A hundred rounds with 2 ms sleeps give them at least 200 ms to
// arrive before anything is timed.
void ShowAndSettle(NativeWindow& window) {
  window.MakeKeyAndOrderFront();
  for (int i = 0; i < 100; ++i) {
    Pump();
    g_usleep(2000);
  }
}

struct KeyTaker : ViewClient {
  int keys = 0;
  void DrawRect(cairo_t*, const NRect&) override {}
  // Returning true claims the key; the count lets the benchmark check that every event arrived.
  bool KeyDown(const InputEventRef&) override {
    ++keys;
    return true;
  }
};

void BM_KeyEventTranslatedAndDispatched(benchmark::State& state) {
  if (!Display()) return state.SkipWithError("no X display");
  NativeWindow window(NRect{100, 100, 300, 200}, kTitledWindow | kResizableWindow);
  KeyTaker taker;
  NativeView pane(NRect{0, 0, 300, 200});
  pane.SetClient(&taker);
  window.ContentView()->AddSubview(&pane);
  window.MakeFirstResponder(&pane);
  ShowAndSettle(window);
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  // gdk_event_free drops a reference on the event's window, so the event is given one of its own
  // here.
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(gtk::ToplevelOf(window)))));
  event->key.keyval = GDK_KEY_Down;
  event->key.hardware_keycode = 116;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  // GTK looks for grabs by the event's device, and an event made by hand has none until it is set.
  gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
  guint32 time = 1000;
  for (auto _ : state) {
    event->key.time = ++time;
    gtk_main_do_event(event);  // GTK's signal emission, translation, the window's dispatch
  }
  gdk_event_free(event);
  // Each run has a fresh taker, so its count must equal the iterations exactly: a key lost or
  // delivered twice fails the run.
  if (taker.keys != int(state.iterations())) state.SkipWithError("keys went astray");
  // Declared after the window, the pane is destroyed first, so it leaves the view tree while both
  // still exist.
  pane.RemoveFromSuperview();
}
BENCHMARK(BM_KeyEventTranslatedAndDispatched);

// A list drawing only the rows it is asked for, as list panes do.
struct ListRows : ViewClient {
  static constexpr double kRowHeight = 16;
  int rowsDrawn = 0;
  void DrawRect(cairo_t* cr, const NRect& dirty) override {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans 9");
    pango_layout_set_font_description(layout, font);
    // Floor and ceil take in rows only partly inside the dirty area: y from 800,008 to 800,040
    // gives first 50000 and last 50003, so three rows are drawn.
    int first = int(std::floor(dirty.y / kRowHeight));
    int last = int(std::ceil(dirty.MaxY() / kRowHeight));
    for (int row = first; row < last && row < 100000; ++row) {
      double grey = row % 2 ? 0.94 : 1.0;
      cairo_set_source_rgb(cr, grey, grey, grey);
      cairo_rectangle(cr, dirty.x, row * kRowHeight, dirty.width, kRowHeight);
      cairo_fill(cr);
      std::string text = "Row " + std::to_string(row + 1) + "    Cash at bank    1,234.56";
      pango_layout_set_text(layout, text.c_str(), -1);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_move_to(cr, 4, row * kRowHeight + 1);
      pango_cairo_show_layout(cr, layout);
      ++rowsDrawn;
    }
    pango_font_description_free(font);
    g_object_unref(layout);
  }
};

void BM_ListWindowRedrawn(benchmark::State& state) {
  if (!Display()) return state.SkipWithError("no X display");
  constexpr double kVisible = 60 * ListRows::kRowHeight;
  NativeWindow window(NRect{50, 40, 420, kVisible}, kTitledWindow | kResizableWindow);
  NativeScrollView scroll(NRect{0, 0, 420, kVisible});
  scroll.SetHasVerticalScroller(true);
  ListRows rows;
  NativeView list(NRect{0, 0, 404, 100000 * ListRows::kRowHeight});
  list.SetClient(&rows);
  scroll.SetDocumentView(&list);
  window.ContentView()->AddSubview(&scroll);
  ShowAndSettle(window);
  scroll.ScrollDocumentToPoint({0, 50000 * ListRows::kRowHeight});
  // The redraw caused by scrolling is handled here, before the starting count is taken.
  Pump();
  int before = rows.rowsDrawn;
  for (auto _ : state) {
    list.SetNeedsDisplay();
    // The loop never runs GTK's event loop, so the drawing timed is what this call does.
    window.Peer()->DisplayIfNeeded();
  }
  // Redrawing just the 960-unit view, 60 rows of 16, gives about 60; a much larger figure means
  // rows out of sight were drawn too.
  state.counters["rows/redraw"] = double(rows.rowsDrawn - before) / double(state.iterations());
  scroll.RemoveFromSuperview();
}
BENCHMARK(BM_ListWindowRedrawn)->Unit(benchmark::kMillisecond);

}  // namespace
