// The program's sound files played through libcanberra.
#pragma once

#include <string>

namespace platform::gtk {

// Starts playing the sound file at path and returns at once; the sound goes on in
// canberra's own thread. False when it could not start (no audio device, no such file, a
// file canberra cannot read): the caller rings the bell instead.
bool PlaySoundFile(const std::string& path);

}  // namespace platform::gtk
