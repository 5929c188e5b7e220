// Reading, keeping and opening the maker's news. The values live in the application data,
// so the pane that shows them needs no data of its own.
#include "app/network/news.h"

#include <cstring>

#include "app/document/globals.h"
#include "app/network/services.h"
#include "app/network/updatecheck.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/forms/urltext.h"

namespace {

void StoreNewsText(const std::string& text, unsigned char* field) {
  Str255 value;
  CopyCtoPstr(text.c_str(), value, 255);
  std::memcpy(field, value, size_t(value[0]) + 1);
}

// "day/month/year" in digits; anything else is no date, so the message expires at once
// rather than the date reader completing a fragment with today's parts.
bool LooksLikeDMY(const std::string& text) {
  int parts = 1;
  size_t digits = 0;
  for (char c : text) {
    if (c == '/') {
      if (digits == 0) return false;
      ++parts;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digits > 4) return false;
    } else {
      return false;
    }
  }
  return parts == 3 && digits > 0;
}

}  // namespace

bool StartNewsFeedBackgroundCheck() {
  std::string address = ServiceAddress(ServiceKind::kNews);
  if (address.empty()) return false;
  std::string url = UpdateFileURL(address, kNewsFeedPath);
  if (url.empty()) return false;
  return StartBackgroundFetch(url, kNewsFetchFailed);
}

void ClearNews() {
  gGlobals.app.motdMessage[0] = 0;
  gGlobals.app.motdLink[0] = 0;
}

void ReadNews(const std::string& date, const std::string& message, const std::string& link) {
  Str255 text;
  CopyCtoPstr(date.c_str(), text, 255);
  tDate read = 0;
  if (LooksLikeDMY(date)) read = gFormat ? gFormat->FmtPtoD(3, text) : CNumFormatter().FmtPtoD(3, text);
  tAppData& app = gGlobals.app;
  app.motdDate = read;
  StoreNewsText(message, app.motdMessage);
  StoreNewsText(link, app.motdLink);
  if (uint64_t(app.motdDate) + kNewsLifetime <= uint64_t(CurrentDate())) ClearNews();
}

bool NewsIsCurrent() {
  const tAppData& app = gGlobals.app;
  return uint64_t(app.motdDate) + kNewsLifetime >= uint64_t(CurrentDate()) && app.motdMessage[0] != 0;
}

bool OpenNewsLink() {
  std::string link = PToStd(gGlobals.app.motdLink);
  if (link.empty()) return false;
  return MyOpenURL(link, kSchemeHTTPS);
}
