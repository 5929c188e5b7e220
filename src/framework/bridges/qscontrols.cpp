// The control bridges. As in the view bridge, a click may dispose of the pane and its
// bridge: handlers stop once they have handed the event on.
#include "framework/bridges/qscontrols.h"

#include "framework/views/control.h"
#include "framework/core/machineevent.h"
#include "framework/bridges/qsview.h"
#include "framework/views/view.h"

// ---- common ----

QSControlBridge::QSControlBridge(CPane* owner)
    : pane(owner), alive_(std::make_shared<bool>(true)) {}

// alive_ is shared, so a holder of a copy can still read the flag after the bridge is gone.
QSControlBridge::~QSControlBridge() {
  *alive_ = false;
}

void QSControlBridge::DrawRect(cairo_t* context, const platform::NRect& dirty) {
  bridge::RedrawEnclosure(pane, context, dirty);
}

bool QSControlBridge::PassesClicksThrough() {
  return bridge::PassesClicksThrough(pane);
}

std::string QSControlBridge::ToolTip(int32_t userData, platform::NPoint) {
  return bridge::ToolTip(pane, userData);
}

// ---- scroll views ----

QSScrollView::QSScrollView(CPane* owner, platform::NativeScrollView* scrollView)
    : QSControlBridge(owner), view(scrollView) {}

// The observers capture this, so they must be removed before the object goes.
QSScrollView::~QSScrollView() {
  StopSynchronizing();
}

// clip refers to horizontalClip_ or verticalClip_, so the assignment sets that member. A null
// partner leaves it null, and that axis is not followed.
void QSScrollView::Observe(platform::NativeClipView*& clip, platform::NativeScrollView* partner) {
  clip = partner ? partner->ContentView() : nullptr;
  if (!clip) return;
  // A copy of the pointer for the second callback, since the member behind clip may change later.
  // That callback checks both members, as one scroll view may serve both axes.
  platform::NativeClipView* observed = clip;
  observed->AddBoundsObserver(
      this, [this](platform::NativeClipView& moved) { SynchronizedViewContentBoundsDidChange(moved); },
      [this, observed] {
        if (horizontalClip_ == observed) horizontalClip_ = nullptr;
        if (verticalClip_ == observed) verticalClip_ = nullptr;
      });
}

void QSScrollView::SetSynchronizedScrollViewHorizVert(platform::NativeScrollView* horizontal,
                                                      platform::NativeScrollView* vertical) {
  // Must come first: Observe overwrites the pointers through which the old observers are removed.
  StopSynchronizing();
  Observe(horizontalClip_, horizontal);
  Observe(verticalClip_, vertical);
}

void QSScrollView::StopSynchronizing() {
  if (horizontalClip_) horizontalClip_->RemoveBoundsObserver(this);
  if (verticalClip_) verticalClip_->RemoveBoundsObserver(this);
  horizontalClip_ = verticalClip_ = nullptr;
}

void QSScrollView::SynchronizedViewContentBoundsDidChange(platform::NativeClipView& moved) {
  if (!view) return;
  platform::NativeClipView* own = view->ContentView();
  platform::NPoint now = own->BoundsOrigin();
  platform::NPoint target = now;
  // Only the axis of the clip that moved is taken over. With this view at (10, 40) and the
  // horizontal partner moved to (25, 0), the target is (25, 40).
  if (&moved == horizontalClip_) target.x = moved.BoundsOrigin().x;
  if (&moved == verticalClip_) target.y = moved.BoundsOrigin().y;
  // Also ends the exchange when two views follow each other: the second notification finds the
  // positions equal and scrolls no further.
  if (target.x == now.x && target.y == now.y) return;
  own->ScrollToPoint(target);
  view->ReflectScrolledClipView();
}

// ---- tab views ----

void QSTabView::ControlChanged(platform::NativeControl&) {
  // The cast gives null for a null pane or one that is not a control, and the change is then
  // ignored.
  if (auto* control = dynamic_cast<CControl*>(pane)) control->DoGoodClick(1);
}

int16_t QSTabView::PerformDrop(platform::Pasteboard& pasteboard) {
  return bridge::DropOnWindow(pane, pasteboard);
}

// ---- pop-up buttons ----

bool QSPopUpButton::MouseDown(const platform::InputEventRef& event, platform::NPoint where) {
  if (event->modifierFlags & platform::kControlKeyFlag) return RightMouseDown(event, where);
  return false;
}

bool QSPopUpButton::RightMouseDown(const platform::InputEventRef& event, platform::NPoint where) {
  if (!pane) return false;
  // The pane and this bridge may be gone after this call, so the return uses a constant and no
  // member.
  bridge::ContextualClick(pane, event, where, alive_);
  return true;
}

bool QSPopUpButton::KeyDown(const platform::InputEventRef& event) {
  if (!pane) return false;
  CMachineEvent machineEvent;
  machineEvent.SetMacEvent(event);
  // Tab is recognised by its key code, so it arrives as kTabChar whatever character the event
  // carries, with Shift held for instance.
  int key = event->keyCode == platform::kTabKeyCode ? kTabChar : bridge::KeyCharacter(*event);
  pane->DoKeyDown(key, &machineEvent);
  return true;
}

bool QSPopUpButton::AcceptsFirstResponder() {
  return pane && pane->wantsFocus;
}

bool QSPopUpButton::WillOpenPopUp(platform::NativeControl&) {
  // A pane that does not want focus or is not active lets the menu open without a focus change.
  // Otherwise the answer is whether the pane could become the gopher.
  if (!pane || !pane->wantsFocus || !pane->IsActive()) return true;
  return pane->BecomeGopher();
}
