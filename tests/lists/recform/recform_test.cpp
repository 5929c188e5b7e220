// The generic record window over a real document: a new record on an empty selection,
// stepping through existing records, the record's details beside the grid, read-only
// windows and records that refuse a change, the class-11 maker, and saves that a killed
// session leaves whole or absent.
#include "lists/recform/recform.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_journal.h"
#include "app/shell_fixture.h"
#include "app/document/document.h"
#include "app/windows/windowfactory.h"
#include "app/document/docpreferences.h"
#include "app/sample_company.h"
#include "app/shell/appcommands.h"
#include "app/shell/appresources.h"
#include "framework/core/bartender.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/desktop.h"
#include "lists/listwindows.h"
#include "lists/listwindows_fixture.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/windows/filelist.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/fail.h"
#include "foundation/text/pstring.h"
#include "framework/views/window.h"
#include "platform/nativeview.h"
#include "platform/events.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/editfields.h"
#include "lists/recform/empty_document_fixture.h"
#include "lists/killing_journal.h"
#include "model/ledgers/periodops.h"
#include "model/records/record.h"
#include "schema/schema.h"
#include "structure_check.h"
#include "support/tempfolder.h"

namespace recform_test {

using namespace qs_test;

// The Lists table: a plain table without a window of its own.
constexpr int16_t kListID = 4, kItem = 5, kComment = 6;
// The grid gives each field from kFirstShownField on a row of its own, so a row is the field
// number less that constant. Item, field 5, is therefore one row below the list's id, field 4.
constexpr int32_t kListIDRow = kListID - kFirstShownField, kItemRow = kItem - kFirstShownField,
                  kCommentRow = kComment - kFirstShownField;

// Writes one record through the model and not through the window, so a test's starting data does
// not depend on the form it checks. A session must already be open.
void AddListRecord(const char* list, const char* item, const char* comment) {
  CSelection* lists = CSelection::New(kListsFile, "");
  CRecord* record = MakeNativeRecord(kListsFile);
  record->IRecord(lists);
  record->New();
  record->SetText(kListID, std::string_view(list));
  record->SetText(kItem, std::string_view(item));
  record->SetText(kComment, std::string_view(comment));
  record->Write();
  // The record was bound to the selection by IRecord, so it is disposed of first.
  record->Dispose();
  lists->Dispose();
}

// Item and comment of every Lists record, in record order.
std::vector<std::string> ListRecords() {
  // A new selection and record read the table again, so the result shows what was written and not
  // what a form still holds in memory.
  std::vector<std::string> rows;
  CSelection* lists = CSelection::New(kListsFile, "");
  lists->AllRecords();
  CRecord* record = MakeNativeRecord(kListsFile);
  record->IRecord(lists);
  for (lists->FirstRecord(); !lists->EndSelection(); lists->NextRecord()) {
    // Moving the selection does not itself fill the record; Read loads the row the selection now
    // stands on.
    record->Read();
    Str255 item, comment;
    record->GetText(kItem, item);
    record->GetText(kComment, comment);
    rows.push_back(PToStd(item) + "/" + PToStd(comment));
  }
  record->Dispose();
  lists->Dispose();
  return rows;
}

// The caller takes charge of the selection: it goes to a form, or is disposed of by the test that
// made it.
CSelection* AllLists() {
  CSelection* lists = CSelection::New(kListsFile, "");
  lists->AllRecords();
  return lists;
}

// Holds at most one record window. A test that closes the window itself must set form to null, as
// HitOK does, or TearDown would dispose of it a second time.
class RecordWindowTest : public EmptyDocumentTest {
 protected:
  void SetUp() override {
    EmptyDocumentTest::SetUp();
    // Class makers are global, so earlier ones are cleared before the record form's is installed;
    // Open then finds the form through that registration.
    ClearClassMakers();
    InstallRecordForms();
    // Tests switch gGodMode freely; the value found here is put back in TearDown.
    godMode = gGodMode;
  }
  void TearDown() override {
    // The window goes before the base class closes the document, since its record and selection
    // belong to that document.
    if (form) form->Dispose();
    form = nullptr;
    ClearClassMakers();
    gGodMode = godMode;
    EmptyDocumentTest::TearDown();
  }
  CRecForm* Open(CSelection* selection) {
    // The cast gives null when no maker answers or when it makes another class. The form member is
    // set after IForm succeeds, so a failed opening leaves it null.
    auto* made = dynamic_cast<CRecForm*>(new_by_enum(CRecForm::kClass));
    if (!made || !made->IForm(CRecForm::kForm, selection, nullptr)) return nullptr;
    form = made;
    return made;
  }
  std::string Shown(int16_t item) { return form->GetFieldString(item); }
  bool Visible(int16_t item) { return form->GetPane(item, 0)->IsVisible(); }
  bool Enabled(int16_t item) { return form->GetPane(item, 0)->IsEnabled(); }
  // The OK button, which closes the window when it saves.
  bool HitOK() {
    // Cleared first, so that a true value afterwards can come from this hit alone.
    gAccepted = false;
    // A successful save destroys the form inside ItemHit, so its disposal is tracked by address
    // and the object is not read afterwards. The result is true if the window closed, false if it
    // stayed open.
    DetectDisposal(form);
    form->ItemHit(CRecForm::kOKItem);
    bool gone = Disposed(form);
    ForgetDisposal(form);
    if (gone) form = nullptr;
    return gone;
  }
  bool ReadOnlyAlertShown() {
    // The two texts are joined, so the phrase is found whichever of them carries it.
    for (const platform::AlertSpec& alert : Alerts())
      if ((alert.messageText + alert.informativeText).find("read-only access") != std::string::npos) return true;
    return false;
  }

  CRecForm* form = nullptr;
  bool godMode = false;
};

TEST_F(RecordWindowTest, AnEmptySelectionOpensANewRecordThatOKSaves) {
  CSelection* none = CSelection::New(kListsFile, "");
  ASSERT_TRUE(Open(none));
  EXPECT_EQ(form->mode, kNewRecordMode);
  Str255 title;
  form->window->GetTitle(title);
  EXPECT_EQ(PToStd(title), "Lists");
  CEditFields* grid = form->FieldGrid();
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->rows, gSchema8.tables[kListsFile].fieldCount - kFirstShownField);
  EXPECT_EQ(grid->GetString(kItemRow, 0), "Item");
  // Column 0 holds field names and column 1 values, so entry starts at the first field's value.
  EXPECT_EQ(grid->ActiveCell().v, 0);
  EXPECT_EQ(grid->ActiveCell().h, 1);
  for (int16_t item : {CRecForm::kSlotItem, CRecForm::kSequenceItem, CRecForm::kNumberItem})
    EXPECT_EQ(Shown(item), "0") << item;
  EXPECT_EQ(Shown(CRecForm::kModifiedItem), "");
  EXPECT_TRUE(Visible(CRecForm::kNumberItem));
  EXPECT_FALSE(Enabled(CRecForm::kPreviousItem));
  EXPECT_TRUE(Enabled(CRecForm::kOKItem));

  grid->SetText(kListIDRow, 1, "Colours");
  grid->SetText(kItemRow, 1, "Teal");
  // This write aims at the name column and must be dropped. That is why the saved row below is
  // "Teal/", with an empty comment.
  grid->SetText(kCommentRow, 0, "names are not values");
  EXPECT_EQ(grid->GetString(kItemRow, 1), "Teal");
  EXPECT_TRUE(form->changed);
  EXPECT_TRUE(HitOK());
  EXPECT_TRUE(gAccepted);
  EXPECT_EQ(ListRecords(), std::vector<std::string>{"Teal/"});
  EXPECT_SOUND_STRUCTURE(*gIFS);
}

TEST_F(RecordWindowTest, NextAndPreviousStepThroughTheSelectionShowingEachRecordsDetails) {
  AddListRecord("Colours", "Red", "first");
  AddListRecord("Colours", "Green", "second");
  AddListRecord("Colours", "Blue", "third");
  ASSERT_TRUE(Open(AllLists()));
  EXPECT_EQ(form->mode, kExistingMode);
  CEditFields* grid = form->FieldGrid();
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->GetString(kItemRow, 1), "Red");
  // The details are compared with the form's own selection, so the test does not depend on which
  // slot or sequence numbers the table hands out.
  EXPECT_EQ(Shown(CRecForm::kSlotItem), std::to_string(form->selection->RecordNumber()));
  EXPECT_EQ(Shown(CRecForm::kSequenceItem), std::to_string(form->selection->SequenceNumber()));
  EXPECT_NE(Shown(CRecForm::kModifiedItem), "");
  EXPECT_FALSE(Visible(CRecForm::kNumberItem));
  EXPECT_FALSE(Enabled(CRecForm::kPreviousItem));
  EXPECT_TRUE(Enabled(CRecForm::kNextItem));
  // Return steps onward while there is a next record; on the last one the default moves to OK, as
  // checked after the second step.
  EXPECT_EQ(form->defaultItem, CRecForm::kNextItem);

  form->ItemHit(CRecForm::kNextItem);
  EXPECT_EQ(grid->GetString(kItemRow, 1), "Green");
  EXPECT_EQ(grid->ActiveCell().v, 0);
  EXPECT_TRUE(Enabled(CRecForm::kPreviousItem));
  form->ItemHit(CRecForm::kNextItem);
  EXPECT_EQ(grid->GetString(kItemRow, 1), "Blue");
  EXPECT_FALSE(Enabled(CRecForm::kNextItem));
  EXPECT_EQ(form->defaultItem, CRecForm::kOKItem);
  form->ItemHit(CRecForm::kPreviousItem);
  EXPECT_EQ(grid->GetString(kItemRow, 1), "Green");
  // Stepping through without typing saves nothing.
  EXPECT_FALSE(form->changed);
  EXPECT_EQ(ListRecords(), (std::vector<std::string>{"Red/first", "Green/second", "Blue/third"}));
}

TEST_F(RecordWindowTest, AWrittenRecordRefusesAChangeOutsideSupportModeAndTakesItInIt) {
  AddListRecord("Colours", "Red", "first");
  AddListRecord("Colours", "Green", "second");
  gGodMode = false;
  ASSERT_TRUE(Open(AllLists()));
  CEditFields* grid = form->FieldGrid();
  ASSERT_TRUE(grid);
  // The cell counts as editable even though the change is refused: the refusal comes when the text
  // is set, and the old value stays.
  EXPECT_TRUE(grid->IsEditable(LongPoint{kCommentRow, 1}));
  grid->SetText(kCommentRow, 1, "rewritten");
  EXPECT_EQ(grid->GetString(kCommentRow, 1), "first");
  EXPECT_FALSE(form->changed);
  // The refused text left changed false, so this steps to Green without saving.
  form->ItemHit(CRecForm::kNextItem);
  EXPECT_EQ(ListRecords(), (std::vector<std::string>{"Red/first", "Green/second"}));

  // Support mode is switched with the window still open, so the same grid must take the change on
  // its next SetText.
  gGodMode = true;
  grid->SetText(kCommentRow, 1, "changed in support mode");
  EXPECT_TRUE(form->changed);
  form->ItemHit(CRecForm::kPreviousItem);  // saves, then steps
  EXPECT_EQ(ListRecords(), (std::vector<std::string>{"Red/first", "Green/changed in support mode"}));
  EXPECT_EQ(grid->GetString(kItemRow, 1), "Red");
}

TEST_F(RecordWindowTest, TypingIntoTheEnteredCellSavesThroughNextOrBeepsAndKeepsTheValue) {
  AddListRecord("Colours", "Red", "first");
  AddListRecord("Colours", "Green", "second");
  ASSERT_TRUE(Open(AllLists()));
  CEditFields* grid = form->FieldGrid();
  ASSERT_NE(grid->CurrentEditor(), nullptr);
  // Sends each character as its own key event through the native window, so the text takes the
  // path of real typing and not of SetText.
  auto type = [&](const std::string& text) {
    for (char c : text)
      form->window->GetNativeWindow()->SendEvent(platform::MakeKeyEvent(platform::kKeyDown, 0, std::string(1, c), 0));
  };
  // Outside support mode the written record keeps its value, and the editor shows it again.
  gGodMode = false;
  // The counter is cumulative, so the beeps are judged against its value before typing. How many
  // the six keys cause is left open.
  const int beeps = platform::HeadlessAlerts::Instance().BeepCount();
  grid->CurrentEditor()->SelectAll();
  type("Shapes");
  EXPECT_GT(platform::HeadlessAlerts::Instance().BeepCount(), beeps);
  EXPECT_EQ(grid->CurrentEditor()->FieldText(), "Colours");
  EXPECT_FALSE(form->changed);

  gGodMode = true;
  grid->CurrentEditor()->SelectAll();
  type("Shapes");
  EXPECT_TRUE(form->changed);
  // The text is still in the open editor at this point, so Next has to commit it before it saves
  // and steps.
  form->ItemHit(CRecForm::kNextItem);
  EXPECT_EQ(grid->GetString(kItemRow, 1), "Green");
  EXPECT_EQ(grid->ActiveCell().v, 0);
  // ListRecords returns the item and the comment, not the list's id, so the first record is read
  // here field by field.
  CSelection* lists = AllLists();
  CRecord* first = MakeNativeRecord(kListsFile);
  first->IRecord(lists);
  lists->FirstRecord();
  first->Read();
  Str255 id;
  first->GetText(kListID, id);
  EXPECT_EQ(PToStd(id), "Shapes");
  first->Dispose();
  lists->Dispose();
}

TEST_F(RecordWindowTest, AReadOnlyWindowDropsChangesWithItsNotice) {
  AddListRecord("Colours", "Red", "first");
  CSelection* one = AllLists();
  one->FirstRecord();
  // Built by hand and not through Open, so that the read-only answer is in place just for the
  // IForm call.
  auto* made = new CRecForm;
  bool (*userReadOnly)() = gUserIsReadOnly;
  gUserIsReadOnly = [] { return true; };
  const bool opened = made->IForm(CRecForm::kForm, one, nullptr);
  // Restored before the assertion, which would otherwise leave the test early with the hook still
  // replaced. The form must remember the answer it got while opening.
  gUserIsReadOnly = userReadOnly;
  ASSERT_TRUE(opened);
  form = made;
  EXPECT_TRUE(form->readOnly);
  // Outside support mode the written record would refuse the text at once, and the notice on
  // saving would not be reached.
  gGodMode = true;
  form->FieldGrid()->SetText(kCommentRow, 1, "typed");
  EXPECT_TRUE(form->changed);
  // The window closes as if it had saved, yet the list read back below still holds the first text.
  EXPECT_TRUE(HitOK());
  EXPECT_TRUE(ReadOnlyAlertShown());
  EXPECT_EQ(ListRecords(), std::vector<std::string>{"Red/first"});
}

TEST_F(RecordWindowTest, CredentialsInternalAndPostedFieldsAreNotEditedInTheWindow) {
  CSelection* none = CSelection::New(kAccountFile, "");
  ASSERT_TRUE(Open(none));
  CEditFields* grid = form->FieldGrid();
  ASSERT_TRUE(grid);
  for (int32_t row = 0; row < grid->rows; ++row) {
    const tFieldSchema& field = gSchema8.tables[kAccountFile].fields[row + kFirstShownField];
    // Any one of the three flags makes the value read-only; a field with none of them must be
    // editable.
    const bool editable = !(field.flags & (kFieldSecret | kFieldHidden | kFieldPosted));
    EXPECT_EQ(grid->IsEditable(LongPoint{row, 1}), editable) << PToStd(field.name);
    EXPECT_FALSE(grid->IsEditable(LongPoint{row, 0}));
    EXPECT_EQ(grid->Type(LongPoint{row, 1}), FieldCellType(field));
    EXPECT_EQ(grid->Length_(LongPoint{row, 1}), FieldCellLength(field));
  }
  // Open overwrites the form member, so the first window is disposed of before the second is made.
  form->Dispose();
  form = nullptr;

  // The Login table's password shows nothing and takes nothing.
  ASSERT_TRUE(Open(CSelection::New(kLoginFile, "")));
  Str255 name;
  StdToP("Password", name);
  const int16_t password = FindFieldNum(kLoginFile, name);
  ASSERT_GE(password, kFirstShownField);
  Str255 secret;
  StdToP("hunter2", secret);
  // Stash places the value straight in the record, so the empty cell below shows that the grid
  // withholds it and not that it is missing.
  form->record->Stash(password, secret);
  const int32_t row = password - kFirstShownField;
  EXPECT_EQ(form->FieldGrid()->GetString(row, 1), "");
  EXPECT_FALSE(form->FieldGrid()->IsEditable(LongPoint{row, 1}));
  form->FieldGrid()->SetText(row, 1, "guess");
  // Fetch reads past the grid and overwrites the buffer, so the comparison proves the typed guess
  // did not reach the record.
  form->record->Fetch(password, secret);
  EXPECT_EQ(PToStd(secret), "hunter2");
}

TEST_F(RecordWindowTest, ASessionKilledDuringOKOrNextLeavesTheRecordWholeOrAbsent) {
  // The two records saved in the document, as the program saves it.
  document.reset();
  ASSERT_EQ(::OpenDocumentFile(path), noErr);
  AddListRecord("Colours", "Red", "first");
  AddListRecord("Colours", "Green", "second");
  // The document is closed before it is copied, so the copy holds both records in a finished file.
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(path, pristine);
  struct Case {
    const char* save;  // "new" by OK on an empty selection, "next" on the first record
    int killAfter;     // the table file's journal calls before the kill (its operation's
                       // start, the record, its end); 0: never
  };
  for (const Case& c : {Case{"new", 1}, Case{"new", 2}, Case{"new", 3}, Case{"new", 0}, Case{"next", 1},
                        Case{"next", 2}, Case{"next", 3}, Case{"next", 0}}) {
    SCOPED_TRACE(std::string(c.save) + ":" + std::to_string(c.killAfter));
    // Session files left by the case before are removed and the document is overwritten, so each
    // case starts from the same two records.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
    const bool added = std::string(c.save) == "new";
    // The save runs in a child process, so the kill ends the child and the test lives on to
    // inspect the files.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      AppJournalDocument crashing(path);
      // The child leaves through _exit, which skips destructors and the test framework's own exit
      // work. Each failure has its own code: 4 for opening the document, 1 for the form.
      if (!crashing.Open() || !gSession->SessionBegin()) _exit(4);
      gGodMode = true;
      auto* made = new CRecForm;
      CSelection* selection = added ? CSelection::New(kListsFile, "") : AllLists();
      if (!made->IForm(CRecForm::kForm, selection, nullptr)) _exit(1);
      made->FieldGrid()->SetText(kItemRow, 1, "Saved");
      made->FieldGrid()->SetText(kCommentRow, 1, "whole");
      // Put in place after the opening and the typing, so the count covers the journal calls made
      // by the hit below. With killAfter 2, the second of those calls is the last.
      KillingJournal killing(gTableFileJournal, c.killAfter);
      if (c.killAfter) gTableFileJournal = &killing;
      made->ItemHit(added ? CRecForm::kOKItem : CRecForm::kNextItem);
      // Code 3 means the kill did not come although one was due; the parent then fails its signal
      // check and prints the code.
      _exit(c.killAfter ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.killAfter) {
      ASSERT_TRUE(WIFSIGNALED(status)) << WEXITSTATUS(status);
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // Opens the files the child left as a new session would; the restore below must run before the
    // records are read.
    AppJournalDocument after(path);
    ASSERT_TRUE(after.Open());
    gSession->DoServerAutoRestore();
    std::vector<std::string> rows = ListRecords();
    const std::vector<std::string> before = {"Red/first", "Green/second"};
    // OK appends a third record, while Next rewrites the first in place, so the two saved lists
    // differ in length.
    const std::vector<std::string> saved =
        added ? std::vector<std::string>{"Red/first", "Green/second", "Saved/whole"}
              : std::vector<std::string>{"Saved/whole", "Green/second"};
    // A killed save may end either way, but a mixture such as "Saved/first" matches neither list.
    // The uninterrupted case must equal the saved list.
    EXPECT_TRUE(rows == before || rows == saved) << testing::PrintToString(rows);
    if (!c.killAfter) {
      EXPECT_EQ(rows, saved);
    }
    EXPECT_SOUND_STRUCTURE(*gIFS);
  }
}

}  // namespace recform_test

namespace recform_test {

// The plain list of a table over the sample company, as the program opens it.
class PlainListRecordTest : public qs_test::ListWindowsAppTest {
 protected:
  void SetUp() override {
    ListWindowsAppTest::SetUp();
    // The form templates and the item makers are global tables. Old makers are emptied before the
    // standard ones are installed, so nothing set by another test takes part.
    gFormTemplateTable = kBuiltInFormTemplates;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    ClearClassMakers();
    InstallFileLists();
    ASSERT_TRUE(qs_test::OpenSampleCompany(folder.Path("Dova.quillstack")));
  }
  void TearDown() override {
    // The base class is torn down first, while the makers and hooks are still in place; they are
    // cleared after it.
    ListWindowsAppTest::TearDown();
    ClearClassMakers();
    gFormHooks = {};
    gRecordFormHooks = {};
    gDocPrefsLabelHooks = {};
    for (auto& maker : gFormItemMakers) maker = nullptr;
  }
  static bool Enabled(int32_t command) { return gBartender->CmdIsEnabled(command); }
  qs_test::TempFolder folder;
};

TEST_F(PlainListRecordTest, ModifyAloneOpensTheHighlightedAccountInTheRecordWindow) {
  // A table's plain list has the command number 10000 plus the table's number.
  constexpr int32_t kAccountList = 10000 + kAccountFile;
  gApplication->DoCommand(kAccountList);
  auto* list = dynamic_cast<CFileList*>(OpenListWindow(kAccountList));
  ASSERT_NE(list, nullptr);
  list->pane->list->SetSelect(0, false, true);
  // Commands are enabled when the menus are updated, so this must follow the selection; the checks
  // below read its result.
  gBartender->UpdateAllMenus();
  EXPECT_TRUE(Enabled(3009));
  for (int32_t command : {3008, 3010, 3011}) EXPECT_FALSE(Enabled(command)) << command;
  list->DoCommand(3009);
  CWindow* top = gDesktop->GetTopWindow();
  ASSERT_NE(top, nullptr);
  // The new window should be the frontmost one, and its supervisor is the form that opened it.
  auto* opened = dynamic_cast<CRecForm*>(top->supervisor);
  ASSERT_NE(opened, nullptr) << "Modify opened no record window";
  EXPECT_EQ(opened->formNumber, CRecForm::kForm);
  EXPECT_TRUE(opened->record->IsGeneric());
  EXPECT_EQ(opened->mode, kExistingMode);
  Str255 title;
  top->GetTitle(title);
  EXPECT_EQ(PToStd(title), "Account");
  ASSERT_NE(opened->FieldGrid(), nullptr);
  EXPECT_EQ(opened->FieldGrid()->GetString(0, 0), "Code");
  EXPECT_NE(opened->FieldGrid()->GetString(0, 1), "");
  top->Update();
  EXPECT_TRUE(top->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/recform-account.png"));
  // No member keeps this form, so the test closes it itself, without saving, before the teardown.
  opened->HitCancel();
}

}  // namespace recform_test
