// The welcome window while no document is open: the maker's message of the day, the
// program's version, the recently used documents and five large buttons (tutorial, sample
// document, manual, new document, open a document), each with a letter key. The buttons
// are mouse-over panes that light up under the mouse and send their item when clicked.
// While the program cannot set up a new document with the user, the New button stays dim
// and its caption says how else to make one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/forms/form.h"
#include "framework/views/view.h"

class CHierList;
class CHierListPane;

class CMouseoverPane : public CPane {
 public:
  void IMouseoverPane(CView* enclosure, CBureaucrat* supervisor, const tTemplate& entry,
                      int16_t itemNumber, const char* iconName);
  void Deactivate() override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void AdjustCursor(const LongPoint& point) override;
  void Draw(const LongRect& area) override;
  void MouseOver(const LongRect& hot) override;
  void UnMouseOver() override;

  int16_t item = 0;
  bool highlighted = false;
  std::string icon;  // of the desktop's icon theme
};

class CWelcome : public CForm {
 public:
  static constexpr int16_t kForm = 22366;
  static constexpr int16_t kMotdItem = 3, kRecentItem = 5, kShowRecentItem = 9, kOpenItem = 10,
                           kVersionItem = 14, kNewTitleItem = 21, kNewTextItem = 22,
                           kTutorialItem = 27, kSampleItem = 28,
                           kManualItem = 29, kNewItem = 30, kOpenDocumentItem = 31,
                           kSpareButtonItem = 32;
  static constexpr int16_t kShift = 54;

  ~CWelcome() override;
  void Dispose() override;
  // The user closed it with no document open: the menu-bar window keeps the menus.
  bool CloseWind(CWindow* window) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void DoCommand(int32_t command) override;
  void Dawdle(int32_t&) override {}
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;
  CPane* InstallListPane(const tTemplate& entry, int16_t item, CView* enclosure) override;
  int16_t ReceiveDrag(void* pasteboard) override;
  void GetHelpKeywords(StringPtr out) override;

  // Lights the button of the item, then after 100 ms handles it as clicked.
  void PressButton(int16_t item);
  void FillRecents();

  CHierList* recents = nullptr;  // owned
  std::vector<std::string> recentPaths;  // one per row
  CHierListPane* recentList = nullptr;
  bool recentsFilled = false;

 private:
  uint64_t serial_ = 0;
  bool handedOver_ = false;  // a recent document was queued for opening
};

// The open welcome window, or null.
CWelcome* Welcome();
