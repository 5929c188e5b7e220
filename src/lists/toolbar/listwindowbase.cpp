// The list window's toolbar as the tabbed window inherits it.
#include "lists/toolbar/listwindowbase.h"

#include "lists/panes/menutoolicon.h"

#include "lists/reclist.h"
#include "lists/toolbar/toolbar.h"

void CFileListBase::NotifyToolbarLoaded() {
  if (bar) bar->pendingLayout = 0;
}

void CFileListBase::AttachToolbar(bool statusAlways) {
  if (!bar) return;
  bar->excludedFromSpace = 1;
  bar->compact = 1;
  bar->spacing = 51;
  bar->AddSearch(120);
  if (statusAlways || filters) bar->AddStatusText();
  bar->separator = 1;
  bar->loaded = [this] { NotifyToolbarLoaded(); };
  bar->LoadToolbar(listId, commonTools != 0, filters != 0);
  bar->Refresh();
}

namespace {
// The filter pop-up's choice comes as a notice of this item.
constexpr int16_t kFilterPopupItem = int16_t(CMenuToolIcon::kFilterChoice & 0xFFFF);
}  // namespace

void CFileListBase::DoCommand(int32_t command) {
  if (command > 0 && (command & kItemMessage)) {
    const int16_t item = int16_t(command & 0xFFFF);
    if ((item >= kSearchBarItem && item < kSearchBarItem + 3) || item == kFilterPopupItem) {
      if (!(command & (kItemLeaving | kItemEntering))) ItemHit(item);
      return;
    }
  }
  CForm::DoCommand(command);
}
