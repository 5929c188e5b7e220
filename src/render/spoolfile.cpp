// Spool files: making them, marking and indexing their pages, taking single pages out, and
// writing pages into PDF. The page format itself is the canvas's (recording) and the
// replay's (spoolreplay.cpp); SpoolRecorder adds what output devices write around it.
//
// The page table: entry 0 is the offset where the first page element starts, entry k the
// offset just after page k (after its end tag when indexed by Preparse, after the end
// tag's line when marked while writing); page k is the byte range [entry k - 1, entry k).
#include "render/spoolfile.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/document/prefs.h"
#include "database/recordset.h"
#include "foundation/core/dates.h"
#include "foundation/core/error.h"
#include "foundation/text/expatpp.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/xmlwriter.h"
#include "framework/forms/progress.h"
#include "framework/views/canvas.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "render/mailsettings.h"
#include "render/spoolreplay.h"

namespace {

constexpr int32_t kSpoolBufferSize = 8192;
constexpr size_t kReadChunk = 64 * 1024;
// A page larger than this is taken for damage: no page of a run comes near it.
constexpr int64_t kMostPageBytes = int64_t(1) << 30;
constexpr char kPageProlog[] = "<?xml version=\"1.0\"?>\n<document>\n";
constexpr char kPageEpilog[] = "</document>";
constexpr int16_t kSavingPDFMessage = 68;

bool ParseWholeNumber(const char* text, double* value) {
  if (!text || !*text) return false;
  char* end = nullptr;
  double parsed = std::strtod(text, &end);
  if (end == text || !std::isfinite(parsed) || std::fabs(parsed) > 1e6) return false;
  *value = std::trunc(parsed);
  return true;
}

}  // namespace

bool ParseRect(const char** attributes, LongRect* rect) {
  if (!attributes || !rect) return false;
  double values[4];
  bool found[4] = {};
  static const char* const kNames[4] = {"left", "top", "right", "bottom"};
  for (const char** a = attributes; a[0] && a[1]; a += 2)
    for (int i = 0; i < 4; ++i)
      if (std::strcmp(a[0], kNames[i]) == 0) found[i] = ParseWholeNumber(a[1], &values[i]);
  if (!(found[0] && found[1] && found[2] && found[3])) return false;
  rect->left = int32_t(values[0]);
  rect->top = int32_t(values[1]);
  rect->right = int32_t(values[2]);
  rect->bottom = int32_t(values[3]);
  return true;
}

// ---- Indexing ----

// Reads only what the index needs: where each page of the document starts and ends, the
// two rectangles and whether meta lines are present.
class XMLSpoolSimpleParser : public expatpp {
 public:
  explicit XMLSpoolSimpleParser(CSpoolFile* file) : file_(file) { RefuseDocumentTypes(); }

  void startElement(const char* name, const char** attributes) override {
    ++depth_;
    if (depth_ == 2 && std::strcmp(name, "page") == 0) {
      if (file_->offsets.empty()) file_->offsets.push_back(CurrentByteIndex());
    } else if (depth_ == 2 && std::strcmp(name, "paperrect") == 0) {
      ParseRect(attributes, &file_->paperRect);
    } else if (depth_ == 2 && std::strcmp(name, "pagerect") == 0) {
      ParseRect(attributes, &file_->pageRect);
    } else if (std::strcmp(name, "x_meta") == 0) {
      file_->hasMeta = 1;
    }
  }
  void endElement(const char* name) override {
    if (depth_-- == 2 && std::strcmp(name, "page") == 0 && file_->pageCount < INT32_MAX - 1) {
      if (file_->TableEntries() >= file_->tableCapacity)
        file_->tableCapacity += CSpoolFile::kTableStep;
      file_->offsets.push_back(CurrentByteIndex() + CurrentByteCount());
      ++file_->pageCount;
    }
  }

 private:
  CSpoolFile* file_;
  int32_t depth_ = 0;
};

// ---- The file ----

void CSpoolFile::ISpoolFile() {
  IDataFile();
  offsets.clear();
  tableCapacity = kTableStep;
  pageCount = 0;
  paperRect = pageRect = LongRect{};
  hasMeta = 0;
  writeError = noErr;
}

void CSpoolFile::Dispose() {
  std::vector<int64_t>().swap(offsets);
  CTextFile::Dispose();
}

OSErr CSpoolFile::WriteSome(const void* bytes, uint32_t count) {
  // The buffered text file keeps 32-bit positions: near 4 GB the spool goes on unbuffered.
  if (buffer && uint64_t(mark) + count + uint64_t(bufferSize) > UINT32_MAX) {
    if (OSErr error = UseBufferedIO(0)) return NoteWriteError(error);
  }
  return NoteWriteError(CTextFile::WriteSome(bytes, count));
}

OSErr CSpoolFile::SetMark(int64_t position, int16_t mode) {
  if (buffer) {
    // The buffer positions from the start or the mark only, and below 4 GB.
    int64_t target = mode == fsFromStart  ? position
                     : mode == fsFromMark ? int64_t(mark) + position
                                          : INT64_MAX;
    if (target > int64_t(UINT32_MAX) - bufferSize) {
      if (OSErr error = UseBufferedIO(0)) return error;
    }
  }
  return CTextFile::SetMark(position, mode);
}

OSErr CSpoolFile::NoteWriteError(OSErr error) {
  if (error != noErr && writeError == noErr) writeError = error;
  return error;
}

void CSpoolFile::MarkPage(int32_t n) {
  if (n < 0 || n > pageCount + 1) {
    ConsoleOutput("[ERROR] spool page mark %d out of order", int(n));
    return;
  }
  int64_t position = 0;
  if (GetMark(&position) != noErr) position = -1;
  while (n >= tableCapacity) tableCapacity += kTableStep;
  if (offsets.size() <= size_t(n)) offsets.resize(size_t(n) + 1, -1);
  offsets[size_t(n)] = position;
}

int64_t CSpoolFile::PageOffset(int32_t entry) const {
  return entry >= 0 && size_t(entry) < offsets.size() ? offsets[size_t(entry)] : -1;
}

bool CSpoolFile::OpenForReading() {
  if (IsOpen()) return true;
  return Open(fsRdPerm) == noErr;
}

bool CSpoolFile::Preparse() {
  offsets.clear();
  tableCapacity = kTableStep;
  pageCount = 0;
  paperRect = pageRect = LongRect{};
  hasMeta = 0;
  int64_t length = 0;
  if (!OpenForReading() || GetLength(&length) != noErr) {
    ConsoleOutput("[ERROR] spool file could not be read");
    return false;
  }
  XMLSpoolSimpleParser parser(this);
  std::vector<char> chunk(kReadChunk);
  int64_t at = 0;
  do {
    uint32_t take = uint32_t(std::min<int64_t>(int64_t(chunk.size()), length - at));
    if (take > 0 && ReadAt(at, chunk.data(), take) != noErr) {
      ConsoleOutput("[ERROR] spool file could not be read at %lld", static_cast<long long>(at));
      break;
    }
    at += take;
    if (!parser.Parse(std::string_view(chunk.data(), take), at >= length)) {
      ConsoleOutput("[ERROR] parse error: %s, line %lld of the spool file", parser.ErrorText(),
                    static_cast<long long>(parser.ErrorLine()));
      break;
    }
  } while (at < length);
  // A page whose start was seen but whose end was not is no page.
  if (pageCount == 0) offsets.clear();
  return pageCount > 0;
}

std::string CSpoolFile::GetPageXML(int32_t n) {
  std::string document = kPageProlog;
  int64_t start = PageOffset(n - 1), end = PageOffset(n);
  if (n >= 1 && n <= pageCount && start >= 0 && end > start) {
    if (end - start > kMostPageBytes) {
      ConsoleOutput("[ERROR] spool page %d is too large to show", int(n));
    } else if (int64_t length = 0;
               OpenForReading() && GetLength(&length) == noErr && end <= length) {
      size_t prefix = document.size();
      document.resize(prefix + size_t(end - start));
      // Reads of at most 1 GB at a time, as the file system hands them out.
      int64_t done = 0;
      while (done < end - start) {
        uint32_t take = uint32_t(std::min<int64_t>(end - start - done, int64_t(1) << 30));
        if (ReadAt(start + done, document.data() + prefix + done, take) != noErr) break;
        done += take;
      }
      if (done < end - start) document.resize(prefix);  // left out when the read fails
    }
  }
  document += kPageEpilog;
  return document;
}

bool CSpoolFile::ReplayPage(int32_t n, MCanvas* canvas, MHotList* hotList, std::string* meta) {
  XMLSpoolParser parser(0, canvas, hotList, meta);
  if (n != 0) return parser.Replay(GetPageXML(n));
  // Every page: the whole file, read in pieces.
  int64_t length = 0;
  if (!OpenForReading() || GetLength(&length) != noErr) return false;
  std::vector<char> chunk(kReadChunk);
  for (int64_t at = 0; at < length;) {
    uint32_t take = uint32_t(std::min<int64_t>(int64_t(chunk.size()), length - at));
    if (ReadAt(at, chunk.data(), take) != noErr) return false;
    at += take;
    if (!parser.Feed(std::string_view(chunk.data(), take), at >= length)) return false;
  }
  return true;
}

// ---- PDF ----

namespace {

// The text after the first "mailto:" up to the line's end; none without one.
bool RecipientFromMeta(const std::string& meta, std::string* address) {
  size_t mailto = meta.find("mailto:");
  if (mailto == std::string::npos) return false;
  size_t start = mailto + 7;
  size_t end = meta.find('\n', start);
  *address = meta.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return true;
}

cairo_status_t AppendToHandle(void* closure, const unsigned char* data, unsigned int length) {
  return PtrAndHand(data, static_cast<Handle>(closure), Size(length)) == noErr
             ? CAIRO_STATUS_SUCCESS
             : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

bool CSpoolFile::SaveAsPDF(const LongRect* paper, const LongRect* page, float scale,
                           CFileSpec* file, int32_t& firstPage, int32_t lastPage) {
  if (!paper || !page || !file) return false;
  lastPage = std::min(lastPage, pageCount);
  bool showsProgress = firstPage == 1 && ProgressOpen(kSavingPDFMessage, pageCount, false);
  if (showsProgress) ProgressSetStoppable(true, false);
  MCanvas canvas;
  canvas.SetTextIsUTF8(true);
  if (!canvas.BeginPDFSpool(paper, page, scale, file)) {
    if (showsProgress) ProgressClose();
    return false;
  }
  bool stopped = false;
  std::string meta;
  for (int32_t n = firstPage; n <= lastPage; ++n) {
    canvas.BeginPage();
    XMLSpoolParser replay(0, &canvas, nullptr, &meta);
    replay.Replay(GetPageXML(n));
    canvas.EndPage();
    firstPage = n + 1;
    if (meta.find("eject:") != std::string::npos) {
      // This page ends a recipient's document.
      std::string address;
      if (RecipientFromMeta(meta, &address)) {
        CMailFormVariables::SetRecipients(address);
      } else {
        CMailFormVariables::ForgetRecipients();
        ConsoleOutput("[ERROR] the document ending on page %d names no recipient; it is not sent",
                      int(n));
      }
      meta.clear();
      break;
    }
    if (showsProgress) {
      ProgressUpdateCount(n);
      if (ProgressStopped()) {
        stopped = true;
        break;
      }
    }
  }
  bool written = false;
  if (stopped)
    canvas.AbandonSpool();
  else
    written = canvas.EndSpool();
  if (showsProgress) ProgressClose();
  return written;
}

Handle CSpoolFile::PDFPage(int32_t n, LongRect rect) {
  double width = double(rect.right) - rect.left, height = double(rect.bottom) - rect.top;
  if (!(width > 0) || !(height > 0)) return nullptr;
  Handle data = NewHandle(0);
  if (!data) return nullptr;
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(AppendToHandle, data, width, height);
  cairo_t* context = cairo_create(surface);
  {
    // Thumbnails show the whole page, whatever a preview last showed.
    auto drawArea = XMLSpoolParser::drawArea, clipArea = XMLSpoolParser::clipArea;
    XMLSpoolParser::drawArea.reset();
    XMLSpoolParser::clipArea.reset();
    MCanvas canvas;
    canvas.SetTextIsUTF8(true);
    canvas.SetContext(context);
    XMLSpoolParser replay(0, &canvas);
    replay.Replay(GetPageXML(n));
    canvas.SetContext(nullptr);
    XMLSpoolParser::drawArea = drawArea;
    XMLSpoolParser::clipArea = clipArea;
  }
  cairo_show_page(context);
  cairo_destroy(context);
  cairo_surface_finish(surface);
  bool whole = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!whole) {
    DisposeHandle(data);
    return nullptr;
  }
  return data;
}

// ---- Making spool files ----

namespace {

int32_t gSpoolCounter = 0;

// Creates the file exclusively, readable by the user alone; errno's code when it cannot.
OSErr CreatePrivately(const std::string& path) {
  int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  if (fd < 0) return platform::OSErrFromErrno(errno, true);
  close(fd);
  if (OSErr error = platform::SetTypeAndCreator(path, kSpoolFileType, gSignature)) {
    unlink(path.c_str());
    return error;
  }
  return noErr;
}

}  // namespace

CSpoolFile* MakeSpoolFile(CFileSpec* given) {
  CFileSpec spec;
  OSErr error = noErr;
  bool created = false;
  if (given) {
    spec.Specify(given);
    std::string path = spec.GetNativePathString();
    error = CreatePrivately(path);
    created = error == noErr;
    if (error == dupFNErr) error = noErr;  // a file named by the caller is written over
  } else {
    error = dupFNErr;
    for (int attempt = 0; attempt < 1000 && error == dupFNErr; ++attempt) {
      char name[256];
      std::snprintf(name, sizeof name, "%s.Spool_%08x%d.xml", kAppDomain,
                    unsigned(CurrentDateTime()), int(gSpoolCounter++));
      spec.SpecifyInMagicFolder(kTempFolder, name, kSpecifyOnly);
      error = CreatePrivately(spec.GetNativePathString());
    }
    created = error == noErr;
  }
  auto* file = new CSpoolFile;
  file->ISpoolFile();
  file->Specify(&spec);
  if (error == noErr) error = file->Open(fsRdWrPerm);
  if (error == noErr && given) error = file->SetLength(0);
  if (error == noErr) error = file->UseBufferedIO(kSpoolBufferSize);
  if (error != noErr) {
    CError::CheckOSError(error);
    if (file->IsOpen()) file->Close();
    if (created) spec.ThrowOut();  // never a file that was there before
    file->Dispose();
    return nullptr;
  }
  return file;
}

// ---- Recording ----

void SpoolRecorder::Begin(const LongRect& paper, const LongRect& page) {
  writer_ = new XMLWriter(file_);
  canvas_->BeginSpool(&paper, &page, writer_);
}

void SpoolRecorder::OpenPage(std::string_view pendingMeta) {
  if (!writer_) return;
  if (file_->TableEntries() == 0) file_->MarkPage(0);
  canvas_->BeginPage();
  file_->CountPage();
  pageOpen_ = true;
  AddMeta(pendingMeta);
}

void SpoolRecorder::ClosePage(bool recordEnds) {
  if (!writer_ || !pageOpen_) return;
  if (recordEnds) AddMeta("eject:");
  canvas_->EndPage();
  file_->MarkPage(file_->PageCount());
  pageOpen_ = false;
}

void SpoolRecorder::AddMeta(std::string_view line) {
  if (!writer_ || line.empty()) return;
  writer_->Write("x_meta", std::string(line).c_str());
}

bool SpoolRecorder::End() {
  if (!writer_) return false;
  if (pageOpen_) ClosePage(false);
  canvas_->EndSpool();
  writer_ = nullptr;
  OSErr error = file_->Close();
  return error == noErr && file_->WriteError() == noErr;
}

void SpoolRecorder::WriteRect(const LongRect& rect) {
  writer_->Attribute("l", int(rect.left));
  writer_->Attribute("t", int(rect.top));
  writer_->Attribute("r", int(rect.right));
  writer_->Attribute("b", int(rect.bottom));
}

void SpoolRecorder::WriteLink(const LongRect& rect, std::string_view link, std::string_view tip,
                              std::string_view extendedTip, std::string_view clickCoach, char key) {
  if (!writer_ || link.empty()) return;
  if (!tip.empty()) writer_->Attribute("tip", std::string(tip).c_str());
  if (key) {
    char text[2] = {key, 0};
    writer_->Attribute("key", text);
  }
  if (!extendedTip.empty()) writer_->Attribute("extendedTip", std::string(extendedTip).c_str());
  if (!clickCoach.empty()) writer_->Attribute("clickCoach", std::string(clickCoach).c_str());
  WriteRect(rect);
  writer_->Write("link", std::string(link).c_str());
}

void SpoolRecorder::WriteLinkSet(const LongRect& rect, int16_t table, const CSet& records) {
  if (!writer_) return;
  WriteRect(rect);
  writer_->Attribute("fileNum", int(table));
  writer_->Write("linkset", records.Flatten().c_str());
}

void SpoolRecorder::WriteBuiltin(const LongRect& rect, std::string_view name) {
  if (!writer_ || name.empty()) return;
  WriteRect(rect);
  writer_->Write("builtin", std::string(name).c_str());
}
