// The program's built-in resources, compiled at build time from resources/sample/: the
// sample company's document (made by tools/samplecompany) and the sample bank statement.
#pragma once

// Installs them (app/shell/appresources.h); the program does this at start.
void InstallBuiltInResources();
