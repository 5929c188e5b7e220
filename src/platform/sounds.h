// Where the program's own sound files lie.
#pragma once

#include <string>

namespace platform {

// The full path of a sound file of the program's data folder ("sounds" in the
// executable's ../share/quillstack once installed; in the build tree, where the program
// sits at the top beside share/, its share/quillstack). Empty when no such file is there:
// the caller rings the bell instead.
std::string SoundFilePath(const std::string& fileName);

}  // namespace platform
