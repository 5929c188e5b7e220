// A font panorama registers the names its items ask for and draws them by index.
#include "render/fontpanorama.h"

#include <gtest/gtest.h>
#include <cairo.h>

#include <string>

#include "framework/view_fixture.h"
#include "render/fontregistry.h"
#include "support/pstr.h"

namespace qs_test {
namespace {

// Takes one panorama through a font's life on an in-memory cairo image: fonts are chosen by name
// and by registry index, the registry's count shows which calls added a name, and text is written
// in the font chosen last. Drawing goes to whatever context SetContext gave, so the context is
// attached first and detached before it is destroyed.
class FontPanoramaTest : public ViewTest {};

TEST_F(FontPanoramaTest, RegistersANameAndDrawsByItsIndex) {
  SnappingWindow* window = NewWindow(300, 200);
  auto* panorama = new CFontPanorama;
  panorama->IPanorama(window, window->GetSupervisor(), 200, 100, 0, 0, 5, 5);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 40);
  cairo_t* context = cairo_create(surface);
  cairo_set_source_rgb(context, 1, 1, 1);
  cairo_paint(context);
  panorama->SetContext(context);

  panorama->CanvasCreateFont(P("DejaVuSerif-Bold"), -14, 0);
  CFontRegistry* registry = panorama->InstantiateFontRegister();
  ASSERT_EQ(registry->Count(), 1);
  EXPECT_EQ(registry->FontName(1), "DejaVu Serif");
  EXPECT_STREQ(panorama->GetFontName(), "DejaVu Serif");
  // The size went in as -14 and reads back without its sign.
  EXPECT_EQ(panorama->GetFontSize(), 14);

  panorama->CanvasCreateFont(P("Courier New"), 12, 0);  // registered, drawn in a substitute
  EXPECT_EQ(registry->Count(), 2);
  EXPECT_STREQ(panorama->GetFontName(), "Courier");
  panorama->CanvasCreateFont(1, 10, 0);  // by index: the first name again
  EXPECT_STREQ(panorama->GetFontName(), "DejaVu Serif");
  EXPECT_EQ(registry->Count(), 2);

  // Top, left, bottom, right: 40 high and 200 wide, the whole surface.
  LongRect box{0, 0, 40, 200};
  panorama->WriteText("Ledger", 6, &box, 'L');
  cairo_surface_flush(surface);
  // The low byte of an RGB24 pixel is blue: 0xFF on the white ground, near 0 in black strokes.
  int dark = 0;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x)
      if ((reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface))[x] &
           0xFF) < 0x80)
        ++dark;
  EXPECT_GT(dark, 20);

  panorama->SetContext(nullptr);
  cairo_destroy(context);
  cairo_surface_destroy(surface);
}

}  // namespace
}  // namespace qs_test
