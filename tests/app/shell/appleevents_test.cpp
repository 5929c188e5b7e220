// The application's events through the bus method on a private session bus, with the
// program's application object and a real document: codes and error strings, 'Eval' and
// 'calP', parameters of the wrong type, and the reply helpers.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "app/shell/appcommands.h"
#include "app/shell/appleevents.h"
#include "app/document/document.h"
#include "app/shell/eventbus.h"
#include "app/document/globals.h"
#include "app/shell/quillapp.h"
#include "app/shell/recentmenu.h"
#include "app/document/sessionstate.h"
#include "app/document/startup.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/core/director.h"
#include "framework/core/entryqueue.h"
#include "framework/views/window.h"
#include "model/ledgers/periods.h"
#include "platform/aedesc.h"
#include "schema/schema.h"
#include "app/shell_fixture.h"
#include "support/tempfolder.h"

namespace {

using qs_test::AppTest;

class RefusingDirector : public CDirector {
 public:
  bool Close(bool quitting) override { return refuse ? false : CDirector::Close(quitting); }
  bool refuse = true;
};

struct Answer {
  bool delivered = false;
  int code = 0;
  GVariant* reply = nullptr;  // a{sv}
  std::string Text(const char* key) const {
    std::string text;
    if (GVariant* value = reply ? g_variant_lookup_value(reply, key, G_VARIANT_TYPE_STRING) : nullptr) {
      text = g_variant_get_string(value, nullptr);
      g_variant_unref(value);
    }
    return text;
  }
  bool Has(const char* key) const {
    GVariant* value = reply ? g_variant_lookup_value(reply, key, nullptr) : nullptr;
    if (value) g_variant_unref(value);
    return value != nullptr;
  }
  int Number(const char* key) const {
    int number = INT32_MIN;
    if (GVariant* value = reply ? g_variant_lookup_value(reply, key, G_VARIANT_TYPE_INT32) : nullptr) {
      number = g_variant_get_int32(value);
      g_variant_unref(value);
    }
    return number;
  }
};

class AppleEvents : public qs_test::DocumentAppTest {
 protected:
  void SetUp() override {
    DocumentAppTest::SetUp();
    ASSERT_TRUE(folder.Made());
    bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    server = Connect();
    client = Connect();
    ASSERT_NE(server, nullptr);
    ASSERT_NE(client, nullptr);
    registration = ExportEventsObject(server);
    ASSERT_NE(registration, 0u);
    busName = g_dbus_connection_get_unique_name(server);
  }

  void TearDown() override {
    gModal = false;
    ForgetLoggedInUserPrivs();
    gEventsBusAcceptedUid = -1;
    if (DocumentIsOpenHere()) CloseOpenDocument();
    UnexportEventsObject(server, registration);
    g_object_unref(client);
    g_object_unref(server);
    g_test_dbus_down(bus);
    g_object_unref(bus);
    DocumentAppTest::TearDown();
  }

  GDBusConnection* Connect() {
    auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    return g_dbus_connection_new_for_address_sync(g_test_dbus_get_bus_address(bus), flags,
                                                  nullptr, nullptr, nullptr);
  }

  // The call from another thread while this one runs the loop, as the program's does.
  Answer Call(GVariant* arguments) {
    g_variant_ref_sink(arguments);
    Answer answer;
    std::atomic<bool> done{false};
    std::thread caller([&] {
      GVariant* result = g_dbus_connection_call_sync(
          client, busName.c_str(), kEventsObjectPath, kEventsInterface, "Send", arguments,
          G_VARIANT_TYPE("(ia{sv})"), G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, nullptr);
      if (result) {
        answer.delivered = true;
        gint32 code = 0;
        g_variant_get(result, "(i@a{sv})", &code, &answer.reply);
        answer.code = code;
        g_variant_unref(result);
      }
      done = true;
    });
    while (!done) g_main_context_iteration(nullptr, FALSE);
    caller.join();
    g_variant_unref(arguments);
    replies.emplace_back(answer.reply);
    return answer;
  }

  Answer Send(const char* eventClass, const char* eventID, const char* text = nullptr) {
    GVariantBuilder params;
    g_variant_builder_init(&params, G_VARIANT_TYPE("a{sv}"));
    if (text) g_variant_builder_add(&params, "{sv}", "----", g_variant_new_string(text));
    return Call(g_variant_new("(ss@a{sv})", eventClass, eventID, g_variant_builder_end(&params)));
  }

  static std::string DateText(tDate date) {
    Str255 text;
    gFormat->DtoP(date, text);
    return PToStd(text);
  }

  void OpenBooks() {
    ASSERT_EQ(CreateDocumentFile(folder.Path("Books.quillstack")), noErr);
    ASSERT_TRUE(DocumentIsOpenHere());
  }

  struct Replies {
    std::vector<GVariant*> held;
    void emplace_back(GVariant* v) { if (v) held.push_back(v); }
    ~Replies() { for (GVariant* v : held) g_variant_unref(v); }
  } replies;
  qs_test::TempFolder folder{"events"};
  GTestDBus* bus = nullptr;
  GDBusConnection* server = nullptr;
  GDBusConnection* client = nullptr;
  unsigned registration = 0;
  std::string busName;
};

TEST_F(AppleEvents, TheApplicationsOwnClassAnswersWithListTexts) {
  // No document: import, report and period need one.
  for (const char* id : {"IMPO", "EXPO", "DRep", "calP"}) {
    Answer answer = Send("QSAP", id);
    ASSERT_TRUE(answer.delivered) << id;
    EXPECT_EQ(answer.code, 506) << id;
    EXPECT_EQ(answer.Text("errs"), "no document is open") << id;
  }
  // A modal form up stops an import before the document is asked about.
  gModal = true;
  Answer answer = Send("QSAP", "IMPO");
  EXPECT_EQ(answer.code, 500);
  EXPECT_EQ(answer.Text("errs"), "cannot service AE requests at this time (modal dialog up)");
  gModal = false;
  // A user logged in without the Scripting privilege is refused everything of the class.
  Str255 none;
  StdToP(std::string(64, '0'), none);
  SetLoggedInUserPrivs(none);
  answer = Send("QSAP", "Eval", "2*3");
  EXPECT_EQ(answer.code, 510);
  EXPECT_EQ(answer.Text("errs"), "Privilege violation");
  EXPECT_EQ(answer.Text("----"), "");
}

TEST_F(AppleEvents, EvalAnswersTheValueAsTextOrTheParsersMessage) {
  struct Case {
    const char* expression;
    int code;
    const char* result;  // null: look at errs
  };
  const Case cases[] = {
      {"2*3", 0, "6"},
      {"1/4", 0, "0.25"},
      {"", 0, ""},
      {"1+", 600, nullptr},
  };
  for (const Case& row : cases) {
    Answer answer = Send("QSAP", "Eval", row.expression);
    ASSERT_TRUE(answer.delivered) << row.expression;
    EXPECT_EQ(answer.code, row.code) << row.expression;
    if (row.result) {
      // An empty text is an answer too: the value is there, not left out.
      EXPECT_TRUE(answer.Has("----")) << row.expression;
      EXPECT_EQ(answer.Text("----"), row.result) << row.expression;
    } else {
      EXPECT_FALSE(answer.Text("errs").empty()) << row.expression;
    }
  }
}

TEST_F(AppleEvents, CalcPeriodCountsFromTheCurrentPeriod) {
  OpenBooks();
  tPeriod current = gPeriods.CurrentPeriod();
  tPeriod previous = gPeriods.Offset(current, -1);
  std::string text = DateText(gPeriods.REndDate(previous));
  Answer answer = Send("QSAP", "calP", text.c_str());
  ASSERT_TRUE(answer.delivered);
  EXPECT_EQ(answer.code, 0);
  EXPECT_EQ(answer.Number("----"), -1) << text;
  answer = Send("QSAP", "calP", DateText(gPeriods.REndDate(current)).c_str());
  EXPECT_EQ(answer.Number("----"), 0);
}

TEST_F(AppleEvents, QuitRefusedByAWindowAnswers505) {
  auto* director = new RefusingDirector;
  director->IDirector(app);
  auto* window = new CWindow;
  window->IWindow(1, false, gDesktop, director);
  director->window = window;
  Answer answer = Send("aevt", "quit");
  ASSERT_TRUE(answer.delivered);
  EXPECT_EQ(answer.code, 505);
  EXPECT_FALSE(platform::QSApplication::Shared().IsTerminated());
  director->refuse = false;
}

TEST_F(AppleEvents, CloseUnderAModalFormClosesNothing) {
  OpenBooks();
  gModal = true;
  Answer answer = Send("misc", "clos");
  EXPECT_EQ(answer.code, 500);
  EXPECT_EQ(answer.Text("errs"), "cannot service AE requests at this time (modal dialog up)");
  EXPECT_TRUE(DocumentIsOpenHere());
  gModal = false;
  answer = Send("misc", "clos");
  EXPECT_EQ(answer.code, 0);
  EXPECT_FALSE(DocumentIsOpenHere());
}

// A question, a document operation or a request from outside still waiting holds off every
// event that would open, close or quit: it would run inside whatever is under way.
TEST_F(AppleEvents, OpenCloseAndQuitWaitOutQuestionsAndDocumentOperations) {
  OpenBooks();
  const std::string other = folder.Path("Books.quillstack");
  struct Case {
    const char* what;
    std::function<void()> begin;
    std::function<void()> end;
  };
  std::unique_ptr<DocumentOperation> operation;
  const Case cases[] = {
      {"an alert", [] { gAlertIsUp = 1; }, [] { gAlertIsUp = 0; }},
      {"a document operation", [&] { operation = std::make_unique<DocumentOperation>(); },
       [&] { operation.reset(); }},
      {"a file handed over waiting", [] { QueueEntry([] {}); }, [] { ForgetWaitingEntries(); }},
  };
  for (const Case& row : cases) {
    row.begin();
    const char* paths[] = {other.c_str()};
    GVariantBuilder params;
    g_variant_builder_init(&params, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&params, "{sv}", "----", g_variant_new_strv(paths, 1));
    Answer open = Call(g_variant_new("(ss@a{sv})", "aevt", "odoc", g_variant_builder_end(&params)));
    EXPECT_EQ(open.code, 500) << row.what;
    EXPECT_EQ(Send("misc", "clos").code, 500) << row.what;
    EXPECT_EQ(Send("aevt", "quit").code, 505) << row.what;
    EXPECT_TRUE(DocumentIsOpenHere()) << row.what;
    EXPECT_FALSE(platform::QSApplication::Shared().IsTerminated()) << row.what;
    row.end();
  }
  EXPECT_EQ(Send("misc", "clos").code, 0);
  EXPECT_FALSE(DocumentIsOpenHere());
}

TEST_F(AppleEvents, OpenDocumentsTakesPathsInOrder) {
  OpenBooks();
  ASSERT_EQ(CloseOpenDocument(), noErr);
  struct Case {
    std::vector<std::string> paths;
    int code;
    bool open;
  };
  const Case cases[] = {
      {{folder.Path("Missing.qsd")}, -43, false},
      {{folder.Path("Books.quillstack")}, 0, true},
      {{folder.Path("Books.quillstack"), folder.Path("Missing.qsd")}, -43, true},
  };
  for (const Case& row : cases) {
    std::vector<const char*> paths;
    for (const std::string& path : row.paths) paths.push_back(path.c_str());
    GVariantBuilder params;
    g_variant_builder_init(&params, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&params, "{sv}", "----",
                          g_variant_new_strv(paths.data(), gssize(paths.size())));
    Answer answer =
        Call(g_variant_new("(ss@a{sv})", "aevt", "odoc", g_variant_builder_end(&params)));
    EXPECT_EQ(answer.code, row.code) << row.paths.back();
    EXPECT_EQ(DocumentIsOpenHere(), row.open) << row.paths.back();
  }
}

TEST_F(AppleEvents, OpenAndPrintDocumentsGoByEachFilesType) {
  OpenBooks();
  static std::vector<std::string> printed;
  printed.clear();
  gAppleEventHooks.printReport = [](const std::string& path) { printed.push_back(path); };
  // The document's own navigator, opened with it, goes and start-up opens none: the events'
  // call of the command is what is counted.
  if (CDirector* open = gNavigator) open->Dispose();
  ASSERT_EQ(gNavigator, nullptr);
  auto openNavigator = gStartupHooks.openNavigator;
  gStartupHooks.openNavigator = nullptr;
  // The start-up checks run after the first files; their date-format warning is queued too
  // under a month-first locale, and is not what this test counts.
  const bool suppressDateWarning = gGlobals.app.suppressDateWarning;
  gGlobals.app.suppressDateWarning = true;
  int navigators = 0;
  RegisterCommandMaker(13600, {nullptr, [&navigators](int32_t) { return ++navigators > 0; }});
  const std::string books = folder.Path("Books.quillstack");
  const std::string report = folder.MakeFile("Sales.crep", "report");
  const std::string notes = folder.MakeFile("notes.txt", "text");
  struct Case {
    const char* id;
    std::string path;
    int code;
    int queued;   // open-document chores queued
    size_t printed;
    int navigators;
  };
  const Case cases[] = {
      {"odoc", report, 0, 1, 0, 0},    // no accounts document: opened from the main loop
      {"odoc", notes, 0, 1, 0, 0},
      {"odoc", books, 0, 0, 0, 1},     // an accounts document opens at once, the navigator after it
      {"pdoc", report, 0, 0, 1, 0},    // a report document is printed
      {"pdoc", notes, 0, 0, 0, 0},     // anything else is not
      {"pdoc", folder.Path("Gone.crep"), -43, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int chores = app->UrgentChoreCount();
    size_t before = printed.size();
    int navigatorsBefore = navigators;
    const char* paths[] = {c.path.c_str()};
    GVariantBuilder params;
    g_variant_builder_init(&params, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&params, "{sv}", "----", g_variant_new_strv(paths, 1));
    Answer answer = Call(g_variant_new("(ss@a{sv})", "aevt", c.id, g_variant_builder_end(&params)));
    EXPECT_EQ(answer.code, c.code) << c.id << " " << c.path;
    EXPECT_EQ(app->UrgentChoreCount() - chores, c.queued) << c.id << " " << c.path;
    EXPECT_EQ(printed.size() - before, c.printed) << c.id << " " << c.path;
    EXPECT_EQ(navigators - navigatorsBefore, c.navigators) << c.id << " " << c.path;
    EXPECT_TRUE(DocumentIsOpenHere());
  }
  EXPECT_EQ(printed, std::vector<std::string>{report});
  gStartupHooks.openNavigator = openNavigator;
  gGlobals.app.suppressDateWarning = suppressDateWarning;
  gAppleEventHooks = AppleEventHooks();
  ClearCommandMakers();
}

TEST_F(AppleEvents, AURLEventAnswers519AndLeavesNothingPending) {
  for (int i = 0; i < 2; ++i) {
    Answer answer = Send("GURL", "GURL", "quillstack:/");
    EXPECT_EQ(answer.code, 519);
  }
}

TEST_F(AppleEvents, WrongTypedParametersAnswer1700) {
  struct Case {
    const char* name;
    const char* eventClass;
    const char* key;
    GVariant* value;
  };
  Case cases[] = {
      {"double", "QSAP", "----", g_variant_new_double(2.5)},
      {"long key", "QSAP", "-----", g_variant_new_string("1+1")},
      {"short key", "QSAP", "--", g_variant_new_string("1+1")},
      {"nested variant", "QSAP", "----", g_variant_new_variant(g_variant_new_string("x"))},
      {"bytes", "QSAP", "----", g_variant_new_bytestring("1+1")},
      {"short class", "QSA", "----", g_variant_new_string("1+1")},
  };
  for (Case& row : cases) {
    GVariantBuilder params;
    g_variant_builder_init(&params, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&params, "{sv}", row.key, row.value);
    Answer answer =
        Call(g_variant_new("(ss@a{sv})", row.eventClass, "Eval", g_variant_builder_end(&params)));
    ASSERT_TRUE(answer.delivered) << row.name;
    EXPECT_EQ(answer.code, -1700) << row.name;
  }
  // Values of the accepted types that do not read as the text 'Eval' needs.
  for (GVariant* value : {g_variant_new_boolean(TRUE), g_variant_new_int32(7)}) {
    GVariantBuilder params;
    g_variant_builder_init(&params, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&params, "{sv}", "----", value);
    Answer answer = Call(g_variant_new("(ss@a{sv})", "QSAP", "Eval", g_variant_builder_end(&params)));
    ASSERT_TRUE(answer.delivered);
    EXPECT_TRUE(answer.code == -1700 || answer.code == 0) << answer.code;
  }
  // A call of another signature is refused by the bus object, and the program goes on.
  GError* error = nullptr;
  GVariant* result = g_dbus_connection_call_sync(client, busName.c_str(), kEventsObjectPath,
                                                 kEventsInterface, "Send", g_variant_new("(s)", "QSAP"),
                                                 nullptr, G_DBUS_CALL_FLAGS_NONE, 200, nullptr, &error);
  // The loop has not run: the call times out or is refused, never answered.
  EXPECT_EQ(result, nullptr);
  if (error) g_error_free(error);
  EXPECT_EQ(Send("QSAP", "Eval", "1+1").Text("----"), "2");
}

TEST_F(AppleEvents, CallsOfAnotherUserAreRefused) {
  gEventsBusAcceptedUid = int64_t(getuid()) + 1;
  Answer answer = Send("QSAP", "Eval", "1+1");
  EXPECT_FALSE(answer.delivered);
  gEventsBusAcceptedUid = -1;
  EXPECT_EQ(Send("QSAP", "Eval", "1+1").Text("----"), "2");
}

// The program's own caller: an instance that owns its name but has not put its object on
// the bus yet (it is still starting) is called again until it has.
TEST_F(AppleEvents, TheCallerWaitsForAnInstanceStillStarting) {
  UnexportEventsObject(server, registration);
  registration = 0;
  SentEvent sent;
  std::atomic<bool> done{false};
  std::thread caller([&] {
    sent = SendEventOverBus(client, busName.c_str(), "QSAP", "Eval", {{"----", "2*3"}});
    done = true;
  });
  gint64 exportAt = g_get_monotonic_time() + 500'000;
  while (!done) {
    if (!registration && g_get_monotonic_time() >= exportAt) registration = ExportEventsObject(server);
    g_main_context_iteration(nullptr, FALSE);
  }
  caller.join();
  EXPECT_TRUE(sent.delivered) << sent.failure;
  EXPECT_EQ(sent.code, 0);
  EXPECT_EQ(sent.result, "6");
  // An instance that answers nothing at all: the caller gives up at its time limit.
  std::thread late([&] {
    sent = SendEventOverBus(client, busName.c_str(), "QSAP", "Eval", {{"----", "1"}}, 300);
  });
  late.join();  // the loop does not run: the call is never handled
  EXPECT_FALSE(sent.delivered);
  EXPECT_FALSE(sent.failure.empty());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// An address chosen from Open Recent goes to the URL event, handled after the menu closes.
TEST_F(AppleEvents, AnAddressChosenFromOpenRecentReachesTheURLEvent) {
  ClearRecentDocumentsList();
  ASSERT_TRUE(RecordRecentURL("Nimbrel", "quillstack://nimbrel/news"));
  ASSERT_EQ(PopulateRecentMenu(false), 1);
  gOAPP_Or_ODOC_Received = false;
  ASSERT_TRUE(InvokeRecentMenu(1));
  EXPECT_FALSE(gOAPP_Or_ODOC_Received);  // not on the spot
  RunLoop();
  EXPECT_TRUE(gOAPP_Or_ODOC_Received);
  ClearRecentDocumentsList();
}

TEST(AppleEventReplies, AddResultToReplyByResultType) {
  AEDesc reply;
  AECreateAppleEvent(0, 0, nullptr, 0, 0, &reply);
  AEDesc unicode;
  ASSERT_EQ(CreateTextDescriptor("é", 2, &unicode), noErr);
  EXPECT_EQ(unicode.descriptorType, typeUnicodeText);
  EXPECT_EQ(AddResultToReply(&unicode, &reply, 504, nullptr), -10001);
  EXPECT_TRUE(reply.items.empty());
  AEDesc text;
  AECreateDesc(typeChar, "x", 1, &text);
  // An error text of any length goes whole.
  std::string longText(1000, 'a');
  EXPECT_EQ(AddResultToReply(&text, &reply, 504, longText.c_str()), 504);
  Size size = 0;
  ASSERT_EQ(AEGetParamPtr(&reply, kErrorStringKeyword, typeWildCard, nullptr, nullptr, 0, &size),
            noErr);
  EXPECT_EQ(size, Size(1004));
  AEDesc null;
  EXPECT_EQ(AddResultToReply(&null, &reply, 3, nullptr), 3);
  EXPECT_EQ(AppleEventFailureLine(506), "506: no document is open");
  EXPECT_EQ(AppleEventFailureLine(519), "519");
  EXPECT_TRUE(IsCompatibleFileType(MakeFourCC("QSD8")));
  EXPECT_FALSE(IsCompatibleFileType(MakeFourCC("TEXT")));
}

}  // namespace
