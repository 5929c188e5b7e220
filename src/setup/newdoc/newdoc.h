// The windows a new document is set up with that stand on their own: the financial year
// windows, the company details and the logo. The set-up assistant runs them modally by
// their form numbers; the Periods and Company Details commands open them later.
#pragma once

void InstallNewDocumentWindows();
