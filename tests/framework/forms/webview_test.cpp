// The web view item without a window toolkit: the template's text loads as HTML or as an
// address, addresses are loaded as SimpleURLEncode leaves them, the program's own loads go
// ahead, and a link the user follows opens outside only for http, https and mailto.
#include "framework/forms/webview.h"

#include <string>
#include <vector>

#include "foundation/core/log.h"
#include "framework/panes_fixture.h"
#include "platform/webview.h"

namespace qs_test {
namespace {

// No page is really shown here: LastRequest tells what the item asked the platform view to load,
// and the tests call DecideNavigation themselves to ask whether a navigation may go ahead. A load
// by the program raises pendingLoads, and the next decision uses it up and answers true. With none
// pending, a navigation counts as leaving the view, and its address goes to Launched or is refused
// with a log line, unless openLinksOutside is 0.
class WebViewTest : public PanesFormTest {
 protected:
  static CWebView* View(CForm* form) {
    return dynamic_cast<CWebView*>(form->GetPane(4, kItemWebView));
  }
};

TEST(SimpleURLEncode, EncodesSpacesPercentSignsAndNulBytesOnly) {
  struct Case {
    std::string text, encoded;
  };
  // Characters with a role in an address, such as ? & = #, and bytes above 127 pass through
  // unchanged. The NUL case gives its length, 3, because the string would otherwise end at the
  // NUL.
  for (const Case& c : {Case{"a b%c", "a%20b%25c"},
                        Case{"https://example.com/help?page=1&x=y#top", "https://example.com/help?page=1&x=y#top"},
                        Case{std::string("a\0b", 3), "a%00b"},
                        Case{"caf\xC3\xA9 100%", "caf\xC3\xA9%20100%25"},
                        Case{"", ""}}) {
    EXPECT_EQ(SimpleURLEncode(c.text), c.encoded) << c.text;
  }
}

TEST_F(WebViewTest, ATemplateTextStartingWithALessThanSignLoadsAsHTML) {
  CForm* form = OpenPanes();
  ASSERT_NE(form, nullptr);
  CWebView* view = View(form);
  ASSERT_NE(view, nullptr);
  const platform::NativeWebView::Request& request = view->WebView()->LastRequest();
  EXPECT_TRUE(request.isHTML);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(request.html.rfind("<html>", 0), 0u);
  // HTML loaded as text has no address of its own, and the field reads as the blank page.
  EXPECT_EQ(form->GetFieldString(4), "about:blank");
  EXPECT_EQ(view->GetEnclosure(), form->xwindow) << "a web view never lies on a tab control";
  form->Dispose();

  // Item 1 has an address with a space, and its option=1 turns on the border. Item 2 has neither
  // text nor the enabled flag, so it must load nothing and stay disabled.
  const std::string source =
      "form 132 name=\"help\" title=\"Help\" rect=0,0,300,200 kind=document placement=0\n"
      "item 1 webview rect=0,0,300,200 flags=enabled,visible option=1 "
      "text=\"https://help.example.com/Getting started.html\"\n"
      "item 2 webview rect=0,0,10,10 flags=visible\n";
  form = OpenSource("132-help.txt", source);
  ASSERT_NE(form, nullptr);
  auto* help = dynamic_cast<CWebView*>(form->GetPane(1, kItemWebView));
  EXPECT_FALSE(help->WebView()->LastRequest().isHTML);
  // Loaded as encoded: an address with a space still names its page.
  EXPECT_EQ(form->GetFieldString(1), "https://help.example.com/Getting%20started.html");
  EXPECT_TRUE(help->bordered);
  EXPECT_TRUE(help->WebView()->Bordered());
  auto* empty = dynamic_cast<CWebView*>(form->GetPane(2, kItemWebView));
  EXPECT_EQ(empty->WebView()->LastRequest().serial, 0) << "an empty text loads nothing";
  EXPECT_FALSE(empty->IsEnabled());
  form->Dispose();
}

TEST_F(WebViewTest, TheProgramsLoadsGoAheadAndFollowedLinksOpenOutsideForWebAndMailOnly) {
  CForm* form = OpenPanes();
  ASSERT_NE(form, nullptr);
  CWebView* view = View(form);
  platform::NativeWebView* web = view->WebView();
  using platform::NavigationKind;
  // Opening the form loaded the template's HTML, and that load still waits for its decision.
  EXPECT_EQ(view->pendingLoads, 1);
  EXPECT_TRUE(web->DecideNavigation("about:blank", NavigationKind::Other));
  EXPECT_EQ(view->pendingLoads, 0);
  // Another load by the program, which the view asks about in its encoded form, with %20 for the
  // space.
  view->LoadURL("https://example.com/a page");
  EXPECT_TRUE(web->DecideNavigation("https://example.com/a%20page", NavigationKind::Other));
  struct Case {
    const char* url;
    NavigationKind kind;
    bool launched;
  };
  ClearLastError();
  // Nothing is pending now, so each of these is kept out of the view. The kind makes no
  // difference: a navigation of kind Other is launched like a clicked link. Only the scheme
  // decides, in either case of letters.
  for (Case c : {Case{"https://example.com/", NavigationKind::LinkClicked, true},
                 Case{"HTTP://example.com/", NavigationKind::LinkClicked, true},
                 Case{"mailto:books@example.com", NavigationKind::LinkClicked, true},
                 Case{"https://example.com/script", NavigationKind::Other, true},
                 Case{"file:///etc/passwd", NavigationKind::LinkClicked, false},
                 Case{"javascript:alert(1)", NavigationKind::LinkClicked, false},
                 Case{"quillstack://open", NavigationKind::LinkClicked, false}}) {
    // Taken afresh for each case, so the check sees exactly one new launch or none.
    size_t before = Launched().size();
    EXPECT_FALSE(web->DecideNavigation(c.url, c.kind)) << c.url << ": never inside the view";
    EXPECT_EQ(Launched().size(), before + (c.launched ? 1 : 0)) << c.url;
    if (!c.launched) {
      EXPECT_EQ(GetLastErrorFromLog(), std::string("link not opened: ") + c.url);
    }
  }
  // With the setting off, the view follows the link itself, and Launched keeps the four addresses
  // from the cases above.
  view->openLinksOutside = 0;
  EXPECT_TRUE(web->DecideNavigation("https://example.com/next", NavigationKind::LinkClicked));
  EXPECT_EQ(Launched().size(), 4u);
  form->Dispose();
}

TEST_F(WebViewTest, TheAddressCheckerLivesAsLongAsTheItem) {
  // The chore list may not exist before a form opens; that counts as 0.
  int32_t before = app->idleChores ? app->idleChores->GetNumItems() : 0;
  CForm* form = OpenPanes();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(app->idleChores->GetNumItems(), before + 1);
  // An idle pass runs the chores, and the checker must still be in the list afterwards.
  app->Idle(nullptr);
  EXPECT_EQ(app->idleChores->GetNumItems(), before + 1) << "it never finishes";
  form->Dispose();
  // Disposing the form has to take the checker out, or a later idle pass would run it for an item
  // that is gone.
  EXPECT_EQ(app->idleChores->GetNumItems(), before);
}

}  // namespace
}  // namespace qs_test
