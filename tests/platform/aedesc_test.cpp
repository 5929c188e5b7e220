/*
 * Builds Apple Event lists and events, then reads them back to check error codes, types, sizes and
 * bytes. The list case covers indexing, coercion on read and the unwrapping of one-item lists. The
 * event case covers attributes, parameters and the user interaction call, whose answers come from
 * a shared headless object that has to be reset around its use.
 */
#include "platform/aedesc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AEDescLists, ItemsAreCountedAndReadFromOne) {
  AEDescList list;
  ASSERT_EQ(AECreateList(nullptr, 0, false, &list), noErr);
  int32_t number = 7;
  // Index 0 appends, so the text becomes item 1 and the number item 2.
  EXPECT_EQ(AEPutPtr(&list, 0, typeChar, "abc", 3), noErr);
  EXPECT_EQ(AEPutPtr(&list, 0, typeSInt32, &number, sizeof number), noErr);
  // With two items held, index 5 is refused and nothing is added, as the count of 2 below
  // confirms.
  EXPECT_EQ(AEPutPtr(&list, 5, typeChar, "x", 1), errAEIllegalIndex);
  long count = 0;
  EXPECT_EQ(AECountItems(&list, &count), noErr);
  EXPECT_EQ(count, 2);

  // Zero-filled, so the two bytes copied below still end in a null when read as a string.
  char text[8] = {};
  Size actual = 0;
  DescType type = 0;
  EXPECT_EQ(AEGetNthPtr(&list, 1, typeChar, nullptr, &type, text, 2, &actual), noErr);
  EXPECT_EQ(std::string(text), "ab");  // cut at the room given, the size reported whole
  EXPECT_EQ(actual, 3);
  double real = 0;
  // The item is stored as a 32-bit integer and converted on reading, so 7 arrives as 7.0.
  EXPECT_EQ(AEGetNthPtr(&list, 2, typeIEEE64BitFloatingPoint, nullptr, &type, &real, sizeof real,
                        &actual),
            noErr);
  EXPECT_EQ(real, 7.0);
  Size size = 0;
  EXPECT_EQ(AESizeOfNthItem(&list, 2, &type, &size), noErr);
  EXPECT_EQ(type, typeSInt32);
  EXPECT_EQ(size, 4);
  for (long bad : {0L, 3L, -1L})
    EXPECT_EQ(AEGetNthPtr(&list, bad, typeChar, nullptr, nullptr, text, 8, &actual),
              errAEIllegalIndex);

  AEDesc plain;
  AECreateDesc(typeChar, "abc", 3, &plain);
  EXPECT_EQ(AECountItems(&plain, &count), errAEWrongDataType);
  // Only a one-item list stands for its item; a plain value never becomes a list.
  AEDesc coerced;
  // Two items, so the list cannot stand for a single value.
  EXPECT_EQ(AECoerceDesc(&list, typeChar, &coerced), errAECoercionFail);
  EXPECT_EQ(AECoerceDesc(&plain, typeAEList, &coerced), errAECoercionFail);
  AEDescList nested;
  AECreateList(nullptr, 0, false, &nested);
  AEPutDesc(&nested, 0, &plain);
  AEDescList outer;
  AECreateList(nullptr, 0, false, &outer);
  AEPutDesc(&outer, 0, &nested);
  // Source and result are the same descriptor. The coercion goes through two one-item lists, outer
  // then nested, to reach "abc".
  EXPECT_EQ(AECoerceDesc(&outer, typeChar, &outer), noErr);
  EXPECT_EQ(std::string(outer.data.begin(), outer.data.end()), "abc");
}

TEST(AEDescEvents, ParametersAndAttributes) {
  AppleEvent event;
  ASSERT_EQ(AECreateAppleEvent(MakeFourCC("aevt"), MakeFourCC("odoc"), nullptr, 0, 0, &event),
            noErr);
  OSType id = 0;
  DescType type = 0;
  Size actual = 0;
  EXPECT_EQ(AEGetAttributePtr(&event, keyEventIDAttr, typeType, &type, &id, sizeof id, &actual),
            noErr);
  EXPECT_EQ(id, MakeFourCC("odoc"));
  EXPECT_EQ(AEGetAttributePtr(&event, keyMissedKeywordAttr, typeWildCard, &type, &id, sizeof id,
                              &actual),
            errAEDescNotFound);

  EXPECT_EQ(AEPutParamPtr(&event, keyDirectObject, typeChar, "one", 3), noErr);
  EXPECT_EQ(AEPutParamPtr(&event, keyDirectObject, typeChar, "two", 3), noErr);  // replaces
  AEDesc param;
  EXPECT_EQ(AEGetParamDesc(&event, keyDirectObject, typeWildCard, &param), noErr);
  EXPECT_EQ(std::string(param.data.begin(), param.data.end()), "two");
  EXPECT_EQ(AEGetParamDesc(&event, MakeFourCC("none"), typeChar, &param), errAEDescNotFound);

  platform::HeadlessAppleEventInteraction& user = platform::HeadlessAppleEventInteraction::Instance();
  user.Reset();
  // One answer is queued: the first call uses it up, and the second finds none and gets noErr.
  user.QueueAnswer(errAENoUserInteraction);
  EXPECT_EQ(AEInteractWithUser(60, nullptr, nullptr), errAENoUserInteraction);
  EXPECT_EQ(AEInteractWithUser(60, nullptr, nullptr), noErr);
  EXPECT_EQ(user.Requests(), 2);
  user.Reset();
}

}  // namespace
