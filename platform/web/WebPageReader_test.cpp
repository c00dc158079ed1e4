/*
 * Checks the page reader on small pieces of markup, and with it the resolving of addresses that
 * links and forms depend on. Most tests run a table of cases, each named by SCOPED_TRACE so that a
 * failure tells which row it came from. Links and forms are flattened into strings first, so one
 * comparison covers their number, order and content. Nothing is loaded from a network; the
 * addresses are plain text.
 */
#include "platform/web/WebPageReader.h"

#include <gtest/gtest.h>

#include "platform/web/WebCookieJar.h"

namespace web {
namespace {

TEST(WebPageReader, TitleLinksAndRefreshComeFromMarkupAsWrittenByServers) {
    struct Case {
        std::string name;
        std::string html;
        std::string title;
        // Empty parts stay in place, so "||/b|Second" is a link with neither id nor target.
        std::vector<std::string> links;  // "id|target|href|text"
        // Seconds and address as written; nullopt means that the page must have no refresh at all.
        std::optional<std::pair<double, std::string>> refresh;
    };
    // The href and title rows expect decoded entities: "&amp;" in the markup has to arrive as "&".
    // In the row with unclosed tags the parser has to end the first anchor where the second
    // begins, or both texts would run together.
    const Case cases[] = {
        {"a whole page",
         "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Bank &amp; Co</title>"
         "</head><body><a id=\"continue\" href=\"/next?x=1&amp;y=2\">Go <b>on</b></a></body></html>",
         "Bank & Co", {"continue||/next?x=1&y=2|Go on"}, std::nullopt},
        {"unclosed tags and upper case",
         "<HTML><TITLE>Old page<BODY><A HREF=/a TARGET=_blank>First<A href='/b'>Second", "Old page",
         {"|_blank|/a|First", "||/b|Second"}, std::nullopt},
        {"a fragment without html or head", "<a href=\"x\">X</a><title>Late</title>", "Late", {"||x|X"},
         std::nullopt},
        {"scripts and styles are never looked into",
         "<title>T</title><script>var a='<a href=/s>S</a>';</script><style>a{}</style>"
         "<noscript><a href=/n>N</a></noscript>",
         "T", {"||/n|N"}, std::nullopt},
        {"an anchor without href is no link", "<a name=\"top\">Top</a><a href=\"\">Here</a>", "", {"|||Here"},
         std::nullopt},
        {"UTF-8 text stays whole", "<title>Zürich – 東京</title><a href=/z>Überweisung</a>", "Zürich – 東京",
         {"||/z|Überweisung"}, std::nullopt},
        {"a meta refresh", "<head><meta http-equiv=\"refresh\" content=\"3;url=/after\"></head>", "", {},
         std::make_pair(3.0, std::string("/after"))},
        {"the first refresh counts",
         "<meta http-equiv=\"REFRESH\" content=\"0; URL = 'https://x.test/a'\">"
         "<meta http-equiv=\"refresh\" content=\"9;url=/b\">",
         "", {}, std::make_pair(0.0, std::string("https://x.test/a"))},
        {"not markup at all", std::string("\x00\x01\xff binary", 10), "", {}, std::nullopt},
        {"nothing", "", "", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WebPage page = readWebPage(c.html);
        EXPECT_EQ(page.title, c.title);
        std::vector<std::string> links;
        for (const auto& link : page.links) {
            links.push_back(link.id + "|" + link.target + "|" + link.href + "|" + link.text);
        }
        EXPECT_EQ(links, c.links);
        // An ASSERT, since the lines below dereference page.refresh. It leaves the whole test, so
        // the rows after a failing one do not run.
        ASSERT_EQ(page.refresh.has_value(), c.refresh.has_value());
        if (c.refresh) {
            EXPECT_DOUBLE_EQ(page.refresh->delaySeconds, c.refresh->first);
            EXPECT_EQ(page.refresh->url, c.refresh->second);
        }
    }
}

TEST(WebPageReader, MetaRefreshContentIsReadOrRefused) {
    struct Case {
        std::string content;
        std::optional<std::pair<double, std::string>> refresh;
    };
    // The first four rows are accepted: a bare number with an empty address, blanks around the
    // parts, a comma with quotes, and an address without "url=". The last three are refused,
    // because the number is missing, the text is empty, or no separator follows the number.
    const Case cases[] = {
        {"5", std::make_pair(5.0, std::string())},
        {" 2.5 ; url=/x", std::make_pair(2.5, std::string("/x"))},
        {"0,URL=\"/q?a=1\"", std::make_pair(0.0, std::string("/q?a=1"))},
        {"1; /bare", std::make_pair(1.0, std::string("/bare"))},
        {"url=/x", std::nullopt},
        {"", std::nullopt},
        {"4 url=/x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        // parseMetaRefresh is called directly, so no HTML parser has touched the content
        // beforehand.
        const auto refresh = parseMetaRefresh(c.content);
        ASSERT_EQ(refresh.has_value(), c.refresh.has_value());
        if (c.refresh) {
            EXPECT_DOUBLE_EQ(refresh->delaySeconds, c.refresh->first);
            EXPECT_EQ(refresh->url, c.refresh->second);
        }
    }
}

TEST(WebPageReader, LinksResolveAgainstThePageLikeABrowser) {
    // The port, the query and the fragment are all there on purpose, so that each row shows which
    // of them survive.
    const std::string base = "https://127.0.0.1:8443/connect/step?x=1#top";
    // "next" replaces the last path segment, "?y=2" keeps the path, and "#end" keeps path and
    // query. An empty location gives the page's address without its fragment. A location with a
    // scheme of its own comes through unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"/done", "https://127.0.0.1:8443/done"},
        {"next", "https://127.0.0.1:8443/connect/next"},
        {"?y=2", "https://127.0.0.1:8443/connect/step?y=2"},
        {"#end", "https://127.0.0.1:8443/connect/step?x=1#end"},
        {"", "https://127.0.0.1:8443/connect/step?x=1"},
        {"//other.test/p", "https://other.test/p"},
        {"orvane-saltedge://localhost?connection_id=1", "orvane-saltedge://localhost?connection_id=1"},
        {"mailto:help@bank.test", "mailto:help@bank.test"},
    };
    for (const auto& [location, resolved] : cases) {
        EXPECT_EQ(resolveWebLocation(base, location), resolved) << location;
    }
}

TEST(WebPageReader, GetFormsGiveTheirFieldsAndSubmitControlsAndOtherFormsNothing) {
    struct Case {
        std::string name;
        std::string html;
        // "action|field=value,...|id:name=value:text;..." per form
        std::vector<std::string> forms;
    };
    // Expected strings follow the markup's order. In the first row the second button has no id, so
    // its part begins with the colon. In the checkbox row "a=on" shows the value sent by a checked
    // box that has none, and "b" is missing because it is unchecked. A form without fields and
    // buttons is just "||".
    const Case cases[] = {
        {"a list of submit buttons sharing a name",
         "<form method=\"get\" action=\"select\"><input type=\"hidden\" name=\"token\" value=\"T 1\">"
         "<ul><li><button type=\"submit\" name=\"institution_id\" value=\"ins_1\" id=\"ins-ins_1\">First "
         "Bank</button></li><li><button name=\"institution_id\" value=\"ins_2\">Second</button></li></ul></form>",
         {"select|token=T 1|ins-ins_1:institution_id=ins_1:First Bank;:institution_id=ins_2:Second"}},
        {"method in upper case, no action, a submit input",
         "<FORM METHOD=GET><input name=q value=x><input type=submit id=go value=Search></FORM>",
         {"|q=x|go::Search"}},
        {"boxes only when checked, controls that send nothing left out",
         "<form><input type=checkbox name=a checked><input type=checkbox name=b value=1>"
         "<input type=radio name=r value=2 checked><input type=text name=t disabled value=no>"
         "<input value=nameless><input type=reset><input type=file name=f>"
         "<button type=button id=b1>Not a submit</button><button disabled id=b2>Off</button>"
         "<button id=ok>OK</button></form>",
         {"|a=on,r=2|ok::OK"}},
        {"a POST form is not read, and neither are its controls",
         "<form method=\"post\" action=\"/pay\"><input name=x value=1><button id=pay>Pay</button></form>"
         "<form action=\"/b\"><button id=b>B</button></form>",
         {"/b||b::B"}},
        {"links inside a form stay links", "<form><a id=exit href=\"plaidlink://exit\">Exit</a></form>", {"||"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WebPage page = readWebPage(c.html);
        std::vector<std::string> forms;
        for (const auto& form : page.forms) {
            std::string text = form.action + "|";
            for (size_t i = 0; i < form.fields.size(); ++i) {
                // The separator goes before every field but the first, so two fields read
                // "a=on,r=2" with no comma at the end.
                text += (i ? "," : "") + form.fields[i].name + "=" + form.fields[i].value;
            }
            text += "|";
            for (size_t i = 0; i < form.buttons.size(); ++i) {
                const auto& b = form.buttons[i];
                // A button without a name leaves the middle part empty, as in "go::Search", even
                // though its value is set.
                text += (i ? ";" : "") + b.id + ":" + (b.name.empty() ? "" : b.name + "=" + b.value) + ":" + b.text;
            }
            forms.push_back(text);
        }
        EXPECT_EQ(forms, c.forms);
    }
    // cases[4] is the row with the link inside a form. Its form string cannot show the link, so
    // the links are counted here; a new row put before it would shift this index.
    EXPECT_EQ(readWebPage(cases[4].html).links.size(), 1u);
}

TEST(WebPageReader, AFormSubmissionReplacesTheActionsQueryWithTheEncodedFields) {
    const std::string base = "https://127.0.0.1:8443/link/v2/stable/link.html?token=old#top";
    // The action brings a query and a fragment that must both disappear. The field values hold a
    // space, "&", "=" and non-ASCII letters, which would break the query if sent as they are.
    WebPageForm form{"select?stale=1#x", {{"token", "a b&c=d"}, {"t\u00fc", "\u6771"}}, {}};
    const WebPageFormButton named{"ins-1", "institution_id", "ins_1", "First"};
    const WebPageFormButton nameless{"go", "", "", "Go"};
    // "a b&c=d" becomes "a%20b%26c%3Dd", and the non-ASCII letters become the percent-encoded
    // bytes of their UTF-8 form. The pressed button's pair comes after the fields.
    EXPECT_EQ(formSubmissionURL(base, form, named),
              "https://127.0.0.1:8443/link/v2/stable/select?token=a%20b%26c%3Dd&t%C3%BC=%E6%9D%B1&"
              "institution_id=ins_1");
    form.fields.clear();
    // With no fields and a nameless button nothing is sent, yet the question mark stays.
    EXPECT_EQ(formSubmissionURL(base, form, nameless), "https://127.0.0.1:8443/link/v2/stable/select?");
    form.action.clear();
    // Without an action the page's own address is the target, and its old token and fragment are
    // dropped like those of an action.
    EXPECT_EQ(formSubmissionURL(base, form, named),
              "https://127.0.0.1:8443/link/v2/stable/link.html?institution_id=ins_1");
}

}  // namespace
}  // namespace web
