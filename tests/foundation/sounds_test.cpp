// The numbered sounds reach their files in the program's data folder, as staged by the
// build beside the executables.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "foundation/core/alerts.h"
#include "foundation/core/waitcursor.h"
#include "platform/cursor.h"
#include "platform/files.h"
#include "platform/sounds.h"

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Sounds, TheProgramsOwnSoundsAreFoundWhereStaged) {
  platform::HeadlessCursors& ui = platform::HeadlessCursors::Instance();
  ui.Reset();
  gNoGUI = false;
  for (int16_t number = 128; number <= 135; ++number) PlayResource(number);
  int found = 0;
  for (const std::string& name : ui.SoundsPlayed()) {
    std::string path = platform::SoundFilePath(name);
    if (path.empty()) continue;  // a sound the program does not ship rings the bell
    ++found;
    std::string staged = std::string(QS_STAGED_SOUNDS) + "/" + name;
    std::string resolvedStaged;
    ASSERT_EQ(platform::ResolvePath(staged, resolvedStaged), noErr) << staged;
    EXPECT_EQ(path, resolvedStaged);
    EXPECT_EQ(Contents(path), Contents(std::string(QS_SOURCE_SOUNDS) + "/" + name)) << name;
    EXPECT_EQ(Contents(path).substr(0, 4), "RIFF") << name;
  }
  // Sounds 128 and 129 (a reconciliation line ticked and unticked), 130 (reminders due) and
  // 131 (a good login) are the program's own.
  EXPECT_EQ(found, 4);
  for (const char* name : {"tick.wav", "untick.wav", "motd.wav", "login.wav"})
    EXPECT_FALSE(platform::SoundFilePath(name).empty()) << name;
  ui.Reset();
}

TEST(Sounds, ANameOutsideTheSoundsFolderIsNotResolved) {
  for (const char* name : {"", "none.wav", "../sounds/login.wav", "/etc/passwd", ".", "..",
                           "sounds/login.wav"})
    EXPECT_EQ(platform::SoundFilePath(name), "") << name;
}

}  // namespace
