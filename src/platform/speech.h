// Speech: a text read aloud on a channel that can be paused at a word and resumed from it.
// The default engine is headless and records what it is asked to say, for tests; the
// program installs the espeak-ng engine (platform/espeak) at start. Texts are UTF-8 and
// reach the engine exactly as given: nothing here passes through a shell.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class SpeechChannel {
 public:
  virtual ~SpeechChannel() = default;
  // Starts speaking the text in the background; false when the engine refused it.
  virtual bool Speak(const std::string& text) = 0;
  virtual void Stop() = 0;
  // Stops at the last word reached and keeps the place; false when nothing is spoken.
  virtual bool Pause() = 0;
  // Speaks on from the paused word; false when not paused.
  virtual bool Resume() = 0;
  virtual bool Busy() = 0;    // producing sound (or about to)
  virtual bool Paused() = 0;
  // The byte offset in the text of the word last reached.
  virtual size_t Position() = 0;
};

class SpeechEngine {
 public:
  virtual ~SpeechEngine() = default;
  // A channel with the default voice; null, with the reason, when none can be made.
  virtual std::unique_ptr<SpeechChannel> MakeChannel(std::string& error) = 0;
};

// The engine in use; never null. Setting null restores the recording engine.
SpeechEngine& CurrentSpeechEngine();
void SetSpeechEngine(SpeechEngine* engine);

// The headless engine: each channel records the texts it was given and stays busy until
// the test says it has finished.
class RecordingSpeechEngine : public SpeechEngine {
 public:
  static RecordingSpeechEngine& Instance();
  std::unique_ptr<SpeechChannel> MakeChannel(std::string& error) override;
  void Reset();
  bool failChannels = false;        // every channel attempt fails
  std::vector<std::string> spoken;  // every text given to a channel, in order
  int channelsMade = 0;
  int stops = 0, pauses = 0, resumes = 0;
  bool busy = false;    // the live channel's state, which a test may end
  bool paused = false;
};

}  // namespace platform
