// The menu tool under a stand-in toolbar pane: its item texts, FindItem, the choice by
// typed word (never a separator or a disabled item), the filter pop-up's width and the
// search box growing left with its right edge fixed, the clicks with scripted menu choices
// (commands, report items, the filter notice, the delegate's say, a disabled command's
// beep), windows closed by the choice, and pictures of the lozenge's looks.
#include <cmath>
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "app/shell/commandstrings.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/form.h"
#include "lists/panes/menutoolicon.h"
#include "lists/panes/panes_fixture.h"
#include "platform/alert.h"
#include "platform/menu.h"

namespace qs_test {
namespace {

// Clicks the menu tool, or types a word to it, and checks what reaches its director. A test hangs
// the tool in a plain pane and queues the menu choice with ScriptPopupChoice before the click,
// because DoClick runs the whole pop-up before it returns. The chosen item, counted from 1, then
// becomes a command in the director's list, a printed report, something a form has handled, or
// nothing. Forms and the report hook live outside the window, so a test can close the window in
// mid-click and still look at them.
constexpr int32_t kToolCommand = 3015;
// Six items counted from 1: 3 is a separator and 5 is disabled by its leading "(", so only 1, 2, 4
// and 6 can be chosen.
const char* const kFilters = "All Records;Unposted;(-;Posted;(Old Ones;Last Week";

// The form a tool asks before and after its menu: it may add an item, take item 1 itself,
// or close its window on the choice.
class DelegateForm : public CForm {
 public:
  // One completed click comes here and then to DoToolMenu, and both log the key, so it leaves two
  // keys. Closing closeBefore here takes the window away while the tool's DoClick is still
  // running.
  void AboutToPopToolMenu(const char* key, platform::Menu* menu) override {
    keys.push_back(key);
    if (addItem) menu->Append("Added");
    if (closeBefore) closeBefore->Close(false);
  }
  // True tells the tool that the form dealt with the item, so no command follows. The tests create
  // and delete the form themselves, so its members can still be read after Close has taken the
  // window away.
  bool DoToolMenu(const char* key, platform::Menu*, int16_t item) override {
    keys.push_back(key);
    chosen.push_back(item);
    if (closeAfter) closeAfter->Close(false);
    return item == 1 && takesItem1;
  }
  std::vector<std::string> keys;
  std::vector<int16_t> chosen;
  bool addItem = false;
  bool takesItem1 = false;
  CDirector* closeBefore = nullptr;
  CDirector* closeAfter = nullptr;
};

class MenuToolTest : public PanesTest {
 protected:
  // The report hook refers to a list local to a test body, which has ended by now, so it is
  // cleared. The global bartender is cleared before its object is disposed of, so that it does not
  // point at something half gone.
  void TearDown() override {
    gNavHooks.printNamedReport = nullptr;
    if (gBartender == bartender_ && bartender_) {
      gBartender = nullptr;
      bartender_->Dispose();
    }
    PanesTest::TearDown();
  }
  // A tool in a stand-in toolbar pane across the window.
  CMenuToolIcon* MakeTool(CWindow* window, std::vector<int32_t> commands, std::string text) {
    toolbar = new CPane;
    toolbar->IPane(window, window->GetSupervisor(), 300, 60, 0, 0, sizeELASTIC, sizeFIXEDTOP);
    auto* tool = new CMenuToolIcon;
    Str255 name;
    StdToP("Filters", name);
    tool->IXIconPane(toolbar, window->GetSupervisor(), 56, 46, 5, 5, sizeFIXEDLEFT, sizeFIXEDTOP, 320, true, 0,
                     name);
    tool->nameBelow = 1;
    tool->command = kToolCommand;
    tool->SetMenu(std::move(commands), std::move(text));
    return tool;
  }
  // The filter pop-up in a search box that holds it at its left.
  CMenuToolIcon* MakePopup(CWindow* window, CPane** boxOut) {
    auto* box = new CPane;
    box->IPane(window, window->GetSupervisor(), 160, 24, 120, 10, sizeFIXEDRIGHT, sizeFIXEDTOP);
    auto* popup = new CMenuToolIcon;
    popup->IXIconPane(box, window->GetSupervisor(), 21, 16, 3, 4, sizeFIXEDLEFT, sizeFIXEDTOP, 0, true, 0,
                      nullptr);
    popup->popupStyle = 1;
    popup->command = kToolCommand;
    popup->SetMenu({}, kFilters);
    *boxOut = box;
    return popup;
  }
  static void Click(CMenuToolIcon* tool) { tool->DoClick(LongPoint{10, 10}, nullptr); }
  static LongRect InWindow(CPane* pane) {
    LongRect r = pane->frame;
    pane->FrameToWindR(r);
    return r;
  }
  // Puts a new bartender, in which no command has been enabled, in the global's place. It is kept
  // in bartender_ so that TearDown can recognise it and dispose of it.
  void DisableEveryCommand() {
    bartender_ = new CBartender;
    bartender_->IBartender();
    gBartender = bartender_;
  }

  CPane* toolbar = nullptr;
  CBartender* bartender_ = nullptr;
};

TEST_F(MenuToolTest, ItemTextsCountAndFind) {
  SnappingWindow* window = MakeWindow(300, 100);
  CMenuToolIcon* tool = MakeTool(window, {}, kFilters);
  struct Case {
    int16_t item;
    const char* text;
  };
  // Item 0 gives the text of item 1, and 7 and -1, outside the six, give an empty string. The
  // field is set directly so that such numbers reach PGetDfItemStr as they are.
  for (const Case& c : {Case{0, "All Records"}, Case{1, "All Records"}, Case{2, "Unposted"},
                        Case{6, "Last Week"}, Case{7, ""}, Case{-1, ""}}) {
    tool->defaultItem = c.item;
    Str255 text;
    tool->PGetDfItemStr(text);
    EXPECT_EQ(PToStd(text), c.text) << "item " << c.item;
  }
  EXPECT_EQ(tool->PCountMItems(), 6);
  auto find = [&](const char* name) {
    Str255 p;
    StdToP(name, p);
    return tool->FindItem(p);
  };
  EXPECT_EQ(find("unposted"), 2);
  EXPECT_EQ(find("ALL RECORDS"), 1);
  EXPECT_EQ(find("Unpost"), 0);
  tool->SetMenu({}, "");
  EXPECT_EQ(tool->PCountMItems(), 0);
  EXPECT_EQ(find("All Records"), 0);
  // The count is one more than the semicolons, so a trailing one adds an empty second item; only
  // an empty text counts as 0.
  tool->SetMenu({}, "One;");
  EXPECT_EQ(tool->PCountMItems(), 2);
}

TEST_F(MenuToolTest, SelectByWordChoosesOnlyWhatAClickCould) {
  struct Case {
    const char* word;
    int16_t chosen;  // 0: nothing chosen
    bool clearsMark;
  };
  // A word matches anywhere in an item's text, whatever its case, and the first item that can be
  // chosen wins: "post" stops at Unposted, item 2, before Posted, item 4. "old" occurs only in the
  // disabled item 5 and "-" only in the separator, so both choose nothing yet clear the mark.
  const Case cases[] = {
      {"\\", 1, true},        {"post", 2, true},   {"LAST", 6, true},
      {"-", 0, true},         {"old", 0, true},    {"zzz", 0, true},
      {"(Old Ones", 0, false},  // a word starting with "(" changes nothing at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    SnappingWindow* window = MakeWindow(300, 100);
    CPane* box = nullptr;
    CMenuToolIcon* popup = MakePopup(window, &box);
    // No case chooses item 4, so a default still at 4 shows that nothing was chosen.
    popup->defaultItem = 4;
    popup->selected = 1;  // the list window's mark after a leading "\"
    Str255 word;
    StdToP(c.word, word);
    popup->SelectByWord(word);
    EXPECT_EQ(popup->PGetDfltItem(), c.chosen ? c.chosen : 4);
    EXPECT_EQ(popup->GetSelect(), c.clearsMark ? 0 : 1);
    EXPECT_EQ(DirectorOf(window)->commands,
              c.chosen ? std::vector<int32_t>{CMenuToolIcon::kFilterChoice} : std::vector<int32_t>{});
    DirectorOf(window)->Close(false);
  }
}

TEST_F(MenuToolTest, ABackslashBeforeASeparatorFirstChoosesNothing) {
  SnappingWindow* window = MakeWindow(300, 100);
  CPane* box = nullptr;
  CMenuToolIcon* popup = MakePopup(window, &box);
  // The separator now stands at item 1, the one a backslash asks for, and the tool must not slip
  // on to All at 2. The default is 1 even without a choice, so the empty command list is the real
  // proof.
  popup->SetMenu({}, "(-;All;Mine");
  Str255 word;
  StdToP("\\", word);
  popup->SelectByWord(word);
  StdToP("-", word);
  popup->SelectByWord(word);
  EXPECT_EQ(popup->PGetDfltItem(), 1);
  EXPECT_TRUE(DirectorOf(window)->commands.empty());
}

TEST_F(MenuToolTest, TheFilterPopupFitsItsItemAndTheBoxGrowsLeft) {
  SnappingWindow* window = MakeWindow(300, 100);
  CPane* box = nullptr;
  CMenuToolIcon* popup = MakePopup(window, &box);
  auto* border = new CPane;
  // The border lies 3 points outside the box, 117 to 283 around 120 to 280. It is the box's
  // sibling, not its parent, so it has to be moved separately.
  border->IPane(window, window->GetSupervisor(), 166, 30, 117, 7, sizeFIXEDRIGHT, sizeFIXEDTOP);
  popup->boxBorder = border;
  const LongRect boxBefore = InWindow(box);
  const LongRect borderBefore = InWindow(border);
  popup->PSetDfltItem(1);
  EXPECT_EQ(popup->width, 21);
  EXPECT_EQ(InWindow(box).left, boxBefore.left);
  popup->PSetDfltItem(6);
  MCanvas measure;
  measure.CanvasCreateFont(gSystemFontName, 11, 0);
  // The expected width is the measured text rounded up, plus 29. If the nine characters measured
  // 50.2 points, the pop-up would be 51 + 29 = 80 wide and the box would start 80 - 21 = 59 points
  // further left.
  const int32_t expected = int32_t(std::ceil(measure.XTextWidth("Last Week", 0, 9))) + 29;
  EXPECT_EQ(popup->width, expected);
  EXPECT_EQ(popup->PGetDfltItem(), 6);
  EXPECT_EQ(InWindow(box).right, boxBefore.right) << "the box keeps its right edge";
  EXPECT_EQ(InWindow(box).left, boxBefore.left - (expected - 21));
  EXPECT_EQ(InWindow(popup).left, InWindow(box).left + 3) << "the pop-up keeps its place";
  EXPECT_EQ(InWindow(border).right, borderBefore.right);
  EXPECT_EQ(InWindow(border).left, borderBefore.left - (expected - 21)) << "the border follows";
  popup->PSetDfltItem(0);
  EXPECT_EQ(popup->width, 21);
  EXPECT_EQ(InWindow(box).left, boxBefore.left);
  // Its states are not the icon pane's.
  popup->SetSelect(1);
  popup->SetEnable(false);
  EXPECT_EQ(popup->GetSelect(), 0);
  EXPECT_TRUE(popup->IsEnabled());
}

TEST_F(MenuToolTest, AChoiceSendsItsCommandOrPrintsItsReport) {
  SnappingWindow* window = MakeWindow(300, 100);
  // Commands match items by place, so item 2 sends 3009. The -1 marks item 3 as a report, named by
  // its own text.
  CMenuToolIcon* tool = MakeTool(window, {3008, 3009, -1}, "New;Modify;Trial Balance");
  platform::ScriptPopupChoice(2);
  Click(tool);
  EXPECT_EQ(DirectorOf(window)->commands, (std::vector<int32_t>{3009}));
  EXPECT_EQ(tool->PGetDfltItem(), 2);
  EXPECT_EQ(tool->previousDefault, 1);
  // Dismissed: nothing.
  platform::ScriptPopupChoice(0);
  Click(tool);
  EXPECT_EQ(DirectorOf(window)->commands.size(), 1u);
  // No report engine: the report item cannot be chosen.
  platform::ScriptPopupChoice(3);
  Click(tool);
  EXPECT_EQ(DirectorOf(window)->commands.size(), 1u);
  // With one, the item's text is the report printed; no command, the default kept.
  std::vector<std::string> printed;
  // Setting the hook is what makes the -1 item available. The lambda refers to the local list, so
  // it must not stay in gNavHooks after this test; TearDown removes it.
  gNavHooks.printNamedReport = [&](const std::string& name) {
    printed.push_back(name);
    return true;
  };
  platform::ScriptPopupChoice(3);
  Click(tool);
  EXPECT_EQ(printed, (std::vector<std::string>{"Trial Balance"}));
  EXPECT_EQ(DirectorOf(window)->commands.size(), 1u);
  EXPECT_EQ(tool->PGetDfltItem(), 2);
}

TEST_F(MenuToolTest, WithoutItemCommandsTheChoiceIsTheFilterNotice) {
  SnappingWindow* window = MakeWindow(300, 100);
  CMenuToolIcon* tool = MakeTool(window, {}, kFilters);
  platform::ScriptPopupChoice(4);
  Click(tool);
  EXPECT_EQ(DirectorOf(window)->commands, (std::vector<int32_t>{CMenuToolIcon::kFilterChoice}));
  EXPECT_EQ(tool->PGetDfltItem(), 4);
  // An empty menu pops up, and nothing in it can be chosen.
  tool->SetMenu({}, "");
  const int shown = platform::PopupCount();
  platform::ScriptPopupChoice(1);
  Click(tool);
  EXPECT_EQ(platform::PopupCount(), shown + 1);
  EXPECT_EQ(DirectorOf(window)->commands.size(), 1u);
}

TEST_F(MenuToolTest, TheDelegateFillsTheMenuAndMayTakeTheChoice) {
  SnappingWindow* window = MakeWindow(300, 100);
  CMenuToolIcon* tool = MakeTool(window, {3008, 3009}, "New;Modify");
  auto* form = new DelegateForm;
  form->addItem = true;
  form->takesItem1 = true;
  tool->SetDelegate(form, "type");
  platform::ScriptPopupChoice(1);
  Click(tool);
  EXPECT_TRUE(DirectorOf(window)->commands.empty()) << "the form handled item 1";
  platform::ScriptPopupChoice(3);  // the item the form added
  Click(tool);
  // Two clicks, each asking the form before and after the menu, give the key four times. Item 3
  // has no entry among the two commands, so it becomes the default but sends nothing.
  EXPECT_EQ(form->keys, (std::vector<std::string>{"type", "type", "type", "type"}));
  EXPECT_EQ(form->chosen, (std::vector<int16_t>{1, 3}));
  EXPECT_EQ(tool->PGetDfltItem(), 3);
  EXPECT_TRUE(DirectorOf(window)->commands.empty()) << "an item past the commands sends nothing";
  delete form;
}

TEST_F(MenuToolTest, ADisabledCommandBeepsAndPopsNothing) {
  SnappingWindow* window = MakeWindow(300, 100);
  CMenuToolIcon* tool = MakeTool(window, {3008}, "New");
  DisableEveryCommand();
  const int beeps = platform::HeadlessAlerts::Instance().BeepCount();
  const int shown = platform::PopupCount();
  Click(tool);
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), beeps + 1);
  EXPECT_EQ(platform::PopupCount(), shown);
}

TEST_F(MenuToolTest, AWindowClosedByTheChoiceLeavesTheToolAlone) {
  // By the supervisor on the command, by the delegate before the menu, and after it.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    SnappingWindow* window = MakeWindow(300, 100, true);
    auto* director = static_cast<ClosingDirector*>(DirectorOf(window));
    // Closing on 3009 matters only when way is 0, where item 2 is scripted. The other two choose
    // item 1: had the tool carried on after its window went, 3008 would be in the log.
    director->closeOn = 3009;
    CMenuToolIcon* tool = MakeTool(window, {3008, 3009}, "New;Modify");
    auto* form = new DelegateForm;
    if (way == 1) form->closeBefore = director;
    if (way == 2) form->closeAfter = director;
    if (way > 0) tool->SetDelegate(form, "k");
    platform::ScriptPopupChoice(way == 0 ? 2 : 1);
    Click(tool);
    EXPECT_EQ(ClosingDirector::log, way == 0 ? std::vector<int32_t>{3009} : std::vector<int32_t>{});
    ClosingDirector::log.clear();
    // When the window closes before the menu, the scripted choice may be left over and would
    // answer the next round's click.
    platform::ClearScriptedPopupChoices();
    delete form;
  }
}

TEST_F(MenuToolTest, PicturesOfTheToolAndTheLozenge) {
  SnappingWindow* window = MakeWindow(300, 100);
  CMenuToolIcon* tool = MakeTool(window, {3008}, "New");
  (void)tool;
  CPane* box = nullptr;
  CMenuToolIcon* popup = MakePopup(window, &box);
  box->Offset(0, 50, false);
  Shot(window, "menutool-icon-default.png");
  // Written straight to the field, because SetSelect has no effect on the pop-up.
  popup->selected = 1;
  box->Refresh();
  Shot(window, "menutool-icon-waiting.png");
  popup->selected = 0;
  popup->PSetDfltItem(2);
  cairo_surface_t* chosen = window->nativeWindow->RenderContent();
  Shot(window, "menutool-lozenge.png");
  popup->selected = 1;
  popup->Refresh();
  cairo_surface_t* waiting = window->nativeWindow->RenderContent();
  Shot(window, "menutool-lozenge-waiting.png");
  LongRect r = InWindow(popup);
  // A spot four points in from the left end and halfway down. The masks keep the lowest byte,
  // blue, of the same pixel in both renderings.
  const int cx = r.left + 4, cy = (r.top + r.bottom) / 2;
  EXPECT_LT(PixelAt(waiting, cx, cy) & 0xFF, PixelAt(chosen, cx, cy) & 0xFF) << "darker while waiting";
  popup->selected = 0;
  window->Deactivate();
  Shot(window, "menutool-lozenge-inactive.png");
  cairo_surface_destroy(chosen);
  cairo_surface_destroy(waiting);
}

}  // namespace
}  // namespace qs_test
