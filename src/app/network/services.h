// The addresses of the program's web services: the manual, the website, the update and
// news checks and the change history. Each is a setting of the application domain's key
// file (group "Services"), empty by default: with none set the service says so instead of
// guessing an address. Only https is taken, and http to this machine (a test server).
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/form.h"

enum class ServiceKind { kManual, kWebsite, kUpdate, kNews, kChangeHistory };

// The setting's key: "manual", "website", "update", "news", "change-history".
const char* ServiceKey(ServiceKind kind);
// Whether the text is an address a service may use.
bool IsServiceAddress(const std::string& address);
// The address set for the service; empty when none is set or the one set is refused
// (logged).
std::string ServiceAddress(ServiceKind kind);
// The manual's address for a keyword, the keyword percent-encoded into the query;
// without a keyword the manual's own address. Empty when no manual is set.
std::string ManualAddress(const std::string& keyword = {});

// The address of a page beside the manual's own (the last part of its path replaced by
// the page's name, percent-encoded); empty when no manual is set.
std::string ManualPageAddress(const std::string& page);

// The text Manual and Help show when no manual is set.
extern const char kNoManualMessage[];

// The manual's window (form 3018): item 1 is the web view. Only https pages load in it.
class CManualForm : public CForm {
 public:
  static constexpr int16_t kForm = 3018;
  static constexpr int16_t kPageItem = 1;
  // Loads the address; an address that is not https is refused (logged): false.
  bool LoadPage(const std::string& address);
  void Dispose() override;
};

// Manual and Help: the manual for the keyword in its window, the open one when there is
// one; with no manual set, says so. Answers the window, null when none opened.
CManualForm* ShowManual(const std::string& keyword = {});
// The manual's page of that name in the manual's window, as ShowManual.
CManualForm* ShowManualPage(const std::string& page);
