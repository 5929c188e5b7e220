// Import maps in their file and as each table last used them: the blob form written and
// read back, a map without a version, one from a newer version, one of another table, a
// missing entry, the older flat layout read and written back as blobs, damaged files, the
// Payments default and ValidateMap's additions, and the remembered map against the default.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "banking/textimport/importmap.h"
#include "foundation/files/filespec.h"
#include "foundation/files/xdatafile.h"
#include "platform/alert.h"
#include "platform/memory.h"
#include "receivables/minireceipt_fixture.h"
#include "schema/schema.h"

namespace qs_test {
namespace importmap {

class ImportMapTest : public MiniReceiptFixture {
 protected:
  CXDataFile* File(const std::string& name) {
    CFileSpec spec;
    spec.Specify(folder.Path(name).c_str());
    auto* file = new CXDataFile;
    file->IDataFile();
    file->Specify(&spec);
    return file;
  }
  static CMapList Sample() {
    CMapList map;
    map.file = kPaymentsFile;
    map.options = 0x0109;
    map.format = 3;
    map.tolerance = 200;
    map.groupingKey = -3;
    map.entries.push_back({5, 11, 0, kMapColumn, 0, false, ""});
    map.entries.push_back({11, 4, 1, kMapWorkItOut, 1, false, ""});
    map.entries.push_back({5, 9, 0, kMapConstant, 0, true, "CR"});
    map.entries.push_back({5, 13, 0, kMapCalculated, 1, true, "\"Paid \" + _2 + \" ✓\""});
    return map;
  }
  static std::string Shape(const CMapList& map) {
    std::string text = std::to_string(map.options) + "/" + std::to_string(map.format) + "/" +
                       std::to_string(map.file) + "/" + std::to_string(map.tolerance) + "/" +
                       std::to_string(map.groupingKey);
    for (const CMapEntry& e : map.entries)
      text += "|" + std::to_string(e.file) + "." + std::to_string(e.field) + "." + std::to_string(e.group) + "." +
              std::to_string(e.kind) + "." + std::to_string(e.update) + "." + (e.hasText ? e.text : "-");
    return text;
  }
  int16_t ReadBack(CXDataFile* file, CMapList& map, int16_t wanted = kPaymentsFile) {
    int16_t result = map.Read(file, wanted);
    return result;
  }
};

TEST_F(ImportMapTest, TheBlobFormReadsBackAsWritten) {
  CXDataFile* file = File("map");
  CMapList map = Sample();
  ASSERT_EQ(map.Write(file), noErr);
  CMapList read;
  EXPECT_EQ(ReadBack(file, read), 0);
  EXPECT_EQ(Shape(read), Shape(map));
  EXPECT_EQ(read.CountGroups(kPaymentsFile), 1);
  EXPECT_EQ(read.FindFieldEntry(5, 9)->text, "CR");
  EXPECT_EQ(read.FindFieldEntry(5, 99), nullptr);
  // Any table is taken with -1; another table is refused with its header read.
  CMapList any;
  EXPECT_EQ(ReadBack(file, any, -1), 0);
  CMapList other;
  EXPECT_EQ(ReadBack(file, other, kNameFile), 1);
  EXPECT_EQ(other.file, kPaymentsFile);
  EXPECT_TRUE(other.entries.empty());
  file->Dispose();
}

TEST_F(ImportMapTest, VersionsAndMissingBlobs) {
  CXDataFile* file = File("map");
  ASSERT_EQ(Sample().Write(file), noErr);
  // Without a version: version 0, accepted.
  ASSERT_EQ(file->ReadBlobList(kImportMapFileType), noErr);
  file->DeleteObject('VERS', 0);
  ASSERT_EQ(file->WriteBlobList(kImportMapFileType), noErr);
  CMapList map;
  EXPECT_EQ(ReadBack(file, map), 0);
  EXPECT_EQ(map.entries.size(), 4u);
  // A newer version: the alert, and the map left as it was.
  const uint8_t two[2] = {0, 2};
  ASSERT_EQ(file->ReadBlobList(kImportMapFileType), noErr);
  file->PutObjectPtr(two, 2, 'VERS', 0);
  ASSERT_EQ(file->WriteBlobList(kImportMapFileType), noErr);
  platform::HeadlessAlerts::Instance().Reset();
  CMapList untouched;
  untouched.options = 77;
  EXPECT_EQ(ReadBack(file, untouched), 0);
  EXPECT_EQ(untouched.options, 77);
  EXPECT_TRUE(untouched.entries.empty());
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown().size(), 1u);
  // An entry blob missing: 1, the entries before it read.
  ASSERT_EQ(Sample().Write(file), noErr);
  ASSERT_EQ(file->ReadBlobList(kImportMapFileType), noErr);
  file->DeleteObject('MENT', 3);
  ASSERT_EQ(file->WriteBlobList(kImportMapFileType), noErr);
  CMapList partial;
  EXPECT_EQ(ReadBack(file, partial), 1);
  EXPECT_EQ(partial.entries.size(), 3u);
  file->Dispose();
}

TEST_F(ImportMapTest, TheFlatLayoutIsReadAndWrittenBackAsBlobs) {
  std::string bytes(16, '\0');
  auto put16 = [&](size_t at, int16_t value) { std::memcpy(&bytes[at], &value, 2); };
  put16(0, 2);
  put16(2, 3);
  put16(4, 1);
  put16(6, kPaymentsFile);
  bytes[8] = 5;
  bytes[9] = 2;
  for (const auto& [field, text] : std::vector<std::pair<int16_t, std::string>>{{11, ""}, {9, "CP"}}) {
    std::string entry(8, '\0');
    int16_t values[4] = {5, field, 0, int16_t(text.empty() ? kMapColumn : kMapConstant)};
    std::memcpy(entry.data(), values, 8);
    bytes += entry + char(text.size()) + text;
  }
  std::ofstream(folder.Path("flat"), std::ios::binary) << bytes;
  CXDataFile* file = File("flat");
  CMapList map;
  ASSERT_EQ(ReadBack(file, map), 0);
  EXPECT_EQ(Shape(map), "3/1/11/5/2|5.11.0.1.0.-|5.9.0.0.0.CP");
  ASSERT_EQ(map.Write(file), noErr);
  file->notBlobFile = 0;
  EXPECT_TRUE(file->IsBlobFile());
  CMapList again;
  EXPECT_EQ(ReadBack(file, again), 0);
  EXPECT_EQ(Shape(again), Shape(map));
  file->Dispose();
  // Cut anywhere, the flat file reads as an error, never past its end.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    std::ofstream(folder.Path("cut"), std::ios::binary) << bytes.substr(0, cut);
    CXDataFile* damaged = File("cut");
    CMapList some;
    EXPECT_NE(ReadBack(damaged, some), 0) << cut;
    damaged->Dispose();
  }
}

TEST_F(ImportMapTest, ThePaymentsDefaultAndWhatValidateMapAdds) {
  const CMapList map = LastImportMap(kPaymentsFile, true);
  EXPECT_EQ(map.options, 3);
  EXPECT_EQ(map.format, 2);
  EXPECT_EQ(map.tolerance, 2);
  EXPECT_EQ(map.file, kPaymentsFile);
  ASSERT_EQ(map.entries.size(), 14u);
  EXPECT_EQ(map.entries[0].field, 11);
  EXPECT_EQ(map.entries[1].file, kPaymentsFile);
  EXPECT_EQ(map.entries[1].group, 1);
  EXPECT_EQ(map.entries[7].text, "CR");
  EXPECT_TRUE(HasImportMap(kPaymentsFile));
  const CMapList names = LastImportMap(kNameFile, true);
  EXPECT_EQ(names.options, 0);
  EXPECT_TRUE(names.entries.empty());
  // A map lacking the name code row gets it at the end; a placeholder does not count.
  CMapList lacking = map;
  lacking.entries.erase(lacking.entries.begin());
  lacking.entries.push_back({5, 11, 0, kMapPlaceholder, 0, false, ""});
  EXPECT_TRUE(ValidateMap(&lacking));
  ASSERT_EQ(lacking.entries.size(), 15u);
  EXPECT_EQ(lacking.entries.back().field, 11);
  EXPECT_EQ(lacking.entries.back().kind, kMapColumn);
  // A table outside the schema has no default rows.
  CMapList stray;
  stray.file = 31000;
  EXPECT_TRUE(ValidateMap(&stray));
  EXPECT_TRUE(stray.entries.empty());
  EXPECT_FALSE(ImportAllowed(31, 4));
  EXPECT_TRUE(ImportAllowed(kDetailFile, 13));
  EXPECT_TRUE(ImportAllowed(kPaymentsFile, 8));
  EXPECT_FALSE(ImportAllowed(kPaymentsFile, 6));
}

TEST_F(ImportMapTest, TheRememberedMapAgainstTheDefault) {
  CMapList mine = Sample();
  mine.file = kNameFile;  // what the file says is overruled by the table asked for
  const std::string path = SetLastImportMap(mine, kPaymentsFile);
  ASSERT_FALSE(path.empty());
  EXPECT_NE(path.find("Import Map (Payments)"), std::string::npos) << path;
  CMapList back = LastImportMap(kPaymentsFile, false);
  // Read for another table it is refused: the default.
  EXPECT_EQ(back.entries.size(), 14u);
  mine.file = kPaymentsFile;
  SetLastImportMap(mine, kPaymentsFile);
  back = LastImportMap(kPaymentsFile, false);
  EXPECT_EQ(back.options, mine.options);
  ASSERT_EQ(back.entries.size(), 4u + 10u) << "completed by the default rows it lacks";
  EXPECT_EQ(back.entries[1].kind, kMapWorkItOut);
  EXPECT_EQ(back.entries[3].text, Sample().entries[3].text);
  EXPECT_EQ(LastImportMap(kPaymentsFile, true).entries.size(), 14u);
  // A remembered file that does not read whole gives the default.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "MooM";
  EXPECT_EQ(LastImportMap(kPaymentsFile, false).options, 3);
  // A stuffed map is handed out once.
  gUseStuffedMap = new CMapList(Sample());
  EXPECT_EQ(LastImportMap(kPaymentsFile, true).options, Sample().options);
  EXPECT_EQ(gUseStuffedMap, nullptr);
}

}  // namespace importmap
}  // namespace qs_test
