/*
 * Checks that the GTK backend reports itself installed under the shared fixture.
 */
#include "gui/support/gtk_fixture.h"

namespace {

using BackendStartup = qs_gui::GtkTest;

TEST_F(BackendStartup, InstallsOnTheXDisplay) {
  EXPECT_TRUE(platform::gtk::IsInstalled());
}

}  // namespace
