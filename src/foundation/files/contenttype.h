// A file's type told by its first bytes, for a file that carries no type of its own (copied
// with a tool that drops extended attributes, mailed, unpacked). Foundation only reads the
// bytes; which heads mean which type is the application's to say, through a hook it fills
// at start-up. Without the hook no file is recognised and the name's extension answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/mactypes.h"

// How many bytes of a file's start the recogniser is shown (fewer for a shorter file).
inline constexpr size_t kContentHeadLength = 16;

struct tContentTypeHooks {
  // The type a file beginning with these bytes has, 0 when they tell none.
  std::function<OSType(const uint8_t* head, size_t length)> typeOfHead;
};
extern tContentTypeHooks gContentTypeHooks;

// The type the start of the regular file at `path` tells, 0 for anything else (a folder, a
// device, a file that cannot be read, an empty one, a head nobody recognises). Reads only
// the head, so a folder listing may ask it of every file.
OSType TypeFromContent(const std::string& path);
