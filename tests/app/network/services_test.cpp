// The service addresses of the preferences, the manual's address for a keyword and the
// manual's window, which loads only https pages.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/document/prefs.h"
#include "app/network/services.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/webview.h"
#include "platform/alert.h"
#include "platform/webview.h"
#include "app/shell_fixture.h"

namespace qs_test {
namespace {

void SetService(const char* key, const std::string& address) {
  ASSERT_TRUE(WriteAppDomainText("Services", key, &address));
}

class Services : public AppTest {
 protected:
  void SetUp() override {
    std::error_code ignored;
    std::filesystem::remove_all(std::string(std::getenv("XDG_CONFIG_HOME")) + "/quillstack", ignored);
    AppTest::SetUp();
    gFormTemplateTable = kBuiltInFormTemplates;
  }
  void TearDown() override {
    if (form) form->Dispose();
    form = nullptr;
    AppTest::TearDown();
  }
  std::string LoadedURL() {
    auto* page = dynamic_cast<CWebView*>(form->GetPane(CManualForm::kPageItem, 0));
    return page && page->WebView() ? page->WebView()->LastRequest().url : "";
  }
  CManualForm* form = nullptr;
};

TEST_F(Services, AddressesAreEmptyByDefaultAndOnlyHttpsOrLoopbackHttp) {
  for (ServiceKind kind : {ServiceKind::kManual, ServiceKind::kWebsite, ServiceKind::kUpdate, ServiceKind::kNews,
                           ServiceKind::kChangeHistory})
    EXPECT_EQ(ServiceAddress(kind), "") << ServiceKey(kind);
  struct Case {
    const char* address;
    bool taken;
  } cases[] = {
      {"https://example.org/manual", true},
      {"HTTPS://example.org/", true},
      {"http://127.0.0.1:8080/news", true},
      {"http://localhost/update", true},
      {"http://[::1]:9000/", true},
      {"http://example.org/manual", false},
      {"http://127.example.org/", false},
      {"https://user:secret@example.org/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https:///nohost", false},
      {"example.org", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SetService("news", c.address);
    EXPECT_EQ(ServiceAddress(ServiceKind::kNews), c.taken ? c.address : "") << c.address;
  }
  SetService("change-history", "https://example.org/changes");
  EXPECT_EQ(ServiceAddress(ServiceKind::kChangeHistory), "https://example.org/changes");
}

TEST_F(Services, KeywordsArePercentEncodedIntoTheQuery) {
  EXPECT_EQ(ManualAddress("Tax & GST"), "") << "no manual set";
  struct Case {
    const char* manual;
    const char* keyword;
    const char* address;
  } cases[] = {
      {"https://example.org/manual", "", "https://example.org/manual"},
      {"https://example.org/manual", "Tax & GST", "https://example.org/manual?keyword=Tax%20%26%20GST"},
      {"https://example.org/manual", "#3 ?a=b", "https://example.org/manual?keyword=%233%20%3Fa%3Db"},
      {"https://example.org/m?lang=en", "Périodes", "https://example.org/m?lang=en&keyword=P%C3%A9riodes"},
      {"https://example.org/m#top", "GST", "https://example.org/m?keyword=GST"},
  };
  for (const Case& c : cases) {
    SetService("manual", c.manual);
    EXPECT_EQ(ManualAddress(c.keyword), c.address) << c.keyword;
  }
}

TEST_F(Services, WithoutAManualManualSaysSoElseItsWindowLoadsOnlyHttps) {
  EXPECT_EQ(ShowManual("GST"), nullptr);
  ASSERT_EQ(platform::HeadlessAlerts::Instance().Shown().size(), 1u);
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown()[0].informativeText, kNoManualMessage);

  SetService("manual", "https://example.org/manual");
  form = ShowManual("Tax & GST");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(LoadedURL(), "https://example.org/manual?keyword=Tax%20%26%20GST");
  // The one window is reused.
  EXPECT_EQ(ShowManual("Periods"), form);
  EXPECT_EQ(LoadedURL(), "https://example.org/manual?keyword=Periods");
  EXPECT_FALSE(form->LoadPage("http://127.0.0.1/manual"));
  EXPECT_FALSE(form->LoadPage("file:///etc/passwd"));
  EXPECT_EQ(LoadedURL(), "https://example.org/manual?keyword=Periods");
}

}  // namespace
}  // namespace qs_test
