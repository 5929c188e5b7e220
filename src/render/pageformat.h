// The page format as output devices and stored print settings hold it: the platform's page
// format (platform/printing.h) under the name the printing code uses, the page and paper
// rectangles a device lays its forms out on, and the small helpers around it.
#pragma once

#include "foundation/core/geometry.h"

namespace platform {
struct PageFormat;
}
using OpaquePMPageFormat = platform::PageFormat;

// The page (printable area at (0, 0)) and paper (the sheet around it) rectangles of the
// format, either may be null. Without a user interface each is 600 by 800 points at (0, 0).
// A null format is logged as the platform's error and leaves the rectangles as they were.
void GetPageAndPaperFromTHPrint(OpaquePMPageFormat* format, LongRect* page, LongRect* paper);
// Brings a format read from anywhere into range (platform::PageFormat::Validate); true.
bool MyPrValidate(OpaquePMPageFormat* format);
// Releases the format when set, and clears the reference.
void ReleasePREC(OpaquePMPageFormat*& format);
// A new format: the default of a new printing session.
OpaquePMPageFormat* NewDefaultPageFormat();
// After a cancelled print: the keys and clicks still waiting are thrown away, so that the
// cancel key does not reach a window as well.
void DoUserCancelledPrintgDialog();
