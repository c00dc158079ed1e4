#pragma once

// What the web view takes from a page: its title, its links and its meta refresh. The page is
// read by libxml2's HTML parser and nothing else happens: no script runs, nothing is fetched,
// malformed markup is read as far as it goes.

#include <optional>
#include <string>
#include <vector>

namespace web {

struct WebPageLink {
    std::string href;    // as written (resolve against the page's URL)
    std::string id;      // the element's id, empty when it has none
    std::string target;  // "_blank" opens a new window
    std::string text;    // the link's text, blanks collapsed
};

struct WebPageRefresh {
    double delaySeconds = 0;
    std::string url;  // as written; empty reloads the page itself
};

struct WebPage {
    std::string title;
    std::vector<WebPageLink> links;
    std::optional<WebPageRefresh> refresh;
};

// Reads `html` as UTF-8. Never fails: a page that is no HTML at all gives an empty page.
WebPage readWebPage(const std::string& html);

// The refresh a meta element's content ("5; url=/next") asks for; none when it is malformed.
std::optional<WebPageRefresh> parseMetaRefresh(const std::string& content);

}  // namespace web
