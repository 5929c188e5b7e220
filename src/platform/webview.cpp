// The web view's model.
#include "platform/webview.h"

#include <cctype>

namespace platform {

void NativeWebView::LoadURL(const std::string& url) {
  // The new serial is worked out from the old request before the assignment replaces it, so
  // loading the same address twice still gives two distinct requests. Without a peer the request
  // is simply kept.
  request_ = Request{url, {}, {}, false, request_.serial + 1};
  if (auto* peer = dynamic_cast<WebViewPeer*>(Peer())) peer->Load(request_);
}

void NativeWebView::LoadHTML(const std::string& html, const std::string& baseURL) {
  request_ = Request{{}, html, baseURL, true, request_.serial + 1};
  if (auto* peer = dynamic_cast<WebViewPeer*>(Peer())) peer->Load(request_);
}

std::string NativeWebView::CurrentURL() const {
  if (auto* peer = dynamic_cast<WebViewPeer*>(Peer())) return peer->CurrentURL();
  if (request_.isHTML) return request_.baseURL.empty() ? "about:blank" : request_.baseURL;
  return request_.url;
}

void NativeWebView::SetBordered(bool bordered) {
  bordered_ = bordered;
  if (auto* peer = dynamic_cast<WebViewPeer*>(Peer())) peer->BorderChanged();
  SetNeedsDisplay();
}

// Only letters may come first; digits, "+", "-" and "." may follow. "MailTo:x" gives "mailto",
// while "/a:b" and "3d:x" give an empty string. No list of known schemes is consulted, so
// "localhost:8080" gives "localhost".
std::string URLScheme(const std::string& url) {
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    bool later = std::isdigit(c) || c == '+' || c == '-' || c == '.';
    bool allowed = std::isalpha(c) || (i > 0 && later);
    if (!allowed) return {};
    scheme += char(std::tolower(c));
  }
  return scheme;
}

}  // namespace platform
