// The GTK backend's sounds: a sound file of the program is handed to libcanberra and the
// call returns at once; with no audio device (as under Xvfb) the bell rings instead, and
// the program goes on answering.
#include <cstdlib>
#include <memory>

#include "gui/platform/window_support.h"
#include "platform/cursor.h"
#include "platform/gtk/soundplayer.h"
#include "platform/sounds.h"

namespace {

using namespace platform;

class Sounds : public qs_gui::GtkTest {
 protected:
  static void SetUpTestSuite() {
    // canberra reads its driver when the backend makes its context, at the first sound:
    // a driver that does not exist is a machine without an audio device, wherever this runs.
    setenv("CANBERRA_DRIVER", "quillstack-no-such-driver", 1);
    qs_gui::GtkTest::SetUpTestSuite();
  }
  void SetUp() override {
    window_ = std::make_unique<NativeWindow>(NRect{100, 100, 200, 150}, kTitledWindow | kClosableWindow);
    window_->client = &client_;
    ASSERT_TRUE(gw::ShowAndWait(*window_));
  }
  gw::RecordingWindow client_;
  std::unique_ptr<NativeWindow> window_;
};

TEST_F(Sounds, WithoutAnAudioDeviceTheBellRingsAndTheProgramGoesOn) {
  std::string login = SoundFilePath("login.wav");
  ASSERT_FALSE(login.empty()) << "the build stages the sounds beside the tests";
  EXPECT_FALSE(gtk::PlaySoundFile(login)) << "no device: the caller must ring the bell";
  EXPECT_FALSE(gtk::PlaySoundFile(login)) << "and again at the next sound";

  // The real road: sounds by name, a missing one and repeated ones, back to back.
  for (const char* name : {"login.wav", "motd.wav", "none.wav", "login.wav", "motd.wav"})
    CurrentCursorBackend().PlaySound(name);

  // The main loop still runs: a key put on the queue reaches the window.
  gw::PutKey(*window_, 38, GDK_KEY_a, 0);
  ASSERT_TRUE(gw::PumpUntil([&] { return client_.keys.size() == 1; }));
  EXPECT_EQ(client_.keys[0].characters, "a");
}

}  // namespace
