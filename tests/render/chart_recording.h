// What the chart tests read: a chart drawn on the canvas's spool recording, each element of
// the page parsed into its name, attributes and text; focus rings, which a recording leaves
// out, and the fills and frames of a canvas that draws nowhere (not high quality) are kept
// by the canvas itself.
#pragma once

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/files/filespec.h"
#include "foundation/files/textfile.h"
#include "foundation/text/xmlwriter.h"
#include "framework/views/canvas.h"
#include "support/tempfolder.h"

// Found by gtest through LongRect's own (global) namespace.
inline bool operator==(const LongRect& a, const LongRect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
inline std::ostream& operator<<(std::ostream& out, const LongRect& r) {
  return out << "(l " << r.left << ", t " << r.top << ", r " << r.right << ", b " << r.bottom
             << ")";
}

namespace qs_test::chart_recording {

struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;

  bool Has(const std::string& attribute) const { return attributes.count(attribute) > 0; }
  int Int(const std::string& attribute) const {
    auto it = attributes.find(attribute);
    return it == attributes.end() ? -999999 : std::stoi(it->second);
  }
  double Number(const std::string& attribute) const {
    auto it = attributes.find(attribute);
    return it == attributes.end() ? NAN : std::stod(it->second);
  }
  // l, t, r, b as a rectangle.
  LongRect Rect() const { return LongRect{Int("t"), Int("l"), Int("b"), Int("r")}; }
};

// A canvas that also keeps its focus rings, fills and frames.
class ChartCanvas : public MCanvas {
 public:
  void DrawFocusRect(const LongRect* rect) override {
    focusRings.push_back(*rect);
    MCanvas::DrawFocusRect(rect);
  }
  void FillSolidRect(const LongRect* rect) override {
    fills.push_back(*rect);
    MCanvas::FillSolidRect(rect);
  }
  std::vector<LongRect> focusRings, fills;
};

// A font whose line height comes to the height asked, by the extra spacing.
inline void UseLineHeight(MCanvas& canvas, int height) {
  canvas.CanvasCreateFont("DejaVu Sans", 10, 0);
  canvas.SetLeading(0);
  int natural = canvas.GetLineHeight();
  canvas.SetLeading(uint16_t(height - natural));
}

inline std::vector<Element> ParsePage(const std::string& document) {
  std::vector<Element> elements;
  size_t open = document.find("<page ");
  if (open == std::string::npos) return elements;
  std::istringstream lines(document.substr(document.find('\n', open) + 1));
  static const std::regex attribute("([A-Za-z_]+)=\"([^\"]*)\"");
  for (std::string line; std::getline(lines, line);) {
    size_t start = line.find('<');
    if (start == std::string::npos || line.compare(start, 2, "</") == 0) continue;
    Element e;
    size_t nameEnd = line.find_first_of(" />", start + 1);
    e.name = line.substr(start + 1, nameEnd - start - 1);
    if (e.name == "page") break;
    size_t close = line.find('>', start);
    std::string head = line.substr(start, close - start);
    for (std::sregex_iterator it(head.begin(), head.end(), attribute), end; it != end; ++it)
      e.attributes[(*it)[1]] = (*it)[2];
    if (close != std::string::npos && line[close - 1] != '/') {
      size_t textEnd = line.find("</", close);
      e.text = line.substr(close + 1, textEnd - close - 1);
    }
    elements.push_back(std::move(e));
  }
  return elements;
}

// The elements of one recorded page of what draw puts on the canvas.
inline std::vector<Element> Record(MCanvas& canvas, const std::function<void()>& draw) {
  TempFolder folder("chartrec");
  const std::string path = folder.Path("page.xml");
  auto* file = new CTextFile;
  file->IDataFile();
  CFileSpec spec;
  spec.Specify(path.c_str());
  file->Specify(&spec);
  if (file->CreateNew(0, MakeFourCC("TEXT")) != noErr || file->Open(fsRdWrPerm) != noErr) return {};
  LongRect paper{0, 0, 2000, 2000};
  canvas.BeginSpool(&paper, &paper, new XMLWriter(file));
  canvas.BeginPage();
  draw();
  canvas.EndPage();
  canvas.EndSpool();
  file->Dispose();
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return ParsePage(text.str());
}

inline std::vector<Element> Named(const std::vector<Element>& elements, const std::string& name) {
  std::vector<Element> found;
  for (const Element& e : elements)
    if (e.name == name) found.push_back(e);
  return found;
}

inline std::vector<std::string> Texts(const std::vector<Element>& elements) {
  std::vector<std::string> texts;
  for (const Element& e : elements)
    if (e.name == "text") texts.push_back(e.text);
  return texts;
}

}  // namespace qs_test::chart_recording
