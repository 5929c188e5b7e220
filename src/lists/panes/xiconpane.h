// The icon button of windows: a pane showing one of the application's icon images, on a
// bevelled button or bare, optionally with its name, enabled or dimmed, with a selected
// state of two or three steps, pressed while the mouse is down on it, and reporting clicks
// to its supervisor as item hits. Forms make one for every icon item of their templates;
// toolbars make their tools from it.
#pragma once

#include <cstdint>

#include "framework/forms/formicon.h"
#include "framework/views/view.h"
#include "platform/mactypes.h"

struct tTemplate;
typedef struct _cairo_surface cairo_surface_t;

class CXIconPane : public CPane, public MFormIcon {
 public:
  // A large icon is "ICON<id>", a small one "SICN<id + 10000>".
  void IXIconPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                  int32_t left, int32_t top, uint8_t hSizing, uint8_t vSizing, int16_t iconID,
                  bool large, uint8_t selectable, ConstStringPtr name);
  // From a form's icon item: a negative id is the small icon of the opposite id. Takes
  // clicks only with item flag 16; shown only with flag 32.
  void IXIconTmpl(CView* enclosure, CBureaucrat* supervisor, const tTemplate& item,
                  int16_t itemNumber, int16_t iconID);

  // Loads and redraws only when the id differs.
  void ChangeIcon(int16_t iconID, bool small);
  virtual void SetSelect(int16_t state);
  virtual void SetEnable(bool on);
  int16_t GetSelect() const { return selected; }
  void SetSelectable(int16_t mode) { selectable = uint8_t(mode); }
  void SetExternalTracking(bool external, bool highlight, int16_t value);
  // The mouse held down on the icon: whether it was released over it (see the .cpp).
  bool Track();
  // What a click released over the icon does: the selected state and the item hit.
  void ClickReleased(bool doubleClick);
  // As a key or the form presses it: shown pressed a moment, then released over it.
  void PressFromForm();
  void DrawXIcon(int16_t state, bool dim, bool unused);
  bool HasImage() const { return image != nullptr; }
  // The rectangle the icon image takes in the frame as last drawn.
  const LongRect& IconRect() const { return iconRect; }
  bool WindowIsActive();

  // MFormIcon: the form sets the state whatever the icon's own mode.
  int16_t IconState() override { return selected; }
  void SetIconState(int16_t state) override;

  // CPane
  void Dispose() override;
  void Activate() override;
  void Deactivate() override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void AdjustCursor(const LongPoint& point) override;
  void Draw(const LongRect& area) override;

  Str31 name{};  // at most 19 characters
  int16_t itemNumber = 0;
  int16_t iconID = 0;
  uint8_t smallIcon = 0;
  uint8_t selectable = 0;  // 0 not, 1 two states, 2 three states
  int16_t selected = 0;
  uint8_t externalTracking = 0;
  int16_t externalValue = 0;
  uint8_t highlightTracking = 1;
  uint8_t toggling = 0;
  uint8_t bevel = 0;
  uint8_t nameBelow = 0;
  uint8_t pressed = 0;
  LongRect iconFrame{};  // used when not empty
  uint8_t naturalSize = 0;
  uint8_t eraseFirst = 0;
  uint8_t frameIcon = 0;
  uint32_t lastClick = 0;
  int32_t command = 0;

 protected:
  // The icon's frame: the pane's, or the fixed icon rectangle centred in it.
  LongRect IconFrame() const;
  void DrawName(const LongRect& frame);
  // The name as drawn; the menu tool adds to it.
  virtual std::string DrawnName() const;
  void LoadImage();
  void RedrawNow();

  cairo_surface_t* image = nullptr;  // owned
  LongRect iconRect{};
};

// A small bevelled button behind panes that look like buttons; pushed darkens it.
void DrawStdBevelledButton(CPane* pane, LongRect* frame, bool pushed, bool selected);

// Forms make icon items as CXIconPane, and a key or script pressing one presses it.
void InstallIconPaneHooks();
