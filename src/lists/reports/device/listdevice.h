// The report engine's side of list printing: fills the list print hooks so that list panes,
// grids and the windows printing through them keep their print options in the local settings
// as CPrintOptions, page-set them and write their rows through a CReport.
#pragma once

#include "lists/listreport.h"

class CPrintOptions;

// The options a list carries, as the record; false (the defaults kept) when the bytes are
// not a flattened record.
bool ListOptionsToPrintOptions(const ListPrintOptions& options, CPrintOptions& record);
void PrintOptionsToListOptions(const CPrintOptions& record, ListPrintOptions& options);

// All but the print dialog, which comes with the output destination dialog.
void InstallListPrintHooks();
