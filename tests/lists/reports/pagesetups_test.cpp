// Clearing page setups over real report and form documents in a custom plug-ins folder:
// which documents are treated, what is removed and rewritten in each kind, the form header's
// three flags, and what is never touched (forms named for their paper, files that are no
// blob file, a form whose header is short, the standard plug-ins folder).
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "lists/reports/pagesetups.h"
#include "lists/reports/reportdocs_fixture.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

constexpr OSType kPREC = MakeFourCC("PREC"), kFHDR = MakeFourCC("FHDR"), kVERS = MakeFourCC("VERS");

// Points the two global plug-ins folder specs at temporary folders, because StripCustomPageSetups
// takes no arguments and finds its documents through those globals. A test writes documents with
// Make, runs the clearing once, then reads the files back from disk, either blob by blob or as
// whole bytes.
class PageSetupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the specs are kept, so what TearDown puts back is whatever this call left in
    // them.
    LocateStandardFolders();
    keptCustom = gUserPlugInsFolderSpec;
    keptStandard = gStandardPlugInsFolderSpec;
    // A fatal failure here ends SetUp, yet TearDown still runs, so both specs must already be kept
    // by now.
    ASSERT_TRUE(folder.Made());
    gUserPlugInsFolderSpec.Specify(folder.MakeFolder("custom").c_str());
    gStandardPlugInsFolderSpec.Specify(folder.MakeFolder("standard").c_str());
  }
  void TearDown() override {
    gUserPlugInsFolderSpec = keptCustom;
    gStandardPlugInsFolderSpec = keptStandard;
  }

  // A document in the custom folder with its page setups and the blobs given.
  std::string Make(const std::string& relative, OSType type, std::vector<TestBlob> blobs) {
    const std::string path = folder.Path("custom/" + relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The page setups go after the caller's blobs, so every document made here has something to
    // clear; one that comes out unchanged was passed over on purpose.
    for (const TestBlob& setup : PageSetups()) blobs.push_back(setup);
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand in a
    // function that returns a string.
    EXPECT_TRUE(WriteReportDocument(path, type, blobs)) << path;
    return path;
  }

  TempFolder folder{"pagesetups"};
  CFileSpec keptCustom, keptStandard;
};

TEST_F(PageSetupsTest, EachKindLosesItsPageSetupsAndOnlyReportsAndChainsTakeVersionFive) {
  // The values are picked so that each rewritten flag visibly moves: the third goes from 1 to 0,
  // the sixth from 0 to 1 and the ninth from 7 to 1.
  const std::array<uint8_t, 10> flags = {1, 1, 1, 1, 1, 0, 1, 1, 7, 1};
  struct Case {
    const char* file;
    OSType type;
    bool form;
    int16_t version;  // after clearing
  };
  const Case cases[] = {
      {"Reports/Sales.crep", MakeFourCC("CREP"), false, 5}, {"Reports/Chain.rchn", MakeFourCC("RCHN"), false, 5},
      {"Reports/Margins.adf_", MakeFourCC("ADF_"), false, 3}, {"Reports/Ledger.hrep", MakeFourCC("HREP"), false, 3},
      {"Reports/Debtors.alis", MakeFourCC("ALIS"), false, 3}, {"Reports/Hidden.srep", MakeFourCC("SREP"), false, 3},
      {"Forms/Invoice.invc", MakeFourCC("INVC"), true, 3},    {"Forms/Statement.stmt", MakeFourCC("STMT"), true, 3},
      {"Forms/Asset.asst", MakeFourCC("ASST"), true, 3},      {"Forms/Job.job_", MakeFourCC("JOB_"), true, 3},
      {"Forms/Product.prod", MakeFourCC("PROD"), true, 3},    {"Reports/Deep/er/and/deeper/Form.rept", MakeFourCC("REPT"), true, 3},
  };
  // Reports get a form header too, although they are no forms: it has to come back with all ten
  // flags as written, which shows that the kind decides and not the presence of the blob. Every
  // document starts at version 3, so a 5 can only come from the clearing.
  for (const Case& c : cases)
    Make(c.file, c.type, {{kVERS, 0, BigEndianShort(3)}, {kFHDR, 0, FormHeader(flags)}, {MakeFourCC("TEXT"), 5000, "Help"}});
  ASSERT_TRUE(StripCustomPageSetups());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<TestBlob> blobs = ReadBlobs(folder.Path(std::string("custom/") + c.file), c.type);
    // Without this stop an unreadable document would pass the next loop, as no page setup is found
    // in an empty list.
    ASSERT_FALSE(blobs.empty());
    for (const TestBlob& setup : PageSetups()) EXPECT_EQ(FindBlob(blobs, setup.type, setup.id), nullptr);
    ASSERT_NE(FindBlob(blobs, kVERS, 0), nullptr);
    EXPECT_EQ(FindBlob(blobs, kVERS, 0)->bytes, BigEndianShort(c.version));
    EXPECT_EQ(FindBlob(blobs, MakeFourCC("TEXT"), 5000)->bytes, "Help");
    // Flags three, six and nine (counted from one) become 0, 1 and 1; nothing else moves.
    std::array<uint8_t, 10> expected = flags;
    if (c.form) expected[2] = 0, expected[5] = 1, expected[8] = 1;
    EXPECT_EQ(FindBlob(blobs, kFHDR, 0)->bytes, FormHeader(expected));
  }
}

TEST_F(PageSetupsTest, TheNinthFlagBecomesOneOrZero) {
  // Zero stays 0, 1 stays 1 and 200 becomes 1, so the flag is reduced to whether it was set. The
  // third starts at 9 and must still end as 0.
  for (uint8_t ninth : {uint8_t(0), uint8_t(1), uint8_t(200)}) {
    SCOPED_TRACE(int(ninth));
    const std::string path =
        Make("Forms/Flags.invc", MakeFourCC("INVC"), {{kFHDR, 0, FormHeader({0, 0, 9, 0, 0, 0, 0, 0, ninth, 0})}});
    ASSERT_TRUE(StripCustomPageSetups());
    EXPECT_EQ(FindBlob(ReadBlobs(path, MakeFourCC("INVC")), kFHDR, 0)->bytes,
              FormHeader({0, 0, 0, 0, 0, 1, 0, 0, uint8_t(ninth ? 1 : 0), 0}));
  }
}

TEST_F(PageSetupsTest, FormsForTheirPaperFilesThatAreNoBlobFilesAndOtherKindsStayByteForByte) {
  // With every flag at 1 a rewritten header would differ in its third byte flag, so a form treated
  // by mistake cannot pass as untouched.
  const std::string header = FormHeader({1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  std::vector<std::string> kept = {
      Make("Forms/Invoice A4.invc", MakeFourCC("INVC"), {{kFHDR, 0, header}}),
      Make("Forms/fe Plain.invc", MakeFourCC("INVC"), {{kFHDR, 0, header}}),
      Make("Forms/Statement US Letter.stmt", MakeFourCC("STMT"), {{kFHDR, 0, header}}),
      Make("Forms/DL Envelope.rept", MakeFourCC("REPT"), {{kFHDR, 0, header}}),
      Make("Forms/Cheque Stub.prod", MakeFourCC("PROD"), {{kFHDR, 0, header}}),
      Make("Forms/Remittance.remt", MakeFourCC("REMT"), {{kFHDR, 0, header}}),
      Make("Reports/Map.impo", MakeFourCC("IMPO"), {}),
      folder.MakeFile("custom/Reports/Plain Text.crep", "not a blob list, though it says report"),
      folder.MakeFile("custom/Forms/Empty.invc", ""),
  };
  std::vector<std::string> before;
  for (const std::string& path : kept) before.push_back(ReadWholeFile(path));
  // Passing over every document still counts as success; the result does not say whether anything
  // was changed.
  ASSERT_TRUE(StripCustomPageSetups());
  for (size_t n = 0; n < kept.size(); ++n) EXPECT_EQ(ReadWholeFile(kept[n]), before[n]) << kept[n];
}

TEST_F(PageSetupsTest, AFormWithAShortOrMissingHeaderIsLeftWholeAndTold) {
  const std::string full = FormHeader({1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  // Four rounds: no header, 10 bytes, 34 bytes (14 + 8 + 10 + 2), and one byte less than the full
  // header. The last pins the limit, since a single missing byte is enough to leave the form
  // alone.
  const std::vector<std::string> shortHeaders = {"", full.substr(0, 10), full.substr(0, 14 + 8 + 10 + 2),
                                                 full.substr(0, full.size() - 1)};
  for (const std::string& header : shortHeaders) {
    SCOPED_TRACE(header.size());
    std::vector<TestBlob> blobs;
    // An empty entry adds no blob at all, which gives a document whose header is missing and not
    // merely short.
    if (!header.empty()) blobs.push_back({kFHDR, 0, header});
    const std::string path = Make("Forms/Short.stmt", MakeFourCC("STMT"), blobs);
    const std::string before = ReadWholeFile(path);
    // Emptied each round, so the message found below was logged by this round and not by the one
    // before.
    ClearLastError();
    ASSERT_TRUE(StripCustomPageSetups());
    // The page setups that Make added must still be there as well: the form is left whole, not
    // stripped of them with its flags unchanged.
    EXPECT_EQ(ReadWholeFile(path), before);
    EXPECT_NE(GetLastErrorFromLog().find("form header is missing or short"), std::string::npos);
  }
}

TEST_F(PageSetupsTest, TheStandardPlugInsAreNeverRewritten) {
  const std::string standard = folder.Path("standard/Reports/Sales.crep");
  std::filesystem::create_directories(folder.Path("standard/Reports"));
  std::vector<TestBlob> blobs = PageSetups();
  ASSERT_TRUE(WriteReportDocument(standard, MakeFourCC("CREP"), blobs));
  const std::string before = ReadWholeFile(standard);
  // The same relative name in the custom folder is the counterpart: its lost page setup proves
  // that the clearing really ran while the standard document kept its bytes.
  const std::string custom = Make("Reports/Sales.crep", MakeFourCC("CREP"), {});
  ASSERT_TRUE(StripCustomPageSetups());
  EXPECT_EQ(ReadWholeFile(standard), before);
  EXPECT_EQ(FindBlob(ReadBlobs(custom, MakeFourCC("CREP")), kPREC, 128), nullptr);
}

TEST_F(PageSetupsTest, WithoutACustomFolderNothingIsWalked) {
  // This path is never created. False here tells a missing folder from a walk that changed
  // nothing, which returns true.
  gUserPlugInsFolderSpec.Specify(folder.Path("missing").c_str());
  EXPECT_FALSE(StripCustomPageSetups());
}

}  // namespace
}  // namespace qs_test
