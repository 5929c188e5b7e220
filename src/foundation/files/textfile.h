// CTextFile, the file through which the program reads and writes text (imports, bank
// statements, exports, reports as text or HTML, trace logs, enclosures): a data file with an
// optional buffer, line reading that copes with CR, LF and CR LF line ends, a UTF-8
// byte-order mark and XML-like input, reading backwards by lines, and line writing with a
// choice of line ends. CMemTextFile gives the same interface over a text held in a handle.
// Beside them the creators that ask the user for a file or make a temporary one.
//
// A file created to take the place of an existing one is written as a new file beside it
// and renamed over it when it is closed, so that the old file stays whole until the new one
// is complete. Every result is a 16-bit platform error code, 0 for success; nothing here
// throws.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/files/xdatafile.h"
#include "platform/mactypes.h"

class CFileSpec;

// The creator code of the HTML files the program makes; '????' until a creator first needs
// it, when it becomes the user's web browser's.
extern OSType gHTMLCreator;

// What the layers above fill in.
struct TextFileHooks {
  // The creator code of the user's web browser; without it 'sfri'.
  OSType (*browserCreator)() = nullptr;
  // Runs the transaction export options form modally and sets the option chosen; false when
  // the user cancelled. Without it no transaction export file can be made.
  bool (*transExportOptions)(int16_t* option) = nullptr;
};
extern TextFileHooks gTextFileHooks;

// Line ends for writing: none, CR, CR LF; any other value is written as that byte.
enum : int8_t { kNoLineEnd = -3, kLineEndCR = -2, kLineEndCRLF = -1 };
// Line ends for reading: CR, LF, or 0 for any of CR, LF and CR LF.
enum : uint8_t { kReadAnyLineEnd = 0, kReadLF = 10, kReadCR = 13 };

class CTextFile : public CXDataFile {
 public:
  ~CTextFile() override;
  // Closes an open file first, so that waiting bytes are written and a new file takes its
  // place; a replacement never opened for writing is dropped and the old file kept.
  void Dispose() override;
  CObject* Copy() override;  // the copy is unbuffered and replaces nothing
  void IDataFile() override;
  // The length is read once and kept while the file is open read-only.
  OSErr Open(int8_t permission) override;
  // Writes the waiting bytes first; when that fails the error is answered and the file stays
  // open. A file made to replace another then takes its place.
  OSErr Close() override;
  // Waiting bytes are written first, so that the length counts them.
  OSErr GetLength(uint32_t* length) override;
  OSErr GetLength(int64_t* length) override;
  // Buffered: the logical mark, from the start or from the mark only (any other mode is a
  // fatal failure); waiting bytes are written first.
  OSErr SetMark(int64_t position, int16_t mode) override;
  OSErr GetMark(uint32_t* position) override;
  OSErr GetMark(int64_t* position) override;
  // Reading past the length answers -39 with the bytes there were. With lfToCr every LF
  // handed out is a CR.
  OSErr ReadSome(void* buffer, uint32_t count) override;
  OSErr WriteSome(const void* bytes, uint32_t count) override;

  // 0 makes the file unbuffered; any other size gives a new buffer of that size. The
  // position carries over. A failure to write the waiting bytes is answered and changes
  // nothing.
  virtual OSErr UseBufferedIO(int32_t size);
  // Reads a line of at most max bytes, its line end included (an LF after a CR read with
  // line end 0 is consumed but not stored). Answers the bytes stored, 0 at the end of the
  // file, or a negative error.
  virtual int32_t ReadLine(char* buffer, int32_t max, uint8_t lineEnd);
  // Reads the line that ends at the position (a line end just before the position is the
  // line's own), setting lineStart to where the line begins; setting the position to
  // lineStart before each further call reads the lines from the end towards the start.
  virtual int32_t ReadLineBackwards(char* buffer, int32_t max, uint8_t lineEnd,
                                    uint32_t* lineStart);
  // A length of -1 takes the NUL-terminated length. Answers 0 or the first write error.
  virtual OSErr WriteLine(const char* text, int32_t length, int8_t lineEnd);
  // The program's printf into a block of the needed size, written with a CR line end.
  virtual OSErr WriteLineF(const char* format, ...);
  // The whole file as a new handle, read as ReadSome reads; a closed file is opened for
  // reading and closed again, an open one keeps its position. Null when unreadable.
  virtual Handle ReadFileIntoHandle();
  // Sets lfToCr when the first line end among the first 1,000 bytes is an LF.
  void FixUpIfUnixFile();

  // Creates the file empty and closed with that type and creator. An existing file is left
  // as it is until the new one is written and closed (see Close).
  OSErr CreateReplacing(OSType creator, OSType type);
  // Gives up a replacement made by CreateReplacing: the bytes written and waiting are
  // dropped, the new file deleted and the old one left as it was. False when the file
  // replaces nothing.
  bool AbandonReplacement();

  uint8_t written = 0;       // something was written since the last close
  uint8_t lfToCr = 0;        // every LF read is handed out as CR
  uint8_t xmlMode = 0;       // lines skip leading tabs and blanks and end before "<"
  uint8_t writeLfForCr = 0;  // a CR line end given to WriteLine is written as LF
  int16_t lineEndKind = 0;   // 3 once CR LF pairs were met reading CR lines

 protected:
  uint8_t* buffer = nullptr;  // owned; null when unbuffered
  int32_t bufferSize = 0;
  uint32_t bufferStart = 0;  // file offset of the block read, or of the first waiting byte
  uint32_t bufferCount = 0;  // valid bytes read, or bytes waiting to be written
  uint32_t cachedLength = kUnknownLength;
  uint32_t mark = 0;  // the logical position while buffered

  static constexpr uint32_t kUnknownLength = 0xFFFFFFFF;

 private:
  class BufferedSource;
  class UnbufferedSource;

  void EmptyBuffer();
  OSErr FlushWaiting();
  OSErr StopWriting();  // waiting bytes written, the buffer ready to read
  OSErr LoadBlock();    // the block that holds mark
  OSErr WriteAt(uint32_t position, const void* bytes, uint32_t count);
  OSErr BufferedWrite(const void* first, uint32_t firstCount, const void* second,
                      uint32_t secondCount, uint32_t reserve);
  OSErr ReadByteAt(uint32_t position, uint8_t* byte);
  OSErr FinishReplacement();
  void DropReplacement();

  uint8_t bufferWriting = 0;  // bufferCount counts waiting bytes
  uint8_t openedToWrite = 0;
  CFileSpec* replacement = nullptr;  // owned: the new file that takes this one's place
};

class CMemTextFile : public CTextFile {
 public:
  // Takes the handle over (null: an empty text); the position is 0.
  void IMemTextFile(Handle text);
  void Dispose() override;               // the handle, then as a text file
  CObject* Copy() override;              // the copy has its own text
  OSErr Close() override;                // the position returns to 0
  void GetName(StringPtr out) override;  // "<Text>"
  std::string GetFileExtension() override;
  OSErr SetLength(uint32_t length) override;  // a fatal failure
  OSErr GetLength(uint32_t* length) override;
  OSErr GetLength(int64_t* length) override;
  OSErr SetMark(int64_t position, int16_t mode) override;  // from the start or the mark only
  OSErr GetMark(uint32_t* position) override;
  OSErr GetMark(int64_t* position) override;
  OSErr ReadSome(void* buffer, uint32_t count) override;
  OSErr WriteSome(const void* bytes, uint32_t count) override;
  OSErr UseBufferedIO(int32_t size) override;  // does nothing
  int32_t ReadLine(char* buffer, int32_t max, uint8_t lineEnd) override;
  int32_t ReadLineBackwards(char* buffer, int32_t max, uint8_t lineEnd,
                            uint32_t* lineStart) override;
  // Appends the line at the end of the text and moves the position there.
  OSErr WriteLine(const char* text, int32_t length, int8_t lineEnd) override;
  Handle ReadFileIntoHandle() override;  // a copy of the text

  uint32_t memMark = 0;
  Handle text = nullptr;  // owned
};

// The creators. Each answers a new file owned by the caller, or null.
// Save panels; the file is made (see CreateReplacing) and left closed. A failed creation
// shows when the caller opens the file.
CTextFile* CreateTextFile(ConstStringPtr defaultName);
CTextFile* CreateXMLFile(ConstStringPtr defaultName);
// The type the flag names is offered first; the flag becomes whether HTML (XML) was chosen.
CTextFile* CreateTextOrHTMLFile(ConstStringPtr defaultName, unsigned char* isHTML);
CTextFile* CreateTextOrXMLFile(ConstStringPtr defaultName, unsigned char* isXML,
                               uint8_t withDeployment);
// The export options first; option 3 makes an XML file, any other a text file.
CTextFile* CreateTransTextFile(ConstStringPtr defaultName, int16_t* option);
// Open panels; the file is opened for reading, an open error shown.
// Kind 0 offers text files, 1 also CSV files, 2 also XML files.
CTextFile* OpenTextFile(int16_t kind);
// The file's type is its extension's.
CTextFile* OpenQIFFile();
// A new file in the temporary folder, named after the type, open for reading and writing.
CTextFile* CreateTempTextFile(OSType type);
// As CreateTempTextFile, named after the title for HTML; creator 0 takes the default.
CTextFile* CreateTempTextFileForEnclosure(OSType type, ConstStringPtr title, OSType creator);
// The path's file made anew (see CreateReplacing), open for reading and writing.
CTextFile* CreateTextFileForWriting(const char* path);
// The native path of a new, empty, closed temporary file of the kind ("html", "pdf",
// "png", "xml", ...); empty when none could be made.
std::string CreateTempFile(const std::string& kind);
// The bytes in a new temporary text file, closed; a new specification of it owned by the
// caller, or null when the file could not be made or written.
CFileSpec* WriteStringToTempFile(const std::string& text);
CFileSpec* WriteDataToTempFile(const void* bytes, int32_t count);
