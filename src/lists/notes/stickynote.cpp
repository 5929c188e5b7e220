// The notes window, its pane, the note editor, and the reading and writing of notes.
#include "lists/notes/stickynote.h"

#include <algorithm>

#include <cairo.h>

#include "app/document/sessionstate.h"
#include "app/shell/commandstrings.h"
#include "database/fssearch.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "lists/checks/codechecks.h"
#include "framework/forms/modal.h"
#include "framework/forms/rform.h"
#include "framework/views/appimages.h"
#include "framework/views/desktop.h"
#include "framework/views/window.h"
#include "lists/panes/xiconpane.h"
#include "model/records/sticky.h"
#include "platform/nativeview.h"
#include "platform/alert.h"
#include "schema/schema.h"

// Set when the user turns the editor's disclosure and read by the next editor that opens, so the
// options stay as last left.
bool gShowStickyNoteOptions = false;

namespace {

constexpr tDBTransaction kTransNote = 3;
constexpr tDBTransaction kTransDeleteNote = 34;
constexpr int16_t kTransactionForm = 20745, kJobSheetForm = 29146;
// The text starts at 56: the inset of 12, the icon's 32 and another 12 between icon and text.
constexpr int16_t kInset = 12, kTextLeft = 56, kButtonHeight = 14;

// A compiled-in image scaled into the rectangle; nothing when there is no such image.
void DrawAppImage(CPane* pane, const char* name, const LongRect& r) {
  cairo_t* context = pane->GetContext();
  // Without a drawing context the image is not even looked up, and the function leaves before
  // anything needs releasing.
  cairo_surface_t* image = context ? AppImageSurface(name) : nullptr;
  if (!image) return;
  const double w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  cairo_save(context);
  cairo_translate(context, r.left, r.top);
  // A 64-pixel image in a 32-wide rectangle is scaled by 0.5. The test keeps an image without size
  // from dividing by zero, and the save and restore around it keep the scale from reaching later
  // drawing.
  if (w > 0 && h > 0) cairo_scale(context, (r.right - r.left) / w, (r.bottom - r.top) / h);
  cairo_set_source_surface(context, image, 0, 0);
  cairo_paint(context);
  cairo_restore(context);
  cairo_surface_destroy(image);
}

std::string Initials() {
  Str255 initials;
  UserInitials(initials);
  std::string text = PToStd(initials);
  // The cut is by bytes, to at most three.
  if (text.size() > 3) text.resize(3);
  return text;
}

// The note record of the slot, read into a record over a selection of it alone; null when
// the slot holds none.
CSelection* NoteSelection(int32_t slot) {
  // The caller disposes of the selection. A negative slot, or one that holds no record, leaves it
  // empty, so callers test Empty() before they read or delete.
  CSelection* one = CSelection::New(kStickiesFile, "");
  if (slot >= 0) one->AddToSelection(slot);
  one->FirstRecord();
  return one;
}

// Every open notes window, so that a deleted note leaves all of them.
std::vector<CStickyNote*>& OpenNotesWindows() {
  // A window enters this list in IForm and leaves it in Dispose.
  static std::vector<CStickyNote*> windows;
  return windows;
}

}  // namespace

// ---- colours and icons ----

RGBColor NoteColour(int16_t colour) {
  static constexpr RGBColor kColours[CSticky::kColours] = {{0xFEFE, 0xF4F4, 0x9C9C},
                                                           {0xADAD, 0xF4F4, 0xFFFF},
                                                           {0xB2B2, 0xFFFF, 0xA1A1},
                                                           {0xFFFF, 0xC7C7, 0xC7C7},
                                                           {0xB6B6, 0xCACA, 0xFFFF}};
  // A colour outside the table, such as a bad value in a stored note, is drawn in the first colour
  // instead of reading past the array.
  return kColours[colour >= 0 && colour < CSticky::kColours ? colour : 0];
}

const char* NoteIconName(int16_t table) {
  switch (table) {
    case kAccountFile: return "ICON10993";
    case kNameFile: return "ICON10997";
    case kProductFile: return "ICON10995";
    case kJobFile:
    case kJobSheetFile: return "ICON10996";
    default: return "ICON687";
  }
}

// ---- reading and writing notes ----

int32_t MakeStickyNote(short table, int owner, unsigned char const* text, short colour) {
  // Writes a note straight to the database without any window. The result is the new record's
  // number, which the windows use as a note's slot, or -1 when there is no session or no text.
  if (!gIFS || !text) return -1;
  CSelection* notes = CSelection::New(kStickiesFile, "");
  auto* note = new CSticky;
  note->IRecord(notes);
  note->New();
  note->SetShort(CSticky::kFileNumField, table);
  note->SetLong(CSticky::kOwnerSeqField, owner);
  note->SetShort(CSticky::kColourField, colour);
  note->SetShort(CSticky::kFlagsField, 0);
  note->SetText(CSticky::kUserField, std::string_view(Initials()));
  note->SetText(CSticky::kMessageField, text);
  {
    // The transaction covers the write alone: it ends with this block, before the record number is
    // read.
    StSessionTransaction operation(kTransNote);
    note->Write();
  }
  const int32_t slot = notes->RecordNumber();
  note->Dispose();
  notes->Dispose();
  return slot;
}

void CheckForNotes(CForm* form, short table, int owner, unsigned char first, unsigned char second) {
  if (!gIFS || !form) return;
  CSelection* notes = CSelection::New(kStickiesFile, "");
  // The owner's sequence number first: it finds a record's few notes, where the table's
  // number would find every note of the table.
  notes->Search(kSearchNew, CSticky::kOwnerSeqField, kRelEqual, int32_t(owner));
  // Sequence numbers are counted within a table, so a name and a job can both be number 12; this
  // keeps only the notes of the right one.
  notes->Search(kSearchNarrow, CSticky::kFileNumField, kRelEqual, int(table));
  // With nothing found, no notes window is made.
  if (!notes->Empty()) {
    notes->SortByField(1, 1, kAscending);  // by sequence number
    DisplayNotes(form, table, first, second, notes);
  }
  notes->Dispose();
}

// Adds the notes of the caller's selection to the form's window and shows it. The selection stays
// the caller's, who disposes of it.
void DisplayNotes(CForm* form, short table, unsigned char first, unsigned char second, CSelection* notes) {
  if (!form || !notes) return;
  const bool entryForm = form->formNumber == kTransactionForm || form->formNumber == kJobSheetForm;
  auto* note = new CSticky;
  note->IRecord(notes);
  bool any = false;
  for (notes->FirstRecord(); !notes->EndSelection(); notes->NextRecord()) {
    note->Read();
    if (note->ReadError()) continue;
    const int16_t flags = note->GetShort(CSticky::kFlagsField);
    const int16_t noteTable = note->GetShort(CSticky::kFileNumField);
    // The context filter applies only on the two entry forms, and not to notes shown for a
    // transaction or job sheet or belonging to a job sheet. `first` demands the first flag and
    // `second` the second, so with both set a note carrying just one is left out.
    if (entryForm && table != kTransactionFile && table != kJobSheetFile && noteTable != kJobSheetFile) {
      if (first && !(flags & CSticky::kFirstContext)) continue;
      if (second && !(flags & CSticky::kSecondContext)) continue;
    }
    // Asked for inside the loop, so a form whose notes are all filtered out gets no window.
    CStickyNote* window = CStickyNote::ForForm(form);
    if (!window) break;
    Str255 text;
    note->GetText(CSticky::kMessageField, text);
    // A note already in the window is refused there by its slot, so showing the same record twice
    // does not double it. `any` is set regardless, and the window comes up again.
    window->AppendNote(text, noteTable, note->GetLong(CSticky::kOwnerSeqField), note->GetShort(CSticky::kColourField),
                       notes->RecordNumber(), flags);
    any = true;
  }
  // The record lets go of the caller's selection before it is disposed of.
  note->IRecord(nullptr);
  note->Dispose();
  if (any && form->stickyNote && form->stickyNote->window) form->stickyNote->window->Show();
}

bool NewStickyNote(CForm* form, int16_t table, uint32_t owner) {
  if (!form) return false;
  auto* existing = dynamic_cast<CStickyNote*>(form->stickyNote);
  // Checked before the editor opens, so the user does not type a note that cannot be kept.
  if (existing && int16_t(existing->notes.size()) >= CStickyNote::kMaxNotes) {
    platform::Beep();
    return false;
  }
  auto* edit = new CEditNote::tEdit;
  // The editor shows its context options from the start for some tables, and learns the table from
  // here.
  edit->table = table;
  const bool accepted = ModalForm(new CEditNote, CEditNote::kForm, edit, form);
  bool added = false;
  if (accepted && !edit->text.empty()) {
    if (CStickyNote* window = CStickyNote::ForForm(form)) {
      Str255 text;
      StdToP(edit->text, text);
      // The note now exists only in the window, marked new; WriteNewNotes puts it in the database
      // when its record is saved.
      added = window->AppendNewNote(text, table, int(owner), edit->colour, edit->flags);
      if (window->window) window->window->Show();
    }
  }
  // The editor fills this object but does not own it, so it outlives the modal run and is released
  // here on either outcome.
  edit->Dispose();
  return added;
}

// ---- the notes window ----

CStickyNote* CStickyNote::ForForm(CForm* form) {
  if (!form) return nullptr;
  // A form has at most one notes window; later calls get the one it already points to.
  if (auto* existing = dynamic_cast<CStickyNote*>(form->stickyNote)) return existing;
  auto* made = new CStickyNote;
  made->owner = form;
  if (!made->IForm(kForm, nullptr, form)) return nullptr;  // a failed IForm disposes of it
  // Set only after IForm succeeded, so the form never points at a window that failed to open.
  form->stickyNote = made;
  platform::NativeWindow* own = made->window ? made->window->nativeWindow : nullptr;
  platform::NativeWindow* beside = form->window ? form->window->nativeWindow : nullptr;
  if (own && beside) {
    // Right of the owner, tops level; left of it when the right has no room.
    const platform::NRect ownerFrame = beside->Frame(), frame = own->Frame();
    const platform::NRect& area = beside->WindowScreen().visibleFrame;
    const double gap = 8, top = beside->ContentRect().y;
    double left = ownerFrame.x + ownerFrame.width + gap;
    // An owner at 900, 400 wide, with a 300-wide notes window on a screen 1440 wide: the right
    // side would end at 1608, so the window goes left, at 592. With no room on either side it
    // stays right, and KeepInWorkArea pulls it back in.
    if (left + frame.width > area.x + area.width && ownerFrame.x - gap - frame.width >= area.x)
      left = ownerFrame.x - gap - frame.width;
    // The position is given for the content, so the frame's left border is added to the frame
    // position worked out above.
    own->SetContentTopLeft({left + (own->ContentRect().x - frame.x), top});
    own->KeepInWorkArea();
  }
  return made;
}

void CStickyNote::TweakFormTemplate(tForm* header) {
  CForm::TweakFormTemplate(header);
  // Must be set in the template, before the window is built from it.
  header->flags |= kFormAttached;
}

bool CStickyNote::IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) {
  // Comes before the base call because a failed IForm disposes of the window, and Dispose takes it
  // off the list again.
  OpenNotesWindows().push_back(this);
  return CForm::IForm(formNumber, data, caller);
}

bool CStickyNote::AppendNote(unsigned char* text, short table, int ownerSeq, short colour, int slot, short flags) {
  if (int16_t(notes.size()) >= kMaxNotes) {
    platform::Beep();
    return false;
  }
  // Saved notes are told apart by slot. A negative slot skips the test, since unsaved notes all
  // share -1.
  if (slot >= 0 && std::any_of(notes.begin(), notes.end(), [&](const tNote& n) { return n.slot == slot; }))
    return false;
  notes.push_back({PToStd(text), table, uint32_t(ownerSeq), slot, colour, 0, flags});
  ResizeWindow();
  return true;
}

bool CStickyNote::AppendNewNote(unsigned char* text, short table, int ownerSeq, short colour, short flags) {
  if (int16_t(notes.size()) >= kMaxNotes) {
    platform::Beep();
    return false;
  }
  // Slot -1 and the new mark go together: the note has no record yet.
  notes.push_back({PToStd(text), table, uint32_t(ownerSeq), -1, colour, 1, flags});
  ResizeWindow();
  // With this set and a new note held, Close hides the window instead of closing it.
  modified = 1;
  return true;
}

bool CStickyNote::HoldsNewNotes() const {
  return std::any_of(notes.begin(), notes.end(), [](const tNote& n) { return n.isNew != 0; });
}

// Saves the notes typed before their record was, all in one transaction. Notes already saved are
// left alone.
void CStickyNote::WriteNewNotes(short table, int ownerSeq) {
  if (!gIFS || !HoldsNewNotes()) return;
  CSelection* written = CSelection::New(kStickiesFile, "");
  auto* note = new CSticky;
  note->IRecord(written);
  {
    StSessionTransaction operation(kTransNote);
    for (tNote& each : notes) {
      if (!each.isNew) continue;
      note->New();
      // The table and sequence number given here replace those the note was typed with: a record
      // not yet saved had no number, and its notes carried 0.
      note->SetShort(CSticky::kFileNumField, table);
      note->SetLong(CSticky::kOwnerSeqField, ownerSeq);
      note->SetShort(CSticky::kColourField, each.colour);
      note->SetShort(CSticky::kFlagsField, each.flags);
      note->SetText(CSticky::kUserField, std::string_view(Initials()));
      note->SetText(CSticky::kMessageField, std::string_view(each.text));
      note->Write();
      each.isNew = 0;
      each.table = table;
      each.owner = uint32_t(ownerSeq);
      // From here on the note can be edited and deleted through its record like any other.
      each.slot = written->RecordNumber();
    }
  }
  note->Dispose();
  written->Dispose();
  // No new note is left, so the window may close again.
  modified = 0;
}

void CStickyNote::Clear() {
  // Unsaved notes go too, so this suits only a window about to show another record.
  notes.clear();
  modified = 0;
  // `hovered` is an index into the notes just dropped.
  if (pane) pane->hovered = -1;
}

// Decides which buttons a note gets: delete and edit when owned, otherwise the one that opens its
// record.
bool CStickyNote::OwnsNote(short index) const {
  if (!owner || index < 0 || size_t(index) >= notes.size()) return false;
  static constexpr struct {
    int16_t form, table;
  } kOwnPairs[] = {{3114, 0}, {8637, 15}, {19699, 13}, {19833, 10}, {20745, 5}, {26848, 3}, {29146, 18}};
  const tNote& note = notes[size_t(index)];
  // An unsaved note has no stored record to open, so it can be edited and deleted wherever it was
  // typed.
  if (note.isNew) return true;
  // A listed form owns the notes of its table by number alone: form 19833 owns those of table 10,
  // whichever record they belong to. The test further down also compares the record.
  if (std::any_of(std::begin(kOwnPairs), std::end(kOwnPairs),
                  [&](const auto& pair) { return pair.form == owner->formNumber && pair.table == note.table; }))
    return true;
  // The record forms that write their own new notes (the Lists item, the generic record
  // window) own the notes of the record they show.
  auto* recordForm = dynamic_cast<CRForm*>(owner);
  return recordForm && recordForm->mode == kExistingMode && recordForm->record && recordForm->selection &&
         recordForm->record->FileNum() == note.table && recordForm->selection->SequenceNumber() == note.owner;
}

void CStickyNote::DeleteNote(short index) {
  if (index < 0 || size_t(index) >= notes.size()) return;
  // While the question is up, the pane ignores clicks and mouse moves, so no second action starts
  // on these notes.
  busy = 1;
  DetectDisposal(this);
  const bool yes = YesNoAlert("Delete note?", "Are you sure you want to delete this note?", nullptr, "Delete",
                              "Don't Delete");
  // The window can be destroyed while the alert is up; after that no member may be touched, not
  // even `busy`.
  if (Disposed(this)) return;
  busy = 0;
  if (!yes) return;
  const int32_t slot = notes[size_t(index)].slot;
  // A saved note leaves the database first, and the window only if that worked. An unsaved one has
  // slot -1 and is simply dropped.
  if (slot >= 0) {
    CSelection* one = NoteSelection(slot);
    bool deleted;
    {
      StSessionTransaction operation(kTransDeleteNote);
      deleted = !one->Empty() && one->TryDeleteSelection();
    }
    one->Dispose();
    // The record was gone or could not be deleted: the note stays in the window.
    if (!deleted) {
      platform::Beep();
      return;
    }
  }
  notes.erase(notes.begin() + index);
  if (pane) pane->hovered = -1;
  // Walks a copy of the list, because a window that loses its last note closes, and its Dispose
  // erases it from the original.
  if (slot >= 0)
    for (CStickyNote* other : std::vector<CStickyNote*>(OpenNotesWindows()))
      if (other != this) other->DeleteNoteBySlot(uint32_t(slot));
  if (notes.empty()) {
    modified = 0;
    // The window may be gone after this, so nothing of it is used below.
    Close(false);
  } else {
    ResizeWindow();
  }
}

// Takes a note out of this window after another window deleted its record. The database is not
// touched, and a window without that note does nothing.
void CStickyNote::DeleteNoteBySlot(unsigned int slot) {
  auto found = std::find_if(notes.begin(), notes.end(), [&](const tNote& n) { return n.slot == int32_t(slot); });
  if (found == notes.end()) return;
  notes.erase(found);
  if (pane) pane->hovered = -1;
  if (notes.empty()) {
    modified = 0;
    Close(false);
  } else {
    ResizeWindow();
  }
}

// Edits a saved note under a record lock, or an unsaved one in memory only. `one` stays null for
// the unsaved note, and the later steps go by that.
void CStickyNote::EditNote(short index) {
  if (index < 0 || size_t(index) >= notes.size()) return;
  tNote& note = notes[size_t(index)];
  CSelection* one = nullptr;
  auto* record = new CSticky;
  if (note.slot >= 0) {
    one = NoteSelection(note.slot);
    record->IRecord(one);
    // The lock is held while the editor is open, so the note cannot change underneath. If it
    // cannot be had, or the record is gone, the edit is refused with a beep.
    if (one->Empty() || !record->TryReadWithLock()) {
      record->Dispose();
      one->Dispose();
      platform::Beep();
      return;
    }
    note.flags = record->GetShort(CSticky::kFlagsField);
  }
  busy = 1;
  auto* edit = new CEditNote::tEdit;
  edit->table = note.table;
  edit->colour = note.colour;
  edit->text = note.text;
  edit->flags = note.flags;
  DetectDisposal(this);
  const bool accepted = ModalForm(new CEditNote, CEditNote::kForm, edit, this);
  // Same rule as in DeleteNote: once the window is disposed of, none of its members are used.
  if (Disposed(this)) return;
  busy = 0;
  // Looked up again because the vector may have been reallocated while the editor ran, which would
  // leave the earlier reference dangling.
  tNote& edited = notes[size_t(index)];
  if (accepted) {
    edited.colour = edit->colour;
    edited.flags = edit->flags;
    edited.text = edit->text;
    // An unsaved note keeps its changes in the window until WriteNewNotes stores them.
    if (one) {
      record->SetShort(CSticky::kColourField, edited.colour);
      record->SetShort(CSticky::kFlagsField, edited.flags);
      record->SetText(CSticky::kUserField, std::string_view(Initials()));
      record->SetText(CSticky::kMessageField, std::string_view(edited.text));
      record->SetText(CSticky::kEditMarkField, std::string_view());
      StSessionTransaction operation(kTransNote);
      record->Write();
    }
  }
  // Runs after cancel as well as after a write, or the note would stay locked.
  if (one) record->Unlock();
  record->Dispose();
  if (one) one->Dispose();
  edit->Dispose();
  if (pane) pane->Refresh();
  // A longer or shorter text changes the height of its block.
  ResizeWindow();
}

void CStickyNote::ShowOwningRecord(short index) {
  if (index < 0 || size_t(index) >= notes.size()) return;
  const tNote& note = notes[size_t(index)];
  int16_t klass = 0, form = 0;
  // Only these four tables have a record window to open; a note of any other table does nothing.
  switch (note.table) {
    case kAccountFile: form = 3114; break;
    case kNameFile: klass = 4, form = 19833; break;
    case kProductFile: klass = 9, form = 17528; break;
    case kJobFile: klass = 10, form = 8637; break;
    default: return;
  }
  CSelection* record = CSelection::New(note.table, "");
  // Finds the record by its sequence number, the value a note keeps as its owner.
  record->Search(kSearchNew, 1, kRelEqual, int32_t(note.owner));
  DoDrillDown(owner, nullptr, klass, form, record, std::string());
}

// Works out each note's rectangle from its text, stacked from the top without gaps. Drawing, hit
// testing and the window's height all use this one layout, so they agree.
std::vector<LongRect> CStickyNote::Blocks() {
  std::vector<LongRect> blocks;
  if (!pane) return blocks;
  const LongRect& frame = pane->frame;
  int32_t top = frame.top;
  // In a pane 300 wide the text gets 300 - 12 - 68, or 220, and is measured at 224.
  const double width = double(frame.right - kInset - (frame.left + kInset + kTextLeft));
  for (const tNote& note : notes) {
    LongRect measured{0, 0, 0, int32_t(width) + 4};  // the text's width and its margins
    pane->SizeText(note.text.data(), int32_t(note.text.size()), &measured, 'L');
    const double h = measured.bottom;
    // A text 30 high gets an area of 46 and a block of 70 with both insets. One of 12 or less gets
    // 32, the icon's height, and a block of 56.
    const int32_t area = h > 12 ? int32_t(h + 0.5) + 16 : 32;
    blocks.push_back(LongRect{top, frame.left, top + area + 2 * kInset, frame.right});
    top += area + 2 * kInset;
  }
  return blocks;
}

void CStickyNote::ResizeWindow() {
  if (!window || !pane) return;
  int32_t height = 0;
  for (const LongRect& block : Blocks()) height += block.bottom - block.top;
  LongRect interior;
  window->GetInterior(interior);
  // The width is kept. Blocks of 56 and 70 make a height of 126 and a window of 125; with no notes
  // the size is left alone.
  if (height > 1) window->ChangeSize(interior.right - interior.left, height - 1);
  pane->Refresh();
}

CPane* CStickyNote::InstallListPane(const tTemplate& entry, int16_t item, CView* enclosure) {
  if (item != kPaneItem) return CForm::InstallListPane(entry, item, enclosure);
  const LongRect& r = entry.rect;
  pane = new CNotePane;
  pane->IPane(enclosure, this, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left, r.top, entry.hSizing,
              entry.vSizing);
  // Without this link the pane draws only its background and ignores the mouse.
  pane->notesWindow = this;
  return pane;
}

bool CStickyNote::Close(bool quitting) {
  // While quitting, the window closes even with unsaved notes, and they are lost.
  if (!quitting && modified && HoldsNewNotes()) {
    // Typed notes wait for their record's save.
    if (window) window->Hide();
    return false;
  }
  return CForm::Close(quitting);
}

void CStickyNote::Dispose() {
  std::erase(OpenNotesWindows(), this);
  // Lets ForForm make a new window later. A window that failed to open was never set on its owner,
  // hence the comparison.
  if (owner && owner->stickyNote == this) owner->stickyNote = nullptr;
  notes.clear();
  CForm::Dispose();
}

// ---- the pane ----

void CNotePane::ButtonRects(LongRect& remove, LongRect& edit, LongRect& open) {
  // Starting from empty rectangles, a button that does not apply is neither drawn nor hit.
  remove = edit = open = LongRect{};
  if (!notesWindow || hovered < 0) return;
  std::vector<LongRect> blocks = notesWindow->Blocks();
  if (size_t(hovered) >= blocks.size()) return;
  const int32_t bottom = blocks[size_t(hovered)].bottom - kInset;
  const int32_t right = frame.right - kInset;
  // Delete is 14 wide at the right edge and edit 40 wide, 6 to its left; a note owned elsewhere
  // gets the single open button instead.
  if (notesWindow->OwnsNote(hovered)) {
    remove = LongRect{bottom - kButtonHeight, right - 14, bottom, right};
    edit = LongRect{bottom - kButtonHeight, right - 60, bottom, right - 20};
  } else {
    open = LongRect{bottom - kButtonHeight, right - 22, bottom, right - 8};
  }
}

int16_t CNotePane::ButtonAt(const LongPoint& point) {
  LongRect remove, edit, open;
  ButtonRects(remove, edit, open);
  auto inside = [&](const LongRect& r) {
    // The width test rules out the empty rectangles; right and bottom edges lie outside the
    // button.
    return r.right > r.left && point.h >= r.left && point.h < r.right && point.v >= r.top && point.v < r.bottom;
  };
  // The same numbers select the pressed image in Draw and the action in DoClick.
  if (inside(remove)) return 1;
  if (inside(edit)) return 2;
  if (inside(open)) return 3;
  return 0;
}

void CNotePane::Draw(const LongRect& area) {
  EraseViewBackground(area);
  if (!notesWindow) return;
  std::vector<LongRect> blocks = notesWindow->Blocks();
  SmallFont();
  for (size_t i = 0; i < blocks.size(); ++i) {
    // Blocks() returns one rectangle per note in the same order, so one index serves both.
    const tNote& note = notesWindow->notes[i];
    const LongRect& block = blocks[i];
    const RGBColor fill = NoteColour(note.colour);
    SetForeColor(&fill, 1);
    FillSolidRect(&block);
    // The rule lies on the edge between two notes, so the first has none. It is drawn after the
    // fill, which would otherwise cover it.
    if (i > 0) {
      const RGBColor grey{0x8000, 0x8000, 0x8000};
      SetForeColor(&grey, 0.5f);
      PenWidth(2);
      DrawLine({block.top, block.left}, {block.top, block.right});
      PenWidth(1);
    }
    const LongRect icon{block.top + kInset, block.left + kInset, block.top + kInset + 32, block.left + kInset + 32};
    DrawAppImage(this, NoteIconName(note.table), icon);
    const RGBColor black{0, 0, 0};
    SetForeColor(&black, 1);
    const LongRect text{block.top + kInset, frame.left + kTextLeft, block.bottom, frame.right - kInset};
    TextBox(note.text.data(), int32_t(note.text.size()), &text, 'L');
  }
  // The buttons come last, on top of the hovered note's fill and text.
  if (hovered < 0) return;
  LongRect remove, edit, open;
  ButtonRects(remove, edit, open);
  if (remove.right > remove.left) DrawAppImage(this, pressed == 1 ? "ClosePreviewPressed" : "ClosePreview", remove);
  if (edit.right > edit.left) DrawAppImage(this, pressed == 2 ? "EditNotePressed" : "EditNote", edit);
  if (open.right > open.left) DrawAppImage(this, pressed == 3 ? "DrillPressed" : "Drill", open);
}

void CNotePane::AdjustCursor(const LongPoint& point) {
  if (!notesWindow || notesWindow->busy) return;
  // While the mouse stays in the block it was last found in, the notes are not measured again.
  if (point.h >= lastHover.left && point.h < lastHover.right && point.v >= lastHover.top && point.v < lastHover.bottom)
    return;
  std::vector<LongRect> blocks = notesWindow->Blocks();
  int16_t under = -1;
  for (size_t i = 0; i < blocks.size(); ++i)
    if (point.v >= blocks[i].top && point.v < blocks[i].bottom) under = int16_t(i);
  if (under == hovered) return;
  if (hovered >= 0) UnMouseOver();
  hovered = under;
  // Off all the notes the rectangle is empty, so the next move is looked up afresh.
  lastHover = under >= 0 ? blocks[size_t(under)] : LongRect{};
  if (under >= 0) MouseOver(lastHover);
  Refresh();
}

void CNotePane::DoClick(const LongPoint& point, CMachineEvent*) {
  if (!notesWindow || notesWindow->busy || hovered < 0) return;
  const int16_t button = ButtonAt(point);
  if (button == 0) return;
  // Copied to locals because the action can reset `hovered` or close the window and take this pane
  // with it.
  const int16_t index = hovered;
  CStickyNote* notes = notesWindow;
  switch (button) {
    case 1: notes->DeleteNote(index); break;
    case 2: notes->EditNote(index); break;
    case 3: notes->ShowOwningRecord(index); break;
  }
}

// ---- the editor ----

void CEditNote::ShowColour() {
  // The chosen swatch is ringed; a swatch is never shown "on" (its colour would go dark).
  for (int16_t item = kFirstSwatch; item <= kLastSwatch; ++item)
    if (auto* swatch = dynamic_cast<CXIconPane*>(GetPane(item, 0))) {
      const uint8_t chosen = item - kFirstSwatch == colour;
      // Only the swatches whose ring changes are drawn again.
      if (swatch->frameIcon == chosen) continue;
      swatch->frameIcon = chosen;
      swatch->Refresh();
    }
}

void CEditNote::ShowOptions(bool show, bool resize) {
  optionsShown = show;
  SetItemVisibility(kFirstContextItem, show);
  SetItemVisibility(kSecondContextItem, show);
  auto* disclosure = dynamic_cast<CXIconPane*>(GetPane(kOptionsItem, 0));
  if (disclosure) disclosure->ChangeIcon(show ? kOpenDisclosure : kClosedDisclosure, false);
  if (resize && window) {
    LongRect interior;
    window->GetInterior(interior);
    window->ChangeSize(interior.right - interior.left,
                       interior.bottom - interior.top + (show ? kOptionsHeight : -kOptionsHeight));
  }
}

void CEditNote::Before(CObject* data) {
  edit = dynamic_cast<tEdit*>(data);
  if (edit) {
    SetTextCString(kTextItem, edit->text.c_str());
    colour = edit->colour;
    SetCheck(kFirstContextItem, (edit->flags & CSticky::kFirstContext) != 0);
    SetCheck(kSecondContextItem, (edit->flags & CSticky::kSecondContext) != 0);
  }
  // The swatches and the disclosure are bare images: a template's button carries no text
  // of its own to name them by.
  for (int16_t item = kFirstSwatch; item <= kOptionsItem; ++item)
    if (auto* icon = dynamic_cast<CXIconPane*>(GetPane(item, 0))) icon->name[0] = 0;
  ShowColour();
  // The template holds the options shown.
  const bool show = gShowStickyNoteOptions ||
                    (edit && (edit->table == kTransactionFile || edit->table == kJobSheetFile));
  // Since the template already has room for the options, the window is resized only when they
  // start hidden.
  ShowOptions(show, !show);
  CForm::Before(data);
  ValidityCheck();
}

void CEditNote::ItemHit(int16_t item) {
  changed = 1;
  if (item >= kFirstSwatch && item <= kLastSwatch) {
    colour = int16_t(item - kFirstSwatch);
    ShowColour();
    return;
  }
  if (item == kOptionsItem) {
    if (auto* disclosure = dynamic_cast<CXIconPane*>(GetPane(kOptionsItem, 0))) {
      // The triangle turns through its middle position.
      disclosure->ChangeIcon(kTurningDisclosure, false);
      // Draws the middle position at once; otherwise the delay would pass before it was seen.
      if (window) window->Update();
      DelayTicks(2);
    }
    // Both lines read the old `optionsShown`, which ShowOptions then changes: from shown, the
    // remembered setting becomes false and the options hide.
    gShowStickyNoteOptions = !optionsShown;
    ShowOptions(!optionsShown, true);
    return;
  }
  if (item == kTextItem) ValidityCheck();
  CForm::ItemHit(item);
}

void CEditNote::DoKeyDown(int key, CMachineEvent* event) {
  // Key 3 presses the default button and does not reach the text field.
  if (key == 3) {
    HitDefault();
    return;
  }
  CForm::DoKeyDown(key, event);
}

void CEditNote::ValidityCheck() {
  Str255 text;
  GetTextString(kTextItem, text, 255);
  // A P-string's first byte is its length, so a single character is enough to enable OK.
  valid = text[0] > 0;
  SetItemEnable(kOKItem, valid);
}

void CEditNote::After() {
  if (edit) {
    edit->text = GetFieldString(kTextItem);
    // Cut to what a P-string can hold, since NewStickyNote passes the text on as one.
    if (edit->text.size() > 255) edit->text.resize(255);
    edit->colour = colour;
    // The flags are rebuilt from the two boxes alone, so any other bit the note carried is
    // dropped.
    edit->flags = int16_t((IsSet(kFirstContextItem) ? CSticky::kFirstContext : 0) |
                          (IsSet(kSecondContextItem) ? CSticky::kSecondContext : 0));
  }
  CForm::After();
}

// ---- the record forms' hooks ----

void InstallStickyNotes() {
  gRecordFormHooks.showRecordNotes = [](CRForm* form, int16_t table, uint32_t sequence) {
    // The form moved to another record: its window is emptied and hidden but kept for reuse.
    if (auto* window = dynamic_cast<CStickyNote*>(form->stickyNote)) {
      window->Clear();
      if (window->window) window->window->Hide();
    }
    // Both context flags are off, so a record window shows all the notes of its record.
    CheckForNotes(form, table, int(sequence), 0, 0);
    // Looked up again because CheckForNotes may just have made the window.
    auto* window = dynamic_cast<CStickyNote*>(form->stickyNote);
    if (window && window->notes.empty()) form->DoCommand(kCloseNoteCommand);
  };
  gRecordFormHooks.newStickyNote = [](CRForm* form) {
    if (!form->record) return false;
    // A record not yet saved has no sequence number: its note gets 0 until writeNewNotes supplies
    // the real one.
    const bool saved = form->mode == kExistingMode && form->selection;
    return NewStickyNote(form, form->record->FileNum(), saved ? form->selection->SequenceNumber() : 0);
  };
  gRecordFormHooks.holdsNewNotes = [](CRForm* form) {
    auto* window = dynamic_cast<CStickyNote*>(form->stickyNote);
    return window && window->HoldsNewNotes();
  };
  gRecordFormHooks.writeNewNotes = [](CRForm* form, int16_t table, uint32_t sequence) {
    if (auto* window = dynamic_cast<CStickyNote*>(form->stickyNote)) window->WriteNewNotes(table, int(sequence));
  };
  // A code check took a record: its notes beside the window of the field being left.
  gCodeCheckHooks.checkForNotes = [](int16_t table, uint32_t sequence, bool first, bool second) {
    CForm* form = nullptr;
    // Climbs from the field being edited through its supervisors to the nearest form. With no
    // field active there is no form, and no notes are shown.
    for (CBureaucrat* at = gEditText; at && !form; at = at->supervisor) form = dynamic_cast<CForm*>(at);
    if (form) CheckForNotes(form, table, int(sequence), first, second);
  };
}
