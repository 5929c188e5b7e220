// Crash reports: the once-per-run offer to send today's crash report of the program,
// and the upload of a log or report to the crash-report service. The service's address
// comes from QUILLSTACK_CRASH_REPORT_URL; unset, nothing is ever uploaded.
#pragma once

// Looks in the log folder's DiagnosticReports for a report of today not yet offered and,
// when the user agrees, uploads it. Either way the report is renamed so that it is not
// offered again. Does nothing without a user interface.
void CheckForCrashLog();

// Posts the file as the form field "crashrpt"; true when the service answered with a
// text starting with "2".
bool UploadLogFile(const char* path);

// Uploads this run's log file.
bool UploadBacktrace();
