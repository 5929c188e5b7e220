// Events and handler dispatch: the name levels tried, refusal, the fragile flag, the cut
// of long names, the posted-transactions chore, mail, lists, and a handler that replaces
// its own script in the middle of a dispatch.
#include "app/app_fixture.h"
#include "database/selection.h"
#include "framework/views/view.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "host_support.h"

namespace qs_host_test {
namespace {

void FnFragile(CParser*, tParamList*, tValue* result) {
  Notes().push_back(gInFragileHandler ? "fragile" : "calm");
  SetNumber(result, 1);
}

// Replaces the script named by its argument with one whose handlers note "new".
void FnReplace(CParser*, tParamList* arguments, tValue* result) {
  std::string name(TextOf((*arguments)[0]));
  gHelperScript->LoadHelperScript(PName(name), "on Event\n Note(\"new\")\nend\n", true, false, false, false);
  SetNumber(result, 1);
}

class Events : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    static bool inserted = [] {
      gNameTable->Insert(MakeFunction("Fragile", FnFragile));
      gNameTable->Insert(MakeFunction("ReplaceScript", FnReplace));
      return true;
    }();
    (void)inserted;
  }
  bool Raise(int16_t code, const std::string& name) { return host->NativeInvokeForCollection(code, PName(name), 0); }
};

TEST_F(Events, TheNameAndItsShorterFormsAreTriedInOrderInEachScript) {
  Load("One",
       "on Before:f_names\n Note(\"1 Before:f_names\")\nend\n"
       "on Before\n Note(\"1 Before\")\nend\n"
       "on Before:f_names:\n Note(\"1 Before:f_names:\")\nend\n");
  Load("Two", "on Before\n Note(\"2 Before\")\nend\n");
  EXPECT_TRUE(Raise(kEventBefore, "Before:f_names:"));
  EXPECT_EQ(Notes(), (std::vector<std::string>{"1 Before:f_names:", "1 Before:f_names", "1 Before", "2 Before"}));
  EXPECT_EQ(host->handlersRun, 4);
}

TEST_F(Events, RefusalStopsTheDispatchOnlyForTheRefusingCodes) {
  struct Case {
    std::string answer;  // what the first script's Validate returns
    int16_t code;
    bool accepted;
    size_t run;  // handlers run
  };
  const Case cases[] = {
      {"return 0", kEventValidate, false, 1},
      {"return 1", kEventValidate, true, 2},
      {"return \"0\"", kEventValidate, true, 2},  // a text never refuses
      {"let x = 1", kEventValidate, true, 2},     // nothing returned: the preset 1
  };
  for (const Case& c : cases) {
    SetUp();
    Load("First", "on Validate\n Note(\"first\")\n " + c.answer + "\nend\n");
    Load("Second", "on Validate\n Note(\"second\")\nend\n");
    EXPECT_EQ(Raise(c.code, "Validate:f_names:"), c.accepted) << c.answer;
    EXPECT_EQ(Notes().size(), c.run) << c.answer;
    TearDown();
  }
  // Every code: a 0 refuses for 2, 5, 11, 12, 17 and 18 only.
  for (int16_t code = 0; code <= 24; ++code) {
    SetUp();
    Load("First", "on Ev\n return 0\nend\n");
    Load("Second", "on Ev\n Note(\"second\")\nend\n");
    const bool refusing = code == 2 || code == 5 || code == 11 || code == 12 || code == 17 || code == 18;
    EXPECT_EQ(Raise(code, "Ev"), !refusing) << code;
    EXPECT_EQ(Notes().empty(), refusing) << code;
    EXPECT_EQ(EventRefuses(code), refusing);
    TearDown();
  }
}

TEST_F(Events, FragileForAnEditTextItemHitNotForAButton) {
  Load("Watch", "on ItemHit\n Fragile()\nend\n");
  auto* form = new CForm;
  StdToP("f_names", form->name);
  form->items.resize(3);
  form->items[0].kind = kItemEditText;
  form->items[1].kind = kItemButton;
  form->items[2].kind = kItemCheckBox;
  form->itemCount = 3;
  for (int item : {1, 2, 99}) host->ItemHit(form, item);
  EXPECT_EQ(Notes(), (std::vector<std::string>{"fragile", "calm", "fragile"}));
  EXPECT_FALSE(gInFragileHandler);
  delete form;
}

TEST_F(Events, ANameOver63BytesIsCutBeforeTheLookup) {
  const std::string longName = "Ev" + std::string(78, 'x');  // 80 bytes
  const std::string cut = longName.substr(0, 63);
  Load("Long", "on " + cut + "\n Note(\"cut\")\nend\n");
  EXPECT_TRUE(Raise(kEventNone, longName));
  EXPECT_EQ(Notes(), std::vector<std::string>{"cut"});
  // A handler declared with the full name: its name is kept to 63 bytes as well, so the
  // one reached is the cut one and no second handler exists.
  EXPECT_EQ(host->GetNamedScript(PName("Long"))->table->GetNumItems(), 1);
}

TEST_F(Events, PostedTransactionsAsyncTwiceRaisesTwoEvents) {
  ischema(gSchema8);
  gSessionShell = SessionShellHooks();
  InstallSessionHooks();
  CFileSpec spec;
  spec.Specify(folder.Path("Books.qsd").c_str());
  ASSERT_EQ(CreateEmptyDocument(&spec, MakeDate(31, 3, 2021), MakeDate(31, 3, 2021)), noErr);
  qs_test::OpenDocumentInPlace(folder.Path("Books.qsd"));
  Load("Posted", "on PostedTransactions(s)\n Note(\"posted\")\nend\n");
  for (int i = 0; i < 2; ++i) PostedTransactionsAsync(CSelection::New(kTransactionFile, "posted"));
  EXPECT_EQ(Notes(), (std::vector<std::string>{"posted", "posted"}));
  DisposeSelections();
  DisposeFileSystem();
  gSessionShell = SessionShellHooks();
}

TEST_F(Events, SendSMTPMailWithTheFlagCallsOnlyTheBuiltInName) {
  Load("Mail",
       "on SendSMTPMail(to, path, subject, body, called)\n Note(\"own \" + to)\nend\n"
       "on __SendSMTPMail(to, path, subject, body, called)\n Note(\"built-in \" + subject)\nend\n");
  host->SendSMTPMail(true, "a@b", "", PName("Hello"), "text", PName("file"));
  host->SendSMTPMail(false, "a@b", "", PName("Hello"), "text", PName("file"));
  EXPECT_EQ(Notes(), (std::vector<std::string>{"built-in Hello", "own a@b"}));
}

TEST_F(Events, ListsNamesAndFirstFound) {
  EXPECT_EQ(FindList(nullptr), nullptr);
  CPane unowned;
  EXPECT_EQ(FindList(&unowned), nullptr);
  EXPECT_EQ(NoSpaces("Sales Ledger/2.5%"), "Sales_Ledger_2_5_");
  // First found: the most recently registered loaded script answers, alone.
  Load("Old", "on Ask\n Note(\"old\")\n return 1\nend\n");
  Load("New", "on Ask\n Note(\"new\")\n return 0\nend\n");
  EXPECT_FALSE(host->NativeInvokeFirstFound(kEventNone, PName("Ask"), 0));
  EXPECT_EQ(Notes(), std::vector<std::string>{"new"});
  EXPECT_TRUE(host->HasHandler("Ask:more:parts"));
  EXPECT_FALSE(host->HasHandler("Other"));
}

TEST_F(Events, AHandlerThatReplacesItsOwnScriptMidDispatch) {
  Load("Self", "on Event\n Note(\"old\")\n ReplaceScript(\"Self\")\n Note(\"old goes on\")\nend\n");
  Load("After", "on Event\n Note(\"after\")\nend\n");
  EXPECT_TRUE(Raise(kEventNone, "Event"));
  // The replaced entry is not visited again; the newcomer, registered after the snapshot,
  // is not visited in this dispatch; the script after it still is.
  EXPECT_EQ(Notes(), (std::vector<std::string>{"old", "old goes on", "after"}));
  ASSERT_EQ(host->Count(), 2);
  Notes().clear();
  EXPECT_TRUE(Raise(kEventNone, "Event"));
  EXPECT_EQ(Notes(), (std::vector<std::string>{"after", "new"}));
}

// What a name resolved to is kept between dispatches: it follows the scripts loaded and
// unloaded since, a handler published meanwhile, and names sharing a place of the keeping.
TEST_F(Events, ARaisedNameFollowsTheScriptsLoadedAndUnloadedSince) {
  Load("Quiet", "on Other\n Note(\"other\")\nend\n");
  EXPECT_TRUE(Raise(kEventNone, "Ping:x"));
  EXPECT_EQ(host->handlersRun, 0);
  CNativeScript* loud = Load("Loud", "on Ping\n Note(\"loud\")\nend\non Ping:x public\n Note(\"loud x\")\nend\n");
  ASSERT_NE(loud, nullptr);
  EXPECT_TRUE(Raise(kEventNone, "Ping:x"));
  EXPECT_EQ(Notes(), (std::vector<std::string>{"loud x", "loud"}));
  // Published as "Loud:Ping:x", the handler is reached from every script's table.
  Notes().clear();
  EXPECT_TRUE(Raise(kEventNone, "Loud:Ping:x"));
  EXPECT_EQ(Notes(), (std::vector<std::string>{"loud x", "loud x"}));
  loud->Unload();
  Notes().clear();
  EXPECT_TRUE(Raise(kEventNone, "Ping:x"));
  EXPECT_TRUE(Raise(kEventNone, "Loud:Ping:x"));
  EXPECT_EQ(Notes(), std::vector<std::string>{});

  // Two hundred names, every third with a handler, raised twice in turn.
  std::string text;
  for (int i = 0; i < 200; i += 3) text += "on E" + std::to_string(i) + "\n Note(\"" + std::to_string(i) + "\")\nend\n";
  Load("Many", text);
  for (int round = 0; round < 2; ++round) {
    Notes().clear();
    std::vector<std::string> expected;
    for (int i = 0; i < 200; ++i) {
      EXPECT_TRUE(Raise(kEventNone, "E" + std::to_string(i)));
      if (i % 3 == 0) expected.push_back(std::to_string(i));
    }
    EXPECT_EQ(Notes(), expected) << "round " << round;
  }
}

TEST_F(Events, TheWindowsTitleIsMarkedOnlyWhileTheFormLives) {
  // The form goes during its own item hit: nothing reads it afterwards (ASan).
  static CForm* doomed = nullptr;
  gNameTable->Insert(MakeFunction("DisposeForm", [](CParser*, tParamList*, tValue* result) {
    ForgetDisposal(doomed);  // as the form's own disposal does first
    delete doomed;
    doomed = nullptr;
    SetNumber(result, 1);
  }));
  Load("Closer", "on ItemHit\n DisposeForm()\nend\n");
  doomed = new CForm;
  DetectDisposal(doomed);
  doomed->items.resize(1);
  doomed->itemCount = 1;
  host->ItemHit(doomed, 1);
  EXPECT_EQ(doomed, nullptr);
  EXPECT_EQ(host->handlersRun, 1);
}

}  // namespace
}  // namespace qs_host_test
