// What the benchmarks that measure the engine beside an SQLite twin share: running SQL,
// opening a kept document read-only as the document opener does, timing, medians, and the
// sizes asked for in the environment.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "database/blockfile.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "foundation/files/filespec.h"
#include "schema/schema.h"

namespace bench_twin {

inline void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", message);
    sqlite3_free(message);
  }
}

// The document opened read-only with a pass over its blocks (which registers every packed
// record), made the current one; null when it did not open.
inline CFileSys* OpenKeptDocument(const std::string& path, uint32_t cacheBytes) {
  auto* fs = new CFileSys;
  fs->IFileSys(&gSchema8, true, cacheBytes);
  CFileSpec spec;
  spec.Specify(path.c_str());
  fs->Specify(&spec);
  fs->SetReadOnly(true);
  fs->Open(true);
  if (fs->Error() != noErr || fs->BlockFile()->CopyFork(nullptr, 0, true) != noErr) {
    fs->Dispose();
    return nullptr;
  }
  fs->CalculateFreeSlots();
  gIFS = fs;
  return fs;
}

// Ends the making of a document and its twin: the document closed and saved, the twin's
// rows committed and indexed, and the stamp written that marks both as made.
inline bool FinishDocuments(CFileSys* fs, sqlite3* db, const std::vector<std::string>& indexes,
                            const std::string& stamp, int generation, bool written) {
  gIFS = nullptr;
  written = written && fs->Close(true) == noErr;
  fs->Dispose();
  Exec(db, "COMMIT");
  for (const std::string& index : indexes) Exec(db, index);
  Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_close(db);
  if (!written) return false;
  std::ofstream(stamp) << generation << "\n";
  return true;
}

// The document and its twin open for the size being measured.
struct Opened {
  CFileSys* fs = nullptr;
  sqlite3* db = nullptr;
  int32_t n = 0;

  void Close() {
    if (fs != nullptr) {
      gIFS = nullptr;
      fs->Close(false);
      fs->Dispose();
    }
    if (db != nullptr) sqlite3_close(db);
    *this = {};
  }

  // Opens the kept document and its twin (read-only, with a large page cache) for that size.
  bool Open(const std::string& document, const std::string& twin, uint32_t cacheBytes, int32_t size) {
    fs = OpenKeptDocument(document, cacheBytes);
    if (fs == nullptr) return false;
    sqlite3_open_v2(twin.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    Exec(db, "PRAGMA cache_size=-1000000");
    n = size;
    return true;
  }
};

// Whether the documents of a size were made by this generation of the making code and kept.
inline bool DocumentsKept(const std::string& stamp, const std::string& document, int generation) {
  std::ifstream in(stamp);
  int made = 0;
  return in >> made && made == generation && std::filesystem::exists(document);
}

inline double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The comma-separated sizes of the variable, or the defaults when it is not set.
inline std::vector<int32_t> SizesFrom(const char* variable, std::vector<int32_t> sizes) {
  if (const char* list = std::getenv(variable)) {
    sizes.clear();
    for (const char* p = list; *p;) {
      sizes.push_back(int32_t(std::strtol(p, const_cast<char**>(&p), 10)));
      if (*p == ',') ++p;
    }
  }
  return sizes;
}

}  // namespace bench_twin
