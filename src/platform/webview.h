// A view that shows web pages, and opening addresses in the user's own programs. Without a
// window toolkit the view only records what it was asked to load, and its current address
// is the last one asked for; the GTK backend shows it with WebKit. Every navigation is put
// to the view's owner first: a page the program loads goes ahead, a link the user follows
// may be sent outside instead.
#pragma once

#include <functional>
#include <string>

#include "platform/nativeview.h"

namespace platform {

// How a navigation came about.
enum class NavigationKind {
  LinkClicked,  // the user followed a link (or sent a form, or a link opens a new window)
  Other,        // loads the program asked for, reloads, scripts
};

class NativeWebView : public NativeView {
 public:
  explicit NativeWebView(const NRect& frame) : NativeView(frame) {}

  void LoadURL(const std::string& url);
  // The HTML with the base address for its relative links (empty: none).
  void LoadHTML(const std::string& html, const std::string& baseURL);
  // The main frame's address, the one being loaded while a load is under way; empty when
  // there is none.
  std::string CurrentURL() const;
  // A thin light grey line round the page.
  void SetBordered(bool bordered);
  bool Bordered() const { return bordered_; }

  // The owner's answer to a navigation: true lets it through, false drops it.
  std::function<bool(const std::string& url, NavigationKind kind)> decideNavigation;
  bool DecideNavigation(const std::string& url, NavigationKind kind) {
    return decideNavigation ? decideNavigation(url, kind) : true;
  }

  // What was last asked for, as the toolkit's peer loads it when it is made.
  struct Request {
    std::string url;
    std::string html;
    std::string baseURL;
    bool isHTML = false;
    int serial = 0;  // 0: nothing asked yet
  };
  const Request& LastRequest() const { return request_; }

 private:
  Request request_;
  bool bordered_ = false;
};

// What the toolkit's peer of a web view does beside a view peer's work; the GTK backend's
// peer is both.
class WebViewPeer {
 public:
  virtual ~WebViewPeer() = default;
  virtual void Load(const NativeWebView::Request& request) = 0;
  virtual std::string CurrentURL() = 0;
  virtual void BorderChanged() {}
};

// The scheme of an address in lower case; empty when it has none.
std::string URLScheme(const std::string& url);

}  // namespace platform
