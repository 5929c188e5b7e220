// Conversion of a document's text from the system's 8-bit encoding to UTF-8. Keys whose
// values would outgrow their field once converted refuse the conversion; values that would
// be cut to fit are listed first and the user asked before anything changes. The globals
// and every record are converted in one journalled database transaction.
#pragma once

class MDiagnosticFeedback;

// 1 when the document was converted (a document already all UTF-8 is walked and nothing
// written), 0 when the key or tax code test refused it, the user declined the cuts, or
// the conversion failed and was taken back. Reports through the feedback's LogInfo,
// LogError, SetProgressSteps and UpdateProgress; does not test Stopped.
int SetCodePage(MDiagnosticFeedback* feedback);

// The key test alone, without a window, for old documents at open: true when no value of
// the checked keys would overflow its field once converted.
bool Check_Keys();
