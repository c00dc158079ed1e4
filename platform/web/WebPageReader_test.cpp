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
        std::vector<std::string> links;  // "id|target|href|text"
        std::optional<std::pair<double, std::string>> refresh;
    };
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
        const auto refresh = parseMetaRefresh(c.content);
        ASSERT_EQ(refresh.has_value(), c.refresh.has_value());
        if (c.refresh) {
            EXPECT_DOUBLE_EQ(refresh->delaySeconds, c.refresh->first);
            EXPECT_EQ(refresh->url, c.refresh->second);
        }
    }
}

TEST(WebPageReader, LinksResolveAgainstThePageLikeABrowser) {
    const std::string base = "https://127.0.0.1:8443/connect/step?x=1#top";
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

}  // namespace
}  // namespace web
