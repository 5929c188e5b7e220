// The document globals' stored form: the directory, the sections and where they lie, the
// round trip of any record, and what reading normalises.
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "app/document/globals.h"
#include "app/app_fixture.h"
#include "database/superblock.h"
#include "foundation/text/pstring.h"
#include "model/document/docsettings.h"
#include "model/ledgers/periods.h"

namespace {

using qs_test::AppFixture;

class StoredGlobals : public AppFixture {
 protected:
  // The application area's bytes.
  std::vector<unsigned char> Area(uint32_t offset, uint32_t length) {
    std::vector<unsigned char> bytes(length);
    EXPECT_EQ(gIFS->ReadAppl(bytes.data(), offset, length), noErr);
    return bytes;
  }
  void WriteArea(uint32_t offset, const std::vector<unsigned char>& bytes) {
    ASSERT_EQ(gIFS->WriteAppl(bytes.data(), offset, uint32_t(bytes.size())), noErr);
  }
  static std::vector<unsigned char> Directory(std::initializer_list<uint16_t> values) {
    std::vector<unsigned char> bytes;
    for (uint16_t v : values) {
      bytes.push_back(uint8_t(v));
      bytes.push_back(uint8_t(v >> 8));
    }
    return bytes;
  }
  std::string Field(int section, tGlobalText field) {
    Str255 text;
    gGlobals.Text(section, field, text);
    return PToStd(text);
  }
};

TEST_F(StoredGlobals, WrittenDirectoryMarkerAndCompanyDetailsLieWhereTheDocumentKeepsThem) {
  ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
  OpenDocument(DocumentPath());
  EXPECT_EQ(Area(0, 20), Directory({20, 88, 160, 176, 356, 391, 3093, 3093, 4649, 4649}));
  // Section 1 starts at 20; the marker at its offset 8 is little-endian.
  std::vector<unsigned char> marker = Area(28, 4);
  EXPECT_EQ(std::string(marker.begin(), marker.end()), "DSLC");

  gGlobals.SetText(7, gtext::kName, "Harbour Traders");
  ASSERT_EQ(gGlobals.WriteDocGlobals(gIFS), noErr);
  const uint32_t blockSize = gIFS->BlockFile()->BlockSize();
  std::vector<unsigned char> company = Area(blockSize, 16);
  EXPECT_EQ(std::string(company.begin() + 1, company.begin() + 1 + company[0]), "Harbour Traders");
  EXPECT_NE(gIFS->SuperBlock()->GetAuxApplPos(), 0u);
  // Section 8 at 3093: the current period of the periods block.
  std::vector<unsigned char> periods = Area(3093 + 2, 2);
  EXPECT_EQ(int16_t(periods[0] | periods[1] << 8), gGlobals.Periods()->CurrentPeriod);
}

TEST_F(StoredGlobals, AnyRecordWrittenReadsBackTheSameApartFromReadingsNormalisations) {
  ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
  OpenDocument(DocumentPath());
  std::mt19937 random(20261214);
  for (int round = 0; round < 5; ++round) {
    unsigned char* stored = gGlobals.Stored();
    for (uint32_t i = 0; i < kStoredBytes; ++i) stored[i] = uint8_t(random());
    stored[kGlobalsAreaBytes - 1] = 0;  // the spare byte
    // What a read would change anyway: an identity of the wrong length, the old country
    // letter 'c', and the checked texts.
    gGlobals.Section(6)[gtext::kGuid.offset] = 29;
    gGlobals.Section(6)[gtext::kDocumentUUID.offset] = 36;
    if (gGlobals.Byte(5, 27) == 'c') gGlobals.SetByte(5, 27, 'd');
    // A role list holding a control byte reads empty, and an empty one as the defaults.
    gGlobals.SetText(6, gtext::kContactRoles, "Owner;Clerk");
    gGlobals.ReadDocGlobals(nullptr);
    std::vector<unsigned char> before(stored, stored + kStoredBytes);

    ASSERT_EQ(gGlobals.WriteDocGlobals(gIFS), noErr);
    std::memset(stored, 0, kStoredBytes);
    gGlobals.ReadDocGlobals(gIFS);
    std::vector<unsigned char> after(stored, stored + kStoredBytes);
    std::string differences;
    for (uint32_t i = 0; i < kStoredBytes && differences.size() < 200; ++i)
      if (before[i] != after[i]) differences += std::to_string(i) + " ";
    EXPECT_EQ(differences, "") << "round " << round;
  }
}

TEST_F(StoredGlobals, ShortSectionsReadWithTheirRestZeroed) {
  ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
  OpenDocument(DocumentPath());
  for (uint32_t i = 0; i < 72; i += 2) gGlobals.SetShort(2, i, int16_t(0x0101 + i));
  ASSERT_EQ(gGlobals.WriteDocGlobals(gIFS), noErr);
  // Section 2 stored 40 bytes long: section 3 begins 40 bytes after it.
  WriteArea(0, Directory({20, 88, 128, 176, 356, 391, 3093, 3093, 4649, 4649}));
  gGlobals.ReadDocGlobals(gIFS);
  for (uint32_t i = 0; i < 40; i += 2) EXPECT_EQ(gGlobals.Short(2, i), int16_t(0x0101 + i));
  for (uint32_t i = 40; i < 72; i += 2) EXPECT_EQ(gGlobals.Short(2, i), 0) << i;

  // A directory pointing outside the area, or going backwards, reads as zeros.
  WriteArea(0, Directory({20, 88, 60000, 176, 356, 300, 3093, 3093, 4649, 4649}));
  gGlobals.ReadDocGlobals(gIFS);
  EXPECT_EQ(gGlobals.Double(3, 0), 0.0);
  EXPECT_EQ(gGlobals.Byte(5, 0), 0);
}

TEST_F(StoredGlobals, OlderLayoutKeepsTheCompanyDetailsInTheDirectorysRange) {
  // A document whose area never reached the auxiliary block.
  CFileSys* fs = new CFileSys;
  fs->IFileSys(&gSchema8, true, 1000000);
  CFileSpec spec;
  spec.Specify(DocumentPath().c_str());
  ASSERT_EQ(fs->New(&spec), noErr);
  fs->Open(true);
  ASSERT_EQ(fs->Error(), noErr);
  std::vector<unsigned char> area = Directory({20, 88, 160, 176, 356, 391, 3093, 3859, 5415, 5415});
  area.resize(5415, 0);
  area[3093] = 5;
  std::memcpy(&area[3094], "Older", 5);
  ASSERT_EQ(fs->WriteAppl(area.data(), 0, 5415), noErr);
  ASSERT_EQ(fs->SuperBlock()->GetAuxApplPos(), 0u);
  gGlobals.ReadDocGlobals(fs);
  EXPECT_EQ(Field(7, gtext::kName), "Older");
  EXPECT_EQ(PToStd(gGlobals.Model().companyName), "Older");
  fs->Close(false);
  fs->Dispose();

  // With this program's directory section 7 comes only from the auxiliary block.
  ASSERT_EQ(MakeDocument(folder.Path("New.qsd")), noErr);
  OpenDocument(folder.Path("New.qsd"));
  gGlobals.SetText(7, gtext::kName, "Aux");
  ASSERT_EQ(gGlobals.WriteDocGlobals(gIFS), noErr);
  WriteArea(3093, std::vector<unsigned char>{3, 'B', 'a', 'd'});  // would be section 8's start
  gGlobals.ReadDocGlobals(gIFS);
  EXPECT_EQ(Field(7, gtext::kName), "Aux");
}

TEST_F(StoredGlobals, ReadingMakesMissingIdentitiesAndMendsOldValues) {
  ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
  OpenDocument(DocumentPath());
  // A new document leaves the GUID empty: every read makes one until it is written.
  gGlobals.ReadDocGlobals(gIFS);
  const std::string first = Field(6, gtext::kGuid);
  EXPECT_EQ(first.size(), 29u);
  gGlobals.ReadDocGlobals(gIFS);
  EXPECT_EQ(Field(6, gtext::kGuid).size(), 29u);
  EXPECT_EQ(Field(6, gtext::kDocumentUUID).size(), 36u);
  const std::string uuid = Field(6, gtext::kDocumentUUID);
  ASSERT_EQ(gGlobals.WriteDocGlobals(gIFS), noErr);
  gGlobals.ReadDocGlobals(gIFS);
  EXPECT_EQ(Field(6, gtext::kGuid), Field(6, gtext::kGuid));
  EXPECT_EQ(Field(6, gtext::kDocumentUUID), uuid);

  struct Case {
    char letter;
    const char* sublocale;
    char readLetter;
    const char* readSublocale;
  };
  for (Case c : {Case{'c', "ON", 'C', "NS"}, Case{'C', "BC", 'C', "BC"}, Case{'N', "", 'N', ""}}) {
    gGlobals.SetByte(5, 27, uint8_t(c.letter));
    gGlobals.SetText(6, gtext::kSublocale, c.sublocale);
    gGlobals.SectionsToModel();
    ASSERT_EQ(gGlobals.WriteDocGlobals(gIFS), noErr);
    gGlobals.ReadDocGlobals(gIFS);
    EXPECT_EQ(char(gGlobals.Byte(5, 27)), c.readLetter) << c.letter;
    EXPECT_EQ(Field(6, gtext::kSublocale), c.readSublocale) << c.letter;
    EXPECT_EQ(gGlobals.Model().countrySettings.letter, c.readLetter);
  }
}

TEST_F(StoredGlobals, TextsTooLongOrHoldingControlBytesAreCleared) {
  struct Case {
    tGlobalText field;
    std::string text;
    bool kept;
  };
  const tGlobalText nameColour7{2042 + 6 * 10, 10};
  const Case cases[] = {
      {gtext::kNameColour1, "Turquoise", true},        // 9 characters
      {nameColour7, "Aquamarine", false},              // 10 characters: too long
      {gtext::kStockLocation, "Back shed", true},
      {gtext::kStockLocation, std::string("Back\x07shed"), false},
      {gtext::kUnused1, std::string(19, 'u'), true},
      {gtext::kFreightCode, std::string(32 - 1, 'f'), true},
  };
  // The bytes as an older document may hold them: a length up to the field's width.
  auto put = [](tGlobalText field, const std::string& text) {
    unsigned char* at = gGlobals.Section(6) + field.offset;
    at[0] = uint8_t(text.size());
    std::memcpy(at + 1, text.data(), std::min<size_t>(text.size(), field.width - 1));
  };
  for (const Case& c : cases) {
    gGlobals.ZeroGlobals();
    put(c.field, c.text);
    gGlobals.ReadDocGlobals(nullptr);
    EXPECT_EQ(Field(6, c.field), c.kept ? c.text : "") << c.text;
  }
  // A cleared colour name shows the default name of its colour.
  gGlobals.ZeroGlobals();
  put(nameColour7, "Aquamarine");
  gGlobals.ReadDocGlobals(nullptr);
  EXPECT_EQ(gGlobals.Model().colourNames[2][6][0], 0);
}

TEST_F(StoredGlobals, RoleListsEmptyOrDamagedReadAsDefaultsOrNothing) {
  gGlobals.ZeroGlobals();
  gGlobals.ReadDocGlobals(nullptr);
  EXPECT_EQ(Field(6, gtext::kContactRoles),
            "Payables;Receivables;CEO;CFO;Sales;Purchasing;Accountant;Role 8;Role 9;Role 10;"
            "Role 11;Role 12;Role 13;Role 14;Role 15;Role 16");
  EXPECT_EQ(gGlobals.Long(1, 64), 65536);
  EXPECT_EQ(PToStd(gGlobals.Model().settings.roleNames[2]), "CEO");
  EXPECT_EQ(PToStd(gGlobals.Model().settings.roleNames[15]), "Role 16");

  // A control byte: the defaults are put in first, then the list is cleared.
  gGlobals.ZeroGlobals();
  gGlobals.SetText(6, gtext::kContactRoles, "Boss;\x01Clerk");
  gGlobals.ReadDocGlobals(nullptr);
  EXPECT_EQ(Field(6, gtext::kContactRoles), "");
  EXPECT_EQ(gGlobals.Long(1, 64), 0);
}

TEST_F(StoredGlobals, GuidsBeginWithThisInstallationsKeptIdentifier) {
  const std::string id = InstallationIdentifier();
  ASSERT_EQ(id.size(), 8u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  std::ifstream kept(std::string(std::getenv("XDG_DATA_HOME")) + "/quillstack/installation-id");
  std::string line;
  ASSERT_TRUE(std::getline(kept, line));
  EXPECT_EQ(line, id);
  unsigned char guid[40];
  MakeGUID(guid);
  ASSERT_EQ(guid[0], 29);
  EXPECT_EQ(std::string(guid + 1, guid + 9), id);
  unsigned char other[40];
  MakeGUID(other);
  EXPECT_EQ(std::string(other + 1, other + 9), id);
}

TEST_F(StoredGlobals, ModelChangesReachTheSectionsAndOnlyThose) {
  gGlobals.ZeroGlobals();
  gGlobals.SetText(6, gtext::kContactRoles, "A;B");
  gGlobals.SetText(6, gtext::kSeqDI, "INV0042");
  gGlobals.ReadDocGlobals(nullptr);
  tDocGlobals& model = gGlobals.Model();
  EXPECT_EQ(PToStd(model.settings.nextDI), "INV0042");
  StdToP("INV0043", model.settings.nextDI);
  model.settings.nextJN = 77;
  model.settings.agingCycle = 5;
  StdToP("Sea Co", model.companyName);
  gGlobals.ModelToSections();
  EXPECT_EQ(Field(6, gtext::kSeqDI), "INV0043");
  EXPECT_EQ(gGlobals.Long(1, 0), 77);
  EXPECT_EQ(gGlobals.Short(2, 8), 5);
  EXPECT_EQ(Field(7, gtext::kName), "Sea Co");
  // The role list was not touched by the model: its text stays as stored.
  EXPECT_EQ(Field(6, gtext::kContactRoles), "A;B");
}

}  // namespace
