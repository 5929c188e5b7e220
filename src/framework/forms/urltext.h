// CURLText, a static text that opens an address when clicked: a label, or a caption and
// an address separated by ';'. Addresses open in the user's own applications; only web
// and mail addresses are opened, since form texts can come from scripts.
#pragma once

#include <string>

#include "framework/forms/xstatictext.h"

// How an address without a scheme is completed.
enum tScheme : int16_t { kSchemeHTTP = 0, kSchemeMailto = 1, kSchemeHTTPS = 2 };

// Opens the address (placeholders expanded, the scheme's prefix added when it has no
// ':'); false, logged, when it is refused or could not be handed over.
bool MyOpenURL(const std::string& address, tScheme scheme);
// Opens the first length characters as they are: no scheme added, no placeholders.
bool MyOpenLongURL(const char* address, size_t length);
// The creator code the program's HTML and text files are given. Files open here by their
// type in the desktop's application for it, so this is only the traditional browser's.
OSType GetBrowserCreator();

class CURLText : public CXStaticText {
 public:
  void IURL(CView* enclosure, CBureaucrat* supervisor, const tTemplate& entry, int16_t item);
  // Tracks the press; a release inside the label opens the address.
  void DoClick(const LongPoint& point, CMachineEvent* event) override;

  std::string url;
};
