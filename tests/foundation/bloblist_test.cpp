/*
 * Exercises a list of typed, numbered blobs that can be flattened to a big-endian handle and read
 * back, where each blob is also a byte stream. Expected bytes are built by hand with Flat and
 * compared with what the list writes, while Describe turns a list into text to show whether it
 * changed. Damaged input is fed in to check that a refused load leaves the list as it was. The
 * last part covers string lists packed into one handle. Handles put into a list belong to it;
 * tests dispose of the flattened ones themselves.
 */
#include "foundation/bytes/bloblist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "platform/alert.h"
#include "platform/cursor.h"
#include "platform/memory.h"

namespace bloblist_test {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr OSType kText = MakeFourCC("TEXT");
constexpr OSType kPict = MakeFourCC("PICT");
constexpr OSType kParm = MakeFourCC("PARM");
constexpr OSType kKind = MakeFourCC("BLOB");

// PtrToHand copies the bytes into a new handle, which the caller then owns: either pass it to a
// blob or list, or dispose of it.
Handle HandleOf(const Bytes& bytes) {
  Handle h = nullptr;
  EXPECT_EQ(PtrToHand(bytes.data(), &h, Size(bytes.size())), noErr);
  return h;
}

Handle HandleOf(const std::string& bytes) {
  return HandleOf(Bytes(bytes.begin(), bytes.end()));
}

Bytes BytesOf(Handle h) {
  auto* p = reinterpret_cast<unsigned char*>(*h);
  return Bytes(p, p + GetHandleSize(h));
}

// The size is passed explicitly so that zero bytes inside the data don't end the string early.
std::string TextOf(Handle h) {
  return std::string(*h, size_t(GetHandleSize(h)));
}

// Builds flattened lists and blobs by hand, big-endian.
struct Flat {
  Bytes bytes;
  // The builders return the object itself, so one expression can spell out a whole flattened list.
  // Shifting out the high byte first gives big-endian order on any machine.
  Flat& U32(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(v >> shift));
    return *this;
  }
  Flat& U16(uint16_t v) {
    bytes.push_back(uint8_t(v >> 8));
    bytes.push_back(uint8_t(v));
    return *this;
  }
  Flat& Text(const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  // Writes the 16-byte header: magic, kind, version, count. The count is whatever the test passes
  // and isn't tied to the blobs that follow, which lets damaged lists claim too many or too few.
  Flat& Header(uint32_t count, uint32_t version = 0) {
    return U32(MakeFourCC("MooM")).U32(kKind).U32(version).U32(count);
  }
  // A blob is a 12-byte header (length, type, id and a zero 16-bit field) followed by its data
  // with no padding. Two bytes of data therefore take 14 bytes.
  Flat& Blob(OSType type, int16_t id, const std::string& data) {
    return U32(uint32_t(data.size())).U32(type).U16(uint16_t(id)).U16(0).Text(data);
  }
};

// "TYPE id data;" for each blob in order, data in hex: what a test compares to see that a
// list was or was not changed.
std::string Describe(CBlobList* list) {
  std::string out;
  // List positions start at 1, hence the loop from 1 up to and including the count.
  for (int32_t i = 1; i <= list->GetNumItems(); ++i) {
    BlobDumpText text(*static_cast<CResource*>(list->NthItem(i)));
    out += std::string(text.type) + " " + text.id + " " + text.data + ";";
  }
  return out;
}

void PutText(CBlobList* list, OSType type, int16_t id, const std::string& text) {
  list->PutObjectPtr(text.data(), int32_t(text.size()), type, id);
}

// Each test gets a fresh list and a reset alert recorder, so Beeps counts from zero. DisposeAll in
// TearDown releases the list with its blobs, so a test must not dispose of a handle or blob that
// the list still holds.
class BlobLists : public testing::Test {
 protected:
  void SetUp() override {
    platform::HeadlessAlerts::Instance().Reset();
    list = NewList();
  }
  void TearDown() override { list->DisposeAll(); }

  // Construction has two steps, and IBlobList must run before the list is used. The caller
  // releases the result with DisposeAll.
  static CBlobList* NewList() {
    auto* made = new CBlobList;
    made->IBlobList();
    return made;
  }
  static int Beeps() { return platform::HeadlessAlerts::Instance().BeepCount(); }

  CBlobList* list = nullptr;
};

}  // namespace

// --- Flattened form ---

TEST_F(BlobLists, EmptyListFlattensToSixteenBytesAndReadsBackEmptyAndLoaded) {
  Handle flat = list->FlattenToHandle(kKind);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(BytesOf(flat), Flat().Header(0).bytes);
  EXPECT_EQ(BytesOf(flat), (Bytes{'M', 'o', 'o', 'M', 'B', 'L', 'O', 'B', 0, 0, 0, 0, 0, 0, 0, 0}));

  CBlobList* read = NewList();
  // A new list isn't loaded. Reading even an empty flattened list sets the flag, which is how
  // "read, and nothing there" differs from "not read yet".
  EXPECT_FALSE(read->loaded);
  EXPECT_EQ(read->UnflattenFromHandle(flat), noErr);
  EXPECT_EQ(read->GetNumItems(), 0);
  EXPECT_TRUE(read->loaded);
  EXPECT_FALSE(read->changed);
  read->DisposeAll();
  DisposeHandle(flat);
}

TEST_F(BlobLists, BlobsAreFlattenedBigEndianFieldByField) {
  PutText(list, MakeFourCC("abcd"), 0x0102, "xyz");
  list->PutShortObject(kText, -2, 0x1234);
  Handle flat = list->FlattenToHandle(MakeFourCC("Repo"));
  ASSERT_NE(flat, nullptr);
  Flat expected;
  expected.U32(MakeFourCC("MooM")).U32(MakeFourCC("Repo")).U32(0).U32(2);
  expected.Blob(MakeFourCC("abcd"), 0x0102, "xyz").Blob(kText, -2, "\x12\x34");
  EXPECT_EQ(BytesOf(flat), expected.bytes);

  // One blob at a time: appended to any handle, and read back from an offset.
  Handle one = NewHandle(1);
  EXPECT_TRUE(list->GetResource(kText, -2)->AppendFlattenedToHandle(one));
  EXPECT_EQ(BytesOf(one), Flat().Text(std::string(1, 0)).Blob(kText, -2, "\x12\x34").bytes);
  auto* blob = new CResource;
  Size offset = 1;
  EXPECT_EQ(blob->UnflattenFromHandleStream(one, offset), noErr);
  // The offset moves past the blob just read: 1 + 12 header bytes + 2 data bytes = 15.
  EXPECT_EQ(offset, 15);
  EXPECT_EQ(blob->type, kText);
  EXPECT_EQ(blob->id, -2);
  EXPECT_EQ(blob->ReadShort(), 0x1234);
  // With no bytes left the read fails and the offset stays at 15, so a caller can see where
  // reading stopped.
  EXPECT_EQ(blob->UnflattenFromHandleStream(one, offset), kBlobCountErr);  // nothing left
  EXPECT_EQ(offset, 15);
  blob->Dispose();
  DisposeHandle(one);
  DisposeHandle(flat);
}

// The fixed seed gives the same blobs on each run. Ids run from -20000 to 299 * 113 - 20000 =
// 13787, so they fit 16 bits and don't repeat; a repeated pair would replace an earlier blob.
TEST_F(BlobLists, ManyBlobListRoundTripsByteForByte) {
  std::mt19937 random(7);
  for (int16_t i = 0; i < 300; ++i) {
    std::string data(random() % 700, '\0');
    for (char& c : data) c = char(random());
    OSType type = i % 17 == 0 ? kParm : MakeFourCC("bl00") + uint32_t(i % 5);
    PutText(list, type, int16_t(i * 113 - 20000), data);
  }
  list->PutNewResource(kPict, 9);  // an empty blob is written too
  Handle flat = list->FlattenToHandle(kKind);
  ASSERT_NE(flat, nullptr);

  CBlobList* read = NewList();
  ASSERT_EQ(read->UnflattenFromHandle(flat), noErr);
  EXPECT_EQ(Describe(read), Describe(list));
  // Blobs of type PARM must come back as the CParamsResource subclass and not as plain blobs. Id
  // -20000 belongs to the first round, where i is 0 and so divisible by 17.
  EXPECT_NE(dynamic_cast<CParamsResource*>(read->GetResource(kParm, -20000)), nullptr);
  EXPECT_EQ(dynamic_cast<CParamsResource*>(read->GetResource(kPict, 9)), nullptr);
  Handle again = read->FlattenToHandle(kKind);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(BytesOf(again), BytesOf(flat));
  read->DisposeAll();
  DisposeHandle(flat);
  DisposeHandle(again);
}

// Blobs that can't be written are left out of the count as well as the data. The list holds four,
// but the one with a null handle and the one of type 0 are skipped, so the header says 2. Counting
// list items instead would make the result unreadable.
TEST_F(BlobLists, CountWrittenIsTheNumberOfBlobsWritten) {
  PutText(list, kText, 1, "one");
  auto* noData = new CResource;
  noData->IResource(0, 0, nullptr);
  list->PutResource(noData, kPict, 2);
  auto* noType = new CResource;
  noType->IResource(0, 0, HandleOf(std::string("lost")));
  list->PutResource(noType, 0, 3);  // could never be read back
  PutText(list, kText, 4, "four");

  Handle flat = list->FlattenToHandle(kKind);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(BytesOf(flat), Flat().Header(2).Blob(kText, 1, "one").Blob(kText, 4, "four").bytes);
  CBlobList* read = NewList();
  EXPECT_EQ(read->UnflattenFromHandle(flat), noErr);
  EXPECT_EQ(read->GetNumItems(), 2);
  read->DisposeAll();
  DisposeHandle(flat);
}

TEST_F(BlobLists, FlattenRefusesListsThatCouldNotBeReadBack) {
  // Appended directly: putting each would search the whole list every time.
  for (int32_t i = 0; i <= kMaxBlobCount; ++i) {
    auto* blob = new CResource;
    blob->IResource(kText, int16_t(i - 5000), HandleOf(std::string("x")));
    list->Append(blob);
  }
  EXPECT_EQ(list->FlattenToHandle(kKind), nullptr);
  EXPECT_EQ(list->error, kBlobCountErr);
  // Removing one blob brings the list from one above the limit down to exactly the limit, which is
  // allowed. The successful flatten also has to clear the error left by the refused one.
  EXPECT_TRUE(list->DeleteObject(kText, 0));
  Handle flat = list->FlattenToHandle(kKind);
  EXPECT_NE(flat, nullptr);
  EXPECT_EQ(list->error, noErr);
  DisposeHandle(flat);

  CBlobList* large = NewList();
  // The limit is inclusive, so the handle is made one byte longer than allowed. The put itself
  // goes through; the length is refused when the list is flattened.
  large->PutObject(kPict, 1, NewHandle(kMaxBlobLength + 1));
  EXPECT_EQ(large->FlattenToHandle(kKind), nullptr);
  EXPECT_EQ(large->error, kBlobTooLargeErr);
  large->DisposeAll();
}

// --- Unflattening ---

TEST_F(BlobLists, UnflattenAddsToTheListAndReplacesBlobsOfTheSamePair) {
  PutText(list, kText, 1, "old");
  PutText(list, kText, 2, "kept");
  // The puts above set the flag. Clearing it lets the test see that reading a list doesn't count
  // as an edit.
  list->changed = false;
  Handle flat = HandleOf(Flat()
                             .Header(3)
                             .Blob(kText, 1, "new")
                             .Blob(kPict, 1, "p")
                             .Blob(kPict, 1, "later wins")
                             .bytes);
  EXPECT_EQ(list->UnflattenFromHandle(flat), noErr);
  // A replaced pair moves to the end: "TEXT 1" now follows "TEXT 2", which wasn't in the flattened
  // data and keeps its place. Of the two PICT 1 blobs the later one remains. The data is in hex,
  // so 6e6577 is "new".
  EXPECT_EQ(Describe(list), "TEXT 2 6b657074;TEXT 1 6e6577;PICT 1 6c617465722077696e73;");
  EXPECT_TRUE(list->loaded);
  EXPECT_FALSE(list->changed);
  EXPECT_EQ(list->GetResource(kText, 1)->GetOwningBlobList(), list);
  DisposeHandle(flat);
}

// Other values in the first two header fields are accepted; the version and the count after them
// still hold their usual meaning.
TEST_F(BlobLists, UnflattenIgnoresMagicAndKind) {
  Flat inni;
  inni.U32(MakeFourCC("InnI")).U32(MakeFourCC("zzzz")).U32(0).U32(1).Blob(kText, 5, "v");
  Handle flat = HandleOf(inni.bytes);
  EXPECT_EQ(list->UnflattenFromHandle(flat), noErr);
  EXPECT_EQ(list->GetCharObject(kText, 5), 'v');
  DisposeHandle(flat);
}

// Each damaged form is refused whole: the list keeps its blobs and flags.
TEST_F(BlobLists, DamagedFlattenedListsAreRefusedWithoutChangingTheList) {
  const std::string big(40, 'b');
  struct Case {
    const char* name;
    Bytes bytes;
    OSErr error;
    bool beeps;
  };
  // Builds one blob whose header gives any length while 40 bytes really follow. A length of 41 is
  // thus the smallest that runs past the end.
  auto lyingLength = [&](uint32_t length) {
    return Flat().Header(1).U32(length).U32(kText).U16(1).U16(0).Text(big).bytes;
  };
  // Except for the newer version, which is refused silently, each case beeps once. Lengths with
  // the top bit set would be negative as signed 32-bit numbers, so a check against the upper limit
  // alone on a signed value would let them through.
  const Case cases[] = {
      {"count above the limit", Flat().Header(kMaxBlobCount + 1).bytes, kBlobCountErr, true},
      {"count of all ones", Flat().Header(0xFFFFFFFF).bytes, kBlobCountErr, true},
      {"newer version", Flat().Header(0, 1).bytes, kBlobVersionErr, false},
      {"count larger than the data", Flat().Header(3).Blob(kText, 1, "a").Blob(kText, 2, "b").bytes,
       kBlobCountErr, true},
      {"blob header cut short", Flat().Header(2).Blob(kText, 1, "a").U32(1).U32(kText).bytes,
       kBlobCountErr, true},
      {"blob length past the end", lyingLength(41), kBlobTooLargeErr, true},
      {"blob length above the limit", lyingLength(kMaxBlobLength + 1), kBlobTooLargeErr, true},
      {"negative blob length", lyingLength(0xFFFFFFFF), kBlobTooLargeErr, true},
      {"blob length with the sign bit", lyingLength(0x80000028), kBlobTooLargeErr, true},
  };
  PutText(list, kText, 1, "mine");
  PutText(list, kPict, 7, "also mine");
  list->changed = false;
  const std::string before = Describe(list);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Beeps are counted per case, so the recorder is cleared on each round; otherwise the second
    // beeping case would report 2.
    platform::HeadlessAlerts::Instance().Reset();
    Handle flat = HandleOf(c.bytes);
    EXPECT_EQ(list->UnflattenFromHandle(flat), c.error);
    EXPECT_EQ(Describe(list), before);
    EXPECT_FALSE(list->loaded);
    EXPECT_FALSE(list->changed);
    EXPECT_EQ(Beeps(), c.beeps ? 1 : 0);
    DisposeHandle(flat);
  }
  EXPECT_EQ(list->UnflattenFromHandle(nullptr), nilHandleErr);
  EXPECT_EQ(Describe(list), before);
}

// Shapes other writers leave, read as they have always been read; every length is still
// checked against the data.
TEST_F(BlobLists, ToleratedShapesReadAsEmptyOrIgnored) {
  const std::string big(40, 'b');
  struct Case {
    const char* name;
    Bytes bytes;
    const char* added;  // Describe() of the blobs the list gains
    bool loaded;
    bool beeps;
  };
  // A header of 15 bytes is one short and reads as nothing, leaving the list not loaded. A type-0
  // blob gives up the whole load: even the good blob before it isn't added, yet the result is
  // noErr, with a beep and the loaded flag set. Its length isn't held against it, as the case with
  // 5000 over 40 bytes shows.
  const Case cases[] = {
      {"empty handle", {}, "", false, false},
      {"header cut short", Flat().U32(MakeFourCC("MooM")).U32(kKind).U32(0).U16(0).Text("\x01").bytes, "",
       false, false},
      {"bytes after the last blob", Flat().Header(1).Blob(kText, 1, "a").Text("zz").bytes,
       "TEXT 1 61;", true, false},
      {"a blob beyond the count", Flat().Header(1).Blob(kText, 1, "a").Blob(kText, 2, "b").bytes,
       "TEXT 1 61;", true, false},
      {"no blobs, then bytes", Flat().Header(0).Text("garbage").bytes, "", true, false},
      {"type-0 blob", Flat().Header(2).Blob(kText, 1, "a").Blob(0, 2, "b").bytes, "", true, true},
      {"type-0 blob first, damage after it",
       Flat().Header(3).Blob(0, 1, "").Blob(kText, 2, "b").U32(0xFFFFFFFF).bytes, "", true, true},
      {"type-0 blob whose length runs past the end", Flat().Header(1).U32(5000).U32(0).U32(0).Text(big).bytes,
       "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Some cases add blobs, so each one starts from a new list. The blob already in it shows that
    // what was there before is kept.
    CBlobList* target = NewList();
    PutText(target, kPict, 7, "mine");
    target->changed = false;
    platform::HeadlessAlerts::Instance().Reset();
    Handle flat = HandleOf(c.bytes);
    EXPECT_EQ(target->UnflattenFromHandle(flat), noErr);
    EXPECT_EQ(Describe(target), std::string("PICT 7 6d696e65;") + c.added);
    EXPECT_EQ(target->loaded, c.loaded);
    EXPECT_FALSE(target->changed);
    EXPECT_EQ(Beeps(), c.beeps ? 1 : 0);
    DisposeHandle(flat);
    target->DisposeAll();
  }
}

// Feeds 3000 damaged copies of a valid list to the reader. Whatever the damage, the target must
// end up either loaded or holding nothing but its sentinel; a partly added list would show up in
// Describe. The valid list is 16 + 6 * 12 + 105 = 193 bytes, as the six blobs hold 0, 7, 14, 21,
// 28 and 35 bytes.
TEST_F(BlobLists, TruncatedAndFlippedListsNeverOverReadOrHalfLoad) {
  for (int16_t i = 0; i < 6; ++i)
    PutText(list, kParm - uint32_t(i % 2), i, std::string(i * 7, 'a' + i));
  Handle good = list->FlattenToHandle(kKind);
  ASSERT_NE(good, nullptr);
  const Bytes valid = BytesOf(good);
  DisposeHandle(good);

  std::mt19937 random(1119);
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes bytes = valid;
    // Rounds rotate through three kinds of damage: remainder 0 only cuts, 1 only flips bits and 2
    // does both. The new size may be 0 or the full length.
    if (round % 3 != 1) bytes.resize(random() % (valid.size() + 1));
    if (round % 3 != 0 && !bytes.empty()) {
      for (unsigned flips = 1 + random() % 3; flips > 0; --flips)
        bytes[random() % bytes.size()] ^= uint8_t(1u << (random() % 8));
    }
    CBlobList* target = NewList();
    PutText(target, kPict, 99, "sentinel");
    Handle flat = HandleOf(bytes);
    OSErr err = target->UnflattenFromHandle(flat);
    // Fewer than 16 bytes is no error but loads nothing, so it is checked like a refusal without
    // being counted as one.
    if (err != noErr || bytes.size() < 16) {
      refused += err != noErr;
      EXPECT_EQ(Describe(target), "PICT 99 73656e74696e656c;") << "round " << round;
      EXPECT_FALSE(target->loaded);
    } else {
      EXPECT_TRUE(target->loaded);
    }
    DisposeHandle(flat);
    target->DisposeAll();
  }
  // Guards against a reader that accepts nearly everything. About 2000 rounds are cut, and 177 of
  // the 194 possible lengths (16 to 192) leave a full header with an incomplete list. Many flips
  // land in data or ids and are rightly accepted, so the bound is kept well below that.
  EXPECT_GT(refused, 1500);
}

// --- Putting, getting and the flags ---

TEST_F(BlobLists, PuttingAnExistingPairReplacesInPlaceOrMovesToTheEnd) {
  struct Case {
    const char* name;
    void (*put)(CBlobList* list);
    const char* order;
  };
  // The expected order shows how each put treats an existing pair: "123" means blob 2 kept its
  // place and got new data, "132" means the old one was removed and the new one added at the end.
  // Code that walks the list by position depends on the difference.
  const Case cases[] = {
      {"PutObject", [](CBlobList* l) { l->PutObject(kText, 2, HandleOf(std::string("N"))); },
       "123"},
      {"PutCharObject", [](CBlobList* l) { l->PutCharObject(kText, 2, 'N'); }, "123"},
      {"PutPStringObject",
       [](CBlobList* l) { l->PutPStringObject(kText, 2, (const unsigned char*)"\x01N"); }, "123"},
      {"PutObjectPtr", [](CBlobList* l) { l->PutObjectPtr("N", 1, kText, 2); }, "123"},
      {"PutShortObject", [](CBlobList* l) { l->PutShortObject(kText, 2, 'N'); }, "132"},
      {"PutNewResource with a handle",
       [](CBlobList* l) { l->PutNewResource(HandleOf(std::string("N")), kText, 2); }, "132"},
      {"PutNewResource empty", [](CBlobList* l) { l->PutNewResource(kText, 2)->WriteByte('N'); },
       "132"},
      {"PutNewResource of an object",
       [](CBlobList* l) { l->PutNewResource(new CResource, kText, 2)->WriteByte('N'); }, "132"},
      {"PutResource",
       [](CBlobList* l) {
         auto* blob = new CResource;
         blob->IResource(kPict, 0, HandleOf(std::string("N")));
         l->PutResource(blob, kText, 2);
       },
       "132"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBlobList* l = NewList();
    for (int16_t id = 1; id <= 3; ++id) l->PutCharObject(kText, id, 'O');
    c.put(l);
    std::string order;
    for (int32_t i = 1; i <= l->GetNumItems(); ++i)
      order += char('0' + static_cast<CResource*>(l->NthItem(i))->id);
    EXPECT_EQ(order, c.order);
    // The data is searched for the letter instead of compared, because some puts add a byte before
    // it: a length byte for the P-string, a zero high byte for the short.
    EXPECT_NE(TextOf(l->GetObject(kText, 2)).find('N'), std::string::npos);
    l->DisposeAll();
  }
}

TEST_F(BlobLists, ChangedFlagFollowsTheTypedPutsAndDeletes) {
  struct Case {
    const char* name;
    void (*op)(CBlobList* list);
    bool changes;
  };
  // The flag doesn't follow from whether the contents differ. Deleting a pair that isn't there
  // sets it, while stripping an absent type doesn't, and PutShortObject and PutNewResource add
  // data without setting it. Callers of those two have to mark the list changed themselves if it
  // matters.
  const Case cases[] = {
      {"PutObject", [](CBlobList* l) { l->PutObject(kText, 9, NewHandle(1)); }, true},
      {"PutCharObject", [](CBlobList* l) { l->PutCharObject(kText, 9, 1); }, true},
      {"PutPStringObject",
       [](CBlobList* l) { l->PutPStringObject(kText, 9, (const unsigned char*)"\0"); }, true},
      {"PutObjectPtr", [](CBlobList* l) { l->PutObjectPtr("x", 1, kText, 9); }, true},
      {"DeleteObject of a blob", [](CBlobList* l) { l->DeleteObject(kText, 1); }, true},
      {"DeleteObject of nothing", [](CBlobList* l) { l->DeleteObject(kText, 9); }, true},
      {"StripType of a present type", [](CBlobList* l) { l->StripType(kText); }, true},
      {"StripType of an absent type", [](CBlobList* l) { l->StripType(kPict); }, false},
      {"PutShortObject", [](CBlobList* l) { l->PutShortObject(kText, 9, 1); }, false},
      {"PutNewResource", [](CBlobList* l) { l->PutNewResource(kText, 9); }, false},
      {"GetObject", [](CBlobList* l) { l->GetObject(kText, 1); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBlobList* l = NewList();
    l->PutCharObject(kText, 1, 1);
    // Adding the starting blob has just set the flag, so it is cleared before the operation under
    // test.
    l->changed = false;
    c.op(l);
    EXPECT_EQ(l->changed, c.changes);
    EXPECT_FALSE(l->loaded);
    l->DisposeAll();
  }
}

TEST_F(BlobLists, LookupsSearchFromTheLastBlobAndRewindIt) {
  // Only a list built behind the blob list's back can hold a pair twice.
  for (char c : {'a', 'b'}) {
    // Append skips the check for an existing pair, so both blobs stay in the list: first "a123",
    // then "b123".
    auto* blob = new CResource;
    blob->IResource(kText, 1, HandleOf(std::string(1, c) + "123"));
    list->Append(blob);
  }
  CResource* found = list->GetResource(kText, 1);
  EXPECT_EQ(found, list->LastItem());
  EXPECT_EQ(found->ReadByte(), 'b');
  // Reading a byte moves the position to 1, and the next lookup of any kind sets it back to 0. A
  // reader must therefore not look the blob up again halfway through a stream.
  EXPECT_EQ(found->position, 1);
  EXPECT_EQ(list->GetObject(kText, 1), found->data);
  EXPECT_EQ(found->position, 0);
  EXPECT_EQ(found->GetOwningBlobList(), list);
  EXPECT_EQ(list->GetResource(kText, 2), nullptr);
  EXPECT_EQ(list->GetObject(kPict, 1), nullptr);
}

TEST_F(BlobLists, DeleteAndStripDisposeOnlyTheirBlobs) {
  for (int16_t id = 1; id <= 3; ++id) {
    list->PutCharObject(kText, id, 't');
    list->PutCharObject(kPict, id, 'p');
  }
  EXPECT_TRUE(list->DeleteObject(kPict, 2));
  EXPECT_FALSE(list->DeleteObject(kPict, 2));
  list->StripType(kText);
  EXPECT_EQ(Describe(list), "PICT 1 70;PICT 3 70;");
}

// Each call hands the list something it already holds. Replacing a pair normally disposes of the
// old data, so the list has to notice that old and new are the same; otherwise it would free the
// handle or blob and then keep using it.
TEST_F(BlobLists, HandlesAndBlobsPutBackIntoTheListAreNotFreed) {
  list->PutCharObject(kText, 1, 'a');
  Handle h = list->GetObject(kText, 1);
  list->PutObject(kText, 1, h);
  list->PutNewResource(h, kText, 1);
  EXPECT_EQ(list->GetCharObject(kText, 1), 'a');

  CResource* blob = list->GetResource(kText, 1);
  list->PutResource(blob, kText, 1);
  // The same blob under another pair is moved, not added: PICT 5 is then the only entry, and it
  // still has its data.
  list->PutResource(blob, kPict, 5);  // renamed, not listed twice
  EXPECT_EQ(Describe(list), "PICT 5 61;");
  // Unlike PutResource, PutNewResource given a blob empties it, so the entry remains but the data
  // is gone.
  list->PutNewResource(blob, kPict, 5);
  EXPECT_EQ(Describe(list), "PICT 5 ;");
}

// A null handle is not stored, yet the old blob of the pair is still removed: TEXT 1 disappears,
// although the put adds nothing and returns null.
TEST_F(BlobLists, NullHandlePutAddsNothing) {
  PutText(list, kText, 1, "gone");
  EXPECT_EQ(list->PutNewResource(static_cast<Handle>(nullptr), kText, 1), nullptr);
  list->PutObject(kPict, 1, nullptr);
  EXPECT_EQ(list->GetNumItems(), 0);
}

// A short is stored high byte first, so -2 is FF FE and GetCharObject on it gives the first byte,
// FF. Data shorter than the type asked for reads as 0, the same as a missing blob, so a stored
// zero can't be told from either.
TEST_F(BlobLists, SmallTypedObjectsReadBackBigEndianAndDefaultToZero) {
  list->PutShortObject(kText, 1, -2);
  list->PutCharObject(kText, 2, 'c');
  list->PutObject(kText, 3, NewHandle(0));
  EXPECT_EQ(list->GetShortObject(kText, 1), -2);
  EXPECT_EQ(TextOf(list->GetObject(kText, 1)), "\xFF\xFE");
  EXPECT_EQ(list->GetCharObject(kText, 1), '\xFF');
  EXPECT_EQ(list->GetShortObject(kText, 2), 0);  // one byte is too short
  EXPECT_EQ(list->GetCharObject(kText, 2), 'c');
  EXPECT_EQ(list->GetCharObject(kText, 3), 0);
  EXPECT_EQ(list->GetShortObject(kText, 9), 0);
  EXPECT_EQ(list->GetCharObject(kText, 9), 0);
}

// "Café" is five bytes in UTF-8, so its length byte is 5 and not 4.
TEST_F(BlobLists, PStringObjectsKeepTheirLengthByteAndNeverOverrun) {
  Str255 s;
  StdToP("Café", s);
  list->PutPStringObject(kText, 1, s);
  EXPECT_EQ(TextOf(list->GetObject(kText, 1)),
            "\x05"
            "Café");
  // The destination starts with other text, so a lookup that finds nothing has to set the length
  // to 0 to pass.
  Str255 out = {3, 'x', 'y', 'z'};
  list->GetPStringObject(kText, 1, out);
  EXPECT_EQ(PToStd(out), "Café");
  list->GetPStringObject(kText, 9, out);
  EXPECT_EQ(out[0], 0);

  PutText(list, kText, 2,
          "\x09"
          "abc");  // claims 9 bytes, holds 3
  // The length byte is held to the bytes really there: it claims 9 and 3 follow, so 3 are copied.
  // In the next case the length byte of 3 decides, although 400 bytes follow.
  list->GetPStringObject(kText, 2, out);
  EXPECT_EQ(PToStd(out), "abc");
  PutText(list, kText, 3, std::string("\x03") + std::string(400, 'q'));  // longer than a P-string
  list->GetPStringObject(kText, 3, out);
  EXPECT_EQ(PToStd(out), "qqq");
}

// The length goes in as the buffer's capacity and comes out as the blob's size. When 5 bytes don't
// fit in 4, the call fails without touching the buffer but reports 5, so the caller can retry with
// enough room. An empty blob succeeds with length 0, while a missing one fails.
TEST_F(BlobLists, GetObjectPtrCopiesOnlyWhatFits) {
  PutText(list, kText, 1, "12345");
  list->PutObject(kText, 2, NewHandle(0));
  char buffer[8] = {};
  int32_t length = 4;
  EXPECT_FALSE(list->GetObjectPtr(buffer, &length, kText, 1));
  EXPECT_EQ(length, 5);
  EXPECT_EQ(buffer[0], 0);
  length = int32_t(sizeof buffer);
  EXPECT_TRUE(list->GetObjectPtr(buffer, &length, kText, 1));
  EXPECT_EQ(std::string(buffer, size_t(length)), "12345");
  length = 8;
  EXPECT_TRUE(list->GetObjectPtr(buffer, &length, kText, 2));
  EXPECT_EQ(length, 0);
  EXPECT_FALSE(list->GetObjectPtr(buffer, &length, kText, 3));
}

TEST_F(BlobLists, CopiesOwnTheirData) {
  PutText(list, kText, 1, "abc");
  PutText(list, kPict, 2, "def");
  auto* copy = static_cast<CBlobList*>(list->Copy());
  auto* blob = static_cast<CResource*>(copy->NthItem(1));
  EXPECT_NE(blob, list->NthItem(1));
  EXPECT_NE(blob->data, list->GetObject(kText, 1));
  // NthItem returns the copied blob as it stands, with no owner set. Finding it through
  // GetResource of the copy fills in the owner, which must be the copy and not the list it came
  // from.
  EXPECT_EQ(blob->GetOwningBlobList(), nullptr);
  (*blob->data)[0] = 'X';
  EXPECT_EQ(Describe(list), "TEXT 1 616263;PICT 2 646566;");
  EXPECT_EQ(copy->GetResource(kText, 1)->GetOwningBlobList(), copy);
  copy->DisposeAll();
}

// --- Streams ---

TEST_F(BlobLists, StreamWritesAndReadsEachWidthBigEndian) {
  // Writes append at the position and move it along without padding: 1 + 2 + 2 + 4 + 4 + 3 + 3 + 1
  // = 20 bytes, in the order byte, two shorts, long, P-string, colour, raw data and empty
  // P-string.
  CResource* out = list->PutNewResource(kText, 1);
  out->WriteByte(-5);
  out->WriteShort(-2);
  out->WriteShort(0x1234);
  out->WriteLong(int32_t(0x89ABCDEF));
  Str255 s;
  StdToP("Tē", s);
  out->WritePString(s);
  // Each colour component keeps only its high byte. Reading doubles that byte, so 0xAB12 is stored
  // as AB and returns as 0xABAB, and 0x00FF returns as 0.
  RGBColor colour{0xAB12, 0x00FF, 0xFFFF};
  out->WriteColour(&colour);
  out->PutData("raw", 3);
  out->WritePString((const unsigned char*)"\0");
  EXPECT_EQ(TextOf(out->data),
            std::string("\xFB\xFF\xFE\x12\x34\x89\xAB\xCD\xEF\x03T\xC4\x93\xAB\x00\xFF"
                        "raw\x00",
                        20));
  EXPECT_EQ(out->position, 20);
  EXPECT_EQ(list->error, noErr);

  // Looking the blob up again rewinds it to 0; reading on from the writer's position would find
  // nothing. The reads then have to follow the order of the writes, since the stream carries no
  // type marks.
  CResource* in = list->GetResource(kText, 1);
  EXPECT_EQ(in->ReadByte(), -5);
  EXPECT_EQ(in->ReadShort(), -2);
  EXPECT_EQ(in->ReadShort(), 0x1234);
  EXPECT_EQ(in->ReadLong(), int32_t(0x89ABCDEF));
  Str255 text;
  in->ReadPString(text);
  EXPECT_EQ(PToStd(text), "Tē");
  RGBColor read;
  in->ReadColour(&read);
  EXPECT_EQ(read, (RGBColor{0xABAB, 0x0000, 0xFFFF}));
  const char* raw = in->GetData(3);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(std::string(raw, 3), "raw");
  in->ReadPStringVerbatim(text);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(in->position, 20);
}

// The byte 8E is é in Mac Roman and is not valid UTF-8 here, so ReadPString converts it, making
// the result one byte longer than what was stored. The verbatim reader returns the stored bytes,
// yet both move on by the stored length, or the second string would be misread.
TEST_F(BlobLists, ReadPStringMakesLegacyTextUTF8AndVerbatimKeepsIt) {
  PutText(list, kText, 1,
          "\x04"
          "Caf\x8E"
          "\x04"
          "Caf\x8E");
  CResource* in = list->GetResource(kText, 1);
  Str255 s;
  in->ReadPString(s);
  EXPECT_EQ(PToStd(s), "Café");
  in->ReadPStringVerbatim(s);
  EXPECT_EQ(PToStd(s), "Caf\x8E");
}

namespace {

// The length of the P-string a reader leaves in a destination that held "xy".
template <void (CResource::*read)(StringPtr)>
int32_t LengthRead(CResource* blob) {
  Str255 s = {2, 'x', 'y'};
  (blob->*read)(s);
  return s[0];
}

}  // namespace

// A read that doesn't fit answers zero and leaves the position alone, without setting the list's
// error. The colour is the exception, being read one byte at a time: two bytes give red 0x1212 and
// green 0x3434, blue becomes 0, and the position ends at 2.
TEST_F(BlobLists, ReadsPastTheEndAnswerZeroAndDoNotMove) {
  struct Case {
    const char* name;
    std::string data;
    int16_t start;
    int32_t (*read)(CResource* blob);
    int32_t expected;
    int16_t end;
  };
  const Case cases[] = {
      {"byte at the end", "a", 1, [](CResource* b) { return int32_t(b->ReadByte()); }, 0, 1},
      {"short from one byte", "a", 0, [](CResource* b) { return int32_t(b->ReadShort()); }, 0, 0},
      {"long from three bytes", "abc", 0, [](CResource* b) { return b->ReadLong(); }, 0, 0},
      {"long at an offset", "abcdefg", 4, [](CResource* b) { return b->ReadLong(); }, 0, 4},
      {"p-string longer than the data",
       "\x09"
       "abc",
       0, LengthRead<&CResource::ReadPString>, 0, 0},
      {"p-string at the end", "ab", 2, LengthRead<&CResource::ReadPStringVerbatim>, 0, 2},
      {"colour from two bytes", "\x12\x34", 0,
       [](CResource* b) {
         RGBColor c{1, 1, 1};
         b->ReadColour(&c);
         return c == RGBColor{0x1212, 0x3434, 0} ? 1 : 0;
       },
       1, 2},
      {"data longer than what is left", "abcd", 1,
       [](CResource* b) { return b->GetData(4) ? 1 : 0; }, 0, 1},
      {"negative data length", "abcd", 1, [](CResource* b) { return b->GetData(-1) ? 1 : 0; }, 0,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutText(list, kText, 1, c.data);
    CResource* blob = list->GetResource(kText, 1);
    // Set directly, because the lookup has just rewound the blob and the cases start at different
    // places.
    blob->position = c.start;
    EXPECT_EQ(c.read(blob), c.expected);
    EXPECT_EQ(blob->position, c.end);
    EXPECT_EQ(list->error, noErr);
  }
  auto* empty = new CResource;
  // A null handle means no data at all. Reads answer zero, and even a request for 0 bytes gives
  // null, while on a blob with data null marks a range that isn't there.
  empty->IResource(kText, 2, nullptr);
  list->PutResource(empty, kText, 2);
  EXPECT_EQ(empty->ReadLong(), 0);
  EXPECT_EQ(empty->GetData(0), nullptr);
  empty->WriteShort(7);  // a blob without data gets some
  EXPECT_EQ(list->GetShortObject(kText, 2), 7);
}

// The position can't go past kMaxStreamPosition. Filling up to 4 bytes below it leaves room for
// exactly one long, and the next byte is refused: data and position stay the same and the owning
// list gets the error.
TEST_F(BlobLists, StreamStopsAtTheSixteenBitPositionAndTellsItsList) {
  CResource* out = list->PutNewResource(kText, 1);
  out->PutData(std::string(kMaxStreamPosition - 4, 's').data(), kMaxStreamPosition - 4);
  out->WriteLong(1);
  EXPECT_EQ(out->position, kMaxStreamPosition);
  EXPECT_EQ(list->error, noErr);
  out->WriteByte(1);
  EXPECT_EQ(list->error, kBlobTooLargeErr);
  EXPECT_EQ(GetHandleSize(out->data), kMaxStreamPosition);
  EXPECT_EQ(out->position, kMaxStreamPosition);

  // The refused write left its error on the list; clearing it lets the checks below see only what
  // the reads do.
  list->SetError(noErr);
  // A blob may be longer than its stream can reach: 40000 is beyond the largest signed 16-bit
  // number, 32767. Near the limit a short still fits, giving two 'r' bytes (0x7272), but a long
  // would end past it. Unlike reading past the end of the data, this sets the error.
  PutText(list, kPict, 1, std::string(40000, 'r'));
  CResource* in = list->GetResource(kPict, 1);
  in->position = kMaxStreamPosition - 2;
  EXPECT_EQ(in->ReadShort(), 0x7272);
  EXPECT_EQ(list->error, noErr);
  in->position = kMaxStreamPosition - 2;
  EXPECT_EQ(in->ReadLong(), 0);  // the data is there but out of the position's reach
  EXPECT_EQ(in->position, kMaxStreamPosition - 2);
  EXPECT_EQ(list->error, kBlobTooLargeErr);
}

// --- Dump and codes ---

namespace {

// Provides the three calls DumpBlobs makes on its writer and records them in order as tags, so
// nesting and order can be compared as one string.
struct RecordingWriter {
  std::string log;
  void Begin(const char* name) { log += std::string("<") + name + ">"; }
  void Write(const char* name, const char* text) {
    log += std::string("<") + name + ">" + text + "</" + name + ">";
  }
  void End(const char* name) { log += std::string("</") + name + ">"; }
};

}  // namespace

// An empty list writes nothing, not even an outer element. Each data byte takes two lower-case hex
// digits, so 00 and FF become "00ff", and a blob without bytes still gets an empty data element.
TEST_F(BlobLists, DumpWritesEachBlobAsTypeIdAndHexData) {
  RecordingWriter writer;
  list->DumpBlobs(&writer);
  EXPECT_EQ(writer.log, "");
  PutText(list, kText, -2, std::string("\x00\xFF", 2));
  list->PutNewResource(kPict, 300);
  list->DumpBlobs(&writer);
  EXPECT_EQ(writer.log,
            "<blob><type>TEXT</type><id>-2</id><data>00ff</data></blob>"
            "<blob><type>PICT</type><id>300</id><data></data></blob>");
}

TEST(OSTypes, CodeTextIsFirstCharacterFirst) {
  // Four characters and the closing NUL, which the conversion writes into the caller's buffer.
  char text[5];
  EXPECT_STREQ(OSTypeToCStr(MakeFourCC("MooM"), text), "MooM");
  EXPECT_STREQ(OSTypeToCStr(MakeFourCC("STR#"), text), "STR#");
}

// --- Blob string lists ---

namespace {

// Stands in for the list layer's string list.
struct Strings {
  // String numbers start at 1, so GetString subtracts 1 and needs n between 1 and the count.
  std::vector<std::string> items;
  void AddString(const unsigned char* s) { items.push_back(PToStd(s)); }
  void GetString(int16_t n, unsigned char* s) { StdToP(items[size_t(n - 1)], s); }
  int32_t GetNumItems() const { return int32_t(items.size()); }
};

std::vector<std::string> Unpack(Handle blob) {
  Strings strings;
  BlobStringListToStringList(blob, &strings);
  return strings.items;
}

std::string Extract(Handle blob, int16_t n) {
  // The result starts as "?" so that an empty answer proves the function wrote to it and didn't
  // just return.
  Str255 s = {1, '?'};
  ExtractStrFromBlobStringList(blob, s, n);
  return PToStd(s);
}

}  // namespace

// The count is decimal text ended by a NUL, and each string has a length byte: 2 + 3 + 1 + 2 = 8
// bytes for "ab", "" and "c". Unpacking treats the empty string as the end, whereas extraction by
// number steps over it and still finds "c".
TEST(BlobStringLists, LayoutIsCountTextThenPStrings) {
  Strings strings{{"ab", "", "c"}};
  Handle blob = nullptr;
  StringListToBlobStringList(&strings, &blob);
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(TextOf(blob), std::string("3\0\x02"
                                      "ab\x00\x01"
                                      "c",
                                      8));
  EXPECT_EQ(Unpack(blob), std::vector<std::string>{"ab"});  // stops at the empty string
  EXPECT_EQ(Extract(blob, 2), "");
  EXPECT_EQ(Extract(blob, 3), "c");
  DisposeHandle(blob);

  Strings none;
  StringListToBlobStringList(&none, &blob);
  EXPECT_EQ(TextOf(blob), std::string("0\0", 2));
  EXPECT_TRUE(Unpack(blob).empty());
  DisposeHandle(blob);
}

// Going from 9 to 10 strings adds a digit to the count, so the strings behind it have to move up
// by one byte. Reading back all twelve shows that none was overwritten, and numbers outside 1 to
// 12 give an empty string.
TEST(BlobStringLists, AppendingPastNineLengthensTheCountText) {
  Strings none;
  Handle blob = nullptr;
  StringListToBlobStringList(&none, &blob);
  std::vector<std::string> expected;
  for (int i = 1; i <= 12; ++i) {
    Str255 s;
    StdToP("item " + std::to_string(i), s);
    EXPECT_EQ(AppendStrToBlobStringList(blob, s), noErr);
    expected.push_back(PToStd(s));
  }
  EXPECT_EQ(TextOf(blob).substr(0, 3), std::string("12\0", 3));
  EXPECT_EQ(Unpack(blob), expected);
  EXPECT_EQ(Extract(blob, 10), "item 10");
  EXPECT_EQ(Extract(blob, 0), "");
  EXPECT_EQ(Extract(blob, 13), "");
  EXPECT_EQ(Extract(blob, -1), "");
  DisposeHandle(blob);
}

TEST(BlobStringLists, DamagedListsGiveWhatIsWhollyThere) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> unpacked;
    std::string second;
    bool appendable;
  };
  // A count that can't be read makes the whole list unusable, and appending is refused. If the
  // count can be read but is wrong, the strings that are wholly there are returned: a count of 5
  // over two strings gives two, and a string claiming 9 bytes with 1 left is dropped. Appending
  // still works there, even with a count of -1.
  const Case cases[] = {
      {"no NUL after the count", "3", {}, "", false},
      {"count not a number",
       std::string("x\0\x01"
                   "a",
                   4),
       {},
       "",
       false},
      {"count too long", std::string("123456\0", 7), {}, "", false},
      {"count above the strings",
       std::string("5\0\x01"
                   "a\x01"
                   "b",
                   6),
       {"a", "b"},
       "b",
       true},
      {"string running past the end",
       std::string("2\0\x01"
                   "a\x09"
                   "b",
                   6),
       {"a"},
       "",
       true},
      {"negative count",
       std::string("-1\0\x01"
                   "a",
                   5),
       {},
       "",
       true},
      {"empty handle", "", {}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handle blob = HandleOf(c.bytes);
    EXPECT_EQ(Unpack(blob), c.unpacked);
    EXPECT_EQ(Extract(blob, 2), c.second);
    // This comes after the two reads because a successful append changes the handle. A refused one
    // must leave the bytes exactly as they were.
    EXPECT_EQ(AppendStrToBlobStringList(blob, (const unsigned char*)"\x01z") == noErr,
              c.appendable);
    if (!c.appendable) {
      EXPECT_EQ(TextOf(blob), c.bytes);
    }
    DisposeHandle(blob);
  }
  // A null handle reads as an empty list, but appending to it reports damage, since there is
  // nothing to append to.
  EXPECT_TRUE(Unpack(nullptr).empty());
  EXPECT_EQ(Extract(nullptr, 1), "");
  EXPECT_EQ(AppendStrToBlobStringList(nullptr, (const unsigned char*)"\x01z"), kBlobListDamagedErr);
}

}  // namespace bloblist_test
