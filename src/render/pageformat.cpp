// Page-format rectangles and helpers over the platform's page format.
#include "render/pageformat.h"

#include <cmath>

#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "platform/cursor.h"
#include "platform/printing.h"

namespace {

// Reads page and paper rectangles out of a platform page format and creates, validates and
// releases such formats. With gNoGUI set, the format is not consulted and fixed rectangles are
// given.
constexpr int kParamErr = -50;

// Fractions are cut towards zero, so 594.9 becomes 594 and -18.7 becomes -18.
LongRect Truncated(const double r[4]) {
  auto t = [](double v) { return int32_t(std::trunc(v)); };
  return LongRect{t(r[0]), t(r[1]), t(r[2]), t(r[3])};
}

}  // namespace

void GetPageAndPaperFromTHPrint(OpaquePMPageFormat* format, LongRect* page, LongRect* paper) {
  if (gNoGUI) {
    // The order is top, left, bottom, right: 800 is the height and 600 the width.
    const LongRect kNoPrinter{0, 0, 800, 600};
    if (page) *page = kNoPrinter;
    if (paper) *paper = kNoPrinter;
    return;
  }
  double r[4];
  if (page) {
    if (!format) {
      ConsoleOutput("[ERROR] Error %d from PMGetAdjustedPageRect ", kParamErr);
    } else {
      format->PageRect(r);
      *page = Truncated(r);
    }
  }
  if (paper) {
    if (!format) {
      ConsoleOutput("[ERROR] Error %d from PMGetAdjustedPaperRect ", kParamErr);
    } else {
      format->PaperRect(r);
      *paper = Truncated(r);
    }
  }
}

bool MyPrValidate(OpaquePMPageFormat* format) {
  if (format) format->Validate();
  return true;
}

// Deleting null does nothing, so a second call on the same reference is harmless.
void ReleasePREC(OpaquePMPageFormat*& format) {
  delete format;
  format = nullptr;
}

OpaquePMPageFormat* NewDefaultPageFormat() {
  // The new format is the caller's, to be given back through ReleasePREC.
  auto* format = new OpaquePMPageFormat(platform::CurrentPrintBackend().DefaultPageFormat());
  format->Validate();
  return format;
}

void DoUserCancelledPrintgDialog() {
  platform::CurrentCursorBackend().DiscardWaitingInput();
}
