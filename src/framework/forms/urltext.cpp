// Clickable address texts and the one road by which the program opens addresses.
#include "framework/forms/urltext.h"

#include <algorithm>
#include <cctype>

#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "platform/urlopen.h"

namespace {

constexpr int16_t kLinkColour = 5;
constexpr int16_t kPressedColour = 2;

// Web and mail addresses only: anything else could start a program or read a file.
bool OpenableScheme(const std::string& address) {
  // Only the part before the first colon counts, in lower case, so "HTTPS" passes too.
  size_t colon = address.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = address.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

}  // namespace

bool MyOpenURL(const std::string& address, tScheme scheme) {
  std::string full = address;
  // An address without a colon gets its scheme from the caller's choice; one with a colon is taken
  // to have its own.
  if (full.find(':') == std::string::npos)
    full = (scheme == kSchemeHTTP ? "http://" : scheme == kSchemeHTTPS ? "https://" : "mailto:") + full;
  // A Str255 holds 255 bytes, so a longer address skips the parameters and stays whole instead of
  // being cut.
  if (full.size() <= 255) {
    Str255 text;
    CopyCtoPstr(full.c_str(), text, 255);
    InsertParams(text);
    full = PToStd(text);
  }
  // Checked after the parameters went in, since they can change what stands before the colon.
  if (!OpenableScheme(full)) {
    ConsoleOutput("[ERROR] refused to open address %s", full.c_str());
    return false;
  }
  std::string error;
  if (!platform::LaunchURL(full, &error)) {
    ConsoleOutput("[ERROR] could not open address %s: %s", full.c_str(), error.c_str());
    return false;
  }
  return true;
}

void CURLText::IURL(CView* encl, CBureaucrat* sup, const tTemplate& entry, int16_t item) {
  IXStaticText(encl, sup, entry, item);
  std::string label = GetString();
  // A template text "Help;address" shows "Help" and opens the address. Without ';' url is not set
  // here, and DoClick opens the shown text when url is empty.
  size_t semicolon = label.find(';');
  if (semicolon != std::string::npos) {
    url = label.substr(semicolon + 1);
    label.resize(semicolon);
    SetString(label);
  }
  colourIndex = kLinkColour;
  eraseBackground = 0;
}

void CURLText::DoClick(const LongPoint& point, CMachineEvent*) {
  lastMouse = point;
  bool inside = PointInFrame(point);
  colourIndex = inside ? kPressedColour : kLinkColour;
  Refresh();
  while (StillDown(nullptr)) {
    bool now = PointInFrame(lastMouse);
    // Redraws just when the pointer crosses the frame's edge.
    if (now == inside) continue;
    inside = now;
    colourIndex = inside ? kPressedColour : kLinkColour;
    Refresh();
  }
  // Looked at once more after the release: a press that slid off the text opens nothing.
  inside = PointInFrame(lastMouse);
  colourIndex = kLinkColour;
  Refresh();
  if (inside) MyOpenURL(url.empty() ? GetString() : url, kSchemeHTTPS);
}
