// A modal window up: the other windows take no presses, keys or wheels (their clients never
// see them), while the modal window and the popups that belong to it do; releases still
// reach every window, and once the modal window goes all take input again.
#include <gtest/gtest.h>

#include <vector>

#include "platform/events.h"
#include "platform/nativeview.h"

namespace {

using platform::NativeWindow;

struct Seen : platform::WindowClient {
  void SendEvent(const platform::InputEventRef& event, const Dispatch&) override { types.push_back(event->type); }
  std::vector<uint8_t> types;
};

platform::InputEventRef EventOf(uint8_t type) {
  auto event = std::make_shared<platform::InputEvent>();
  event->type = type;
  return event;
}

TEST(ModalWindow, OnlyItAndItsPopupsTakeInputWhileItIsUp) {
  Seen behind, modal, popup, other;
  NativeWindow list({100, 100, 400, 300}, platform::kTitledWindow);
  NativeWindow dialog({150, 150, 300, 200}, platform::kTitledWindow | platform::kDialogWindow);
  NativeWindow completion({160, 200, 200, 80}, platform::kPopupWindow);
  NativeWindow listPopup({110, 200, 200, 80}, platform::kPopupWindow);
  list.client = &behind;
  dialog.client = &modal;
  completion.client = &popup;
  listPopup.client = &other;
  completion.parentWindow = &dialog;
  listPopup.parentWindow = &list;
  list.MakeKeyAndOrderFront();
  listPopup.OrderFront();
  dialog.modal = true;
  dialog.MakeKeyAndOrderFront();
  completion.OrderFront();
  EXPECT_EQ(NativeWindow::ModalWindow(), &dialog);

  const std::vector<uint8_t> input = {platform::kLeftMouseDown, platform::kRightMouseDown, platform::kKeyDown,
                                      platform::kKeyUp, platform::kScrollWheel};
  for (NativeWindow* window : {&list, &dialog, &completion, &listPopup}) {
    for (uint8_t type : input) window->SendEvent(EventOf(type));
    window->SendEvent(EventOf(platform::kLeftMouseUp));
  }
  std::vector<uint8_t> all = input;
  all.push_back(platform::kLeftMouseUp);
  EXPECT_EQ(modal.types, all);
  EXPECT_EQ(popup.types, all);
  EXPECT_EQ(behind.types, std::vector<uint8_t>{platform::kLeftMouseUp});
  EXPECT_EQ(other.types, std::vector<uint8_t>{platform::kLeftMouseUp}) << "a popup of the window behind";

  // Gone from the screen, the dialog holds nothing up.
  dialog.OrderOut();
  EXPECT_EQ(NativeWindow::ModalWindow(), nullptr);
  list.SendEvent(EventOf(platform::kKeyDown));
  EXPECT_EQ(behind.types.back(), platform::kKeyDown);
}

}  // namespace
