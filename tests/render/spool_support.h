// Shared by the spool tests: runs recorded into real spool files through a recording
// canvas, pages replayed onto a fresh recording canvas (whose page then reads as the
// elements the replay drew), and PDF files read back with poppler.
#pragma once

#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <poppler.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "foundation/files/filespec.h"
#include "framework/views/canvas.h"
#include "render/spoolfile.h"
#include "render/spoolreplay.h"
#include "support/tempfolder.h"

namespace spool_test {

inline const LongRect kPaper{-18, -18, 774, 594};
inline const LongRect kPage{0, 0, 756, 576};

using PageDrawer = std::function<void(MCanvas& canvas, SpoolRecorder& recorder, int page)>;

// A run of `pages` pages recorded into a new spool file, closed; meta(page) gives a page's
// pending meta line and ends(page) whether its record ends there.
struct RecordedRun {
  CSpoolFile* file = nullptr;
  std::string path;
  ~RecordedRun() {
    if (!file) return;
    if (file->IsOpen()) file->Close();
    std::remove(path.c_str());
    file->Dispose();
  }
  std::string Text() const { return qs_test::ReadWholeFile(path); }
};

inline void Record(RecordedRun& run, int pages, const PageDrawer& draw,
                   const std::function<std::string(int)>& meta = nullptr,
                   const std::function<bool(int)>& ends = nullptr) {
  run.file = MakeSpoolFile(nullptr);
  ASSERT_NE(run.file, nullptr);
  run.path = run.file->GetNativePathString();
  MCanvas canvas;
  SpoolRecorder recorder(run.file, &canvas);
  recorder.Begin(kPaper, kPage);
  for (int n = 1; n <= pages; ++n) {
    recorder.OpenPage(meta ? meta(n) : std::string());
    draw(canvas, recorder, n);
    recorder.ClosePage(ends ? ends(n) : false);
  }
  EXPECT_TRUE(recorder.End());
}

// The elements between a document's first page tags, one per line, indentation dropped.
inline std::string PageBody(const std::string& document) {
  size_t open = document.find("<page ");
  if (open == std::string::npos) return "<no page>";
  size_t start = document.find('\n', open) + 1;
  size_t end = document.find("</page>", start);
  if (end == std::string::npos) return "<no page end>";
  std::string body, line;
  for (size_t at = start; at < end; ++at) {
    char c = document[at];
    if (c == '\t' && line.empty()) continue;
    line += c;
    if (c == '\n') body += line, line.clear();
  }
  return body;
}

// What replaying the document onto a fresh recording canvas draws, as that canvas's page.
inline std::string Rerecorded(const std::string& document, MHotList* hot = nullptr,
                              std::string* meta = nullptr, SpoolImageCache* images = nullptr) {
  RecordedRun again;
  bool replayed = false;
  Record(again, 1, [&](MCanvas& canvas, SpoolRecorder&, int) {
    XMLSpoolParser parser(0, &canvas, hot, meta);
    parser.images = images;
    replayed = parser.Replay(document);
  });
  return (replayed ? "" : "<fault>\n") + PageBody(again.Text());
}

// A page document as GetPageXML makes it, around the given elements.
inline std::string PageDocument(const std::string& elements, int page = 1, int separator = 46) {
  return "<?xml version=\"1.0\"?>\n<document>\n<page pageNum=\"" + std::to_string(page) +
         "\" decimal_sep=\"" + std::to_string(separator) + "\">\n" + elements +
         "</page>\n</document>";
}

struct PDFDocument {
  explicit PDFDocument(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    document = uri ? poppler_document_new_from_file(uri, nullptr, nullptr) : nullptr;
    g_free(uri);
  }
  PDFDocument(const char* bytes, size_t length) {
    GBytes* data = g_bytes_new(bytes, length);
    document = poppler_document_new_from_bytes(data, nullptr, nullptr);
    g_bytes_unref(data);
  }
  ~PDFDocument() {
    if (document) g_object_unref(document);
  }
  PDFDocument(const PDFDocument&) = delete;
  PDFDocument& operator=(const PDFDocument&) = delete;

  int Pages() const { return document ? poppler_document_get_n_pages(document) : -1; }
  // Page n (from 0) rendered on white at `scale` pixels a point; the caller destroys it.
  cairo_surface_t* Render(int n, double scale = 1) const {
    PopplerPage* page = poppler_document_get_page(document, n);
    double w = 0, h = 0;
    poppler_page_get_size(page, &w, &h);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(w * scale), int(h * scale));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    poppler_page_render(page, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    g_object_unref(page);
    return surface;
  }
  PopplerDocument* document = nullptr;
};

inline uint32_t PixelAt(cairo_surface_t* surface, int x, int y) {
  const unsigned char* row =
      cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

// The share of pixels whose channels differ by more than `slack` between two images of one
// size (1 when the sizes differ).
inline double DifferingShare(cairo_surface_t* a, cairo_surface_t* b, int slack = 48) {
  int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return 1;
  int64_t differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t p = PixelAt(a, x, y), q = PixelAt(b, x, y);
      for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((p >> shift) & 255) - int((q >> shift) & 255)) > slack) {
          ++differing;
          break;
        }
    }
  return double(differing) / (double(w) * h);
}

}  // namespace spool_test
