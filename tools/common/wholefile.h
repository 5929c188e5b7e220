// Writing a build tool's output: under a private temporary name beside the target, renamed
// over it only when complete, so a stopped build never leaves half a generated source.
#pragma once

#include <string>

// False, with errno set and nothing left behind, when the file could not be written.
bool WriteWholeFile(const std::string& path, const std::string& text);
