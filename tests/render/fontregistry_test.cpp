// The font registry over the pinned fonts (DejaVu only): names this computer has stay, other
// names of an installed face lead to its family, and names from elsewhere are substituted.
#include "render/fontregistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/bytes/bloblist.h"
#include "foundation/files/filespec.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "framework/forms/fontdialog.h"
#include "platform/memory.h"
#include "render/renderhooks.h"
#include "support/pstr.h"
#include "support/tempfolder.h"

namespace fontregistry_test {

using qs_test::P;

// Puts names into a registry and checks what comes back: the stored names, the family each index
// is drawn with, use counts, system font positions and the list saved in a blob file. Indexes
// start at 1, while system font positions start at 0 and use -1 for none. The fixture gives each
// test a fresh registry, which needs IFontRegistry before use and Dispose after it. The default
// report font and the font number hooks are shared by the whole process, so they are put back
// after a change.
class FontRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { registry_->IFontRegistry(); }
  void TearDown() override {
    registry_->Dispose();
    // A test may have set another default font and size; the first test expects size 10 before it
    // sets its own.
    SetDefaultReportFont("", 10);
  }
  CFontRegistry& Registry() { return *registry_; }
  void Add(std::initializer_list<const char*> names) {
    for (const char* name : names) registry_->AddString(P(name));
  }
  std::vector<std::string> Names() const { return NamesOf(*registry_); }
  // Reads the stored names through GetString, not the families FontName would draw them with:
  // "Arial" is listed as "Arial", though it draws as Helvetica.
  static std::vector<std::string> NamesOf(const CFontRegistry& registry) {
    std::vector<std::string> names;
    Str255 name;
    for (int32_t n = 1; n <= registry.Count(); ++n) {
      registry.GetString(n, name);
      names.push_back(PToStd(name));
    }
    return names;
  }

 private:
  CFontRegistry* registry_ = new CFontRegistry;
};

TEST_F(FontRegistryTest, NamesTheFamilyThisComputerDrawsEachIndexWith) {
  struct {
    const char* stored;
    const char* drawn;
  } const cases[] = {
      {"DejaVu Serif", "DejaVu Serif"},        // installed
      {"dejavu serif", "dejavu serif"},        // installed, in other letters
      {"DejaVuSerif-Bold", "DejaVu Serif"},    // a face's PostScript name
      {"DejaVu Sans Mono Oblique", "DejaVu Sans Mono"},  // a face's full name
      {"Arial", "Helvetica"},                  // a Windows family not installed
      {"Arial Narrow", "Helvetica"},           // "Arial@"
      {"Times New Roman", "Times"},
      {"Courier New", "Courier"},
      {"Palatino Linotype", "Palatino"},
      {"Lucida Sans Unicode", "Lucida Grande"},
      {"Lucida Console", "Monaco"},
      {"Georgia", "Georgia"},
      {"Georgia Pro", "Helvetica"},            // the Windows pattern has no "@"
      {"Wingdings", "Helvetica"},              // matches no pattern
  };
  // AddString appends without looking for an equal name, so "dejavu serif" gets its own index 2
  // and index n stays with row n - 1.
  for (const auto& c : cases) Registry().AddString(P(c.stored));
  for (int16_t n = 1; n <= Registry().Count(); ++n)
    EXPECT_EQ(Registry().FontName(n), cases[n - 1].drawn) << cases[n - 1].stored;

  // Past the end there is no name: the substitute's fallback.
  EXPECT_EQ(Registry().FontName(int16_t(Registry().Count() + 1)), "Helvetica");
  // 0 and below: the default report font, the system family until the report engine sets one.
  EXPECT_EQ(Registry().FontName(0), "DejaVu Sans");
  EXPECT_EQ(GetDefaultFontSize(), 10);
  SetDefaultReportFont("DejaVu Serif", 12);
  // The default is looked up at each call: the same registry now gives the new family.
  EXPECT_EQ(Registry().FontName(-1), "DejaVu Serif");
  EXPECT_EQ(GetDefaultFontSize(), 12);
}

// The platform is the one whose families are wanted: "Times" stays "Times" for 1 and becomes
// "Times New Roman" for 0. A name that matches nothing ends as Helvetica for 1 and Arial for 0.
TEST_F(FontRegistryTest, SubstitutesEachPlatformsFamiliesForTheOthers) {
  struct {
    const char* name;
    int16_t platform;
    const char* substitute;
  } const cases[] = {
      {"Arial Black", 1, "Helvetica"},     {"Times", 1, "Times"},
      {"Lucida Sans", 1, "Lucida Grande"}, {"Tahoma", 1, "Helvetica"},
      {"Helvetica Neue", 0, "Arial"},      {"Times", 0, "Times New Roman"},
      {"Lucida Grande", 0, "Lucida Sans"},  // row 6 is never reached this way
      {"Monaco", 0, "Lucida Console"},     {"Georgia Bold", 0, "Georgia"},
      {"Geneva", 0, "Arial"},              {"", 0, "Arial"},
  };
  for (const auto& c : cases) {
    // SubstituteFont overwrites the name it is given, so each row works on its own copy.
    P name(c.name);
    CFontRegistry::SubstituteFont(name, c.platform);
    EXPECT_EQ(name.str(), c.substitute) << c.name << " from platform " << c.platform;
  }
}

TEST_F(FontRegistryTest, AFontIsRegisteredOnceAndFoundAgainByItsLastEqualName) {
  Add({"Times", "DejaVu Sans", "times"});
  EXPECT_EQ(Registry().GetFontIndex(P("TIMES")), 3);  // the last equal, letter case ignored
  EXPECT_EQ(Registry().GetFontIndex(P("DejaVu Sans")), 2);
  EXPECT_EQ(Registry().Count(), 3);
  // A name that is not found is appended, and its new index returned: the lookup changes the
  // registry.
  EXPECT_EQ(Registry().GetFontIndex(P("DejaVu Serif")), 4);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Times", "DejaVu Sans", "times", "DejaVu Serif"}));
}

TEST_F(FontRegistryTest, UnusedNamesAreDroppedAndTheRestKeepTheirOrder) {
  Add({"A", "B", "C", "D", "E"});
  // This use must not survive ClearUsageCount; otherwise old uses would keep names alive in
  // RemoveUnused.
  Registry().IncrementUsage(2);
  Registry().ClearUsageCount();
  EXPECT_EQ(Registry().UsageCount(2), 0);
  for (int16_t used : {4, 2, 4}) Registry().IncrementUsage(used);
  Registry().RemoveUnused();
  EXPECT_EQ(Names(), (std::vector<std::string>{"B", "D"}));
  // Counts move with their names: D was counted twice at index 4 and is now index 2. An index kept
  // from before the removal no longer fits.
  EXPECT_EQ(Registry().UsageCount(2), 2);
}

TEST_F(FontRegistryTest, CountingAnIndexPastTheEndCountsTheFirstName) {
  Add({"DejaVu Serif", "B", "C"});
  // The result is the system font position of the family that is drawn, not a registry index.
  EXPECT_EQ(Registry().IncrementUsage(7), FindSystemFont("DejaVu Serif"));
  EXPECT_EQ(Registry().UsageCount(1), 1);
  EXPECT_EQ(Registry().IncrementUsage(0), FindSystemFont("DejaVu Sans"));  // counts nothing
  EXPECT_EQ(Registry().UsageCount(1), 1);

  CFontRegistry* empty = new CFontRegistry;
  empty->IFontRegistry();
  // With no first name to count, the registry adds "Arial" itself and counts that. It draws as
  // Helvetica, hence the -1.
  EXPECT_EQ(empty->IncrementUsage(1), -1);  // Helvetica is not installed here
  EXPECT_EQ(NamesOf(*empty), std::vector<std::string>{"Arial"});
  EXPECT_EQ(empty->UsageCount(1), 1);
  empty->Dispose();
}

TEST_F(FontRegistryTest, SystemFontPositionsAndIndexesConvertBothWays) {
  const std::vector<SystemFontName>& fonts = SystemFontNames();
  ASSERT_FALSE(fonts.empty());
  // Ordered by name with letter case ignored, each family once.
  for (size_t n = 1; n < fonts.size(); ++n)
    EXPECT_LT(strcasecmp(fonts[n - 1].name.c_str(), fonts[n].name.c_str()), 0);
  // Looked up rather than written as a number, since the position depends on the fonts installed.
  int32_t serif = FindSystemFont("DejaVu Serif");
  ASSERT_GE(serif, 0);
  EXPECT_EQ(fonts[size_t(serif)].name, "DejaVu Serif");

  Add({"Arial"});
  int16_t index = Registry().FontNum2Index(serif);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(Registry().FontNum2Index(serif), 2);  // found, not added again
  EXPECT_EQ(Registry().Index2FontNum(index), serif);
  EXPECT_EQ(Registry().Index2FontNum(1), -1);  // Arial draws as Helvetica, not installed
  // Positions below 0 and at the end of the list are both out of range. The first call adds
  // "Helvetica" as index 3 and the second finds it there.
  EXPECT_EQ(Registry().FontNum2Index(-1), 3);
  EXPECT_EQ(Registry().FontNum2Index(int32_t(fonts.size())), 3);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Arial", "DejaVu Serif", "Helvetica"}));
}

TEST_F(FontRegistryTest, TheNamesRoundTripAsStringList128OfABlobFile) {
  qs_test::TempFolder folder("fontregistry");
  ASSERT_TRUE(folder.Made());
  constexpr OSType kKind = MakeFourCC("RPRT");
  const std::string path = folder.MakeFile("report", "");
  // A new file object for the path; its blob list is not read yet, and the caller disposes of it.
  auto over = [&](const std::string& at) {
    auto* file = new CXDataFile;
    file->IDataFile();
    CFileSpec spec;
    spec.Specify(at.c_str());
    file->Specify(&spec);
    file->fileType = kKind;
    return file;
  };
  CXDataFile* made = over(path);
  made->InstantiateBlobList();
  // An unrelated object, to show later that writing the font list keeps what the file already
  // holds.
  made->PutShortObject(MakeFourCC("vers"), 1, 7);
  ASSERT_EQ(made->WriteBlobList(kKind), noErr);
  made->Dispose();

  // 255 bytes is the longest name a Pascal string can hold, as its length is a single byte.
  const std::string longName(255, 'x');
  Add({"DejaVu Sans", "Caf\xC3\xA9 Sans", longName.c_str(), "Times"});
  CXDataFile* writer = over(path);
  EXPECT_EQ(Registry().WriteFontList(writer), noErr);
  writer->Dispose();

  // Another file object, so the names have to come from the file and not from the writer's memory.
  CXDataFile* reader = over(path);
  CFontRegistry* read = new CFontRegistry;
  read->IFontRegistry();
  // Reading must replace this name, not append to it, and must clear the mark set below.
  read->AddString(P("stale"));
  read->changed = true;
  EXPECT_EQ(read->ReadFontList(reader), noErr);
  EXPECT_EQ(NamesOf(*read), Names());
  EXPECT_FALSE(read->changed);
  EXPECT_EQ(reader->GetShortObject(MakeFourCC("vers"), 1, 0), 7);  // the rest of the file stays
  Str255 second;
  ExtractStrFromBlobStringList(reader->GetObject(MakeFourCC("STR#"), 128), second, 2);
  EXPECT_EQ(PToStd(second), "Caf\xC3\xA9 Sans");

  // From the blob list itself: the changed mark is cleared.
  read->changed = true;
  EXPECT_EQ(read->ReadFontList(reader->blobList), noErr);
  EXPECT_FALSE(read->changed);
  EXPECT_EQ(NamesOf(*read), Names());
  // A blob list without the names: none.
  CBlobList* bare = new CBlobList;
  bare->IBlobList();
  // A missing list is no error, but it empties the registry. A file without any blob list, further
  // down, leaves the names alone.
  EXPECT_EQ(read->ReadFontList(bare), noErr);
  EXPECT_EQ(read->Count(), 0);
  bare->DisposeAll();
  read->Dispose();
  reader->Dispose();

  // A plain file holds no list: nothing read, nothing written.
  const std::string plainPath = folder.MakeFile("plain.txt", "plain text");
  CXDataFile* plain = over(plainPath);
  EXPECT_EQ(Registry().WriteFontList(plain), -1);
  EXPECT_EQ(Registry().ReadFontList(plain), noErr);
  EXPECT_EQ(Registry().Count(), 4);
  plain->Dispose();
  EXPECT_EQ(qs_test::ReadWholeFile(plainPath), "plain text");
}

TEST_F(FontRegistryTest, TheFontDialogNumbersByTheRegistryOnceTheHooksAreInstalled) {
  // The hooks are global; the copy is put back at the end so that other tests meet them as they
  // were.
  FontNumberHooks saved = gFontNumberHooks;
  InstallRenderHooks();
  ASSERT_NE(gFontNumberHooks.registryFontName, nullptr);
  ASSERT_NE(gFontNumberHooks.registryFontIndex, nullptr);
  Add({"Arial"});
  EXPECT_EQ(gFontNumberHooks.registryFontName(&Registry(), 1), "Helvetica");
  // Unlike FontName, the hook answers 0 and an index past the end with an empty name, not with a
  // fallback family.
  EXPECT_EQ(gFontNumberHooks.registryFontName(&Registry(), 0), "");
  EXPECT_EQ(gFontNumberHooks.registryFontName(&Registry(), 2), "");
  // An unknown name is added, here as index 2; "arial" then finds the stored "Arial" with letter
  // case ignored.
  EXPECT_EQ(gFontNumberHooks.registryFontIndex(&Registry(), "DejaVu Serif"), 2);
  EXPECT_EQ(gFontNumberHooks.registryFontIndex(&Registry(), "arial"), 1);
  gFontNumberHooks = saved;
}

TEST(GlobalFontRegistry, IsOneRegistryMadeEmpty) {
  CFontRegistry* global = GlobalFontRegistry();
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global, GlobalFontRegistry());
  // Holds as long as nothing earlier in the process registered a font here; the tests above use
  // registries of their own.
  EXPECT_EQ(global->Count(), 0);
}

}  // namespace fontregistry_test
