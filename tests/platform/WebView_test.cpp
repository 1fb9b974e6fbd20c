// Tests of the web view's platform side that need no display: the origins that decide
// which pages may talk to their owner, and the runtime's answer without a display.
#include <gtest/gtest.h>

#include <string>

#include "platform/WebView.h"

namespace {

TEST(WebOrigin, SchemeHostAndPortAsBrowsersCompareThem) {
    const struct {
        const char* url;
        const char* origin;
    } cases[] = {
        {"https://Example.COM/a/b?c#d", "https://example.com"},
        {"https://example.com:443/", "https://example.com"},
        {"http://example.com:80", "http://example.com"},
        {"http://example.com:8080/x", "http://example.com:8080"},
        {"https://user:secret@example.com/", "https://example.com"},
        {"https://example.com:/", "https://example.com"},
        {"http://[::1]:8000/", "http://[::1]:8000"},
        {"http://[::1]/", "http://[::1]"},
        {"FILE:///tmp/page.html", "file://"},
        {"file:///home/user/other.html", "file://"},
        {"about:blank", ""},
        {"data:text/html,<p>x</p>", ""},
        {"javascript:alert(1)", ""},
        {"example.com/page", ""},
        {"", ""},
        {"://example.com", ""},
        {"https:///path", ""},
        {"ht tp://example.com", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kvplat::WebOrigin(c.url), c.origin) << c.url;
}

TEST(WebOrigin, PagesWithoutAnOriginAreNeverTheSame) {
    EXPECT_TRUE(kvplat::SameWebOrigin("https://example.com/a", "https://EXAMPLE.com:443/b"));
    EXPECT_TRUE(kvplat::SameWebOrigin("file:///a.html", "file:///b/c.html"));
    EXPECT_FALSE(kvplat::SameWebOrigin("https://example.com/", "http://example.com/"));
    EXPECT_FALSE(kvplat::SameWebOrigin("https://example.com/", "https://example.com.evil.net/"));
    EXPECT_FALSE(kvplat::SameWebOrigin("https://evil.net/?https://example.com", "https://example.com/"));
    EXPECT_FALSE(kvplat::SameWebOrigin("about:blank", "about:blank"));
    EXPECT_FALSE(kvplat::SameWebOrigin("data:text/html,x", "data:text/html,x"));
    EXPECT_FALSE(kvplat::SameWebOrigin("", ""));
}

TEST(WebViewRuntime, IsNotAvailableWithoutADisplayAndMakesNoPage) {
    // Test programs run without DISPLAY.
    std::string reason;
    EXPECT_FALSE(kvplat::WebViewRuntimeAvailable(&reason));
    EXPECT_EQ(reason, "no X11 display");
    EXPECT_EQ(kvplat::WebPageCreate({}, {}), nullptr);
}

}  // namespace
