// Page-format records and print options records in real blob files and in a real document's
// local settings: what they store, what they read back, and what they make of stored bytes
// that are old, foreign or wrong.
#include <gtest/gtest.h>
#include <cairo-pdf.h>
#include <poppler.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/document/sessionstate.h"
#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/files/xdatafile.h"
#include "foundation/text/pstring.h"
#include "lists/reports/device/listdevice.h"
#include "lists/reports/device/pageformatrec.h"
#include "lists/reports/device/printoptions.h"
#include "lists/reports/device/report.h"
#include "platform/memory.h"
#include "render/devices.h"
#include "render/spoolfile.h"
#include "lists/reports/reportdocs_fixture.h"
#include "platform/printing.h"
#include "support/errorlog.h"
#include "support/fail_capture.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace pagerecords_test {

constexpr OSType kKind = MakeFourCC("CREP");

// Bytes of a 'MARG' record, stored as left, top, right, bottom. LongRect literals run top, left,
// bottom, right, so Margins(10, 20, 30, 40) reads back as {20, 10, 40, 30}.
std::string Margins(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  return BigEndianShort(left) + BigEndianShort(top) + BigEndianShort(right) + BigEndianShort(bottom);
}

// The paper is given upright and the flag turns it. The fractions and the scale of 90 make a round
// trip that rounds or drops a number fail the comparison.
platform::PageFormat A4Landscape() {
  platform::PageFormat format;
  format.paperName = "iso_a4";
  format.paperWidth = 595.28;
  format.paperHeight = 841.89;
  format.landscape = true;
  format.scale = 90;
  return format;
}

bool SameRect(const LongRect& a, const LongRect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// A blob file on disk, opened as the program opens settings and report files.
class BlobFile {
 public:
  explicit BlobFile(const std::string& path) {
    CFileSpec spec;
    spec.Specify(path.c_str());
    // IDataFile sets the object up and has to come before Specify names the file.
    file_->IDataFile();
    file_->Specify(&spec);
  }
  // Ends the file object, so a pointer taken through get() must not be used after the BlobFile has
  // gone.
  ~BlobFile() { file_->Dispose(); }
  CXDataFile* operator->() const { return file_; }
  CXDataFile* get() const { return file_; }

 private:
  // Made by the member initializer, so it already exists when the constructor body runs.
  CXDataFile* file_ = new CXDataFile;
};

// The two globals and the printing singleton outlive a test, and reading a record can change the
// landscape preference. They are reset before and after each test so that none depends on the one
// before.
class PageRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    gNoGUI = false;
    gLandscapePreference = false;
    platform::HeadlessPrinting::Instance().Reset();
  }
  void TearDown() override {
    gNoGUI = false;
    gLandscapePreference = false;
    platform::HeadlessPrinting::Instance().Reset();
  }
  // A report document holding the blobs.
  std::string Document(const std::vector<TestBlob>& blobs, const std::string& name = "Report.crep") {
    const std::string path = folder_.Path(name);
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a string.
    EXPECT_TRUE(WriteReportDocument(path, kKind, blobs));
    return path;
  }
  TempFolder folder_{"pagerecords"};
};

// The old record's bytes yield no format, but its margins are still looked up: from 'MARG' if
// there is one, otherwise the default of 54 on each side.
TEST_F(PageRecordsTest, AnOldPRECRecordWithoutMPPaReadsAsNoFormat) {
  struct {
    std::vector<TestBlob> blobs;
    LongRect margins;  // top, left, bottom, right
  } const cases[] = {
      {{{MakeFourCC("PREC"), 129, std::string(120, '\x11')}}, {54, 54, 54, 54}},
      {{{MakeFourCC("PREC"), 129, std::string(120, '\x11')}, {MakeFourCC("MARG"), 129, Margins(10, 20, 30, 40)}},
       {20, 10, 40, 30}},
  };
  for (const auto& c : cases) {
    BlobFile file(Document(c.blobs));
    OpaquePMPageFormat* format = new OpaquePMPageFormat;  // what the caller held goes
    // No case expects 1, so margins that were left unset would show.
    LongRect margins{1, 1, 1, 1};
    GetPREC(129, file.get(), &format, &margins);
    EXPECT_EQ(format, nullptr);
    EXPECT_TRUE(SameRect(margins, c.margins));
  }
}

// Follows one record through four steps: stored in the file, read through a second file object,
// replaced by a portrait one, and read again. The preference must follow the record each time.
TEST_F(PageRecordsTest, ALandscapeFormatIsStoredAndReadBackWithItsMarginsAndPreference) {
  BlobFile file(Document({{MakeFourCC("TEXT"), 1, "kept"}}));
  const platform::PageFormat landscape = A4Landscape();
  // The file already changes on disk here, as the blobs read from its path below show. Top 20,
  // left 30, bottom 50, right 40 are stored as 30, 20, 40, 50.
  SetPREC(130, file.get(), &landscape, LongRect{20, 30, 50, 40});

  const std::vector<TestBlob> blobs = ReadBlobs(folder_.Path("Report.crep"), kKind);
  ASSERT_NE(FindBlob(blobs, MakeFourCC("Land"), 130), nullptr);
  EXPECT_EQ(FindBlob(blobs, MakeFourCC("Land"), 130)->bytes, BigEndianShort(1));
  ASSERT_NE(FindBlob(blobs, MakeFourCC("MARG"), 130), nullptr);
  EXPECT_EQ(FindBlob(blobs, MakeFourCC("MARG"), 130)->bytes, Margins(30, 20, 40, 50));
  EXPECT_NE(FindBlob(blobs, MakeFourCC("TEXT"), 1), nullptr);

  // A second file object reads from the disk, so nothing the first one holds in memory can answer
  // for it.
  BlobFile again(folder_.Path("Report.crep"));
  OpaquePMPageFormat* format = nullptr;
  LongRect margins{};
  GetPREC(130, again.get(), &format, &margins);
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(*format, landscape);
  EXPECT_TRUE(SameRect(margins, LongRect{20, 30, 50, 40}));
  // Reading a landscape record also sets the session's preference. Callers of GetPREC change
  // global state even if they only want the margins.
  EXPECT_TRUE(gLandscapePreference);
  ReleasePREC(format);

  // The preference makes the next default format landscape.
  OpaquePMPageFormat* made = nullptr;
  // Given a null pointer, RealPREC makes a new format, which the caller then releases.
  ASSERT_TRUE(RealPREC(made));
  EXPECT_TRUE(made->landscape);
  ReleasePREC(made);

  platform::PageFormat portrait;
  SetPREC(130, again.get(), &portrait, DefaultPageMargins());
  // Reading left the list held: its holder writes it.
  ASSERT_EQ(again->WriteBlobList(kKind), noErr);
  BlobFile third(folder_.Path("Report.crep"));
  // Both results may be null. The record is still read, and being portrait it clears the
  // preference.
  GetPREC(130, third.get(), nullptr, nullptr);
  EXPECT_FALSE(gLandscapePreference);
}

TEST_F(PageRecordsTest, WithoutAUserInterfaceNothingIsWrittenAndThePageIs600By800) {
  const std::string path = Document({{MakeFourCC("TEXT"), 1, "kept"}});
  const std::string before = ReadWholeFile(path);
  // Set only after the document has been made, so the bytes in "before" are those of a complete
  // file.
  gNoGUI = true;
  BlobFile file(path);
  const platform::PageFormat landscape = A4Landscape();
  SetPREC(131, file.get(), &landscape, DefaultPageMargins());
  EXPECT_EQ(ReadWholeFile(path), before);

  CPrintOptions options;
  options.Read(file.get(), 131);
  LongRect paper{}, page{};
  options.GetPageSize(&paper, &page);
  // In top, left, bottom, right order this is a sheet 600 wide and 800 high. Paper and page are
  // equal, so no margins are taken off.
  EXPECT_TRUE(SameRect(paper, LongRect{0, 0, 800, 600}));
  EXPECT_TRUE(SameRect(page, LongRect{0, 0, 800, 600}));
  EXPECT_FALSE(PageSetup(options.pageFormat, options.margins));
}

TEST_F(PageRecordsTest, TheRectangleHelpersLeaveTheRectangleWithoutAFormat) {
  LongRect paper{1, 2, 3, 4};
  GetPaperRectFromPREC(nullptr, &paper);
  GetPageRectFromPREC(nullptr, &paper);
  EXPECT_TRUE(SameRect(paper, LongRect{1, 2, 3, 4}));
  // A default format is upright US Letter: 8.5 by 11 inches at 72 points each gives 612 by 792.
  platform::PageFormat letter;
  GetPaperRectFromPREC(&letter, &paper);
  EXPECT_EQ(paper.right - paper.left, 612);
  EXPECT_EQ(paper.bottom - paper.top, 792);
}

// Format and margins are judged separately. An unreadable format leaves good margins in use, and
// bad margins fall back to 54 without costing the format. Margins that are sound alone are also
// refused when they don't fit: 500 and 400 make 900, more than either side of A4.
TEST_F(PageRecordsTest, StoredFormatsAndMarginsThatAreNotSoundReadAsTheDefaults) {
  // Several cases are this text with one thing cut off or added, so the change alone decides
  // whether it is refused.
  const std::string good = FlattenPageFormat(A4Landscape());
  struct {
    const char* what;
    std::string format;
    std::string margins;
    bool formatRead;
    LongRect expected;
  } const cases[] = {
      {"sound", good, Margins(10, 20, 30, 40), true, {20, 10, 40, 30}},
      {"a foreign plist", "<?xml version=\"1.0\"?><plist><dict/></plist>", Margins(10, 20, 30, 40), false,
       {20, 10, 40, 30}},
      {"a key missing", good.substr(0, good.find("scale=")), "", false, {54, 54, 54, 54}},
      {"a key twice", good + "width=100\n", "", false, {54, 54, 54, 54}},
      {"an unknown key", good + "colour=1\n", "", false, {54, 54, 54, 54}},
      {"a number with rest", "paper=iso_a4\nwidth=1x\n", "", false, {54, 54, 54, 54}},
      {"margins wider than the paper", good, Margins(500, 20, 400, 40), true, {54, 54, 54, 54}},
      {"a negative margin", good, Margins(-5, 20, 30, 40), true, {54, 54, 54, 54}},
      {"short margins", good, Margins(10, 20, 30, 40).substr(0, 6), true, {54, 54, 54, 54}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TestBlob> blobs = {{MakeFourCC("MPPa"), 5, c.format}};
    // An empty string means that no 'MARG' blob is stored at all, not that an empty one is.
    if (!c.margins.empty()) blobs.push_back({MakeFourCC("MARG"), 5, c.margins});
    BlobFile file(Document(blobs, "Case " + std::to_string(++n) + ".crep"));
    OpaquePMPageFormat* format = nullptr;
    LongRect margins{};
    GetPREC(5, file.get(), &format, &margins);
    EXPECT_EQ(format != nullptr, c.formatRead);
    EXPECT_TRUE(SameRect(margins, c.expected));
    // Also called with null, in the cases where no format was read.
    ReleasePREC(format);
  }
}

TEST_F(PageRecordsTest, AFileThatIsNoBlobFileIsNotWrittenAndTheUserIsTold) {
  const std::string path = folder_.MakeFile("Notes.txt", "plain text, no blob list");
  BlobFile file(path);
  platform::PageFormat letter;
  ErrorLog log;  // no application here: the alert is logged
  // The file is not a blob list, so SetPREC must raise the alert and leave the text as it is, not
  // replace it with a new list.
  SetPREC(132, file.get(), &letter, DefaultPageMargins());
  EXPECT_TRUE(log.Has("Invalid file: could not open the report"));
  EXPECT_EQ(ReadWholeFile(path), "plain text, no blob list");
  // Differs from the default of 54, so that leaving the margins alone can be told from falling
  // back to defaults as a blob file without 'MARG' does.
  LongRect margins{1, 2, 3, 4};
  GetPREC(132, file.get(), nullptr, &margins);  // reads nothing and sets nothing
  EXPECT_TRUE(SameRect(margins, LongRect{1, 2, 3, 4}));
}

// ---- print options ----

TEST_F(PageRecordsTest, PrintOptionsKeepEveryFieldAndTheirPageFormat) {
  BlobFile file(Document({}));
  CPrintOptions written;
  written.destination = 5;
  // Bits 31, 1 and 0. The top bit shows that the whole 32-bit word is stored.
  written.flags = 0x80000003u;
  written.options[0] = 0;
  written.options[1] = 1;
  written.options[2] = 0;
  StdToP("Monthly figures", written.message);
  // A negative spacing shows that the stored 16-bit value keeps its sign.
  written.shadingSpacing = -3;
  written.shadingColour = RGBColor{0x1111, 0x2222, 0x3333};
  written.furtherOption = 0;
  written.pageFormat = new OpaquePMPageFormat(A4Landscape());
  written.margins = LongRect{36, 18, 40, 20};
  written.Write(file.get(), 204);

  // Read through a new file object, so the values come from the disk and not from the list the
  // writer held.
  BlobFile again(folder_.Path("Report.crep"));
  CPrintOptions read;
  EXPECT_TRUE(read.Read(again.get(), 204));
  EXPECT_EQ(read.destination, 5);
  EXPECT_EQ(read.flags, 0x80000003u);
  EXPECT_EQ(std::vector<uint8_t>(read.options, read.options + 3), (std::vector<uint8_t>{0, 1, 0}));
  EXPECT_EQ(PToStd(read.message), "Monthly figures");
  // Read fills both copies of the message. The second is the one that keepMessage later makes
  // Write store.
  EXPECT_EQ(PToStd(read.messageAsRead), "Monthly figures");
  EXPECT_EQ(read.shadingSpacing, -3);
  EXPECT_EQ(read.shadingColour.green, 0x2222);
  EXPECT_EQ(read.furtherOption, 0);
  ASSERT_NE(read.pageFormat, nullptr);
  EXPECT_EQ(*read.pageFormat, A4Landscape());
  EXPECT_TRUE(SameRect(read.margins, LongRect{36, 18, 40, 20}));
  EXPECT_EQ(read.noPrinter, 0);
}

// A colour of all zeros does not survive storing. Reading takes it for no choice and puts in the
// default shade, so black cannot be kept as a shading colour.
TEST_F(PageRecordsTest, AZeroShadingColourReadsBackAsTheDefaultShade) {
  BlobFile file(Document({}));
  CPrintOptions written;
  written.shadingColour = RGBColor{0, 0, 0};
  written.Write(file.get(), 7);
  CPrintOptions read;
  read.Read(file.get(), 7);
  EXPECT_EQ(read.shadingColour.red, 0xFFFF);
  EXPECT_EQ(read.shadingColour.green, 0xEEEE);
  EXPECT_EQ(read.shadingColour.blue, 0x8000);
}

TEST_F(PageRecordsTest, WithoutARecordTheChoicesResetAndThePageFormatIsStillRead) {
  const std::string format = FlattenPageFormat(A4Landscape());
  BlobFile file(Document({{MakeFourCC("MPPa"), 9, format}, {MakeFourCC("MARG"), 9, Margins(11, 12, 13, 14)}}));
  CPrintOptions options;
  // These fields are first set away from their defaults, so the checks below can tell a reset from
  // a value that was never touched.
  options.destination = 5;
  options.options[1] = 0;
  options.flags = 6;
  StdToP("old", options.message);
  options.shadingSpacing = 4;
  // Answers true although the file has no 'POpt' record, so the result alone doesn't say that
  // stored choices were found.
  EXPECT_TRUE(options.Read(file.get(), 9));
  EXPECT_EQ(options.destination, 1);
  EXPECT_EQ(options.options[1], 1);
  EXPECT_EQ(options.flags, 0u);
  EXPECT_EQ(options.message[0], 0);
  EXPECT_EQ(options.shadingSpacing, 4);  // kept
  ASSERT_NE(options.pageFormat, nullptr);
  EXPECT_TRUE(options.pageFormat->landscape);
  EXPECT_TRUE(SameRect(options.margins, LongRect{12, 11, 14, 13}));

  // Without a file: the session's default format and the default margins.
  CPrintOptions none;
  // A null file is allowed and still gives the record a page format, so callers can go on to page
  // setup or printing.
  EXPECT_TRUE(none.Read(nullptr, 9));
  ASSERT_NE(none.pageFormat, nullptr);
  EXPECT_TRUE(SameRect(none.margins, DefaultPageMargins()));
}

// Three records use the same file in turn: one stores a message, one reads it and types over it,
// and one sees what was kept.
TEST_F(PageRecordsTest, KeepMessageStoresTheMessageAsItWasRead) {
  BlobFile file(Document({}));
  CPrintOptions first;
  StdToP("Statement for March", first.message);
  first.Write(file.get(), 3);
  CPrintOptions edited;
  // The read has to come before the edit, since it is what fills messageAsRead.
  edited.Read(file.get(), 3);
  edited.keepMessage = 1;
  StdToP("Typed over", edited.message);
  // With keepMessage set, the text from the earlier read is stored and "Typed over" is dropped.
  edited.Write(file.get(), 3);
  CPrintOptions read;
  read.Read(file.get(), 3);
  EXPECT_EQ(PToStd(read.message), "Statement for March");
}

// Each bit is set in an empty word and then cleared in a full one, so a write that touches a
// neighbour shows either way. For bit 7 the second half must leave 0xFFFFFF7F.
TEST_F(PageRecordsTest, FlagsAddressEveryBitOfTheFlagWord) {
  CPrintOptions options;
  for (int16_t bit : {0, 1, 7, 16, 31}) {
    SCOPED_TRACE(bit);
    options.flags = 0;
    options.WFlag(bit, true);
    EXPECT_EQ(options.flags, 1u << bit);
    EXPECT_TRUE(options.RFlag(bit));
    // Asks for a different bit from the one just set: bit 1 when that was bit 0, otherwise bit 0.
    EXPECT_FALSE(options.RFlag(int16_t(bit == 0 ? 1 : 0)));
    options.flags = ~0u;
    options.WFlag(bit, false);
    EXPECT_EQ(options.flags, ~(1u << bit));
    EXPECT_FALSE(options.RFlag(bit));
  }
  // Bits past the word address nothing.
  options.flags = 0;
  // Shifting a 32-bit value by 32 or by a negative count is undefined in C++, so the range has to
  // be checked before the mask is made.
  options.WFlag(32, true);
  options.WFlag(-1, true);
  EXPECT_EQ(options.flags, 0u);
  EXPECT_FALSE(options.RFlag(40));
  // A record is never made on its own to be disposed of.
  EXPECT_THROW(options.Dispose(), FailCalled);
}

// A destination outside the modes costs only itself: 18 or -1 reads as 1 while the flags stay 1. A
// record that ends too early counts as none, so its flags go back to 0 as well.
TEST_F(PageRecordsTest, AStoredDestinationThatIsNoModeAndShortRecordsReadAsDefaults) {
  // The layout is two bytes of destination, four of flags, three options, the message with its
  // length byte, then five shorts. With "abcdef" that is 26 bytes and the message ends at 16, so
  // the case cut to 18 keeps the whole message and loses four of the shorts.
  auto record = [](int16_t destination, const std::string& message) {
    std::string bytes = BigEndianShort(destination) + std::string("\0\0\0\x01", 4) + std::string("\0\x01\0", 3);
    bytes += PString(message);
    for (int16_t v : {2, 0x1000, 0x2000, 0x3000, 0}) bytes += BigEndianShort(v);
    return bytes;
  };
  struct {
    const char* what;
    std::string bytes;
    int destination;
    uint32_t flags;
  } cases[] = {
      {"a mode", record(11, "pdf"), 11, 1},
      {"past the modes", record(18, "x"), 1, 1},
      {"negative", record(-1, "x"), 1, 1},
      {"empty", "", 1, 0},
      {"a message longer than the record", record(5, "abcdef").substr(0, 18), 1, 0},
  };
  // Every cut of a sound record reads as no record.
  const std::string whole = record(5, "message");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a file of its own, named by its number.
    BlobFile file(Document({{MakeFourCC("POpt"), 2, c.bytes}}, "Case " + std::to_string(++n) + ".crep"));
    CPrintOptions options;
    options.Read(file.get(), 2);
    EXPECT_EQ(options.destination, c.destination);
    EXPECT_EQ(options.flags, c.flags);
  }
  // This record is 27 bytes long, so cuts of 0 to 26 are tried. Even with only the last byte
  // missing, neither the destination 5 nor the message may show through.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    BlobFile file(Document({{MakeFourCC("POpt"), 2, whole.substr(0, cut)}}, "Cut.crep"));
    CPrintOptions options;
    options.Read(file.get(), 2);
    EXPECT_EQ(options.destination, 1) << cut;
    EXPECT_EQ(options.message[0], 0) << cut;
  }
}

// The carried form must rebuild an equal record, and its cut-off forms must never yield a page
// format.
TEST_F(PageRecordsTest, TheCarriedFormOfARecordRoundTripsAndRefusesOtherBytes) {
  CPrintOptions options;
  options.destination = 2;
  options.keepMessage = 1;
  options.dialogFlags = 0x12;
  StdToP("subject", options.messageAsRead);
  options.pageFormat = new OpaquePMPageFormat(A4Landscape());
  options.margins = LongRect{1, 2, 3, 4};
  options.WFlag(CPrintOptions::kSubtotalFlag, true);
  CPrintOptions back;
  ASSERT_TRUE(back.Unflatten(options.Flatten()));
  // Comparing the flattened bytes checks every field the carried form holds, without naming them
  // one by one.
  EXPECT_EQ(back.Flatten(), options.Flatten());
  EXPECT_TRUE(back.RFlag(CPrintOptions::kSubtotalFlag));
  ASSERT_NE(back.pageFormat, nullptr);
  EXPECT_TRUE(back.pageFormat->landscape);

  std::vector<uint8_t> bytes = options.Flatten();
  // The longest form tried lacks the last two bytes. Nothing is checked here for one that lacks
  // only the last.
  for (size_t cut = 0; cut + 1 < bytes.size(); ++cut) {
    CPrintOptions partial;
    std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + long(cut));
    // Cut inside the page format's text: refused, or the record without a usable format.
    if (partial.Unflatten(shorter)) EXPECT_EQ(partial.pageFormat, nullptr) << cut;
  }
  CPrintOptions untouched;
  // Empty input is refused, and the record keeps its constructed values.
  EXPECT_FALSE(untouched.Unflatten({}));
  EXPECT_EQ(untouched.destination, 1);
}

// ---- the list print hooks over a document's local settings ----

class ListPrintHooksTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The hook table is global and is overwritten by the next call, so it has to be saved first.
    saved_ = gListPrintHooks;
    InstallListPrintHooks();
    gNoGUI = false;
    platform::HeadlessPrinting::Instance().Reset();
  }
  void TearDown() override {
    // Put back before the application fixture comes down, in the reverse order of SetUp.
    gListPrintHooks = saved_;
    platform::HeadlessPrinting::Instance().Reset();
    AppFixture::TearDown();
  }
  ListPrintHooks saved_;
};

// Choices and page format go from the hooks into the open document's settings, and are read again
// after it has been closed and reopened.
TEST_F(ListPrintHooksTest, ChoicesAndPageSetupPersistInTheDocumentsLocalSettings) {
  ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
  OpenDocument(DocumentPath());
  // The local settings live in the document's own data file, which is why they can outlast closing
  // it.
  ASSERT_EQ(LocalSettingsBlobStorage(), gDataFile);

  ListPrintOptions options;
  // A new document has no stored options, so this is false, yet the options still come back with a
  // page format that can be used.
  EXPECT_FALSE(gListPrintHooks.readOptions(kListPrintOptionsNumber, options));
  EXPECT_TRUE(gListPrintHooks.usablePageFormat(options));
  // Both start true, so the false values below must have been written by listChoices.
  bool highlighted = true, subtotal = true;
  gListPrintHooks.clearListChoices(options);
  gListPrintHooks.listChoices(options, highlighted, subtotal);
  EXPECT_FALSE(highlighted);
  EXPECT_FALSE(subtotal);

  gListPrintHooks.setHighlightedOnly(options, true);
  // No dialog is shown in a headless run. The queued format is the answer the next page setup
  // receives.
  platform::HeadlessPrinting::Instance().QueuePageSetup(A4Landscape());
  ASSERT_TRUE(gListPrintHooks.pageSetup(options));
  // Has to come before the document closes, since the options go into its settings.
  gListPrintHooks.writeOptions(kListPrintOptionsNumber, options);
  CloseDocument(true);

  OpenDocument(DocumentPath());
  // A fresh object, so what it holds after reading can only have come from the reopened document.
  ListPrintOptions again;
  EXPECT_TRUE(gListPrintHooks.readOptions(kListPrintOptionsNumber, again));
  gListPrintHooks.listChoices(again, highlighted, subtotal);
  EXPECT_TRUE(highlighted);
  // Setting the highlighted choice must not switch on the subtotal one.
  EXPECT_FALSE(subtotal);
  CPrintOptions record;
  // The hooks carry a record as plain bytes, so it is turned back into print options before its
  // page format can be looked at.
  ASSERT_TRUE(ListOptionsToPrintOptions(again, record));
  ASSERT_NE(record.pageFormat, nullptr);
  EXPECT_TRUE(record.pageFormat->landscape);
  EXPECT_EQ(record.pageFormat->paperName, "iso_a4");

  // A cancelled page setup changes nothing.
  platform::HeadlessPrinting::Instance().QueueCancel();
  // Copied before the cancelled setup, so that any change to the carried bytes shows.
  const std::vector<uint8_t> before = again.bytes;
  EXPECT_FALSE(gListPrintHooks.pageSetup(again));
  EXPECT_EQ(again.bytes, before);
  // Bytes that are no record hold no usable format.
  EXPECT_FALSE(gListPrintHooks.usablePageFormat(ListPrintOptions{}));
}

// The pages' text as poppler reads it.
std::string PDFText(const std::string& path) {
  // Poppler takes a URI and not a path. It returns null if the file can't be opened, and the text
  // is then empty.
  PopplerDocument* document = poppler_document_new_from_file(("file://" + path).c_str(), nullptr, nullptr);
  if (!document) return {};
  std::string text;
  // Poppler numbers pages from 0, unlike PDFFilePages below, which is asked for page 1.
  for (int n = 0; n < poppler_document_get_n_pages(document); ++n) {
    PopplerPage* page = poppler_document_get_page(document, n);
    char* chars = poppler_page_get_text(page);
    text += chars ? chars : "";
    // A form feed closes each page, so words on either side of a page break don't run together.
    text += "\f";
    // The text is allocated for the caller and must be freed. g_free accepts null.
    g_free(chars);
    g_object_unref(page);
  }
  g_object_unref(document);
  return text;
}

// Runs a list through the open report device to a PDF, then checks the paper from the file's page
// size and the content from its text.
TEST_F(ListPrintHooksTest, AListPrintedToThePrinterComesOutOnTheOptionsPaper) {
  ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
  OpenDocument(DocumentPath());
  ListPrintOptions options;
  gListPrintHooks.readOptions(kListPrintOptionsNumber, options);
  CPrintOptions record;
  ASSERT_TRUE(ListOptionsToPrintOptions(options, record));
  record.destination = 0;  // the printer
  // The old format is released before the pointer is replaced, or it would leak.
  ReleasePREC(record.pageFormat);
  record.pageFormat = new OpaquePMPageFormat(A4Landscape());
  // The report is opened from the options, so changes to the record count only once they are
  // written back into them.
  PrintOptionsToListOptions(record, options);
  options.jobName = "Customers";

  const std::string printed = folder.Path("printed.pdf");
  // Queues the answer to the print dialog, with the file that receives the pages.
  platform::HeadlessPrinting::Instance().QueuePrint(printed);
  const std::vector<ListReportTab> ruler = {{80, -1, 'L'}, {-200, -1, 'L'}, {90, 1, 'R'}};
  std::unique_ptr<ListReportDevice> report = gListPrintHooks.openReport(options, ruler);
  ASSERT_NE(report, nullptr);
  report->RunningHeader("Code\tName\tBalance\n", kListHeadingAttribute);
  report->Line("ACME\tAcme Supplies\t1,250.00\n", 0, 0);
  report->Line("ZED\tZed Motors\t75.50\n", 0, 2);
  report->BlankLine();
  // The two leading tabs skip the code and name columns, so the total lands under the balances.
  report->Line("\t\t1,325.50\n", kListTotalAttribute, 0);
  EXPECT_FALSE(report->Error());
  // The report is closed and then let go before the PDF is opened, so the file is complete when it
  // is read.
  report->Close(true, false);
  report.reset();

  ASSERT_EQ(platform::HeadlessPrinting::Instance().Shown().size(), 1u);  // asked once
  platform::PDFFilePages pages(printed);
  ASSERT_EQ(pages.Count(), 1);
  double width = 0, height = 0;
  ASSERT_TRUE(pages.Size(1, &width, &height));
  EXPECT_GT(width, height);  // landscape
  const std::string text = PDFText(printed);
  for (const char* expected : {"Code", "Balance", "Acme Supplies", "1,250.00", "Zed Motors", "1,325.50"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
  // Text that is present could still be out of order, so the heading is also checked to come
  // before the first line.
  EXPECT_LT(text.find("Code"), text.find("Acme Supplies"));
}

// A transaction image's preview takes the page format and margins kept for it.
LongRect gPreviewPaper{};
// -1 means that the hook has not run. A real page count can't be negative.
int32_t gPreviewPageCount = -1;
// Takes the place of the preview window. It notes the paper and the page count, then discards and
// disposes of the spool file, which it is responsible for once called.
void RecordImagePreview(ConstStringPtr, CSpoolFile* spool, LongRect* paper, LongRect*, int32_t pages,
                        OpaquePMPageFormat*, double, bool) {
  gPreviewPaper = *paper;
  gPreviewPageCount = pages;
  spool->ThrowOut();
  spool->Dispose();
}

// Stores a landscape setup under 1234, sends a two-page PDF to the preview, and checks in the
// recording hook that the paper follows the stored setup.
TEST_F(ListPrintHooksTest, ATransactionImagePreviewsOnItsOwnPrintOptionsPaper) {
  ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
  OpenDocument(DocumentPath());
  CPrintOptions stored;
  stored.Read(LocalSettingsBlobStorage(), 1234);
  platform::HeadlessPrinting::Instance().QueuePageSetup(A4Landscape());
  ASSERT_TRUE(stored.DoPageSetup());
  // DumpImageToPreview is given only the PDF, so the paper has to reach it through these settings.
  stored.Write(LocalSettingsBlobStorage(), 1234);

  std::string bytes;
  // Draws the PDF into memory. The lambda captures nothing, so it can serve as cairo's C callback,
  // and the string reaches it through the closure pointer.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      [](void* out, const unsigned char* data, unsigned int length) {
        // Cairo hands over the output in pieces, so each one is added to the end.
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes, 300, 200);
  cairo_t* cr = cairo_create(surface);
  for (int page = 0; page < 2; ++page) {
    cairo_rectangle(cr, 10, 10, 100, 50);
    cairo_fill(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Destroying the surface finishes the PDF and writes its closing part, so the bytes can't be
  // used before this.
  cairo_surface_destroy(surface);
  Handle pdf = nullptr;
  // Copies the bytes into a handle, which the test disposes of once the preview call has returned.
  ASSERT_EQ(PtrToHand(bytes.data(), &pdf, Size(bytes.size())), noErr);

  // Only the instantiate hook is swapped, and the whole table is put back straight after the call,
  // before any check can fail.
  const PreviewDeviceHooks kept = gPreviewDeviceHooks;
  gPreviewDeviceHooks.instantiate = RecordImagePreview;
  gPreviewPageCount = -1;
  DumpImageToPreview(pdf);
  gPreviewDeviceHooks = kept;
  DisposeHandle(pdf);
  EXPECT_EQ(gPreviewPageCount, 2);
  EXPECT_GT(gPreviewPaper.right - gPreviewPaper.left, gPreviewPaper.bottom - gPreviewPaper.top)
      << "the landscape paper kept for transaction images";
  CloseDocument(true);
}

}  // namespace pagerecords_test
}  // namespace qs_test
