// Static texts and address texts of the fixture form: text storage and lines, number and
// date conversions, the transparent marker, drawing, and which addresses a click opens.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "foundation/text/numformat.h"
#include "framework/edittext_fixture.h"
#include "framework/forms/urltext.h"
#include "platform/urlopen.h"

namespace qs_test {
namespace statictext_test {
namespace {

// Addresses that the program tries to open end in this list, because SetUp installs a launcher
// that records them and reports success instead of opening anything. The list is static and
// outlives each test, so SetUp empties it, and TearDown removes the launcher. The label tests
// change one static text of the fixture's form and read it back; the address tests reach the
// launcher through a click on the link or through MyOpenURL directly.
std::vector<std::string>& Launched() {
  static std::vector<std::string> launched;
  return launched;
}

class StaticTextTest : public EditFieldTest {
 protected:
  void SetUp() override {
    EditFieldTest::SetUp();
    Launched().clear();
    platform::SetURLLauncher([](const std::string& address, std::string*) {
      Launched().push_back(address);
      return true;
    });
  }
  void TearDown() override {
    platform::SetURLLauncher(nullptr);
    EditFieldTest::TearDown();
  }
  CXStaticText* Label() { return dynamic_cast<CXStaticText*>(form->GetPane(kLabel, kItemStaticText)); }
};

TEST_F(StaticTextTest, ATildeMakesTheTextTransparentAndIsNotShown) {
  EXPECT_EQ(Label()->GetString(), "Total");
  EXPECT_TRUE(Label()->transparent);
  EXPECT_EQ(form->GetFieldString(kLabel), "Total");
}

TEST_F(StaticTextTest, SettingTheSameTextChangesNothing) {
  CXStaticText* label = Label();
  // The result tells whether the text changed, so setting the text already there gives false.
  EXPECT_FALSE(label->SetCString("Total"));
  EXPECT_TRUE(label->SetCString("12.5"));
  label->fieldType = 3;
  label->formatNumber = 1;
  // A Pascal string: the first byte is the length, 4, and no NUL ends it.
  const unsigned char same[] = {4, '1', '2', '.', '5'};
  // The type and format set above do not show yet, because unchanged text is left as it is; only
  // Reformat turns 12.5 into 12.50.
  label->SetTextAndRedraw(same);  // unchanged: not reformatted
  EXPECT_EQ(label->GetString(), "12.5");
  label->Reformat();
  EXPECT_EQ(label->GetString(), "12.50");
}

TEST_F(StaticTextTest, NumbersAndDatesReadAndWriteInTheItemsFormat) {
  CXStaticText* label = Label();
  label->fieldType = 3;
  label->formatNumber = 1;
  // Minus zero must look the same as zero. Comparing the two strings keeps the check free of how
  // the format writes a zero.
  label->SetFloat(-0.0);
  std::string minusZero = label->GetString();
  label->SetFloat(0);
  EXPECT_EQ(label->GetString(), minusZero);
  struct Case {
    const char* text;
    int32_t asLong;
  };
  // A # starts a hexadecimal number: #1F is 16 + 15 = 31, # alone is 0, and a bad digit gives -1.
  // Halves round away from zero, 2.5 to 3 and -2.5 to -3. Expressions are not worked out, so =5
  // reads as 0.
  for (Case c : {Case{"#1F", 31}, Case{"#", 0}, Case{"#1g", -1}, Case{"2.5", 3}, Case{"-2.5", -3},
                 Case{"=5", 0}}) {
    label->SetCString(c.text);
    EXPECT_EQ(label->GetLong(), c.asLong) << c.text;
  }
  label->SetCString("=2*3");
  EXPECT_EQ(label->GetFloat(), 0);
  label->formatNumber = 0;
  label->SetCString("99999999999999");
  // Counted just before the read, so that exactly one beep can be put down to GetFloat, which
  // answers 0 for this number.
  int beeps = Alerts().BeepCount();
  EXPECT_EQ(label->GetFloat(), 0);
  EXPECT_EQ(Alerts().BeepCount(), beeps + 1);
  // Zero means no date: it is written as an empty text and reads back as 0.
  label->SetDate(0);
  EXPECT_EQ(label->GetString(), "");
  EXPECT_EQ(label->GetDate(), 0);
  label->SetDate(int32_t(MakeDate(3, 2, 2026)));
  EXPECT_EQ(label->GetDate(), int32_t(MakeDate(3, 2, 2026)));
}

TEST_F(StaticTextTest, PStringsAndLinesOfTheText) {
  CXStaticText* label = Label();
  std::string long300(300, 'x');
  label->SetString(long300);
  Str255 p;
  // The limit asked for is 1000, but a length byte holds at most 255, so the 300 characters are
  // cut to fit Str255.
  label->GetPString(p, 1000);
  EXPECT_EQ(p[0], 255);
  label->SetString("first\rsecond");
  char line[20];
  size_t length = 0;
  label->GetLineOfText(1, line, length);
  EXPECT_EQ(std::string(line, length), "first");
  label->GetLineOfText(2, line, length);
  EXPECT_EQ(length, 0u);  // a last line without its carriage return reads as empty
  label->GetLineOfText(0, line, length);
  EXPECT_EQ(length, 0u);
  label->AdjustBounds();
  // Both lines count here, even the last one that GetLineOfText reads as empty.
  EXPECT_EQ(label->bounds.bottom, 2);
}

TEST_F(StaticTextTest, ALabelDrawsItsTextOnTheCanvas) {
  CXStaticText* label = Label();
  label->SetString("Grand total");
  form->window->GetNativeWindow()->OrderFront();
  cairo_surface_t* surface = form->window->GetNativeWindow()->RenderContent();
  // Some dark pixels inside the label's frame.
  int stride = cairo_image_surface_get_stride(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  // Counts pixels by one colour byte out of four. Asking only for more than 10 keeps the test
  // independent of the exact letter shapes.
  int dark = 0;
  for (int y = 50; y < 70; ++y)
    for (int x = 220; x < 400; ++x)
      if (data[y * stride + x * 4 + 1] < 180) ++dark;
  cairo_surface_destroy(surface);
  EXPECT_GT(dark, 10);
}

TEST_F(StaticTextTest, AnAddressTextShowsItsCaptionAndOpensItsAddress) {
  auto* link = dynamic_cast<CURLText*>(form->GetPane(kLink, kItemStaticText));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->GetString(), "Our site");
  EXPECT_EQ(link->url, "www.example.com");
  EXPECT_EQ(link->colourIndex, 5);
  // Pressed and released inside.
  platform::NRect frame = link->nativeView->Frame();
  // The release is queued before DoClick, which follows the mouse until the button is up. The
  // event uses the view's frame, so 4 is added to its origin to match the local point 4, 4.
  platform::QueueTrackingEvent(
      platform::MakeMouseEvent(platform::kLeftMouseUp, frame.x + 4, frame.y + 4, 0));
  // There is no real press, so the button's state is set by hand before each click.
  CPane::gMouseDown = true;
  link->DoClick(LongPoint{4, 4}, nullptr);
  ASSERT_EQ(Launched().size(), 1u);
  EXPECT_EQ(Launched()[0], "https://www.example.com");
  // Dragged out before the release: nothing opens.
  platform::QueueTrackingEvent(
      platform::MakeMouseEvent(platform::kLeftMouseUp, frame.x + 400, frame.y + 4, 0));
  CPane::gMouseDown = true;
  link->DoClick(LongPoint{4, 4}, nullptr);
  // Still the single entry from the first click.
  EXPECT_EQ(Launched().size(), 1u);
}

TEST_F(StaticTextTest, OnlyWebAndMailAddressesAreOpened) {
  struct Case {
    const char* address;
    tScheme scheme;
    const char* opened;  // null: refused
  };
  const Case cases[] = {
      {"www.example.com", kSchemeHTTPS, "https://www.example.com"},
      {"mailto:books@example.com", kSchemeHTTP, "mailto:books@example.com"},
      {"HTTP://example.com/a", kSchemeHTTPS, "HTTP://example.com/a"},
      {"file:///etc/passwd", kSchemeHTTPS, nullptr},
      {"javascript:alert(1)", kSchemeHTTPS, nullptr},
      {"smb://server/share", kSchemeHTTPS, nullptr},
  };
  for (const Case& c : cases) {
    Launched().clear();
    bool opened = MyOpenURL(c.address, c.scheme);
    EXPECT_EQ(opened, c.opened != nullptr) << c.address;
    if (c.opened) {
      ASSERT_EQ(Launched().size(), 1u);
      EXPECT_EQ(Launched()[0], c.opened);
    } else {
      // A refusal must both keep the address from the launcher and leave a line in the log.
      EXPECT_TRUE(Launched().empty());
      EXPECT_NE(GetLastErrorFromLog().find("refused to open address"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace statictext_test
}  // namespace qs_test
