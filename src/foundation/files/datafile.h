// CDataFile: a file object with access to its data fork. Opening waits a little for a file
// that another program holds; reads and writes go at a mark; whole-file reads and writes,
// lengths and pre-allocation come with it. The program's typed data files, text files and
// the document's block file derive from it.
//
// The fork is an open file: read-only ones share it with other readers, read-write ones
// hold it alone, so a file open for writing can be neither read nor written by another
// opener until it is closed. Every result is a 16-bit platform error code, 0 for success;
// an operation that needs the fork answers -38 when none is open.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/dates.h"
#include "foundation/files/file.h"
#include "platform/mactypes.h"

// Permissions of Open: fsRdPerm reads; any other value reads and writes.
enum : int8_t { fsRdPerm = 1, fsWrPerm = 2, fsRdWrPerm = 3 };
// Modes of SetMark.
enum : int16_t { fsAtMark = 0, fsFromStart = 1, fsFromLEOF = 2, fsFromMark = 3 };

class CDataFile : public CFile {
 public:
  CDataFile() = default;
  ~CDataFile() override;
  // The copy has no fork of its own: two objects closing one fork would close whatever
  // file reused its number.
  CObject* Copy() override;

  // While the file is held by another opener (or access is refused) the open is tried 7
  // times 250 ms apart, each failure logged, then answered -54. A missing file is -43.
  // A file already open here answers -49 and keeps its fork.
  OSErr Open(int8_t permission) override;
  OSErr Close() override;  // -38 when not open; the fork is forgotten in any case

  virtual void IDataFile();
  // Sets the fork's length; dskFulErr when the disk cannot hold the longer file.
  virtual OSErr SetLength(uint32_t length);
  // Reserves that many bytes from the start of the fork, all or nothing, without changing
  // its length.
  virtual OSErr Preallocate(uint32_t bytes);
  // The open fork's length, or the file's on disk when closed. A length beyond 32 bits is
  // answered -1310 by the 32-bit form, never cut. On failure the length is 0.
  virtual OSErr GetLength(uint32_t* length);
  virtual OSErr GetLength(int64_t* length);
  // A negative position from the start is a fatal failure; a mark before the start by the
  // other modes is -40. fsAtMark leaves the mark alone.
  virtual OSErr SetMark(int64_t position, int16_t mode);
  virtual OSErr GetMark(uint32_t* position);  // -1310 beyond 32 bits
  virtual OSErr GetMark(int64_t* position);
  // The whole file into the handle, made when *data is null (and disposed of again when the
  // read fails) or resized; -108 when memory fails. The mark is left at the end.
  virtual OSErr ReadAll(Handle* data);
  // The whole file as text up to its first zero byte; the text is untouched on failure.
  virtual OSErr ReadAll(std::string& text);
  // count bytes at the mark; fewer left before the end answers -39.
  virtual OSErr ReadSome(void* buffer, uint32_t count);
  // count bytes at the position, in one system call where it can, the mark left alone;
  // fewer left before the end answers -39.
  OSErr ReadAt(int64_t position, void* buffer, uint32_t count);
  // The handle's bytes from the start, then the length cut to them. A null handle is -109
  // and changes nothing.
  virtual OSErr WriteAll(Handle data);
  // The text's bytes at the current mark: no repositioning, nothing cut.
  virtual OSErr WriteAll(const std::string& text);
  virtual OSErr WriteSome(const void* bytes, uint32_t count);

  // One attempt with Open's permissions. Without lock the file is opened without taking
  // its lock: only for reading a file this process already holds through another opening.
  OSErr OpenNoWait(int8_t permission, bool lock = true);
  bool IsOpen() const { return fork != 0; }
  // Writes the fork's data through to the disk before answering.
  OSErr FlushFork();
  tDate GetModTime() const;

 protected:
  int32_t fork = 0;  // the open fork's reference; 0 when none is open

 private:
  OSErr ReadBytes(void* buffer, size_t count);
  OSErr WriteBytes(const void* bytes, size_t count);
  // The error for a change refused on the fork: wrPermErr when it is open read-only.
  OSErr WriteError(int error) const;
};
