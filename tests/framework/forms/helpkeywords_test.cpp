// The keywords a form gives the help system: a short selected name of the expression language
// in the field being edited, else the window's title.
#include <gtest/gtest.h>

#include <string>

#include "framework/realforms_fixture.h"
#include "framework/forms/xedittext.h"
#include "parser/compiler/compiler.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"

namespace qs_test {
namespace {

class HelpKeywords : public RealFormsTest {
 protected:
  void TearDown() override {
    if (form) form->Dispose();
    form = nullptr;
    gNameTable = savedNames;
    RealFormsTest::TearDown();
  }
  // The long-text editor with text in its field and the characters from start to end
  // selected, as the user leaves it when asking for help.
  std::string KeywordsFor(const std::string& text, int32_t start, int32_t end) {
    if (!form) {
      form = new CTextWindow;
      if (!form->IForm(CTextWindow::kForm, &record, nullptr)) form = nullptr;
    }
    if (!form) return "(no form)";
    form->GoToField(1);
    auto* field = dynamic_cast<CXEditText*>(form->GetPane(1, kItemEditText));
    field->SetTextPtr(text.data(), text.size());
    field->SetSelect(start, end);
    Str255 keywords;
    StdToP("unchanged", keywords);
    form->GetHelpKeywords(keywords);
    return PToStd(keywords);
  }
  TextRecord record;
  CForm* form = nullptr;
  CNameTable* savedNames = gNameTable;
};

TEST_F(HelpKeywords, AShortSelectedNameOfTheLanguageElseTheTitle) {
  struct Case {
    std::string text;
    int32_t start, end;
    std::string keywords;
  };
  const Case cases[] = {
      {"=Round(Total, 2)", 1, 6, "Round"},
      {"=Round (Total, 2)", 1, 7, "Round"},     // one trailing blank is dropped
      {"=Round  (Total, 2)", 1, 8, "Text"},     // not two
      {"=round(Total)", 1, 6, "round"},         // names ignore letter case
      {"=Today()", 0, 6, "Text"},               // the "=" makes it no name
      {"Nothing of the sort", 0, 7, "Text"},   // not a name
      {"=Round(Total, 2)", 3, 3, "Text"},       // nothing selected
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeywordsFor(c.text, c.start, c.end), c.keywords) << c.text << " " << c.start;
}

TEST_F(HelpKeywords, NamesOfThirtyCharactersOrMoreAreNotLookedUp) {
  // Scripts' tables when set up: a variable of 29 and one of 30 characters.
  gNameTable = new CNameTable;
  gNameTable->INameTable(nullptr);
  const std::string shorter(29, 'v'), longer(30, 'w');
  for (const std::string& name : {shorter, longer}) {
    Str255 pname;
    StdToP(name, pname);
    gNameTable->Insert(MakeVariable(pname, VNUMBER, tVariablePayload(1.0)));
  }
  EXPECT_EQ(KeywordsFor(shorter, 0, 29), shorter);
  EXPECT_EQ(KeywordsFor(longer, 0, 30), "Text");
  EXPECT_EQ(KeywordsFor(shorter + " ", 0, 30), "Text");  // 30 with its blank
  gNameTable->DisposeAll();
  gNameTable = savedNames;
}

TEST_F(HelpKeywords, APasswordSelectedIsNeverSentToHelp) {
  PasswordRecord password;
  form = new CAccess;
  ASSERT_TRUE(form->IForm(CAccess::kForm, &password, nullptr));
  form->xwindow->SetTitleString("Password");
  form->GoToField(2);
  auto* field = dynamic_cast<CXEditText*>(form->GetPane(2, kItemEditText));
  field->SetTextPtr("Round", 5);
  field->SetSelect(0, 5);
  Str255 keywords;
  form->GetHelpKeywords(keywords);
  EXPECT_EQ(PToStd(keywords), "Password");
}

}  // namespace
}  // namespace qs_test
