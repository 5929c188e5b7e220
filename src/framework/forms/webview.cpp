// The web view item: loading, the current address, and the decision on each navigation.
#include "framework/forms/webview.h"

#include <cstdio>

#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/core/application.h"
#include "framework/core/chore.h"
#include "framework/forms/formtemplate.h"
#include "platform/webview.h"

// The idle chore that lets the web view look at its address at every idle pass.
class CUrlChangeChecker : public CChore {
 public:
  // The pointer is tested at each pass, so a checker whose view was never set does nothing.
  void Perform(int32_t& sleep) override {
    if (view) view->Dawdle(sleep);
  }
  // Borrowed, not owned: the view creates the checker and disposes of it in its own Dispose.
  CWebView* view = nullptr;
};

// Since "%" is escaped too, an address that is already encoded gets encoded once more: "a%20b"
// becomes "a%2520b".
std::string SimpleURLEncode(const std::string& text) {
  std::string encoded;
  encoded.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '%' || c == '\0') {
      // Room for "%", two hex digits and the terminating NUL.
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02x", unsigned(static_cast<unsigned char>(c)));
      encoded += escape;
    } else {
      encoded += c;
    }
  }
  return encoded;
}

void CWebView::IWebView(CView* encl, CBureaucrat* sup, const tTemplate& entry, int16_t) {
  openLinksOutside = 1;
  bordered = entry.borderStyle != 0;
  const LongRect& r = entry.rect;
  IPane(encl, sup, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left, r.top,
        entry.hSizing, entry.vSizing);
  if (platform::NativeWebView* view = WebView()) {
    view->SetBordered(bordered);
    // The callback holds a bare this, so Dispose has to clear it. It is installed before the
    // template text loads below, so that this first load is decided here as well.
    view->decideNavigation = [this](const std::string& url, platform::NavigationKind kind) {
      return DecideNavigation(url, kind);
    };
  }
  if (!(entry.flags & kItemFlagVisible)) Hide();
  if (!(entry.flags & kItemFlagEnabled)) Disable();
  SetWantsClicks(true);
  if (gApplication) {
    checker_ = new CUrlChangeChecker;
    checker_->view = this;
    gApplication->AssignIdleChore(checker_);
  }
  std::string text = PToStd(entry.text);
  if (text.empty()) return;
  if (text[0] == '<')
    LoadHTML(text, "");
  else
    LoadURL(text);
}

void CWebView::Dispose() {
  // The chore is cancelled before it is disposed of, so that the application is not left with a
  // dead chore in its idle list.
  if (checker_ && gApplication) {
    gApplication->CancelIdleChore(checker_);
    checker_->Dispose();
  }
  checker_ = nullptr;
  // The callback points at this pane and must be gone before the pane is.
  if (platform::NativeWebView* view = WebView()) view->decideNavigation = nullptr;
  CPane::Dispose();
}

void CWebView::Dawdle(int32_t&) {}

platform::NativeView* CWebView::MakeNativeView(const platform::NRect& rect) {
  return new platform::NativeWebView(rect);
}

// Null when there is no native view or it is of another class, which is why the callers test the
// result.
platform::NativeWebView* CWebView::WebView() const {
  return dynamic_cast<platform::NativeWebView*>(nativeView);
}

void CWebView::LoadURL(const std::string& address) {
  // Loaded as encoded: decoding it again would make an address with a space invalid.
  std::string encoded = SimpleURLEncode(address);
  // Counted before the native view is told, so a decision asked for during the call already finds
  // the load pending.
  ++pendingLoads;
  lastAddress = encoded;
  if (platform::NativeWebView* view = WebView()) view->LoadURL(encoded);
}

void CWebView::LoadHTML(const std::string& html, const std::string& baseURL) {
  ++pendingLoads;  // the program's own load, not a followed link
  if (platform::NativeWebView* view = WebView()) view->LoadHTML(html, baseURL);
}

std::string CWebView::GetCurrentURL() {
  platform::NativeWebView* view = WebView();
  return view ? view->CurrentURL() : std::string();
}

// True lets the page go ahead in the item. LoadURL raises pendingLoads from 0 to 1; the navigation
// it causes brings it back to 0 and passes. A further navigation then finds 0 and counts as
// followed, even if its kind is not LinkClicked.
bool CWebView::DecideNavigation(const std::string& url, platform::NavigationKind kind) {
  bool followed = kind == platform::NavigationKind::LinkClicked || pendingLoads == 0;
  if (!followed) {
    --pendingLoads;
    return true;
  }
  // A link click never uses up a pending load: it leaves pendingLoads alone, whichever way it is
  // decided.
  if (!openLinksOutside) return true;
  if (!platform::OpenURLOutside(url))
    ConsoleOutput("[ERROR] link not opened: %s", url.c_str());
  // Refused in the item whether or not the outside application took the address.
  return false;
}
