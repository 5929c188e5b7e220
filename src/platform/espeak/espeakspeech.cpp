// espeak-ng behind the speech channel. The library calls back on a thread of its own with
// samples (silent mode) and word events; the channel keeps the text position of the last
// word so that a pause, which cancels the speech, resumes from that word. Texts go to the
// library as plain UTF-8 (no SSML), so quotes, ";" and "&" are spoken as written.
#include "platform/espeak/espeakspeech.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

enum class Mode { kNone, kAudible, kSilent };

std::mutex gLock;  // the library's set-up, the sample sink and the last text
Mode gMode = Mode::kNone;
bool gFailed = false;
std::string gFailure;
int gSampleRate = 22050;
std::atomic<bool> gPacing{false};
std::atomic<bool> gAbort{false};
// Character offset (from 0) of the last word event in the text being synthesised.
std::atomic<long> gLastWord{-1};
std::atomic<bool> gFinished{true};
std::vector<int16_t>* gSink = nullptr;  // samples wanted by a WAV synthesis
std::string gLastText;

int SynthCallback(short* samples, int count, espeak_EVENT* events) {
  for (espeak_EVENT* event = events; event && event->type != espeakEVENT_LIST_TERMINATED; ++event) {
    if (event->type == espeakEVENT_WORD && event->text_position > 0)
      gLastWord = event->text_position - 1;
    else if (event->type == espeakEVENT_MSG_TERMINATED)
      gFinished = true;
  }
  if (samples && count > 0) {
    {
      std::lock_guard<std::mutex> hold(gLock);
      if (gSink) gSink->insert(gSink->end(), samples, samples + count);
    }
    if (gPacing) std::this_thread::sleep_for(std::chrono::microseconds(int64_t(count) * 1000000 / gSampleRate));
  }
  return gAbort ? 1 : 0;
}

// Sets the library up once in the mode asked for; false when it cannot be, or was set up
// in the other mode.
bool SetUp(Mode mode, std::string& error) {
  std::lock_guard<std::mutex> hold(gLock);
  if (gMode == mode) return true;
  if (gMode != Mode::kNone || gFailed) {
    error = gFailed ? gFailure : "espeak-ng is already set up for another kind of output";
    return false;
  }
  espeak_ng_InitializePath(nullptr);
  espeak_ng_ERROR_CONTEXT context = nullptr;
  espeak_ng_STATUS status = espeak_ng_Initialize(&context);
  if (status == ENS_OK)
    status = espeak_ng_InitializeOutput(mode == Mode::kAudible ? ENOUTPUT_MODE_SPEAK_AUDIO : espeak_ng_OUTPUT_MODE(0),
                                        0, nullptr);
  if (status == ENS_OK) status = espeak_ng_SetVoiceByName(ESPEAKNG_DEFAULT_VOICE);
  if (status != ENS_OK) {
    char message[512] = {0};
    espeak_ng_GetStatusCodeMessage(status, message, sizeof message);
    espeak_ng_ClearErrorContext(&context);
    gFailed = true;
    gFailure = std::string("espeak-ng: ") + message;
    error = gFailure;
    return false;
  }
  espeak_SetSynthCallback(SynthCallback);
  gSampleRate = espeak_ng_GetSampleRate();
  if (gSampleRate <= 0) gSampleRate = 22050;
  gMode = mode;
  return true;
}

// The byte offset of a character offset in UTF-8 text (continuation bytes do not count).
size_t ByteOffset(const std::string& text, long characters) {
  size_t at = 0;
  for (long seen = 0; at < text.size(); ++at) {
    if ((uint8_t(text[at]) & 0xC0) == 0x80) continue;
    if (seen++ == characters) return at;
  }
  return text.size();
}

bool Synthesize(const std::string& text) {
  {
    std::lock_guard<std::mutex> hold(gLock);
    gLastText = text;
  }
  gAbort = false;
  gLastWord = -1;
  gFinished = false;
  espeak_ERROR result = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                     nullptr, nullptr);
  if (result != EE_OK) gFinished = true;
  return result == EE_OK;
}

void Cancel() {
  gAbort = true;
  espeak_Cancel();
  gFinished = true;
}

class EspeakChannel : public SpeechChannel {
 public:
  ~EspeakChannel() override { Stop(); }
  bool Speak(const std::string& text) override {
    Cancel();
    text_ = text;
    base_ = 0;
    paused_ = false;
    return Synthesize(text);
  }
  void Stop() override {
    Cancel();
    paused_ = false;
  }
  bool Pause() override {
    if (paused_ || !Busy()) return false;
    long word = gLastWord;
    Cancel();
    // Nothing reached yet: resume from where this part began.
    if (word >= 0) base_ += ByteOffset(text_.substr(base_), word);
    paused_ = true;
    return true;
  }
  bool Resume() override {
    if (!paused_) return false;
    paused_ = false;
    return Synthesize(text_.substr(base_));
  }
  bool Busy() override { return !paused_ && (!gFinished || espeak_IsPlaying() != 0); }
  bool Paused() override { return paused_; }
  size_t Position() override {
    if (paused_) return base_;
    long word = gLastWord;
    return word < 0 ? base_ : base_ + ByteOffset(text_.substr(base_), word);
  }

 private:
  std::string text_;
  size_t base_ = 0;  // where the part being spoken begins in the text
  bool paused_ = false;
};

class Engine : public SpeechEngine {
 public:
  Engine(Mode mode, bool pacing) : mode_(mode), pacing_(pacing) {}
  std::unique_ptr<SpeechChannel> MakeChannel(std::string& error) override {
    if (!SetUp(mode_, error)) return nullptr;
    gPacing = pacing_;
    return std::make_unique<EspeakChannel>();
  }

 private:
  Mode mode_;
  bool pacing_;
};

bool WriteAll(int fd, const void* data, size_t length) {
  auto* bytes = static_cast<const uint8_t*>(data);
  while (length > 0) {
    ssize_t wrote = write(fd, bytes, length);
    if (wrote <= 0) return false;
    bytes += wrote;
    length -= size_t(wrote);
  }
  return true;
}

void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// Synthesises silently, unpaced, into samples; false with the reason when it could not.
bool SynthesizeSamples(const std::string& text, std::vector<int16_t>& samples, std::string& error) {
  if (!SetUp(Mode::kSilent, error)) return false;
  gPacing = false;
  {
    std::lock_guard<std::mutex> hold(gLock);
    gSink = &samples;
  }
  bool spoke = Synthesize(text);
  if (spoke) espeak_Synchronize();
  std::lock_guard<std::mutex> hold(gLock);
  gSink = nullptr;
  if (!spoke) error = "espeak-ng refused the text";
  return spoke;
}

}  // namespace

SpeechEngine& EspeakSpeechEngine() {
  static Engine engine(Mode::kAudible, false);
  return engine;
}

SpeechEngine& SilentEspeakSpeechEngine(bool pacing) {
  static Engine paced(Mode::kSilent, true);
  static Engine unpaced(Mode::kSilent, false);
  return pacing ? paced : unpaced;
}

std::string LastEspeakText() {
  std::lock_guard<std::mutex> hold(gLock);
  return gLastText;
}

double SynthesizedSeconds(const std::string& text) {
  std::vector<int16_t> samples;
  std::string error;
  if (!SynthesizeSamples(text, samples, error)) return 0;
  return double(samples.size()) / gSampleRate;
}

bool SynthesizeToWav(const std::string& text, const std::string& path, std::string& error) {
  std::vector<int16_t> samples;
  if (!SynthesizeSamples(text, samples, error)) return false;
  if (samples.empty()) {
    error = "espeak-ng made no sound for the text";
    return false;
  }
  uint32_t dataBytes = uint32_t(samples.size() * 2);
  std::vector<uint8_t> header;
  header.insert(header.end(), {'R', 'I', 'F', 'F'});
  PutLE(header, 36 + dataBytes, 4);
  header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLE(header, 16, 4);
  PutLE(header, 1, 2);  // PCM
  PutLE(header, 1, 2);  // mono
  PutLE(header, uint32_t(gSampleRate), 4);
  PutLE(header, uint32_t(gSampleRate) * 2, 4);
  PutLE(header, 2, 2);
  PutLE(header, 16, 2);
  header.insert(header.end(), {'d', 'a', 't', 'a'});
  PutLE(header, dataBytes, 4);
  std::string temporary = path + ".partial";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot create " + temporary + ": " + std::strerror(errno);
    return false;
  }
  bool written = WriteAll(fd, header.data(), header.size()) &&
                 WriteAll(fd, samples.data(), samples.size() * 2) && fsync(fd) == 0;
  written = close(fd) == 0 && written;
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace platform
