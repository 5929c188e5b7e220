// The About window (form 29729): the credits as HTML on its first tab and, on its second,
// the system report (versions, paths, document size and caches), which can be copied,
// printed or saved as a text file. One window at a time, kept in gAbout.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/form.h"

// What the system report tells, gathered apart from its wording so that each line can be
// checked.
struct SysStatusFacts {
  std::string appVersion, osVersion, networkSecurity, architecture, appPath;
  bool documentOpen = false;
  std::string workingPath, documentPath;
  uint64_t workingSize = 0;
  uint32_t lastBackup = 0;  // seconds since 1904; 0: never
  std::string lastBackupText;
  uint32_t dataCacheBlocks = 0, blockSize = 0, indexCachePages = 0, indexHashSize = 0;
  std::string userPluginsPath, stdPluginsPath;
  bool userPluginsExist = false, stdPluginsExist = false;
};
SysStatusFacts GatherSysStatusFacts();
// The report's text, lines ended by carriage returns.
std::string SysStatusText(const SysStatusFacts& facts);
std::string SysStatus();

// Writes the report as text with line feeds, under a temporary name renamed into place;
// noErr or the error.
OSErr SaveSysStatus(const std::string& report, const std::string& path);

// Services beyond the shell: printing the report belongs to the report layer.
struct AboutHooks {
  // Prints the text (line feeds between lines) titled as given; null: nothing printed.
  void (*printText)(const std::string& title, const std::string& text) = nullptr;
  // The file to save the report as; empty when cancelled. Null: the save panel.
  std::string (*savePath)(const std::string& suggestedName) = nullptr;
};
extern AboutHooks gAboutHooks;

class CAbout : public CForm {
 public:
  static constexpr int16_t kForm = 29729;
  void Setup(CObject* data) override;
  void ItemHit(int16_t item) override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void Dispose() override;
  void Dawdle(int32_t&) override {}
  // The report as shown on the second tab; empty before it was first chosen.
  std::string ReportText() const { return report_; }
  void ShowTab(int16_t tab);

 private:
  std::string report_;
  uint32_t setupTicks_ = 0;
};
extern CAbout* gAbout;

// The override switch: bit 1 lets transaction entry accept foreign-currency accounts and
// control accounts in general journals. Nothing sets it yet; it stays 0 for the run.
extern uint32_t gTheSwitch;

// Opens the About window, or brings the open one forward.
CAbout* OpenAboutWindow();
