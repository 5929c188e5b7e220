// Validation lists over a real document: list names cleaned, "List:" validations quiet and
// not, "Expr:" validations with their messages and without side effects, the stock
// location field, the save check, and the named lists made and deleted in one piece.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include "app/document/document.h"
#include "app/document/sessionstate.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/files/xdatafile.h"
#include "framework/forms/form.h"
#include "lists/killing_journal.h"
#include "lists/validation/validation_fixture.h"
#include "structure_check.h"

namespace valnotes_test {

using namespace qs_test;

constexpr int16_t kValidatedForm = 163;
// The key under which the region field's validation is stored. The free field has no key, so the
// save check lets it pass.
constexpr int16_t kRegionKey = 500;
enum : int16_t { kRegionItem = 1, kLocationItem = 2, kFreeItem = 3 };

// Controls and "@" turn into blanks, the ends are trimmed and the result is held to 15 bytes
// without splitting a character. Eight "É" take 16 bytes in UTF-8, so seven remain, 14 bytes; "@@"
// becomes blanks and then nothing.
TEST(ListNames, AreCleanedOfControlsAndAtsTrimmedAndCutOnWholeCharacters) {
  const struct {
    const char* raw;
    const char* clean;
  } cases[] = {
      {"  North  ", "North"},
      {"a@b\tc\rd", "a b c d"},
      {"@@", ""},
      {"Lists Of Things Longer", "Lists Of Things"},
      {"Fourteen chars ", "Fourteen chars"},
      {"abcdefghijklm é", "abcdefghijklm"},  // é would straddle byte 15: it goes, then the blank
      {"ÉÉÉÉÉÉÉÉ", "ÉÉÉÉÉÉÉ"},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanListName(c.raw), c.clean) << c.raw;
}

class ValidationTest : public EntryAidsTest {
 protected:
  void SetUp() override {
    EntryAidsTest::SetUp();
    gFormTemplateTable = CompiledFixtureForms("lists", {"163-validated.txt"});
    form = new CForm;
    ASSERT_TRUE(form->IForm(kValidatedForm, nullptr, nullptr));
    // The location field gets its key here, once IForm has made the field.
    Field(kLocationItem)->validationList = kStockLocationKey;
    ASSERT_TRUE(CreateList("Regions", {"North", "South", "Northwest"}));
  }
  void TearDown() override {
    // The crash tests dispose of the form early and null the pointer, hence the check.
    if (form) form->Dispose();
    EntryAidsTest::TearDown();
  }
  CXEditText* Field(int16_t item) { return dynamic_cast<CXEditText*>(form->GetPane(item, kItemEditText)); }
  void Type(int16_t item, const std::string& text) {
    Field(item)->SetTextPtr(text.data(), text.size());
    // Clearing the mark after setting the text means that a later IsChanged reports what the
    // validation did, not the typing.
    Field(item)->SetChanged(false);
  }
  std::string Text(int16_t item) { return Field(item)->GetString(); }
  // Checks against the given spec directly, so nothing has to be stored under the field's key
  // first.
  bool Validate(int16_t item, bool quiet, const std::string& spec) {
    Str255 text;
    StdToP(spec, text);
    return ValidateFieldWithValidationString(Field(item), quiet, text);
  }

  CForm* form = nullptr;
};

// "@" is a wildcard in the program's searches, where "Nor@" would find North. Here it must count
// as a plain character, and part of a member such as "West" is not enough.
TEST_F(ValidationTest, QuietListValidationTakesOnlyAMemberEqualIgnoringCase) {
  const struct {
    const char* typed;
    bool valid;
  } cases[] = {{"North", true}, {"north", true}, {"NORTHWEST", true}, {"West", false},
               {"@", false},    {"Nor@", false}, {"@th@", false},    {"", false}};
  for (const auto& c : cases) {
    Type(kRegionItem, c.typed);
    EXPECT_EQ(Validate(kRegionItem, true, "List:Regions"), c.valid) << c.typed;
    // A quiet failure marks the field changed although its text stays as typed; a quiet success
    // leaves the mark clear.
    EXPECT_EQ(Field(kRegionItem)->IsChanged(), !c.valid) << c.typed;
    EXPECT_EQ(Text(kRegionItem), c.typed);  // the quiet check never rewrites
  }
  // Either prefix's letter case, and other texts no validation at all.
  Type(kRegionItem, "West");
  EXPECT_FALSE(Validate(kRegionItem, true, "list:Regions"));
  // "Lists:" is not the prefix "List:", so the text counts as no validation and even "West"
  // passes.
  EXPECT_TRUE(Validate(kRegionItem, true, "Lists:Regions"));
  EXPECT_TRUE(Validate(kRegionItem, true, ""));
}

TEST_F(ValidationTest, AMemberTypedInAnotherCaseTakesTheStoredSpelling) {
  Type(kRegionItem, "sOUTH");
  // Unlike the quiet check, this one may rewrite the field, and the rewrite leaves it marked
  // changed.
  EXPECT_TRUE(Validate(kRegionItem, false, "List:Regions"));
  EXPECT_EQ(Text(kRegionItem), "South");
  EXPECT_TRUE(Field(kRegionItem)->IsChanged());
}

TEST_F(ValidationTest, ATextLongerThanTheFieldsLimitMatchesByTheCharactersBeforeIt) {
  CreateList("Codes", {"ABCD", "XYZ"});
  Type(kRegionItem, "ABCQQQ");
  // With a limit of 4 the comparison uses at most "ABC", the three characters before the limit:
  // "ABCQ" would begin no member, while "ABC" begins "ABCD".
  Field(kRegionItem)->SetLengthLimit(4);
  EXPECT_TRUE(Validate(kRegionItem, true, "List:Codes"));
  // The one member starting with the kept characters is taken.
  EXPECT_TRUE(Validate(kRegionItem, false, "List:Codes"));
  EXPECT_EQ(Text(kRegionItem), "ABCD");
}

// The text after ";" is the message, and a general one is shown where the spec has none. "abc"
// fails Length(_value) > 3 because its length is exactly 3; "abcd" passes.
TEST_F(ValidationTest, ExpressionsShowTheirMessageWhenTheValueFails) {
  const struct {
    const char* spec;
    const char* typed;
    bool valid;
    const char* tip;
  } cases[] = {
      {"Expr:Length(_value) > 3;At least four letters", "abc", false, "At least four letters"},
      {"Expr:Length(_value) > 3;At least four letters", "abcd", true, ""},
      {"EXPR:Length(_value) > 3", "ab", false, "Input does not conform to required format"},
      {"Expr:_value = \"yes\"", "yes", true, ""},
      // A syntax error: the value passes.
      {"Expr:(((", "x", true, ""},
  };
  for (const auto& c : cases) {
    Type(kFreeItem, c.typed);
    // The old tip shows that a passing value clears it and does not merely leave it alone.
    Field(kFreeItem)->coachTip = "stale";
    EXPECT_EQ(Validate(kFreeItem, false, c.spec), c.valid) << c.spec << " " << c.typed;
    EXPECT_EQ(Field(kFreeItem)->coachTip, c.tip) << c.spec << " " << c.typed;
    EXPECT_TRUE(Field(kFreeItem)->IsChanged());
  }
}

TEST_F(ValidationTest, TheStockLocationFieldUsesTheStockLocationsListWhateverIsStored) {
  StoreValidationDefinition(kStockLocationKey, "List:Regions", 1);
  EXPECT_TRUE(HasValidation(kStockLocationKey));
  Str255 spec;
  // Starts at a value that is neither option, so the 0 below must have been written by the load.
  int16_t option = 7;
  LoadValidationDefinition(kStockLocationKey, spec, &option);
  EXPECT_EQ(PToStd(spec), "List:Stock Locations");
  EXPECT_EQ(option, 0);
  CreateList(STOCK_LOCATIONS_LIST_NAME, {"Shelf A", "Shelf B"});
  Type(kLocationItem, "shelf b");
  EXPECT_TRUE(CustomValidate(Field(kLocationItem), 1));
  // "North" belongs to Regions, the list stored above, and not to Stock Locations. Its failure
  // shows that the stored definition is ignored for this key.
  Type(kLocationItem, "North");
  EXPECT_FALSE(CustomValidate(Field(kLocationItem), 1));
  // Modifying an existing record never checks the location again.
  EXPECT_TRUE(CheckValidation(Field(kLocationItem), kDoingModify));
  EXPECT_FALSE(CheckValidation(Field(kLocationItem), kDoingNew));
}

TEST_F(ValidationTest, TheSaveCheckRechecksExistingRecordsOnlyWhenAsked) {
  EXPECT_FALSE(HasValidation(kRegionKey));
  EXPECT_FALSE(HasValidation(0));
  StoreValidationDefinition(kRegionKey, "List:Regions", 0);
  EXPECT_TRUE(HasValidation(kRegionKey));
  // A lone "@" counts as no value, which is why the tip below asks for one.
  Type(kRegionItem, "@");
  EXPECT_TRUE(CheckValidation(Field(kRegionItem), kDoingModify));
  EXPECT_FALSE(CheckValidation(Field(kRegionItem), kDoingNew));
  EXPECT_EQ(Field(kRegionItem)->coachTip, "A value is required for this field");
  // The same list with the option at 1: existing records are now checked too, so the "@" that
  // passed above fails.
  StoreValidationDefinition(kRegionKey, "List:Regions", 1);
  EXPECT_FALSE(CheckValidation(Field(kRegionItem), kDoingModify));
  Type(kRegionItem, "south");
  EXPECT_TRUE(CheckValidation(Field(kRegionItem), kDoingModify));
  EXPECT_TRUE(CheckValidation(Field(kFreeItem), kDoingNew));  // no key
  // No validation: the stored string goes, and the key has none.
  StoreValidationDefinition(kRegionKey, "", 0);
  EXPECT_FALSE(HasValidation(kRegionKey));
}

TEST_F(ValidationTest, NewListsKeepTheirNonEmptyCleanedItemsAndRefuseUsedNames) {
  // Splitting cuts at both returns and line feeds and keeps empty pieces. CreateList is what drops
  // the blank ones and cleans the rest, so "A very long item name" ends at 15 bytes as "A very
  // long ite".
  EXPECT_EQ(SplitListItems("North\r\r  \rA very long item name\nSouth@"),
            (std::vector<std::string>{"North", "", "  ", "A very long item name", "South@"}));
  ASSERT_TRUE(CreateList(" Areas\t", SplitListItems("North\r\r  \rA very long item name\nSouth@")));
  std::vector<std::string> items;
  for (const ListMember& m : ListMembers("Areas")) items.push_back(m.item);
  EXPECT_EQ(items, (std::vector<std::string>{"North", "A very long ite", "South"}));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"Regions", "Areas"}));
  const size_t before = ListsRows().size();
  // "Lists" is the list that holds the names of the others, so it is refused in either case. " @ "
  // is refused because cleaning leaves nothing of it.
  for (const char* name : {"Lists", "lists", "REGIONS", "", " @ "})
    EXPECT_FALSE(CreateList(name, {"x"})) << name;
  // A refused name must not leave a partial list behind.
  EXPECT_EQ(ListsRows().size(), before);
  EXPECT_SOUND_STRUCTURE(*gIFS);
}

TEST_F(ValidationTest, DeletingAListTakesItsMembersAndNothingElse) {
  // "North" is in both lists, so deleting by item text instead of by list would show up here.
  CreateList("Colours", {"Red", "North"});
  EXPECT_TRUE(DeleteList("Regions"));
  EXPECT_EQ(ListsRows(), (std::vector<std::string>{"Lists/Colours", "Colours/Red", "Colours/North"}));
  EXPECT_FALSE(DeleteList("Regions"));
  EXPECT_SOUND_STRUCTURE(*gIFS);
}

// The record count of every table.
std::vector<int32_t> TableCounts() {
  std::vector<int32_t> counts;
  for (int16_t table = 0; table < gSchema8.tableCount; ++table) {
    // Table numbers without fields have no records to select and are skipped.
    if (gSchema8.tables[table].fieldCount <= 0) continue;
    CSelection* all = CSelection::New(table, "");
    all->AllRecords();
    counts.push_back(all->RecordsInSelection());
    all->Dispose();
  }
  return counts;
}

TEST_F(ValidationTest, AStoredExpressionCannotChangeTheDocument) {
  // A validation string the user was given: it would set a budget and write to the log.
  StoreValidationDefinition(kRegionKey,
                            "Expr:SetBudget(\"1000\", 1, 0, 500) + LogMemoImmutable(\"validated\") = 0;never", 1);
  // Both readings are taken after the definition is stored, so that storing it does not count as a
  // change. The counts catch added or removed records, and the dirty flag covers changes that
  // leave the counts alone.
  const std::vector<int32_t> before = TableCounts();
  const bool dirty = DocumentIsDirty();
  Type(kRegionItem, "anything");
  EXPECT_TRUE(CustomValidate(Field(kRegionItem), 1));  // refused functions: the value passes
  EXPECT_TRUE(CustomValidate(Field(kRegionItem), 0));
  EXPECT_TRUE(CheckValidation(Field(kRegionItem), kDoingNew));
  EXPECT_EQ(TableCounts(), before);
  EXPECT_EQ(DocumentIsDirty(), dirty);
}

// ---- crashes ----

class ListCrashTest : public ValidationTest {
 protected:
  // Runs the action in a child killed after n journal calls (0: never), then reopens.
  void RunKilled(int killAfter, const std::function<void()>& action) {
    // The parent lets go of the document before the child works on the same file, then opens it
    // afresh.
    document.reset();
    ASSERT_TRUE(RunKilledChild(path, killAfter, action));
    document = std::make_unique<AppJournalDocument>(path);
    ASSERT_TRUE(document->Open());
    // The restore has to run before a test reads the rows, since it deals with the change that the
    // kill interrupted.
    gSession->DoServerAutoRestore();
  }
  void Restart(const std::string& pristine) {
    document.reset();
    // Session files left by the previous round belong to the file about to be replaced and must
    // not be applied to the fresh copy.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
  }
  // The document with the list "Regions", saved, and a copy of it.
  std::string Pristine() {
    form->Dispose();
    // Keeps TearDown from disposing of the form a second time.
    form = nullptr;
    document.reset();
    gFormTemplateTable = kBuiltInFormTemplates;  // the document's own windows
    if (::OpenDocumentFile(path) != noErr) ADD_FAILURE();
    // CreateList refuses a used name, so the list is there once even if the one made in SetUp is
    // already in the file.
    CreateList("Regions", {"North", "South", "Northwest"});
    if (CloseOpenDocument() != noErr) ADD_FAILURE();
    // The copy lies in the folder that Restart sweeps; its extension is not ".sess", so it
    // survives every round.
    const std::string pristine = folder.Path("pristine.qsd");
    std::filesystem::copy_file(path, pristine, std::filesystem::copy_options::overwrite_existing);
    return pristine;
  }
};

const std::vector<std::string> kRegionsRows = {"Lists/Regions", "Regions/North", "Regions/South",
                                               "Regions/Northwest"};

TEST_F(ListCrashTest, ANewListWithItsItemsIsRestoredWholeOrAbsent) {
  const std::vector<std::string>& before = kRegionsRows;
  const std::string pristine = Pristine();
  // Start, the list, three items, the end.
  for (int kill : {1, 2, 3, 4, 5, 6, 0}) {
    SCOPED_TRACE(kill);
    Restart(pristine);
    RunKilled(kill, [] { CreateList("Sizes", {"S", "M", "L"}); });
    std::vector<std::string> whole = before;
    for (const char* row : {"Lists/Sizes", "Sizes/S", "Sizes/M", "Sizes/L"}) whole.push_back(row);
    const std::vector<std::string> rows = ListsRows();
    EXPECT_TRUE(rows == before || rows == whole) << testing::PrintToString(rows);
    // Without this check a CreateList that did nothing would pass every round, since the old rows
    // are accepted after a kill.
    if (kill == 0) EXPECT_EQ(rows, whole);
    EXPECT_SOUND_STRUCTURE(*gIFS);
  }
}

TEST_F(ListCrashTest, ADeletedListWithItsItemsIsRestoredWholeOrAbsent) {
  const std::vector<std::string>& before = kRegionsRows;
  const std::string pristine = Pristine();
  for (int kill : {1, 2, 3, 4, 0}) {
    SCOPED_TRACE(kill);
    Restart(pristine);
    RunKilled(kill, [] { DeleteList("Regions"); });
    const std::vector<std::string> rows = ListsRows();
    // Regions is the one list in the file, so a completed deletion leaves no rows at all; anything
    // between four rows and none is a half-done deletion.
    EXPECT_TRUE(rows == before || rows.empty()) << testing::PrintToString(rows);
    if (kill == 0) EXPECT_TRUE(rows.empty());
    EXPECT_SOUND_STRUCTURE(*gIFS);
  }
}

TEST_F(ListCrashTest, AValidationAndItsRecheckOptionAreKeptTogether) {
  const std::string pristine = Pristine();
  // The first round kills the child with the document still open, the second after it has been
  // closed and so saved.
  for (bool saved : {false, true}) {
    SCOPED_TRACE(saved);
    Restart(pristine);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::OpenDocumentFile(path) != noErr) _exit(4);
      StoreValidationDefinition(kRegionKey, "List:Regions", 1);
      if (saved && CloseOpenDocument() != noErr) _exit(5);
      // SIGKILL cannot be caught, so no exit handler or destructor gets to save anything. The
      // _exit codes mark a failed open, a failed close or a kill that did not work; each makes
      // WIFSIGNALED false and stops the test.
      kill(getpid(), SIGKILL);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(::OpenDocumentFile(path), noErr);
    CXDataFile* settings = UserSettingsBlobStorage();
    // The two settings are read straight from storage, not through LoadValidationDefinition, so
    // each half is checked by itself.
    const std::string spec = settings->GetStringObject(MakeFourCC("vali"), kRegionKey);
    // The default of -1 tells a missing option from a stored 0.
    const int16_t option = settings->GetShortObject(MakeFourCC("reva"), kRegionKey, -1);
    if (saved) {
      EXPECT_EQ(spec, "List:Regions");
      EXPECT_EQ(option, 1);
    } else {
      EXPECT_EQ(spec, "");
      EXPECT_NE(option, 1);
    }
    EXPECT_SOUND_STRUCTURE(*gIFS);
    // Closed here so that the next round can replace the file.
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }
}

}  // namespace valnotes_test
