// Print options records: their fields, their stored form and their page format.
#include "lists/reports/device/printoptions.h"

#include <cstring>

#include "foundation/bytes/bloblist.h"
#include "foundation/core/fail.h"
#include "foundation/files/xdatafile.h"
#include "lists/reports/device/pageformatrec.h"
#include "platform/memory.h"

namespace {

// Keeps one set of print choices and moves it between the object's fields, a numbered resource
// with its page-format record, and a flat byte string. ReadFields and WriteFields hold the field
// layout that Read, Write, Flatten and Unflatten share, so their order and sizes must match. The
// object owns its page format and copies it deeply, while the layout pointer is shared. Read ends
// by making the page format usable, and Write gathers its changes into one edit of the file.
constexpr OSType kOptionsType = MakeFourCC("POpt");
constexpr uint8_t kLastMode = 17;  // tRepMode runs from 0 to 17
constexpr RGBColor kDefaultShading{0xFFFF, 0xEEEE, 0x8000};
// The bytes of a record around its message.
constexpr int32_t kFixedFieldBytes = 2 + 4 + 3 + 1 + 5 * 2;
// Flatten's trailer after the 'POpt' fields begins with this.
constexpr char kTrailerMark[4] = {'q', 's', 'p', 'o'};

// A blob over a copy of the bytes, to be read or written as a stream.
class StreamBlob {
 public:
  StreamBlob() { blob_.IResource(kOptionsType, 0, NewHandle(0)); }
  explicit StreamBlob(const uint8_t* bytes, size_t length) {
    Handle data = NewHandle(Size(length));
    if (data && length) std::memcpy(*data, bytes, length);
    blob_.IResource(kOptionsType, 0, data);
  }
  ~StreamBlob() {
    DisposeHandle(blob_.data);
    blob_.data = nullptr;
  }
  CResource& Blob() { return blob_; }

 private:
  CResource blob_;
};

}  // namespace

CPrintOptions::CPrintOptions() = default;

CPrintOptions::~CPrintOptions() { ReleasePREC(pageFormat); }

// The members start from their defaults, so the assignment finds no old page format to release.
CPrintOptions::CPrintOptions(const CPrintOptions& other) : CObject() { *this = other; }

// The old format is let go only after the new copy exists. layout is copied as a pointer, so both
// records then refer to the same one.
CPrintOptions& CPrintOptions::operator=(const CPrintOptions& other) {
  if (this == &other) return *this;
  OpaquePMPageFormat* kept = pageFormat;
  marker = other.marker;
  dialogFlags = other.dialogFlags;
  margins = other.margins;
  std::memcpy(message, other.message, sizeof message);
  destination = other.destination;
  std::memcpy(options, other.options, sizeof options);
  noPrinter = other.noPrinter;
  flags = other.flags;
  layout = other.layout;
  shadingSpacing = other.shadingSpacing;
  shadingColour = other.shadingColour;
  furtherOption = other.furtherOption;
  keepMessage = other.keepMessage;
  std::memcpy(messageAsRead, other.messageAsRead, sizeof messageAsRead);
  pageFormat = other.pageFormat ? new OpaquePMPageFormat(*other.pageFormat) : nullptr;
  ReleasePREC(kept);
  return *this;
}

void CPrintOptions::Dispose() { QS_FAIL("not dynamically allocated"); }

// Bits outside 0 to 31 read as false, since a shift that wide is undefined. With flags at 2, bit 1
// is true and bit 0 false.
bool CPrintOptions::RFlag(int16_t bit) const {
  if (bit < 0 || bit > 31) return false;
  return (flags >> bit) & 1u;
}

void CPrintOptions::WFlag(int16_t bit, bool value) {
  if (bit < 0 || bit > 31) return;
  if (value)
    flags |= 1u << bit;
  else
    flags &= ~(1u << bit);
}

// Shading, the further option, margins and page format keep what they hold.
void CPrintOptions::ResetFields() {
  destination = 1;
  options[0] = options[1] = options[2] = 1;
  message[0] = 0;
  flags = 0;
}

// Sizes are checked before anything is taken, so false leaves the fields untouched. Bytes after
// the fields are allowed, which lets Unflatten go on to its trailer from where this stops.
bool CPrintOptions::ReadFields(CResource& stored) {
  const Size size = GetHandleSize(stored.data);
  if (size < kFixedFieldBytes) return false;
  // The message's length byte follows 2 + 4 + 3 = 9 bytes of destination, flags and options. A
  // message of 5 characters needs a record of 20 + 5 = 25 bytes.
  const int32_t messageLength = reinterpret_cast<const uint8_t*>(*stored.data)[9];
  if (size < kFixedFieldBytes + messageLength) return false;
  stored.position = 0;
  const int16_t mode = stored.ReadShort();
  // Modes 0 to 17 are kept; -1 or 18 becomes 1.
  destination = mode >= 0 && mode <= kLastMode ? uint8_t(mode) : 1;
  flags = uint32_t(stored.ReadLong());
  for (uint8_t& option : options) option = uint8_t(stored.ReadByte());
  stored.ReadPString(message);
  shadingSpacing = stored.ReadShort();
  shadingColour.red = uint16_t(stored.ReadShort());
  shadingColour.green = uint16_t(stored.ReadShort());
  shadingColour.blue = uint16_t(stored.ReadShort());
  // Three zeros count as no colour and give the default shading, so black cannot be stored as one.
  if (shadingColour.red == 0 && shadingColour.green == 0 && shadingColour.blue == 0)
    shadingColour = kDefaultShading;
  furtherOption = uint8_t(stored.ReadShort());
  return true;
}

void CPrintOptions::WriteFields(CResource& stored) const {
  stored.WriteShort(destination);
  stored.WriteLong(int32_t(flags));
  for (uint8_t option : options) stored.WriteByte(char(option));
  stored.WritePString(message);
  stored.WriteShort(shadingSpacing);
  stored.WriteShort(int16_t(shadingColour.red));
  stored.WriteShort(int16_t(shadingColour.green));
  stored.WriteShort(int16_t(shadingColour.blue));
  stored.WriteShort(furtherOption);
}

// The page-format record is read even when the options were reset, as it is a separate entry.
// messageAsRead keeps the message for Write to put back, and a failing RealPREC sets noPrinter.
bool CPrintOptions::Read(CDataFile* file, int16_t n) {
  noPrinter = 0;
  auto* blobs = dynamic_cast<CXDataFile*>(file);
  CResource* stored = blobs != nullptr && blobs->IsBlobFile() ? blobs->GetResource(kOptionsType, n) : nullptr;
  if (stored == nullptr || !ReadFields(*stored)) ResetFields();
  GetPREC(n, file, &pageFormat, &margins);
  std::memcpy(messageAsRead, message, sizeof message);
  const bool usable = RealPREC(pageFormat);
  if (!usable) noPrinter = 1;
  return usable;
}

void CPrintOptions::Write(CDataFile* file, int16_t n) {
  if (file == nullptr) return;
  // A message changed for this run is not stored: the one last read replaces it, in the object as
  // well as in the file.
  if (keepMessage) std::memcpy(message, messageAsRead, sizeof message);
  auto* blobs = dynamic_cast<CXDataFile*>(file);
  if (blobs == nullptr || !blobs->IsBlobFile()) return;
  // The options and their page format reach the file in one replacement.
  BlobEditScope edit(blobs);
  if (!edit.Ready()) return;
  if (CResource* stored = blobs->PutNewResource(kOptionsType, n)) WriteFields(*stored);
  // SetPREC finds the list loaded and only changes it; the file is written when edit ends. Without
  // a page format or a user interface it changes nothing and the options are stored alone.
  SetPREC(n, file, pageFormat, margins);
}

void CPrintOptions::GetPageSize(LongRect* paper, LongRect* page) {
  if (pageFormat == nullptr) RealPREC(pageFormat);
  if (pageFormat == nullptr) {
    if (paper) *paper = LongRect{0, 0, 0, 0};
    if (page) *page = LongRect{0, 0, 0, 0};
    return;
  }
  GetPageAndPaperFromTHPrint(pageFormat, page, paper);
}

bool CPrintOptions::DoPageSetup() { return PageSetup(pageFormat, margins); }

// The 'POpt' fields, then a marked trailer: margins, dialog flags, no printer, keep message,
// the message as read and the page format's text (16-bit length, 0 for none).
std::vector<uint8_t> CPrintOptions::Flatten() const {
  StreamBlob stream;
  CResource& out = stream.Blob();
  WriteFields(out);
  out.PutData(kTrailerMark, sizeof kTrailerMark);
  // These are 32-bit values in the order top, left, bottom, right, unlike the 'MARG' entry;
  // Unflatten reads them the same way.
  for (int32_t m : {margins.top, margins.left, margins.bottom, margins.right}) out.WriteLong(m);
  out.WriteByte(char(dialogFlags));
  out.WriteByte(char(noPrinter));
  out.WriteByte(char(keepMessage));
  out.WritePString(messageAsRead);
  const std::string format = pageFormat ? FlattenPageFormat(*pageFormat) : std::string();
  out.WriteShort(int16_t(format.size()));
  out.PutData(format.data(), int32_t(format.size()));
  const auto* bytes = reinterpret_cast<const uint8_t*>(*out.data);
  return std::vector<uint8_t>(bytes, bytes + GetHandleSize(out.data));
}

// Works on a copy and assigns it at the end, so a refusal leaves this record alone. The copy also
// carries over what the bytes do not hold, such as layout.
bool CPrintOptions::Unflatten(const std::vector<uint8_t>& bytes) {
  StreamBlob stream(bytes.data(), bytes.size());
  CResource& in = stream.Blob();
  CPrintOptions read(*this);
  if (!read.ReadFields(in)) return false;
  const char* mark = in.GetData(sizeof kTrailerMark);
  if (mark == nullptr || std::memcmp(mark, kTrailerMark, sizeof kTrailerMark) != 0) return false;
  const int32_t before = in.position;
  LongRect m{};
  m.top = in.ReadLong();
  m.left = in.ReadLong();
  m.bottom = in.ReadLong();
  m.right = in.ReadLong();
  read.dialogFlags = uint8_t(in.ReadByte());
  read.noPrinter = uint8_t(in.ReadByte());
  read.keepMessage = uint8_t(in.ReadByte());
  // Four 32-bit margins and three single bytes make 16 + 3 = 19.
  if (in.position != before + 19) return false;
  in.ReadPString(read.messageAsRead);
  const int16_t length = in.ReadShort();
  if (length < 0) return false;
  const char* text = length > 0 ? in.GetData(length) : nullptr;
  if (length > 0 && text == nullptr) return false;
  ReleasePREC(read.pageFormat);
  // A format text that does not parse leaves no page format, yet the rest of the record is still
  // taken.
  if (text) read.pageFormat = UnflattenPageFormat(text, size_t(length)).release();
  read.margins = m;
  *this = read;
  return true;
}
