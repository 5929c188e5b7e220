// The navigator window. The panel tree is the walk of the custom Navigator folder (or the
// standard one when there is no custom folder, or it holds no panels) followed by
// "Navigator Extras" of the custom plug-ins; a node's file is found again from its path
// under those folders. Pages render through the report and form subsystems' hooks.
#include "app/windows/navigator.h"

#include <cairo.h>

#include <algorithm>

#include "app/document/appdata.h"
#include "app/shell/bundlestrings.h"
#include "app/document/document.h"
#include "app/windows/feedpane.h"
#include "app/document/globals.h"
#include "app/windows/menubarwindow.h"
#include "app/shell/quillapp.h"
#include "app/document/sessionstate.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/files/foldertraversal.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "framework/core/appdelegate.h"
#include "framework/views/desktop.h"
#include "framework/core/documentchore.h"
#include "framework/core/droppedfile.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/hierlist.h"
#include "framework/views/panorama.h"
#include "framework/views/paneborder.h"
#include "framework/views/picture.h"
#include "framework/views/preview.h"
#include "framework/views/sidebarstatus.h"
#include "framework/views/window.h"
#include "model/records/recordqueries.h"
#include "platform/files.h"
#include "platform/mainqueue.h"

// Builds the main window, a tree of panels beside a preview page, and renders the chosen panel
// onto that page. INavigator6 makes the form, during which InstallListPane and Setup create the
// panes and fill the tree, and then shows the panel remembered in the document's settings. Clicks,
// commands and queued refreshes all end in ChangePanel, which settles on a tree row, finds its
// file and hands it to a rendering hook. Dispose stores which folders are closed, and AddPanelNode
// reads those bits when the tree is next filled.
NavigatorHooks gNavigatorHooks;
bool gSuppressLiveResize = false;

namespace {
// Numbers the navigators so that a queued refresh can tell its own from a later one, even if both
// were to occupy the same address.
uint64_t gNavigatorSerial = 0;
}

namespace {

CNavigator6* gTheNavigator = nullptr;
// FindPanelFile tries these in this order, so with equal names the earlier extension wins.
constexpr const char* kPanelExtensions[] = {"invc", "crep", "rept"};
constexpr int16_t kToolTipList = 7390;
constexpr int32_t kNewsHeight = 100, kNewsLeft = 24, kNewsMargin = 10;
// The folder states live in bits 256-4096 of the document's flags word (the globals' first
// section); its top bit marks the sample document.
constexpr uint32_t kFolderStatesAt = 56;
constexpr char kNoCustomPanels[] =
    "[ERROR] no navigator found in user plugins Navigator folder; retrying with std plugins";

bool IsPanelType(OSType type) {
  return type == MakeFourCC("CREP") || type == MakeFourCC("REPT") || type == MakeFourCC("INVC");
}

// An empty path or a failed lookup answers false here and in IsNavigatorFile, so a false from one
// does not mean that the other is true.
bool IsNavigatorFolder(const std::string& path) {
  platform::CatalogEntry entry;
  return !path.empty() && platform::GetCatalogEntry(path, entry) == noErr && entry.isFolder;
}

bool IsNavigatorFile(const std::string& path) {
  platform::CatalogEntry entry;
  return !path.empty() && platform::GetCatalogEntry(path, entry) == noErr && !entry.isFolder;
}

std::string NavigatorPathOf(CFileSpec spec) { return spec.GetNativePathString(); }

}  // namespace

// The shell's own record of its main window decides: a navigator it has let go of is none.
CNavigator6* Navigator() { return gTheNavigator && gNavigator == gTheNavigator ? gTheNavigator : nullptr; }

// ---- Making the window --------------------------------------------------------------------

bool CNavigator6::INavigator6() {
  serial_ = ++gNavigatorSerial;
  // Selecting is held back while the form is built; the window is selected below once its panel is
  // in place. The flag is reset before the result is tested, so a failure does not leave it set.
  gSuppressNewWindowSelect = true;
  gTheNavigator = this;
  Str255 name;
  GetCurrentDocumentName(name, true);
  SetAlertParams(PToStd(name));
  bool made = IForm(kForm, nullptr, nullptr);
  gSuppressNewWindowSelect = false;
  if (!made) return false;
  if (pageView) gopher = pageView;
  Str255 last;
  gGlobals.Text(6, gtext::kNavigatorTab, last);
  // With no remembered name, null asks for the tree's current selection, and failing that for the
  // first panel.
  ChangePanel(last[0] ? last : nullptr);
  if (window) window->Select();
  return true;
}

void CNavigator6::TweakFormTemplate(tForm* header) { CForm::TweakFormTemplate(header); }

CPane* CNavigator6::InstallListPane(const tTemplate& entry, int16_t item, CView* enclosure) {
  // The page, the tree and the strip are built here; all other items are left to the base form.
  if (item != kPageItem && item != kTreeItem && item != kStripItem)
    return CForm::InstallListPane(entry, item, enclosure);
  const LongRect& r = entry.rect;
  int16_t w = int16_t(r.right - r.left), h = int16_t(r.bottom - r.top);
  if (item == kStripItem) {
    // A placeholder the strip replaces in Setup.
    auto* holder = new CPane;
    holder->IPane(enclosure, this, w, h, r.left, r.top, entry.hSizing, entry.vSizing);
    return holder;
  }
  auto* border = new CBorder;
  border->IBorder(enclosure, this, w, h, r.left, r.top, entry.hSizing, entry.vSizing);
  border->SetThickness(item == kPageItem ? 2 : 1);
  border->wantsClicks = 1;
  // Read after the thickness is set. With a border of 2, an item of 300 by 400 leaves a scroll
  // pane of 296 by 396 at (2, 2).
  int16_t inset = border->thickness;
  auto* scroll = new CScrollPane;
  scroll->IScrollPane(border, this, int16_t(w - 2 * inset), int16_t(h - 2 * inset), inset, inset,
                      sizeELASTIC, sizeELASTIC, false, item == kTreeItem, false);
  scroll->SetOverlaps(0, 0);
  if (item == kPageItem) {
    scroll->SetSteps(20, 20);
    // The navigator owns this record and deletes it in its destructor; the preview pane only works
    // with it. The tree's scroll pane stays empty until Setup has filled the panel list.
    if (!page) page = new CPreviewRec;
    pageView = new CPreviewPane;
    pageView->IPreviewPane(scroll, this, page);
    scroll->InstallPanorama(pageView);
    pageView->FitToEnclFrame(true, true);
  }
  return border;
}

void CNavigator6::Setup(CObject* data) {
  CForm::Setup(data);
  // Must be reset before the fill, because AddPanelNode moves it on with each folder it meets.
  folderBit_ = kFirstFolderBit;
  if (!panels) panels = new CHierList;
  FillPanelList();
  // The tree in item 2's scroll pane.
  if (CPane* holder = GetPane(kTreeItem); holder && holder->CountSubviews() > 0) {
    // Subviews count from 1; the first one is the scroll pane that InstallListPane put inside the
    // border.
    auto* scroll = dynamic_cast<CScrollPane*>(holder->NthSubview(1));
    if (scroll) {
      tree = new CHierNavListPane;
      tree->IHierNavListPane(scroll, this, panels, kTreeItem);
      tree->SetForm(this);
      scroll->InstallPanorama(tree);
      tree->FitToEnclFrame(true, true);
      tree->Reload();
      // A scroll bar only when the rows overflow.
      scroll->AddRemoveScrollBars(false, int32_t(tree->rows) * tree->LineHeight() > scroll->height);
    }
  }
  // The strip in item 3's place, 23 pixels high at its bottom.
  if (CPane* holder = GetPane(kStripItem)) {
    strip = new CSidebarStatus;
    strip->ISidebarStatus(holder->enclosure, this, holder->width, CSidebarStatus::kHeight,
                          holder->hLocation,
                          holder->vLocation + holder->height - CSidebarStatus::kHeight, kStripItem);
    // The holder goes only after its enclosure and position have been read. Its item entry is then
    // pointed at the strip, or GetPane would go on returning the disposed holder.
    holder->Dispose();
    items[size_t(kStripItem - 1)].pane = strip;
    if (tree) strip->FitNavbar(tree);
  }
  if (pageView && pageView->scrollPane) pageView->scrollPane->AddRemoveScrollBars(false, false);
  // The news at the tree's foot, clear of its edges; it shows itself when there is news and
  // the rows leave room for it.
  if (tree) {
    // A tree 600 pixels high puts the news between 490 and 590. The rectangle lists top, left,
    // bottom, right.
    int32_t bottom = tree->height - kNewsMargin;
    news = MakeFeedPane(tree, this,
                        LongRect{bottom - kNewsHeight, kNewsLeft, bottom, tree->width - kNewsMargin}, tree);
  }
  Str255 title;
  GetCurrentDocumentName(title, true);
  InsertParams(title);
  // An empty document name leaves the window's title as it is.
  if (window && title[0]) window->SetTitle(title);
}

void CNavigator6::Before(CObject* data) {
  if (pageView) pageView->SetHasToolTip(kToolTipList, 1);
  CForm::Before(data);
}

// ---- The panel tree ---------------------------------------------------------------------

uint8_t CNavigator6::AddPanelNode(void* context, CFileSpec* item, int16_t depth, tNodeKind kind) {
  // Callback for TraverseFolder, called for each entry it meets; the context is the navigator
  // being filled. Files that are not panels are passed over, while a folder gets a node even if it
  // turns out to hold no panels.
  auto* self = static_cast<CNavigator6*>(context);
  // The walk's depth 1 is the tree's top level 0, and depth 0 is clamped to 0 as well.
  int16_t level = int16_t(std::max(depth - 1, 0));
  if (kind == kNodeFile) {
    if (!IsPanelType(item->GetFileType())) return 0;
    std::string name = item->GetNameString();
    int32_t node = self->panels->AddNode(name, level, false);
    CFileSpec icon;
    // A panel's icon is the PNG with the panel's name in the same folder, so "Sales" looks for
    // "Sales.png".
    std::string iconPath = std::string(item->parentRef) + "/" + name + ".png";
    icon.Specify(iconPath.c_str());
    if (IsNavigatorFile(iconPath) && icon.GetFileType() == MakeFourCC("PNG ")) {
      cairo_surface_t* image = cairo_image_surface_create_from_png(iconPath.c_str());
      // cairo returns an error surface and not null on failure, so the status has to be asked. A
      // good image is handed to the node; a failed one is released here.
      if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS)
        self->panels->SetIcon(node, image);
      else
        cairo_surface_destroy(image);
    }
    // Panel rows sit 8 pixels left of their level's indent.
    self->panels->Node(node)->extraIndent = -8;
    return 0;
  }
  int32_t node = self->panels->AddNode(item->GetNameString(), level, true);
  int32_t bit = self->folderBit_;
  // A set bit means that the folder was closed. Once folderBit_ has run out to 0, further folders
  // keep the state AddNode gave them.
  if (bit && (gGlobals.Long(1, kFolderStatesAt) & bit)) self->panels->Expand(node, false);
  // Only the first five folders met can remember being closed.
  self->folderBit_ = bit >= kLastFolderBit ? 0 : bit * 2;
  return 0;
}

void CNavigator6::WalkFolder(const CFileSpec& folder) {
  std::string path = NavigatorPathOf(folder);
  if (!IsNavigatorFolder(path)) return;
  // FindPanelFile searches the roots in the order they are added here.
  roots.push_back(path);
  CFileSpec walked = folder;
  TraverseFolder(this, &walked, 0, 2, AddPanelNode);
}

void CNavigator6::FillPanelList() {
  panels->Clear();
  // The roots must match the nodes in the list, so both are emptied and refilled together.
  roots.clear();
  CFileSpec extras;
  bool haveExtras = false;
  std::string plugins = NavigatorPathOf(gUserPlugInsFolderSpec);
  if (IsNavigatorFolder(plugins + "/Navigator Extras")) {
    extras.Specify((plugins + "/Navigator Extras").c_str());
    gAdditionalSkinsFolderSpec = extras;
    haveExtras = true;
  }
  bool custom = IsNavigatorFolder(NavigatorPathOf(gUserSkinsFolderSpec));
  WalkFolder(custom ? gUserSkinsFolderSpec : gStandardSkinsFolderSpec);
  if (haveExtras) WalkFolder(extras);
  if (custom && panels->NodeCount() == 0) {
    ConsoleOutput("%s", kNoCustomPanels);
    // By now roots holds the custom folder and perhaps the extras. Without starting over, the
    // custom folder would still be searched and the extras would be listed twice.
    panels->Clear();
    roots.clear();
    folderBit_ = kFirstFolderBit;
    WalkFolder(gStandardSkinsFolderSpec);
    if (haveExtras) WalkFolder(extras);
  }
}

// Turns a node back into a file by joining the names on its tree path, such as "Reports" and
// "Sales" to "Reports/Sales", and trying that under each root. An empty spec means not found,
// which ChangePanel takes as a reason to stop.
CFileSpec CNavigator6::FindPanelFile(int32_t node) {
  CFileSpec found;
  std::vector<std::string> path = panels->GetPath(node);
  if (path.empty()) return found;
  std::string relative;
  for (const std::string& part : path) {
    // A name that would lead out of the folders is no panel.
    if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos) return found;
    relative += (relative.empty() ? "" : "/") + part;
  }
  // An earlier root wins, so a panel in the main folder hides one with the same relative path in
  // the extras. The name is tried as it stands, then with each extension, as in
  // "Reports/Sales.invc" before "Reports/Sales.crep".
  for (const std::string& root : roots) {
    std::string bare = root + "/" + relative;
    if (IsNavigatorFile(bare) || IsNavigatorFolder(bare)) {
      found.Specify(bare.c_str());
      return found;
    }
    for (const char* extension : kPanelExtensions) {
      std::string named = bare + "." + extension;
      if (IsNavigatorFile(named)) {
        found.Specify(named.c_str());
        return found;
      }
    }
  }
  return found;
}

// ---- Showing a panel ------------------------------------------------------------------

void CNavigator6::ChangePanel(const std::string& name) {
  // Even an empty name reaches the other overload as a non-null pointer, so the shortcut for a
  // panel that is already shown does not apply.
  Str255 pname;
  CopyCtoPstr(name.c_str(), pname, 255);
  ChangePanel(pname);
}

// A null name means the row selected in the tree; a given name is looked up and selected. Rows
// count from 1, so row 0 stands for none and leads to the first panel.
void CNavigator6::ChangePanel(const unsigned char* name) {
  if (!page || !panels) return;
  page->scale = 100.0;
  std::string wanted = name ? PToStd(name) : std::string();
  int32_t row = 0;
  if (!wanted.empty()) {
    row = panels->FindNameRow(wanted, false);
    if (row && tree) tree->SelectRow(row);
  } else if (tree) {
    row = tree->selectedRow;
  }
  auto firstPanel = [&] {
    // Falls back to row 1 when the search finds nothing.
    int32_t first = panels->FindNameRow("@", true, false);
    if (tree) tree->Reload();
    return first ? first : 1;
  };
  if (row == 0) {
    if (panels->NodeCount() == 0) return;
    row = firstPanel();
    if (tree) tree->SelectRow(row);
  }
  int32_t node = panels->RowToNode(row);
  CHierNode* chosen = panels->Node(node);
  if (!chosen) return;
  // While live resizing is suppressed, a call without a name does not render the same panel again.
  // Dawdle empties panelShown to get past this.
  if (!name && gSuppressLiveResize && chosen->name == panelShown) return;
  panelShown = chosen->name;
  // A folder asked for by name gives way to the first panel. One selected in the tree is kept, and
  // as its type becomes 0 below, no hook runs and the page stays blank.
  if (!wanted.empty() && chosen->folder) {
    row = firstPanel();
    if (tree) tree->SelectRow(row);
    node = panels->RowToNode(row);
    chosen = panels->Node(node);
    if (!chosen) return;
  }
  // The stored name is cut to 31 bytes; INavigator6 reads it back when the next navigator opens.
  gGlobals.SetText(6, gtext::kNavigatorTab, chosen->name.substr(0, 31).c_str());
  CFileSpec panel = FindPanelFile(node);
  std::string panelPath = NavigatorPathOf(panel);
  if (panelPath.empty()) return;
  // The former page is dropped only once the new file is known, so a panel that cannot be found
  // leaves the old drawing in place. The rectangles are set before rendering so that a blank page
  // has a size too.
  page->DisposeSpool();
  page->pageRect = page->paperRect = LongRect{0, 0, 768, 1024};
  OSType type = IsNavigatorFile(panelPath) ? panel.GetFileType() : 0;
  if (type == MakeFourCC("CREP")) {
    if (DocumentIsOpenHere()) {
      if (gNavigatorHooks.renderReport) gNavigatorHooks.renderReport(panel, *page);
      // The colour is cleared first because ApplyBackground sets one only for a negative alpha.
      if (pageView) pageView->SetBackgroundColour(nullptr);
      ApplyBackground(panel, false);
    }
  } else if (type == MakeFourCC("REPT") || type == MakeFourCC("INVC")) {
    if (gNavigatorHooks.renderForm) gNavigatorHooks.renderForm(panel, *page);
    ApplyBackground(panel, true);
    // Set after ApplyBackground, which turns formPage off whenever it takes up another picture.
    if (pageView) pageView->formPage = true;
  }
  page->ResetDisplay();
  if (pageView) {
    pageView->ClearImageCache();
    pageView->SetScale(CPreviewPane::kFitWholePage);
  }
}

void CNavigator6::ApplyBackground(const CFileSpec& panel, bool form) {
  if (!pageView) return;
  // The setting chooses among three cases: above 0 the photo at that percentage, below 0 a plain
  // colour, and exactly 0 leaves the background untouched.
  int16_t alpha = gGlobals.app.navigatorPhotoAlphaPercent;
  if (alpha > 0) {
    std::string picture = std::string(panel.parentRef) + "/background.jpg";
    if (picture != backgroundLoaded) {
      // A picture that does not load leaves none.
      pageView->SetBackgroundImage(DecodeRasterImageFile(picture));
      // The path is remembered even if the picture failed to load, so panels in the same folder do
      // not try it again each time.
      backgroundLoaded = picture;
      pageView->formPage = false;
    }
    pageView->photoAlpha = float(alpha) / 100.0f;
  } else if (alpha < 0) {
    pageView->SetBackgroundImage(nullptr);
    // Forgotten so that a later return to photos loads the picture again.
    backgroundLoaded.clear();
    static const RGBColor kWhite{65535, 65535, 65535}, kVeryLightGrey{62000, 62000, 62000};
    pageView->SetBackgroundColour(form ? &kVeryLightGrey : &kWhite);
  }
}

void CNavigator6::RefreshCurrentPanel() {
  refreshPending = true;
  // A queued refresh finds out whether this navigator is still the one open.
  uint64_t serial = serial_;
  platform::PostToMainQueue([serial] {
    CNavigator6* navigator = Navigator();
    if (!navigator || navigator->serial_ != serial) return;
    int32_t sleep = 0;
    navigator->Dawdle(sleep);
  });
}

void CNavigator6::Dawdle(int32_t& sleep) {
  CForm::Dawdle(sleep);
  if (!refreshPending) return;
  // Several requests made before this point lead to one rendering. The flag is cleared first, so a
  // request made during the rendering is kept for the next pass.
  refreshPending = false;
  panelShown.clear();
  ChangePanel(static_cast<const unsigned char*>(nullptr));
}

// ---- Events ---------------------------------------------------------------------------

void CNavigator6::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  if (item == kStripItem) {
    DoNavbarResize(GetPane(kTreeItem), strip, GetPane(kPageItem));
  } else if (item == kTreeItem) {
    ChangePanel(static_cast<const unsigned char*>(nullptr));
    // Gives the page the keyboard focus after a choice in the tree, which is why DoKeyDown hands
    // two keys back to the tree.
    if (pageView) pageView->BecomeGopher();
  }
}

void CNavigator6::DoKeyDown(int key, CMachineEvent* event) {
  if ((key == 28 || key == 29) && tree) {
    tree->DoKeyDown(key, event);
    return;
  }
  if (key == ' ') return;
  CForm::DoKeyDown(key, event);
}

void CNavigator6::DoCommand(int32_t command) {
  if (command == kShowSelectedCommand) {
    ChangePanel(static_cast<const unsigned char*>(nullptr));
    return;
  }
  CForm::DoCommand(command);
}

int16_t CNavigator6::ReceiveDrag(void* board) { return OpenDroppedDocument(board); }

void CNavigator6::LoadHelpString(StringPtr help, int16_t item, int16_t part) {
  // This is the list number Before gives the page's tool tip; other help texts come from the form.
  if (item == kToolTipList) {
    GetBundleString(help, kToolTipList, part);
    return;
  }
  CForm::LoadHelpString(help, item, part);
}

void CNavigator6::GetHelpKeywords(StringPtr out) { CopyCtoPstr("Navigator window", out, 255); }

void CNavigator6::SetNavWindowTitle(ConstStringPtr title) {
  if (!window) return;
  Str255 current;
  window->GetTitle(current);
  // The title is set only when it differs, but the badge below is updated on every call.
  if (PToStd(current) != PToStd(title)) window->SetTitle(title);
  if (gGlobals.app.multiLaunch) TileBadgeWithFileName(false, title);
}

void CNavigator6::SetNavWindowProxy() {
  Str255 name;
  GetCurrentDocumentName(name, true);
  SetNavWindowTitle(name);
}

void CNavigator6::GetPageRects(LongRect* pageRect, LongRect* paperRect) {
  // Without a page the caller's rectangles stay as they were; either pointer may be null.
  if (!page) return;
  if (pageRect) *pageRect = page->pageRect;
  if (paperRect) *paperRect = page->paperRect;
}

int16_t CNavigator6::GetNumPages() { return page ? 1 : 0; }

// ---- Closing ------------------------------------------------------------------------

void CNavigator6::SaveFolderStates() {
  // Starts from the stored flags so that the bits outside the folder states survive.
  int32_t flags = gGlobals.Long(1, kFolderStatesAt);
  int32_t bit = kFirstFolderBit;
  for (int32_t node = 0; panels && node < panels->NodeCount() && bit <= kLastFolderBit; ++node) {
    if (!panels->HasChildren(node)) continue;
    // Cleared and then set only for a closed folder: with the first open and the second closed,
    // 256 ends clear and 512 set.
    flags &= ~bit;
    if (!panels->Node(node)->expanded) flags |= bit;
    bit *= 2;
  }
  gGlobals.SetLong(1, kFolderStatesAt, flags);
  // The states and the last panel reach the document with the other settings.
  if (DocumentIsOpenHere() && !DocumentIsReadOnly()) {
    StSessionTransaction operation(kTransChangePreferences);
    CSession::WriteGlobals(kDocGlobalsArea);
  }
}

void CNavigator6::Dispose() {
  // Saved while the panel list still exists. The globals are cleared before the base disposal, so
  // Navigator() already answers null during it and a queued refresh does nothing.
  SaveFolderStates();
  if (gTheNavigator == this) gTheNavigator = nullptr;
  if (gNavigator == this) gNavigator = nullptr;
  CForm::Dispose();
}

// The panes that show them went with the window.
CNavigator6::~CNavigator6() {
  delete page;
  delete panels;
}
