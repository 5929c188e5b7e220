// Page replay: a spool page turned back into the canvas calls that recorded it. The chain
// of readers (XMLSpoolParser for the document, a reader for its pages, one for the page
// being drawn) replays the elements, gathers the page's clickable areas into a hot list,
// marks search matches and a highlighted area, and collects the meta lines that split a
// run into one document per recipient.
//
// A spool page may come from a file on disk: every number is checked before it reaches
// the canvas, texts and names are cut to what they may hold, layers nest at most 16 deep,
// and a document type declaration stops the parse. A damaged element draws nothing; the
// fault is logged once a page.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "foundation/core/geometry.h"
#include "platform/cursor.h"  // RGBColor
#include "platform/mactypes.h"

class CSet;
class MCanvas;
class PNGImage;

// One clickable area of a page: a link, or the records of a table.
class CHotRect {
 public:
  CHotRect() = default;
  ~CHotRect();
  CHotRect(const CHotRect&) = delete;
  CHotRect& operator=(const CHotRect&) = delete;

  LongRect rect{};
  int32_t pageNumber = 0;
  int16_t tableNumber = -1;                  // -1 for a link
  std::string link;                          // at most 255 bytes
  CSet* recordSet = nullptr;                 // owned
  std::string tip, extendedTip, clickCoach;  // at most 255 bytes each
  char key = 0;                              // pressing it follows the link; 0 for none
};

// The hot areas of the page a preview shows.
class MHotList {
 public:
  // A link area; none, and nothing added, when the link is empty. The P-string form takes
  // a null link as empty.
  CHotRect* PutMetaData(int32_t page, const LongRect* rect, ConstStringPtr link);
  CHotRect* PutMetaData(int32_t page, const LongRect* rect, std::string_view link);
  // A record-set area; the set becomes the area's.
  CHotRect* PutMetaData(int32_t page, const LongRect* rect, int16_t table, CSet* set);

  size_t Count() const { return areas_.size(); }
  CHotRect* At(size_t index) const { return areas_.at(index).get(); }
  void Clear() { areas_.clear(); }

 private:
  std::vector<std::unique_ptr<CHotRect>> areas_;
};

// The preview's search, as the replay asks it: whether a match lies within a text of a
// page, and where the current match was drawn.
class SpoolSearchContext {
 public:
  virtual ~SpoolSearchContext() = default;
  // A match on the page starting at or after start and ending by start + length (byte
  // positions in the page's document); current is set when it is the current match.
  virtual bool RangeContainsMatch(int32_t page, int32_t start, int32_t length,
                                  uint8_t* current) = 0;
  virtual void SetCurrentMatchRect(const LongRect& rect) = 0;
};

// Images decoded by a replay, kept by whoever replays the same pages again (a preview):
// by page, PDF page and the byte position of the image's end tag.
class SpoolImageCache {
 public:
  static constexpr size_t kMostImages = 64;  // more and the cache starts again

  PNGImage* Lookup(int32_t page, int32_t pdfPage, int64_t position) const;
  void Store(int32_t page, int32_t pdfPage, int64_t position, PNGImage* image);  // takes it
  void Clear() { images_.clear(); }
  size_t Count() const { return images_.size(); }

 private:
  std::map<std::tuple<int32_t, int32_t, int64_t>, std::unique_ptr<PNGImage>> images_;
};

// Replays a spool document (normally one page of GetPageXML) onto a canvas.
class XMLSpoolParser {
 public:
  // wantedPage 0 replays every page. The canvas may be none: links are still collected.
  XMLSpoolParser(int32_t wantedPage, MCanvas* canvas, MHotList* hotList = nullptr,
                 std::string* meta = nullptr);
  ~XMLSpoolParser();
  XMLSpoolParser(const XMLSpoolParser&) = delete;
  XMLSpoolParser& operator=(const XMLSpoolParser&) = delete;

  // False when the document did not parse whole (logged); what came before the fault is
  // replayed, open layers are closed and the decimal separator is restored.
  bool Replay(std::string_view document);
  // The same in pieces, the last one marked.
  bool Feed(std::string_view piece, bool last);

  SpoolImageCache* images = nullptr;  // optional, not owned

  // Shared by every replay, set by the preview before it replays a page. Texts, images and
  // pictures lying wholly outside either area are skipped.
  static std::optional<LongRect> drawArea;
  static std::optional<LongRect> clipArea;
  static std::optional<LongRect> highlightArea;
  static int16_t highlightIntensity;  // 0: no highlight
  static RGBColor highlightColour;    // dark blue at start
  static SpoolSearchContext* currentSearchContext;

 private:
  class Reader;
  std::unique_ptr<Reader> reader_;  // made by the first piece
  int32_t wantedPage_;
  MCanvas* canvas_;
  MHotList* hotList_;
  std::string* meta_;
  bool failed_ = false;
};

// Fills the preview pages' spool renderer: a page pane replays the page its spool holds.
void InstallSpoolReplayHooks();
