// The clipboard over the headless pasteboard: types added and replaced, images, text,
// blob lists from other programs, and the clipboard window with and without a window.
#include "framework/core/clipboard.h"

#include <cstring>

#include "foundation/bytes/bloblist.h"
#include "foundation/core/log.h"
#include "platform/memory.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "platform/menu.h"
#include "platform/pasteboard.h"
#include "framework/view_fixture.h"

namespace {

// Drives the clipboard object over the general pasteboard, either writing through the object and
// reading back, or planting bytes as another program would and asking the object to read them. The
// fixture empties the pasteboard before and after each test, because it is shared by the whole
// process, and sets up the menus before making the clipboard. Handles stay with the test: those it
// puts are still its own afterwards, and those it is handed back must be disposed too.
Handle HandleOf(const std::string& text) {
  Handle h = NewHandle(int64_t(text.size()));
  if (!text.empty()) std::memcpy(*h, text.data(), text.size());
  return h;
}

// The length comes from the handle, so bytes after a zero are kept and no terminator is needed.
std::string TextOf(Handle h) { return std::string(*h, std::size_t(GetHandleSize(h))); }

class Clipboard : public qs_test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    platform::Pasteboard::General().ClearContents();
    app->SetUpMenus();
    app->MakeClipboard();
    clipboard = gClipboard;
  }
  void TearDown() override {
    clipboard->Dispose();
    // The clipboard is gone by now, so the global must not keep pointing at it.
    gClipboard = nullptr;
    platform::Pasteboard::General().ClearContents();
    ViewTest::TearDown();
  }
  std::string ToggleTitle() {
    Str255 title;
    gBartender->GetCmdText(cmdToggleClipboard, title);
    return PToStd(title);
  }
  CClipboard* clipboard = nullptr;
};

TEST_F(Clipboard, PutAddsTypesAndUTF8TextReplacesThem) {
  clipboard->ClearClipboard();
  Handle cells = HandleOf("cells");
  Handle parts = HandleOf("parts");
  Handle text = HandleOf("hello");
  clipboard->PutData('RGce', cells);
  clipboard->PutData('RGpa', parts);
  clipboard->PutData('utxt', text);
  EXPECT_TRUE(clipboard->TypeAvailable('RGce'));
  EXPECT_TRUE(clipboard->TypeAvailable('RGpa'));
  EXPECT_TRUE(clipboard->TypeAvailable('TEXT'));
  EXPECT_TRUE(platform::Pasteboard::General().HasType("org.quillstack.Quillstack.reporteditor.cells"));
  Handle got = nullptr;
  ASSERT_TRUE(clipboard->GetData('RGpa', &got));
  EXPECT_EQ(TextOf(got), "parts");
  DisposeHandle(got);

  // Three types were put; PutUTF8Text leaves one, so 'RGce' can no longer be read. The failed
  // GetData also resets got, which still held the handle disposed above.
  clipboard->PutUTF8Text(text);
  EXPECT_EQ(platform::Pasteboard::General().Types().size(), 1u);
  EXPECT_FALSE(clipboard->GetData('RGce', &got));
  EXPECT_EQ(got, nullptr);
  // Text that is not UTF-8 is read as Mac Roman.
  Handle roman = HandleOf("don\xD5t");
  clipboard->PutUTF8Text(roman);
  Handle back = clipboard->GetUTF8Text();
  // Byte D5 followed by a plain t is not valid UTF-8; in Mac Roman it is the curly apostrophe,
  // U+2019, which takes the three bytes E2 80 99.
  EXPECT_EQ(TextOf(back), "don\xE2\x80\x99t");
  DisposeHandle(back);
  Handle empty = HandleOf("");
  clipboard->PutUTF8Text(empty);
  back = clipboard->GetUTF8Text();
  // Empty text gives a handle of size 0, while a cleared clipboard gives null, so callers can tell
  // the two apart.
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(GetHandleSize(back), 0);
  clipboard->ClearClipboard();
  EXPECT_EQ(clipboard->GetUTF8Text(), nullptr);
  for (Handle h : {cells, parts, text, roman, empty, back}) DisposeHandle(h);
}

TEST_F(Clipboard, TIFFReadsAsPNGAndSizesStayThoseOfThePasteboard) {
  uint8_t rgba[4 * 4 * 4];
  std::memset(rgba, 0x80, sizeof rgba);
  platform::Bytes tiff;
  ASSERT_TRUE(platform::EncodeRGBAAsTIFF(rgba, 4, 4, &tiff));
  platform::Pasteboard::General().TakeOverByOtherOwner(platform::kPasteboardTypeTIFF, tiff);
  // DataSize counts the stored TIFF bytes although GetData hands out a PNG, so it does not predict
  // the size of that handle.
  EXPECT_EQ(clipboard->DataSize('TIFF'), tiff.size());
  Handle png = nullptr;
  ASSERT_TRUE(clipboard->GetData('TIFF', &png));
  EXPECT_EQ(std::string(*png, 4), "\x89PNG");
  DisposeHandle(png);
  EXPECT_EQ(clipboard->DataSize('PICT'), 0u);

  // A damaged image from another program is no data.
  platform::Bytes broken(tiff.begin(), tiff.begin() + 12);
  platform::Pasteboard::General().TakeOverByOtherOwner(platform::kPasteboardTypeTIFF, broken);
  EXPECT_FALSE(clipboard->GetData('TIFF', &png));
  EXPECT_EQ(png, nullptr);

  ClearLastError();
  EXPECT_EQ(clipboard->DataSize('XXXX'), 0u);
  EXPECT_NE(GetLastErrorFromLog().find("FIXME unknown type"), std::string::npos);
}

TEST_F(Clipboard, BlobListsRoundTripAndDamagedOnesReadEmpty) {
  auto* list = new CBlobList;
  list->IBlobList();
  list->PutShortObject('SIZE', 128, 42);
  clipboard->PutBlobList(list, 'UBLO');
  // Disposed before reading, so the list that comes back can only be built from the pasteboard's
  // bytes.
  list->Dispose();
  CBlobList* back = clipboard->GetBlobList('UBLO');
  EXPECT_EQ(back->GetNumItems(), 1);
  back->Dispose();

  // The third entry needs its explicit length: 4 letters, 4 bytes of FF and 4 zeros make 12, and a
  // plain C string would end at the first zero.
  const std::string damaged[] = {"", "BLOB", std::string("BLOB\xff\xff\xff\xff\0\0\0\0", 12),
                                 std::string(300, '\xee')};
  for (const std::string& bytes : damaged) {
    platform::Pasteboard::General().TakeOverByOtherOwner(
        "org.quillstack.Quillstack.userprefs", platform::Bytes(bytes.begin(), bytes.end()));
    CBlobList* read = clipboard->GetBlobList('UBLO');
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetNumItems(), 0) << bytes.size();
    read->Dispose();
  }
}

TEST_F(Clipboard, TheWindowTogglesAndAClipboardWithoutOneIsHarmless) {
  // Made without a window: nothing to show, command 22 keeps its title.
  std::string title = ToggleTitle();
  clipboard->Toggle();
  clipboard->Suspend();
  clipboard->Resume();
  EXPECT_TRUE(clipboard->Close(false));
  EXPECT_TRUE(clipboard->CloseWind(nullptr));
  EXPECT_EQ(ToggleTitle(), title);
  EXPECT_EQ(clipboard->windowShown, 0);

  auto* window = new qs_test::SnappingWindow;
  window->IWindow(1, false, desktop, clipboard);
  window->AttachNativeWindow(new platform::NativeWindow({100, 100, 200, 100},
                                                        platform::kTitledWindow));
  clipboard->window = window;
  // With a window in place each Toggle flips windowShown, and the menu title names what the next
  // Toggle will do.
  clipboard->Toggle();
  EXPECT_EQ(clipboard->windowShown, 1);
  EXPECT_EQ(ToggleTitle(), "Hide Clipboard");
  clipboard->Toggle();
  EXPECT_EQ(clipboard->windowShown, 0);
  EXPECT_EQ(ToggleTitle(), "Show Clipboard");
}

}  // namespace
