// The welcome window and its mouse-over buttons.
#include "app/windows/welcome.h"

#include <cairo.h>

#include <cctype>

#include "app/document/appdata.h"
#include "app/document/createdocument.h"
#include "app/shell/commandstrings.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/windows/menubarwindow.h"
#include "app/document/prefs.h"
#include "app/shell/recentmenu.h"
#include "app/network/services.h"
#include "app/shell/shellhelpers.h"
#include "foundation/files/filespec.h"
#include "foundation/text/pstring.h"
#include "framework/core/application.h"
#include "framework/core/documentchore.h"
#include "framework/core/droppedfile.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/hierlist.h"
#include "framework/views/panorama.h"
#include "framework/views/paneborder.h"
#include "framework/bridges/qsview.h"
#include "framework/forms/webview.h"
#include "framework/views/window.h"
#include "platform/cursor.h"
#include "platform/mainqueue.h"
#include "platform/themedraw.h"

namespace {

// Runs the start window from its building to the hand-over of a document. Setup builds the recent
// list and arranges the panes, Before chooses who gets the keys, and ItemHit turns clicks into
// application commands. A letter key goes through PressButton, which lights the button and calls
// ItemHit later from the main queue. After opens the recent document still selected, and CloseWind
// then decides whether the menu-bar window must appear. gWelcome points to the current window from
// Setup until Dispose.
CWelcome* gWelcome = nullptr;
// Goes up with each Setup, so a delayed call can tell its own window from a later one.
uint64_t gWelcomeSerial = 0;
constexpr int32_t kNewDocumentCommand = 2, kOpenDocumentCommand = 3, kManualCommand = 1014;
constexpr int32_t kSwallowedCommand = 3010;
constexpr uint32_t kFlashTicks = 6;  // 100 ms
constexpr const char* kNewDocumentTip = "Not yet here: quillstack --new FILE makes one.";

struct WelcomeButton {
  int16_t item;
  char key;
  const char* icon;
};
// Item 32 lies outside the range that InstallListPane turns into mouse-over panes, and Setup hides
// it, yet its letter still counts as a known key in DoKeyDown.
constexpr WelcomeButton kButtons[] = {
    {CWelcome::kTutorialItem, 'T', "help-browser"},
    {CWelcome::kSampleItem, 'S', "x-office-spreadsheet"},
    {CWelcome::kManualItem, 'M', "help-contents"},
    {CWelcome::kNewItem, 'N', "document-new"},
    {CWelcome::kOpenDocumentItem, 'O', "document-open"},
    {CWelcome::kSpareButtonItem, 'C', nullptr},
};

const WelcomeButton* ButtonOfItem(int16_t item) {
  for (const WelcomeButton& button : kButtons)
    if (button.item == item) return &button;
  return nullptr;
}

constexpr int16_t kMovedItems[] = {4, 6, 7, 8, 11, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 27, 28, 29, 30, 31};

}  // namespace

CWelcome* Welcome() { return gWelcome; }

// ---- The buttons ------------------------------------------------------------------------

void CMouseoverPane::IMouseoverPane(CView* enclosure, CBureaucrat* supervisor, const tTemplate& entry,
                                    int16_t itemNumber, const char* iconName) {
  const LongRect& r = entry.rect;
  IPane(enclosure, supervisor, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left, r.top,
        entry.hSizing, entry.vSizing);
  wantsClicks = 1;
  item = itemNumber;
  // A null icon name becomes the empty string, for which Draw paints neither an icon nor a letter.
  icon = iconName ? iconName : "";
  SetWantsCursorTracking();
}

void CMouseoverPane::AdjustCursor(const LongPoint&) {
  if (!active || !enabled) return;
  Prepare();
  platform::Cursor pointer;
  pointer.standard = platform::StandardCursor::PointingHand;
  platform::CurrentCursorBackend().SetCursor(pointer);
  // Only the first move over the button lights it; further moves would repeat the refresh for
  // nothing.
  if (!highlighted) MouseOver(frame);
}

void CMouseoverPane::MouseOver(const LongRect& hot) {
  highlighted = true;
  Refresh();
  CPane::MouseOver(hot);
}

void CMouseoverPane::UnMouseOver() {
  highlighted = false;
  CPane::UnMouseOver();
  Refresh();
}

void CMouseoverPane::Deactivate() {
  // The highlight goes first, so that no button stays lit in an inactive window.
  UnMouseOver();
  CPane::Deactivate();
}

void CMouseoverPane::Draw(const LongRect&) {
  cairo_t* context = GetContext();
  // The colour returns to opaque black after the faint blue, so that later drawing does not
  // inherit the 15% tint.
  if (highlighted) {
    UseHQRendering(true);
    static const RGBColor kDarkBlue{0, 0, 30000};
    SetForeColor(&kDarkBlue, 0.15f);
    FillRoundRect(&frame, 8);
    static const RGBColor kBlack{0, 0, 0};
    SetForeColor(&kBlack, 1);
  }
  if (context && !icon.empty()) {
    // A dim button is its icon faded into the window.
    if (!enabled) cairo_push_group(context);
    // The icon is a centred square, 8 less than the shorter side: a pane 64 wide and 48 high gives
    // a side of 40, placed 12 from the left and 4 from the top.
    int32_t side = std::min(width, height) - 8;
    platform::NRect box{double(frame.left + (width - side) / 2), double(frame.top + (height - side) / 2),
                        double(side), double(side)};
    if (!platform::DrawThemeIcon(context, icon.c_str(), box)) {
      // Without an icon theme, the button's letter.
      const WelcomeButton* button = ButtonOfItem(item);
      char letter[2] = {button ? button->key : '?', 0};
      CanvasCreateFont(gSystemFontName, 24, 1);
      LongRect text{frame.top + height / 2 - 16, frame.left, frame.top + height / 2 + 16, frame.right};
      WriteText(letter, 1, &text, 'C');
    }
    // This pop answers the push above under the same test. If enabled changed between the two,
    // cairo's groups would no longer balance.
    if (!enabled) {
      cairo_pop_group_to_source(context);
      cairo_paint_with_alpha(context, 0.3);
    }
  }
}

// Follows the mouse until release, lighting the button only while the pointer is inside. A release
// outside sends nothing, so the user can still back out of a click.
void CMouseoverPane::DoClick(const LongPoint& point, CMachineEvent*) {
  if (!enabled) return;
  lastMouse = point;
  bool inside = PointInFrame(point);
  if (inside != highlighted) {
    highlighted = inside;
    Refresh();
  }
  while (StillDown(nullptr)) {
    bool now = PointInFrame(lastMouse);
    if (now == highlighted) continue;
    highlighted = now;
    Refresh();
  }
  if (!PointInFrame(lastMouse)) return;
  highlighted = false;
  CPane::UnMouseOver();
  Refresh();
  // Sent last, with nothing of the pane used afterwards, because the command may lead to the
  // window closing. The supervisor is the form, as InstallListPane passes itself.
  if (supervisor) supervisor->DoCommand(kItemMessage | item);
}

// ---- The window -------------------------------------------------------------------------

CPane* CWelcome::InstallListPane(const tTemplate& entry, int16_t item, CView* enclosure) {
  if (item < kTutorialItem || item > kOpenDocumentItem) return CForm::InstallListPane(entry, item, enclosure);
  auto* button = new CMouseoverPane;
  const WelcomeButton* known = ButtonOfItem(item);
  button->IMouseoverPane(enclosure, this, entry, item, known ? known->icon : nullptr);
  return button;
}

void CWelcome::Setup(CObject* data) {
  gWelcome = this;
  serial_ = ++gWelcomeSerial;
  // Before selects row 1 and calls ItemHit for the list; a count of 2 left from an earlier double
  // click would make that call accept the window at once.
  gClicks = 0;
  CForm::Setup(data);
  recents = new CHierList;
  for (int16_t item : {13, 15})
    if (CPane* pane = GetPane(item)) pane->wantsClicks = 1;
  SetTextStringF(kVersionItem, "Version %s", kVersionNumber);
  bool hide = gGlobals.app.hideRecentsInWelcomeScreen;
  // A hidden list is not read here; ItemHit fills it when the user first ticks the check box.
  if (!hide) FillRecents();
  // The recent list in item 5's place.
  if (items.size() >= size_t(kRecentItem) && items[kRecentItem - 1].pane) {
    CScrollPane* scroll = GetScrollPane(kRecentItem);
    // The item now stands for the scroll pane's enclosure, so hiding or showing item 5 takes the
    // list along. The scroll pane has to be fetched before this replacement.
    items[kRecentItem - 1].pane = static_cast<CPane*>(scroll->enclosure);
    recentList = new CHierListPane;
    recentList->IHierListPane(scroll, this, recents, kRecentItem, kLargeListFont);
    recentList->SetForm(this);
    recentList->SetWantsKeys(true);
    scroll->InstallPanorama(recentList);
    recentList->FitToEnclFrame(true, true);
    recentList->Reload();
  }
  if (hide) {
    if (CPane* pane = GetPane(kRecentItem)) pane->Hide();
    if (CPane* pane = GetPane(kOpenItem)) pane->Hide();
  }
  for (int16_t item : {32, 26, 24, 25, 12})
    if (CPane* pane = GetPane(item)) pane->Hide();
  for (int16_t item : kMovedItems)
    if (CPane* pane = GetPane(item)) {
      // The pane to move may be another than the item's own, so the new place is reckoned from its
      // location: 100 becomes 154.
      CPane* moved = pane->PaneToResize();
      moved->Place(moved->hLocation + kShift, moved->vLocation, true);
    }
  SetCheck(kShowRecentItem, !hide);
  // Reads the check box just set, writes the preference back and shows or hides the list to match,
  // so the box must be set first.
  ItemHit(kShowRecentItem);
  // New runs its document's set-up with the user; with no set-up window to run, the button
  // would do nothing, so it is dim and the caption names the road that does exist.
  if (!CanCreateDocumentInteractively()) {
    for (int16_t item : {kNewItem, kNewTitleItem, kNewTextItem}) DisableItem(item);
    SetTextCString(kNewTextItem, kNewDocumentTip);
  }
}

// Adds names and paths in step, so that row n belongs to recentPaths[n - 1], which After relies
// on. The filled flag is set before reading, so a failed read is not tried again by the check box.
void CWelcome::FillRecents() {
  recentsFilled = true;
  recents->Clear();
  recentPaths.clear();
  try {
    for (const RecentEntry& entry : GetRecentEntries(false)) {
      recents->AddNode(entry.name, 0, false);
      recentPaths.push_back(entry.path);
    }
  } catch (...) {
    // A damaged list leaves what was read.
  }
}

void CWelcome::Before(CObject* data) {
  if (recentList && recentList->rows > 0) {
    recentList->SelectRow(1);
    recentList->BecomeGopher();
    gopher = recentList;
  } else if (CPane* open = GetPane(kOpenDocumentItem)) {
    // Without a row to choose the letter keys still need a holder, or the window drops
    // them: the Open button, which hands them on to the window.
    open->BecomeGopher();
    gopher = open;
  }
  // Enables or dims the Open button by the selection, so it has to follow the choice of row above.
  ItemHit(kRecentItem);
  std::string website = ServiceAddress(ServiceKind::kWebsite);
  if (auto* motd = dynamic_cast<CWebView*>(GetPane(kMotdItem)); motd && !website.empty()) {
    while (!website.empty() && website.back() == '/') website.pop_back();
    // The trailing slashes are trimmed above so that the joined address has just one before the
    // path. Without a website address the pane loads nothing.
    motd->LoadURL(website + "/motd/v9/?vers=" + kVersionNumber);
  }
  CForm::Before(data);
}

void CWelcome::ItemHit(int16_t item) {
  if (item < kMotdItem || item > kOpenDocumentItem) return;
  switch (item) {
    case kMotdItem: {
      std::string link = PToStd(gGlobals.app.motdLink);
      if (!link.empty()) NavDispatch(MakeFourCC("oURL"), link, {});
      break;
    }
    case kRecentItem: {
      bool selected = recentList && recentList->selectedRow > 0;
      if (CPane* open = GetPane(kOpenItem)) {
        if (selected)
          open->Enable();
        else
          open->Disable();
      }
      if (!selected) break;
      if (gClicks == 2) {
        // Cleared before the default action, so that a later hit on the list does not count as a
        // double click again.
        gClicks = 0;
        HitDefault();
      }
      break;
    }
    case kShowRecentItem: {
      bool show = IsSet(kShowRecentItem);
      // The box says show while the preference says hide, hence the negation.
      gGlobals.app.hideRecentsInWelcomeScreen = !show;
      if (show && recentList && !recentsFilled) {
        FillRecents();
        recentList->Reload();
      }
      if (CPane* list = GetPane(kRecentItem)) show ? list->Show() : list->Hide();
      if (CPane* open = GetPane(kOpenItem)) show ? open->Show() : open->Hide();
      break;
    }
    case kTutorialItem:
      NavDispatch(MakeFourCC("tuto"), {}, {});
      break;
    case kSampleItem:
      NavDispatch(MakeFourCC("samp"), {}, {});
      break;
    case kManualItem:
      if (gApplication) gApplication->DoCommand(kManualCommand);
      break;
    case kNewItem:
      if (gApplication) gApplication->DoCommand(kNewDocumentCommand);
      break;
    case kOpenDocumentItem:
      if (gApplication) gApplication->DoCommand(kOpenDocumentCommand);
      break;
    default:
      break;
  }
}

// A dim button ignores its key as it ignores the mouse.
void CWelcome::PressButton(int16_t item) {
  auto* button = dynamic_cast<CMouseoverPane*>(GetPane(item));
  if (!button || !button->IsEnabled()) return;
  button->Prepare();
  button->MouseOver(button->frame);
  // The button shows lit for 100 ms; the window may be gone by then.
  uint64_t serial = serial_;
  // Captures the serial and the item rather than this pointer. The call finds the window through
  // gWelcome and gives up when it is gone or another has taken its place.
  platform::PostToMainQueueAfter(kFlashTicks, [serial, item] {
    CWelcome* welcome = gWelcome;
    if (!welcome || welcome->serial_ != serial) return;
    if (auto* lit = dynamic_cast<CMouseoverPane*>(welcome->GetPane(item))) lit->UnMouseOver();
    welcome->ItemHit(item);
  });
}

void CWelcome::DoKeyDown(int key, CMachineEvent* event) {
  // The mask alone would let larger codes pass as letters: 340 masked gives 84, which is 'T'. The
  // test for key < 128 keeps those out.
  char upper = char(std::toupper(key & 0xFF));
  for (const WelcomeButton& button : kButtons)
    if (button.key == upper && key < 128) {
      PressButton(button.item);
      return;
    }
  // Swallowed here, so the base form never sees this letter.
  if (upper == 'W' && key < 128) return;
  CForm::DoKeyDown(key, event);
}

void CWelcome::DoCommand(int32_t command) {
  if (command == kSwallowedCommand) return;
  CForm::DoCommand(command);
}

void CWelcome::After() {
  gGlobals.app.hideRecentsInWelcomeScreen = !IsSet(kShowRecentItem);
  int32_t row = recentList ? recentList->selectedRow : 0;
  // Rows count from 1 and 0 means no selection, in which case no document is opened.
  if (row >= 1 && size_t(row) <= recentPaths.size()) {
    const std::string& path = recentPaths[size_t(row - 1)];
    size_t scheme = path.find("quillstack://");
    if (path.size() >= 13 && scheme != std::string::npos) {
      // A remote entry may carry text and a tab before its address. With "Books", a tab and the
      // scheme, the scheme is at 6 and the tab at 5, so the address starts at 6; without a tab the
      // whole entry is the address.
      size_t tab = path.rfind('\t', scheme);
      std::string address = tab == std::string::npos ? path : path.substr(tab + 1);
      RecordRecentURL(recents->Node(recents->RowToNode(row)) ? recents->Node(recents->RowToNode(row))->name : address,
                      address);
      AsynchronousDocumentConnect(address);
    } else {
      auto* spec = new CFileSpec;
      spec->Specify(path.c_str());
      AsynchronousDocumentOpen(spec);
    }
    // CloseWind reads this flag, so that the menu-bar window does not come up while a document is
    // being opened.
    handedOver_ = true;
  }
  CForm::After();
}

int16_t CWelcome::ReceiveDrag(void* board) { return OpenDroppedDocument(board); }

void CWelcome::GetHelpKeywords(StringPtr out) { CopyCtoPstr("Welcome screen", out, 255); }

bool CWelcome::CloseWind(CWindow* closing) {
  if (!CForm::CloseWind(closing)) return false;
  // A window closed because it handed a document over leaves the opening to show what follows.
  if (handedOver_) return true;
  // Queued rather than done at once, so the check sees what is open after the closing has
  // finished.
  platform::PostToMainQueue([] {
    if (!Welcome() && !DocumentIsOpenHere()) ShowMenuBarWindow();
  });
  return true;
}

void CWelcome::Dispose() {
  // A newer window may already have taken the pointer, which must then stay.
  if (gWelcome == this) gWelcome = nullptr;
  CForm::Dispose();
}

CWelcome::~CWelcome() { delete recents; }
