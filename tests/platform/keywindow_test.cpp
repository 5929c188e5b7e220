// The key and main windows as the toolkit reports the focus: a client hears it became main
// exactly once per change, also when the program made its window key first, and each
// resign follows a become; windows without a title bar are never key nor main.
#include <gtest/gtest.h>

#include "platform/nativeview.h"

namespace {

using platform::NativeWindow;

struct MainCounts : platform::WindowClient {
  void DidBecomeMain() override { ++became; }
  void DidResignMain() override { ++resigned; }
  int became = 0;
  int resigned = 0;
};

TEST(KeyWindow, AWindowMadeKeyInCodeBecomesMainWhenTheFocusComes) {
  MainCounts a, b, t;  // outlive their windows, which tell them when they go
  NativeWindow first({100, 100, 200, 120}, platform::kTitledWindow);
  NativeWindow second({400, 100, 200, 120}, platform::kTitledWindow);
  NativeWindow tip({100, 300, 120, 20}, 0);
  first.client = &a;
  second.client = &b;
  tip.client = &t;

  first.MakeKeyAndOrderFront();
  EXPECT_EQ(a.became, 0) << "ordering in code tells no client";
  NativeWindow::SetKeyFromToolkit(&first);
  NativeWindow::SetKeyFromToolkit(&first);  // the toolkit repeats itself
  EXPECT_EQ(a.became, 1);

  // The program brings the second forward; the first loses the focus before the second
  // has it: the second stays key and the first resigns.
  second.MakeKeyAndOrderFront();
  NativeWindow::FocusLeftFromToolkit(&first);
  EXPECT_EQ(NativeWindow::KeyWindow(), &second);
  EXPECT_EQ(a.resigned, 1);
  NativeWindow::SetKeyFromToolkit(&second);
  EXPECT_EQ(b.became, 1);
  EXPECT_EQ(a.resigned, 1);

  // A tip shown in front takes neither the keyboard nor main.
  tip.MakeKeyAndOrderFront();
  EXPECT_TRUE(tip.IsVisible());
  EXPECT_EQ(NativeWindow::KeyWindow(), &second);
  NativeWindow::SetKeyFromToolkit(&tip);
  EXPECT_EQ(t.became, 0);
  EXPECT_EQ(b.resigned, 1);

  NativeWindow::SetKeyFromToolkit(nullptr);
  EXPECT_EQ(a.became - a.resigned, 0);
  EXPECT_EQ(b.became - b.resigned, 0);
}

}  // namespace
