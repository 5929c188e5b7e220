// Exports a 5,000-line report as text over the file named, and is killed by itself midway
// ("midway") or just after the close ("closed"), as a crash would stop it.
#include <signal.h>
#include <unistd.h>

#include <string>

#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/files/textfile.h"
#include "lists/reports/device/report.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  gNoGUI = true;
  const std::string point = argv[2];
  CReport report;
  report.IReport(nullptr, nullptr, nullptr, nullptr);
  CFileSpec spec;
  spec.Specify(argv[1]);
  auto* file = new CTextFile;
  file->IDataFile();
  file->Specify(&spec);
  report.exportFile = file;
  report.SetKeepLines(false);
  if (!report.OpenReport(kRepTextFile, 0)) return 1;
  CRepRuler ruler(500, {{150, -1, 'L'}, {100, -1, 'L'}}, -1);
  report.UseRuler(&ruler);
  for (int i = 0; i < 5000; ++i) {
    report.Print({RepCell::Text("Line " + std::to_string(i)), RepCell::Text(std::to_string(i))});
    if (i == 2500 && point == "midway") kill(getpid(), SIGKILL);
  }
  report.UseStdRuler();
  report.CloseReport(true, false);
  if (point == "closed") kill(getpid(), SIGKILL);
  return 0;
}
