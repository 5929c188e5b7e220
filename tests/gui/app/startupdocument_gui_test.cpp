// The document the settings name for the next start: the program started without a document
// opens it, and the setting is cleared at once, so that the start after opens none.
#include <gtest/gtest.h>

#include <string>

#include "gui/app/running_instance.h"

namespace {

using namespace qs_program;

TEST_F(RunningInstance, TheDocumentChosenForTheNextStartOpensOnceAndIsForgotten) {
  document_ = home_ + "/Events.quillstack";
  ASSERT_EQ(Run({"--no-gui", "--new", document_, "--close"}), 0);
  g_mkdir_with_parents((home_ + "/config/quillstack").c_str(), 0700);
  const std::string settings = "[Preferences]\nsuppressBlobPrefs=true\nbackupAuto=false\nbackupPeriodicity=7\n"
                               "lastURL=" + document_ + "\n";
  ASSERT_TRUE(g_file_set_contents(PreferencesFile().c_str(), settings.c_str(), -1, nullptr));

  instance_ = Start();
  EXPECT_TRUE(SpinUntil([&] { return Opened() == 1; }, kLoadedSeconds)) << LogText();
  EXPECT_FALSE(MainWindow(true).empty()) << WindowNames();
  // Forgotten as soon as it was taken, not only at the quit.
  EXPECT_FALSE(Contains(PreferencesFile(), "lastURL=" + document_));
  EXPECT_EQ(Run({"--quit"}), 0);
  EXPECT_EQ(instance_->Wait(), 0);

  instance_ = Start();
  EXPECT_FALSE(MainWindow(false).empty()) << WindowNames();
  qs_gui::SpinFor(1.0);
  EXPECT_EQ(Opened(), 0) << LogText();
  EXPECT_EQ(Run({"--quit"}), 0);
  EXPECT_EQ(instance_->Wait(), 0);
}

}  // namespace
