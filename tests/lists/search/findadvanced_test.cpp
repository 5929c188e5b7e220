// The formula find dialog headless, on the built-in expression form over a small document
// on disk: what it shows on opening, the names it offers (the related table's unless
// limited to the table's own), its search through the real engine within the list's tab,
// a bad formula's tip, the Retry and Cancel of an empty result, the switch to the simple
// dialog, the debug mode's pasted log, the variant that only builds the formula, and the
// replace mode's field pop-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/scripted_runloop.h"
#include "database/selection.h"
#include "foundation/core/fail.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "framework/view_fixture.h"
#include "framework/views/window.h"
#include "lists/fieldlist.h"
#include "lists/listwindows.h"
#include "lists/search/dosearch.h"
#include "lists/search/findadvanced.h"
#include "lists/search/finddialogs.h"
#include "lists/search/formula_fixture.h"
#include "lists/search/searchwindow_fixture.h"
#include "parser/nametable.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "support/pstr.h"

namespace qs_test {
namespace {

// Each test opens a dialog over `selection`, the records it searches in place, and then reads the
// outcome from that selection, from the globals the dialog sets and from the recorded alerts.
// Those globals outlive a test, so SetUp and TearDown both put them back. `dialog` and `selection`
// hold what TearDown must still dispose; a test that disposes one itself sets the pointer to null.
class FindAdvancedTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    gFormTemplateTable = kBuiltInFormTemplates;
    // The maker table is global, so it is emptied before the standard makers go in, and emptied
    // again in TearDown.
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    Alerts().Reset();
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    document = std::make_unique<QueryDocument>();
    // A failure here skips the test body but not TearDown, which is why TearDown checks its
    // pointers before using them.
    ASSERT_TRUE(document->ready);
    FormulaAddFourTransactions(*document);
    previous_search[0] = 0;
    gSwitchFind = false;
    gGodMode = false;
    CFindAdvanced::ownFileOnly = false;
    gToolTipText.clear();
  }
  void TearDown() override {
    // A dialog that closed itself on Find or Cancel is already gone, so just one still open is
    // disposed here. The watch on it is dropped in either case.
    if (dialog && !Disposed(dialog)) dialog->Dispose();
    ForgetDisposal(dialog);
    dialog = nullptr;
    // The selection reads from the open document, so it goes before the document does.
    if (selection) selection->Dispose();
    document.reset();
    previous_search[0] = 0;
    gSwitchFind = false;
    gGodMode = false;
    CFindAdvanced::ownFileOnly = false;
    // The application keeps a pointer to `loop`, a member of this fixture, and must let go of it
    // before the fixture is destroyed.
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    Alerts().Reset();
    for (auto& maker : gFormItemMakers) maker = nullptr;
    ViewTest::TearDown();
  }

  // Selects the four transactions INV100, INV200, CR7 and X9 less those named in `without`. The
  // result replaces `selection` without disposing the old one, so a test that calls this twice
  // disposes the first itself.
  CSelection* Transactions(const FormulaRefSet& without = {}) {
    selection = FormulaTransactionsWithout(without);
    return selection;
  }
  // Makes a dialog of the asked class and stores it in `dialog` before IForm runs, so TearDown can
  // find it even if opening fails. The disposal watch starts before any button is hit, which is
  // what lets Find ask afterwards whether the dialog closed. The exact type is returned for tests
  // that need the class's own members.
  template <class Dialog>
  Dialog* Open(CSelection* sel, ListWindow* list = nullptr) {
    auto* made = new Dialog(sel, list);
    dialog = made;
    EXPECT_TRUE(made->IForm(CFieldDialog::kForm, nullptr, nullptr));
    DetectDisposal(dialog);
    return made;
  }
  CXEditText* Expression() { return dynamic_cast<CXEditText*>(dialog->GetPane(CFieldDialog::kExpressionItem, 0)); }
  // Types the formula and presses Find; true when the dialog closed.
  bool Find(const std::string& formula) {
    dialog->SetFieldString(CFieldDialog::kExpressionItem, formula);
    dialog->HitDefault();
    // The hit may have destroyed the dialog, so the answer comes from the disposal watch and not
    // from the dialog itself.
    return Disposed(dialog);
  }
  static platform::HeadlessAlerts& Alerts() { return platform::HeadlessAlerts::Instance(); }

  ScriptedRunLoop loop;
  std::unique_ptr<QueryDocument> document;
  CForm* dialog = nullptr;
  // Searches change this selection in place, so after a Find it holds the records found.
  CSelection* selection = nullptr;
};

// With no previous search the expression item shows a prompt; otherwise it shows the old formula
// unchanged. Both come up fully selected, so that typing replaces them.
TEST_F(FindAdvancedTest, OpensOnThePreviousSearchSelectedWithTheSwitchShown) {
  struct Case {
    const char* previous;
    bool debug;
    const char* shown;
  } cases[] = {
      {"", false, "Type a search expression here"},
      {"OurRef = \"INV@\"", false, "OurRef = \"INV@\""},
      {"Period = 203", true, "Period = 203"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.previous);
    // The previous search and the debug flag are set before the dialog is made, because it takes
    // them up while opening.
    StdToP(c.previous, previous_search);
    gGodMode = c.debug;
    Open<CFindAdvanced>(Transactions());
    EXPECT_EQ(dialog->GetFieldString(CFieldDialog::kCaptionItem), "Find Records where:");
    EXPECT_EQ(dialog->GetFieldString(CFieldDialog::kExpressionItem), c.shown);
    EXPECT_EQ(Expression()->SelectedText(), c.shown);
    EXPECT_TRUE(dialog->GetPane(CFieldDialog::kSwitchFindItem, 0)->IsVisible());
    EXPECT_EQ((Expression()->GetMode() & 0x20) != 0, c.debug);  // a pasted log keeps its lines
    // Every pass needs a fresh dialog and selection. The pointers are cleared as well, or TearDown
    // would dispose the last pair a second time.
    dialog->Dispose();
    ForgetDisposal(dialog);
    dialog = nullptr;
    selection->Dispose();
    selection = nullptr;
  }
  // The variant that only builds a formula says OK, not Find.
  Open<CSearchPseudo>(Transactions());
  Str255 title;
  dialog->GetTextString(CFieldDialog::kOKItem, title, 255);
  EXPECT_EQ(PToStd(title), "OK");
}

// Checks each name in two places that must agree: the list the user picks from and the table a
// formula is checked against. The transaction table appears twice to show the effect of the limit,
// and the account table shows that Detail names are not offered everywhere, even without it.
TEST_F(FindAdvancedTest, OffersTheRelatedTablesNamesUnlessLimitedToItsOwn) {
  struct Case {
    int16_t table;
    bool ownOnly;
    const char* related;  // a name of the related table, offered or not
    bool offered;
  } cases[] = {
      {kTransactionFile, false, "Detail.Account", true},
      {kTransactionFile, true, "Detail.Account", false},
      {kDetailFile, false, "Transaction.OurRef", true},
      {kNameFile, false, "Memo.Text", true},
      {kProductFile, false, "Build.Memo", true},
      {kAccountFile, false, "Detail.Account", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.table) + (c.ownOnly ? " own" : ""));
    // This flag is static and reaches whichever dialog opens next, so every case sets it,
    // including those that want it off.
    CFindAdvanced::ownFileOnly = c.ownOnly;
    // The selection stays unfilled, since the names depend on the table and not on its records.
    selection = CSelection::New(c.table, "");
    auto* find = Open<CFindAdvanced>(selection);
    auto* list = new CFieldList;
    list->IFieldList();
    find->AddNamesToStringList(list);
    bool listed = false;
    // List entries count from 1, so the loop runs up to and including Count().
    for (int32_t n = 1; n <= list->Count(); ++n) listed = listed || list->Text(n) == c.related;
    EXPECT_EQ(listed, c.offered);
    list->Dispose();
    // The same name checks as known, or not, when the dialog checks a formula.
    CNameTable* names = new CNameTable;
    names->INameTable(nullptr);
    find->AddNamesToNameTable(names, 0);
    // Lookup gives null for an unknown name, so comparing with null yields the same yes or no as
    // the list gave.
    EXPECT_EQ(find->params.names->Lookup(P(c.related)) != nullptr, c.offered);
    names->DisposeAll();
    dialog->Dispose();
    ForgetDisposal(dialog);
    dialog = nullptr;
    selection->Dispose();
    selection = nullptr;
  }
}

TEST_F(FindAdvancedTest, SearchesWithinTheListsTabAndRemembersTheFormula) {
  // The list's current tab holds every transaction but X9.
  SearchTestWindow tab;
  tab.tab = FormulaTransactionsWithout({"X9"});
  // The dialog opens on one record; the search looks in the whole tab (all but X9).
  Open<CFindAdvanced>(Transactions({"INV100", "INV200", "X9"}), &tab);
  EXPECT_TRUE(Find("Period >= 201"));
  // INV100 was not among the dialog's own records, so finding it shows that the tab was searched.
  // INV200 is in the tab as well but fails the formula.
  EXPECT_EQ(FormulaRefs(selection), (FormulaRefSet{"INV100", "CR7"}));
  EXPECT_EQ(PToStd(previous_search), "Period >= 201");
  EXPECT_TRUE(gAccepted);
  // The fixture disposes `selection` and nothing else, so the tab's selection is disposed here.
  tab.tab->Dispose();
}

// The formula tests a field of the detail lines, yet the result is a selection of transactions:
// CR7 is the one with a line on that account.
TEST_F(FindAdvancedTest, ARelatedNameSearchesTheTransactionsThroughTheirLines) {
  Open<CFindAdvanced>(Transactions());
  EXPECT_TRUE(Find("Detail.Account = \"6000-\""));
  EXPECT_EQ(FormulaRefs(selection), (FormulaRefSet{"CR7"}));
}

TEST_F(FindAdvancedTest, AFailedSearchKeepsTheDialogWithItsTipAndTheTabsRecords) {
  // Opens on three records, so that the count of four below shows the selection had been widened
  // before the formula failed.
  Open<CFindAdvanced>(Transactions({"INV100"}));
  EXPECT_FALSE(Find("[Nowhere:Code = \"A\"]"));
  EXPECT_EQ(gToolTipText, "Error in search expression");
  EXPECT_EQ(Expression()->SelectedText(), "[Nowhere:Code = \"A\"]");
  EXPECT_EQ(selection->RecordsInSelection(), 4);  // all records, where it was to search
  EXPECT_TRUE(Alerts().Shown().empty());
}

TEST_F(FindAdvancedTest, AnEmptyResultAsksToRetryOrCancelGivingTheRecordsBack) {
  Open<CFindAdvanced>(Transactions({"X9"}));
  // The alert comes up inside HitDefault, so its answer is queued beforehand. Answers are button
  // positions from 0: here 0 is Retry and 1 is Cancel.
  Alerts().QueueAnswer(0);  // Retry
  EXPECT_FALSE(Find("OurRef = \"NONE\""));
  // ASSERT rather than EXPECT, because the lines below index into this list.
  ASSERT_EQ(Alerts().Shown().size(), 1u);
  EXPECT_EQ(Alerts().Shown()[0].messageText, "No records match the search request.");
  ASSERT_EQ(Alerts().Shown()[0].buttons.size(), 2u);
  EXPECT_EQ(Alerts().Shown()[0].buttons[0].title, "Retry");
  EXPECT_EQ(Alerts().Shown()[0].buttons[1].title, "Cancel");
  EXPECT_EQ(Expression()->SelectedText(), "OurRef = \"NONE\"");

  Alerts().QueueAnswer(1);  // Cancel
  EXPECT_TRUE(Find("OurRef = \"NOTHING\""));
  EXPECT_FALSE(gAccepted);
  // Cancel gives back the three records the dialog opened with, X9 still missing, even though a
  // Retry came in between. Neither the empty result nor the whole table is left behind.
  EXPECT_EQ(FormulaRefs(selection), (FormulaRefSet{"INV100", "INV200", "CR7"}));
}

// The switch closes the dialog without searching. The formula travels in previous_search and
// gSwitchFind tells the caller to open the other dialog, while gAccepted stays false so that this
// is not taken for a finished search.
TEST_F(FindAdvancedTest, TheSwitchHandsTheFormulaToTheSimpleDialog) {
  Open<CFindAdvanced>(Transactions());
  dialog->SetFieldString(CFieldDialog::kExpressionItem, "NameCode = \"SMITH\"");
  dialog->ItemHit(CFieldDialog::kSwitchFindItem);
  EXPECT_TRUE(Disposed(dialog));
  EXPECT_TRUE(gSwitchFind);
  EXPECT_FALSE(gAccepted);
  EXPECT_EQ(PToStd(previous_search), "NameCode = \"SMITH\"");
  EXPECT_EQ(selection->RecordsInSelection(), 4);
}

TEST_F(FindAdvancedTest, APastedLogInTheDebugModeSelectsTheTransactionsItNames) {
  gGodMode = true;
  const uint32_t inv = FormulaSequenceOf("INV200"), cr = FormulaSequenceOf("CR7");
  // The log mixes usable and useless mentions. INV200's stands in a line of its own; CR7's is in
  // capitals and follows 300 dots, past the 255 characters a Pascal string holds. The last two
  // must select nothing: "x" is no number, and 99999999999 is more than 32 bits can hold
  // (4294967295).
  const std::string log = "*12:01 posted\rTransaction seq=" + std::to_string(inv) + " ok\r" +
                          std::string(300, '.') + "TRANSACTION SEQ=" + std::to_string(cr) +
                          "\rtransaction seq=x\rTransaction seq=99999999999";
  Open<CFindAdvanced>(Transactions());
  EXPECT_TRUE(Find(log));
  EXPECT_EQ(FormulaRefs(selection), (FormulaRefSet{"INV200", "CR7"}));

  // Over detail lines the log names their transactions' lines.
  selection->Dispose();
  // Stored in `selection` so that TearDown disposes this one in place of the transactions just let
  // go.
  selection = CSelection::New(kDetailFile, "");
  selection->AllRecords();
  Open<CFindAdvanced>(selection);
  EXPECT_TRUE(Find(log));
  EXPECT_EQ(selection->RecordsInSelection(), 2);
}

TEST_F(FindAdvancedTest, TheBuildingVariantOnlyRemembersTheFormula) {
  // Three records, of which the formula would match CR7 alone, so a count still at three proves
  // that no search ran.
  Open<CSearchPseudo>(Transactions({"X9"}));
  EXPECT_TRUE(Find("OurRef = \"CR7\""));
  EXPECT_TRUE(gAccepted);
  EXPECT_EQ(PToStd(previous_search), "OurRef = \"CR7\"");
  EXPECT_EQ(selection->RecordsInSelection(), 3);  // not searched
}

TEST_F(FindAdvancedTest, RunFindAdvancedRunsModallyAndAnswersWhetherItSearched) {
  Transactions();
  // RunFindAdvanced does not return until its dialog closes, so the typing is queued as a step for
  // the run loop to carry out meanwhile. The dialog is made inside that call, so the step gets it
  // from the modal stack and the fixture's `dialog` stays null.
  loop.steps.push_back([] {
    auto* form = dynamic_cast<CFindAdvanced*>(ModalStackForm(0));
    ASSERT_TRUE(form);
    form->SetFieldString(CFieldDialog::kExpressionItem, "NameCode = \"JONES\"");
    form->HitDefault();
  });
  EXPECT_TRUE(RunFindAdvanced(selection, nullptr, false));
  EXPECT_EQ(FormulaRefs(selection), (FormulaRefSet{"INV200"}));
  loop.steps.push_back([] { ModalStackForm(0)->HitCancel(); });
  EXPECT_FALSE(RunFindAdvanced(selection, nullptr, true));
}

TEST_F(FindAdvancedTest, ReplaceOffersOnlyTheFieldsAUserMayChange) {
  Transactions();
  auto* replace = new CReplace(selection);
  // Stored before the ASSERT below, which would leave the test at once, so that TearDown still
  // disposes the dialog.
  dialog = replace;
  ASSERT_TRUE(replace->IForm(CFieldDialog::kForm, nullptr, nullptr));
  DetectDisposal(dialog);
  auto* popup = dynamic_cast<CPopup*>(dialog->GetPane(CFieldDialog::kReplaceFieldItem, 0));
  ASSERT_TRUE(popup);
  std::vector<std::string> items;
  // Pop-up items count from 1.
  for (int16_t n = 1; n <= popup->PCountMItems(); ++n) {
    Str255 item;
    popup->PGetItem(n, item);
    items.push_back(PToStd(item));
  }
  auto has = [&](const char* name) { return std::find(items.begin(), items.end(), name) != items.end(); };
  EXPECT_TRUE(has("TheirRef"));         // user data
  EXPECT_TRUE(has("Description"));      // user data after the record's own test
  EXPECT_TRUE(has("Detail.Custom1"));  // the lines' fields after the transaction's
  EXPECT_FALSE(has("Type"));            // kept by the program
  EXPECT_FALSE(has("Detail.StockCode"));
  EXPECT_FALSE(has("SequenceNumber"));
  // The order is checked with the program's own string comparison, since std::string's could rank
  // the same names differently.
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
    return MatchPStrings(P(a), P(b)) < 0;
  }));
  Str255 title;
  dialog->GetTextString(CFieldDialog::kOKItem, title, 255);
  EXPECT_EQ(PToStd(title), "Replace");

  // A table with nothing to replace says so and opens nothing.
  CSelection* logEntries = CSelection::New(kLogFile, "");
  // No run loop step is queued, because no dialog is expected to open.
  EXPECT_FALSE(RunReplaceByFormula(logEntries));
  ASSERT_EQ(Alerts().Shown().size(), 1u);
  EXPECT_EQ(Alerts().Shown()[0].messageText, "There are no replaceable fields in this file");
  logEntries->Dispose();
}

// The texts of one field of a table's records, by their parent's or their own OurRef.
std::map<std::string, std::string> FormulaFieldTexts(int16_t table, const char* fieldName) {
  // Works in two passes: the first maps every transaction's sequence number to its OurRef, the
  // second reads the field from each record and files it under the OurRef of its owner. When a
  // transaction has several lines, the last one read stays in the map.
  std::map<std::string, std::string> texts;
  CSelection* all = CSelection::New(table, "");
  all->AllRecords();
  const int16_t field = FindFieldNum(table, P(fieldName));
  std::map<uint32_t, std::string> refs;
  CSelection* transactions = CSelection::New(kTransactionFile, "");
  transactions->AllRecords();
  for (const auto& [seq, ref] : FormulaTransactionRows(transactions)) refs[seq] = ref;
  transactions->Dispose();
  std::vector<unsigned char> image(size_t(all->BufferSize()));
  for (int32_t i = 0; i < all->RecordsInSelection(); ++i) {
    if (!all->LoadRecordAtIndex(i, image.data())) continue;
    uint32_t owner = 0;
    // For a detail line, field 4 holds the sequence number of the transaction it belongs to; a
    // transaction is its own owner and gives its number in field 1.
    all->BFetch(image.data(), table == kDetailFile ? 4 : 1, &owner, sizeof owner);
    Str255 text;
    all->Fetch(image.data(), field, text);
    texts[refs[owner]] = PToStd(text);
  }
  all->Dispose();
  return texts;
}

// Both cases open on transactions, but the second picks a field of the lines, so the change must
// land in the detail table. The passes share one document without disturbing each other, as they
// write different fields.
TEST_F(FindAdvancedTest, ReplaceSetsTheChosenFieldOfTheSelectedRecordsOrOfTheirLines) {
  struct Case {
    const char* field;
    const char* formula;
    int16_t table;
    const char* fieldRead;
  } cases[] = {
      {"TheirRef", "OurRef + \"-paid\"", kTransactionFile, "TheirRef"},
      {"Detail.Custom1", "\"checked\"", kDetailFile, "Detail.Custom1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // Clears the previous pass's alerts, so that Shown()[0] below is this pass's question.
    Alerts().Reset();
    // X9 is left out as the control: its text must still be empty after the replace.
    Transactions({"X9"});
    auto* replace = new CReplace(selection);
    dialog = replace;
    ASSERT_TRUE(replace->IForm(CFieldDialog::kForm, nullptr, nullptr));
    DetectDisposal(dialog);
    auto* popup = dynamic_cast<CPopup*>(dialog->GetPane(CFieldDialog::kReplaceFieldItem, 0));
    popup->PSetDfltItem(popup->FindItem(P(c.field)));
    Alerts().QueueAnswer(0);  // Replace
    EXPECT_TRUE(Find(c.formula));
    ASSERT_GE(Alerts().Shown().size(), 1u);
    const platform::AlertSpec& asked = Alerts().Shown()[0];
    EXPECT_NE((asked.messageText + asked.informativeText).find("replace the"), std::string::npos);
    const auto texts = FormulaFieldTexts(c.table, c.fieldRead);
    const bool own = c.table == kTransactionFile;
    // The formula is worked out per record: OurRef + "-paid" gives "INV100-paid" on one and
    // "CR7-paid" on the other, while the constant "checked" is the same on both.
    EXPECT_EQ(texts.at("INV100"), own ? "INV100-paid" : "checked");
    EXPECT_EQ(texts.at("CR7"), own ? "CR7-paid" : "checked");
    EXPECT_EQ(texts.at("X9"), "");  // not selected
    selection->Dispose();
    selection = nullptr;
  }
}

}  // namespace
}  // namespace qs_test
