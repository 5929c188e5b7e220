// Picture panes drawn in a real window: each step of drawing (erase, the band colour
// active and inactive, cover, inset, darkened, outline, a centred PDF) checked by its
// pixels and written as a PNG; the picture's bounds at a scale and centred; named images
// held but not measured; files that change or go; pictures exported to temporary files.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/panes_fixture.h"
#include "framework/views/hierlist.h"
#include "framework/views/imagedata.h"
#include "framework/views/picture.h"
#include "platform/memory.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

uint32_t Packed(const RGBColor& colour) {
  return uint32_t(colour.red >> 8) << 16 | uint32_t(colour.green >> 8) << 8 | uint32_t(colour.blue >> 8);
}

std::vector<int32_t> Sides(const LongRect& r) { return {r.top, r.left, r.bottom, r.right}; }

class PictureViewTest : public PanesFormTest {
 protected:
  void SetUp() override {
    PanesFormTest::SetUp();
    form = OpenPanes();
    ASSERT_NE(form, nullptr);
  }
  void TearDown() override {
    if (form) form->Dispose();
    PanesFormTest::TearDown();
  }
  template <class Picture>
  Picture* Make(int16_t width = 200, int16_t height = 100) {
    auto* picture = new Picture;
    // Beside the panes form's own panes, below its text box.
    CView* enclosure = form->GetPane(3, kItemPicture)->enclosure;
    picture->IPicture(enclosure, form, width, height, 10, 95, sizeFIXEDLEFT, sizeFIXEDTOP);
    return picture;
  }
  // The window drawn now; the pane's pixels are read from it and it is kept as a PNG.
  void Shoot(CPicture* picture, const std::string& name) {
    if (shot_) cairo_surface_destroy(shot_);
    shot_ = form->xwindow->nativeWindow->RenderContent();
    ASSERT_NE(shot_, nullptr);
    cairo_surface_flush(shot_);
    frame_ = picture->frame;
    picture->FrameToWindR(frame_);
    EXPECT_TRUE(form->xwindow->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/picture-" + name + ".png"));
  }
  uint32_t Pixel(int x, int y) const {
    const unsigned char* p = cairo_image_surface_get_data(shot_) +
                             (frame_.top + y) * cairo_image_surface_get_stride(shot_) + (frame_.left + x) * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  ~PictureViewTest() override {
    if (shot_) cairo_surface_destroy(shot_);
  }

  CForm* form = nullptr;

 private:
  cairo_surface_t* shot_ = nullptr;
  LongRect frame_{};
};

constexpr uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF;
bool IsBlue(uint32_t pixel) { return (pixel & 0xFF) > 0xC0 && (pixel >> 16) < 0x40; }

// A 300 × 240 sample (blue, its top left quarter red) in a 200 × 100 pane: fitted it is
// 125 × 100 from x 37.5; covering, 200 × 160 from y -30; inset by 20, 75 × 60 from x 62.5.
TEST_F(PictureViewTest, EachStepOfDrawingAnImage) {
  auto* picture = Make<CPicture>();
  picture->SetMacPicture(HandleOfBytes(SamplePNG(300, 240)));
  struct Step {
    const char* name;
    void (*set)(CPicture*);
    int x, y;
    uint32_t expected;  // 0: blue
  } steps[] = {
      {"erase", [](CPicture* p) { p->erase = 1; }, 10, 50, kWhite},
      {"fitted", [](CPicture* p) { p->erase = 1; }, 50, 50, 0},
      {"fitted-red-corner", [](CPicture* p) { p->erase = 1; }, 45, 5, kRed},
      {"cover", [](CPicture* p) { p->cover = 1; }, 10, 5, kRed},
      {"inset", [](CPicture* p) { p->erase = 1, p->inset = 20; }, 50, 50, kWhite},
      {"outline", [](CPicture* p) { p->erase = 1, p->outline = 1; }, 0, 50, 0xC0C0C0},
  };
  for (const Step& step : steps) {
    picture->erase = picture->cover = picture->outline = 0;
    picture->inset = 0;
    step.set(picture);
    picture->Refresh();
    Shoot(picture, step.name);
    if (step.expected)
      EXPECT_EQ(Pixel(step.x, step.y), step.expected) << step.name;
    else
      EXPECT_TRUE(IsBlue(Pixel(step.x, step.y))) << step.name << " " << std::hex << Pixel(step.x, step.y);
  }

  // The band behind the image follows the window's state.
  picture->erase = 0;
  picture->background = 1;
  form->xwindow->Activate();
  picture->Activate();
  Shoot(picture, "band-active");
  EXPECT_EQ(Pixel(10, 50), Packed(kPyjamaBlue));
  picture->Deactivate();
  form->xwindow->Deactivate();
  Shoot(picture, "band-inactive");
  EXPECT_EQ(Pixel(10, 50), Packed(kPyjamaInactive));

  // Darkened: the same blue under a black film.
  picture->background = 0;
  picture->Refresh();
  Shoot(picture, "plain");
  const uint32_t plain = Pixel(100, 50);
  picture->darkened = 1;
  picture->Refresh();
  Shoot(picture, "darkened");
  EXPECT_LT(Pixel(100, 50) & 0xFF, (plain & 0xFF) * 9 / 10);
}

TEST_F(PictureViewTest, APDFPictureAtItsScaleOrCentred) {
  auto* picture = Make<CPicture>();
  picture->erase = 1;
  picture->SetMacPicture(HandleOfBytes(SamplePDF(200, 100)));
  EXPECT_EQ(Sides(picture->pictureFrame), (std::vector<int32_t>{0, 0, 100, 200}));
  picture->SetScale(50);
  int32_t h = 0, v = 0;
  picture->GetExtent(h, v);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(v, 50);
  EXPECT_EQ(Sides(picture->bounds), (std::vector<int32_t>{0, 0, 50, 100}));
  Shoot(picture, "pdf-scale-50");
  EXPECT_EQ(Pixel(10, 5), kRed);
  EXPECT_TRUE(IsBlue(Pixel(90, 40)));
  EXPECT_EQ(Pixel(150, 80), kWhite);

  // Centred, the pane's frame is the bounds; a half-size page sits in the middle.
  picture->SetCentred(true);
  EXPECT_EQ(picture->scale, -1);
  EXPECT_EQ(Sides(picture->bounds), Sides(picture->frame));
  picture->SetMacPicture(HandleOfBytes(SamplePDF(100, 50)));
  Shoot(picture, "pdf-centred");
  EXPECT_EQ(Pixel(55, 28), kRed);
  EXPECT_TRUE(IsBlue(Pixel(140, 70)));
  EXPECT_EQ(Pixel(20, 50), kWhite);
}

TEST_F(PictureViewTest, EdgeCases) {
  // A picture given while a named image is shown is held, neither measured nor drawn.
  auto* named = Make<CPicture>();
  named->namedImage = 1;
  std::snprintf(named->placeholder, sizeof named->placeholder, "%s", "app_icon");
  Handle pdf = HandleOfBytes(SamplePDF(300, 300));
  named->SetMacPicture(pdf);
  EXPECT_TRUE(named->HavePic());
  EXPECT_EQ(named->GetMacPicture(), pdf);
  EXPECT_EQ(Sides(named->pictureFrame), (std::vector<int32_t>{0, 0, 0, 0}));
  Shoot(named, "named");
  EXPECT_NE(Pixel(100, 50), kRed) << "the PDF is not drawn";

  // A file that goes is no picture, and what the plain picture shows is drawn instead.
  TempFolder folder("pictureviews");
  ASSERT_TRUE(folder.Made());
  const ImageBytes sample = SamplePNG(40, 20);
  const std::string path = folder.MakeFile("scan.png", std::string(sample.begin(), sample.end()));
  auto* shown = Make<CQTPicture>();
  shown->erase = 1;
  CFileSpec spec;
  spec.Specify(path.c_str());
  shown->Specify(&spec);
  EXPECT_TRUE(shown->HavePic());
  Shoot(shown, "file");
  EXPECT_EQ(Pixel(10, 5), kRed);  // 40 × 20 enlarged to 200 × 100
  // A changed file is drawn anew.
  const ImageBytes filled = SamplePixbuf("png", 40, 20);
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(filled.data()), std::streamsize(filled.size()));
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
  shown->Refresh();
  Shoot(shown, "file-changed");
  EXPECT_EQ(Pixel(10, 5), 0x3366CCu);
  std::filesystem::remove(path);
  EXPECT_FALSE(shown->HavePic());
  std::snprintf(shown->placeholder, sizeof shown->placeholder, "%s", "app_icon");
  shown->Refresh();
  Shoot(shown, "file-gone");
  EXPECT_NE(Pixel(10, 5), 0x3366CCu);
}

TEST_F(PictureViewTest, ExportWritesThePictureOfAKnownKindToATemporaryFile) {
  auto* picture = Make<CQTPicture>();
  EXPECT_EQ(picture->ExportPicture(), "") << "no picture";
  picture->SetMacPicture(HandleOfBytes(SamplePixbuf("gif", 8, 8)));
  EXPECT_EQ(picture->ExportPicture(), "") << "a GIF";
  const ImageBytes pdf = SamplePDF(50, 50);
  picture->SetMacPicture(HandleOfBytes(pdf));
  const std::string written = picture->ExportPicture();
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(std::filesystem::path(written).extension(), ".pdf");
  std::ifstream in(written, std::ios::binary);
  EXPECT_EQ(ImageBytes(std::istreambuf_iterator<char>(in), {}), pdf);
  std::filesystem::remove(written);
}

}  // namespace
}  // namespace qs_test
