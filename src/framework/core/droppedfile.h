// What a drop on a window brings: the first local file of the pasteboard's URI list.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
class Pasteboard;
}

// The local path of the first address of the dropped URI list; false when the pasteboard
// holds no URI list or its first address is not a local file.
bool DroppedLocalFile(const platform::Pasteboard* pasteboard, std::string& path);

// A window that opens documents dropped on it: the dropped file is queued for opening as
// if chosen in the Open dialog. 0 when taken; 1 (refused) for anything but a local file.
int16_t OpenDroppedDocument(void* pasteboard);
