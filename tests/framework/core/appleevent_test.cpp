#include "framework/core/appleevent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/core/alerts.h"
#include "framework/core/application.h"
#include "platform/aedesc.h"
#include "platform/memory.h"
#include "schema/keyedtables.h"

namespace {

constexpr AEKeyword kFiles = MakeFourCC("file");

// An application that takes one kind of event and answers from what its wrapper reads.
class ImportingApp : public CApplication {
 public:
  // The seen fields are filled before the ID check, so they describe unhandled events too. The
  // early return never calls SetErrorResult, which is why the sender gets errAEEventNotHandled.
  void DoAppleEvent(CAppleEvent* event) override {
    seenClass = event->GetEventClass();
    seenID = event->GetEventID();
    seenRefCon = event->GetAERefCon();
    if (event->GetEventID() != MakeFourCC("impt")) return;  // not ours: unhandled
    int32_t table = 0;
    OSErr error = event->GetLongWordObject(MakeFourCC("tabl"), typeSInt32, &table);
    // Checked after the read, and only if it succeeded, so an earlier error is not replaced by
    // this one.
    if (error == noErr && !event->GotRequiredParams()) error = errAEDescNotFound;
    if (error == noErr) {
      AEPutParamPtr(event->GetAEReply(), keyDirectObject, typeSInt32, &table, sizeof table);
    }
    // Runs on success as well: noErr has to be stored explicitly to replace the initial "not
    // handled".
    event->SetErrorResult(error);
  }
  OSType seenClass = 0;
  OSType seenID = 0;
  int64_t seenRefCon = 0;
};

class AppleEvents : public ::testing::Test {
 protected:
  // The descriptors must exist before the wrapper, which is given their addresses.
  void SetUp() override {
    AECreateAppleEvent(MakeFourCC("QS2M"), MakeFourCC("impt"), nullptr, 0, 0, &event);
    AECreateAppleEvent(MakeFourCC("aevt"), MakeFourCC("ansr"), nullptr, 0, 0, &reply);
    platform::HeadlessAppleEventInteraction::Instance().Reset();
    gNoGUI = false;
    wrapper = new CAppleEvent;
    wrapper->IAppleEvent(&event, &reply, 0, MakeFourCC("QS2M"), MakeFourCC("impt"));
  }
  // gNoGUI is restored here because InteractionIsAskedForOnce leaves it true.
  void TearDown() override {
    wrapper->Dispose();
    gNoGUI = false;
    platform::HeadlessAppleEventInteraction::Instance().Reset();
  }

  // The parameter kFiles as a list of these items, each of the type.
  void PutList(DescType type, const std::vector<std::string>& items) {
    AEDescList list;
    AECreateList(nullptr, 0, false, &list);
    // Index 0 appends, so the list keeps the vector's order. The length comes from the string, so
    // no terminator is stored.
    for (const std::string& item : items) AEPutPtr(&list, 0, type, item.data(), Size(item.size()));
    // Putting a parameter replaces one with the same keyword, so a test can call PutList
    // repeatedly and only the latest list counts.
    AEPutParamDesc(&event, kFiles, &list);
  }

  // The handle's size gives the length, since the data carries no terminator. The handle must not
  // be null.
  static std::string Text(Handle h) { return std::string(*h, size_t(GetHandleSize(h))); }

  AppleEvent event;
  AEDesc reply;
  CAppleEvent* wrapper = nullptr;
};

TEST_F(AppleEvents, TheApplicationAnswersWhatItsHandlerReports) {
  auto* app = new ImportingApp;
  app->IApplication();
  int32_t table = 5;
  AEPutParamPtr(&event, MakeFourCC("tabl"), typeSInt32, &table, sizeof table);
  EXPECT_EQ(app->HandleAppleEvent(&event, &reply, 77), noErr);
  EXPECT_EQ(app->seenClass, MakeFourCC("QS2M"));
  EXPECT_EQ(app->seenID, MakeFourCC("impt"));
  EXPECT_EQ(app->seenRefCon, 77);
  int32_t answered = 0;
  EXPECT_EQ(AEGetParamPtr(&reply, keyDirectObject, typeSInt32, nullptr, &answered,
                          sizeof answered, nullptr),
            noErr);
  EXPECT_EQ(answered, 5);

  // An event no handler takes keeps "not handled".
  AppleEvent other;
  AECreateAppleEvent(MakeFourCC("QS2M"), MakeFourCC("xprt"), nullptr, 0, 0, &other);
  EXPECT_EQ(app->HandleAppleEvent(&other, &reply, 0), errAEEventNotHandled);

  // A sender that left a required parameter unread is told so.
  OSType missed = MakeFourCC("tabl");
  // "tabl" is still in the event and reads as 5, so the error below can only come from the
  // GotRequiredParams check.
  AEPutAttributePtr(&event, keyMissedKeywordAttr, typeType, &missed, sizeof missed);
  EXPECT_EQ(app->HandleAppleEvent(&event, &reply, 0), errAEDescNotFound);
  app->Dispose();
}

TEST_F(AppleEvents, OneObjectFromAList) {
  Handle h = nullptr;
  // One item: the whole list coerced, here from UTF-16 to text.
  const char16_t units[] = u"Bank.qif";
  AEDescList list;
  AECreateList(nullptr, 0, false, &list);
  // Leaves out the terminating unit: the array has 9 units, 18 bytes, and 16 are stored.
  AEPutPtr(&list, 0, typeUnicodeText, units, Size(sizeof units - sizeof units[0]));
  AEPutParamDesc(&event, kFiles, &list);
  ASSERT_EQ(wrapper->GetOneObject(kFiles, typeChar, &h), noErr);
  EXPECT_EQ(Text(h), "Bank.qif");
  // The caller owns the handle after a success and disposes it before reusing the variable.
  DisposeHandle(h);

  // Several items: the first.
  PutList(typeChar, {"one", "two", "three"});
  ASSERT_EQ(wrapper->GetOneObject(kFiles, typeChar, &h), noErr);
  EXPECT_EQ(Text(h), "one");
  DisposeHandle(h);

  PutList(typeChar, {});
  EXPECT_EQ(wrapper->GetOneObject(kFiles, typeChar, &h), errAEDescNotFound);
  // h still held the disposed handle's address, so null here shows that a failed call clears it.
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(wrapper->GetOneObject(MakeFourCC("none"), typeChar, &h), errAEDescNotFound);
  // A parameter that is no list, and an item that will not become a number.
  int32_t number = 3;
  AEPutParamPtr(&event, MakeFourCC("numb"), typeSInt32, &number, sizeof number);
  EXPECT_EQ(wrapper->GetOneObject(MakeFourCC("numb"), typeSInt32, &h), errAECoercionFail);
  PutList(typeChar, {"x", "y"});
  EXPECT_EQ(wrapper->GetOneObject(kFiles, typeSInt32, &h), errAECoercionFail);
  EXPECT_EQ(h, nullptr);
}

// The limit is inclusive: exactly kMaxObjectBytes passes, one byte more gives memFullErr. One item
// and several items are read in different ways, so both are tried.
TEST_F(AppleEvents, OversizeObjectsAreRefusedOnBothPaths) {
  const std::string largest(size_t(CAppleEvent::kMaxObjectBytes), 'a');
  const std::string over = largest + "a";
  Handle h = nullptr;
  PutList(typeChar, {largest});
  ASSERT_EQ(wrapper->GetOneObject(kFiles, typeChar, &h), noErr);
  EXPECT_EQ(GetHandleSize(h), CAppleEvent::kMaxObjectBytes);
  DisposeHandle(h);

  PutList(typeChar, {over});  // coerced
  EXPECT_EQ(wrapper->GetOneObject(kFiles, typeChar, &h), memFullErr);
  EXPECT_EQ(h, nullptr);
  // The small second item is no fallback; the first one decides the result.
  PutList(typeChar, {over, "small"});  // read item by item
  EXPECT_EQ(wrapper->GetOneObject(kFiles, typeChar, &h), memFullErr);
  EXPECT_EQ(h, nullptr);
}

// With a size of 8, "abc" is padded with zeros and the nine bytes of "xyzxyzxyz" are cut to
// "xyzxyzxy".
TEST_F(AppleEvents, ExtractFromDescListGivesFixedSizeEntries) {
  PutList(typeChar, {"12345678", "abc", "xyzxyzxyz"});
  CStringTable* table = wrapper->ExtractFromDescList(kFiles, typeChar, 8);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->Count(), 3);
  char entry[8];
  table->FetchData(0, entry);
  EXPECT_EQ(std::string(entry, 8), "12345678");
  table->FetchData(1, entry);
  // The explicit length 8 keeps the zero bytes in the comparison; without it the string would end
  // at "abc".
  EXPECT_EQ(std::string(entry, 8), std::string("abc\0\0\0\0\0", 8));  // nothing of the first
  table->FetchData(2, entry);
  EXPECT_EQ(std::string(entry, 8), "xyzxyzxy");
  table->Dispose();

  // An empty list is a valid result with no entries; null is kept for failures.
  PutList(typeChar, {});
  table = wrapper->ExtractFromDescList(kFiles, typeChar, 8);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Count(), 0);
  table->Dispose();

  // Not a list, no such parameter, an item of the wrong type, a size that makes no sense.
  AEPutParamPtr(&event, MakeFourCC("name"), typeChar, "Books", 5);
  EXPECT_EQ(wrapper->ExtractFromDescList(MakeFourCC("name"), typeChar, 8), nullptr);
  EXPECT_EQ(wrapper->ExtractFromDescList(MakeFourCC("none"), typeChar, 8), nullptr);
  // "1" converts but "two" does not, and one bad item fails the whole extraction.
  PutList(typeChar, {"1", "two"});
  EXPECT_EQ(wrapper->ExtractFromDescList(kFiles, typeSInt32, 4), nullptr);
  EXPECT_EQ(wrapper->ExtractFromDescList(kFiles, typeChar, 0), nullptr);
}

TEST_F(AppleEvents, LongWordsAndRequiredParameters) {
  int32_t value = -1;
  int32_t count = 42;
  AEPutParamPtr(&event, MakeFourCC("cnt "), typeSInt32, &count, sizeof count);
  EXPECT_EQ(wrapper->GetLongWordObject(MakeFourCC("cnt "), typeSInt32, &value), noErr);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(wrapper->GetLongWordObject(MakeFourCC("none"), typeSInt32, &value), errAEDescNotFound);
  // Asked as it is, the data comes back in its own type, which is not the one asked for.
  EXPECT_EQ(wrapper->GetLongWordObject(MakeFourCC("cnt "), typeWildCard, &value),
            errAEDescNotFound);
  AEPutParamPtr(&event, MakeFourCC("name"), typeChar, "Books", 5);
  EXPECT_EQ(wrapper->GetLongWordObject(MakeFourCC("name"), typeSInt32, &value), errAECoercionFail);

  EXPECT_TRUE(wrapper->GotRequiredParams());
  OSType missed = MakeFourCC("cnt ");
  AEPutAttributePtr(&event, keyMissedKeywordAttr, typeType, &missed, sizeof missed);
  EXPECT_FALSE(wrapper->GotRequiredParams());
}

TEST_F(AppleEvents, InteractionIsAskedForOnce) {
  auto& user = platform::HeadlessAppleEventInteraction::Instance();
  // Only one answer is queued. The refusal is not remembered, so the second call asks again and is
  // granted, and the third is answered without asking.
  user.QueueAnswer(errAENoUserInteraction);
  EXPECT_EQ(wrapper->RequestInteraction(600), errAENoUserInteraction);
  EXPECT_EQ(wrapper->RequestInteraction(600), noErr);
  EXPECT_EQ(wrapper->RequestInteraction(600), noErr);
  EXPECT_EQ(user.Requests(), 2);  // granted once, never asked again

  // Without a user interface nobody is asked.
  auto* unattended = new CAppleEvent;
  unattended->IAppleEvent(&event, &reply, 0, 0, 0);
  gNoGUI = true;
  EXPECT_EQ(unattended->RequestInteraction(600), errAENoUserInteraction);
  EXPECT_EQ(user.Requests(), 2);
  // A refused interaction is only returned to the caller; the wrapper's own result keeps its
  // initial value.
  EXPECT_EQ(unattended->GetErrorResult(), errAEEventNotHandled);
  unattended->Dispose();
}

}  // namespace
