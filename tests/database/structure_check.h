// A structural check of a document for the database tests: walks every block, free list,
// slot map and index of an open document and checks them against the records themselves.
// Every record held by a table's blocks must appear exactly once in each of the table's
// indexes under its own key and record number; the indexes must be ordered B+ trees with
// sound leaf chains; every slot must be either in use or on its free list exactly once;
// every index page either in one tree or on the free page list; and the counts kept in the
// file headers must match what the blocks hold.
//
// The check reads through the block cache (after writing the page cache into it), so it
// sees the document as the engine does, saved or not. It changes nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CBlockFile;
class CFileSys;
class CLFile;
class CPageCache;
class CSuperBlock;
struct tFieldSchema;
struct tFileSchema;

namespace qs_test {

struct CheckedTable {
  int16_t number;
  const tFileSchema* schema;
  CLFile* file;  // its slot map and free counts are checked too; may be null
};

// An index checked without records: its shape, order and item count.
struct CheckedKey {
  int16_t table;
  int16_t field;
  const tFieldSchema* schema;
  size_t items;
};

struct StructureInput {
  CBlockFile* file = nullptr;
  CSuperBlock* super = nullptr;
  CPageCache* cache = nullptr;
  bool packed = false;
  std::vector<CheckedTable> tables;
  std::vector<CheckedKey> keys;
  // Every block of the file must be accounted for (a whole document); off for tests that
  // build a table alone in a document with other data.
  bool wholeDocument = true;
};

// What the check found wrong, one line each; empty for a sound document.
std::vector<std::string> CheckStructure(const StructureInput& input);
// The document of a file system object, every table of its schema.
std::vector<std::string> CheckStructure(CFileSys& fs);

// For EXPECT_EQ(..., "") messages: the problems joined by line feeds, at most a few.
std::string Describe(const std::vector<std::string>& problems);

}  // namespace qs_test

// Expects a sound document and lists what is wrong otherwise.
#define EXPECT_SOUND_STRUCTURE(what) EXPECT_EQ(::qs_test::Describe(::qs_test::CheckStructure(what)), "")
