// The validation editor over a real document: a list chosen, an expression typed, a new
// list named with its items (a used name refused), and the re-check option shown only when
// asked for.
#include "lists/validation/customvalidate.h"

#include <gtest/gtest.h>

#include "framework/forms/modal.h"
#include "lists/listwindows.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/validation/validation_fixture.h"
#include "structure_check.h"

namespace valnotes_test {

using namespace qs_test;

// Each test opens the editor on a request, works its panes directly and reads the answer from
// request->spec after OK has closed it. The request therefore has to outlive the editor, and
// TearDown disposes of it last.
class CustomValidateTest : public EntryAidsTest {
 protected:
  void SetUp() override {
    EntryAidsTest::SetUp();
    gFormTemplateTable = kBuiltInFormTemplates;
    ASSERT_TRUE(CreateList("Regions", {"North", "South"}));
    ASSERT_TRUE(CreateList("Sizes", {"S", "M", "L"}));
  }
  void TearDown() override {
    // A successful OK has already disposed of the editor, so this pointer may be stale. Disposed
    // relies on the DetectDisposal call made in Open, and Dispose runs just for an editor that is
    // still open, for instance after a failed assertion.
    if (editor && !Disposed(editor)) editor->Dispose();
    ForgetDisposal(editor);
    if (request) request->Dispose();
    EntryAidsTest::TearDown();
  }
  // The editor as EditValidationSpec makes it, without its modal loop.
  bool Open(const std::string& spec, bool showOption) {
    request = new CCustomValidate::tRequest;
    request->spec = spec;
    request->showOption = showOption;
    editor = OpenValidationEditor(request, false);
    DetectDisposal(editor);
    return editor != nullptr;
  }
  bool Shown(int16_t item) { return editor->GetPane(item, 0)->IsVisible(); }
  bool Enabled(int16_t item) { return editor->GetPane(item, 0)->IsEnabled(); }
  // OK: true when the editor closed.
  bool Accept() {
    // A refused OK leaves the editor open with its fields as typed, so a test can correct one
    // field and accept again.
    editor->HitDefault();
    return Disposed(editor);
  }

  CCustomValidate* editor = nullptr;
  CCustomValidate::tRequest* request = nullptr;
};

TEST_F(CustomValidateTest, AListSpecOpensOnItsListAndOKGivesTheHighlightedOne) {
  // reapply is static and not part of the request. Set to 1 here, it must open the box checked;
  // clearing the box must bring it to 0 on OK.
  CCustomValidate::reapply = 1;
  // The lower-case prefix is accepted, and the spec given back has it as "List:".
  ASSERT_TRUE(Open("list:Sizes", true));
  EXPECT_EQ(editor->SelectedMenuItem(CCustomValidate::kKindItem), CCustomValidate::kKindList);
  EXPECT_EQ(editor->HighlightedList(), "Sizes");
  EXPECT_TRUE(Shown(CCustomValidate::kListsItem));
  EXPECT_FALSE(Shown(CCustomValidate::kExpressionItem));
  EXPECT_FALSE(Shown(CCustomValidate::kNewNameItem));
  EXPECT_TRUE(Shown(CCustomValidate::kRecheckItem));
  EXPECT_TRUE(editor->IsSet(CCustomValidate::kRecheckItem));
  EXPECT_TRUE(Enabled(CCustomValidate::kOKItem));
  editor->SetCheck(CCustomValidate::kRecheckItem, false);
  EXPECT_TRUE(Accept());
  EXPECT_EQ(request->spec, "List:Sizes");
  EXPECT_EQ(CCustomValidate::reapply, 0);
}

TEST_F(CustomValidateTest, AnExpressionSpecOpensOnItsText) {
  ASSERT_TRUE(Open("Expr:Length(_value) > 2;Too short", false));
  EXPECT_EQ(editor->SelectedMenuItem(CCustomValidate::kKindItem), CCustomValidate::kKindExpression);
  // Everything after the prefix is shown, the ";" and its message included.
  EXPECT_EQ(editor->GetFieldString(CCustomValidate::kExpressionItem), "Length(_value) > 2;Too short");
  EXPECT_TRUE(Shown(CCustomValidate::kExpressionItem));
  EXPECT_FALSE(Shown(CCustomValidate::kListsItem));
  EXPECT_FALSE(Shown(CCustomValidate::kRecheckItem));
  editor->SetFieldString(CCustomValidate::kExpressionItem, "");
  // ItemHit reports the edit to the editor, which then dims OK for the empty expression.
  editor->ItemHit(CCustomValidate::kExpressionItem);
  EXPECT_FALSE(Enabled(CCustomValidate::kOKItem));
  editor->SetFieldString(CCustomValidate::kExpressionItem, "_value <> \"\"");
  editor->ItemHit(CCustomValidate::kExpressionItem);
  EXPECT_TRUE(Accept());
  EXPECT_EQ(request->spec, "Expr:_value <> \"\"");
}

TEST_F(CustomValidateTest, ANewListIsMadeWithItsNonEmptyItemsAndAUsedNameIsRefused) {
  ASSERT_TRUE(Open("", false));
  editor->ItemHit(CCustomValidate::kNewListButton);
  EXPECT_TRUE(Shown(CCustomValidate::kNewNameItem));
  EXPECT_FALSE(Shown(CCustomValidate::kListsItem));
  EXPECT_FALSE(Shown(CCustomValidate::kKindItem));
  EXPECT_FALSE(Enabled(CCustomValidate::kOKItem));
  editor->SetFieldString(CCustomValidate::kNewNameItem, "Sizes");
  // Items are separated by returns. The empty one between "XL" and "XXL" and the one after the
  // last return are dropped, and "XXL an extra large size" is cut to its first 15 bytes, "XXL an
  // extra la".
  editor->SetFieldString(CCustomValidate::kNewItemsItem, "XL\r\rXXL an extra large size\r");
  editor->ItemHit(CCustomValidate::kNewItemsItem);
  // OK needs the fields filled, not a free name: "Sizes" is refused when OK is hit.
  EXPECT_TRUE(Enabled(CCustomValidate::kOKItem));
  EXPECT_FALSE(Accept());
  EXPECT_EQ(Alerts().back().messageText, "List name already used");
  // Just the name is replaced; the items typed before the refusal are still used.
  editor->SetFieldString(CCustomValidate::kNewNameItem, "Big sizes");
  EXPECT_TRUE(Accept());
  EXPECT_EQ(request->spec, "List:Big sizes");
  std::vector<std::string> items;
  for (const ListMember& m : ListMembers("Big sizes")) items.push_back(m.item);
  EXPECT_EQ(items, (std::vector<std::string>{"XL", "XXL an extra la"}));
  EXPECT_SOUND_STRUCTURE(*gIFS);
}

TEST_F(CustomValidateTest, BackReturnsFromNamingToChoosing) {
  ASSERT_TRUE(Open("List:Regions", false));
  editor->ItemHit(CCustomValidate::kNewListButton);
  editor->ItemHit(CCustomValidate::kBackItem);
  EXPECT_TRUE(Shown(CCustomValidate::kListsItem));
  EXPECT_TRUE(Shown(CCustomValidate::kKindItem));
  EXPECT_FALSE(Shown(CCustomValidate::kNewNameItem));
  // OK after Back gives the list highlighted at the start, so the detour through naming has not
  // lost the choice.
  EXPECT_TRUE(Accept());
  EXPECT_EQ(request->spec, "List:Regions");
}

}  // namespace valnotes_test
