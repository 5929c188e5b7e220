// One page of texts (some lined up on their decimal separators, one cut short), rules, an
// arrow, a round rectangle and an image, drawn three ways by the same code: by a real pane
// in a real window on the X server, by a canvas over a bitmap written as PNG, and by a
// canvas writing a PDF file that poppler renders back at one pixel a point. The three
// pictures agree but for anti-aliasing; each lands in the build folder as PNG.
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/files/filespec.h"
#include "foundation/text/numformat.h"
#include "framework/bridge_fixture.h"
#include "framework/views/canvas.h"
#include "gui/platform/window_support.h"
#include "gui/support/screen_picture.h"
#include "gui/support/text_marks.h"
#include "platform/gtk/gtkbackend.h"
#include "platform/memory.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace canvaspage_gui_test {
namespace {

constexpr int kPageWidth = 420, kPageHeight = 300;
// Where the pane sits in its window.
constexpr int kPaneLeft = 10, kPaneTop = 10;

// A 40 × 40 PNG of four coloured quarters.
Handle QuartersPNG() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 40);
  cairo_t* cr = cairo_create(surface);
  const double colours[4][3] = {{0.9, 0.1, 0.1}, {0.1, 0.7, 0.2}, {0.1, 0.2, 0.9}, {0.95, 0.8, 0.1}};
  for (int q = 0; q < 4; ++q) {
    cairo_set_source_rgb(cr, colours[q][0], colours[q][1], colours[q][2]);
    cairo_rectangle(cr, (q % 2) * 20, (q / 2) * 20, 20, 20);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  std::string bytes;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(surface);
  Handle h = NewHandle(Size(bytes.size()));
  std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

void Write(MCanvas& canvas, const char* text, const LongRect& rect, char align) {
  canvas.WriteText(text, int16_t(std::strlen(text)), &rect, align);
}

// The fixture page with its top left at (h, v) of the canvas.
void DrawFixturePage(MCanvas& canvas, int h, int v, Handle image) {
  auto at = [&](int top, int left, int bottom, int right) {
    return LongRect{int32_t(v + top), int32_t(h + left), int32_t(v + bottom), int32_t(h + right)};
  };
  const RGBColor white{65535, 65535, 65535}, black{0, 0, 0}, navy{0, 0, 32768}, teal{0, 40000, 40000},
      grey{40000, 40000, 40000};
  canvas.SetBackColor(&white);
  LongRect page = at(0, 0, kPageHeight, kPageWidth);
  canvas.EraseRect(&page);

  canvas.SetForeColor(&navy, 1);
  canvas.CanvasCreateFont("DejaVu Sans", 16, 1);
  Write(canvas, "Statement of account", at(12, 16, 34, 300), 'L');

  // Names on the left, one too long for its column; amounts lined up on their points by the
  // template a list gives them, so that a negative amount's parenthesis hangs past the rest.
  static const unsigned char kTemplate[] = "\x04.00)";
  canvas.SetForeColor(&black, 1);
  canvas.CanvasCreateFont("DejaVu Sans", 12, 0);
  const char* names[] = {"Office supplies", "Rent", "A very long description that cannot fit", "Refund"};
  const char* amounts[] = {"1,234.56", "12.50", "(7.25)", "0.99"};
  for (int row = 0; row < 4; ++row) {
    Write(canvas, names[row], at(50 + row * 20, 16, 66 + row * 20, 176), 'L');
    gDecimalPointHint = kTemplate;
    Write(canvas, amounts[row], at(50 + row * 20, 190, 66 + row * 20, 290), 'D');
  }

  // Rules: a hairline under the title, a heavier one above the total, an arrow.
  canvas.PenWidth(1);
  canvas.MoveTo(h + 16, v + 40);
  canvas.LineTo(h + 300, v + 40);
  canvas.PenWidth(2);
  canvas.MoveTo(h + 190, v + 134);
  canvas.LineTo(h + 290, v + 134);
  canvas.PenWidth(1);
  canvas.DrawLine({int32_t(v + 160), int32_t(h + 20)}, {int32_t(v + 160), int32_t(h + 140)}, 1, 0);

  // A round rectangle filled and framed, with a word in it.
  canvas.SetForeColor(&teal, 1);
  LongRect box = at(180, 20, 260, 200);
  canvas.FillRoundRect(&box, 12);
  canvas.SetForeColor(&black, 1);
  canvas.FrameRoundRect(&box, 12);
  canvas.SetForeColor(&white, 1);
  canvas.CanvasCreateFont("DejaVu Sans", 14, 1);
  Write(canvas, "Paid", at(210, 20, 230, 200), 'C');

  // The image at its own size, and a grey frame around the page.
  LongRect picture = at(180, 320, 220, 360);
  canvas.DrawImage(image, &picture, 1, nullptr, 0);
  canvas.SetForeColor(&grey, 1);
  LongRect edge = at(0, 0, kPageHeight, kPageWidth);
  canvas.FrameRect(&edge);
}

class FixturePagePane : public CPane {
 public:
  void Draw(const LongRect&) override {
    ++draws;
    DrawFixturePage(*this, frame.left, frame.top, image);
  }
  Handle image = nullptr;
  int draws = 0;
};

using qs_gui::FromPixbuf;
using qs_gui::Picture;

void Save(const Picture& picture, const std::string& name) {
  EXPECT_TRUE(qs_gui::SavePicture(picture, gw::OutputPath(name)));
}

// The pane's pixels as the X server shows them.
Picture FromScreen(CPane& pane) {
  return qs_gui::FromScreen(gw::WidgetOf(*pane.nativeView), kPageWidth, kPageHeight);
}

// The canvas's PNG mode: a colour bitmap written as PNG data, read back by gdk-pixbuf.
Picture FromPNGCanvas(Handle image) {
  MCanvas* canvas = MCanvas::CreatePNGRenderingCanvas(kPageWidth, kPageHeight, 1);
  if (!canvas) return {};
  DrawFixturePage(*canvas, 0, 0, image);
  Handle png = canvas->EndPNGRenderingToHandle();
  delete canvas;
  if (!png) return {};
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(*png), GetHandleSize(png), nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  Picture p = FromPixbuf(gdk_pixbuf_loader_get_pixbuf(loader));
  g_object_unref(loader);
  DisposeHandle(png);
  return p;
}

// The canvas's PDF mode: one page of the page's size, rendered by poppler over white at one
// pixel a point.
Picture FromPDFCanvas(Handle image, const std::string& path) {
  CFileSpec spec;
  spec.Specify(path.c_str());
  MCanvas canvas;
  LongRect paper{0, 0, kPageHeight, kPageWidth};
  if (!canvas.BeginPDFSpool(&paper, &paper, 1, &spec)) return {};
  canvas.BeginPage();
  DrawFixturePage(canvas, 0, 0, image);
  canvas.EndPage();
  if (!canvas.EndSpool()) return {};
  Picture p = qs_gui::FromPDFPage(path);
  if (p.width != kPageWidth || p.height != kPageHeight) return {};
  return p;
}

using qs_gui::DisagreementPerMille;
using qs_gui::Grey;

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8)
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
  return true;
}

// The dark pixels of the rectangle (x from left to right, y from top to bottom).
int InkIn(const Picture& p, int left, int top, int right, int bottom) {
  int ink = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) ink += Grey(p.At(x, y)) < 128;
  return ink;
}

class CanvasPageGui : public BridgeTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
};

TEST_F(CanvasPageGui, APaneOnTheScreenItsPNGAndItsPDFShowTheSamePage) {
  Handle image = QuartersPNG();
  CWindow* window = NewBridgeWindow(kPageWidth + 2 * kPaneLeft, kPageHeight + 2 * kPaneTop);
  ASSERT_TRUE(gw::ShowAndWait(*window->nativeWindow));
  auto* pane = new FixturePagePane;
  pane->image = image;
  pane->IPane(window, window->GetSupervisor(), kPageWidth, kPageHeight, kPaneLeft, kPaneTop, sizeFIXEDLEFT,
              sizeFIXEDTOP);
  pane->Refresh();
  ASSERT_TRUE(gw::PumpUntil([&] { return pane->draws > 0; })) << "the pane was never drawn";
  gw::PumpFor(100);
  window->nativeWindow->WritePNG(gw::OutputPath("canvaspage-window.png"));

  const Picture screen = FromScreen(*pane);
  const Picture png = FromPNGCanvas(image);
  qs_test::TempFolder folder("canvaspage");
  const Picture pdf = FromPDFCanvas(image, folder.Path("page.pdf"));
  ASSERT_EQ(screen.width, kPageWidth);
  ASSERT_EQ(screen.height, kPageHeight);
  ASSERT_EQ(png.width, kPageWidth) << "the PNG canvas gave no picture of the page's size";
  ASSERT_EQ(png.height, kPageHeight);
  ASSERT_EQ(pdf.width, kPageWidth) << "the PDF gave no page of the page's size";
  Save(screen, "canvaspage-screen.png");
  Save(png, "canvaspage-png.png");
  Save(pdf, "canvaspage-pdf.png");

  struct Pair {
    const char* what;
    const Picture& a;
    const Picture& b;
  } const pairs[] = {{"screen and PNG", screen, png}, {"screen and PDF", screen, pdf}, {"PNG and PDF", png, pdf}};
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.what);
    EXPECT_LE(DisagreementPerMille(pair.a, pair.b), 3);
    // The measure tells a page drawn two points off its place apart.
    EXPECT_GT(DisagreementPerMille(pair.a, pair.b, 2, 0), 10);
    EXPECT_GT(DisagreementPerMille(pair.a, pair.b, 0, 2), 10);
  }

  // What each shows where nothing is anti-aliased: the image's quarters, the round
  // rectangle's fill, the page's ground; and ink where the texts are.
  struct Spot {
    const char* what;
    int x, y;
    uint32_t colour;
  } const spots[] = {
      {"image, top left", 330, 190, 0xE61A1A},  {"image, top right", 350, 190, 0x1AB333},
      {"image, bottom left", 330, 210, 0x1A33E6}, {"image, bottom right", 350, 210, 0xF2CC1A},
      {"round rectangle", 40, 250, 0x009C9C},     {"ground", 380, 60, 0xFFFFFF},
  };
  for (const Picture* picture : {&screen, &png, &pdf})
    for (const Spot& spot : spots)
      EXPECT_TRUE(Near(picture->At(spot.x, spot.y), spot.colour, 3))
          << spot.what << ": " << std::hex << picture->At(spot.x, spot.y) << " not " << spot.colour;
  for (const Picture* picture : {&screen, &png, &pdf}) {
    EXPECT_GT(InkIn(*picture, 16, 12, 300, 34), 100) << "no title";
    EXPECT_GT(InkIn(*picture, 190, 50, 290, 130), 100) << "no amounts";
  }

  // The amounts' points line up within a pixel, at one place in all three.
  std::vector<double> points;
  for (const Picture* picture : {&screen, &png, &pdf}) {
    const qs_gui::Darkness darkness = [&](int x, int y) { return 255 - Grey(picture->At(x, y)); };
    for (int row = 0; row < 4; ++row) {
      const double x = qs_gui::DecimalPointX(darkness, 190, 50 + row * 20, 290, 66 + row * 20);
      EXPECT_GT(x, 190) << "row " << row << " shows no decimal point";
      points.push_back(x);
    }
  }
  EXPECT_LE(*std::max_element(points.begin(), points.end()) - *std::min_element(points.begin(), points.end()), 1.0);

  pane->image = nullptr;
  DisposeHandle(image);
}

}  // namespace
}  // namespace canvaspage_gui_test
}  // namespace qs_test
