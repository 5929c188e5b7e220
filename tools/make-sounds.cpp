// Writes the application's authored sounds as WAV files (16-bit mono PCM) into the folder
// given (resources/sounds): the login chime (login.wav, sound 131) and the reminder
// messages' chime (motd.wav, sound 130) and the bank reconciliation's tick and untick
// (tick.wav, sound 128, a short rising click; untick.wav, sound 129, a lower falling one),
// each a few short notes with soft attack and decay.
// Run it after changing a sound and commit the files.
//   c++ -O1 tools/make-sounds.cpp -o /tmp/make-sounds && /tmp/make-sounds resources/sounds
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 16000;

struct Note {
  double hertz;
  double seconds;
};

void Append(std::vector<int16_t>& samples, const Note& note) {
  const int count = int(note.seconds * kRate);
  for (int i = 0; i < count; ++i) {
    double t = double(i) / kRate;
    double attack = std::min(1.0, t / 0.01);
    double decay = std::exp(-4.0 * t / note.seconds);
    double tone = std::sin(2 * M_PI * note.hertz * t) + 0.3 * std::sin(4 * M_PI * note.hertz * t);
    samples.push_back(int16_t(9000.0 * attack * decay * tone));
  }
}

void Put32(std::FILE* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) std::fputc(int((value >> (8 * i)) & 0xFF), out);
}

void Put16(std::FILE* out, uint16_t value) {
  std::fputc(value & 0xFF, out);
  std::fputc(value >> 8, out);
}

bool Write(const std::string& path, const std::vector<Note>& notes) {
  std::vector<int16_t> samples;
  for (const Note& note : notes) Append(samples, note);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const uint32_t bytes = uint32_t(samples.size() * 2);
  std::fputs("RIFF", out);
  Put32(out, 36 + bytes);
  std::fputs("WAVEfmt ", out);
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, kRate);
  Put32(out, kRate * 2);
  Put16(out, 2);
  Put16(out, 16);
  std::fputs("data", out);
  Put32(out, bytes);
  for (int16_t sample : samples) Put16(out, uint16_t(sample));
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-sounds FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  bool written = Write(folder + "/login.wav", {{523.25, 0.09}, {659.25, 0.09}, {783.99, 0.18}}) &&
                 Write(folder + "/motd.wav", {{880.0, 0.12}, {659.25, 0.2}}) &&
                 Write(folder + "/tick.wav", {{1318.5, 0.03}, {1760.0, 0.05}}) &&
                 Write(folder + "/untick.wav", {{880.0, 0.03}, {587.33, 0.06}});
  if (!written) std::perror(folder.c_str());
  return written ? 0 : 1;
}
