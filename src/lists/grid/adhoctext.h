// CAdHocText, the in-cell editor a grid lays over its active cell: an edit field made and
// thrown away per cell that disposes of itself from an urgent chore once it has exited,
// can show a small side button (a coloured arrow that opens the record named in the cell,
// or the split-line icon), offers the cell's properties in its contextual menu, and keeps
// the grid's focus border while the grid moves between cells.
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/chore.h"
#include "framework/forms/xedittext.h"
#include "platform/cursor.h"

class CAdHocText;
class CContextMenu;
class CXOButton;

// Mode bits of the editor: a side button, and that button being the split-line icon.
enum : uint32_t { kEditSideButton = 0x2000, kEditSplitButton = 0x100000 };
// The side button's command: open the record named in the cell (or split the line).
constexpr int32_t kOpenCellRecordCommand = 3052;
constexpr int16_t kArrowColours = 8;
// The images the side button shows, by arrow colour.
extern const char* const kArrowImages[kArrowColours];
extern const char* const kSplitIconImage;
extern const char* const kSplitButtonTip;

// Disposes of an editor that has exited, once autoreleasing is no longer deferred.
class CAdHocDisposeChore : public CChore {
 public:
  explicit CAdHocDisposeChore(CAdHocText* editor) : editor(editor) {}
  void Perform(int32_t& sleep) override;
  bool SafeToDoNow() override;
  bool MenuSafe() override { return true; }
  CAdHocText* editor;  // null once forgotten
};

class CAdHocText : public CXEditText {
 public:
  void Dispose() override;
  void Notify(const char* message) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void UpdateMenus() override;
  bool BecomeGopher() override;
  void Activate() override;
  void Deactivate() override;
  void DoClick(const LongPoint&, CMachineEvent*) override {}
  void DoContextualMenu(const LongPoint& point, CMachineEvent* event) override;
  void AddContextualCommands(CContextMenu* menu) override;
  void AdjustCursor(const LongPoint& point) override;
  void Prepare() override;
  void ChangeSize(const LongRect& delta, bool redraw) override;
  void Draw(const LongRect& area) override;
  int16_t GetFrameThickness() override { return 0; }
  void Reformat() override;
  void IXEditText(CView* enclosure, CBureaucrat* supervisor, const tTemplate& entry,
                  int16_t item);
  // Answers the former state.
  bool Protect(bool on) override;
  // The side button follows the mode's kEditSideButton bit, in place of the field's own
  // drill-down arrow.
  void SetMode(uint32_t mode);
  bool Exit() override;
  void ProcessContextualMenuCommand(int32_t command);

  void SetArrowColour(int16_t index);
  bool HasSideButton() const { return sideButton != nullptr; }
  // The image the side button shows; empty without one.
  std::string SideButtonImage() const;
  std::string SideButtonTip() const;

  uint8_t cellEditor = 0;
  RGBColor background{0xFFFF, 0xFFFF, 0xFFFF};
  int16_t arrowColour = 0;
  CAdHocDisposeChore* disposeChore = nullptr;
  uint8_t protectedFlag = 0;
  CXOButton* sideButton = nullptr;

 private:
  void MakeSideButton();
  void ReleaseSideButton();
};
