// Reading and writing page-format records, and making a page format usable for a run.
#include "lists/reports/device/pageformatrec.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "app/shell/alertchore.h"
#include "foundation/bytes/bloblist.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/files/xdatafile.h"
#include "lists/reports/device/report.h"
#include "platform/memory.h"
#include "platform/printing.h"

// Turns page formats and margins into numbered blob-file entries and back. GetPREC checks what it
// reads, the margins against the sheet, and leaves the record's landscape entry in this
// process-wide flag; RealPREC consults the flag when it has to make a default format. SetPREC
// writes its entries under a BlobEditScope, which loads the blob list if it is not held and writes
// it back when the scope ends. PageSetup borrows a report device for its dialog. Formats passed by
// reference belong to the caller, and one that is replaced is released first.
bool gLandscapePreference = false;

namespace {

constexpr OSType kFormatType = MakeFourCC("MPPa");
constexpr OSType kMarginsType = MakeFourCC("MARG");
constexpr OSType kLandscapeType = MakeFourCC("Land");
constexpr size_t kLongestFormatText = 1024;
constexpr size_t kLongestPaperName = 64;

CXDataFile* BlobFile(CDataFile* file) {
  auto* blobs = dynamic_cast<CXDataFile*>(file);
  return blobs != nullptr && blobs->IsBlobFile() ? blobs : nullptr;
}

// to_chars writes the shortest digits that read back as the same double and ignores the locale; 32
// characters hold any of them. Were it to fail, nothing would follow the '=' and ReadNumber would
// refuse the empty value.
void AppendNumber(std::string& text, const char* key, double value) {
  char digits[32];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  text += key;
  text += '=';
  text.append(digits, error == std::errc() ? end : digits);
  text += '\n';
}

// The whole text must be used up: "54" reads, "54pt" does not. A refused text may already have
// changed value, so the caller drops the target.
bool ReadNumber(std::string_view text, double& value) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool IsPaperName(std::string_view name) {
  if (name.empty() || name.size() > kLongestPaperName) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

// Margins the sheet holds with room to print, else none.
bool MarginsFit(const LongRect& margins, const platform::PageFormat& sheet) {
  for (int32_t m : {margins.top, margins.left, margins.bottom, margins.right})
    if (m < 0) return false;
  // At least two units must stay printable each way. On a sheet 612 wide, 54 + 54 = 108 passes,
  // while 305 + 306 = 611 does not.
  return margins.left + margins.right < sheet.SheetWidth() - 1 &&
         margins.top + margins.bottom < sheet.SheetHeight() - 1;
}

}  // namespace

LongRect DefaultPageMargins() {
  return LongRect{kDefaultPageMargin, kDefaultPageMargin, kDefaultPageMargin, kDefaultPageMargin};
}

std::string FlattenPageFormat(const OpaquePMPageFormat& format) {
  std::string text = "paper=" + format.paperName + '\n';
  AppendNumber(text, "width", format.paperWidth);
  AppendNumber(text, "height", format.paperHeight);
  AppendNumber(text, "top", format.top);
  AppendNumber(text, "left", format.left);
  AppendNumber(text, "bottom", format.bottom);
  AppendNumber(text, "right", format.right);
  text += format.landscape ? "landscape=1\n" : "landscape=0\n";
  AppendNumber(text, "scale", format.scale);
  return text;
}

// Gives up with null at an unknown, repeated or missing key, a line without '=' or a bad value,
// and the unique_ptr then frees the half-filled format. The fields table points into that format,
// so a number lands in place as it parses. A key made compulsory here would make records already
// stored unreadable.
std::unique_ptr<OpaquePMPageFormat> UnflattenPageFormat(const char* bytes, size_t length) {
  if (bytes == nullptr || length == 0 || length > kLongestFormatText) return nullptr;
  auto format = std::make_unique<OpaquePMPageFormat>();
  struct Field {
    const char* key;
    double* number;
    bool seen;
  } fields[] = {
      {"width", &format->paperWidth, false}, {"height", &format->paperHeight, false},
      {"top", &format->top, false},          {"left", &format->left, false},
      {"bottom", &format->bottom, false},    {"right", &format->right, false},
      {"scale", &format->scale, false},
  };
  bool paperSeen = false, landscapeSeen = false;
  std::string_view text(bytes, length);
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is taken whole; otherwise the newline goes with its line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) return nullptr;
    std::string_view key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key == "paper") {
      if (paperSeen || !IsPaperName(value)) return nullptr;
      format->paperName = std::string(value);
      paperSeen = true;
    } else if (key == "landscape") {
      if (landscapeSeen || (value != "0" && value != "1")) return nullptr;
      format->landscape = value == "1";
      landscapeSeen = true;
    } else {
      Field* field = nullptr;
      for (Field& f : fields)
        if (key == f.key) field = &f;
      if (field == nullptr || field->seen || !ReadNumber(value, *field->number)) return nullptr;
      field->seen = true;
    }
  }
  if (!paperSeen || !landscapeSeen) return nullptr;
  for (const Field& f : fields)
    if (!f.seen) return nullptr;
  // All nine keys are in by now, so Validate sees stored values only and no leftover defaults.
  format->Validate();
  return format;
}

// The landscape flag and the format are read before the margins because the margins are measured
// against the sheet those two give. read owns the new format until release() hands it to the
// caller.
void GetPREC(int16_t n, CDataFile* file, OpaquePMPageFormat** format, LongRect* margins) {
  if (file == nullptr) {
    if (format) ReleasePREC(*format);
    if (margins) *margins = DefaultPageMargins();
    return;
  }
  CXDataFile* blobs = BlobFile(file);
  if (blobs == nullptr) return;
  if (format) ReleasePREC(*format);
  // Set even when the caller wants no format, so each blob file read replaces what an earlier
  // record left.
  gLandscapePreference = blobs->GetShortObject(kLandscapeType, n, 0) != 0;
  std::unique_ptr<OpaquePMPageFormat> read;
  // An old 'PREC' record without 'MPPa' reads as no format: the default is used.
  if (Handle data = blobs->GetObject(kFormatType, n))
    read = UnflattenPageFormat(*data, size_t(GetHandleSize(data)));
  if (!margins) {
    if (format) *format = read.release();
    return;
  }
  *margins = DefaultPageMargins();
  if (CResource* stored = blobs->GetResource(kMarginsType, n)) {
    // Four 16-bit values take 8 bytes; a shorter entry leaves the default margins.
    if (stored->data != nullptr && GetHandleSize(stored->data) >= 8) {
      stored->position = 0;
      LongRect m{};
      m.left = stored->ReadShort();
      m.top = stored->ReadShort();
      m.right = stored->ReadShort();
      m.bottom = stored->ReadShort();
      // Without a format the paper is the default one made for the run (RealPREC).
      platform::PageFormat sheet = platform::CurrentPrintBackend().DefaultPageFormat();
      sheet.landscape = gLandscapePreference;
      if (read) sheet = *read;
      if (MarginsFit(m, sheet)) *margins = m;
    }
  }
  if (format) *format = read.release();
}

void SetPREC(int16_t n, CDataFile* file, const OpaquePMPageFormat* format, const LongRect& margins) {
  if (format == nullptr || gNoGUI) return;
  CXDataFile* blobs = BlobFile(file);
  if (blobs == nullptr) {
    AsynchronousAlert("Invalid file", "could not open the report");
    return;
  }
  // Must be open before the first change, since it loads the list. Inside CPrintOptions::Write the
  // list is already loaded, so this scope writes nothing and leaves the file to the outer one.
  BlobEditScope edit(blobs);
  if (!edit.Ready()) return;
  const std::string text = FlattenPageFormat(*format);
  Handle data = NewHandle(Size(text.size()));
  if (data == nullptr) return;
  std::memcpy(*data, text.data(), text.size());
  blobs->PutObject(kFormatType, n, data);
  if (CResource* stored = blobs->PutNewResource(kMarginsType, n)) {
    stored->WriteShort(int16_t(margins.left));
    stored->WriteShort(int16_t(margins.top));
    stored->WriteShort(int16_t(margins.right));
    stored->WriteShort(int16_t(margins.bottom));
  }
  blobs->PutShortObject(kLandscapeType, n, format->landscape ? 1 : 0);
}

void GetPaperRectFromPREC(OpaquePMPageFormat* format, LongRect* paper) {
  if (format == nullptr || paper == nullptr) return;
  GetPageAndPaperFromTHPrint(format, nullptr, paper);
}

void GetPageRectFromPREC(OpaquePMPageFormat* format, LongRect* page) {
  if (format == nullptr || page == nullptr) return;
  GetPageAndPaperFromTHPrint(format, page, nullptr);
}

// A given format keeps its orientation whatever the preference says; only a newly made default
// follows it, and is validated again once turned.
bool RealPREC(OpaquePMPageFormat*& format) {
  // The print backend is always there (headless without a display), so a session can
  // always be made.
  if (format != nullptr) return MyPrValidate(format);
  format = NewDefaultPageFormat();
  if (gLandscapePreference) {
    format->landscape = true;
    format->Validate();
  }
  return true;
}

// IReport copies the format, so a cancelled dialog leaves the caller's pair as it was. On
// confirmation the caller gets a fresh copy, because Dispose frees the device's own.
bool PageSetup(OpaquePMPageFormat*& format, LongRect& margins) {
  // The device's own dialog, so that a fixed page (no user interface) is never set up.
  auto* device = new CReport;
  device->IReport(nullptr, format, &margins, nullptr);
  const bool confirmed = device->DoPageSetup();
  if (confirmed) {
    if (const OpaquePMPageFormat* chosen = device->PageFormat()) {
      ReleasePREC(format);
      format = new OpaquePMPageFormat(*chosen);
    }
    device->GetMarginRect(&margins);
  }
  device->Dispose();
  return confirmed;
}

// A list that is already loaded stays with its holder. Otherwise the read loads it, and
// loadedHere_ tells the destructor that writing it back is this scope's task.
BlobEditScope::BlobEditScope(CXDataFile* file) : file_(file) {
  if (file_ == nullptr) return;
  if (file_->blobList != nullptr && file_->blobList->loaded) {
    ready_ = true;
    return;
  }
  file_->GetObject(kFormatType, 0);  // reads the list, which then stays held
  ready_ = loadedHere_ = file_->blobList != nullptr && file_->blobList->loaded;
}

// The write must come before DisposeAll lets the entries go. Clearing the pointer makes the next
// scope load the list afresh.
BlobEditScope::~BlobEditScope() {
  if (!loadedHere_ || file_->blobList == nullptr) return;
  file_->WriteBlobList(file_->FileType());
  file_->blobList->DisposeAll();
  file_->blobList = nullptr;
}
