// Sticky notes over a real document: a new record's typed note written with the record's
// new sequence number, the window's limits, the notes of a record in order and by the
// entry windows' contexts, deleting from every open notes window, hovering, and a save
// killed part-way leaving record and note whole or absent.
#include "lists/notes/stickynote.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "app/windows/windowfactory.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "framework/forms/modal.h"
#include "framework/views/window.h"
#include "lists/grid/editfields.h"
#include "lists/killing_journal.h"
#include "lists/panes/xiconpane.h"
#include "lists/recform/recform.h"
#include "lists/validation/validation_fixture.h"
#include "platform/alert.h"
#include "platform/nativeview.h"
#include "structure_check.h"

namespace valnotes_test {

using namespace qs_test;

// Exercises sticky notes against a document on disk, reading results both from open windows and
// from the stored records. A note typed into a notes window stays in memory until WriteNewNotes
// gives it its record's number, through the record form's save or through StoreNote. CheckForNotes
// goes the other way: it gathers a record's stored notes into a window held in the form's
// stickyNote. Forms made by the fixture's helpers are listed in forms, and TearDown disposes of
// those still alive.
constexpr int16_t kNameForm = 19833, kTransactionForm = 20745;
constexpr int16_t kAnyForm = 12888;  // any built-in form stands for an entry window
// Grid rows count from the first field shown, so a field's row is its number less that of the
// first one.
constexpr int32_t kItemRow = kListItemField - kFirstShownField;

uint32_t FirstListSequence() {
  CSelection* all = CSelection::New(kListsFile, "");
  all->AllRecords();
  all->FirstRecord();
  // 0 stands for an empty table; the sequence number is asked for only when there is a first
  // record to have one.
  const uint32_t sequence = all->Empty() ? 0 : all->SequenceNumber();
  all->Dispose();
  return sequence;
}

// Links the two both ways, in order: the notes know their owner before IForm runs, and the owner
// gets its notes once IForm has succeeded. On failure the result is null and the owner's
// stickyNote is unchanged.
CStickyNote* OpenNotes(CForm* owner) {
  auto* notes = new CStickyNote;
  notes->owner = owner;
  if (!notes->IForm(CStickyNote::kForm, nullptr, owner)) return nullptr;
  owner->stickyNote = notes;
  return notes;
}

void AppendNew(CStickyNote* notes, const std::string& text, int16_t table, int16_t colour, int16_t flags) {
  Str255 p;
  StdToP(text, p);
  // The 0 is the owning record's number, not known yet for a new record; WriteNewNotes supplies it
  // later.
  notes->AppendNewNote(p, table, 0, colour, flags);
}

// A rectangle as its four sides, for comparing.
std::vector<int32_t> Sides(const LongRect& r) { return {r.top, r.left, r.bottom, r.right}; }

// Empty when the form has no notes window, so a comparison with an empty list also accepts a
// window that was never opened.
std::vector<std::string> Texts(CForm* form) {
  std::vector<std::string> texts;
  if (auto* notes = dynamic_cast<CStickyNote*>(form->stickyNote))
    for (const tNote& note : notes->notes) texts.push_back(note.text);
  return texts;
}

class NotesTest : public EntryAidsTest {
 protected:
  void SetUp() override {
    EntryAidsTest::SetUp();
    gFormTemplateTable = kBuiltInFormTemplates;
    // Copied before InstallRecordForms runs, so TearDown can put back the hooks as they were.
    saved = gRecordFormHooks;
    ClearClassMakers();
    InstallRecordForms();
    InstallStickyNotes();
  }
  void TearDown() override {
    // Tests dispose of many forms themselves, so each is asked first. Tracking is dropped in a
    // second pass, which keeps Disposed answerable for every form during this one.
    for (CForm*& form : forms)
      if (form && !Disposed(form)) form->Dispose();
    for (CForm* form : forms) ForgetDisposal(form);
    ClearClassMakers();
    gRecordFormHooks = saved;
    EntryAidsTest::TearDown();
  }
  CForm* Form(int16_t number) {
    auto* form = new CForm;
    if (!form->IForm(kAnyForm, nullptr, nullptr)) return nullptr;
    // One built-in template serves for all these forms. The number is replaced after IForm has
    // used the real one, and the notes code then takes the form for a name window or a transaction
    // window.
    form->formNumber = number;
    forms.push_back(form);
    DetectDisposal(form);
    return form;
  }
  // Gives a new, unsaved record in the lists table with one field filled in; its listing after a
  // save is "/North". Null if the form cannot be made.
  CRecForm* NewListRecordWindow() {
    auto* form = new CRecForm;
    if (!form->IForm(CRecForm::kForm, CSelection::New(kListsFile, ""), nullptr)) return nullptr;
    forms.push_back(form);
    DetectDisposal(form);
    form->FieldGrid()->SetText(kItemRow, 1, "North");
    return form;
  }
  // A stored note with its flags, as WriteNewNotes writes them.
  void StoreNote(int16_t table, uint32_t owner, const std::string& text, int16_t flags) {
    // A passing form exists just to own the notes window while the note is written. It stays in
    // forms after its disposal, where TearDown finds it already gone.
    CForm* holder = Form(kAnyForm);
    CStickyNote* notes = OpenNotes(holder);
    AppendNew(notes, text, table, 0, flags);
    // Gives the waiting note its owner, which AppendNew had left as 0.
    notes->WriteNewNotes(table, int(owner));
    holder->Dispose();
  }

  RecordFormHooks saved;
  std::vector<CForm*> forms;
};

TEST_F(NotesTest, ANewRecordsTypedNoteWaitsForItsSaveAndTakesItsNewSequenceNumber) {
  CRecForm* form = NewListRecordWindow();
  ASSERT_TRUE(form);
  CStickyNote* notes = OpenNotes(form);
  ASSERT_TRUE(notes);
  AppendNew(notes, "Check the spelling", kListsFile, 3, CSticky::kSecondContext);
  EXPECT_TRUE(notes->modified);
  // Closed now, the window only hides: the note waits for the record.
  EXPECT_FALSE(notes->Close(false));
  EXPECT_FALSE(notes->window->IsVisible());
  EXPECT_TRUE(StoredNotes().empty());
  // OK saves the record, which gives it a sequence number, and the hidden window's note is then
  // stored under that number.
  form->ItemHit(CRecForm::kOKItem);
  EXPECT_TRUE(Disposed(form));
  const uint32_t sequence = FirstListSequence();
  ASSERT_NE(sequence, 0u);
  // The last two values are the colour, 3, and the flags, where kSecondContext is 2.
  EXPECT_EQ(StoredNotes(), (std::vector<StoredNote>{{kListsFile, sequence, "Check the spelling", 3, 2}}));
  EXPECT_SOUND_STRUCTURE(*gIFS);
}

TEST_F(NotesTest, ANotesWindowHoldsTenNotesAndEachStoredNoteOnce) {
  CStickyNote* notes = OpenNotes(Form(kNameForm));
  ASSERT_TRUE(notes);
  const int beeps = platform::HeadlessAlerts::Instance().BeepCount();
  Str255 text;
  StdToP("note", text);
  // The 40 is the slot of a stored note. Offering the same slot again is refused, which keeps one
  // stored note from showing twice.
  EXPECT_TRUE(notes->AppendNote(text, kNameFile, 7, 0, 40, 3));
  EXPECT_FALSE(notes->AppendNote(text, kNameFile, 7, 0, 40, 3));  // the same slot
  // Starts at 1 because one note is already in: nine more make the ten allowed.
  for (int n = 1; n < CStickyNote::kMaxNotes; ++n) EXPECT_TRUE(notes->AppendNewNote(text, kNameFile, 7, 0, 3));
  // The repeated slot was refused in silence; a full window, tried next, beeps.
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), beeps);
  EXPECT_FALSE(notes->AppendNewNote(text, kNameFile, 7, 0, 3));
  EXPECT_FALSE(notes->AppendNote(text, kNameFile, 7, 0, 41, 3));
  // One beep for each refusal: a new note and a stored one are held to the same limit.
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), beeps + 2);
  EXPECT_EQ(notes->notes.size(), size_t(CStickyNote::kMaxNotes));
  // Ten blocks stacked from the top; the window as high as they are.
  std::vector<LongRect> blocks = notes->Blocks();
  ASSERT_EQ(blocks.size(), size_t(CStickyNote::kMaxNotes));
  for (size_t i = 1; i < blocks.size(); ++i) {
    // The blocks touch without a gap or an overlap, so every height inside the stack belongs to
    // one note.
    EXPECT_EQ(blocks[i].top, blocks[i - 1].bottom);
    EXPECT_EQ(blocks[i].bottom - blocks[i].top, blocks[0].bottom - blocks[0].top);
  }
  // A one-line text: its line and 16 (at least 32), and 12 above and below.
  EXPECT_GE(blocks[0].bottom - blocks[0].top, 54);
  EXPECT_LE(blocks[0].bottom - blocks[0].top, 56);
}

TEST_F(NotesTest, ARecordsNotesShowInOrderAndEntryWindowsShowThoseOfTheirContext) {
  StoreNote(kNameFile, 42, "both", CSticky::kFirstContext | CSticky::kSecondContext);
  StoreNote(kNameFile, 42, "sales only", CSticky::kSecondContext);
  // Belongs to record 43, so it must not appear in any case below, all of which ask for 42.
  StoreNote(kNameFile, 43, "another name", 3);
  StoreNote(kNameFile, 42, "purchases only", CSticky::kFirstContext);
  StoreNote(kJobSheetFile, 42, "job sheet", 0);
  // first and second are the contexts asked for. The name's own window shows all its notes
  // whatever is asked. In a transaction window a name's note must have every context asked for:
  // with both, "sales only" and "purchases only" drop out and "both" is left. The job sheet's note
  // has no flags and shows even so.
  const struct {
    int16_t form, table;
    bool first, second;
    std::vector<std::string> shown;
  } cases[] = {
      {kNameForm, kNameFile, false, false, {"both", "sales only", "purchases only"}},
      {kNameForm, kNameFile, true, false, {"both", "sales only", "purchases only"}},
      {kTransactionForm, kNameFile, true, false, {"both", "purchases only"}},
      {kTransactionForm, kNameFile, false, true, {"both", "sales only"}},
      {kTransactionForm, kNameFile, true, true, {"both"}},
      {kTransactionForm, kJobSheetFile, true, true, {"job sheet"}},
      {kNameForm, kAccountFile, false, false, {}},
  };
  for (const auto& c : cases) {
    CForm* form = Form(c.form);
    CheckForNotes(form, c.table, 42, c.first, c.second);
    EXPECT_EQ(Texts(form), c.shown) << c.form << " " << c.first << c.second;
    // Asked only where notes are expected, since a record without any gives the form no window to
    // look at.
    if (!c.shown.empty()) EXPECT_TRUE(form->stickyNote->window->IsVisible());
    form->Dispose();
  }
}

TEST_F(NotesTest, HoveringANoteShowsTheButtonsItsOwnerAllows) {
  StoreNote(kNameFile, 42, "first", 3);
  StoreNote(kNameFile, 42, "a second note, long enough to wrap onto more than one line of the window", 3);
  for (int16_t formNumber : {kNameForm, kTransactionForm}) {
    CForm* form = Form(formNumber);
    CheckForNotes(form, kNameFile, 42, 0, 0);
    auto* notes = dynamic_cast<CStickyNote*>(form->stickyNote);
    ASSERT_TRUE(notes && notes->pane);
    std::vector<LongRect> blocks = notes->Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    // The second text wraps, so its block is taller; the button places below are therefore
    // measured from that block's own bottom.
    EXPECT_GT(blocks[1].bottom - blocks[1].top, blocks[0].bottom - blocks[0].top);
    // Five pixels inside the second block; hovered counts from 0, so it becomes 1.
    notes->pane->AdjustCursor(LongPoint{blocks[1].top + 5, blocks[1].left + 5});
    EXPECT_EQ(notes->pane->hovered, 1);
    LongRect remove, edit, open;
    notes->pane->ButtonRects(remove, edit, open);
    // The buttons hang from a corner 12 pixels in from the block's bottom and the pane's right
    // edge.
    const int32_t bottom = blocks[1].bottom - 12, right = notes->pane->frame.right - 12;
    if (formNumber == kNameForm) {
      // The name's own window: delete and edit.
      EXPECT_EQ(Sides(remove), Sides(LongRect{bottom - 14, right - 14, bottom, right}));
      // Edit is 40 wide and ends at right - 20, which leaves 6 pixels between it and the 14-wide
      // delete button.
      EXPECT_EQ(Sides(edit), Sides(LongRect{bottom - 14, right - 60, bottom, right - 20}));
      EXPECT_EQ(notes->pane->ButtonAt(LongPoint{bottom - 5, right - 5}), 1);
    } else {
      EXPECT_EQ(Sides(open), Sides(LongRect{bottom - 14, right - 22, bottom, right - 8}));
      EXPECT_EQ(notes->pane->ButtonAt(LongPoint{bottom - 5, right - 5}), 0);
      // Open spans right - 22 to right - 8. A point at right - 5 lies beyond it and gives 0,
      // though the same point is on delete in the name's window; right - 15 is inside and gives 3.
      EXPECT_EQ(notes->pane->ButtonAt(LongPoint{bottom - 5, right - 15}), 3);
    }
    form->Dispose();
  }
}

TEST_F(NotesTest, DeletingANoteTakesItFromEveryOpenNotesWindow) {
  StoreNote(kNameFile, 42, "keep", 3);
  StoreNote(kNameFile, 42, "delete me", 3);
  CForm* nameWindow = Form(kNameForm);
  CForm* entryWindow = Form(kTransactionForm);
  CheckForNotes(nameWindow, kNameFile, 42, 0, 0);
  CheckForNotes(entryWindow, kNameFile, 42, 0, 0);
  auto* notes = dynamic_cast<CStickyNote*>(nameWindow->stickyNote);
  ASSERT_TRUE(notes);
  // Queued answers count buttons from 0, so 1 is the second. It is used up by the first
  // DeleteNote, and the next call gets the first button.
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // Don't Delete
  notes->DeleteNote(1);
  // Refusing must change nothing, and the other window is the one to look at, as it would lose the
  // note too.
  EXPECT_EQ(Texts(entryWindow), (std::vector<std::string>{"keep", "delete me"}));
  notes->DeleteNote(1);  // Delete: the first button
  EXPECT_EQ(Texts(nameWindow), (std::vector<std::string>{"keep"}));
  EXPECT_EQ(Texts(entryWindow), (std::vector<std::string>{"keep"}));
  // The note is gone from the document as well as from the windows, and the one kept still has its
  // colour and flags.
  EXPECT_EQ(StoredNotes(), (std::vector<StoredNote>{{kNameFile, 42, "keep", 0, 3}}));
  // The last note gone, its windows close.
  notes->DeleteNote(0);
  EXPECT_EQ(nameWindow->stickyNote, nullptr);
  EXPECT_EQ(entryWindow->stickyNote, nullptr);
  EXPECT_TRUE(StoredNotes().empty());
  EXPECT_SOUND_STRUCTURE(*gIFS);
}

TEST_F(NotesTest, ARecordsNotesWindowIsItsWindowsChildBesideItAndNeverTakesTheKeyboard) {
  StoreNote(kNameFile, 42, "gate code changed", 3);
  CForm* owner = Form(kNameForm);
  // The owner must have the keyboard before its notes appear, or there would be nothing for them
  // to take from it.
  owner->xwindow->Select();
  platform::NativeWindow* ownerWindow = owner->xwindow->nativeWindow;
  ASSERT_EQ(platform::NativeWindow::KeyWindow(), ownerWindow);
  CheckForNotes(owner, kNameFile, 42, 0, 0);
  auto* notes = dynamic_cast<CStickyNote*>(owner->stickyNote);
  ASSERT_TRUE(notes && notes->window);
  platform::NativeWindow* own = notes->window->nativeWindow;
  EXPECT_TRUE(own->style & platform::kUtilityWindow);
  EXPECT_TRUE(own->style & platform::kChildWindow);
  EXPECT_EQ(own->parentWindow, ownerWindow);
  EXPECT_TRUE(own->IsVisible());
  // Shown, and even brought to the front, it leaves the keyboard with its owner.
  EXPECT_EQ(platform::NativeWindow::KeyWindow(), ownerWindow);
  // The framework's way and the platform's way to the front are both tried, and neither may move
  // the keyboard.
  notes->window->Select();
  own->MakeKeyAndOrderFront();
  EXPECT_EQ(platform::NativeWindow::KeyWindow(), ownerWindow);
  // Beside the owner, not over it.
  const platform::NRect ownerFrame = ownerWindow->Frame(), frame = own->Frame();
  // Either side will do: wholly to the right of the owner or wholly to its left.
  EXPECT_TRUE(frame.x >= ownerFrame.x + ownerFrame.width || frame.x + frame.width <= ownerFrame.x)
      << frame.x << " beside " << ownerFrame.x << "+" << ownerFrame.width;
  // The tops of the two contents line up, not the frames, whose title bars may differ in height.
  EXPECT_EQ(own->ContentRect().y, ownerWindow->ContentRect().y);
  // The user moves the owner: the notes follow.
  const platform::NRect before = own->ContentRect();
  // UserMoved takes the new position and not a distance: 30 to the left and 25 along y, and the
  // notes must shift by the same amounts.
  ownerWindow->UserMoved({ownerWindow->ContentRect().x - 30, ownerWindow->ContentRect().y + 25});
  EXPECT_EQ(own->ContentRect().x, before.x - 30);
  EXPECT_EQ(own->ContentRect().y, before.y + 25);
  // Other forms' windows are no one's children.
  EXPECT_FALSE(ownerWindow->style & platform::kChildWindow);
  EXPECT_EQ(ownerWindow->parentWindow, nullptr);
}

TEST_F(NotesTest, TheNoteEditorRingsTheChosenColourAndGrowsToShowItsOptions) {
  // InstallIconPaneHooks may replace this maker, so it is kept here and put back at the end.
  const FormItemMaker iconMaker = gFormItemMakers[kItemIconButton];
  InstallIconPaneHooks();
  // The editor reads this flag on opening and updates it when the options are unfolded, so it has
  // to be set before IForm.
  gShowStickyNoteOptions = false;
  auto* edit = new CEditNote::tEdit;
  edit->table = kNameFile;
  edit->text = "Prefers e-mail";
  edit->colour = 2;
  edit->flags = CSticky::kSecondContext;
  auto* editor = new CEditNote;
  ASSERT_TRUE(editor->IForm(CEditNote::kForm, edit, nullptr));
  // Lists the swatches that have a frame, so a stale ring beside the new one would show. The -1
  // returned for a missing swatch matches no expected list.
  auto ringed = [&] {
    std::vector<int16_t> items;
    for (int16_t item = CEditNote::kFirstSwatch; item <= CEditNote::kLastSwatch; ++item) {
      auto* swatch = dynamic_cast<CXIconPane*>(editor->GetPane(item, 0));
      if (!swatch) return std::vector<int16_t>{-1};
      if (swatch->frameIcon) items.push_back(item);
    }
    return items;
  };
  auto height = [&] {
    LongRect interior;
    editor->window->GetInterior(interior);
    return interior.bottom - interior.top;
  };
  auto disclosure = [&] { return dynamic_cast<CXIconPane*>(editor->GetPane(CEditNote::kOptionsItem, 0))->iconID; };
  // A swatch's item is kFirstSwatch plus its colour, so colour 2 rings item 7 and the later choice
  // of colour 4 rings item 9.
  EXPECT_EQ(ringed(), std::vector<int16_t>{7});
  // A name's note opens with its options folded away, the window 50 pixels shorter.
  EXPECT_FALSE(editor->GetPane(CEditNote::kFirstContextItem, 0)->IsVisible());
  EXPECT_EQ(disclosure(), CEditNote::kClosedDisclosure);
  // Measured while folded, so the later heights are compared with the window's own and not with a
  // fixed number.
  const int32_t folded = height();
  editor->ItemHit(CEditNote::kOptionsItem);
  EXPECT_EQ(height(), folded + CEditNote::kOptionsHeight);
  EXPECT_TRUE(editor->GetPane(CEditNote::kSecondContextItem, 0)->IsVisible());
  EXPECT_EQ(disclosure(), CEditNote::kOpenDisclosure);
  EXPECT_TRUE(gShowStickyNoteOptions);
  editor->ItemHit(CEditNote::kFirstSwatch + 4);
  EXPECT_EQ(ringed(), std::vector<int16_t>{9});
  editor->ItemHit(CEditNote::kOptionsItem);
  EXPECT_EQ(height(), folded);
  EXPECT_EQ(disclosure(), CEditNote::kClosedDisclosure);
  // Copies the choices back into edit: the new colour, and the flags as they were, although their
  // boxes were shown and hidden again.
  editor->After();
  EXPECT_EQ(edit->colour, 4);
  EXPECT_EQ(edit->flags, CSticky::kSecondContext);
  editor->Dispose();
  // The test made edit and disposes of it, after the editor that was using it.
  edit->Dispose();
  gShowStickyNoteOptions = false;
  gFormItemMakers[kItemIconButton] = iconMaker;
}

TEST_F(NotesTest, MakeStickyNoteWritesANoteAtOnce) {
  Str255 text;
  // A Str255 holds at most 255 characters, so 255 of the 300 go in, and the stored text must keep
  // all of those.
  StdToP(std::string(300, 'x'), text);
  const int32_t slot = MakeStickyNote(kProductFile, 9, text, 4);
  EXPECT_GE(slot, 0);
  const std::vector<StoredNote> notes = StoredNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].table, kProductFile);
  EXPECT_EQ(notes[0].owner, 9u);
  EXPECT_EQ(notes[0].colour, 4);
  EXPECT_EQ(notes[0].flags, 0);
  EXPECT_EQ(notes[0].text.size(), 255u);
}

TEST_F(NotesTest, ASaveKilledPartWayLeavesTheRecordAndItsNoteWholeOrAbsent) {
  // Closes the document, so the file is complete on disk when it is copied.
  document.reset();
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(path, pristine, std::filesystem::copy_options::overwrite_existing);
  // Each call of the journal in turn, and none.
  for (int kill : {1, 2, 3, 4, 5, 6, 0}) {
    SCOPED_TRACE(kill);
    // Session files of the last round would otherwise be there for the restore to find beside a
    // fresh copy of the document.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(RunKilledChild(path, kill, [this] {
      CRecForm* form = NewListRecordWindow();
      // _exit ends the child at once, without running the exit handlers it shares with the test
      // program; the code tells which step failed.
      if (!form) _exit(1);
      CStickyNote* notes = OpenNotes(form);
      if (!notes) _exit(2);
      AppendNew(notes, "with its record", kListsFile, 1, 3);
      // This one call saves both record and note, so a kill inside it can fall between the two.
      form->ItemHit(CRecForm::kOKItem);
    }));
    AppJournalDocument after(path);
    ASSERT_TRUE(after.Open());
    // The restore has to run before anything is read, since the file may have been left in the
    // middle of a change.
    gSession->DoServerAutoRestore();
    const std::vector<std::string> rows = ListsRows();
    const std::vector<StoredNote> notes = StoredNotes();
    if (rows.empty()) {
      EXPECT_TRUE(notes.empty());
      // An empty table is a fair result after a kill, but not when the save was left to finish.
      EXPECT_NE(kill, 0);
    } else {
      EXPECT_EQ(rows, std::vector<std::string>{"/North"});
      // The note must carry the number of the record that was restored, not merely exist.
      EXPECT_EQ(notes, (std::vector<StoredNote>{{kListsFile, FirstListSequence(), "with its record", 1, 3}}));
    }
    EXPECT_SOUND_STRUCTURE(*gIFS);
  }
}

}  // namespace valnotes_test
