// The cursor backend switch and the headless backend.
#include "platform/cursor.h"

#include <algorithm>

namespace platform {

namespace {
// Requests go to the installed backend, or to one process-wide headless instance while this
// pointer is null. The headless one records what it is asked for and answers key and colour
// questions from queues, oldest match first. The pointer owns nothing, so an installed backend
// must live until another, or null, replaces it.
CursorBackend* cursorBackend = nullptr;
constexpr char kEscape = 0x1B;
}  // namespace

CursorBackend& CurrentCursorBackend() {
  return cursorBackend ? *cursorBackend : HeadlessCursors::Instance();
}
void SetCursorBackend(CursorBackend* newBackend) {
  cursorBackend = newBackend;
}

HeadlessCursors& HeadlessCursors::Instance() {
  static HeadlessCursors instance;
  return instance;
}

void HeadlessCursors::SetCursor(const Cursor& cursor) {
  cursor_ = cursor;
  ++cursorChanges_;
}

void HeadlessCursors::PlaySound(const std::string& fileName) {
  sounds_.push_back(fileName);
}

bool HeadlessCursors::CheckEventQueueForUserCancel() {
  // With 'a', Command-period and Escape queued, successive calls remove Command-period, then
  // Escape, then answer false with 'a' still queued.
  auto cancel = std::find_if(keys_.begin(), keys_.end(), [](const KeyDown& k) {
    return k.key == kEscape || (k.key == '.' && (k.modifierFlags & kCommandKeyFlag));
  });
  if (cancel == keys_.end()) return false;
  keys_.erase(cancel);
  return true;
}

bool HeadlessCursors::PickColor(const std::string& prompt, RGBColor& colour) {
  colorPrompts_.push_back(prompt);
  if (colorChoices_.empty()) return false;
  std::optional<RGBColor> choice = colorChoices_.front();
  colorChoices_.erase(colorChoices_.begin());
  if (!choice) return false;
  colour = *choice;
  return true;
}

void HeadlessCursors::QueueKeyDown(char key, uint32_t modifierFlags) {
  keys_.push_back({key, modifierFlags});
}

void HeadlessCursors::QueueColorChoice(std::optional<RGBColor> choice) {
  colorChoices_.push_back(choice);
}

void HeadlessCursors::SetModifierFlags(uint32_t flags) {
  SetCurrentEvent(MakeModifierEvent(flags));
}

void HeadlessCursors::Reset() {
  *this = HeadlessCursors();
  // The current event is kept outside this object, so the assignment above does not clear it.
  SetCurrentEvent(nullptr);
}

}  // namespace platform
