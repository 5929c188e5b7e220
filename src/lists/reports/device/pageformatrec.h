// Page-format records: the page format a report, form or window last printed with and the
// margins the user set, kept as numbered entries of a blob file so that the next run prints
// the same way. Record n is three entries:
//   'MPPa' n  the page format as key=value text lines (FlattenPageFormat)
//   'MARG' n  a resource of four big-endian 16-bit values: left, top, right, bottom margin
//   'Land' n  a 16-bit object, 1 for a landscape format, else 0
// The records come from documents and settings files, so everything read is checked: a format
// that does not read as ours is no format (the default is used) and margins that do not fit
// the paper are the defaults. Also the session-level helpers that report runs use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/core/geometry.h"
#include "render/pageformat.h"

class CDataFile;

constexpr int16_t kDefaultPageMargin = 54;
// 54 points on every side.
LongRect DefaultPageMargins();

// The landscape preference of the process: the last 'Land' read; a default page format made
// afterwards is landscape when it is set.
extern bool gLandscapePreference;

// Reads record n. Without a file the format is none and the margins the defaults; a file that
// is no blob file reads nothing and sets nothing. format may be null; a format it holds is
// released first.
void GetPREC(int16_t n, CDataFile* file, OpaquePMPageFormat** format, LongRect* margins);
// Writes record n, only with a format and a user interface; a file that is no blob file gets
// the "Invalid file" alert and nothing is written. The three entries reach the file together.
void SetPREC(int16_t n, CDataFile* file, const OpaquePMPageFormat* format, const LongRect& margins);

// The paper and page rectangles of a format; nothing when either argument is null.
void GetPaperRectFromPREC(OpaquePMPageFormat* format, LongRect* paper);
void GetPageRectFromPREC(OpaquePMPageFormat* format, LongRect* page);

// The stored text of a format, and the format back from it: null for anything not written by
// FlattenPageFormat (another program's page format, damage), else validated.
std::string FlattenPageFormat(const OpaquePMPageFormat& format);
std::unique_ptr<OpaquePMPageFormat> UnflattenPageFormat(const char* bytes, size_t length);

// Makes the format usable in a print session: a given one is validated, none becomes the
// session's default (landscape when the landscape preference is set). False, after telling
// the user, when no print session can be made.
bool RealPREC(OpaquePMPageFormat*& format);
// The page setup dialog over the format and margins; true when the user confirmed, the format
// then holding the choice. Without a user interface the page is fixed: false.
bool PageSetup(OpaquePMPageFormat*& format, LongRect& margins);

// Blob-file edits gathered into one replacement of the file: a file whose blob list is not
// held is read once, changed, written back whole and let go at the end; a held list is only
// changed (its holder writes it). A crash leaves the file as it was before or after.
class CXDataFile;
class BlobEditScope {
 public:
  explicit BlobEditScope(CXDataFile* file);
  ~BlobEditScope();
  BlobEditScope(const BlobEditScope&) = delete;
  BlobEditScope& operator=(const BlobEditScope&) = delete;
  // Whether the file's blob list could be read and may be changed.
  bool Ready() const { return ready_; }

 private:
  CXDataFile* file_;
  bool ready_ = false;
  bool loadedHere_ = false;
};
