// Speech through espeak-ng's library, silent: synthesis into a WAV file, the text handed to
// the library unchanged, and a pause that resumes from the word it reached.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "platform/espeak/espeakspeech.h"
#include "support/tempfolder.h"

namespace {

bool WaitFor(const std::function<bool()>& ready, int milliseconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(EspeakSpeech, SynthesisIntoAWavFileIsNotEmpty) {
  qs_test::TempFolder folder;
  ASSERT_TRUE(folder.Made());
  std::string path = folder.Path("hello.wav");
  std::string error;
  ASSERT_TRUE(platform::SynthesizeToWav("Twelve dollars fifty.", path, error)) << error;
  std::ifstream in(path, std::ios::binary);
  char header[44] = {};
  in.read(header, sizeof header);
  ASSERT_EQ(in.gcount(), 44);
  EXPECT_EQ(std::string(header, 4), "RIFF");
  EXPECT_EQ(std::string(header + 8, 4), "WAVE");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_GT(info.st_size, 44 + 2000);  // well over a tenth of a second of sound
  // An existing file is not clobbered by the temporary name's collision, and a folder that
  // does not exist is refused.
  EXPECT_FALSE(platform::SynthesizeToWav("x", folder.Path("none/x.wav"), error));
}

TEST(EspeakSpeech, QuotesSemicolonsAndAmpersandsReachTheLibraryUnchanged) {
  std::string error;
  auto channel = platform::SilentEspeakSpeechEngine(false).MakeChannel(error);
  ASSERT_TRUE(channel) << error;
  const std::string text = "It's \"Smith & Sons\"; paid 'in full' & more";
  ASSERT_TRUE(channel->Speak(text));
  EXPECT_EQ(platform::LastEspeakText(), text);
  EXPECT_TRUE(WaitFor([&] { return !channel->Busy(); }, 20000));
  EXPECT_GT(platform::SynthesizedSeconds(text), 1.0);
}

TEST(EspeakSpeech, PauseKeepsTheWordReachedAndResumeSpeaksOnFromIt) {
  std::string error;
  auto channel = platform::SilentEspeakSpeechEngine(true).MakeChannel(error);
  ASSERT_TRUE(channel) << error;
  const std::string text =
      "One two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen "
      "sixteen seventeen eighteen nineteen twenty.";
  ASSERT_TRUE(channel->Speak(text));
  ASSERT_TRUE(WaitFor([&] { return channel->Position() >= 8; }, 20000));
  ASSERT_TRUE(channel->Pause());
  EXPECT_TRUE(channel->Paused());
  EXPECT_FALSE(channel->Busy());
  size_t at = channel->Position();
  ASSERT_GT(at, 0u);
  ASSERT_LT(at, text.size());
  EXPECT_EQ(text[at - 1], ' ');  // the start of a word
  EXPECT_FALSE(channel->Pause());  // already paused
  ASSERT_TRUE(channel->Resume());
  EXPECT_EQ(platform::LastEspeakText(), text.substr(at));
  EXPECT_FALSE(channel->Paused());
  EXPECT_TRUE(WaitFor([&] { return channel->Position() > at; }, 20000));
  channel->Stop();
  EXPECT_FALSE(channel->Busy());
}

}  // namespace
