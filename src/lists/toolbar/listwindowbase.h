// What the tabbed list window takes from the list window of a table: its toolbar and list
// id, the filter and tab questions it answers, and the making of its toolbar once the bar is
// in place. The list window of a table (CFileList) answers all of it; this base stands for
// it so that the tabbed window can be built and tested on its own.
#pragma once

#include <cstdint>

#include "framework/forms/form.h"
#include "lists/listwindows.h"

class CSelection;
class CToolbar;

class CFileListBase : public CForm, public ListWindow {
 public:
  static constexpr int16_t kListItem = 1;

  virtual int16_t GetFilterTab() { return 0; }
  virtual bool HaveTabs() { return false; }
  virtual void SelectMatchingRecords(int32_t /*command*/, CSelection* /*other*/) {}
  virtual void FindMatchingRecords(int32_t /*command*/, CSelection* /*other*/) {}
  virtual void NotifyToolbarLoaded();
  // The list pane's line height, of which the toolbar's height is made, and the width of
  // its stretch column, which a dragged divider may take from it.
  virtual int16_t ListLineHeight() { return 16; }
  virtual int16_t StretchColumnWidth() { return 0; }

  // ListWindow
  CForm* Form() override { return this; }

  // CForm: the search bar's items (4000 on) are the window's own, outside the template's.
  void DoCommand(int32_t command) override;

  CToolbar* bar = nullptr;
  int16_t listId = 0;
  uint8_t commonTools = 0;
  uint8_t filters = 0;

 protected:
  // The made toolbar becomes the window's: the status text (always, or with filters only),
  // the layout of the list id with the common tools and the filter pop-up.
  virtual void AttachToolbar(bool statusAlways);
};
