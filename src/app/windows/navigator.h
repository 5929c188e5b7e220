// The navigator: the main window of an open document, a sidebar tree of the panels of the
// Navigator plug-in folders over its status strip, and the page of the panel chosen. A
// panel is a custom report or form document; its icon is the PNG of its name beside it and
// its background the folder's "background.jpg". The last panel shown and the collapsed
// state of the first five folders are kept in the document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/files/filespec.h"
#include "framework/forms/form.h"

class CFeedPane;
class CHierList;
class CHierNavListPane;
class CPreviewPane;
class CSidebarStatus;
struct CPreviewRec;
enum tNodeKind : int16_t;

// Renders a panel into the page record's spool; filled by the report and form subsystems.
// Without them a panel shows its blank paper and background.
struct NavigatorHooks {
  // A custom report run into a spool file of the page (output mode 14), true when rendered.
  bool (*renderReport)(const CFileSpec& panel, CPreviewRec& page) = nullptr;
  // A form document printed into the page's spool with no records.
  bool (*renderForm)(const CFileSpec& panel, CPreviewRec& page) = nullptr;
};
extern NavigatorHooks gNavigatorHooks;
// While set, a plain refresh of the panel already shown does not rebuild it.
extern bool gSuppressLiveResize;

class CNavigator6 : public CForm {
 public:
  static constexpr int16_t kForm = 22365;
  static constexpr int16_t kPageItem = 1, kTreeItem = 2, kStripItem = 3, kDividerItem = 4;
  static constexpr int32_t kShowSelectedCommand = 90100;
  // The document flags' bits of the first five folders: a set bit means collapsed.
  static constexpr int32_t kFirstFolderBit = 256, kLastFolderBit = 4096;

  ~CNavigator6() override;
  bool INavigator6();
  void Dispose() override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void DoCommand(int32_t command) override;
  void Dawdle(int32_t& sleep) override;
  void TweakFormTemplate(tForm* header) override;
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;
  CPane* InstallListPane(const tTemplate& entry, int16_t item, CView* enclosure) override;
  int16_t ReceiveDrag(void* pasteboard) override;
  void GetHelpKeywords(StringPtr out) override;
  // The page view's tip, from the bundle's string list 7390.
  void LoadHelpString(StringPtr help, int16_t item, int16_t part) override;

  // Null: the selected panel; empty: the same, rebuilt; a name (may end in "@"): that panel.
  void ChangePanel(const unsigned char* name);
  void ChangePanel(const std::string& name);
  // The page is rebuilt later on the main queue.
  void RefreshCurrentPanel();
  void SetNavWindowTitle(ConstStringPtr title);
  void SetNavWindowProxy();
  void GetPageRects(LongRect* page, LongRect* paper);
  int16_t GetNumPages();
  bool AllowDrilldown() { return true; }

  // The panel tree from the Navigator folders.
  void FillPanelList();
  // The panel file of a node: its path under one of the folders walked, tried bare and
  // with the panel extensions; names nothing when none exists.
  CFileSpec FindPanelFile(int32_t node);

  CHierList* panels = nullptr;       // owned
  CHierNavListPane* tree = nullptr;
  CPreviewPane* pageView = nullptr;
  CPreviewRec* page = nullptr;       // owned
  CSidebarStatus* strip = nullptr;
  CFeedPane* news = nullptr;         // inside the tree pane
  std::string panelShown;
  bool refreshPending = false;
  std::string backgroundLoaded;      // path of the picture on the page
  std::vector<std::string> roots;    // the folders walked, in order

 private:
  static uint8_t AddPanelNode(void* context, CFileSpec* item, int16_t depth, tNodeKind kind);
  void WalkFolder(const CFileSpec& folder);
  void ApplyBackground(const CFileSpec& panel, bool form);
  void SaveFolderStates();
  int32_t folderBit_ = kFirstFolderBit;
  uint64_t serial_ = 0;  // tells queued refreshes this navigator from a later one
};

// The open navigator, or null.
CNavigator6* Navigator();

// The shell's hooks: the navigator after a document opens (an open one shows its selected
// panel again), the navigator remade, and the welcome window while no document is open.
void MakeNavigatorWindow();
void RestartNavigator();
void WelcomePage();
void InstallNavigatorHooks();
