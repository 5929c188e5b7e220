// The check of a document file's blocks (their kinds, the numbering of each table's
// blocks, the slot numbers of fixed-slot records, the free space of packed blocks, the
// free-page chain), which changes nothing. Run at every open, so that a document whose
// structure is damaged is never written back, and by the Diagnostics window with its log.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <vector>

#include "platform/mactypes.h"

class CFileSys;
class CLFile;
struct tBlockHdr;
struct tFileSchema;

// Where a check's lines go, and how it shows progress and is stopped.
class MCheckReport {
 public:
  virtual ~MCheckReport() = default;
  virtual void Line(bool error, const char* text) = 0;
  virtual bool Verbose() const { return false; }
  virtual bool Stopped() { return false; }
  virtual void Steps(int32_t) {}
  virtual void Progress(int32_t) {}
  // While on, the lines are kept back and shown together.
  virtual void Hold(bool) {}
};

// A check's lines, formatted (my_snprintf's formats) to a report, or to the log without one.
class CheckLog {
 public:
  explicit CheckLog(MCheckReport* report) : report(report) {}
  void Error(const char* format, ...);
  void Info(const char* format, ...);
  void Beep();
  bool Verbose() const { return report != nullptr && report->Verbose(); }
  bool Stopped() { return report != nullptr && report->Stopped(); }
  void Progress(int32_t step) {
    if (report) report->Progress(step);
  }
  void Steps(int32_t steps) {
    if (report) report->Steps(steps);
  }
  void Hold(bool on) {
    if (report) report->Hold(on);
  }

 private:
  void Emit(bool error, const char* format, va_list args);
  MCheckReport* report;
};

// Checks every block of the open file system's file (and that no table's sequence counter lies
// below a sequence number its records hold, so that a new record could take a used one): the number of faults found (0 for a
// sound file), or -1 when the report stopped the check.
int CheckBlocks(CFileSys* fs, MCheckReport* report);

// One packed entry of a block: its offset and size.
struct PackedEntry {
  uint32_t offset;
  uint16_t size;
};

// The same check fed block by block, so that the pass that opens a document checks its
// structure as it reads, and kept afterwards: what each block was when last checked, so
// that a later check reads only the blocks written since and reckons the rest from that.
class BlockCheck {
 public:
  BlockCheck(CFileSys* fs, MCheckReport* report);  // fs open
  ~BlockCheck();
  BlockCheck(const BlockCheck&) = delete;
  BlockCheck& operator=(const BlockCheck&) = delete;
  // One block as the engine sees it, with the error its read gave (its bytes are still those
  // read for kBlockCheckErr, and ignored for another error). Answers the faults found in
  // the block itself.
  uint32_t Take(uint32_t block, const unsigned char* bytes, OSErr readError);
  // The checks of the whole file over what every block was when taken: the faults found.
  // A block never taken is a fault.
  int Finish();
  // Takes again every block written since it was last taken (those set in written) or never
  // taken, read through the block file, then finishes.
  int Recheck(const std::vector<bool>& written);
  // The data blocks of each of the file system's tables among the blocks taken, for the open
  // that read them all; empty unless every block of the file was taken.
  std::vector<uint32_t> DataBlocksByTable() const;
  // Each record's money fields are checked too from now on (a fault each that holds no money
  // value): Diagnostics' check, which reads every value; the open's does not.
  void CheckMoney() { checksMoney = true; }

 private:
  struct Seen {
    bool taken = false;
    uint32_t faults = 0;    // of the block itself
    int16_t table = -1;     // a data block's table, else -1
    uint16_t signature = 0;
    uint16_t word = 0;      // the header's table number (or other word), as the file has it
    uint32_t number = 0;    // a data block's logical number
    uint32_t sequence = 0;  // the highest sequence number of a data block's records
  };
  CFileSys* fs;
  CheckLog out;
  uint32_t size = 0;
  std::vector<Seen> seen;
  // Told in a verbose report only.
  int dataBlocks = 0, indexBlocks = 0, blobBlocks = 0, auxBlocks = 0;
  uint32_t unused = 0;
  std::vector<PackedEntry> entries;  // Take's own
  bool checksMoney = false;
  uint32_t PackedMoneyFaults(const tFileSchema& schema, int16_t table, const unsigned char* image, uint32_t size);
  uint32_t PlainMoneyFaults(const tFileSchema& schema, int16_t table, const unsigned char* record, uint32_t length);
};

// A table's block as the checks may use it: the table object, or null when the number lies
// outside the document's tables or the block is of the other storage kind than the table.
CLFile* TableOfBlock(CFileSys* fs, const tBlockHdr& hdr);

// The entries of a packed block; the walk ends at the first entry whose mark is absent,
// whose size is below the header's or that does not lie inside the block. damaged is set
// when it ended at an entry that bore the mark but had an impossible size.
std::vector<PackedEntry> PackedEntries(const unsigned char* block, uint32_t blockSize, bool* damaged);
// The same into entries, whose memory is reused from block to block.
void PackedEntries(const unsigned char* block, uint32_t blockSize, bool* damaged, std::vector<PackedEntry>& entries);
