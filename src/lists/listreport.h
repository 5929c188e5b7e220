// How a list pane prints: it writes its rows through a small report device, which the
// report engine implements, and reaches page setup and the print dialog through hooks
// the report engine fills. Until they are filled the list's Page Setup and Print stay dim.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One tab of the ruler: a column of the printed list.
struct ListReportTab {
  int16_t width = 0;         // points; negative for the column that takes the spare width
  int16_t numberFormat = -1; // 1 for decimal columns, -1 for none
  char align = 'L';
};

// Ruler attributes of the lines a list prints.
enum : int16_t {
  kListHeadingAttribute = 12,
  kListSubtotalAttribute = 136,
  kListTotalAttribute = 176,
};

// The print options kept in the local settings (number 222 for list panes) as the report
// engine flattened them; the list only carries them.
struct ListPrintOptions {
  std::vector<uint8_t> bytes;
  std::string jobName;
};

// A report being printed. A line's text holds the cells, each followed by a tab, the last
// tab replaced by a line feed.
class ListReportDevice {
 public:
  virtual ~ListReportDevice() = default;
  virtual void CompanyHeader() = 0;
  virtual void CentredHeader(const std::string& text) = 0;
  virtual void RunningHeader(const std::string& text, int16_t attribute) = 0;
  // colour: the row's user colour number (0 black).
  virtual void Line(const std::string& text, int16_t attribute, int16_t colour) = 0;
  // A line with one cell (from 0; -1 none) in italic that links to `link` (empty: none);
  // a device without styles prints it plain.
  virtual void StyledLine(const std::string& text, int16_t attribute, int16_t colour, int16_t italicCell,
                          const std::string& /*link*/) {
    (void)italicCell;
    Line(text, attribute, colour);
  }
  virtual void BlankLine() = 0;
  // Lines from here on are laid out on this ruler; a device of one ruler keeps its own.
  virtual void SetRuler(const std::vector<ListReportTab>& /*ruler*/) {}
  virtual void PageBreak() {}
  // Whether writing failed; the rows stop at once.
  virtual bool Error() = 0;
  virtual void Cancel() = 0;
  // Ends the report, as completed unless cancelled; previewModally: its preview is shown
  // modally.
  virtual void Close(bool completed, bool previewModally) = 0;
};

struct ListPrintHooks {
  // The options stored under the number in the local settings; false when none are.
  bool (*readOptions)(int16_t number, ListPrintOptions& options) = nullptr;
  void (*writeOptions)(int16_t number, const ListPrintOptions& options) = nullptr;
  // A report over the options with the ruler; null when it cannot be opened.
  std::unique_ptr<ListReportDevice> (*openReport)(const ListPrintOptions& options,
                                                  const std::vector<ListReportTab>& ruler) = nullptr;
  // Whether the options hold a usable page format.
  bool (*usablePageFormat)(const ListPrintOptions& options) = nullptr;
  // The page-setup dialog over the options; true when accepted (the options changed).
  bool (*pageSetup)(ListPrintOptions& options) = nullptr;
  // The print dialog (form 16808) over the options; the subtotal choice is offered only
  // for a sorted column's name that does not begin with '<'. True when accepted.
  bool (*printDialog)(ListPrintOptions& options, const std::string& sortedColumnName) = nullptr;
  // Clears the option flags "highlighted only" and "subtotals".
  void (*clearListChoices)(ListPrintOptions& options) = nullptr;
  // Sets the flag "highlighted only", and reads both flags as the print dialog left them.
  void (*setHighlightedOnly)(ListPrintOptions& options, bool on) = nullptr;
  void (*listChoices)(const ListPrintOptions& options, bool& highlightedOnly, bool& subtotal) = nullptr;
};
extern ListPrintHooks gListPrintHooks;

// Whether the report engine has filled the hooks that Page Setup and Print need.
bool ListPrintingAvailable();

// The local settings number of the print options of list panes.
constexpr int16_t kListPrintOptionsNumber = 222;
// Lines longer than this print their further cells empty.
constexpr size_t kListPrintLineLimit = 1000;
// Only this many columns are totalled.
constexpr int16_t kListTotalledColumns = 20;
