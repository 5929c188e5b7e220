// A report device opened in a file mode over a private folder, with rulers made tab by tab,
// and a device that also notes what it draws (fills, texts, images) for the canvas paths.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/files/textfile.h"
#include "foundation/text/pstring.h"
#include "lists/reports/device/report.h"
#include "support/tempfolder.h"

namespace qs_test {

struct TabSpec {
  int16_t width;
  tFmtIndex format = -1;
  char just = 'L';
  int16_t attributes = 0;
};

inline std::unique_ptr<CRepRuler> MakeRuler(const std::vector<TabSpec>& tabs) {
  auto ruler = std::make_unique<CRepRuler>(nullptr);
  for (const TabSpec& t : tabs) {
    CRepTab tab;
    tab.IRepTab(t.width, 0, 10, 0, t.format, t.just, t.attributes);
    ruler->Append(tab);
  }
  ruler->serial = NextRulerSerial();
  return ruler;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Draws as a report does and keeps a note of the fills, texts and images.
class NotingReport : public CReport {
 public:
  struct Fill {
    LongRect rect;
    RGBColor colour;
  };
  struct Text {
    std::string text;
    LongRect rect;
  };
  void FillSolidRect(const LongRect* rect) override {
    RGBColor colour;
    GetForeColor(&colour);
    fills.push_back({*rect, colour});
    CReport::FillSolidRect(rect);
  }
  void WriteText(const char* text, int16_t length, const LongRect* rect, char align) override {
    texts.push_back({std::string(text, size_t(length)), *rect});
    CReport::WriteText(text, length, rect, align);
  }
  void DrawImage(Handle data, const LongRect* rect, int page, PNGImage** cache,
                 uint8_t smooth) override {
    images.push_back(*rect);
    CReport::DrawImage(data, rect, page, cache, smooth);
  }
  void DrawPicture(Handle picture, const LongRect* rect, int page) override {
    images.push_back(*rect);
    CReport::DrawPicture(picture, rect, page);
  }
  std::vector<Fill> fills;
  std::vector<Text> texts;
  std::vector<LongRect> images;
};

class ReportDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    savedNoGUI = gNoGUI;
    gNoGUI = true;
  }
  void TearDown() override {
    Renew(false);
    gNoGUI = savedNoGUI;
  }
  // A fresh device in place of the one in use.
  void Renew(bool another = true) {
    if (report->PageNumber() >= 0) report->CloseReport(false, false);
    report->Dispose();
    report = another ? new NotingReport : nullptr;
  }
  // Opens the device in the mode writing to the file name in the private folder.
  bool Open(int16_t mode, const std::string& name, bool styled = true) {
    path = folder.Path(name);
    Str255 title;
    StdToP("Device test", title);
    report->IReport(title, nullptr, nullptr, nullptr);
    report->styledHTML = styled;
    // Bare pages: no title line or footer among what is drawn.
    report->showTitle = report->showDate = report->showPageNumber = 0;
    CFileSpec spec;
    spec.Specify(path.c_str());
    auto* file = new CTextFile;
    file->IDataFile();
    file->Specify(&spec);
    report->exportFile = file;
    return report->OpenReport(mode, 0);
  }
  std::string Close(bool success = true) {
    report->CloseReport(success, false);
    return ReadAll(path);
  }
  void Use(std::unique_ptr<CRepRuler> ruler) { report->UseRuler(std::move(ruler)); }
  int16_t Line(const std::string& text) {
    return report->PutLine(text.c_str(), int16_t(text.size()));
  }

  TempFolder folder{"reportdevice"};
  // Devices end by Dispose.
  NotingReport* report = new NotingReport;
  std::string path;
  bool savedNoGUI = false;
};

}  // namespace qs_test
