/*
 * Turns a setting into an address fit to use, and shows the manual in one reused window.
 * ServiceAddress reads the setting and passes it through IsServiceAddress, and both manual address
 * builders start from its result. An empty string therefore travels unchanged from an unset or
 * refused setting to ShowManualAt, which shows a message instead of a window. LoadPage checks the
 * finished address again and takes https only, so an http address on this machine passes as a
 * setting but does not load in the window.
 */
#include "app/network/services.h"

#include <glib.h>

#include <algorithm>

#include "app/document/prefs.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "framework/forms/webview.h"
#include "framework/views/window.h"
#include "platform/webview.h"

const char kNoManualMessage[] =
    "No manual is set up. Give its address as \"manual\" in the [Services] group of the preferences.";

namespace {

constexpr char kServicesGroup[] = "Services";
CManualForm* gManualForm = nullptr;  // the one manual window

bool IsLoopback(const char* host) {
  const std::string name = host ? host : "";
  if (name == "localhost" || name == "::1" || name == "[::1]") return true;
  // The prefix alone is not enough: the host name "127.example.org" starts with "127." too, so the
  // text must also be a literal IP address.
  return g_hostname_is_ip_address(name.c_str()) && name.rfind("127.", 0) == 0;
}

}  // namespace

const char* ServiceKey(ServiceKind kind) {
  switch (kind) {
    case ServiceKind::kManual: return "manual";
    case ServiceKind::kWebsite: return "website";
    case ServiceKind::kUpdate: return "update";
    case ServiceKind::kNews: return "news";
    case ServiceKind::kChangeHistory: return "change-history";
  }
  return "";
}

bool IsServiceAddress(const std::string& address) {
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  bool good = host && *host && g_uri_get_userinfo(uri) == nullptr &&
              (g_ascii_strcasecmp(scheme, "https") == 0 || (g_ascii_strcasecmp(scheme, "http") == 0 && IsLoopback(host)));
  g_uri_unref(uri);
  return good;
}

std::string ServiceAddress(ServiceKind kind) {
  const std::string address = ReadAppDomainText(kServicesGroup, ServiceKey(kind));
  if (address.empty()) return {};
  if (!IsServiceAddress(address)) {
    ConsoleOutput("[ERROR] the %s address is refused: only https, or http to this machine", ServiceKey(kind));
    return {};
  }
  return address;
}

std::string ManualAddress(const std::string& keyword) {
  std::string address = ServiceAddress(ServiceKind::kManual);
  if (address.empty() || keyword.empty()) return address;
  // Any fragment of the setting ends the address; the query goes before it.
  const size_t fragment = address.find('#');
  if (fragment != std::string::npos) address.resize(fragment);
  gchar* escaped = g_uri_escape_string(keyword.c_str(), nullptr, FALSE);
  address += (address.find('?') == std::string::npos ? "?keyword=" : "&keyword=");
  address += escaped;
  g_free(escaped);
  return address;
}

std::string ManualPageAddress(const std::string& page) {
  std::string address = ServiceAddress(ServiceKind::kManual);
  if (address.empty()) return address;
  // The page replaces the last part of the path; the setting's query and fragment go.
  const size_t end = std::min(address.find('#'), address.find('?'));
  // A character that is not found gives npos, the largest size_t, so the minimum is the earlier of
  // the two that exist.
  if (end != std::string::npos) address.resize(end);
  const size_t authority = address.find("://");
  const size_t path = address.find('/', authority == std::string::npos ? 0 : authority + 3);
  if (path == std::string::npos)
    address += '/';
  else
    address.resize(address.rfind('/') + 1);
  gchar* escaped = g_uri_escape_string(page.c_str(), nullptr, FALSE);
  address += escaped;
  g_free(escaped);
  return address;
}

bool CManualForm::LoadPage(const std::string& address) {
  auto* page = dynamic_cast<CWebView*>(GetPane(kPageItem, 0));
  if (!page) return false;
  if (g_ascii_strncasecmp(address.c_str(), "https://", 8) != 0 || !IsServiceAddress(address)) {
    ConsoleOutput("[ERROR] the manual loads only https pages, not %s", address.c_str());
    return false;
  }
  // The address is encoded already: the item's LoadURL would encode its "%" again.
  ++page->pendingLoads;
  page->lastAddress = address;
  if (platform::NativeWebView* view = page->WebView()) view->LoadURL(address);
  return true;
}

void CManualForm::Dispose() {
  // The pointer is dropped before the base class disposes of the form, so that the next request
  // opens a new window instead of using a dead one.
  if (gManualForm == this) gManualForm = nullptr;
  CForm::Dispose();
}

namespace {

CManualForm* ShowManualAt(const std::string& address) {
  if (address.empty()) {
    SimpleAlert("Manual", kNoManualMessage, 2);
    return nullptr;
  }
  if (!gManualForm) {
    auto* form = new CManualForm;
    // A form that fails to open disposes of itself.
    if (!form->IForm(CManualForm::kForm, nullptr, nullptr)) return nullptr;
    // Stored only after IForm succeeded, so a form that disposed of itself is never kept here.
    gManualForm = form;
  }
  if (gManualForm->window) gManualForm->window->Select();
  gManualForm->LoadPage(address);
  return gManualForm;
}

}  // namespace

CManualForm* ShowManual(const std::string& keyword) { return ShowManualAt(ManualAddress(keyword)); }

CManualForm* ShowManualPage(const std::string& page) { return ShowManualAt(ManualPageAddress(page)); }
