// Sticky notes: short coloured notes attached to an account, a name, a product, a job, a
// transaction or a job sheet entry. The notes of a record show in a small notes window
// beside the window that shows or uses the record; notes typed for a record wait in that
// window until the record is saved. CStickyNote is the notes window (form 3955) with its
// pane CNotePane, CEditNote the note editor (form 32369).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/forms/form.h"
#include "framework/views/view.h"
#include "platform/cursor.h"

class CNotePane;
class CSelection;

struct tNote {
  std::string text;
  int16_t table = 0;
  uint32_t owner = 0;  // the record's sequence number
  int32_t slot = -1;   // of the note record; -1 while not written
  int16_t colour = 0;
  uint8_t isNew = 0;
  int16_t flags = 0;
};

class CStickyNote : public CForm {
 public:
  static constexpr int16_t kForm = 3955;
  static constexpr int16_t kMaxNotes = 10;
  static constexpr int16_t kPaneItem = 1;

  // Joins the open notes windows, every one of which a deleted note leaves.
  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  bool AppendNewNote(unsigned char* text, short table, int owner, short colour, short flags);
  bool AppendNote(unsigned char* text, short table, int owner, short colour, int slot, short flags);
  // Writes the new notes for the record; each new flag is cleared.
  void WriteNewNotes(short table, int owner);
  void Clear();
  void DeleteNote(short index);
  void DeleteNoteBySlot(unsigned int slot);
  void EditNote(short index);
  void ShowOwningRecord(short index);
  void ResizeWindow();
  bool HoldsNewNotes() const;
  // Whether the note belongs to the owner form's own record (it may be edited and deleted
  // there; elsewhere it opens its record).
  bool OwnsNote(short index) const;

  // The notes window of the form, made beside its window when it has none.
  static CStickyNote* ForForm(CForm* form);

  void TweakFormTemplate(tForm* header) override;
  CPane* InstallListPane(const tTemplate& entry, int16_t item, CView* enclosure) override;
  bool Close(bool quitting) override;
  void Dispose() override;

  // The blocks of the notes, stacked from the top of the pane (pane coordinates).
  std::vector<LongRect> Blocks();

  std::vector<tNote> notes;
  CNotePane* pane = nullptr;
  CForm* owner = nullptr;
  uint8_t busy = 0;
  uint8_t modified = 0;
};

class CNotePane : public CPane {
 public:
  void Draw(const LongRect& area) override;
  void AdjustCursor(const LongPoint& point) override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  // The button of the hovered note under the point: 0 none, 1 delete, 2 edit, 3 open.
  int16_t ButtonAt(const LongPoint& point);
  // The hovered note's button rectangles as drawn and clicked.
  void ButtonRects(LongRect& remove, LongRect& edit, LongRect& open);

  CStickyNote* notesWindow = nullptr;
  int16_t hovered = -1;
  int16_t pressed = 0;
  LongRect lastHover{};
};

class CEditNote : public CForm {
 public:
  static constexpr int16_t kForm = 32369;
  enum : int16_t {
    kTextItem = 1, kOKItem = 2, kCancelItem = 3, kFirstSwatch = 5, kLastSwatch = 9,
    kFirstContextItem = 11, kSecondContextItem = 12, kOptionsItem = 13,
  };
  // The disclosure's icons, and the height the options take.
  enum : int16_t { kClosedDisclosure = 3000, kTurningDisclosure = 3001, kOpenDisclosure = 3002 };
  static constexpr int32_t kOptionsHeight = 50;
  // The edited note, in and out.
  struct tEdit : CObject {
    int16_t table = 0;
    int16_t colour = 0;
    std::string text;
    int16_t flags = 3;
  };
  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void ValidityCheck() override;
  void After() override;
  // Rings the chosen colour's swatch.
  void ShowColour();
  // Shows or hides the context options, the window growing or shrinking to hold them.
  void ShowOptions(bool show, bool resize);

  tEdit* edit = nullptr;
  int16_t colour = 0;
  uint8_t optionsShown = 0;
};

// Whether the editor shows its context options (remembered between notes).
extern bool gShowStickyNoteOptions;

// The note colours 0 to 4.
RGBColor NoteColour(int16_t colour);
// The image of a table's notes.
const char* NoteIconName(int16_t table);

void CheckForNotes(CForm* form, short table, int owner, unsigned char first, unsigned char second);
void DisplayNotes(CForm* form, short table, unsigned char first, unsigned char second, CSelection* notes);
// Writes a note at once; its slot, -1 when nothing was written.
int32_t MakeStickyNote(short table, int owner, unsigned char const* text, short colour);
// Runs the editor for a new note of the form's record; true when one was added.
bool NewStickyNote(CForm* form, int16_t table, uint32_t owner);

// The record forms' note hooks.
void InstallStickyNotes();
