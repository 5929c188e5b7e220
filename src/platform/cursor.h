// The pointer and the other small desktop services around it, in place of the platform's
// cursors, sounds, colour panel and input state: which cursor shows, which sound plays,
// whether a mouse button is down and whether the user has typed a cancel key (the
// modifier keys held are the current event's, platform/events.h). The default backend is headless: it records the cursors and sounds asked
// for and answers input questions from what a test has scripted, so that runs without a
// window toolkit behave predictably. A window toolkit installs its own backend behind the
// same interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/events.h"

// A colour with 16-bit components, 0 to 65535.
struct RGBColor {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
  bool operator==(const RGBColor&) const = default;
};

namespace platform {

enum class StandardCursor { Arrow, IBeam, ResizeLeftRight, ResizeUpDown, OpenHand, PointingHand, Grabbing };

// A standard cursor, or an image of the application's own with its hot spot.
struct Cursor {
  StandardCursor standard = StandardCursor::Arrow;
  std::string imageName;  // empty: the standard cursor
  int16_t hotSpotX = 0;
  int16_t hotSpotY = 0;
  bool operator==(const Cursor&) const = default;
};

class CursorBackend {
 public:
  virtual ~CursorBackend() = default;
  virtual void SetCursor(const Cursor& cursor) = 0;
  // A sound file of the application's bundle.
  virtual void PlaySound(const std::string& fileName) = 0;
  virtual bool MouseButtonDown() = 0;
  // Whether the events waiting hold Command-period or Escape.
  virtual bool CheckEventQueueForUserCancel() = 0;
  // Throws away the keys and clicks waiting; other events stay.
  virtual void DiscardWaitingInput() = 0;
  // Runs the colour panel starting at colour; true and colour set when one was chosen.
  virtual bool PickColor(const std::string& prompt, RGBColor& colour) = 0;
};

// The backend in use; never null. Setting null restores the headless backend.
CursorBackend& CurrentCursorBackend();
void SetCursorBackend(CursorBackend* backend);

// The headless backend's record and script.
class HeadlessCursors : public CursorBackend {
 public:
  static HeadlessCursors& Instance();
  void SetCursor(const Cursor& cursor) override;
  void PlaySound(const std::string& fileName) override;
  bool MouseButtonDown() override { return mouseDown_; }
  // Takes the first cancel key out of the queue; other keys stay.
  bool CheckEventQueueForUserCancel() override;
  void DiscardWaitingInput() override { keys_.clear(); }
  // Answers the next queued choice; cancelled when none is queued.
  bool PickColor(const std::string& prompt, RGBColor& colour) override;

  const Cursor& CurrentCursor() const { return cursor_; }
  int CursorChanges() const { return cursorChanges_; }
  const std::vector<std::string>& SoundsPlayed() const { return sounds_; }
  const std::vector<std::string>& ColorPrompts() const { return colorPrompts_; }

  void SetMouseButtonDown(bool down) { mouseDown_ = down; }
  // Makes the current event a change of the modifier keys to these.
  void SetModifierFlags(uint32_t flags);
  // A key typed but not yet handled; key is the character, 0x1B for Escape.
  void QueueKeyDown(char key, uint32_t modifierFlags);
  // A colour the user will choose, or nullopt for Cancel.
  void QueueColorChoice(std::optional<RGBColor> choice);
  // The record and the script emptied, and no current event.
  void Reset();

 private:
  struct KeyDown {
    char key;
    uint32_t modifierFlags;
  };

  Cursor cursor_;
  int cursorChanges_ = 0;
  std::vector<std::string> sounds_;
  std::vector<std::string> colorPrompts_;
  std::vector<KeyDown> keys_;
  std::vector<std::optional<RGBColor>> colorChoices_;
  bool mouseDown_ = false;
};

}  // namespace platform
