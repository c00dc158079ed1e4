/*
 * Builds small HTML pages, redirects and link addresses as strings, with no state between calls.
 * Text placed in a page goes through htmlEscape, and values placed in an address go through
 * percentEncode.
 */
#include "server/common/HtmlReplies.h"

namespace orvc {

std::string htmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// Only the title is escaped. The content goes in as markup, so the caller must pass any outside
// text in it through htmlEscape first.
HttpResponse htmlPage(int status, const std::string& title, const std::string& content) {
    HttpResponse response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    response.headers.emplace("Cache-Control", "no-store");
    response.body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                    htmlEscape(title) + "</title></head>\n<body>\n<h1>" + htmlEscape(title) +
                    "</h1>\n" + content + "\n</body></html>\n";
    return response;
}

HttpResponse redirectTo(const std::string& location) {
    HttpResponse response;
    response.status = 302;
    response.contentType = "text/html; charset=utf-8";
    response.headers.emplace("Location", location);
    response.headers.emplace("Cache-Control", "no-store");
    return response;
}

// The first pair is joined with '?' unless the address already has one. "/cb?x=1" with the pair a,
// "b/c" gives "/cb?x=1&a=b%2Fc"; with no pairs the address is unchanged.
std::string withQuery(const std::string& uri,
                      const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out = uri;
    char separator = uri.find('?') == std::string::npos ? '?' : '&';
    for (const auto& [name, value] : pairs) {
        out += separator + percentEncode(name, false) + "=" + percentEncode(value, false);
        separator = '&';
    }
    return out;
}

}  // namespace orvc
