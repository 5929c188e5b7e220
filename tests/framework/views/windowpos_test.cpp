// Saved window positions through a real blob file as the storage: restoring, cascading
// windows of one form, the keys that skip the saved place, fixed-size forms, script forms
// and places off the screens.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/files/filespec.h"
#include "foundation/files/xdatafile.h"
#include "framework/form_fixture.h"
#include "framework/views/windowpos.h"
#include "platform/memory.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

// Opens forms against a preferences file on disk and checks where their content lands on a
// simulated screen. The fixture keeps one open storage object, which the framework reaches through
// a hook; Reload writes it out and opens it again, so later checks see what really reached the
// file. Closing a form saves its place while disposing of it does not, and tests choose between
// the two to save or to leave the stored place alone. Script forms take another route, through
// hooks that read and write named numbers.
constexpr OSType kPrefsKind = 0x50524546;  // 'PREF'

const BuiltInFormTemplate* PlacementForms() {
  return CompiledFixtureForms("placement", {"120-placed.txt", "121-centred.txt", "122-scripted.txt"});
}

std::map<std::string, int32_t>& ScriptNumbers() {
  // Kept in a static because the script hooks are lambdas that capture nothing and have to find
  // the numbers by calling this function.
  static std::map<std::string, int32_t> numbers;
  return numbers;
}

class WindowPositions : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    ASSERT_TRUE(folder.Made());
    gFormTemplateTable = PlacementForms();
    // The whole screen is 1920 × 1080, and the work area starts at 25 and is 1055 high, so both
    // end at 1080.
    platform::SetScreens({{{0, 0, 1920, 1080}, {0, 25, 1920, 1055}}});
    // The preferences' blob file, empty at first.
    folder.MakeFile("prefs", "");
    CXDataFile* file = Storage();
    // An empty file has no list to read, so an empty one is made and written before Reload opens
    // the file for real.
    file->InstantiateBlobList();
    ASSERT_EQ(file->WriteBlobList(kPrefsKind), noErr);
    Reload();
    gWindowPositionHooks.storage = [] { return current; };
    ScriptNumbers().clear();
  }
  void TearDown() override {
    // The hook goes before the storage does, so no window code can ask for a file object that is
    // being taken down.
    gWindowPositionHooks = {};
    platform::HeadlessCursors::Instance().SetModifierFlags(0);
    DropStorage();
    FormTest::TearDown();
  }

  // The storage as the shell holds it: a file object over the preferences file.
  CXDataFile* Storage() {
    // Calls share one object until DropStorage clears it, so tests may ask for the storage freely.
    // A pointer kept across Reload is stale.
    if (current) return current;
    CFileSpec spec;
    spec.Specify(folder.Path("prefs").c_str());
    current = new CXDataFile;
    current->IDataFile();
    current->Specify(&spec);
    current->fileType = kPrefsKind;
    return current;
  }
  // The shell writes its storage back, and it is read afresh.
  void Reload() {
    // Without a list in memory there is nothing to write back, and the file is simply opened
    // again.
    if (current && current->blobList) {
      EXPECT_EQ(current->WriteBlobList(kPrefsKind), noErr);
    }
    DropStorage();
    Storage();
  }
  static void DropStorage() {
    // The pointer is cleared after disposal, which is what makes the next Storage() open a new
    // object.
    if (current) current->Dispose();
    current = nullptr;
  }
  static LongRect Content(CForm* form) {
    // The interior comes in the window's frame coordinates and is turned into screen coordinates,
    // the ones the saved places use.
    LongRect interior, global;
    form->window->GetInterior(interior);
    form->window->FrameToGlobalR(interior, global);
    return global;
  }
  static void MoveAndSize(CForm* form, int32_t left, int32_t top, int32_t width, int32_t height) {
    form->window->Move(left, top);
    form->window->ChangeSize(width, height);
  }

  TempFolder folder{"windowpos"};
  // Static, so that the storage hook, which captures nothing, can return it.
  static inline CXDataFile* current = nullptr;
};

bool Same(const LongRect& a, const LongRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(WindowPositions, AWindowReopensWhereItWasClosedAndASecondOneCascades) {
  Storage();
  CForm* first = Open(120);
  MoveAndSize(first, 300, 200, 500, 260);
  // Closing writes the place: top 200, left 300, bottom 200 + 260 = 460 and right 300 + 500 = 800.
  ASSERT_TRUE(first->Close(false));
  Reload();
  // The blob as stored: top, left, bottom, right, big-endian.
  Handle blob = Storage()->GetObject(kWindowPositionBlob, 120);
  ASSERT_EQ(GetHandleSize(blob), 8);
  const auto* bytes = reinterpret_cast<const uint8_t*>(*blob);
  // Each edge takes two bytes, high one first: 1, 44 is 256 + 44 = 300, and 3, 32 is 768 + 32 =
  // 800.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8),
            (std::vector<uint8_t>{0, 200, 1, 44, 1, 204, 3, 32}));

  CForm* again = Open(120);
  EXPECT_TRUE(Same(Content(again), LongRect{200, 300, 460, 800}));
  EXPECT_TRUE(again->savePosition);
  CForm* second = Open(120);
  // Each further window of the form opens 20 pixels right of and below the one before, at the same
  // size.
  EXPECT_TRUE(Same(Content(second), LongRect{220, 320, 480, 820}));
  CForm* third = Open(120);
  EXPECT_TRUE(Same(Content(third), LongRect{240, 340, 500, 840}));
  for (CForm* form : {third, second, again}) form->Dispose();
}

TEST_F(WindowPositions, SuperAndShiftHeldOpenAtTheTemplatesPlaceAndKeepTheSavedOne) {
  CForm* first = Open(120);
  MoveAndSize(first, 300, 200, 500, 260);
  first->Close(false);
  Reload();
  // A copy of the bytes, since the Reload below replaces the storage object.
  std::string before = Storage()->GetStringObject(kWindowPositionBlob, 120);
  platform::HeadlessCursors::Instance().SetModifierFlags(platform::kControlKeyFlag |
                                                         platform::kShiftKeyFlag);
  CForm* form = Open(120);
  EXPECT_FALSE(Same(Content(form), LongRect{200, 300, 460, 800}));
  form->Dispose();  // not closed: nothing saved over the place
  Reload();
  EXPECT_EQ(Storage()->GetStringObject(kWindowPositionBlob, 120), before);
  // Shift alone must not skip the saved place; it takes both keys, as above.
  platform::HeadlessCursors::Instance().SetModifierFlags(platform::kShiftKeyFlag);
  form = Open(120);
  EXPECT_TRUE(Same(Content(form), LongRect{200, 300, 460, 800}));
  form->Dispose();
}

TEST_F(WindowPositions, AFixedSizeDialogRestoresOnlyItsPlace) {
  CForm* dialog = Open(121);
  EXPECT_TRUE(dialog->keepSize);
  EXPECT_FALSE(dialog->savePosition);  // centred: nothing was restored
  dialog->Dispose();
  // A place saved for it by an earlier run.
  uint8_t bytes[8] = {0, 100, 0, 50, 3, 0, 3, 0};
  Handle data = nullptr;
  ASSERT_EQ(PtrToHand(bytes, &data, 8), noErr);
  Storage()->PutObject(kWindowPositionBlob, 121, data);
  dialog = Open(121);
  LongRect content = Content(dialog);
  EXPECT_EQ(content.left, 50);
  EXPECT_EQ(content.top, 100);
  // The stored right and bottom are both 3 × 256 = 768, which would make the form 718 wide and 668
  // high. A form with keepSize ignores that and takes over only top and left.
  EXPECT_EQ(content.right - content.left, 300);  // the template's size
  EXPECT_EQ(content.bottom - content.top, 200);
  EXPECT_TRUE(dialog->savePosition);
  dialog->Dispose();
}

// The screen is 1920 x 1080 with a 25-point bar on top; a headless frame adds a 22-point
// title bar above the content.
TEST_F(WindowPositions, APlaceOffTheScreensIsBroughtInsideAndStaysStored) {
  struct Case {
    const char* what;
    int16_t form;
    LongRect saved;
    LongRect opened;
  };
  // Form 121 opens at 300 × 200 whatever size was saved. Off the right it is pulled back to 1920 -
  // 300 = 1620, and below the screen to 1080 - 200 = 880. The highest content can go is 25 + 22 =
  // 47, leaving room for the bar and the title. Form 120 takes the saved size, so the oversized
  // place is cut to 47 through 1080 and the full width.
  const Case cases[] = {
      {"on the screen", 121, {300, 200, 500, 600}, {300, 200, 500, 500}},
      {"right of every screen", 121, {300, 2000, 500, 2400}, {300, 1620, 500, 1920}},
      {"title bar above the work area", 121, {0, 200, 400, 600}, {47, 200, 247, 500}},
      {"below the screen", 121, {1100, 200, 1300, 600}, {880, 200, 1080, 500}},
      {"reaching in from the left", 121, {300, -250, 500, 50}, {300, 0, 500, 300}},
      {"far off both ways", 121, {-30000, 30000, -29800, 30300}, {47, 1620, 247, 1920}},
      {"larger than the screen shrinks to its work area", 120, {100, -3000, 1500, 1000},
       {47, 0, 1080, 1920}},
      {"no size at all keeps the template's", 120, {300, 200, 300, 200}, {300, 200, 500, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LongRect& r = c.saved;
    // Edges are stored as 16-bit values, high byte first, negative ones in two's complement: -250
    // becomes 255, 6. All the saved edges in the table fit that range.
    uint8_t bytes[8] = {uint8_t(r.top >> 8),    uint8_t(r.top),   uint8_t(r.left >> 8),
                        uint8_t(r.left),        uint8_t(r.bottom >> 8), uint8_t(r.bottom),
                        uint8_t(r.right >> 8),  uint8_t(r.right)};
    Handle data = nullptr;
    ASSERT_EQ(PtrToHand(bytes, &data, 8), noErr);
    Storage()->PutObject(kWindowPositionBlob, c.form, data);
    CForm* form = Open(c.form);
    LongRect opened = Content(form);
    EXPECT_TRUE(Same(opened, c.opened)) << opened.top << ", " << opened.left << ", "
                                        << opened.bottom << ", " << opened.right;
    form->Dispose();  // not closed: the stored place is left as it was
    Reload();
    // Moving the window onto the screen must not rewrite the stored place, so all eight bytes are
    // compared after a reload.
    EXPECT_EQ(Storage()->GetStringObject(kWindowPositionBlob, c.form),
              std::string(reinterpret_cast<const char*>(bytes), 8));
  }
}

TEST_F(WindowPositions, AScriptFormKeepsItsBoundsInTheScriptPropertiesAndAZeroEdgeCentresIt) {
  // A name that was never set reads as 0, so a first opening looks the same as one with zero
  // edges.
  gFormScriptHooks.getGlobalNumber = [](const std::string& name) {
    auto found = ScriptNumbers().find(name);
    return found == ScriptNumbers().end() ? 0 : found->second;
  };
  gFormScriptHooks.setGlobalNumber = [](const std::string& name, int32_t value) {
    ScriptNumbers()[name] = value;
  };
  const BuiltInFormTemplate* entry = FindFormTemplateIn(PlacementForms(), 122);
  // Opens the form from a template held in memory, not by its number. The bytes are copied into a
  // new handle, which must be in suppliedTemplate before IForm runs.
  auto open = [&] {
    auto* form = new CForm;
    Handle supplied = nullptr;
    EXPECT_EQ(PtrToHand(entry->bytes, &supplied, Size(entry->length)), noErr);
    form->suppliedTemplate = supplied;
    EXPECT_TRUE(form->IForm(-2, nullptr, nullptr));
    return form;
  };
  CForm* form = open();
  MoveAndSize(form, 300, 200, 500, 260);
  // Fetched before Close, as the form must not be touched afterwards; the test disposes of the
  // handle itself.
  Handle supplied = form->suppliedTemplate;
  form->Close(false);
  DisposeHandle(supplied);
  // The names join a prefix for the form with the edge. Right and bottom are stored as edges, 800
  // and 460, not as width and height.
  EXPECT_EQ(ScriptNumbers(), (std::map<std::string, int32_t>{{"scripted_bounds_left", 300},
                                                              {"scripted_bounds_top", 200},
                                                              {"scripted_bounds_right", 800},
                                                              {"scripted_bounds_bottom", 460}}));
  form = open();
  EXPECT_TRUE(Same(Content(form), LongRect{200, 300, 460, 800}));
  supplied = form->suppliedTemplate;
  form->Dispose();
  DisposeHandle(supplied);

  // One zero edge is enough to discard the other three, which still hold the old place: the form
  // must open neither at left 0 nor at the stored top of 200.
  ScriptNumbers()["scripted_bounds_left"] = 0;
  form = open();
  EXPECT_NE(Content(form).left, 0);
  EXPECT_NE(Content(form).top, 200);
  supplied = form->suppliedTemplate;
  form->Dispose();
  DisposeHandle(supplied);
}

}  // namespace
}  // namespace qs_test
