// Spool files: a recorded print run as one XML document of pages, in the page format the
// canvas writes while it records (document, paperrect, pagerect, then one page element per
// page, each a list of drawing elements). CSpoolFile knows where every page lies in the
// file, so single pages can be taken out and replayed: onto a pane's canvas, into one PDF
// file page by page, or into PDF data. SpoolRecorder writes what an output device writes
// around each recorded page: the page marks, the meta lines that split a run into one
// document per e-mail recipient, and the hot links of forms and reports.
//
// A spool file is made private (mode 0600: it holds the company's figures) in the private
// temporary folder. One read back from disk is untrusted: its page table comes only from
// Preparse, and offsets are 64-bit so that pages past 4 GB are found where they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/core/geometry.h"
#include "foundation/files/textfile.h"
#include "platform/mactypes.h"

class CFileSpec;
class CSet;
class MCanvas;
class MHotList;
class XMLWriter;

inline constexpr OSType kSpoolFileType = MakeFourCC("PRVW");

class CSpoolFile : public CTextFile {
 public:
  // The page table starts with room for this many entries and grows by as many.
  static constexpr int32_t kTableStep = 100;

  void ISpoolFile();
  void Dispose() override;

  // Past 4 GB the file is written and positioned unbuffered, with 64-bit marks.
  OSErr WriteSome(const void* bytes, uint32_t count) override;
  OSErr SetMark(int64_t position, int16_t mode) override;

  // Stores the current position as entry n: writers mark entry 0 before the first page and
  // entry k after closing page k.
  void MarkPage(int32_t n);
  // One more page recorded.
  void CountPage() { ++pageCount; }

  // Rebuilds the page table, the paper and page rectangles and the meta flag by reading
  // the whole file. A parse error is logged; the pages indexed before it stay usable.
  // False when the file could not be read or held no whole page.
  bool Preparse();

  int32_t PageCount() const { return pageCount; }
  // The first write that failed since the file was made; 0 when none.
  OSErr WriteError() const { return writeError; }
  // Entries of the table in use (pages + 1 once a page is indexed) and its capacity.
  int32_t TableEntries() const { return int32_t(offsets.size()); }
  int32_t TableCapacity() const { return tableCapacity; }
  int64_t PageOffset(int32_t entry) const;

  // Page n (from 1) as a document of its own: the prolog, a document element and the page's
  // bytes; a page outside 1 to the page count (or unreadable) gives a document with none.
  std::string GetPageXML(int32_t n);
  // Replays page n (0: every page) onto the canvas through the replay chain; links go to
  // the hot list and meta lines to the text when given. False when the page did not parse
  // whole (what came before the fault is drawn).
  bool ReplayPage(int32_t n, MCanvas* canvas, MHotList* hotList = nullptr,
                  std::string* meta = nullptr);

  // Writes pages from firstPage to lastPage into one PDF file of the paper's size. A page
  // that ends a recipient's document (its meta lines hold "eject:") ends the call: the
  // recipient (after "mailto:") replaces CMailFormVariables::recipientHandle. firstPage comes back as
  // the page after the last written; a caller sending one PDF per recipient calls again
  // until it passes the page count. With firstPage 1 the progress window shows and can stop
  // the run; a stopped run leaves the file as it was. True when the file was written.
  bool SaveAsPDF(const LongRect* paper, const LongRect* page, float scale, CFileSpec* file,
                 int32_t& firstPage, int32_t lastPage);
  // Page n as the data of a one-page PDF the size of the rectangle, in a new handle; none
  // for an empty rectangle.
  Handle PDFPage(int32_t n, LongRect pageRect);

  int32_t pageCount = 0;
  LongRect paperRect{};  // read from paperrect by Preparse
  LongRect pageRect{};   // read from pagerect by Preparse
  uint8_t hasMeta = 0;   // Preparse met an x_meta element

 private:
  friend class XMLSpoolSimpleParser;
  bool OpenForReading();
  OSErr NoteWriteError(OSErr error);

  std::vector<int64_t> offsets;  // entry 0 the first page's start, entry k the end of page k
  int32_t tableCapacity = kTableStep;
  OSErr writeError = 0;
};

// A new spool file open for reading and writing with an 8 KB buffer. Without a
// specification it is made in the private temporary folder as
// "<application id>.Spool_<date in 8 hex digits><counter>.xml", exclusively and mode 0600,
// the next counter tried while a name is taken; with one, that file is used. None (the error
// reported) when it cannot be made or opened.
CSpoolFile* MakeSpoolFile(CFileSpec* spec);

// Reads left, top, right and bottom from an attribute array (name, value, ..., null),
// truncated to integers; false when one is missing or not a number of points.
bool ParseRect(const char** attributes, LongRect* rect);

// Records a run into a spool file through a canvas, as the previewer, XML spooler and
// thumbnailer do: Begin, then OpenPage and ClosePage around each page's drawing, then End.
// The canvas owns the XML writer from Begin to End; Writer() lends it for the elements
// that forms and reports add to a page (links, record sets, built-in images).
class SpoolRecorder {
 public:
  SpoolRecorder(CSpoolFile* file, MCanvas* canvas) : file_(file), canvas_(canvas) {}

  // Opens the document with the paper and page rectangles.
  void Begin(const LongRect& paper, const LongRect& page);
  // Marks entry 0 before the first page, opens the page on the canvas, counts it, and
  // writes the pending meta line (a form's "mailto:" line) when there is one.
  void OpenPage(std::string_view pendingMeta = {});
  // Writes "eject:" when the record's last page ends here, closes the page and marks its end.
  void ClosePage(bool recordEnds = false);
  // An x_meta element; an empty line writes nothing.
  void AddMeta(std::string_view line);
  // Closes the document and the file; true when every byte reached the disk.
  bool End();

  // A link of the page over the rectangle (already relative to the canvas origin), with
  // the tip texts and key of a form item (empty and 0 for none).
  void WriteLink(const LongRect& rect, std::string_view link, std::string_view tip = {},
                 std::string_view extendedTip = {}, std::string_view clickCoach = {}, char key = 0);
  // Records of a table behind the rectangle, as the set's own text form.
  void WriteLinkSet(const LongRect& rect, int16_t table, const CSet& records);
  // A built-in image of the application by name.
  void WriteBuiltin(const LongRect& rect, std::string_view name);

  XMLWriter* Writer() const { return writer_; }
  bool PageOpen() const { return pageOpen_; }

 private:
  void WriteRect(const LongRect& rect);

  CSpoolFile* file_;
  MCanvas* canvas_;
  XMLWriter* writer_ = nullptr;  // the canvas's
  bool pageOpen_ = false;
};
