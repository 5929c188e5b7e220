// The previous format's string space on its own: the entry stream, its 38-byte chunks,
// entries set, moved and removed, and damaged streams; and the detail-line reader.
#include "model/records/stringspace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "schema/schema.h"
#include "support/fail_capture.h"

namespace {

// Drives a string space through short wrappers that take and return std::string. Put sends a text
// under its table, field and line number into one byte stream, Get looks it up again by the same
// three numbers, and Stream exposes the raw bytes so that tests can check the layout and position
// of entries. The chunk functions then cut such a stream into fixed blocks for storage. The space
// is released through Dispose when the wrapper goes out of scope, while copies made from it have
// to be disposed of separately.
struct Space {
  Space() {
    space = new CStringSpace;
    space->IStringSpace(nullptr, nullptr);
  }
  ~Space() { space->Dispose(); }
  CStringSpace* operator->() const { return space; }

  void Put(int16_t table, int16_t field, int16_t line, const std::string& text) {
    space->PutString(table, field, line, text.data(), int16_t(text.size()));
  }
  std::string Get(int16_t table, int16_t field, int16_t line, int32_t size = 1100) {
    // The filler is not zero, so the strlen check below holds only if GetString itself wrote the
    // terminator at the length it reports.
    std::vector<char> buffer(std::size_t(size) + 1, '#');
    int16_t length = -1;
    space->GetString(table, field, line, buffer.data(), &length, size);
    EXPECT_EQ(std::strlen(buffer.data()), std::size_t(length));
    return std::string(buffer.data(), std::size_t(length));
  }
  std::string Stream() const {
    // The length is passed explicitly because entry headers contain zero bytes.
    return std::string(reinterpret_cast<const char*>(space->StreamBytes()), std::size_t(space->StreamLength()));
  }
  CStringSpace* space;
};

std::vector<std::string> Chunks(const std::string& stream) {
  std::vector<std::string> chunks;
  auto* bytes = reinterpret_cast<const unsigned char*>(stream.data());
  // Chunks are numbered from 1, and an empty stream has none.
  for (int16_t k = 1; k <= StringSpaceChunkCount(int32_t(stream.size())); ++k) {
    unsigned char chunk[kStringSpaceChunk];
    StringSpaceChunk(bytes, int32_t(stream.size()), k, chunk);
    chunks.emplace_back(reinterpret_cast<char*>(chunk), kStringSpaceChunk);
  }
  return chunks;
}

TEST(StringSpaceChunks, StreamsFillWholeChunksPaddedWith255) {
  std::string stream38(38, 'a'), stream39(39, 'b');
  EXPECT_EQ(StringSpaceChunkCount(0), 0);
  ASSERT_EQ(Chunks(stream38).size(), 1u);
  EXPECT_EQ(Chunks(stream38)[0], stream38);
  std::vector<std::string> two = Chunks(stream39);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], std::string(38, 'b'));
  // The 39th byte opens a second chunk, and 37 bytes of 255 fill it to 38.
  EXPECT_EQ(two[1], "b" + std::string(37, '\xFF'));
  // Joining the chunks and dropping the padding gives the stream back.
  std::string joined = two[0] + two[1];
  // The joined chunks are 76 bytes long; dropping the 37 padding bytes leaves 39.
  EXPECT_EQ(StringSpaceTrimmedLength(reinterpret_cast<const unsigned char*>(joined.data()), int32_t(joined.size())), 39);
}

TEST(StringSpace, EntriesAreTableFieldLineLengthAndText) {
  Space space;
  space.Put(5, 13, 0, "overflow");
  space.Put(6, 14, 258, "line");
  EXPECT_EQ(space.Stream(), std::string("\x05\x0D\x00\x00\x00\x08overflow", 14) + std::string("\x06\x0E\x01\x02\x00\x04line", 10));
  EXPECT_EQ(space.Get(5, 13, 0), "overflow");
  EXPECT_EQ(space.Get(6, 14, 258), "line");
  EXPECT_EQ(space.Get(6, 14, 2), "");
  // The size includes the terminator, so 5 leaves room for four characters.
  EXPECT_EQ(space.Get(5, 13, 0, 5), "over");
  EXPECT_TRUE(space->IsChanged());
}

TEST(StringSpace, SameLengthKeepsItsPlaceOtherLengthsMoveToTheEnd) {
  Space space;
  space.Put(5, 13, 0, "first");
  space.Put(5, 17, 0, "second");
  space.Put(5, 13, 0, "FIRST");
  // The text of the first entry begins at 6, right after its header.
  EXPECT_EQ(space.Stream().substr(6, 5), "FIRST");
  space.Put(5, 13, 0, "longer first");
  // The old entry is taken out and the longer one appended, so the entry of field 17 now starts
  // the stream.
  EXPECT_EQ(space.Stream().substr(6, 6), "second");
  EXPECT_EQ(space.Get(5, 13, 0), "longer first");
  space.Put(5, 13, 0, "");
  EXPECT_EQ(space.Get(5, 13, 0), "");
  // An empty text removes the entry, header included. What remains is six header bytes and the six
  // of "second".
  EXPECT_EQ(space->StreamLength(), 12);
}

TEST(StringSpace, RemovingALineMovesTheLaterLinesOfThatTableDown) {
  Space space;
  space.Put(6, 14, 1, "one");
  space.Put(6, 14, 2, "two");
  space.Put(5, 13, 3, "transaction");
  space.Put(6, 14, 3, "three");
  space->RemoveLine(6, 2);
  EXPECT_EQ(space.Get(6, 14, 1), "one");
  EXPECT_EQ(space.Get(6, 14, 2), "three");
  EXPECT_EQ(space.Get(6, 14, 3), "");
  EXPECT_EQ(space.Get(5, 13, 3), "transaction");
  space->InsertLine(6, 2);
  EXPECT_EQ(space.Get(6, 14, 2), "");
  EXPECT_EQ(space.Get(6, 14, 3), "three");
  EXPECT_EQ(space.Get(6, 14, 1), "one");
}

TEST(StringSpace, FieldNumbersFrom255AreRefused) {
  Space space;
  // The header holds the field in one byte, so larger numbers would not fit, and 255, the padding
  // value, is refused as well.
  EXPECT_THROW(space->PutString(5, 255, 0, "x", 1), qs_test::FailCalled);
}

TEST(StringSpace, ADamagedStreamIsCutBeforeTheFirstEntryThatDoesNotFit) {
  Space space;
  // The second entry claims 200 bytes where 3 follow.
  std::string stream = std::string("\x05\x0D\x00\x00\x00\x02ok", 8) + std::string("\x05\x11\x00\x00\x00\xC8xyz", 9);
  // The length bytes 00 C8 claim 200. The first entry ends at byte 8, six plus two, and the stream
  // is cut there, so it can still take new entries.
  space->LoadStream(reinterpret_cast<const unsigned char*>(stream.data()), int32_t(stream.size()));
  EXPECT_EQ(space.Get(5, 13, 0), "ok");
  EXPECT_EQ(space.Get(5, 17, 0), "");
  EXPECT_EQ(space->StreamLength(), 8);
  space.Put(5, 17, 0, "new");
  EXPECT_EQ(space.Get(5, 17, 0), "new");
}

TEST(StringSpace, AnotherKeyForgetsTheEntriesAndACopyHasItsOwn) {
  Space space;
  space->SetKey(7);
  space.Put(5, 13, 0, "kept");
  // The copy must keep "kept" when the source changes, and it needs its own Dispose.
  CStringSpace* copy = static_cast<CStringSpace*>(space->Copy());
  space.Put(5, 13, 0, "changed");
  char text[32];
  int16_t length = 0;
  copy->GetString(5, 13, 0, text, &length, sizeof text);
  EXPECT_STREQ(text, "kept");
  copy->Dispose();
  space->SetKey(8);
  EXPECT_EQ(space->StreamLength(), 0);
  EXPECT_FALSE(space->IsLoaded());
}

TEST(StringSpace, ReadingKeyZeroLoadsNothingButANewRecordKeepsWhatIsPut) {
  Space space;
  // Key zero stands for no stored record, so the space stays unloaded until the first Put. The
  // second Put must not discard what the first one stored.
  space->ReadSubRecords(0);
  EXPECT_EQ(space->StreamLength(), 0);
  EXPECT_FALSE(space->IsLoaded());
  space.Put(5, 13, 0, "for a record not stored yet");
  space.Put(5, 17, 0, "second");
  EXPECT_EQ(space.Get(5, 13, 0), "for a record not stored yet");
  EXPECT_TRUE(space->IsLoaded());
}

TEST(PreviousDetail, NetAmountFollowsTheTransactionType) {
  const tFileSchema& detail = gSchema7.tables[kDetailFile];
  ischema(gSchema7);
  // The schema's offsets are 16 higher than positions in this image, so 16 is subtracted here and
  // at each field access.
  std::vector<unsigned char> image(std::size_t(detail.fields[detail.fieldCount - 1].offset +
                                               detail.fields[detail.fieldCount - 1].length - 16));
  auto put = [&](int16_t field, double amount) {
    int48 value;
    Num2Fi48(amount, value);
    std::memcpy(image.data() + detail.fields[field].offset - 16, &value, sizeof value);
  };
  put(12, 10.0);  // Debit
  put(13, 25.5);  // Credit
  StdToP(std::string(40, 'd'), image.data() + detail.fields[14].offset - 16);
  CDetail7 line(image.data());
  // CI and PO take the debit, DI and SO the credit, and JN the difference, 25.5 less 10. An
  // unknown type fails instead of returning an amount.
  EXPECT_EQ(line.RNet(TwoLetterCode("CI")), 10.0);
  EXPECT_EQ(line.RNet(TwoLetterCode("PO")), 10.0);
  EXPECT_EQ(line.RNet(TwoLetterCode("DI")), 25.5);
  EXPECT_EQ(line.RNet(TwoLetterCode("SO")), 25.5);
  EXPECT_EQ(line.RNet(TwoLetterCode("JN")), 15.5);
  EXPECT_THROW(line.RNet(TwoLetterCode("XX")), qs_test::FailCalled);
  Str255 text;
  line.RDescription(text);
  // The 40 characters stored come back as the first 33.
  EXPECT_EQ(PToStd(text), std::string(33, 'd'));
}

}  // namespace
