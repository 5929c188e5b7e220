// The entry history built from the sample company's transactions, and e-mail addresses
// completed in place from the names' addresses.
#include <gtest/gtest.h>

#include <string>

#include "app/sample_company.h"
#include "app/shell/appresources.h"
#include "lists/complete/complete_fixture.h"
#include "framework/core/machineevent.h"
#include "model/transactions/transaction.h"

namespace qs_test {
namespace {

using EntryHistory = CompletionTest;

TEST_F(EntryHistory, HoldsEachTransactionsDescriptionOnceWithItsTypeTag) {
  // The fixture has already opened a new, empty document, which must be closed before the sample
  // company takes its place.
  CloseOpenDocument();
  ASSERT_TRUE(OpenSampleCompany(folder.Path("Dova Widgets.quillstack")));
  const std::string& descriptions = GetHistoryCache(kHistoryDescriptions);
  ASSERT_GE(descriptions.size(), 2u);
  // The cache begins with a separator, so even its first entry has one on both sides and can be
  // searched for as a whole.
  EXPECT_EQ(descriptions[0], '\v');
  CSelection* all = CSelection::New(kTransactionFile, "");
  all->AllRecords();
  auto* transaction = new CTransaction;
  transaction->IRecord(all);
  int checked = 0;
  for (int32_t i = 0; i < all->RecordsInSelection(); ++i) {
    ASSERT_TRUE(transaction->ReadAtIndex(i));
    Str255 text, type;
    transaction->Fetch(13, text);
    transaction->Fetch(9, type);
    std::string description = PToStd(text);
    // A transaction without a description has no entry to look for.
    if (description.empty()) continue;
    // Byte 0 of the Pascal string is its length, so the two letters of the type are bytes 1 and 2,
    // packed with the first one high: JN becomes 0x4A4E.
    int16_t code = int16_t((type[1] << 8) | type[2]);
    // The separators at both ends make this a search for the full entry, so a description that is
    // only part of a longer one is not taken for it.
    std::string entry = "\v " + description + "\t" + GetHistoryTypeFilter(code) + "\v";
    size_t at = descriptions.find(entry);
    EXPECT_NE(at, std::string::npos) << entry;
    // Entries share the separator between them. Searching on from the byte after the start still
    // finds a copy that follows directly.
    if (at != std::string::npos) EXPECT_EQ(descriptions.find(entry, at + 1), std::string::npos) << "once: " << entry;
    ++checked;
  }
  transaction->Dispose();
  // The loop would pass with nothing to compare, so a minimum of descriptions that were checked is
  // required.
  EXPECT_GT(checked, 10);
  // The lines' descriptions, those of system lines left out.
  CSelection* lines = CSelection::New(kDetailFile, "");
  lines->AllRecords();
  CRecord* line = MakeNativeRecord(kDetailFile);
  line->IRecord(lines);
  int described = 0;
  for (int32_t i = 0; i < lines->RecordsInSelection(); ++i) {
    ASSERT_TRUE(line->ReadAtIndex(i));
    Str255 text;
    line->Fetch(14, text);
    // The top bit of field 23 marks a system line. The cast to unsigned keeps the sign of the
    // short out of the test.
    bool system = (uint16_t(line->GetShort(23)) & 0x8000) != 0;
    if (text[0] == 0 || system) continue;
    ++described;
    // Only the blank before the text and the tab after it are matched; the type tag of a line's
    // entry is left open.
    EXPECT_NE(GetHistoryCache(kHistoryDetails).find(" " + PToStd(text) + "\t"), std::string::npos) << PToStd(text);
  }
  line->Dispose();
  EXPECT_GT(described, 5);
  InstallAppResources(nullptr, 0);
}

TEST_F(EntryHistory, TypeTagsFollowTheTransactionType) {
  // Packs the two letters as the first test does, high byte first.
  auto code = [](const char* type) { return int16_t((type[0] << 8) | type[1]); };
  EXPECT_STREQ(GetHistoryTypeFilter(code("JN")), "t=jn");
  // The tag parts the types into three kinds, so that a history request can be narrowed to
  // journals, expenses or income.
  for (const char* expense : {"CI", "CP", "PO"}) EXPECT_STREQ(GetHistoryTypeFilter(code(expense)), "t=ex");
  for (const char* income : {"DI", "CR", "QU", "SO"}) EXPECT_STREQ(GetHistoryTypeFilter(code(income)), "t=in");
}

// Adds two names with three addresses between them, since MQ has one in field 53 and another in
// field 59. The address book is forgotten after the records are written, so that completion works
// from these names, and again at the end, so that no later test meets them.
class EmailCompletion : public CompletionTest {
 protected:
  void SetUp() override {
    CompletionTest::SetUp();
    AddCompletionRecord(kNameFile, {{4, "JB"}, {5, "Jo Bloggs"}, {53, "jo@bloggs.example"}});
    AddCompletionRecord(kNameFile, {{4, "MQ"}, {5, "Mary Quant"}, {53, "Mary@quant.example"}, {59, "mq@home.example"}});
    gGlobals.app.autoCompleteEmails = true;
    ForgetAddressBook();
    Enter(kNote);
    // Empties the note field, so that the typed text is all it holds.
    Edit(kNote)->SetTextPtr("", 0);
  }
  void TearDown() override {
    gGlobals.app.autoCompleteEmails = false;
    ForgetAddressBook();
    CompletionTest::TearDown();
  }
  std::string Selected() { return Edit(kNote)->SelectedText(); }
};

TEST_F(EmailCompletion, TheWordAtTheCaretTakesTheFirstAddressBeginningWithIt) {
  struct Case {
    const char* typed;
    const char* completed;
    const char* selected;
  };
  const Case cases[] = {
      {"j", "jo@bloggs.example", "o@bloggs.example"},        // the list's first address
      {"MA", "Mary@quant.example", "ry@quant.example"},       // as the list holds it
      {"a@b.example, mq", "a@b.example, mq@home.example", "@home.example"},
      {"x; mary@q", "x; Mary@quant.example", "uant.example"},
      {"zed", "zed", ""},
  };
  for (const Case& c : cases) {
    Edit(kNote)->SetTextPtr("", 0);
    Type(c.typed);
    AutoFillEmail(Edit(kNote));
    EXPECT_EQ(Text(kNote), c.completed) << c.typed;
    EXPECT_EQ(Selected(), c.selected) << c.typed;
  }
}

// The letter j alone is completed in the test above, so each of the three checks here leaves out
// just one condition: the last key was a deletion, the preference is off, or the field does not
// have the keyboard.
TEST_F(EmailCompletion, NothingAfterADeletionWithoutThePreferenceOrTheKeyboard) {
  Type("jx");
  // The backspace goes straight to the field with an event of its own and not through Type.
  CMachineEvent backspace;
  backspace.SetMacEvent(nullptr);
  Edit(kNote)->DoKeyDown(8, &backspace);
  AutoFillEmail(Edit(kNote));
  EXPECT_EQ(Text(kNote), "j");
  gGlobals.app.autoCompleteEmails = false;
  Type("o");
  AutoFillEmail(Edit(kNote));
  EXPECT_EQ(Text(kNote), "jo");
  gGlobals.app.autoCompleteEmails = true;
  // The preference is on again, so only the move to the other field can hold completion back.
  Enter(kCode);  // the note field is no longer the gopher
  AutoFillEmail(Edit(kNote));
  EXPECT_EQ(Text(kNote), "jo");
}

}  // namespace
}  // namespace qs_test
