// The application and desktop a crash child needs to open windows without a display, with
// the form item makers installed; the form templates are the caller's to choose first.
#pragma once

#include "framework/core/application.h"
#include "framework/forms/formmakers.h"
#include "framework/views/desktop.h"

namespace qs_test {

inline void StartHeadlessApplication() {
  auto* app = new CApplication;
  app->IApplication();
  gApplication = app;
  auto* desktop = new CDesktop;
  desktop->IDesktop(app);
  gDesktop = desktop;
  InstallFormItemMakers();
}

}  // namespace qs_test
