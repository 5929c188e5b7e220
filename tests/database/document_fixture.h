// A new document opened for the selection tests of searches and sorts, its records in fixed
// slots or (packedDocument set before SetUp) packed, with helpers that write raw field
// values into record images and read a selection's members.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/recordset.h"
#include "foundation/files/filespec.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace qs_test {

class DocumentTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    fs = new CFileSys;
    fs->IFileSys(&gSchema8, packedDocument, kMinCacheBytes);
    CFileSpec spec;
    spec.Specify(folder.Path("Books.qsd").c_str());
    ASSERT_EQ(fs->New(&spec), noErr);
    fs->Open(true);
    gIFS = fs;
  }
  void TearDown() override {
    for (CSelection* s : made) s->Dispose();
    gIFS = nullptr;
    fs->Close(false);
    fs->Dispose();
  }
  CFilesystemSelection* Make(int16_t table) {
    auto* s = static_cast<CFilesystemSelection*>(CSelection::New(table, ""));
    made.push_back(s);
    return s;
  }
  template <class T>
  static void Put(CSelection* s, std::vector<unsigned char>& image, int16_t field, T value) {
    std::memcpy(image.data() + s->FieldOffset(field) - 16, &value, sizeof value);
  }
  static void PutText(CSelection* s, std::vector<unsigned char>& image, int16_t field,
                      const std::string& text) {
    unsigned char* at = image.data() + s->FieldOffset(field) - 16;
    at[0] = uint8_t(text.size());
    std::memcpy(at + 1, text.data(), text.size());
  }
  static std::vector<unsigned char> Image(CSelection* s) {
    std::vector<unsigned char> image(size_t(s->BufferSize()));
    s->ZeroBuffer(image.data());
    return image;
  }
  // The field of each record of the walk, from its first record.
  template <class T>
  static std::vector<T> FieldOfWalk(CSelection* s, int16_t field) {
    std::vector<T> seen;
    std::vector<unsigned char> image = Image(s);
    for (s->FirstRecord(); !s->EndSelection(); s->NextRecord()) {
      s->LoadRecord(image.data());
      T value;
      std::memcpy(&value, image.data() + s->FieldOffset(field) - 16, sizeof value);
      seen.push_back(value);
    }
    return seen;
  }
  static std::set<int32_t> Members(CSelection* s) {
    std::set<int32_t> members;
    CSet* set = s->Set();
    for (int32_t m = set->NextMember(0); m >= 0; m = set->NextMember(m + 1)) members.insert(m);
    return members;
  }

  qs_test::TempFolder folder;
  bool packedDocument = false;  // records as packed images rather than fixed slots
  CFileSys* fs = nullptr;
  std::vector<CSelection*> made;
};

}  // namespace qs_test
