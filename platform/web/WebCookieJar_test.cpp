/*
 * Checks the cookie jar's rules on origin, Secure and removal, the resolving of redirect
 * locations, and the form body that is read out of a scripted sign-in page. All of it works on
 * plain strings, with no server or network. The jar test is one running story in which each step
 * builds on the cookies left by the one before, while the other two go through tables of
 * independent cases.
 */
#include "platform/web/WebCookieJar.h"

#include <gtest/gtest.h>

#include "platform/web/HeadlessWebAuthenticationSession.h"

namespace web {
namespace {

TEST(WebCookieJar, CookiesGoBackToTheirOwnOriginOnly) {
    WebCookieJar jar;
    EXPECT_TRUE(jar.empty());
    jar.store("https://127.0.0.1:8443/fake/Google", "session=abc; Path=/; Secure; HttpOnly");
    jar.store("https://127.0.0.1:8443/oauth2/authorize", "theme=dark");
    // Neither this nor the next line stores anything: one has no '=' and the other has an empty
    // name. The exact header expected below would show either of them.
    jar.store("https://127.0.0.1:8443/x", "no-value-pair");
    jar.store("https://127.0.0.1:8443/x", "=nameless");
    // The two cookies came from different paths and both go to a third, in name order.
    EXPECT_EQ(jar.cookieHeader("https://127.0.0.1:8443/logout?x=1"), "session=abc; theme=dark");
    // Another port, another host: nothing; over http the secure cookie stays behind.
    EXPECT_EQ(jar.cookieHeader("https://127.0.0.1:9443/"), std::nullopt);
    EXPECT_EQ(jar.cookieHeader("https://localhost:8443/"), std::nullopt);
    // The port is the same, so the same entry is found, and only the Secure flag holds "session"
    // back.
    EXPECT_EQ(jar.cookieHeader("http://127.0.0.1:8443/"), "theme=dark");
    EXPECT_EQ(jar.cookieHeader("ova://callback"), std::nullopt);
    // A new value replaces the old; Max-Age=0 or less removes it.
    jar.store("https://127.0.0.1:8443/", "theme=light");
    EXPECT_EQ(jar.cookieHeader("https://127.0.0.1:8443/"), "session=abc; theme=light");
    jar.store("https://127.0.0.1:8443/", "session=; Max-Age=0; Path=/");
    // Written in lower case on purpose, since attribute names are matched without regard to case.
    jar.store("https://127.0.0.1:8443/", "theme=; max-age=-1");
    EXPECT_EQ(jar.cookieHeader("https://127.0.0.1:8443/"), std::nullopt);
    // The origin's entry still exists at this point, but with no cookies in it.
    EXPECT_TRUE(jar.empty());
    // The default port meets its written-out form.
    jar.store("https://example.test/", "a=1");
    EXPECT_EQ(jar.cookieHeader("https://example.test:443/b"), "a=1");
}

TEST(WebCookieJar, LocationsResolveAgainstThePageTheyCameFrom) {
    struct Case {
        const char* base;
        const char* location;
        const char* expected;
    };
    for (const Case& c : {
             Case{"https://127.0.0.1:8443/oauth2/authorize?x=1", "/fake/Google?request_token=t",
                  "https://127.0.0.1:8443/fake/Google?request_token=t"},
             Case{"https://127.0.0.1:8443/a/b", "ova://callback?code=1", "ova://callback?code=1"},
             Case{"https://127.0.0.1:8443/a/b?q", "c", "https://127.0.0.1:8443/a/c"},
             Case{"https://127.0.0.1:8443/a", "//other.test/x", "https://other.test/x"},
             Case{"https://127.0.0.1:8443", "/y", "https://127.0.0.1:8443/y"},
         }) {
        // The location is the message because the rows have no name, and it tells which one
        // failed.
        EXPECT_EQ(resolveWebLocation(c.base, c.location), c.expected) << c.location;
    }
}

TEST(ScriptedSignInForm, ThePageIsSubmittedAsItScriptsItself) {
    struct Case {
        const char* name;
        std::string html;
        // Empty when the page holds no form that can be submitted.
        std::optional<std::string> body;
    };
    // The token is written as HTML: "a&amp;b c" stands for "a&b c", which has to be decoded first
    // and then percent-encoded to "a%26b%20c" in the body.
    const std::string head =
        "<form id=\"sign-in\" method=\"post\" action=\"/fake/Google\">\n"
        "<input type=\"hidden\" name=\"request_token\" value=\"a&amp;b c\">\n";
    // The bodies list the hidden field first, then the identity, then the action. In the first
    // case identity 1 is checked and its data-answer is "cancel", so the body ends in
    // "identity=1&action=cancel"; "fail" is posted as "approve".
    for (const Case& c : {
             Case{"the checked identity approved",
                  head +
                      "<label><input type=\"radio\" name=\"identity\" value=\"0\" "
                      "data-answer=\"approve\"> A</label>\n"
                      "<label><input type=\"radio\" name=\"identity\" value=\"1\" "
                      "data-answer=\"cancel\" checked> B</label>\n</form>",
                  "request_token=a%26b%20c&identity=1&action=cancel"},
             Case{"a failing identity is approved",
                  head +
                      "<input type=\"radio\" name=\"identity\" value=\"0\" data-answer=\"fail\" "
                      "checked>\n</form>",
                  "request_token=a%26b%20c&identity=0&action=approve"},
             Case{"no identity: cancelled", head + "<p>None.</p></form>",
                  "request_token=a%26b%20c&action=cancel"},
             Case{"another form", "<form id=\"search\" action=\"/s\"><input name=q></form>",
                  std::nullopt},
             Case{"no action", "<form id=\"sign-in\" method=\"post\"></form>", std::nullopt},
             Case{"no form", "<p id=\"error\">The redirect URI is not registered.</p>",
                  std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        const auto form = scriptedSignInForm(c.html);
        // Fatal, because the lines below read both the form and the expected body, and so both
        // must be present or both absent.
        ASSERT_EQ(form.has_value(), c.body.has_value());
        if (!form) continue;
        // The action is passed on just as the page wrote it, still relative to the page's URL.
        EXPECT_EQ(form->action, "/fake/Google");
        EXPECT_EQ(form->body, *c.body);
    }
}

}  // namespace
}  // namespace web
