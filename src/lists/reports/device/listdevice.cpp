// The list print hooks over CPrintOptions and CReport: a list's rows become cell lines of a
// ruler made from the list's columns, laid out and output by the report device in the
// destination the options name.
#include "lists/reports/device/listdevice.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "app/document/sessionstate.h"
#include "foundation/text/pstring.h"
#include "framework/forms/xstatictext.h"
#include "lists/reports/device/printoptions.h"
#include "lists/reports/device/report.h"
#include "platform/memory.h"

namespace {

// A list's line is tab-separated cells ended by a line feed; the device ends lines itself.
std::string_view WithoutLineFeed(std::string_view text) {
  // Takes off one line feed at most. The empty test must come first, because back() on an empty
  // view is undefined.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

// Colours 1 to 9 index userColours; 0, negative numbers and anything from 10 up print black.
RGBColor UserColour(int16_t colour) { return colour > 0 && colour < 10 ? userColours[colour] : kRepBlack; }

// The ruler of a list's columns; a negative width marks the column that takes the spare width.
CRepRuler RulerOf(const std::vector<ListReportTab>& tabs) {
  std::vector<RepColumn> columns;
  int16_t stretching = -1;
  for (size_t c = 0; c < tabs.size(); ++c) {
    const ListReportTab& tab = tabs[c];
    // A width of -120 in column 2 makes stretching 2 and gives the column a width of 120. If
    // several widths are negative, the last one stretches; if none is, stretching stays -1.
    if (tab.width < 0) stretching = int16_t(c);
    columns.push_back(RepColumn{int16_t(tab.width < 0 ? -tab.width : tab.width), tab.numberFormat, tab.align});
  }
  return CRepRuler(0, std::move(columns), stretching);
}

// Owns one report and the ruler it prints with. The report is given the address of ruler_, so the
// ruler has to stay in place while the report uses it; a copied device would also dispose of the
// same report twice.
class CReportListDevice : public ListReportDevice {
 public:
  CReportListDevice(const CPrintOptions& options, const std::string& title, const std::vector<ListReportTab>& tabs)
      : ruler_(RulerOf(tabs)) {
    Str255 name;
    StdToP(title, name);
    report_->IReport(name, options.pageFormat, &options.margins, nullptr);
    // Printing asks the print dialog: the destination dialog only chose the printer.
    open_ = report_->OpenReport(options.destination, 1);
    // A report that did not open gets no ruler; OpenReport below then drops the device and returns
    // null.
    if (open_) report_->UseRuler(&ruler_);
  }
  ~CReportListDevice() override { report_->Dispose(); }
  CReportListDevice(const CReportListDevice&) = delete;
  CReportListDevice& operator=(const CReportListDevice&) = delete;

  bool Opened() const { return open_; }

  void CompanyHeader() override { report_->CompanyHeader(); }
  void CentredHeader(const std::string& text) override {
    report_->CentredHeader(std::string(WithoutLineFeed(text)));
  }
  void RunningHeader(const std::string& text, int16_t attribute) override {
    // The header gets its own copy of the ruler, so its attribute does not alter ruler_ and later
    // lines do not alter the header. release() gives up the copy, which passes to the report along
    // with the text.
    auto header = ruler_.Copy();
    header->SetAttr(attribute);
    const std::string_view line = WithoutLineFeed(text);
    Handle held = NewHandle(Size(line.size()));
    if (held && !line.empty()) std::memcpy(*held, line.data(), line.size());
    report_->InstallRunningHeader(header.release(), held);
  }
  void Line(const std::string& text, int16_t attribute, int16_t colour) override {
    // The attribute and colour are set on the shared ruler for each line, before the text is put,
    // so nothing carries over from the line before.
    ruler_.SetAttr(attribute);
    ruler_.SetColour(UserColour(colour), kRepBlack, kRepWhite);
    const std::string_view line = WithoutLineFeed(text);
    // The length is passed as 16 bits, so text beyond 32767 bytes is cut there rather than
    // wrapping to a negative count.
    report_->PutLine(line.data(), int16_t(std::min<size_t>(line.size(), INT16_MAX)));
    report_->NewLine(0);
  }
  void BlankLine() override { report_->NewLine(1); }
  void SetRuler(const std::vector<ListReportTab>& tabs) override {
    // Assigning into the member keeps the address the report already holds; UseRuler is called
    // again for the new columns.
    ruler_ = RulerOf(tabs);
    report_->UseRuler(&ruler_);
  }
  void PageBreak() override { report_->PageBreak(); }
  bool Error() override { return report_->Error() != 0; }
  void Cancel() override { report_->CancelReport(); }
  void Close(bool completed, bool previewModally) override { report_->CloseReport(completed, previewModally); }

 private:
  CReport* report_ = new CReport;
  CRepRuler ruler_;
  bool open_ = false;
};

bool ReadOptions(int16_t number, ListPrintOptions& options) {
  CPrintOptions record;
  CXDataFile* store = LocalSettingsBlobStorage();
  record.Read(store, number);
  PrintOptionsToListOptions(record, options);
  // The options are filled in either case; the result tells whether the settings file really holds
  // a 'POpt' record of this number.
  return store != nullptr && store->IsBlobFile() && store->GetObject(MakeFourCC("POpt"), number) != nullptr;
}

void WriteOptions(int16_t number, const ListPrintOptions& options) {
  CPrintOptions record;
  // Options that do not unflatten are not written, so the stored record stays as it was.
  if (!ListOptionsToPrintOptions(options, record)) return;
  record.Write(LocalSettingsBlobStorage(), number);
}

std::unique_ptr<ListReportDevice> OpenReport(const ListPrintOptions& options, const std::vector<ListReportTab>& ruler) {
  CPrintOptions record;
  ListOptionsToPrintOptions(options, record);
  auto device = std::make_unique<CReportListDevice>(record, options.jobName, ruler);
  // Returning null destroys the device, whose destructor disposes of the unopened report.
  if (!device->Opened()) return nullptr;
  return device;
}

bool UsablePageFormat(const ListPrintOptions& options) {
  CPrintOptions record;
  // The bytes must unflatten first, since the page format and printer flag are only looked at when
  // they did.
  return ListOptionsToPrintOptions(options, record) && record.pageFormat != nullptr && !record.noPrinter;
}

bool PageSetupOfOptions(ListPrintOptions& options) {
  CPrintOptions record;
  ListOptionsToPrintOptions(options, record);
  // When page setup returns false the caller's options are left untouched; only an accepted setup
  // is flattened back into them.
  if (!record.DoPageSetup()) return false;
  PrintOptionsToListOptions(record, options);
  return true;
}

void ClearListChoices(ListPrintOptions& options) {
  CPrintOptions record;
  // Unreadable options are left as they are instead of being replaced by a default record.
  if (!ListOptionsToPrintOptions(options, record)) return;
  record.WFlag(CPrintOptions::kHighlightedOnlyFlag, false);
  record.WFlag(CPrintOptions::kSubtotalFlag, false);
  PrintOptionsToListOptions(record, options);
}

void SetHighlightedOnly(ListPrintOptions& options, bool on) {
  CPrintOptions record;
  ListOptionsToPrintOptions(options, record);
  // Only this flag is changed; the rest of the record goes back as it was unflattened.
  record.WFlag(CPrintOptions::kHighlightedOnlyFlag, on);
  PrintOptionsToListOptions(record, options);
}

void ListChoices(const ListPrintOptions& options, bool& highlightedOnly, bool& subtotal) {
  CPrintOptions record;
  ListOptionsToPrintOptions(options, record);
  highlightedOnly = record.RFlag(CPrintOptions::kHighlightedOnlyFlag);
  subtotal = record.RFlag(CPrintOptions::kSubtotalFlag);
}

}  // namespace

// The list code carries the print options as flat bytes. The hooks above turn them into a record,
// read or change it, and flatten it again when the change is to be kept. False means the bytes did
// not make a record.
bool ListOptionsToPrintOptions(const ListPrintOptions& options, CPrintOptions& record) {
  return record.Unflatten(options.bytes);
}

void PrintOptionsToListOptions(const CPrintOptions& record, ListPrintOptions& options) {
  options.bytes = record.Flatten();
}

// The hook functions are local to the unnamed namespace, so list printing reaches them only
// through these pointers; this must run before a list uses the hooks.
void InstallListPrintHooks() {
  gListPrintHooks.readOptions = ReadOptions;
  gListPrintHooks.writeOptions = WriteOptions;
  gListPrintHooks.openReport = OpenReport;
  gListPrintHooks.usablePageFormat = UsablePageFormat;
  gListPrintHooks.pageSetup = PageSetupOfOptions;
  gListPrintHooks.clearListChoices = ClearListChoices;
  gListPrintHooks.setHighlightedOnly = SetHighlightedOnly;
  gListPrintHooks.listChoices = ListChoices;
}
