// The logo: its store beside the shared settings blobs (PDF as ".PDF", raster data as
// "GRAF", never "PICT", the size bound) and the logo window over the sample company —
// a dropped JPEG scaled to the logo height, pastes refused when too large or not a
// picture, a cut logo saved as none, and the logo kept through a save and reopen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/logo.h"
#include "app/document/sessionstate.h"
#include "foundation/files/xdatafile.h"
#include "framework/core/clipboard.h"
#include "framework/panes_fixture.h"
#include "framework/views/imagedata.h"
#include "newdoc_fixture.h"
#include "platform/pasteboard.h"
#include "setup/newdoc/logoform.h"

namespace logo_window_test {

using L = CLogoForm;
using qs_test::HandleOfBytes;
using qs_test::ImageBytes;

// The tests store a logo directly or through the logo window, then read the shared settings back
// to see which blobs are left. Window tests open the form, fill its well from a file or the
// clipboard, and accept or cancel before looking at the store. PutOnClipboard and the window share
// gClipboard, which the fixture creates when there is none. Reopen then shows that the result
// reached the document's file.
class LogoWindow : public qs_test::NewDocWindowsFixture {
 protected:
  void SetUp() override {
    NewDocWindowsFixture::SetUp();
    // The general pasteboard is shared beyond one test, so it is emptied both before and after.
    platform::Pasteboard::General().ClearContents();
    if (!gClipboard) {
      gClipboard = new CClipboard;
      gClipboard->IClipboard(gApplication);
      // Remembers that the clipboard was made here; TearDown disposes of it only in that case and
      // leaves one that already existed alone.
      ownClipboard = true;
    }
  }
  void TearDown() override {
    // The window goes before the clipboard that its cut and paste use. The base TearDown closes
    // the form again, which does nothing once form is null.
    CloseForm();
    if (ownClipboard && gClipboard) {
      gClipboard->Dispose();
      gClipboard = nullptr;
    }
    platform::Pasteboard::General().ClearContents();
    NewDocWindowsFixture::TearDown();
  }
  static bool Store(const ImageBytes& bytes, OSType type) {
    Handle data = HandleOfBytes(bytes);
    // The switches say that the logo is printed and the address is not. The handle stays with this
    // helper, which disposes of it whether or not the store succeeded.
    const bool stored = StoreLogo(data, type, true, false);
    DisposeHandle(data);
    return stored;
  }
  // Lists every logo kind present, so comparing with a list of one proves both that this kind is
  // stored and that the other three are gone.
  static std::vector<OSType> LogoBlobs() {
    std::vector<OSType> found;
    for (OSType type : {kLogoPictType, kLogoPDFType, kLogoRasterType, kLogoStaleType})
      if (SharedSettingsBlobStorage()->GetObject(type, kLogoBlobId)) found.push_back(type);
    return found;
  }
  // Zero bytes after the end of a PNG change its length but not its picture, so the size bound can
  // be tried with data that still decodes.
  static ImageBytes Padded(ImageBytes bytes, size_t length) {
    bytes.resize(length, 0);
    return bytes;
  }
  static void PutOnClipboard(OSType type, const ImageBytes& bytes) {
    // Clearing first leaves one type on the clipboard, so a paste cannot pick up data from an
    // earlier case.
    gClipboard->ClearClipboard();
    Handle data = HandleOfBytes(bytes);
    gClipboard->PutGlobalScrap(type, data);
    DisposeHandle(data);
  }
  // Gives 0 by 0 when no logo is stored.
  static std::pair<int, int> StoredSize() {
    OSType kind = 0;
    Handle logo = LoadLogo(&kind);
    int16_t w = 0, h = 0;
    if (logo) QTGetBounds(logo, &w, &h);
    DisposeHandle(logo);
    return {w, h};
  }
  bool ownClipboard = false;
};

TEST_F(LogoWindow, TheAuthoredFormPassesTheLayoutCheck) {
  EXPECT_EQ(LayoutFaults(L::kForm), std::vector<std::string>{});
}

TEST_F(LogoWindow, TheStoreKeepsOneLogoUnderItsKindAndRefusesTheTooBig) {
  const ImageBytes png = qs_test::SamplePNG(40, 20);
  const ImageBytes pdf = qs_test::SamplePDF(100, 50);
  struct Case {
    const char* what;
    ImageBytes bytes;
    OSType type;
    bool stored;
  };
  // The bound itself is already too big: kLogoTooBig - 1 bytes are stored, kLogoTooBig bytes are
  // refused. The PICT row uses the same bytes as the PNG row, so its refusal comes from the type
  // alone.
  const Case cases[] = {
      {"PNG", png, kLogoRasterType, true},
      {"PDF", pdf, kLogoPDFType, true},
      {"one byte under the bound", Padded(png, kLogoTooBig - 1), kLogoRasterType, true},
      {"at the bound", Padded(png, kLogoTooBig), kLogoRasterType, false},
      {"PICT", png, kLogoPictType, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts with a raster logo in place, so the PDF case also shows that a store of
    // one kind removes another.
    ASSERT_TRUE(Store(png, kLogoRasterType));
    // A stale picture and metafile of an older program go with the next store.
    SharedSettingsBlobStorage()->PutObjectPtr("old", 3, kLogoPictType, kLogoBlobId);
    SharedSettingsBlobStorage()->PutObjectPtr("emf", 3, kLogoStaleType, kLogoBlobId);
    EXPECT_EQ(Store(c.bytes, c.type), c.stored);
    if (!c.stored) continue;
    EXPECT_EQ(LogoBlobs(), std::vector<OSType>{c.type});
    OSType kind = 0;
    Handle loaded = LoadLogo(&kind);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(kind, c.type);
    EXPECT_EQ(size_t(GetHandleSize(loaded)), c.bytes.size());
    DisposeHandle(loaded);
  }
  // A null handle removes the logo and still succeeds. The switches are the reverse of those Store
  // passes, so reading them back shows that they were written even without a logo.
  EXPECT_TRUE(StoreLogo(nullptr, 0, false, true));
  EXPECT_EQ(LogoBlobs(), std::vector<OSType>{});
  EXPECT_FALSE(LogoIsPrinted());
  EXPECT_TRUE(AddressIsPrinted());
}

TEST_F(LogoWindow, ADroppedJPEGIsScaledToTheLogoHeightAndStoredAsRasterData) {
  SharedSettingsBlobStorage()->PutObjectPtr("old", 3, kLogoPictType, kLogoBlobId);
  const ImageBytes jpeg = qs_test::SamplePixbuf("jpeg", 1000, 500);
  const std::string path = folder.MakeFile("logo.jpg", std::string(jpeg.begin(), jpeg.end()));
  ASSERT_NE(Open<L>(L::kForm), nullptr);
  // Only the planted PICT blob is stored, and the window offers nothing to clear.
  EXPECT_FALSE(Enabled(L::kClear));
  CFileSpec spec;
  spec.Specify(path.c_str());
  auto* logo = dynamic_cast<L*>(form);
  logo->Well()->Specify(&spec);
  Hit(L::kWell);  // as the well tells its form after a drop
  EXPECT_TRUE(form->IsSet(L::kHaveLogo));
  EXPECT_TRUE(Enabled(L::kCut));
  Snap("setup-logo-dropped-jpeg");
  ASSERT_TRUE(OK());
  EXPECT_TRUE(CLogoForm::logoDirty);
  EXPECT_EQ(LogoBlobs(), std::vector<OSType>{kLogoRasterType});
  // The height of 500 becomes 144 and the width follows in proportion: 1000 * 144 / 500 = 288.
  EXPECT_EQ(StoredSize(), std::make_pair(288, 144));
  EXPECT_TRUE(LogoIsPrinted());
  Reopen();
  EXPECT_EQ(LogoBlobs(), std::vector<OSType>{kLogoRasterType});
  EXPECT_EQ(StoredSize(), std::make_pair(288, 144));
}

TEST_F(LogoWindow, ADroppedFileThatIsNotAPictureIsRefusedAndTheLogoStays) {
  const ImageBytes png = qs_test::SamplePNG(40, 20);
  ASSERT_TRUE(Store(png, kLogoRasterType));
  // The name and the first eight bytes are those of a PNG, so the file can only be refused by
  // trying to decode it.
  const std::string path = folder.MakeFile("fake.png", "\x89PNG\r\n\x1a\n not really an image");
  ASSERT_NE(Open<L>(L::kForm), nullptr);
  auto* logo = dynamic_cast<L*>(form);
  CFileSpec spec;
  spec.Specify(path.c_str());
  logo->Well()->Specify(&spec);
  Hit(L::kWell);
  EXPECT_FALSE(platform::HeadlessAlerts::Instance().Shown().empty()) << "the user is told";
  ASSERT_TRUE(logo->Well()->HavePic());
  Handle shown = logo->Well()->GetMacPicture();
  EXPECT_EQ(size_t(GetHandleSize(shown)), png.size()) << "the well shows the logo it had";
  // Accepting after the refusal must store the earlier logo again, not an empty one.
  ASSERT_TRUE(OK());
  OSType kind = 0;
  Handle stored = LoadLogo(&kind);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(size_t(GetHandleSize(stored)), png.size());
  DisposeHandle(stored);
}

TEST_F(LogoWindow, PastesTooLargeOrNotAPictureAreRefused) {
  const ImageBytes png = qs_test::SamplePNG(40, 20);
  ASSERT_TRUE(Store(png, kLogoRasterType));
  // kept means the well shows data as long as what was pasted, emptied that it shows nothing, and
  // alert95 that an alert appeared. With all three false the well still has a picture, but not the
  // pasted one.
  struct Case {
    const char* what;
    OSType clip;
    ImageBytes bytes;
    bool kept, emptied, alert95;
  };
  ImageBytes broken = png;
  broken.resize(30);  // a PNG's signature and nothing that decodes
  const Case cases[] = {
      {"a picture one byte under the bound", MakeFourCC("PNG "), Padded(png, kLogoTooBig - 1), true, false, false},
      {"a picture at the bound", MakeFourCC("PNG "), Padded(png, kLogoTooBig), false, true, true},
      {"a PNG that does not decode", MakeFourCC("PNG "), broken, false, false, false},
      {"PDF data with no page", MakeFourCC("PDF "), ImageBytes{'%', 'P', 'D', 'F', '-', '1', '.', '4'}, false, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Alerts gather across cases, so they are cleared for the check below to speak of this paste
    // only.
    platform::HeadlessAlerts::Instance().Reset();
    ASSERT_NE(Open<L>(L::kForm), nullptr);
    auto* logo = dynamic_cast<L*>(form);
    ASSERT_TRUE(logo->Well()->HavePic());
    PutOnClipboard(c.clip, c.bytes);
    Hit(L::kPaste);
    EXPECT_EQ(!platform::HeadlessAlerts::Instance().Shown().empty(), c.alert95);
    EXPECT_EQ(!logo->Well()->HavePic(), c.emptied);
    Handle shown = logo->Well()->HavePic() ? logo->Well()->GetMacPicture() : nullptr;
    EXPECT_EQ(shown && size_t(GetHandleSize(shown)) == c.bytes.size(), c.kept);
    // Cancelling must leave the store alone even after an accepted paste, which also gives the
    // next case the same logo to start from.
    form->HitCancel();
    CloseForm();
    EXPECT_EQ(LogoBlobs(), std::vector<OSType>{kLogoRasterType}) << "cancelled: the stored logo stays";
  }
}

TEST_F(LogoWindow, APastedPDFIsStoredAsPDFAndACutLogoSavesAsNone) {
  ASSERT_TRUE(Store(qs_test::SamplePNG(40, 20), kLogoRasterType));
  ASSERT_NE(Open<L>(L::kForm), nullptr);
  PutOnClipboard(MakeFourCC("PDF "), qs_test::SamplePDF(200, 100));
  Hit(L::kPaste);
  ASSERT_TRUE(OK());
  // The PDF has replaced the raster logo stored at the start, not joined it.
  EXPECT_EQ(LogoBlobs(), std::vector<OSType>{kLogoPDFType});

  ASSERT_NE(Open<L>(L::kForm), nullptr);
  EXPECT_TRUE(Enabled(L::kCut));
  Hit(L::kCut);
  // With the logo cut, the item is both switched off and disabled, so it cannot be turned on for a
  // logo that is not there.
  EXPECT_FALSE(Enabled(L::kHaveLogo));
  EXPECT_FALSE(form->IsSet(L::kHaveLogo));
  EXPECT_GT(gClipboard->DataSize(MakeFourCC("PDF ")), 0u) << "the cut logo is on the clipboard";
  ASSERT_TRUE(OK());
  // The cut reaches the store only when the window is accepted; the blob is then removed and the
  // logo's print switch reads false.
  EXPECT_EQ(LogoBlobs(), std::vector<OSType>{});
  EXPECT_FALSE(LogoIsPrinted());
  Reopen();
  EXPECT_EQ(LogoBlobs(), std::vector<OSType>{});
}

}  // namespace logo_window_test
