// The speech engine in use and the headless one that records.
#include "platform/speech.h"

namespace platform {

namespace {

// Null stands for the recording engine, so CurrentSpeechEngine has one to return before anything
// is installed. The pointer is not owned: an installed engine must outlive its use here.
SpeechEngine* gEngine = nullptr;

// Channels hold no state of their own. Those made by one engine share its flags and counters, so
// Stop on one also ends another's speech, and none may outlive the engine it refers to.
class RecordingChannel : public SpeechChannel {
 public:
  explicit RecordingChannel(RecordingSpeechEngine& engine) : engine_(engine) {}
  bool Speak(const std::string& text) override {
    engine_.spoken.push_back(text);
    engine_.busy = true;
    engine_.paused = false;
    return true;
  }
  void Stop() override {
    ++engine_.stops;
    engine_.busy = engine_.paused = false;
  }
  bool Pause() override {
    if (!engine_.busy || engine_.paused) return false;
    ++engine_.pauses;
    engine_.paused = true;
    return true;
  }
  bool Resume() override {
    if (!engine_.paused) return false;
    ++engine_.resumes;
    engine_.paused = false;
    return true;
  }
  // Pausing leaves the engine's busy flag set, so clearing paused in Resume is enough to make this
  // true again.
  bool Busy() override { return engine_.busy && !engine_.paused; }
  bool Paused() override { return engine_.paused; }
  size_t Position() override { return 0; }

 private:
  RecordingSpeechEngine& engine_;
};

}  // namespace

SpeechEngine& CurrentSpeechEngine() {
  return gEngine ? *gEngine : RecordingSpeechEngine::Instance();
}

void SetSpeechEngine(SpeechEngine* engine) {
  gEngine = engine;
}

RecordingSpeechEngine& RecordingSpeechEngine::Instance() {
  static RecordingSpeechEngine engine;
  return engine;
}

std::unique_ptr<SpeechChannel> RecordingSpeechEngine::MakeChannel(std::string& error) {
  if (failChannels) {
    error = "no speech channel (test)";
    return nullptr;
  }
  ++channelsMade;
  return std::make_unique<RecordingChannel>(*this);
}

// Assigns over the object in place, so references held by existing channels stay valid.
void RecordingSpeechEngine::Reset() {
  *this = RecordingSpeechEngine();
}

}  // namespace platform
