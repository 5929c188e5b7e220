// A window of the view tree with its desktop and director, for the benchmarks that draw or
// resize panes without a window system.
#pragma once

#include "framework/core/director.h"
#include "framework/views/desktop.h"
#include "framework/views/window.h"
#include "platform/nativeview.h"

struct BenchWindowScene {
  BenchWindowScene(int width, int height) {
    desktop = new CDesktop;
    desktop->IDesktop(nullptr);
    director = new CDirector;
    director->IDirector(nullptr);
    window = new CWindow;
    window->IWindow(1, false, desktop, director);
    window->AttachNativeWindow(
        new platform::NativeWindow({0, 0, double(width), double(height)}, platform::kTitledWindow));
    director->window = window;
  }
  ~BenchWindowScene() {
    director->Dispose();
    desktop->Dispose();
  }
  BenchWindowScene(const BenchWindowScene&) = delete;
  BenchWindowScene& operator=(const BenchWindowScene&) = delete;
  CDesktop* desktop;
  CDirector* director;
  CWindow* window;
};
