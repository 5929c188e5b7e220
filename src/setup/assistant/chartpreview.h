// The chart chooser's preview: a chart of accounts text (a built-in minimal chart or a chart
// template) shown a row per line as the importer will read it for the document's locale:
// headings in red, comments in green, header accounts in grey, the other accounts indented,
// each with its code and description. It prints the same way through the lists' report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lists/listpane.h"
#include "platform/mactypes.h"

class CAccSetupPreviewList : public CListPane {
 public:
  // The local settings number of the preview's print options.
  static constexpr int16_t kPrintOptionsNumber = 199;
  static const RGBColor kAccountColour, kCommentColour, kHeadingColour, kHeaderAccountColour;

  void IPreviewList(CView* enclosure, CForm* form, int16_t item);
  // Takes the text (carriage-return lines) and makes the rows; a missing text is a fault of
  // the caller. The locale is the document's.
  void SetText(Handle text);
  // The row's line (at most 255 bytes) cut before its second tab, a trailing tab removed:
  // for an account its code, a tab and its description.
  std::string GetText(int32_t row) const;
  // The text shown, still the list's (the chooser lends it to the importer).
  Handle Text() const { return text; }
  bool Extended() const { return extended; }
  // The row's whole line, without its carriage return.
  std::string Line(int32_t row) const;
  // The chart's name, the print job's.
  std::string chartName;

  void GetText(int32_t row, int16_t column, StringPtr text) override;
  void DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) override;
  void DoCommand(int32_t command) override;
  void Dispose() override;
  // Prints every row: headings bold, comments italic, each without its mark, accounts in
  // two columns.
  void AccPrintList(const struct ListPrintOptions& options);

 private:
  Handle text = nullptr;
  std::vector<uint32_t> index;  // each row's first byte in the text
  bool extended = false;
};
