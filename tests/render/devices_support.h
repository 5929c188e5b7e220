// What the device tests share: a form printer of numbered cards (each card framed and
// labelled "Knn" so that a reader of the output finds where it went), the recorded places
// of a run, and PDF pages read back through poppler.
#pragma once

#include <gtest/gtest.h>
#include <poppler.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/printing.h"
#include "render/devices.h"

namespace qs_test {

class CardPrinter : public CFormPrinter {
 public:
  bool MoreToPrint() override { return next < records; }
  bool PrePrint1Test() override { return declined.count(next) == 0; }
  void Print1Form(LongRect* card) override {
    printed.push_back(next);
    if (onPrint) onPrint(next);
    if (!device) return;
    device->FrameRect(card);
    char label[8];
    std::snprintf(label, sizeof label, "K%02dX", next % 100);
    device->CanvasCreateFont("DejaVu Sans", 12, 0);
    LongRect line{card->top + 4, card->left + 4, card->top + 24, card->right - 4};
    device->WriteText(label, 4, &line, 'L');
  }
  void PostPrint1Advance() override { ++next; }
  // Customers of two records each.
  void GetAttachmentJobName(StringPtr name) override {
    if (onAttachment) onAttachment(next);
    std::snprintf(reinterpret_cast<char*>(name) + 1, 254, "Customer %d", next / 2 + 1);
    name[0] = uint8_t(std::strlen(reinterpret_cast<char*>(name) + 1));
  }

  int records = 0;
  int next = 0;
  std::set<int> declined;
  std::vector<int> printed;
  std::function<void(int record)> onPrint;
  std::function<void(int record)> onAttachment;
  MCanvas* device = nullptr;
};

// A card's place on a page: the page from 1 and the card's top-left in page points.
struct CardPlace {
  int page;
  int left, top;
  bool operator==(const CardPlace&) const = default;
};

inline void PrintTo(const CardPlace& p, std::ostream* out) {
  *out << "{page " << p.page << " at " << p.left << ", " << p.top << "}";
}

// The places of the framed cards of a recorded run, in order.
inline std::vector<CardPlace> RecordedPlaces(const std::string& document) {
  std::vector<CardPlace> places;
  std::regex element(R"re(<page [^>]*pageNum="(\d+)"|<rect l="(-?\d+)" t="(-?\d+)"[^>]*stroke)re");
  int page = 0;
  for (auto it = std::sregex_iterator(document.begin(), document.end(), element);
       it != std::sregex_iterator(); ++it) {
    if ((*it)[1].matched) {
      page = std::stoi((*it)[1]);
      continue;
    }
    places.push_back({page, std::stoi((*it)[2]), std::stoi((*it)[3])});
  }
  return places;
}

// Where "Knn" stands on the pages of a PDF: its page from 1 and its top-left in points
// from the paper's top-left; page 0 when it is on none.
struct PDFText {
  int page = 0;
  double left = 0, top = 0;
};

class PDFReader {
 public:
  explicit PDFReader(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    document_ = uri ? poppler_document_new_from_file(uri, nullptr, nullptr) : nullptr;
    g_free(uri);
  }
  ~PDFReader() {
    if (document_) g_object_unref(document_);
  }
  bool Read() const { return document_ != nullptr; }
  int Pages() const { return document_ ? poppler_document_get_n_pages(document_) : 0; }
  void Size(int page, double* width, double* height) const {
    PopplerPage* p = poppler_document_get_page(document_, page - 1);
    poppler_page_get_size(p, width, height);
    g_object_unref(p);
  }
  PDFText Find(const std::string& text) const {
    PDFText found;
    for (int n = 1; n <= Pages() && found.page == 0; ++n) {
      PopplerPage* page = poppler_document_get_page(document_, n - 1);
      double width, height;
      poppler_page_get_size(page, &width, &height);
      GList* hits = poppler_page_find_text(page, text.c_str());
      if (hits) {
        auto* r = static_cast<PopplerRectangle*>(hits->data);
        // Found text comes with its origin at the bottom left.
        found = {n, std::min(r->x1, r->x2), height - std::max(r->y1, r->y2)};
      }
      g_list_free_full(hits, reinterpret_cast<GDestroyNotify>(poppler_rectangle_free));
      g_object_unref(page);
    }
    return found;
  }
  // The label of card n.
  static std::string Label(int n) {
    char label[8];
    std::snprintf(label, sizeof label, "K%02dX", n % 100);
    return label;
  }

 private:
  PopplerDocument* document_ = nullptr;
};

// A device of the printer's cards, 180 by 288 points, the form printer's margins 36 from
// the paper's edges: 3 by 2 a page on the default sheet.
template <class Device>
Device* NewCardDevice(CardPrinter& cards, int records) {
  auto* device = new Device;
  device->IXPrinter(&cards);
  device->cardWidth = 180;
  device->cardHeight = 288;
  cards.margins = LongRect{36, 36, 36, 36};
  cards.records = records;
  cards.device = device;
  return device;
}

// The pages are US Letter, and each of the first `count` cards of such a device stands on
// its page in its place of the grid, its label in its top-left corner.
inline void ExpectCardsInPlace(const PDFReader& pdf, int count) {
  double width = 0, height = 0;
  pdf.Size(1, &width, &height);
  // GTK's printers keep sizes in millimetres.
  EXPECT_NEAR(width, 612, 0.01);
  EXPECT_NEAR(height, 792, 0.01);
  for (int n = 0; n < count; ++n) {
    SCOPED_TRACE("card " + std::to_string(n));
    PDFText label = pdf.Find(PDFReader::Label(n));
    int place = n % 6;
    double left = 36 + (place % 3) * 180, top = 36 + (place / 3) * 288;
    EXPECT_EQ(label.page, n / 6 + 1);
    EXPECT_NEAR(label.left, left + 8, 8);
    EXPECT_NEAR(label.top, top + 12, 12);
  }
}

// At half scale on US Letter with no margins of the printer's own, cards of 180 by 288
// points in the 1224 by 1584 points the drawing has: 6 across and 5 down, card n's label
// at half its place on the sheet.
inline void ExpectHalfScaleCards(const PDFReader& pdf) {
  ASSERT_EQ(pdf.Pages(), 1);
  double width = 0, height = 0;
  pdf.Size(1, &width, &height);
  EXPECT_NEAR(width, 612, 0.01);
  EXPECT_NEAR(height, 792, 0.01);
  PDFText label = pdf.Find(PDFReader::Label(7));  // column 1, row 1
  EXPECT_NEAR(label.left, (36 + 180 + 8) / 2.0, 5);
  EXPECT_NEAR(label.top, (36 + 288 + 12) / 2.0, 7);
}

inline platform::PageFormat HalfScaleLetter() {
  platform::PageFormat format;
  format.top = format.left = format.bottom = format.right = 0;
  format.scale = 50;
  return format;
}

}  // namespace qs_test
