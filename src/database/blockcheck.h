// The check of a document file's blocks (their kinds, the numbering of each table's
// blocks, the slot numbers of fixed-slot records, the free space of packed blocks, the
// free-page chain), which changes nothing. Run at every open, so that a document whose
// structure is damaged is never written back, and by the Diagnostics window with its log.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <vector>

class CFileSys;
class CLFile;
struct tBlockHdr;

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

// Checks every block of the open file system's file: the number of faults found (0 for a
// sound file), or -1 when the report stopped the check.
int CheckBlocks(CFileSys* fs, MCheckReport* report);

// A table's block as the checks may use it: the table object, or null when the number lies
// outside the document's tables or the block is of the other storage kind than the table.
CLFile* TableOfBlock(CFileSys* fs, const tBlockHdr& hdr);

// One packed entry of a block: its offset and size.
struct PackedEntry {
  uint32_t offset;
  uint16_t size;
};
// The entries of a packed block; the walk ends at the first entry whose mark is absent,
// whose size is below the header's or that does not lie inside the block. damaged is set
// when it ended at an entry that bore the mark but had an impossible size.
std::vector<PackedEntry> PackedEntries(const unsigned char* block, uint32_t blockSize, bool* damaged);
