// CWebView, the web page item of forms (template kind 14): help pages, the about box and
// scripts load addresses or HTML into it. Pages the program loads go ahead; a link the
// user follows opens in the user's browser (http, https and mailto only) while the item
// opens links outside, and anything else is refused and logged. The form's field string
// of the item is its current address.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/form.h"
#include "framework/views/view.h"

class CUrlChangeChecker;
struct tTemplate;

namespace platform {
class NativeWebView;
enum class NavigationKind;
}

// Percent-encodes spaces, "%" and NUL bytes ("%20", "%25", "%00"); every other byte,
// those above 127 too, stays as it is.
std::string SimpleURLEncode(const std::string& text);

class CWebView : public CPane, public MFormItemText {
 public:
  // Builds the item; a template text starting with "<" loads as HTML, any other as an
  // address.
  void IWebView(CView* enclosure, CBureaucrat* supervisor, const tTemplate& entry, int16_t item);
  void Dispose() override;
  // Called by the address checker at every idle pass; nothing to do here.
  void Dawdle(int32_t& sleep) override;

  // Loads the address, encoded by SimpleURLEncode.
  void LoadURL(const std::string& address);
  void LoadHTML(const std::string& html, const std::string& baseURL);
  // The main frame's address, the one being loaded while a load is under way.
  std::string GetCurrentURL();
  std::string ItemText() override { return GetCurrentURL(); }
  platform::NativeWebView* WebView() const;

  uint8_t openLinksOutside = 1;
  uint8_t bordered = 0;
  int32_t pendingLoads = 0;  // loads the program asked for not yet let through
  std::string lastAddress;

 protected:
  platform::NativeView* MakeNativeView(const platform::NRect& frame) override;

 private:
  bool DecideNavigation(const std::string& url, platform::NavigationKind kind);
  CUrlChangeChecker* checker_ = nullptr;
};
