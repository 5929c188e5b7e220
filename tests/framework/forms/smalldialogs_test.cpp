// The small modal forms on their built-in templates with the real item makers: what each
// reads from its record, what it refuses, and what it writes back when accepted.
#include <gtest/gtest.h>

#include <string>

#include "framework/realforms_fixture.h"
#include "framework/forms/xedittext.h"

namespace qs_test {
namespace {

// Each test fills a record, opens one form on it with OpenOn, drives the fields by item number,
// and looks at the record again, mostly after AcceptForm. OpenOn leaves the form in the shared
// pointer that Edit searches and TearDown disposes, so Edit works only after a successful OpenOn.
// The records are locals of the test body, so the form outlives its record until TearDown.
class SmallDialogs : public RealFormsTest {
 protected:
  void TearDown() override {
    // Null when no form opened; otherwise the form goes before the base fixture is torn down.
    if (form) form->Dispose();
    form = nullptr;
    RealFormsTest::TearDown();
  }
  template <class Form>
  Form* OpenOn(CObject* record) {
    auto* made = new Form;
    // The shared pointer is set only once IForm succeeds, so TearDown never disposes a form that
    // failed to open.
    if (!made->IForm(Form::kForm, record, nullptr)) return nullptr;
    form = made;
    return made;
  }
  CXEditText* Edit(int16_t item) {
    // The cast gives null for a pane of another class, and the tests use the result unchecked, so
    // the item must be an edit text.
    return dynamic_cast<CXEditText*>(form->GetPane(item, kItemEditText));
  }
  CForm* form = nullptr;
};

TEST_F(SmallDialogs, ThePasswordPromptHidesCutsAndKeepsTheTextFromScripts) {
  CAccess::prompt = "Password for “Books”:";
  PasswordRecord record;
  // A leftover value shows that opening already clears the record, before anything is accepted.
  record.password = "stale";
  CAccess* access = OpenOn<CAccess>(&record);
  ASSERT_TRUE(access);
  EXPECT_EQ(record.password, "");
  EXPECT_EQ(access->GetFieldString(7), "Password for “Books”:");
  EXPECT_EQ(CAccess::prompt, "");  // shown once
  EXPECT_TRUE(Edit(2)->IsPassword());
  EXPECT_TRUE(access->GetPane(6, 0)->IsVisible());
  EXPECT_EQ(Edit(2)->width, 360 - 160);

  access->GoToField(2);
  // Forty characters go in and 29 come back on accepting: the excess is cut, not refused.
  access->SetFieldString(2, std::string(40, 'k'));
  // Starts as a question mark so that an empty result proves the call wrote to it.
  std::string seen = "?";
  access->ScriptGetFieldValue(2, seen);
  EXPECT_EQ(seen, "");
  // Show password reveals it while checked; the text stays out of scripts' reach.
  access->HitButton(3, false, true);
  EXPECT_FALSE(Edit(2)->IsPassword());
  access->ScriptGetFieldValue(2, seen);
  EXPECT_EQ(seen, "");
  access->HitButton(3, false, true);
  EXPECT_TRUE(Edit(2)->IsPassword());

  access->SetCheck(6, true);
  access->AcceptForm();
  EXPECT_EQ(record.password, std::string(29, 'k'));
  // The keychain choice comes back through a static member, not through the record.
  EXPECT_TRUE(CAccess::addToKeychain);
}

TEST_F(SmallDialogs, ThePagePromptTakesOnlyPagesOfTheDocument) {
  GotoPageRecord record;
  record.pageCount = 12;
  record.page = 3;
  record.title = "Sales by customer";
  CGotoPage* page = OpenOn<CGotoPage>(&record);
  ASSERT_TRUE(page);
  EXPECT_TRUE(Alerts().Shown().empty());  // it opens on a page in range, without a word
  EXPECT_EQ(page->GetFieldString(1), "Sales by customer");
  EXPECT_EQ(page->GetLong(4), 3);
  // The nearest values outside a 12-page document; page 12 itself must pass.
  for (const char* refused : {"0", "13"}) {
    page->GoToField(4);
    page->SetFieldString(4, refused);
    EXPECT_FALSE(Edit(4)->RangeCheck()) << refused;
  }
  page->SetFieldString(4, "12");
  EXPECT_TRUE(Edit(4)->RangeCheck());
  page->AcceptForm();
  EXPECT_EQ(record.page, 12);
}

TEST_F(SmallDialogs, TheMemoIsAcceptedOnlyWithAFirstLine) {
  MemoRecord record;
  record.lines[1] = "old";
  CGetMemo* memo = OpenOn<CGetMemo>(&record);
  ASSERT_TRUE(memo);
  EXPECT_EQ(record.lines[1], "");
  EXPECT_FALSE(memo->GetPane(4, 0)->IsEnabled());
  // Item 5 is the second line, which alone does not enable item 4. ItemHit is called by hand to
  // make the form look at its fields again.
  memo->SetFieldString(5, "second");
  memo->ItemHit(5);
  EXPECT_FALSE(memo->GetPane(4, 0)->IsEnabled());
  memo->SetFieldString(2, "Year-end closing");  // 16 characters: the field keeps 15
  memo->ItemHit(2);
  EXPECT_TRUE(memo->GetPane(4, 0)->IsEnabled());
  memo->SetFieldString(2, "");
  memo->ItemHit(2);
  EXPECT_FALSE(memo->GetPane(4, 0)->IsEnabled());
  memo->SetFieldString(2, "Year-end closing");
  // AcceptForm reads the fields themselves, so no ItemHit is needed after the last change.
  memo->AcceptForm();
  EXPECT_EQ(record.lines[0], "Year-end closin");
  EXPECT_EQ(record.lines[1], "second");
  EXPECT_EQ(record.lines[2], "");
}

TEST_F(SmallDialogs, TheTextEditorsKeepLinesSelectionAndAPlainEquals) {
  TextRecord record;
  record.text = "=1+1\rsecond line";
  // Offsets 2 to 4 select the +1 at the end of the first line.
  record.selStart = 2;
  record.selEnd = 4;
  record.shortText = "Tip";
  CHelpTextWindow* text = OpenOn<CHelpTextWindow>(&record);
  ASSERT_TRUE(text);
  CXEditText* field = Edit(1);
  EXPECT_EQ(field->GetString(), "=1+1\rsecond line");
  // The mask looks at these four bits alone; other mode bits are free to differ.
  EXPECT_EQ(field->GetMode() & (kEditReturns | kEditPlainReturn | kEditArrows | kEditNoExpression),
            uint32_t(kEditReturns | kEditPlainReturn | kEditArrows | kEditNoExpression));
  EXPECT_EQ(field->GetMode() & kEditAutoGrow, 0u);
  EXPECT_EQ(field->GetLengthLimit(), CTextWindow::kTextLimit);
  EXPECT_EQ(Edit(5)->GetLengthLimit(), CHelpTextWindow::kShortLimit);
  EXPECT_EQ(text->GetFieldString(5), "Tip");
  int32_t start = 0, end = 0;
  field->GetSelect(start, end);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 4);

  // The length 4 counts the carriage return, and the selection 1 to 3 covers the A and that
  // return.
  field->SetTextPtr("=A\rB", 4);
  field->SetSelect(1, 3);
  text->SetFieldString(5, "Short help text");
  text->AcceptForm();
  EXPECT_EQ(record.text, "=A\rB");
  EXPECT_EQ(record.selStart, 1);
  EXPECT_EQ(record.selEnd, 3);
  // Ten of the 15 characters typed are kept.
  EXPECT_EQ(record.shortText, "Short help");
}

}  // namespace
}  // namespace qs_test
