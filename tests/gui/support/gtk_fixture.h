// Gui tests bring the GTK backend up once per program; a test without a display fails.
#pragma once

#include <gtest/gtest.h>

#include "platform/gtk/gtkbackend.h"

namespace qs_gui {

class GtkTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
};

}  // namespace qs_gui
