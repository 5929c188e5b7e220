// The picture well of the fixture form: paste by kind and the scale a PDF gets, the
// generation texts scripts read, copy and cut through the clipboard (a refusing clipboard
// loses nothing), drops of image files, the menus it enables, and the commands it passes
// up to its form.
#include <string>
#include <vector>

#include "foundation/core/log.h"
#include "framework/core/bartender.h"
#include "framework/core/clipboard.h"
#include "framework/core/contextmenu.h"
#include "framework/panes_fixture.h"
#include "platform/alert.h"
#include "platform/menu.h"
#include "platform/panels.h"
#include "platform/pasteboard.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

class HitRecordingForm : public CForm {
 public:
  void ItemHit(int16_t item) override { hits.push_back(item); }
  std::vector<int16_t> hits;
};

// A clipboard that takes nothing put on it.
class RefusingClipboard : public CClipboard {
 public:
  // The data is dropped without any error, so a caller can learn of the refusal only by looking at
  // what the clipboard holds afterwards.
  void PutGlobalScrap(OSType, Handle) override {}
};

constexpr OSType kPDF = MakeFourCC("PDF "), kPNG = MakeFourCC("PNG "), kJPEG = MakeFourCC("JPEG");

class PictureTest : public PanesFormTest {
 protected:
  // The base fixture is set up first because app is used here. The general pasteboard is shared by
  // the whole process, so it is emptied before and after each test to keep one test's data out of
  // the next.
  void SetUp() override {
    PanesFormTest::SetUp();
    platform::Pasteboard::General().ClearContents();
    app->SetUpMenus();
    UseClipboard(new CClipboard);
  }
  // The clipboard goes before the base fixture is taken down. The pointer is then set to null, so
  // that the next UseClipboard does not dispose of the same object again.
  void TearDown() override {
    if (gClipboard) gClipboard->Dispose();
    gClipboard = nullptr;
    platform::Pasteboard::General().ClearContents();
    PanesFormTest::TearDown();
  }
  // The new clipboard belongs to the fixture from here on, and the one it replaces is disposed of.
  // Tests may therefore swap clipboards halfway without cleaning up.
  static void UseClipboard(CClipboard* clipboard) {
    if (gClipboard) gClipboard->Dispose();
    gClipboard = clipboard;
    clipboard->IClipboard(gApplication);
  }
  HitRecordingForm* OpenForm() {
    gFormTemplateTable = PanesFormTemplates();
    return Open<HitRecordingForm>(kPanesForm);
  }
  static CDraggablePicture* Well(CForm* form) {
    return dynamic_cast<CDraggablePicture*>(form->GetPane(3, kItemPicture));
  }
  // The clipboard is cleared first so that it offers one kind only. Otherwise a PNG from an
  // earlier step could still be there when a test pastes a PDF. The handle stays this helper's own
  // and is disposed of here.
  static void PutOnClipboard(OSType type, const ImageBytes& bytes) {
    gClipboard->ClearClipboard();
    Handle data = HandleOfBytes(bytes);
    gClipboard->PutGlobalScrap(type, data);
    DisposeHandle(data);
  }
  // The count runs on across tests, so a test reads it before a step and compares it after.
  static int Beeps() { return platform::HeadlessAlerts::Instance().BeepCount(); }
};

TEST_F(PictureTest, ThePictureItemIsAWellOfItsItemShowingTheImageItsTextNames) {
  HitRecordingForm* form = OpenForm();
  ASSERT_NE(form, nullptr);
  CDraggablePicture* well = Well(form);
  ASSERT_NE(well, nullptr);
  EXPECT_EQ(well->itemNumber, 3);
  EXPECT_TRUE(well->centred);
  EXPECT_EQ(well->scale, -1);
  EXPECT_TRUE(well->HavePic());
  EXPECT_EQ(well->ImageWidth(), 128) << "the compiled-in app_icon";
  EXPECT_FALSE(well->acceptsDrops) << "only script forms take dropped files";
  // The image loaded while the form is built does not count as a change, so the generation starts
  // at 0.
  EXPECT_EQ(form->GetFieldString(3), "content:image/png generation:0");
  // A pasted image is drawn fitted to the pane and centred.
  well->DoCommand(21);
  PutOnClipboard(kPNG, SamplePNG(300, 240));  // blue, its top left quarter red
  // The command numbers used throughout are 18 for Cut, 19 for Copy, 20 for Paste and 21 for
  // Clear.
  well->DoCommand(20);
  cairo_surface_t* shot = form->xwindow->nativeWindow->RenderContent();
  // Cairo may still hold back drawing, so the surface has to be flushed before its bytes are read
  // directly.
  cairo_surface_flush(shot);
  // An empty rectangle at the well's origin, turned into window coordinates, gives the well's top
  // left corner. The pixel positions below count from there.
  LongRect frame{0, 0, 0, 0};
  well->FrameToWindR(frame);
  // Each pixel takes four bytes, read here as blue, green, red, and put together as 0xRRGGBB. Rows
  // are found by the stride because a row may be longer than its pixels need.
  auto pixel = [&](int x, int y) {
    const unsigned char* p = cairo_image_surface_get_data(shot) +
                             (frame.top + y) * cairo_image_surface_get_stride(shot) +
                             (frame.left + x) * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  };
  // 300 x 240 fitted into 150 x 120 fills it: red at its top left, blue at its bottom right.
  EXPECT_EQ(pixel(10, 10), 0xFF0000u);
  // At half size the red quarter covers 75 by 60 pixels of the pane, so (10, 10) lies inside it
  // and (140, 110) outside. Only the blue byte is compared here.
  EXPECT_EQ(pixel(140, 110) & 0xFF, 0xE6u);
  cairo_surface_destroy(shot);
  form->Dispose();
}

TEST_F(PictureTest, APastedPDFIsScaledToFitThePaneAndNeverEnlarged) {
  struct Case {
    double width, height;  // the PDF's, against a pane of 150 by 120
    bool fixedFrame;
    int16_t scale;
  };
  // The scale is the smaller of the two ratios as a percentage, held to at most 100. For 150 x 480
  // the width gives 100 and the height 120 / 480 = 25, so 25 is used. For 75 x 60 both give 200,
  // which becomes 100. A fixed frame takes no percentage and keeps -1.
  for (Case c : {Case{300, 240, false, 50}, Case{75, 60, false, 100}, Case{300, 120, false, 50},
                 Case{150, 480, false, 25}, Case{300, 240, true, -1}}) {
    // Each case opens a new form, so its generation starts at 0 and the single paste must bring it
    // to 1.
    HitRecordingForm* form = OpenForm();
    ASSERT_NE(form, nullptr);
    CDraggablePicture* well = Well(form);
    well->fixedFrame = c.fixedFrame;
    PutOnClipboard(kPDF, SamplePDF(c.width, c.height));
    well->DoCommand(20);
    EXPECT_EQ(well->scale, c.scale) << c.width << " x " << c.height;
    EXPECT_EQ(form->GetFieldString(3), "content:image/pdf generation:1");
    EXPECT_EQ(form->hits, std::vector<int16_t>{3});
    form->Dispose();
  }
}

TEST_F(PictureTest, EachChangeRaisesTheGenerationAndTheTextNamesTheKind) {
  HitRecordingForm* form = OpenForm();
  ASSERT_NE(form, nullptr);
  CDraggablePicture* well = Well(form);
  well->DoCommand(21);  // Clear
  // Emptying the well is a change like any other and raises the generation.
  EXPECT_EQ(well->GetGeneration(), "content:none generation:1");
  struct Case {
    OSType type;
    ImageBytes bytes;
    const char* text;
  };
  // The expected generations run on from the Clear above, so the rows depend on their order.
  const Case cases[] = {
      {kPNG, SamplePNG(40, 30), "content:image/png generation:2"},
      {kJPEG, SamplePixbuf("jpeg", 40, 30), "content:image/jpeg generation:3"},
      {kPDF, SamplePDF(40, 30), "content:image/pdf generation:4"},
  };
  for (const Case& c : cases) {
    PutOnClipboard(c.type, c.bytes);
    well->DoCommand(20);
    EXPECT_EQ(well->GetGeneration(), c.text);
    EXPECT_TRUE(well->HavePic());
  }
  // Nothing the well takes on the clipboard: a beep, and nothing changes.
  gClipboard->ClearClipboard();
  int beeps = Beeps();
  well->DoCommand(20);
  EXPECT_EQ(Beeps(), beeps + 1);
  EXPECT_EQ(well->GetGeneration(), "content:image/pdf generation:4");
  // That is one hit for the Clear and one for each of the three pastes. The paste that failed
  // sends none.
  EXPECT_EQ(form->hits.size(), 4u);
  // A BMP shown from data is of another kind.
  Handle bmp = HandleOfBytes(SamplePixbuf("bmp", 8, 8));
  // Showing data through Specify changes the kind in the text but not the generation, which stays
  // at 4.
  well->Specify(bmp);
  DisposeHandle(bmp);
  EXPECT_EQ(well->GetGeneration(), "content:image/other generation:4");
  form->Dispose();
}

TEST_F(PictureTest, ANewEmptyWellAndAnAttachmentPlaceholderTellWhatTheyHold) {
  HitRecordingForm* form = OpenForm();
  ASSERT_NE(form, nullptr);
  // This well is made by hand, without a template, so it starts with neither a picture nor a
  // generation.
  auto* empty = new CDraggablePicture;
  empty->IPicture(form->xwindow, form, 50, 50, 10, 10, 0, 2);
  EXPECT_EQ(empty->GetGeneration(), "content:none generation:0");
  // A placeholder text makes the well report its content as a placeholder, although it holds no
  // picture.
  std::strcpy(empty->placeholder, "hasattachment");
  empty->generation = 7;
  EXPECT_EQ(empty->GetGeneration(), "content:placeholder generation:7");
  form->Dispose();
}

TEST_F(PictureTest, CopyPutsThePictureOnTheClipboardByKindAndBeepsForOtherKinds) {
  HitRecordingForm* form = OpenForm();
  ASSERT_NE(form, nullptr);
  CDraggablePicture* well = Well(form);
  well->DoCommand(19);
  EXPECT_GT(gClipboard->DataSize(kPNG), 0u);
  Handle bmp = HandleOfBytes(SamplePixbuf("bmp", 8, 8));
  well->Specify(bmp);
  DisposeHandle(bmp);
  int beeps = Beeps();
  // A BMP is not a kind the well puts on the clipboard. The clipboard is cleared all the same, so
  // the PNG copied above is gone too.
  well->DoCommand(19);
  EXPECT_EQ(Beeps(), beeps + 1);
  EXPECT_TRUE(platform::Pasteboard::General().Types().empty()) << "the clipboard stays cleared";
  // Cut of a kind the clipboard cannot hold keeps the picture.
  well->DoCommand(18);
  EXPECT_TRUE(well->HavePic());
  // Neither the copies nor the cut that failed changed the well, so the form heard nothing.
  EXPECT_TRUE(form->hits.empty());
  form->Dispose();
}

TEST_F(PictureTest, CutEmptiesTheWellOnlyOnceTheClipboardHoldsThePicture) {
  HitRecordingForm* form = OpenForm();
  ASSERT_NE(form, nullptr);
  CDraggablePicture* well = Well(form);
  // This clipboard replaces the one from SetUp. The data is a PNG, a kind the well does copy, so
  // the cut can fail only because the clipboard did not keep it.
  UseClipboard(new RefusingClipboard);
  well->DoCommand(18);
  EXPECT_TRUE(well->HavePic()) << "the picture stays when the clipboard refused it";
  EXPECT_TRUE(form->hits.empty());
  EXPECT_EQ(well->GetGeneration(), "content:image/png generation:0");

  // The same well and the same command now succeed, which leaves the clipboard as the only
  // difference.
  UseClipboard(new CClipboard);
  well->DoCommand(18);
  EXPECT_FALSE(well->HavePic());
  EXPECT_EQ(form->hits, std::vector<int16_t>{3});
  EXPECT_EQ(well->GetGeneration(), "content:none generation:1");
  // The handle starts empty and receives the data, so its size afterwards is the size of the
  // picture.
  Handle pasted = NewHandle(0);
  ASSERT_TRUE(gClipboard->GetGlobalScrap(kPNG, pasted));
  EXPECT_TRUE(IsPNG(reinterpret_cast<uint8_t*>(*pasted), size_t(GetHandleSize(pasted))));
  DisposeHandle(pasted);
  form->Dispose();
}

TEST_F(PictureTest, ADroppedImageFileLoadsAndOtherDropsChangeNothing) {
  TempFolder folder("pictures");
  ASSERT_TRUE(folder.Made());
  ImageBytes bmp = SamplePixbuf("bmp", 12, 10);
  std::string bmpPath = folder.MakeFile("scan.bmp", std::string(bmp.begin(), bmp.end()));
  std::string textPath = folder.MakeFile("notes.txt", "not an image");
  HitRecordingForm* form = OpenForm();
  ASSERT_NE(form, nullptr);
  CDraggablePicture* well = Well(form);
  // Dropped on the well's middle, as the window system hands a drop over.
  LongRect middle{60, 75, 60, 75};
  // The pane is 150 wide and 120 high, so its middle is 60 down and 75 across. The rectangle has
  // no extent and serves as a point.
  well->FrameToWindR(middle);
  // Each drop gets a pasteboard of its own, so the clipboard is not involved. In the checks below,
  // -1 means that the drop was left to the form and 0 that the well dealt with it.
  auto drop = [&](const std::string& list) {
    platform::Pasteboard board;
    board.DeclareTypes({"text/uri-list"});
    board.SetData("text/uri-list", platform::Bytes(list.begin(), list.end()));
    platform::NPoint at{double(middle.left), double(middle.top)};
    return form->xwindow->nativeWindow->PerformDrop(board, at);
  };
  EXPECT_EQ(drop("file://" + bmpPath + "\r\n"), -1) << "not registered: the form's drop";
  EXPECT_EQ(well->generation, 0);
  well->acceptsDrops = 1;
  // Centring is switched off so that the check after the drops shows that loading a file switches
  // it on again.
  well->centred = 0;
  struct Case {
    std::string list;
    bool loads;
  };
  // The drops that fail come first, so the generation must still be 0 when the last one raises it
  // to 1. They are a file that is no image, an address that is not a local file, and a file that
  // does not exist. In the last list the line starting with # is a comment and is skipped, and the
  // file after it loads.
  for (const Case& c : {Case{"file://" + textPath + "\r\n", false},
                        Case{"https://example.com/scan.bmp\r\n", false},
                        Case{"file://" + folder.Path("missing.png"), false},
                        Case{"# a comment\r\nfile://" + bmpPath + "\r\n", true}}) {
    int generation = well->generation;
    EXPECT_EQ(drop(c.list), 0) << c.list;  // never offered to the form
    EXPECT_EQ(well->generation, generation + (c.loads ? 1 : 0)) << c.list;
  }
  EXPECT_EQ(well->ImageWidth(), 12);
  EXPECT_TRUE(well->centred);
  // Four drops were handled, but only the one that loaded an image tells the form.
  EXPECT_EQ(form->hits, std::vector<int16_t>{3});
  EXPECT_EQ(well->GetGeneration(), "content:image/other generation:1");
  platform::Pasteboard plain;
  plain.DeclareTypes({platform::kPasteboardTypeString});
  EXPECT_EQ(well->ReceiveDrag(&plain), 0);
  form->Dispose();
}

TEST_F(PictureTest, ImportLoadsTheChosenImageFileAndACancelledDialogChangesNothing) {
  TempFolder folder("pictures");
  ASSERT_TRUE(folder.Made());
  ImageBytes jpeg = SamplePixbuf("jpeg", 20, 16);
  std::string path = folder.MakeFile("photo.jpg", std::string(jpeg.begin(), jpeg.end()));
  HitRecordingForm* form = OpenForm();
  ASSERT_NE(form, nullptr);
  CDraggablePicture* well = Well(form);
  // The panels are one shared instance, so they are reset before and after. Otherwise answers left
  // in the queue could reach another test.
  platform::HeadlessPanels& panels = platform::HeadlessPanels::Instance();
  panels.Reset();
  // Queued answers are used in order: the cancel answers the first import and the file the second.
  panels.QueueCancel();
  well->DoCommand(cmdImportImage);
  EXPECT_EQ(well->GetGeneration(), "content:image/png generation:0");
  panels.QueueChoose({path});
  well->firstImportType = 2;  // from JPEG on
  well->DoCommand(cmdImportImage);
  ASSERT_EQ(panels.Shown().size(), 2u);
  // PICT and PSD have no decoder here and are never offered.
  EXPECT_EQ(panels.Shown()[0].asShown.allowedExtensions,
            (std::vector<std::string>{"pdf", "png", "jpg", "jpeg", "gif", "tif", "tiff", "bmp"}));
  EXPECT_EQ(panels.Shown()[1].asShown.allowedExtensions,
            (std::vector<std::string>{"jpg", "jpeg", "gif", "tif", "tiff", "bmp"}));
  EXPECT_EQ(well->GetGeneration(), "content:image/jpeg generation:1");
  EXPECT_EQ(well->ImageWidth(), 20);
  // The single hit belongs to the second import. The cancelled one sent nothing.
  EXPECT_EQ(form->hits, std::vector<int16_t>{3});
  panels.Reset();
  form->Dispose();
}

TEST_F(PictureTest, MenusFollowWhatTheWellHoldsAndWhatTheClipboardOffers) {
  HitRecordingForm* form = OpenForm();
  ASSERT_NE(form, nullptr);
  CDraggablePicture* well = Well(form);
  constexpr int32_t kCommands[] = {18, 19, 20, 21, cmdImportImage, cmdDisplayImage, cmdDeleteImage};
  // The well has to be the gopher, since the menus are updated from the gopher up the chain.
  ASSERT_TRUE(well->BecomeGopher());
  // The menus are updated anew on each call, so the answer reflects the well and the clipboard at
  // that moment. The commands come back in the order of kCommands.
  auto enabled = [&] {
    gBartender->UpdateAllMenus();
    std::vector<int32_t> on;
    for (int32_t command : kCommands)
      if (gBartender->CmdIsEnabled(command)) on.push_back(command);
    return on;
  };
  using Commands = std::vector<int32_t>;
  // The well holds a picture and the clipboard is empty, so Paste is off. Import is off as well
  // while a picture is there.
  EXPECT_EQ(enabled(), (Commands{18, 19, 21, cmdDeleteImage}));
  well->displayAllowed = 1;
  PutOnClipboard(kJPEG, SamplePixbuf("jpeg", 4, 4));
  EXPECT_EQ(enabled(), (Commands{18, 19, 20, 21, cmdDisplayImage, cmdDeleteImage}));
  well->Disable();
  EXPECT_EQ(enabled(), (Commands{20, cmdImportImage}));
  well->Enable();
  well->ForgetPic();
  well->displayAllowed = 0;
  // With no picture there is nothing to cut, copy, clear or delete, and Import becomes available.
  // Paste stays on because the JPEG is still on the clipboard.
  EXPECT_EQ(enabled(), (Commands{20, cmdImportImage}));
  // An attachment well: its placeholder stands for an attachment not loaded.
  well->fixedFrame = 1;
  well->displayAllowed = 1;
  std::strcpy(well->placeholder, "hasattachment");
  // The placeholder can be cleared, displayed and deleted like a picture. Cut and Copy stay off
  // because there is no image data to put on the clipboard.
  EXPECT_EQ(enabled(), (Commands{20, 21, cmdDisplayImage, cmdDeleteImage}));
  form->Dispose();
}

TEST_F(PictureTest, DisplayAndDeleteGoUpToTheFormUnlessTheWellHandlesThemItself) {
  HitRecordingForm* form = OpenForm();
  ASSERT_NE(form, nullptr);
  CDraggablePicture* well = Well(form);
  well->DoCommand(cmdDisplayImage);
  well->DoCommand(cmdDeleteImage);
  // Display changes on its way up and arrives as cmdShowReferredRecord, while Delete arrives
  // unchanged. The well does not empty itself for a Delete it passes on.
  EXPECT_EQ(app->commands, (std::vector<int32_t>{cmdShowReferredRecord, cmdDeleteImage}));
  EXPECT_TRUE(well->HavePic());
  // The hook is a lambda without captures, so the vector it fills has to be static. It is cleared
  // because a static keeps its contents if the test is run again.
  static std::vector<size_t> previewed;
  previewed.clear();
  gPictureHooks.dumpImageToPreview = [](Handle data) {
    previewed.push_back(size_t(GetHandleSize(data)));
  };
  well->previewHere = 1;
  well->deleteHere = 1;
  well->DoCommand(cmdDisplayImage);
  ASSERT_EQ(previewed.size(), 1u);
  EXPECT_GT(previewed[0], 0u);
  well->DoCommand(cmdDeleteImage);
  EXPECT_FALSE(well->HavePic());
  // Deleting changed the well and told the form, while displaying did not.
  EXPECT_EQ(form->hits, std::vector<int16_t>{3});
  // The two commands are those sent before the flags were set, so nothing more went up.
  EXPECT_EQ(app->commands.size(), 2u);
  form->Dispose();
}

TEST_F(PictureTest, TheWellOffersItsImageCommandsInItsContextualMenuWhileItHasTheKeyboard) {
  HitRecordingForm* form = OpenForm();
  ASSERT_NE(form, nullptr);
  CDraggablePicture* well = Well(form);
  for (int32_t command : {18, 19, 20, cmdImportImage, cmdDisplayImage, cmdDeleteImage})
    gBartender->EnableCmd(command);
  // Each call builds a new menu and disposes of it once the commands are read. Entries are counted
  // from 1.
  auto offered = [&] {
    auto* menu = new CContextMenu;
    menu->IContextMenu(well);
    well->AddContextualCommands(menu);
    std::vector<int32_t> commands;
    for (int32_t n = 1; n <= menu->EntryCount(); ++n) commands.push_back(menu->EntryCommand(n));
    menu->Dispose();
    return commands;
  };
  using Commands = std::vector<int32_t>;
  // Without contextualCommands the well adds nothing, and Help is the only entry.
  EXPECT_EQ(offered(), Commands{kHelpCommand});
  well->contextualCommands = 1;
  ASSERT_TRUE(well->BecomeGopher());
  EXPECT_EQ(form->gopher, well);
  // The entries with command 0 stand between the groups: Help, the image commands, then Cut, Copy
  // and Paste.
  EXPECT_EQ(offered(), (Commands{kHelpCommand, 0, cmdImportImage, cmdDisplayImage, cmdDeleteImage,
                                 0, 18, 19, 20}));
  form->Dispose();
}

}  // namespace
}  // namespace qs_test
