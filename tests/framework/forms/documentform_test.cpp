// Windows over a file of their own: a fixture document window that keeps a line of text in
// a small text file. A new window starts changed and saves through Save As; Undo and Redo
// take turns on one task with the menu text following; closing asks with the document's
// name and whether the program is quitting; Don't Save and Cancel keep the file as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "foundation/files/filespec.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "framework/core/bartender.h"
#include "framework/forms/documentform.h"
#include "framework/form_fixture.h"
#include "framework/core/task.h"
#include "platform/menu.h"
#include "platform/panels.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

// A file that is missing reads as an empty string, so a comparison fails without ending the test.
std::string Contents(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Its document is one line of text.
class TextDocumentWindow : public CDocumentForm {
 public:
  bool DoSave() override {
    // With no file yet the base class takes over; its Save As comes back through DoSaveAs, which
    // sets the file and calls this again to write.
    if (!file) return CDocumentForm::DoSave();
    std::ofstream out(file->GetNativePathString(), std::ios::trunc);
    out << text;
    // If the file could not be opened for writing, the stream has failed: changed stays set and
    // the window still counts as unsaved.
    if (!out) return false;
    changed = 0;
    ++saves;
    return true;
  }
  bool DoSaveAs(CFileSpec* spec) override {
    // The old file object must go before the pointer is replaced, or nothing would refer to it any
    // more.
    if (file) file->Dispose();
    file = new CXDataFile;
    file->IDataFile();
    file->Specify(spec);
    return DoSave();
  }
  // A window opened on a file takes it before it is set up.
  void Setup(CObject* data) override {
    CDocumentForm::Setup(data);
    // An empty path leaves file null, which is what makes a window new and sends its first save to
    // Save As.
    if (!openPath.empty()) {
      CFileSpec spec;
      spec.Specify(openPath.c_str());
      OpenFile(&spec);
    }
  }
  // Only points the window at the file and reads nothing; text already holds the same "Opening
  // balance" that OpenWindow writes.
  void OpenFile(CFileSpec* spec) override {
    file = new CXDataFile;
    file->IDataFile();
    file->Specify(spec);
  }
  std::string openPath;
  std::string text = "Opening balance";
  int saves = 0;
};

// One task serves for undo and redo, because undoing swaps the two texts: the first swap brings
// back "Opening balance" and keeps "Closing balance" for the next. It writes through a pointer
// into the window, which must outlive it.
class Typing : public CTask {
 public:
  explicit Typing(std::string* target) : target_(target) { ITask(1); }
  void Undo() override { std::swap(*target_, kept_); }
  std::string kept_ = "Opening balance";
  std::string* target_;
};

class DocumentForm : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    ASSERT_TRUE(folder.Made());
    platform::HeadlessPanels::Instance().Reset();
    platform::SetMainMenu(BuildMainMenuBar());
    bartender = new CBartender;
    bartender->IBartender();
    gBartender = bartender;
  }
  void TearDown() override {
    // Cleared before the disposal, so the global does not point to a bartender that is gone.
    gBartender = nullptr;
    bartender->Dispose();
    platform::SetMainMenu(nullptr);
    FormTest::TearDown();
  }
  CBartender* bartender = nullptr;
  TextDocumentWindow* OpenWindow(const std::string& path = {}) {
    auto* form = new TextDocumentWindow;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // form opens. Any earlier content is replaced.
    if (!path.empty()) std::ofstream(path) << "Opening balance";
    // Must be set before IForm, as Setup looks at it while the form is being made.
    form->openPath = path;
    EXPECT_TRUE(form->IForm(112, nullptr, nullptr));
    return form;
  }
  TempFolder folder{"documentform"};
};

TEST_F(DocumentForm, ANewWindowIsChangedFromBirthAndSavesThroughSaveAs) {
  auto* form = new TextDocumentWindow;
  ASSERT_TRUE(form->IForm(112, nullptr, nullptr));
  EXPECT_TRUE(form->changed);
  EXPECT_TRUE(form->window->IsModified());
  // The panel has no user to wait for, so its answer is queued before the command that shows it.
  platform::HeadlessPanels::Instance().QueueSave(folder.Path(""), "Ledger.txt");
  form->DoCommand(CDocumentForm::kSaveCommand);
  const auto& shown = platform::HeadlessPanels::Instance().Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].asShown.message, "Save As:");
  EXPECT_EQ(shown[0].asShown.nameField, "Untitled");
  EXPECT_EQ(Contents(folder.Path("Ledger.txt")), "Opening balance");
  EXPECT_FALSE(form->changed);
  Str255 name;
  form->GetName(name);
  // The window takes the chosen file's name without its extension.
  EXPECT_EQ(PToStd(name), "Ledger");
  // Save As suggests the name with " copy".
  platform::HeadlessPanels::Instance().QueueCancel();
  EXPECT_FALSE(form->DoSaveFileAs());
  EXPECT_EQ(platform::HeadlessPanels::Instance().Shown().back().asShown.nameField, "Ledger copy");
  form->Dispose();
}

TEST_F(DocumentForm, UndoAndRedoTakeTurnsOnOneTaskAndTheMenuTextFollows) {
  auto* form = OpenWindow(folder.Path("Sales.txt"));
  EXPECT_FALSE(form->changed);
  form->active = 1;
  form->text = "Closing balance";
  auto* task = new Typing(&form->text);
  // The text was changed by hand first: the task stands for an edit already made, and Notify marks
  // the window changed without running it.
  form->Notify(task);
  EXPECT_TRUE(form->changed);
  Str255 title;
  form->UpdateUndo();
  gBartender->GetCmdText(CDocumentForm::kUndoCommand, title);
  EXPECT_EQ(PToStd(title), "Undo Typing");
  form->DoCommand(CDocumentForm::kUndoCommand);
  EXPECT_EQ(form->text, "Opening balance");
  gBartender->GetCmdText(CDocumentForm::kUndoCommand, title);
  EXPECT_EQ(PToStd(title), "Redo Typing");
  // The same command again; it now means Redo, and the task's second swap brings the typed text
  // back.
  form->DoCommand(CDocumentForm::kUndoCommand);
  EXPECT_EQ(form->text, "Closing balance");
  gBartender->GetCmdText(CDocumentForm::kUndoCommand, title);
  EXPECT_EQ(PToStd(title), "Undo Typing");
  form->Dispose();
}

TEST_F(DocumentForm, ClosingAChangedWindowAsksWithItsNameAndWhyAndKeepsTheFileUnlessSaved) {
  struct Case {
    const char* what;
    bool quitting;
    int answer;  // the button, from 1
    bool closes;
    const char* written;
  };
  const Case cases[] = {
      {"Save writes and closes", false, 1, true, "Closing balance"},
      {"Cancel keeps it open and changed", true, 2, false, "Opening balance"},
      {"Don't Save closes without writing", true, 3, true, "Opening balance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Alerts().Reset();
    // Writes "Opening balance" to the file afresh, so what the first case saved does not carry
    // over into the next two.
    auto* form = OpenWindow(folder.Path("Sales.txt"));
    form->text = "Closing balance";
    form->Notify(new Typing(&form->text));
    // The table counts buttons from 1 and the queue from 0, so Cancel, button 2, is queued as 1.
    Alerts().QueueAnswer(c.answer - 1);
    // Asked for before Close, since the form may be gone afterwards and could not be looked at
    // directly.
    DetectDisposal(form);
    form->Close(c.quitting);
    ASSERT_EQ(Alerts().Shown().size(), 1u);
    EXPECT_EQ(Alerts().Shown()[0].messageText,
              std::string("Do you want to save the changes you made in the document \"Sales\" before ") +
                  (c.quitting ? "quitting" : "closing") + "?");
    EXPECT_EQ(Disposed(form), c.closes);
    EXPECT_EQ(Contents(folder.Path("Sales.txt")), c.written);
    // Only the cancelled window still exists here; the other two disposed of themselves in Close
    // and must not be touched.
    if (!c.closes) {
      EXPECT_TRUE(form->changed);
      form->changed = 0;
      form->Dispose();
    }
  }
}

TEST_F(DocumentForm, AnInvalidChangedWindowCannotCloseAndAsksNothing) {
  auto* form = OpenWindow(folder.Path("Sales.txt"));
  form->changed = 1;
  // A changed window would normally ask, as in the test above; being invalid makes ConfirmClose
  // refuse before any alert is shown.
  form->valid = 0;
  EXPECT_FALSE(form->ConfirmClose(false));
  EXPECT_TRUE(Alerts().Shown().empty());
  form->changed = 0;
  form->valid = 1;
  form->Dispose();
}

}  // namespace
}  // namespace qs_test
