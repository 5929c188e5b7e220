// Speech through espeak-ng's library. The library keeps one synthesiser per process, so
// there is one engine, set up on first use either to play through the sound device or,
// silent, to hand its samples back (tests, benchmarks and writing WAV files).
#pragma once

#include <string>

#include "platform/speech.h"

namespace platform {

// The engine playing through the sound device; a channel cannot be made when the library
// or its voice data cannot be set up, or when the silent engine was set up first.
SpeechEngine& EspeakSpeechEngine();

// The silent engine; with pacing, samples are handed back no faster than real time, as a
// sound device would take them.
SpeechEngine& SilentEspeakSpeechEngine(bool pacing);

// Synthesises the text with the silent engine into a 16-bit mono WAV file (written whole
// to a temporary name, then renamed); false with the reason when it could not.
bool SynthesizeToWav(const std::string& text, const std::string& path, std::string& error);

// Synthesises the text silently and answers the seconds of speech it made (0 on failure).
double SynthesizedSeconds(const std::string& text);

// The last text the library was asked to speak, exactly as handed to it.
std::string LastEspeakText();

}  // namespace platform
