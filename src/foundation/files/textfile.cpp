// Text files and memory text files. One line reader serves every kind of text: it takes
// bytes from a source (a text file's buffer, an unbuffered file a byte at a time, or a
// handle), so that the rules for line ends, the byte-order mark and XML mode are written
// once. A line never takes more bytes than the caller's buffer holds and never reads past
// the file's length.
//
// Buffered writing keeps the waiting bytes together with the offset they belong at, so
// moving the mark, reading or asking for the length writes them there first.
//
// Replacing a file: the new text goes to an invisible file beside the old one, created
// exclusively with the old one's permissions; closing flushes it, renames it over the old
// file and flushes the folder.
#include "foundation/files/textfile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/core/error.h"
#include "foundation/core/fail.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/files/xdatafile.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "platform/files.h"
#include "platform/memory.h"

OSType gHTMLCreator = MakeFourCC("????");
TextFileHooks gTextFileHooks;

namespace {

constexpr uint8_t kCR = 13;
constexpr uint8_t kLF = 10;
// FixUpIfUnixFile looks at no more than this many bytes, so a first line end further on leaves the
// file's reading unchanged.
constexpr uint32_t kFixUpSample = 1000;
// Taken names skipped before a temporary file counts as impossible to make.
constexpr int kTakenNamesSkipped = 10000;
// Used twice when an enclosure's name is made: for the cut to P-string length and as the count
// handed to ShortenFileNameInMiddle, so the two must go on sharing it.
constexpr int16_t kShortenKeep = 20;
constexpr int kLongestPName = 255;
// More than the room the bounded printf asks to have left before it writes a conversion.
constexpr uint32_t kPrintfSpareRoom = 64;

constexpr OSType kTextType = MakeFourCC("TEXT");
constexpr OSType kHTMLType = MakeFourCC("HTML");
constexpr OSType kXMLType = MakeFourCC("XML ");
constexpr OSType kDeploymentType = MakeFourCC("QSxx");
constexpr OSType kXMLCreator = MakeFourCC("QSAP");
constexpr OSType kScriptCreator = MakeFourCC("R*ch");

// --- Reading lines ---

// Handed out bytes read with lfToCr set.
void LfToCr(void* bytes, uint32_t count) {
  auto* p = static_cast<uint8_t*>(bytes);
  for (uint32_t i = 0; i < count; ++i)
    if (p[i] == kLF) p[i] = kCR;
}

// Needs three bytes at hand; ReadLineFrom calls it only once the third byte of a line is stored.
// The casts matter because char may be signed, and 0xEF would then never compare equal.
bool IsByteOrderMark(const char* bytes) {
  return uint8_t(bytes[0]) == 0xEF && uint8_t(bytes[1]) == 0xBB && uint8_t(bytes[2]) == 0xBF;
}

// The bytes that stop a bulk copy of a line: its line end, and with CR lines the LF to skip.
class StopBytes {
 public:
  // -1 selects the search for both CR and LF; any other line end is a single byte that memchr can
  // find.
  explicit StopBytes(uint8_t lineEnd)
      : single_(lineEnd == kReadAnyLineEnd || lineEnd == kCR ? -1 : int(lineEnd)) {}

  // The offset of the first stop byte, or count when there is none.
  uint32_t Find(const uint8_t* bytes, uint32_t count) const {
    if (single_ >= 0) {
      const void* at = std::memchr(bytes, single_, count);
      return at != nullptr ? uint32_t(static_cast<const uint8_t*>(at) - bytes) : count;
    }
    // CR or LF, sixteen bytes at a time while neither is among them.
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(char(kCR));
    const __m128i lf = _mm_set1_epi8(char(kLF));
    // The condition keeps each load inside the count, and the load takes any alignment; the up to
    // 15 bytes left over go to the plain loop below.
    for (; i + 16 <= count; i += 16) {
      __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      int found =
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
      // Bit k of the mask stands for byte k, so the lowest set bit is the first stop byte: an LF
      // at byte 5 and a CR at byte 9 give 0x220, hence 5. The zero test comes first because
      // __builtin_ctz has no defined result for 0.
      if (found != 0) return i + uint32_t(__builtin_ctz(unsigned(found)));
    }
#endif
    while (i < count && bytes[i] != kCR && bytes[i] != kLF) ++i;
    return i;
  }

 private:
  int single_;
};

// One line from a source that has at least one byte left. A source gives AtEnd(), Next()
// (the byte, or a negative error) and Back() (the last byte read is read again); one whose
// Direct() is true also gives Span() (the bytes from the position to the end of what is at
// hand) and Advance(), through which the bytes between stop bytes are copied in bulk.
template <class Source>
int32_t ReadLineFrom(Source& source, char* out, int32_t max, uint8_t lineEnd, bool xmlMode,
                     int16_t& lineEndKind) {
  // XML mode has to see each byte, since a '<' can end a line and leading blanks are dropped, so
  // it never copies in bulk.
  const bool bulk = source.Direct() && !xmlMode;
  const StopBytes stops(lineEnd);
  int32_t count = 0;
  // The line end is stored and counted, and no NUL is added. With LF lines, "abcdefgh" and its LF
  // go as three single bytes, five in bulk and the LF through Next, which makes 9.
  while (count < max && !source.AtEnd()) {
    // Once past where a byte-order mark could be, plain bytes go in bulk; the byte that
    // stops the copy takes the rules below.
    if (bulk && count >= 3) {
      const uint8_t* bytes = nullptr;
      uint32_t available = 0;
      if (OSErr error = source.Span(&bytes, &available)) return error;
      // Capped by the room left in out, so the copy cannot run over it. At least one byte is in
      // the window, since the loop has just checked both the room and the source.
      uint32_t window = std::min(available, uint32_t(max - count));
      uint32_t plain = stops.Find(bytes, window);
      std::memcpy(out + count, bytes, plain);
      count += int32_t(plain);
      source.Advance(plain);
      // No stop byte was found, so the loop's own condition decides: out is full, the text has
      // ended, or the next pass asks Span for the following bytes.
      if (plain == window) continue;
    }
    int c = source.Next();
    if (c < 0) return c;
    if (xmlMode) {
      // Blanks are dropped only while the line is empty; those after the first stored byte are
      // text.
      if (count == 0 && (c == ' ' || c == '\t')) continue;
      // A tag after some text is left for the next call, so that it starts a line of its own: "
      // <a>x</a>" comes out as "<a>x" and then "</a>".
      if (count > 0 && c == '<') {
        source.Back();
        break;
      }
    }
    // The LF of a CR LF pair is not taken with its CR but skipped at the start of the next read:
    // "a", CR, LF, "b", CR gives "a" CR and then "b" CR. The 3 stays in lineEndKind until
    // IDataFile clears it.
    if (lineEnd == kCR && c == kLF) {
      lineEndKind = 3;
      continue;
    }
    out[count++] = char(c);
    // The mark is looked for at the start of each line, not just of the text. Its bytes are
    // already in out, so setting count back to 0 lets the line overwrite them. With max below 3 it
    // cannot be recognised.
    if (count == 3 && IsByteOrderMark(out)) {
      count = 0;
      continue;
    }
    if (lineEnd != kReadAnyLineEnd) {
      if (c == lineEnd) break;
      continue;
    }
    if (c == kLF) break;
    // A CR may be half of a CR LF pair, so the byte after it is tried and handed back unless it is
    // an LF. The LF of a pair is consumed but not stored: the caller gets only the CR, even when
    // that CR filled out.
    if (c == kCR) {
      if (!source.AtEnd()) {
        int next = source.Next();
        if (next < 0) return next;
        if (next != kLF) source.Back();
      }
      break;
    }
  }
  return count;
}

// Where the line that ends at position begins: the line end just before the position (CR LF
// counting as one with line end 0, the LF bytes that CR reading skips passed over) belongs
// to that line; the line starts after the line end before it, else at the start. byteAt
// gives the byte at an offset, or a negative error.
template <class ByteAt>
OSErr FindLineStart(uint32_t position, uint8_t lineEnd, ByteAt byteAt, uint32_t* start) {
  // Example with any line end: "ab" CR LF "cd" CR LF and position 8. The last LF and CR bring end
  // down to 6, the scan passes "d" and "c" and meets the LF at offset 3, so start becomes 4.
  uint32_t end = position;
  // At offset 0 there is no byte before, which c tells with -1; only values below -1 are passed on
  // as errors.
  auto previous = [&](int& c) -> OSErr {
    c = end > 0 ? byteAt(end - 1) : -1;
    return c < -1 ? OSErr(c) : OSErr(noErr);
  };
  int c;
  if (OSErr error = previous(c)) return error;
  // LF bytes go first, as the reader may have been left after one, then a single CR. Taking more
  // than one CR would swallow the empty lines before.
  if (lineEnd == kCR) {
    while (c == kLF) {
      --end;
      if (OSErr error = previous(c)) return error;
    }
    if (c == kCR) --end;
  } else if (lineEnd == kReadAnyLineEnd) {
    if (c == kLF) {
      --end;
      if (OSErr error = previous(c)) return error;
    }
    if (c == kCR) --end;
  } else if (c == lineEnd) {
    --end;
  }
  *start = 0;
  // at is one past the byte looked at, so it is itself the start of the line when that byte is a
  // line end, and the unsigned count stops at 0 without wrapping.
  for (uint32_t at = end; at > 0; --at) {
    int b = byteAt(at - 1);
    if (b < 0) return OSErr(b);
    bool isEnd = lineEnd == kReadAnyLineEnd ? (b == kCR || b == kLF) : b == lineEnd;
    if (isEnd) {
      *start = at;
      break;
    }
  }
  return noErr;
}

// The bytes of a text in memory.
class MemorySource {
 public:
  // Holds a bare pointer into the caller's text, so a handle must not be resized or disposed of
  // while the source is in use.
  MemorySource(const uint8_t* bytes, uint32_t length, uint32_t position, bool lfToCr)
      : bytes_(bytes), length_(length), position_(position), lfToCr_(lfToCr) {}
  bool AtEnd() const { return position_ >= length_; }
  // Makes no check of its own: ReadLineFrom asks AtEnd before each call. It never gives an error,
  // so reading a line from memory cannot fail part of the way.
  int Next() {
    uint8_t c = bytes_[position_++];
    return lfToCr_ && c == kLF ? kCR : c;
  }
  void Back() { --position_; }
  // A bulk copy would hand out LF bytes unconverted, so with lfToCr set each byte has to go
  // through Next.
  bool Direct() const { return !lfToCr_; }
  OSErr Span(const uint8_t** bytes, uint32_t* count) const {
    *bytes = bytes_ + position_;
    *count = length_ - position_;
    return noErr;
  }
  void Advance(uint32_t count) { position_ += count; }
  uint32_t Position() const { return position_; }

 private:
  const uint8_t* bytes_;
  uint32_t length_;
  uint32_t position_;
  bool lfToCr_;
};

// --- Writing ---

// The bytes of a line end for writing; answers their count.
int LineEndBytes(int8_t lineEnd, bool lfForCr, char out[2]) {
  // kLineEndCR writes a CR whatever lfForCr says, while a line end given as the character 13 turns
  // into LF when lfForCr is set. Other values are written as the character they are.
  switch (lineEnd) {
    case kNoLineEnd:
      return 0;
    case kLineEndCR:
      out[0] = char(kCR);
      return 1;
    case kLineEndCRLF:
      out[0] = char(kCR);
      out[1] = char(kLF);
      return 2;
    default:
      out[0] = lineEnd == int8_t(kCR) && lfForCr ? char(kLF) : char(lineEnd);
      return 1;
  }
}

// The length of a line's text, -1 meaning up to its NUL; false when it cannot be taken.
bool TextLength(const char* text, int32_t length, uint32_t* out) {
  // Null text with length -1 counts as an empty line. Other negative lengths are refused, and so
  // is null text with a length above 0.
  if (length == -1) {
    *out = text != nullptr ? uint32_t(std::strlen(text)) : 0;
    return true;
  }
  *out = uint32_t(length);
  return length >= 0 && (text != nullptr || length == 0);
}

// The new mark of SetMark on a logical position: from the start or from the mark only.
OSErr LogicalMark(uint32_t current, int64_t position, int16_t mode, uint32_t* target) {
  // Worked out in 64 bits so that neither the sum nor the range check can wrap. From mark 10, a
  // move of -11 gives posErr, while a negative offset from the start is a failure of the caller.
  // Target is written only on success, which lets a caller pass the mark itself; the length of the
  // text is not looked at.
  int64_t wanted;
  if (mode == fsFromStart) {
    if (position < 0) QS_FAIL("negative seek");
    wanted = position;
  } else if (mode == fsFromMark) {
    wanted = int64_t(current) + position;
    if (wanted < 0) return posErr;
  } else {
    QS_FAIL("unsupported SetMark mode for a text file");
  }
  if (wanted > int64_t(UINT32_MAX)) return fsDataTooBigErr;
  *target = uint32_t(wanted);
  return noErr;
}

// Reads errno, so it has to come straight after the call that failed, before anything else can
// change it.
OSErr LastError(bool writing = false) {
  return platform::OSErrFromErrno(errno, writing);
}

// "/x/a.txt" gives "/x", and "/a.txt" gives "/" instead of an empty string.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// --- Sources of the line reader over a text file ---

// The buffered file: bytes come from the block in the buffer, the next block loaded when
// the mark leaves it. The mark is kept locally and handed back when the reading ends.
class CTextFile::BufferedSource {
 public:
  // Adopts the block already in the buffer, so successive lines from one block need no further
  // reading. Waiting bytes must have been written and cleared by StopWriting first, or they would
  // be taken for a loaded block.
  BufferedSource(CTextFile& file, uint32_t length)
      : file_(file), length_(length), position_(file.mark), lfToCr_(file.lfToCr != 0) {
    Take();
  }
  // Runs on each way out of ReadLine, errors included, so the file's mark stands after the last
  // byte consumed.
  ~BufferedSource() { file_.mark = position_; }
  BufferedSource(const BufferedSource&) = delete;
  BufferedSource& operator=(const BufferedSource&) = delete;

  bool AtEnd() const { return position_ >= length_; }
  int Next() {
    if (OSErr error = Reach()) return error;
    uint8_t c = bytes_[position_++ - start_];
    return lfToCr_ && c == kLF ? kCR : c;
  }
  // Undoes one Next only. The byte that Next gave lies in the present block, so the step back
  // stays inside it and needs no loading.
  void Back() { --position_; }
  bool Direct() const { return !lfToCr_; }
  OSErr Span(const uint8_t** bytes, uint32_t* count) {
    if (OSErr error = Reach()) return error;
    *bytes = bytes_ + (position_ - start_);
    *count = std::min(start_ + count_, length_) - position_;
    return noErr;
  }
  void Advance(uint32_t count) { position_ += count; }

 private:
  // The block that holds the position in the buffer.
  OSErr Reach() {
    // The first comparison has to come first: for a position before the block, the unsigned
    // subtraction would wrap to a huge number.
    if (position_ >= start_ && position_ - start_ < count_) return noErr;
    // LoadBlock chooses the block by the file's mark, which is out of date while the position is
    // kept here.
    file_.mark = position_;
    if (OSErr error = file_.LoadBlock()) return error;
    Take();
    return noErr;
  }

  void Take() {
    bytes_ = file_.buffer;
    start_ = file_.bufferStart;
    count_ = file_.bufferCount;
  }

  CTextFile& file_;
  uint32_t length_;
  uint32_t position_;
  bool lfToCr_;
  const uint8_t* bytes_ = nullptr;
  uint32_t start_ = 0;
  uint32_t count_ = 0;
};

// The unbuffered file: a byte at a time through ReadSome.
class CTextFile::UnbufferedSource {
 public:
  UnbufferedSource(CTextFile& file, uint32_t length, uint32_t position)
      : file_(file), length_(length), position_(position) {}
  bool AtEnd() const { return position_ >= length_; }
  // With this false the reader never calls Span or Advance; they are there only because the
  // template must compile for this source too.
  bool Direct() const { return false; }
  OSErr Span(const uint8_t**, uint32_t*) { return paramErr; }
  void Advance(uint32_t) {}
  int Next() {
    uint8_t c;
    // ReadSome already turns LF into CR when lfToCr is set, so nothing is converted here.
    if (OSErr error = file_.ReadSome(&c, 1)) return error;
    ++position_;
    return c;
  }
  void Back() {
    // The fork's own mark has moved past the byte, so it steps back along with the local position;
    // otherwise the byte would be lost to the next read.
    file_.CDataFile::SetMark(-1, fsFromMark);
    --position_;
  }

 private:
  CTextFile& file_;
  uint32_t length_;
  uint32_t position_;
};

// --- The object ---

CTextFile::~CTextFile() {
  // After Dispose both pointers are null and nothing happens here; this serves an object destroyed
  // without it.
  delete[] buffer;
  if (replacement != nullptr) replacement->Dispose();
}

// Waiting bytes and a pending replacement from earlier use are thrown away, not written; a caller
// who wants them closes the file first.
void CTextFile::IDataFile() {
  delete[] buffer;
  buffer = nullptr;
  bufferSize = 0;
  EmptyBuffer();
  cachedLength = kUnknownLength;
  mark = 0;
  written = lfToCr = xmlMode = writeLfForCr = 0;
  lineEndKind = 0;
  openedToWrite = 0;
  DropReplacement();
  CXDataFile::IDataFile();
}

void CTextFile::Dispose() {
  // Closing comes before the buffer is freed, because it writes the waiting bytes and puts a
  // replacement that was opened to write in place. If it fails early the replacement is still
  // pending, and DropReplacement below deletes it.
  if (IsOpen()) Close();
  delete[] buffer;
  buffer = nullptr;
  bufferSize = 0;
  EmptyBuffer();
  DropReplacement();
  CXDataFile::Dispose();
}

CObject* CTextFile::Copy() {
  auto* copy = static_cast<CTextFile*>(CXDataFile::Copy());
  // Buffer and replacement keep one owner, the original; a shared block would be freed twice.
  // Bytes still waiting stay with the original, and the copy starts unbuffered.
  copy->buffer = nullptr;
  copy->bufferSize = 0;
  copy->EmptyBuffer();
  copy->openedToWrite = 0;
  copy->replacement = nullptr;
  return copy;
}

// Forgets the contents without writing them, so a caller who needs the waiting bytes on disk calls
// FlushWaiting first. The block itself stays allocated.
void CTextFile::EmptyBuffer() {
  bufferStart = 0;
  bufferCount = 0;
  bufferWriting = 0;
}

// --- Opening and closing ---

OSErr CTextFile::Open(int8_t permission) {
  if (IsOpen()) return opWrErr;
  cachedLength = kUnknownLength;
  OSErr error;
  // While a replacement is pending, fileSpec points at the new file just for the opening and is
  // then put back, so that the object goes on naming the file to be replaced.
  if (replacement != nullptr) {
    CFileSpec target;
    target.Specify(&fileSpec);
    fileSpec.Specify(replacement);
    error = CXDataFile::Open(permission);
    fileSpec.Specify(&target);
  } else {
    error = CXDataFile::Open(permission);
  }
  EmptyBuffer();
  mark = 0;
  if (error != noErr) return error;
  // Close asks this to decide whether a pending replacement takes the old file's place; opening it
  // for reading only must not bring that about.
  openedToWrite = permission != fsRdPerm;
  uint32_t length = 0;
  // Kept only for a file opened for reading, as writing would make it wrong. If the length cannot
  // be had it stays unknown, and GetLength asks the file each time.
  if (!openedToWrite && CDataFile::GetLength(&length) == noErr) cachedLength = length;
  return noErr;
}

OSErr CTextFile::Close() {
  // On failure the file stays open with the waiting bytes still in the buffer, so that the caller
  // can try again or give up through AbandonReplacement.
  if (OSErr error = FlushWaiting()) return error;
  EmptyBuffer();
  OSErr error;
  // Only a replacement that is open for writing is renamed into place. One opened for reading, or
  // not open at all, stays pending.
  if (replacement != nullptr && IsOpen() && openedToWrite) {
    error = FinishReplacement();
  } else if (replacement != nullptr) {
    // Closing refreshes the name from the open file, which is the new one.
    CFileSpec target;
    target.Specify(&fileSpec);
    error = CXDataFile::Close();
    fileSpec.Specify(&target);
  } else {
    error = CXDataFile::Close();
  }
  written = 0;
  openedToWrite = 0;
  return error;
}

OSErr CTextFile::CreateReplacing(OSType creator, OSType type) {
  // A second call starts afresh: the file made by the first is deleted before another is made.
  DropReplacement();
  std::string path = DiskPath();
  if (path.empty()) return fnfErr;
  struct stat old;
  // With nothing at the path there is nothing to keep, so the file is made under its own name and
  // no replacement is pending. lstat also counts a link whose target is gone as something there,
  // which is why stat is asked separately.
  if (lstat(path.c_str(), &old) != 0) return CreateNew(creator, type);
  struct stat target;
  bool reached = stat(path.c_str(), &target) == 0;
  if (reached && S_ISDIR(target.st_mode)) return dupFNErr;
  std::string folder = FolderOf(path);
  // Made in the same folder because rename works only within one file system. The root is
  // special-cased so that the path does not begin with two slashes.
  std::string fresh = (folder == "/" ? "" : folder) + "/.qs-text-XXXXXX";
  // mkostemp writes the name it chose over the X's in fresh and creates the file readable and
  // writable by its owner only. Those permissions stay when the old item is no regular file.
  int fd = mkostemp(fresh.data(), O_CLOEXEC);
  if (fd < 0) return LastError(true);
  if (reached && S_ISREG(target.st_mode) && fchmod(fd, target.st_mode & 07777) != 0) {
  }  // the default permissions will do
  close(fd);
  if (OSErr error = platform::SetTypeAndCreator(fresh, type, creator)) {
    platform::DeleteItem(fresh);
    return error;
  }
  replacement = new CFileSpec;
  replacement->Specify(fresh.c_str());
  fileSpec.SetGood(true);
  return noErr;
}

// The way out of a half-written replacement: the old file keeps its name and contents. Answers
// false when none is pending, and then the file is left as it is, still open if it was.
bool CTextFile::AbandonReplacement() {
  if (replacement == nullptr) return false;
  // Emptied without flushing, since the text is unwanted. The close below is the base class's
  // because CTextFile::Close would rename the new file into place.
  EmptyBuffer();
  CFileSpec target;
  target.Specify(&fileSpec);
  if (IsOpen()) CXDataFile::Close();
  fileSpec.Specify(&target);
  written = 0;
  openedToWrite = 0;
  DropReplacement();
  return true;
}

// The new file, written and open, takes the old one's place. Any failure leaves the old
// file as it was and the new one deleted.
OSErr CTextFile::FinishReplacement() {
  CFileSpec target;
  target.Specify(&fileSpec);
  std::string to = DiskPath();
  std::string from = replacement->GetNativePathString();
  // Flushed before the rename, so that the old name never comes to stand for text that has not
  // reached the disk. The close is made even when the flush fails, and the first error is the one
  // answered.
  OSErr error = FlushFork();
  OSErr closed = CXDataFile::Close();
  fileSpec.Specify(&target);
  if (error == noErr) error = closed;
  if (error == noErr && (to.empty() || from.empty())) error = fnfErr;
  if (error == noErr && rename(from.c_str(), to.c_str()) != 0) error = LastError(true);
  if (error == noErr) {
    error = FlushFolderOf(to);  // a rename lasts only once its folder is flushed
  } else if (!from.empty()) {
    platform::DeleteItem(from);
  }
  // Dropped after success and failure alike, so that a later Close or Dispose neither renames nor
  // deletes anything.
  replacement->Dispose();
  replacement = nullptr;
  return error;
}

// Deletes the new file from the disk as well as forgetting it, unlike FinishReplacement after a
// success, where that file already bears the final name.
void CTextFile::DropReplacement() {
  if (replacement == nullptr) return;
  std::string path = replacement->GetNativePathString();
  if (!path.empty()) platform::DeleteItem(path);
  replacement->Dispose();
  replacement = nullptr;
}

// --- Buffering ---

OSErr CTextFile::UseBufferedIO(int32_t size) {
  // A size of 0 or less turns buffering off. Waiting bytes are written first because the old block
  // is freed below; if that fails, the old buffer and its bytes remain in use.
  if (OSErr error = FlushWaiting()) return error;
  bool wasBuffered = buffer != nullptr;
  // The position lives in mark while there is a buffer and in the fork while there is none, so it
  // is carried from one to the other.
  uint32_t position = 0;
  if (wasBuffered) {
    position = mark;
  } else if (IsOpen()) {
    CDataFile::GetMark(&position);
  }
  delete[] buffer;
  buffer = nullptr;
  bufferSize = 0;
  EmptyBuffer();
  OSErr error = noErr;
  if (size > 0) {
    buffer = new (std::nothrow) uint8_t[size_t(size)];
    if (buffer != nullptr)
      bufferSize = size;
    else
      error = memFullErr;
  }
  mark = position;
  // Reached when buffering is turned off or the new block could not be had. In both cases the file
  // goes on unbuffered from the same position, even though the second answers memFullErr.
  if (buffer == nullptr && wasBuffered && IsOpen()) CDataFile::SetMark(position, fsFromStart);
  return error;
}

OSErr CTextFile::WriteAt(uint32_t position, const void* bytes, uint32_t count) {
  OSErr error = CDataFile::SetMark(position, fsFromStart);
  if (error == noErr) error = CDataFile::WriteSome(bytes, count);
  return error;
}

OSErr CTextFile::FlushWaiting() {
  // A block loaded for reading is not waiting to be written, so nothing happens for it.
  if (!bufferWriting || bufferCount == 0) return noErr;
  OSErr error = WriteAt(bufferStart, buffer, bufferCount);
  // The buffer stays in writing mode, and the next BufferedWrite sets a new offset. After an error
  // the count is kept, so a later flush tries the same bytes again at the same place.
  if (error == noErr) bufferCount = 0;
  return error;
}

// Called before reading: the buffer's fields then describe written bytes, which must not pass for
// a block of the file. After an error the buffer still holds them.
OSErr CTextFile::StopWriting() {
  if (!bufferWriting) return noErr;
  if (OSErr error = FlushWaiting()) return error;
  EmptyBuffer();
  return noErr;
}

OSErr CTextFile::LoadBlock() {
  // Set to 0 before anything can fail, so that a failed load leaves an empty block and not old
  // bytes under a new offset.
  bufferCount = 0;
  uint32_t length = 0;
  if (OSErr error = CTextFile::GetLength(&length)) return error;
  if (mark >= length) return eofErr;
  // Blocks begin at multiples of the buffer size, so small moves backwards mostly stay within one.
  // With size 4,096, mark 10,000 and length 10,500 the block starts at 8,192 and holds 2,308
  // bytes.
  bufferStart = mark - mark % uint32_t(bufferSize);
  uint32_t count = std::min(uint32_t(bufferSize), length - bufferStart);
  OSErr error = CDataFile::SetMark(bufferStart, fsFromStart);
  if (error == noErr) error = CDataFile::ReadSome(buffer, count);
  if (error == noErr) bufferCount = count;
  return error;
}

// Two pieces written as one: into the buffer when they fit below its size with room for
// the reserve, else straight to the file after the waiting bytes.
OSErr CTextFile::BufferedWrite(const void* first, uint32_t firstCount, const void* second,
                               uint32_t secondCount, uint32_t reserve) {
  // A block loaded for reading is dropped; its bytes are the file's own and need no writing.
  if (!bufferWriting) {
    EmptyBuffer();
    bufferWriting = 1;
  }
  uint64_t size = uint64_t(bufferSize);
  // Example for a line of 10 bytes with a 1-byte end, reserve 2, size 100 and 90 waiting: 90 + 10
  // + 2 reaches 100, so the 90 are written and the line starts an emptied buffer.
  if (bufferCount + uint64_t(firstCount) + reserve >= size) {
    if (OSErr error = FlushWaiting()) return error;
  }
  // A first piece that leaves no room for the reserve even in an empty buffer goes to the file
  // directly: with size 100 and reserve 2, 97 bytes are still buffered and 98 are not.
  if (uint64_t(firstCount) + reserve < size &&
      bufferCount + uint64_t(firstCount) + secondCount <= size) {
    // The offset is fixed by the first piece and later ones follow on without a gap, which holds
    // only because each move of the mark flushes first.
    if (bufferCount == 0) bufferStart = mark;
    if (firstCount > 0) std::memcpy(buffer + bufferCount, first, firstCount);
    if (secondCount > 0) std::memcpy(buffer + bufferCount + firstCount, second, secondCount);
    bufferCount += firstCount + secondCount;
    mark += firstCount + secondCount;
    return noErr;
  }
  // Earlier bytes have to reach the file before these, or a failure here could leave a hole in
  // front of them.
  if (OSErr error = FlushWaiting()) return error;
  if (firstCount > 0) {
    // The mark moves after each piece, so after an error it stands behind what was written.
    if (OSErr error = WriteAt(mark, first, firstCount)) return error;
    mark += firstCount;
  }
  if (secondCount > 0) {
    if (OSErr error = WriteAt(mark, second, secondCount)) return error;
    mark += secondCount;
  }
  return noErr;
}

// --- Lengths and marks ---

OSErr CTextFile::GetLength(uint32_t* length) {
  if (length == nullptr) return paramErr;
  int64_t wide = 0;
  // Goes through the 64-bit form and only then narrows. A length above 4,294,967,295 answers
  // fsDataTooBigErr with 0, never a cut-off number.
  OSErr error = CTextFile::GetLength(&wide);
  if (error == noErr && wide > int64_t(UINT32_MAX)) error = fsDataTooBigErr;
  *length = error == noErr ? uint32_t(wide) : 0;
  return error;
}

OSErr CTextFile::GetLength(int64_t* length) {
  if (length == nullptr) return paramErr;
  *length = 0;
  // Bytes still waiting may lie past the file's present end, so the length is right only once they
  // are written.
  if (OSErr error = FlushWaiting()) return error;
  if (cachedLength != kUnknownLength) {
    *length = cachedLength;
    return noErr;
  }
  return CXDataFile::GetLength(length);
}

OSErr CTextFile::SetMark(int64_t position, int16_t mode) {
  if (buffer == nullptr) return CXDataFile::SetMark(position, mode);
  uint32_t target = 0;
  if (OSErr error = LogicalMark(mark, position, mode, &target)) return error;
  // Bytes written after the move would otherwise join the waiting ones in the buffer and land
  // right behind them, not at the new mark. A block loaded for reading stays, and reading checks
  // whether the mark is still inside it.
  if (OSErr error = FlushWaiting()) return error;
  if (!IsOpen()) return fnOpnErr;
  mark = target;
  // The fork follows, so that whole-file operations of the data file start where told.
  return CDataFile::SetMark(target, fsFromStart);
}

OSErr CTextFile::GetMark(uint32_t* position) {
  if (position == nullptr) return paramErr;
  if (buffer == nullptr) return CXDataFile::GetMark(position);
  *position = mark;
  return noErr;
}

OSErr CTextFile::GetMark(int64_t* position) {
  if (position == nullptr) return paramErr;
  if (buffer == nullptr) return CXDataFile::GetMark(position);
  *position = mark;
  return noErr;
}

// --- Reading and writing ---

OSErr CTextFile::ReadSome(void* bytes, uint32_t count) {
  if (count == 0) return noErr;
  if (bytes == nullptr) return paramErr;
  OSErr error = noErr;
  uint32_t copied = count;
  if (buffer == nullptr) {
    error = CXDataFile::ReadSome(bytes, count);
  } else {
    copied = 0;
    error = StopWriting();
    auto* out = static_cast<uint8_t*>(bytes);
    while (error == noErr && copied < count) {
      // The test against bufferStart guards the subtraction after it from wrapping when the mark
      // has moved back.
      bool inBlock = bufferCount != 0 && mark >= bufferStart && mark - bufferStart < bufferCount;
      if (!inBlock && (error = LoadBlock()) != noErr) break;
      // Takes what the block still holds and goes round again for the rest: 10 bytes from mark
      // 4,090 with a 4,096-byte buffer come as 6 and then 4. If the file ends first, the bytes got
      // so far are in place and the mark stands after them.
      uint32_t take = std::min(count - copied, bufferStart + bufferCount - mark);
      std::memcpy(out + copied, buffer + (mark - bufferStart), take);
      mark += take;
      copied += take;
    }
  }
  // Only the caller's copy is converted and the buffer keeps the file's own bytes, so lfToCr can
  // be switched on while a block is loaded, as FixUpIfUnixFile does.
  if (lfToCr) LfToCr(bytes, copied);
  return error;
}

OSErr CTextFile::WriteSome(const void* bytes, uint32_t count) {
  written = 1;
  if (buffer == nullptr) return CXDataFile::WriteSome(bytes, count);
  if (count == 0) return noErr;
  if (bytes == nullptr) return paramErr;
  return BufferedWrite(bytes, count, nullptr, 0, 0);
}

OSErr CTextFile::WriteLine(const char* text, int32_t length, int8_t lineEnd) {
  uint32_t count = 0;
  if (!TextLength(text, length, &count)) return paramErr;
  char ending[2];
  uint32_t endCount = uint32_t(LineEndBytes(lineEnd, writeLfForCr != 0, ending));
  written = 1;
  // The reserve of 2 is the longest line end, so a text accepted into the buffer has its line end
  // there too, and the two are never parted between buffer and file.
  if (buffer != nullptr) return BufferedWrite(text, count, ending, endCount, 2);
  if (count > 0) {
    if (OSErr error = CDataFile::WriteSome(text, count)) return error;
  }
  return endCount > 0 ? CDataFile::WriteSome(ending, endCount) : OSErr(noErr);
}

OSErr CTextFile::WriteLineF(const char* format, ...) {
  if (format == nullptr) return paramErr;
  va_list args;
  va_start(args, format);
  // Measuring uses up a va_list, so it gets a copy and the original is kept for the writing pass.
  va_list measuring;
  va_copy(measuring, args);
  int32_t needed = my_vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  // The bounded form never writes past the block; the spare room lets it write every
  // conversion the measure counted, since it writes a number only where any number fits.
  uint32_t size = needed >= 0 ? uint32_t(needed) + 1 + kPrintfSpareRoom : 0;
  std::unique_ptr<char[]> line;
  // The upper bound keeps the size with its spare room within 32 bits. For a measure of 20 the
  // block has 20 + 1 + 64 = 85 bytes.
  if (needed >= 0 && needed < INT32_MAX - int32_t(kPrintfSpareRoom))
    line.reset(new (std::nothrow) char[size]);
  int32_t made = line ? my_vsnprintf(line.get(), size, format, args) : 0;
  va_end(args);
  if (!line) return needed < 0 ? OSErr(paramErr) : OSErr(memFullErr);
  // The end is given as the character 13, so it becomes LF when writeLfForCr is set.
  return WriteLine(line.get(), made, int8_t(kCR));
}

// Answers the number of bytes stored, line end included, 0 at the end of the text or a negative
// error. No NUL is added, so the caller must go by the count.
int32_t CTextFile::ReadLine(char* out, int32_t max, uint8_t lineEnd) {
  if (max < 1) return 0;
  if (out == nullptr) return paramErr;
  uint32_t length = 0;
  if (OSErr error = GetLength(&length)) return error;
  if (buffer != nullptr) {
    // Must come before the source is made, because its constructor takes over whatever the buffer
    // holds.
    if (OSErr error = StopWriting()) return error;
    BufferedSource source(*this, length);
    if (source.AtEnd()) return 0;
    return ReadLineFrom(source, out, max, lineEnd, xmlMode != 0, lineEndKind);
  }
  uint32_t position = 0;
  if (OSErr error = CDataFile::GetMark(&position)) return error;
  UnbufferedSource source(*this, length, position);
  if (source.AtEnd()) return 0;
  return ReadLineFrom(source, out, max, lineEnd, xmlMode != 0, lineEndKind);
}

OSErr CTextFile::ReadByteAt(uint32_t position, uint8_t* byte) {
  if (buffer != nullptr) {
    if (OSErr error = StopWriting()) return error;
    // Set directly and not through SetMark, which would seek in the file for each byte; a scan
    // backwards thus stays within the loaded block for as long as it can.
    mark = position;
  } else if (OSErr error = CDataFile::SetMark(position, fsFromStart)) {
    return error;
  }
  return ReadSome(byte, 1);
}

int32_t CTextFile::ReadLineBackwards(char* out, int32_t max, uint8_t lineEnd, uint32_t* lineStart) {
  uint32_t position = 0;
  uint32_t length = 0;
  if (OSErr error = GetMark(&position)) return error;
  if (OSErr error = GetLength(&length)) return error;
  // A mark past the end counts as the end, so that no byte beyond the text is asked for.
  position = std::min(position, length);
  uint32_t start = 0;
  auto byteAt = [this](uint32_t at) {
    uint8_t c = 0;
    OSErr error = ReadByteAt(at, &c);
    return error != noErr ? int(error) : int(c);
  };
  if (OSErr error = FindLineStart(position, lineEnd, byteAt, &start)) return error;
  if (lineStart != nullptr) *lineStart = start;
  // ReadLine leaves the mark after the line again, so a second call would give the same line. To
  // go on backwards the caller sets the mark to *lineStart first.
  if (OSErr error = SetMark(start, fsFromStart)) return error;
  return ReadLine(out, max, lineEnd);
}

// A file that was closed is opened for the reading and closed again; one that was open gets its
// mark back. The handle is the caller's, and an empty file gives an empty handle, not null. Null
// means an error.
Handle CTextFile::ReadFileIntoHandle() {
  bool opened = false;
  if (!IsOpen()) {
    if (Open(fsRdPerm) != noErr) return nullptr;
    opened = true;
  }
  uint32_t saved = 0;
  uint32_t length = 0;
  Handle data = nullptr;
  OSErr error = GetMark(&saved);
  if (error == noErr) error = GetLength(&length);
  if (error == noErr && length > uint32_t(LONG_MAX)) error = memFullErr;
  if (error == noErr && (data = NewHandle(Size(length))) == nullptr) error = memFullErr;
  if (error == noErr) error = SetMark(0, fsFromStart);
  // Read through ReadSome, so the handle's bytes have CR in place of LF when lfToCr is set.
  if (error == noErr) error = ReadSome(*data, length);
  if (error != noErr) {
    DisposeHandle(data);
    data = nullptr;
  }
  if (opened)
    Close();
  else
    SetMark(saved, fsFromStart);
  return data;
}

// The first line end in the sample decides: an LF switches the conversion on, while a CR, alone or
// in a CR LF pair, leaves things as they are. The mark ends at the start, and files under 2 bytes
// are not looked at.
void CTextFile::FixUpIfUnixFile() {
  uint32_t length = 0;
  if (GetLength(&length) != noErr || length < 2) return;
  uint8_t sample[kFixUpSample];
  uint32_t count = std::min(length, kFixUpSample);
  OSErr error = SetMark(0, fsFromStart);
  if (error == noErr) error = ReadSome(sample, count);
  SetMark(0, fsFromStart);
  if (error != noErr) return;
  for (uint32_t i = 0; i < count; ++i) {
    if (sample[i] == kCR) return;
    if (sample[i] == kLF) {
      lfToCr = 1;
      return;
    }
  }
}

// --- Memory text files ---

void CMemTextFile::IMemTextFile(Handle handle) {
  IDataFile();
  // The object takes the handle over, and Dispose disposes of it; the caller must not do so as
  // well.
  text = handle != nullptr ? handle : NewHandle(0);
  memMark = 0;
}

void CMemTextFile::Dispose() {
  DisposeHandle(text);
  text = nullptr;
  CTextFile::Dispose();
}

CObject* CMemTextFile::Copy() {
  auto* copy = static_cast<CMemTextFile*>(CTextFile::Copy());
  // The copy must not keep the original's handle, as both would dispose of it. When the bytes
  // cannot be copied the copy gets an empty text.
  copy->text = nullptr;
  if (text != nullptr && PtrToHand(*text, &copy->text, GetHandleSize(text)) != noErr)
    copy->text = nullptr;
  if (copy->text == nullptr) copy->text = NewHandle(0);
  return copy;
}

// The text is kept: closing only rewinds it, so it can be read again from the start.
OSErr CMemTextFile::Close() {
  memMark = 0;
  written = 0;
  return noErr;
}

void CMemTextFile::GetName(StringPtr out) {
  StdToP("<Text>", out);
}

std::string CMemTextFile::GetFileExtension() {
  return {};
}

OSErr CMemTextFile::SetLength(uint32_t) {
  QS_FAIL("SetLength is not supported by a memory text file");
}

OSErr CMemTextFile::GetLength(uint32_t* length) {
  if (length == nullptr) return paramErr;
  Size size = GetHandleSize(text);
  *length = size > Size(UINT32_MAX) ? 0 : uint32_t(size);
  return size > Size(UINT32_MAX) ? OSErr(fsDataTooBigErr) : OSErr(noErr);
}

OSErr CMemTextFile::GetLength(int64_t* length) {
  if (length == nullptr) return paramErr;
  *length = int64_t(GetHandleSize(text));
  return noErr;
}

OSErr CMemTextFile::SetMark(int64_t position, int16_t mode) {
  // The mark is both input and result; it changes only when the move is valid. A position past the
  // end is accepted here.
  return LogicalMark(memMark, position, mode, &memMark);
}

OSErr CMemTextFile::GetMark(uint32_t* position) {
  if (position == nullptr) return paramErr;
  *position = memMark;
  return noErr;
}

OSErr CMemTextFile::GetMark(int64_t* position) {
  if (position == nullptr) return paramErr;
  *position = memMark;
  return noErr;
}

OSErr CMemTextFile::ReadSome(void* bytes, uint32_t count) {
  if (count == 0) return noErr;
  if (bytes == nullptr) return paramErr;
  uint64_t size = uint64_t(GetHandleSize(text));
  // A mark past the end leaves 0 bytes to read; without the test the subtraction would wrap.
  uint64_t left = memMark < size ? size - memMark : 0;
  uint32_t taken = uint32_t(std::min<uint64_t>(count, left));
  if (taken > 0) std::memcpy(bytes, *text + memMark, taken);
  memMark += taken;
  if (lfToCr) LfToCr(bytes, taken);
  // What was there is delivered even with eofErr: with 10 bytes of text, the mark at 8 and 5 asked
  // for, 2 are copied and the mark goes to 10.
  return taken < count ? OSErr(eofErr) : OSErr(noErr);
}

OSErr CMemTextFile::WriteSome(const void* bytes, uint32_t count) {
  written = 1;
  if (count == 0) return noErr;
  if (bytes == nullptr || text == nullptr) return paramErr;
  uint64_t end = uint64_t(memMark) + count;
  if (end > UINT32_MAX) return memFullErr;
  // Writes over the text at the mark and grows it only as far as needed: 5 bytes at mark 8 of a
  // 10-byte text make it 13 long, at mark 2 it stays 10.
  if (end > uint64_t(GetHandleSize(text))) {
    SetHandleSize(text, Size(end));
    if (OSErr error = MemError()) return error;
  }
  // *text is read again after the resizing, because the data may have moved; a pointer taken
  // earlier would be stale.
  std::memcpy(*text + memMark, bytes, count);
  memMark = uint32_t(end);
  return noErr;
}

// The text is in memory already. As no buffer is made, the buffered paths of CTextFile are never
// chosen for it.
OSErr CMemTextFile::UseBufferedIO(int32_t) {
  return noErr;
}

int32_t CMemTextFile::ReadLine(char* out, int32_t max, uint8_t lineEnd) {
  if (max < 1 || text == nullptr) return 0;
  if (out == nullptr) return paramErr;
  uint32_t length = 0;
  if (OSErr error = GetLength(&length)) return error;
  MemorySource source(reinterpret_cast<const uint8_t*>(*text), length, memMark, lfToCr != 0);
  if (source.AtEnd()) return 0;
  int32_t count = ReadLineFrom(source, out, max, lineEnd, xmlMode != 0, lineEndKind);
  memMark = source.Position();
  return count;
}

int32_t CMemTextFile::ReadLineBackwards(char* out, int32_t max, uint8_t lineEnd,
                                        uint32_t* lineStart) {
  if (text == nullptr) return 0;
  uint32_t length = 0;
  if (OSErr error = GetLength(&length)) return error;
  const auto* bytes = reinterpret_cast<const uint8_t*>(*text);
  bool mapLF = lfToCr != 0;
  // Maps LF just as MemorySource does. Without this, a search for CR would miss line ends that
  // ReadLine goes on to see.
  auto byteAt = [bytes, mapLF](uint32_t at) {
    return mapLF && bytes[at] == kLF ? int(kCR) : int(bytes[at]);
  };
  uint32_t start = 0;
  // The answer is not looked at because byteAt gives values from 0 to 255 here, never an error.
  FindLineStart(std::min(memMark, length), lineEnd, byteAt, &start);
  if (lineStart != nullptr) *lineStart = start;
  memMark = start;
  return ReadLine(out, max, lineEnd);
}

OSErr CMemTextFile::WriteLine(const char* line, int32_t length, int8_t lineEnd) {
  uint32_t count = 0;
  if (!TextLength(line, length, &count)) return paramErr;
  if (text == nullptr) return nilHandleErr;
  char ending[2];
  uint32_t endCount = uint32_t(LineEndBytes(lineEnd, writeLfForCr != 0, ending));
  uint64_t size = uint64_t(GetHandleSize(text));
  // Appends at the end of the text wherever the mark is, unlike WriteSome, and leaves the mark at
  // the new end. "abc" with CR LF makes a 10-byte text 15 long.
  uint64_t newSize = size + count + endCount;
  if (newSize > UINT32_MAX) return memFullErr;
  SetHandleSize(text, Size(newSize));
  if (OSErr error = MemError()) return error;
  if (count > 0) std::memcpy(*text + size, line, count);
  if (endCount > 0) std::memcpy(*text + size + count, ending, endCount);
  memMark = uint32_t(newSize);
  written = 1;
  return noErr;
}

// Gives the stored bytes unconverted, whatever lfToCr says, and leaves the mark alone. The caller
// owns the copy.
Handle CMemTextFile::ReadFileIntoHandle() {
  Handle copy = nullptr;
  if (text == nullptr || PtrToHand(*text, &copy, GetHandleSize(text)) != noErr) return nullptr;
  return copy;
}

// --- Creators ---

namespace {

void SetHTMLCreator() {
  if (gHTMLCreator != MakeFourCC("????")) return;
  gHTMLCreator =
      gTextFileHooks.browserCreator ? gTextFileHooks.browserCreator() : MakeFourCC("sfri");
}

CTextFile* NewTextFile(const CFileSpec& spec) {
  auto* file = new CTextFile;
  file->IDataFile();
  file->Specify(&spec);
  return file;
}

// The save panel's file, made to replace whatever has its name.
CTextFile* AskAndCreate(const char* prompt, ConstStringPtr defaultName, const OSType* types,
                        int16_t count, OSType* chosen,
                        OSType (*creatorAndType)(OSType chosen, OSType* type)) {
  Str255 message;
  StdToP(prompt, message);
  static const unsigned char kNoName[1] = {0};
  CFileSpec spec;
  // Null here means that the panel gave no file; nothing has been created by then.
  if (!spec.AskSave(message, defaultName != nullptr ? defaultName : kNoName, types, count))
    return nullptr;
  if (chosen != nullptr) *chosen = spec.knownType;
  OSType type = kTextType;
  OSType creator = creatorAndType(spec.knownType, &type);
  CTextFile* file = NewTextFile(spec);
  // An existing file of this name keeps its text for now: it is replaced only when the new one has
  // been opened for writing and closed.
  file->CreateReplacing(creator, type);
  return file;
}

OSType PlainText(OSType, OSType* type) {
  *type = kTextType;
  return gTextCreator;
}

OSType XMLFile(OSType, OSType* type) {
  *type = kXMLType;
  return kXMLCreator;
}

// The file's type is TEXT in both cases; only the creator tells HTML from plain text.
OSType TextOrHTML(OSType chosen, OSType* type) {
  *type = kTextType;
  return chosen == kHTMLType ? gHTMLCreator : gTextCreator;
}

OSType TextOrXML(OSType chosen, OSType* type) {
  // A deployment file is written as XML, with the same type and creator.
  bool xml = chosen == kXMLType || chosen == kDeploymentType;
  *type = xml ? kXMLType : kTextType;
  return xml ? kXMLCreator : gTextCreator;
}

CTextFile* AskAndOpen(const char* prompt, const OSType* types, int16_t count,
                      bool typeByExtension) {
  Str255 message;
  StdToP(prompt, message);
  CFileSpec spec;
  if (!spec.AskOpen(message, types, count)) return nullptr;
  if (typeByExtension) spec.preferExtensionType = 1;
  CTextFile* file = NewTextFile(spec);
  if (!CError::CheckOSError(file->Open(fsRdPerm))) {
    file->Dispose();
    return nullptr;
  }
  return file;
}

// The next number of the temporary text names: from the process id times 65,536 upwards.
unsigned long NextTempNumber() {
  // Process 1234 starts at 0x4d20000, so its first number gives a name such as
  // "TempText4d20000.txt". Neighbouring process ids are 65,536 numbers apart, and the atomic
  // counter gives each thread its own number.
  static std::atomic<unsigned long> counter{static_cast<unsigned long>(getpid()) * 65536ul};
  return counter++;
}

// One row for a requested type: the name pattern, whose %lx takes an unsigned long, and the type
// the file really gets, which for several rows is plain TEXT.
struct TempTextName {
  OSType requested;
  const char* format;
  OSType madeType;
};

constexpr TempTextName kTempTextNames[] = {
    {MakeFourCC("HTML"), "Quillstack.%lx.html", kTextType},
    {MakeFourCC("plst"), "Quillstack.%lx.plist", kTextType},
    {MakeFourCC(".log"), "Trace.%lx.log", kTextType},
    {MakeFourCC("JPEG"), "Image %lx.jpeg", MakeFourCC("JPEG")},
    {MakeFourCC("PDF "), "Document %lx.pdf", MakeFourCC("PDF ")},
    {MakeFourCC("PNG "), "Image %lx.png", MakeFourCC("PNG ")},
    {MakeFourCC("QIF "), "Statement %lx.qif", kTextType},
    {MakeFourCC("XML "), "Data %lx.xml", kTextType},
    {MakeFourCC("XMLX"), "Data %lx.xmlix", kTextType},
};
constexpr TempTextName kOtherTempText = {0, "TempText%lx.txt", kTextType};

// Makes the first free name that nameFor gives (n = 0, 1, ...) in the temporary folder,
// creating it exclusively and opening it for reading and writing. Null when a name cannot
// be made or opened.
template <class NameFor>
CTextFile* CreateInTempFolder(OSType creator, OSType type, NameFor nameFor) {
  for (int n = 0; n < kTakenNamesSkipped; ++n) {
    Str255 name;
    nameFor(n, name);
    CFileSpec spec;
    spec.SpecifyInMagicFolder(kTempFolder, name, kSpecifyOnly);
    CTextFile* file = NewTextFile(spec);
    OSErr error = file->CreateNew(creator, type);
    if (error == noErr) {
      // A file that was made but cannot be opened is thrown out, and no further name is tried,
      // since the name was not what stood in the way.
      if (file->Open(fsRdWrPerm) == noErr) return file;
      file->ThrowOut();
    }
    file->Dispose();
    // Only a taken name is worth another try; after other errors the next name would be no better.
    if (error != dupFNErr) break;
  }
  return nullptr;
}

CFileSpec* WriteToTempFile(const void* bytes, uint32_t count) {
  CTextFile* file = CreateTempTextFileForEnclosure(kTextType, nullptr, kScriptCreator);
  if (file == nullptr) return nullptr;
  OSErr error = file->WriteSome(bytes, count);
  // Closed before the spec is handed out, so that the text is in the file when the caller uses it.
  // The spec is the caller's to dispose of.
  if (error == noErr) error = file->Close();
  CFileSpec* spec = nullptr;
  if (error == noErr)
    spec = file->GetFileSpec();
  else
    file->ThrowOut();
  file->Dispose();
  return spec;
}

}  // namespace

CTextFile* CreateTextFile(ConstStringPtr defaultName) {
  SetHTMLCreator();
  GotoNamedFolder(kDocumentFolder);
  return AskAndCreate("Please name the text file", defaultName, &kTextType, 1, nullptr, PlainText);
}

CTextFile* CreateXMLFile(ConstStringPtr defaultName) {
  GotoNamedFolder(kDocumentFolder);
  const OSType types[] = {kXMLType, kDeploymentType};
  return AskAndCreate("Please name the xml file", defaultName, types, 2, nullptr, XMLFile);
}

CTextFile* CreateTextOrHTMLFile(ConstStringPtr defaultName, unsigned char* isHTML) {
  SetHTMLCreator();
  bool html = isHTML != nullptr && *isHTML;
  // The caller's wish only decides which format comes first; the answer in *isHTML is the format
  // picked, and it is untouched when no file is made.
  const OSType types[] = {html ? kHTMLType : kTextType, html ? kTextType : kHTMLType};
  OSType chosen = 0;
  CTextFile* file = AskAndCreate("Please name the file and choose a format", defaultName, types, 2,
                                 &chosen, TextOrHTML);
  if (file != nullptr && isHTML != nullptr) *isHTML = chosen == kHTMLType;
  return file;
}

CTextFile* CreateTextOrXMLFile(ConstStringPtr defaultName, unsigned char* isXML,
                               uint8_t withDeployment) {
  SetHTMLCreator();
  bool xml = isXML != nullptr && *isXML;
  // The deployment type stands last so that a count of 2 leaves it out.
  const OSType types[] = {xml ? kXMLType : kTextType, xml ? kTextType : kXMLType, kDeploymentType};
  OSType chosen = 0;
  CTextFile* file = AskAndCreate("Please name the file and choose a format", defaultName, types,
                                 withDeployment == 1 ? 3 : 2, &chosen, TextOrXML);
  if (file != nullptr && isXML != nullptr) *isXML = chosen == kXMLType || chosen == kDeploymentType;
  return file;
}

CTextFile* CreateTransTextFile(ConstStringPtr defaultName, int16_t* option) {
  int16_t chosen = 0;
  int16_t* answer = option != nullptr ? option : &chosen;
  // Without the hook, or when it answers false, no file is made. Otherwise it leaves the option in
  // *answer, and 3 alone leads to XML.
  if (gTextFileHooks.transExportOptions == nullptr || !gTextFileHooks.transExportOptions(answer))
    return nullptr;
  return *answer == 3 ? CreateXMLFile(defaultName) : CreateTextFile(defaultName);
}

CTextFile* OpenTextFile(int16_t kind) {
  OSType types[2] = {kTextType, 0};
  int16_t count = 1;
  if (kind == 1 || kind == 2) {
    types[1] = kind == 1 ? MakeFourCC("CSV ") : kXMLType;
    count = 2;
  }
  return AskAndOpen("Please select a text file", types, count, false);
}

CTextFile* OpenQIFFile() {
  const OSType types[] = {kTextType,
                          MakeFourCC("qtif"),
                          MakeFourCC("QIF "),
                          MakeFourCC("OFX "),
                          MakeFourCC("QBO "),
                          MakeFourCC("QFX "),
                          kXMLType};
  return AskAndOpen("Please select a QIF, QBO or OFX file", types, int16_t(std::size(types)), true);
}

CTextFile* CreateTempTextFile(OSType type) {
  // Stays in force when no row matches, so an unknown type still gets a text file.
  const TempTextName* naming = &kOtherTempText;
  for (const TempTextName& row : kTempTextNames)
    if (row.requested == type) naming = &row;
  if (type == kHTMLType) SetHTMLCreator();
  OSType creator = type == kHTMLType ? gHTMLCreator : gTextCreator;
  CTextFile* file = CreateInTempFolder(creator, naming->madeType, [naming](int, StringPtr name) {
    // The longest name, "Quillstack." with 16 hexadecimal digits and ".plist", takes 33 characters
    // and its NUL. The lambda ignores n because NextTempNumber gives a new number for each try.
    char text[64];
    my_snprintf(text, sizeof text, naming->format, NextTempNumber());
    StdToP(text, name);
  });
  if (file == nullptr) ConsoleOutput("[ERROR] failed to create a temp file");
  return file;
}

CTextFile* CreateTempTextFileForEnclosure(OSType type, ConstStringPtr title, OSType creator) {
  bool html = type == kHTMLType;
  if (html) SetHTMLCreator();
  if (creator == 0) creator = html ? gHTMLCreator : gTextCreator;
  static const unsigned char kNoTitle[1] = {0};
  ConstStringPtr named = title != nullptr ? title : kNoTitle;
  // Numbers count up from 0 here: "TempText0.txt", "TempText1.txt". An HTML file titled "Report"
  // becomes "Report.html", and when that is taken "Report-1.html".
  return CreateInTempFolder(creator, kTextType, [html, named](int n, StringPtr name) {
    char text[kLongestPName + 64];
    if (!html)
      my_snprintf(text, sizeof text, "TempText%lx.txt", static_cast<unsigned long>(n));
    else if (n == 0)
      my_snprintf(text, sizeof text, "%#s%s", named, ".html");
    else
      my_snprintf(text, sizeof text, "%#s-%d%s", named, n, ".html");
    std::string made = text;
    // Too long for a P-string: the middle goes first, so that the name's start and its
    // extension survive the shortening below.
    constexpr size_t kTail = kLongestPName - kShortenKeep + 1;
    // Keeps the first 19 and the last 236 characters, 255 together, so ".html" is never cut off; a
    // P-string's length byte can count no further.
    if (made.size() > size_t(kLongestPName))
      made = made.substr(0, kShortenKeep - 1) + made.substr(made.size() - kTail);
    StdToP(made, name);
    ShortenFileNameInMiddle(name, kShortenKeep);
    CleanName(name);
  });
}

CTextFile* CreateTextFileForWriting(const char* path) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  CFileSpec spec;
  spec.Specify(path);
  CTextFile* file = NewTextFile(spec);
  // Until the caller closes the file, an existing one at the path keeps its text. If opening
  // fails, Dispose deletes the new file and the old one remains.
  if (file->CreateReplacing(kScriptCreator, kTextType) == noErr && file->Open(fsRdWrPerm) == noErr)
    return file;
  file->Dispose();
  return nullptr;
}

// Makes an empty file for the caller to fill and answers its path, or an empty string on failure.
// A kind not listed gives a plain text file.
std::string CreateTempFile(const std::string& kind) {
  OSType type = kTextType;
  if (kind == "html" || kind == "html-nocss")
    type = kHTMLType;
  else if (kind == "pdf")
    type = MakeFourCC("PDF ");
  else if (kind == "png")
    type = MakeFourCC("PNG ");
  else if (kind == "xml" || kind == "xml-noremote")
    type = kXMLType;
  CTextFile* file = CreateTempTextFile(type);
  if (file == nullptr) return {};
  CFileSpec* spec = file->GetFileSpec();
  std::string path = spec != nullptr ? spec->GetNativePathString() : std::string();
  file->Close();
  file->Dispose();
  if (spec != nullptr) spec->Dispose();
  return path;
}

CFileSpec* WriteStringToTempFile(const std::string& text) {
  // The count below is 32 bits wide, and a longer text would be cut short without notice.
  if (text.size() > UINT32_MAX) return nullptr;
  return WriteToTempFile(text.data(), uint32_t(text.size()));
}

CFileSpec* WriteDataToTempFile(const void* bytes, int32_t count) {
  // Null bytes are accepted only with a count of 0.
  if (count < 0 || (bytes == nullptr && count > 0)) return nullptr;
  return WriteToTempFile(bytes, uint32_t(count));
}
