// Record forms over the names table of a real document, built from a test template with
// the real controls: the mode the selection gives, the buttons' enabling and default,
// saving through OK and Next, the sequence number scripts read, the slot left for the
// list, read-only users and refused locks, the list told of a new record, and which open
// windows count as using a code.
#include "framework/forms/rform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xedittext.h"
#include "framework/core/machineevent.h"
#include "framework/realforms_fixture.h"
#include "model/document_fixture.h"
#include "model/business/names.h"
#include "model/ledgers/periodops.h"
#include "platform/cursor.h"
#include "platform/memory.h"
#include "platform/events.h"
#include "support/pstr.h"

namespace qs_test {
namespace rform_test {
namespace {

int gSaves = 0;  // by every form, counted past its disposal
int gOKHits = 0;

enum : int16_t { kCode = 1, kNameField = 2, kPrevious = 3, kNext = 4, kOK = 5, kCancel = 6 };

// A names window as the names subsystem would make one: code and name from the record,
// Previous, Next and OK through the record cycle, and After writing the record.
class NameForm : public CRForm {
 public:
  CName* Name() { return static_cast<CName*>(record); }
  void Before(CObject* data) override {
    LoadRec();
    if (record) {
      Str255 text;
      Name()->RCode(text);
      SetTextString(kCode, text);
      Name()->RName(text);
      SetTextString(kNameField, text);
    }
    CRForm::Before(data);
  }
  void ItemHit(int16_t item) override {
    CRForm::ItemHit(item);
    switch (item) {
      case kPrevious:
        PreviousRecord();
        break;
      case kNext:
        NextRecord();
        break;
      case kOK:
        ++gOKHits;
        OKRecord();
        break;
      default:
        changed = 1;
        break;
    }
  }
  void After() override {
    Str255 text;
    GetTextString(kCode, text, 255);
    Name()->WCode(text);
    GetTextString(kNameField, text, 255);
    Name()->WName(text);
    bool added = record->IsNew();
    record->Write();
    ++saves;
    ++gSaves;
    if (added) NotifyRecordAdded(selection->RecordNumber(), record);
    changed = 0;
    CForm::After();
  }
  bool CodeUsedInRecord(int16_t table, ConstStringPtr code) override {
    ++asked;
    Str255 mine;
    Name()->RCode(mine);
    return table == kNameFile && PToStd(mine) == PToStd(code);
  }
  int saves = 0;
  int asked = 0;
};

// A real document beside the form fixture.
class Document : public DocumentFixture {
 public:
  using DocumentFixture::SetUp;
  using DocumentFixture::TearDown;
  using DocumentFixture::Reopen;
  void TestBody() override {}
};

struct Stored {
  std::string code;
  std::vector<unsigned char> image;
  uint32_t sequence;
  bool operator==(const Stored& other) const {
    return code == other.code && image == other.image && sequence == other.sequence;
  }
};

class RecordForms : public RealFormsTest {
 protected:
  void SetUp() override {
    RealFormsTest::SetUp();
    gFormTemplateTable = CompiledFixtureForms("rform", {"19833-name.txt", "150-plain.txt"});
    document.SetUp();
    gRecordFormHooks = {};
    gLastSlot = -1;
    gSaves = 0;
  }
  void TearDown() override {
    for (CForm* form : opened)
      if (!Disposed(form)) form->Dispose();
    gRecordFormHooks = {};
    gUserIsReadOnly = nullptr;
    gCodeUsedInOpenRecord = nullptr;
    SetLockGrant(nullptr);
    document.TearDown();
    RealFormsTest::TearDown();
  }

  static void AddName(const std::string& code, const std::string& name) {
    CSelection* selection = CSelection::New(kNameFile, "");
    auto* record = new CName;
    record->IRecord(selection);
    record->New();
    record->WCode(P(code));
    record->WName(P(name));
    record->Write();
    record->Dispose();
    selection->Dispose();
  }
  static void AddNames(int count) {
    for (int n = 1; n <= count; ++n) AddName("N" + std::to_string(n), "Name " + std::to_string(n));
  }

  // Every stored name, in slot order, with its image and sequence number.
  static std::vector<Stored> StoredNames() {
    std::vector<Stored> stored;
    CSelection* selection = CSelection::New(kNameFile, "");
    selection->AllRecords();
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      std::vector<unsigned char> image(size_t(selection->BufferSize()));
      selection->LoadRecord(image.data());
      Str255 code;
      selection->Fetch(image.data(), CName::kCode, code);
      stored.push_back({PToStd(code), image, selection->SequenceNumber()});
    }
    selection->Dispose();
    return stored;
  }

  // All names with the cursor on record `at` (-1: before the first).
  static CSelection* Names(int32_t at) {
    CSelection* selection = CSelection::New(kNameFile, "names");
    selection->AllRecords();
    if (at >= 0) {
      selection->SeekToIndex(at);
    } else {
      selection->FirstRecord();
      selection->PrevRecord();
    }
    return selection;
  }

  // An empty selection: the form makes a new record.
  static CSelection* NoNames() {
    CSelection* selection = Names(-1);
    selection->ClearSelection();
    return selection;
  }

  // A names form over the selection, not yet opened.
  static NameForm* MakeForm(CSelection* selection) {
    auto* form = new NameForm;
    form->selection = selection;
    auto* name = new CName;
    name->IRecord(selection);
    form->record = name;
    return form;
  }

  NameForm* OpenForm(CSelection* selection, int16_t number = 19833,
                     CBureaucrat* opener = nullptr) {
    NameForm* form = MakeForm(selection);
    form->previousItem = kPrevious;
    form->nextItem = kNext;
    form->okItem = kOK;
    EXPECT_TRUE(form->IForm(number, nullptr, opener));
    opened.push_back(form);
    return form;
  }

  // The user types into a field: its text changes and the form hears of it.
  static void Type(CForm* form, int16_t item, const std::string& text) {
    form->SetFieldString(item, text);
    form->DoCommand(kItemMessage | item);
  }
  static void Click(CForm* form, int16_t item) { form->DoCommand(kItemMessage | item); }
  static bool Enabled(CForm* form, int16_t item) { return form->GetPane(item)->IsEnabled(); }
  static std::string Sequence(CForm* form) {
    std::string value;
    form->ScriptGetFieldValue(form->ScriptFindNamedField("SEQUENCE_NUMBER"), value);
    return value;
  }
  static int ReadOnlyNotices() {
    int count = 0;
    for (const auto& alert : Alerts().Shown())
      if ((alert.messageText + alert.informativeText).find("read-only access") != std::string::npos)
        ++count;
    return count;
  }

  Document document;
  std::vector<CForm*> opened;
};

TEST_F(RecordForms, TheSelectionDecidesTheMode) {
  AddNames(3);
  struct Case {
    const char* what;
    int32_t keep;  // records the selection keeps
    int32_t at;
    uint8_t mode;
    bool isNew;
    std::string code;
  };
  const Case cases[] = {
      {"an empty selection makes a new record", 0, -1, kNewRecordMode, true, ""},
      {"one record before the cursor is copied", 1, -1, kDuplicateMode, true, "N1"},
      {"one record under the cursor is edited", 1, 0, kExistingMode, false, "N1"},
      {"several records: the current one", 3, 1, kExistingMode, false, "N2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSelection* selection = Names(-1);
    while (selection->RecordsInSelection() > c.keep) {
      selection->LastRecord();
      selection->RemoveCurrentRecordFromSelection();
    }
    if (c.at >= 0) {
      selection->SeekToIndex(c.at);
    } else if (c.keep > 0) {
      selection->FirstRecord();
      selection->PrevRecord();  // the cursor before the first record
    }
    NameForm* form = OpenForm(selection);
    EXPECT_EQ(form->mode, c.mode);
    EXPECT_EQ(form->record->IsNew(), c.isNew);
    EXPECT_EQ(form->GetFieldString(kCode), c.code);
    EXPECT_EQ(form->changed != 0, c.isNew);  // a record not yet written is a change
    form->Dispose();
  }
  EXPECT_EQ(StoredNames().size(), 3u);  // opening writes nothing
}

TEST_F(RecordForms, PreviousAndNextFollowThePlaceAndTheDefaultFollowsNext) {
  AddNames(3);
  struct Case {
    const char* what;
    int32_t at;  // -2: an empty selection
    bool previous, next;
    int16_t defaultItem;
  };
  const Case cases[] = {
      {"first record", 0, false, true, kNext},
      {"middle record", 1, true, true, kNext},
      {"last record: OK is the default", 2, true, false, kOK},
      {"a new record: Next saves and starts another", -2, false, true, kNext},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSelection* selection = Names(c.at < 0 ? -1 : c.at);
    if (c.at == -2) selection->ClearSelection();
    NameForm* form = OpenForm(selection);
    EXPECT_EQ(Enabled(form, kPrevious), c.previous);
    EXPECT_EQ(Enabled(form, kNext), c.next);
    EXPECT_TRUE(Enabled(form, kOK));
    EXPECT_EQ(form->defaultItem, c.defaultItem);
    form->Dispose();
  }
}

std::vector<uint32_t>& NotesShown() {
  static std::vector<uint32_t> shown;
  return shown;
}

TEST_F(RecordForms, NextAndPreviousWalkTheSelectionSavingChanges) {
  AddNames(3);
  NotesShown().clear();
  gRecordFormHooks.showRecordNotes = [](CRForm*, int16_t table, uint32_t sequence) {
    EXPECT_EQ(table, kNameFile);
    NotesShown().push_back(sequence);
  };
  InstallRecordingScript();
  const std::vector<Stored> stored = StoredNames();
  auto* note = new CForm;  // the record's sticky note beside the window
  ASSERT_TRUE(note->IForm(150, nullptr, nullptr));
  NameForm* form = OpenForm(Names(0));
  form->stickyNote = note;
  Type(form, kNameField, "Renamed");
  Click(form, kNext);  // the default: Return would do the same
  EXPECT_EQ(form->GetFieldString(kCode), "N2");
  EXPECT_TRUE(Disposed(note));  // Next closes the record's notes
  EXPECT_EQ(form->stickyNote, nullptr);
  EXPECT_TRUE(Enabled(form, kPrevious));
  Click(form, kNext);
  EXPECT_EQ(form->GetFieldString(kCode), "N3");
  EXPECT_FALSE(Enabled(form, kNext));
  EXPECT_EQ(form->defaultItem, kOK);
  Click(form, kPrevious);  // unchanged: nothing saved
  EXPECT_EQ(form->GetFieldString(kCode), "N2");
  EXPECT_EQ(form->saves, 1);
  EXPECT_TRUE(gAccepted);
  // The helper script and the notes hear of each record as it comes up.
  EXPECT_EQ(std::count(ScriptCalls().begin(), ScriptCalls().end(), "before 19833"), 4);
  EXPECT_EQ(std::count(ScriptCalls().begin(), ScriptCalls().end(), "after 19833"), 1);
  EXPECT_EQ(NotesShown(), (std::vector<uint32_t>{stored[0].sequence, stored[1].sequence,
                                                 stored[2].sequence, stored[1].sequence}));
  Click(form, kOK);
  EXPECT_TRUE(Disposed(form));
  document.Reopen();
  CSelection* selection = Names(0);
  auto* name = new CName;
  name->IRecord(selection);
  name->Read();
  Str255 text;
  name->RName(text);
  EXPECT_EQ(PToStd(text), "Renamed");
  name->Dispose();
  selection->Dispose();
}

TEST_F(RecordForms, ADuplicateSavedThroughNextBecomesANewRecordWindow) {
  AddName("ACME", "Acme Ltd");
  CSelection* selection = Names(-1);
  NameForm* form = OpenForm(selection);
  ASSERT_EQ(form->mode, kDuplicateMode);
  Type(form, kCode, "ACME2");
  Click(form, kNext);
  EXPECT_EQ(form->mode, kNewRecordMode);
  EXPECT_TRUE(form->record->IsNew());
  EXPECT_EQ(form->GetFieldString(kCode), "");  // a blank record, not the copy again
  EXPECT_EQ(form->defaultItem, kNext);
  // With Shift held the next new record starts as a copy of the one just saved.
  Type(form, kCode, "ACME3");
  platform::HeadlessCursors::Instance().SetModifierFlags(platform::kShiftKeyFlag);
  Click(form, kNext);
  platform::HeadlessCursors::Instance().SetModifierFlags(0);
  EXPECT_EQ(form->mode, kNewRecordMode);  // for the rest of its life
  EXPECT_TRUE(form->record->IsNew());
  EXPECT_EQ(form->GetFieldString(kCode), "ACME3");
  Click(form, kCancel);
  std::vector<std::string> codes;
  for (const Stored& stored : StoredNames()) codes.push_back(stored.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"ACME", "ACME2", "ACME3"}));
}

// What a helper script reads from the form in its After hook.
std::vector<std::string>& AfterReadings() {
  static std::vector<std::string> readings;
  return readings;
}

TEST_F(RecordForms, TheSequenceNumberIsZeroUntilANewRecordIsSaved) {
  AddNames(2);
  AfterReadings().clear();
  gFormScriptHooks.installed = true;
  gFormScriptHooks.after = [](CForm* form) {
    std::string value;
    form->ScriptGetFieldValue(kSequenceNumberItem, value);
    AfterReadings().push_back(value);
  };
  NameForm* form = OpenForm(NoNames());
  EXPECT_EQ(Sequence(form), "0");
  std::string readOnly;
  form->ScriptGetFieldValue(kReadOnlyItem, readOnly);
  EXPECT_EQ(readOnly, "0");
  Type(form, kCode, "NEW");
  Click(form, kOK);
  ASSERT_EQ(AfterReadings().size(), 1u);
  std::vector<Stored> stored = StoredNames();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(AfterReadings()[0], std::to_string(stored[2].sequence));
  EXPECT_NE(AfterReadings()[0], "0");

  NameForm* existing = OpenForm(Names(1));
  EXPECT_EQ(Sequence(existing), std::to_string(stored[1].sequence));
}

TEST_F(RecordForms, TheLastSlotIsTheRecordTheFormShowed) {
  AddNames(3);
  NameForm* form = OpenForm(Names(2));
  int32_t slot = form->selection->RecordNumber();
  Click(form, kCancel);
  EXPECT_EQ(gLastSlot, slot);

  form = OpenForm(NoNames());
  Type(form, kCode, "NEW");
  Click(form, kOK);
  CSelection* all = Names(3);
  EXPECT_EQ(gLastSlot, all->RecordNumber());  // the record just added
  all->Dispose();

  gLastSlot = 7;
  auto* bare = new NameForm;  // a form with no selection
  ASSERT_TRUE(bare->IForm(150, nullptr, nullptr));
  bare->Dispose();
  EXPECT_EQ(gLastSlot, -1);
}

TEST_F(RecordForms, AReadOnlyUserNeverSavesAndIsToldOnceEachTime) {
  AddNames(3);
  gUserIsReadOnly = [] { return true; };
  AfterReadings().clear();
  gFormScriptHooks.installed = true;
  gFormScriptHooks.after = [](CForm*) { AfterReadings().push_back("after"); };
  const std::vector<Stored> before = StoredNames();
  NameForm* form = OpenForm(Names(0));
  EXPECT_TRUE(form->readOnly);
  std::string readOnly;
  form->ScriptGetFieldValue(kReadOnlyItem, readOnly);
  EXPECT_EQ(readOnly, "1");

  Type(form, kNameField, "Changed");
  Click(form, kNext);
  EXPECT_EQ(ReadOnlyNotices(), 1);
  EXPECT_EQ(form->GetFieldString(kCode), "N2");
  Click(form, kNext);  // nothing changed: nothing to tell
  EXPECT_EQ(ReadOnlyNotices(), 1);
  Type(form, kNameField, "Changed");
  Click(form, kPrevious);
  EXPECT_EQ(ReadOnlyNotices(), 2);
  EXPECT_EQ(form->GetFieldString(kCode), "N2");
  Type(form, kNameField, "Changed");
  Click(form, kOK);
  EXPECT_EQ(ReadOnlyNotices(), 3);
  EXPECT_TRUE(Disposed(form));

  EXPECT_EQ(gSaves, 0);
  EXPECT_TRUE(AfterReadings().empty());
  EXPECT_EQ(StoredNames(), before);
}

TEST_F(RecordForms, ARefusedLockLeavesTheWindowForViewingOnly) {
  AddNames(2);
  static int32_t refusedSlot;
  CSelection* probe = Names(0);
  refusedSlot = probe->RecordNumber();
  probe->Dispose();
  SetLockGrant([](const CSelection*, int32_t slot) { return slot != refusedSlot; });
  const std::vector<Stored> before = StoredNames();

  NameForm* form = OpenForm(Names(0));
  EXPECT_TRUE(form->readOnly);
  Type(form, kNameField, "Changed");
  Click(form, kNext);  // dropped, told once; the next record's lock is granted
  EXPECT_EQ(ReadOnlyNotices(), 1);
  EXPECT_EQ(form->GetFieldString(kCode), "N2");
  EXPECT_FALSE(form->readOnly);
  Click(form, kPrevious);
  EXPECT_TRUE(form->readOnly);
  Type(form, kNameField, "Changed");
  Click(form, kOK);
  EXPECT_EQ(ReadOnlyNotices(), 2);
  EXPECT_EQ(gSaves, 0);
  EXPECT_EQ(StoredNames(), before);
}

TEST_F(RecordForms, ARefusingScriptOrFieldKeepsTheFormOnItsRecord) {
  AddNames(2);
  gFormScriptHooks.installed = true;
  gFormScriptHooks.validate = [](CForm*) { return false; };
  NameForm* form = OpenForm(Names(0));
  Type(form, kNameField, "Changed");
  Click(form, kNext);
  EXPECT_EQ(form->GetFieldString(kCode), "N1");
  EXPECT_TRUE(form->changed);
  EXPECT_EQ(form->saves, 0);
  Click(form, kOK);
  EXPECT_FALSE(Disposed(form));
  EXPECT_FALSE(gAccepted);
  EXPECT_EQ(form->saves, 0);
}

// Opened hidden and shown by its opener, as the lists may show a record window, the form tells
// the scripts of its set-up again once it is on the screen; and OK on an unchanged record
// is still theirs to refuse.
TEST_F(RecordForms, TheScriptsHearAShownRecordWindowAndMayRefuseAnUnchangedOK) {
  AddNames(1);
  static std::vector<bool> beforeVisible;
  static int validations = 0;
  beforeVisible.clear();
  validations = 0;
  gFormScriptHooks.installed = true;
  gFormScriptHooks.before = [](CForm* form) { beforeVisible.push_back(form->window->IsVisible()); };
  gFormScriptHooks.validate = [](CForm*) { return ++validations > 1; };
  gSuppressNewWindowSelect = true;  // left hidden at its opening
  NameForm* form = OpenForm(Names(0));
  gSuppressNewWindowSelect = false;
  ASSERT_FALSE(form->window->IsVisible());
  form->window->Select();
  form->window->Select();
  EXPECT_EQ(beforeVisible, (std::vector<bool>{false, true})) << "told once shown, and only once";
  Click(form, kOK);
  EXPECT_EQ(validations, 1);
  EXPECT_FALSE(Disposed(form)) << "the refused OK closed the window";
  Click(form, kOK);
  EXPECT_EQ(validations, 2);
  EXPECT_TRUE(Disposed(form));
  EXPECT_TRUE(gAccepted);
}

// A field that tells its form of typing only after a pause: the buttons that save or step
// take what was typed the moment before, not only the default button.
TEST_F(RecordForms, TextTypedJustBeforeABrowseOrOKIsSaved) {
  struct Case {
    const char* what;
    int32_t at;
    int16_t button;
    const char* saved;  // the code of the record that should hold the typed name
  };
  const Case cases[] = {
      {"Next", 0, kNext, "N1"},
      {"Previous", 1, kPrevious, "N2"},
      {"OK while Next is the default", 0, kOK, "N1"},
  };
  AddNames(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gSaves = 0;
    NameForm* form = OpenForm(Names(c.at));
    ASSERT_EQ(form->defaultItem, kNext);
    form->GoToField(kNameField);
    auto* field = dynamic_cast<CXEditText*>(form->EditText(kNameField));
    ASSERT_NE(field, nullptr);
    field->SetMode(field->GetMode() | kEditDelayed);
    field->SelectAll();
    for (const char* key : {"T", "y", "p", "e", "d"})
      form->window->GetNativeWindow()->SendEvent(
          platform::MakeKeyEvent(platform::kKeyDown, 0, key, 0));
    EXPECT_FALSE(form->changed);  // the pause has not come
    std::string typed = form->GetFieldString(kNameField);
    Click(form, c.button);
    EXPECT_EQ(gSaves, 1);
    bool found = false;
    for (const Stored& name : StoredNames())
      if (name.code == c.saved) {
        found = true;
        CSelection* selection = CSelection::New(kNameFile, "");
        std::vector<unsigned char> image = name.image;
        Str255 text;
        selection->Fetch(image.data(), CName::kName, text);
        selection->Dispose();
        EXPECT_EQ(PToStd(text), typed);
      }
    EXPECT_TRUE(found);
    if (!Disposed(form)) form->Dispose();
  }
}

TEST_F(RecordForms, TheCloseBoxCancelsWithoutAsking) {
  AddNames(1);
  const std::vector<Stored> before = StoredNames();
  NameForm* form = OpenForm(Names(0));
  Type(form, kNameField, "Changed");
  int32_t sleep = 60;
  form->Dawdle(sleep);
  EXPECT_TRUE(form->window->IsModified());
  EXPECT_TRUE(form->CloseWind(form->window));
  EXPECT_TRUE(Disposed(form));
  EXPECT_TRUE(Alerts().Shown().empty());
  EXPECT_FALSE(gAccepted);
  EXPECT_EQ(StoredNames(), before);
}

TEST_F(RecordForms, EnterHitsTheDefaultAsAnItemUnlessAScriptFormHasNoNextOrOK) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(gFormTemplateTable, 150);
  ASSERT_NE(entry, nullptr);
  Handle supplied = nullptr;
  ASSERT_EQ(PtrToHand(entry->bytes, &supplied, Size(entry->length)), noErr);
  struct Case {
    const char* what;
    int16_t number;
    bool buttons;  // the form names its Next and OK items
    int okHits;
    const char* code;  // each case saves a name of its own
  };
  const Case cases[] = {
      {"a built-in form", 150, false, 1, "R1"},
      {"a script form with Next and OK", -1, true, 1, "R2"},
      {"a script form without: as a plain form", -1, false, 0, "R3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gOKHits = gSaves = 0;
    NameForm* form = MakeForm(NoNames());
    form->suppliedTemplate = supplied;
    if (c.buttons) {
      form->nextItem = kNext;
      form->okItem = kOK;
    }
    ASSERT_TRUE(form->IForm(c.number, nullptr, nullptr));
    Type(form, kCode, c.code);
    if (c.buttons) form->ChangeDefaultButton(kOK);
    form->DoKeyDown(kEnterChar, nullptr);
    EXPECT_EQ(gOKHits, c.okHits);
    EXPECT_EQ(gSaves, 1);  // saved and closed either way
    EXPECT_TRUE(Disposed(form));
  }
  DisposeHandle(supplied);
}

std::vector<int32_t>& ListCommands() {
  static std::vector<int32_t> commands;
  return commands;
}

TEST_F(RecordForms, ListCommandsGoToItsListAndANewNoteIsAChange) {
  AddNames(1);
  NameForm* form = OpenForm(Names(0));
  form->DoCommand(kNewStickyNoteCommand);  // no notes: nothing happens
  EXPECT_FALSE(form->changed);
  ListCommands().clear();
  gRecordFormHooks.listDoCommand = [](CPane*, int32_t command) {
    ListCommands().push_back(command);
    return true;
  };
  gRecordFormHooks.newStickyNote = [](CRForm*) { return true; };
  form->DoCommand(9);  // no list pane: the form's own
  EXPECT_TRUE(ListCommands().empty());
  form->listPane = form->GetPane(kCode);
  for (int32_t command : {8, 9, 3006, 3033, 4242}) form->DoCommand(command);
  EXPECT_EQ(ListCommands(), (std::vector<int32_t>{8, 9, 3006, 3033}));
  form->listPane = nullptr;
  form->DoCommand(kNewStickyNoteCommand);
  EXPECT_TRUE(form->changed);
}

// ---- the list that opened the form ----

struct ListCall {
  CBureaucrat* list;
  int32_t slot;
};
std::vector<ListCall>& Added() {
  static std::vector<ListCall> calls;
  return calls;
}
std::vector<std::string>& Tips() {
  static std::vector<std::string> tips;
  return tips;
}
CBureaucrat* gListInView = nullptr;  // the one list whose view shows new records

TEST_F(RecordForms, ANewRecordGoesToTheListThatShowsIt) {
  Added().clear();
  Tips().clear();
  gRecordFormHooks.recordBelongsInView = [](CBureaucrat* list, CRecord*) {
    return list == gListInView;
  };
  gRecordFormHooks.addRecordToSelection = [](CBureaucrat* list, int32_t slot) {
    Added().push_back({list, slot});
  };
  gFormHooks.displayCoachTipAsync = [](const std::string& text, int16_t) {
    Tips().push_back(text);
  };
  auto save = [&](CBureaucrat* opener, int16_t notify, const std::string& code) {
    NameForm* form = MakeForm(NoNames());
    form->okItem = kOK;
    form->notifyFormNumber = notify;
    EXPECT_TRUE(form->IForm(19833, nullptr, opener));
    Type(form, kCode, code);
    Click(form, kOK);
  };
  // Two list windows (stood in for by forms of one number); one shows new records.
  NameForm* shows = OpenForm(Names(-1), 150);
  NameForm* hides = OpenForm(Names(-1), 150);
  gListInView = shows;
  // Opened from a list: only that list is asked, and it says nothing when it cannot show it.
  save(shows, 0, "A");
  ASSERT_EQ(Added().size(), 1u);
  EXPECT_EQ(Added()[0].list, shows);
  save(hides, 0, "B");
  EXPECT_EQ(Added().size(), 1u);
  EXPECT_TRUE(Tips().empty());
  // Modeless: every window of the notify number; the one that cannot show it gives a tip.
  save(nullptr, 150, "C");
  ASSERT_EQ(Added().size(), 2u);
  EXPECT_EQ(Added()[1].list, shows);
  EXPECT_EQ(Tips(), (std::vector<std::string>{
                        "The record can't be displayed in the current tab view and/or filter"}));
  EXPECT_NE(Added()[0].slot, Added()[1].slot);
}

// ---- codes in use ----

TEST_F(RecordForms, ANameIsBusyWhileAnEntryWindowShowsItsCode) {
  AddName("ACME", "Acme Ltd");
  AddName("ZED", "Zed & Co");
  InstallRecordFormHooks();
  auto busy = [](const std::string& code) {  // the model's own question, as a deletion asks it
    CSelection* selection = Names(code == "ACME" ? 0 : 1);
    auto* name = new CName;
    name->IRecord(selection);
    name->Read();
    bool answer = name->IsBusy();
    name->Dispose();
    selection->Dispose();
    return answer;
  };
  EXPECT_FALSE(busy("ACME"));
  NameForm* plain = OpenForm(Names(0), 150);  // not an entry window: never asked
  EXPECT_FALSE(busy("ACME"));
  EXPECT_EQ(plain->asked, 0);
  NameForm* entry = OpenForm(Names(0), 19833);
  EXPECT_TRUE(busy("ACME"));
  EXPECT_FALSE(busy("ZED"));
  EXPECT_FALSE(CodeUsedInOpenRecord(kNameFile, P("ACME"), entry));  // never against itself
  EXPECT_FALSE(CodeUsedInOpenRecord(kJobFile, P("ACME"), nullptr));
  gNoGUI = true;
  EXPECT_FALSE(busy("ACME"));  // without windows every code is free
  gNoGUI = false;
}

// ---- the custom validation property ----

std::string gSavedSpec;
TEST_F(RecordForms, AnEditFieldWithAValidationNumberOffersCustomValidation) {
  TempFolder folder{"settings"};
  static CXDataFile* settings;
  ASSERT_TRUE(folder.Made());
  folder.MakeFile("settings", "");
  settings = new CXDataFile;
  settings->IDataFile();
  CFileSpec spec;
  spec.Specify(folder.Path("settings").c_str());
  settings->Specify(&spec);
  settings->fileType = MakeFourCC("PREF");
  settings->InstantiateBlobList();
  gRecordFormHooks.userSettings = [] { return settings; };
  gRecordFormHooks.hasValidation = [](int16_t number) { return number == 7 && !gSavedSpec.empty(); };
  gRecordFormHooks.editValidationSpec = [](std::string& text, int16_t& flags) {
    text = "LEN(x) > 2";
    flags = 1;
    return true;
  };
  AddNames(1);
  NameForm* form = OpenForm(Names(0));
  std::string definition;
  std::vector<bool> on;
  EXPECT_FALSE(form->GetItemPropertyInfo(kCode, &definition, &on));  // no number
  ASSERT_TRUE(form->GetItemPropertyInfo(kNameField, &definition, &on));
  EXPECT_EQ(definition, "Custom Validation...;No Validation");
  EXPECT_EQ(on, std::vector<bool>{false});
  form->ItemPropertyChanged(kNameField, 0, true);
  gSavedSpec = settings->GetStringObject(MakeFourCC("vali"), 7);
  EXPECT_EQ(gSavedSpec, "LEN(x) > 2");
  EXPECT_EQ(settings->GetShortObject(MakeFourCC("reva"), 7, 0), 1);
  form->GetItemPropertyInfo(kNameField, &definition, &on);
  EXPECT_EQ(on, std::vector<bool>{true});
  form->ItemPropertyChanged(kNameField, 0, false);
  EXPECT_EQ(settings->GetStringObject(MakeFourCC("vali"), 7), "");
  gSavedSpec.clear();
  settings->Dispose();
}

}  // namespace
}  // namespace rform_test
}  // namespace qs_test
