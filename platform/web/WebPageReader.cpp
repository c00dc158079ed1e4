/*
 * Turns a page's HTML into a WebPage: libxml2 builds a tree, one recursive walk copies out the
 * title, links, GET forms and first usable refresh, and the tree is freed. The result holds copied
 * strings, so nothing in it points into the tree afterwards. Controls reach their form through its
 * index in page.forms, which the walk hands down to the children. Building a form's address and
 * reading a refresh text need no tree and work on strings alone.
 */
#include "platform/web/WebPageReader.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <strings.h>

#include <cctype>
#include <cstdlib>

#include "platform/foundation/URLComponents.h"
#include "platform/web/WebCookieJar.h"

namespace web {

namespace web_page_detail {

// xmlGetProp hands back an allocated copy, which has to be released with xmlFree once it is in the
// string. A missing attribute and an empty one both come out as an empty string; where the
// difference matters, callers ask hasAttribute.
std::string attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) return {};
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

std::string collapsedText(xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    if (content == nullptr) return {};
    std::string out;
    bool blank = false;
    for (const xmlChar* c = content; *c != 0; ++c) {
        if (std::isspace(*c)) {
            // A run of blanks is only remembered here and written as one space when the next
            // visible character arrives. Leading blanks vanish because out is still empty,
            // trailing ones because nothing follows: " Go  on " gives "Go on".
            blank = !out.empty();
            continue;
        }
        if (blank) out.push_back(' ');
        blank = false;
        out.push_back(static_cast<char>(*c));
    }
    xmlFree(content);
    return out;
}

bool named(xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           ::strcasecmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

bool hasAttribute(xmlNode* node, const char* name) {
    return xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// An input of the form being read: a field it sends, a submit control, or nothing (buttons
// that send nothing, files, unchecked boxes, disabled controls).
void readInput(xmlNode* node, WebPageForm& form) {
    if (hasAttribute(node, "disabled")) return;
    const std::string type = lowered(attribute(node, "type"));
    const std::string name = attribute(node, "name");
    if (type == "submit") {
        const std::string value = attribute(node, "value");
        // A submit input has no inner text, so its value is also its caption. "Submit" replaces an
        // empty caption only; the value sent stays empty.
        form.buttons.push_back({attribute(node, "id"), name, value, value.empty() ? "Submit" : value});
        return;
    }
    if (type == "button" || type == "reset" || type == "image" || type == "file" || name.empty()) return;
    if (type == "checkbox" || type == "radio") {
        if (!hasAttribute(node, "checked")) return;
        // A checked box without a value attribute sends "on", while value="" sends an empty
        // string, hence the test for the attribute itself.
        const std::string value = hasAttribute(node, "value") ? attribute(node, "value") : "on";
        form.fields.push_back({name, value});
        return;
    }
    form.fields.push_back({name, attribute(node, "value")});
}

// `form` is the index in page.forms of the GET form the nodes lie in, or -1.
void walk(xmlNode* node, WebPage& page, bool& titled, long form = -1) {
    for (; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        // Script and style bodies are text to the parser; they are never looked into.
        if (named(node, "script") || named(node, "style")) continue;
        // The flag is shared by the whole recursion and kept apart from page.title, so that an
        // empty first title still keeps a later one out.
        if (named(node, "title") && !titled) {
            page.title = collapsedText(node);
            titled = true;
            continue;
        }
        // Malformed content leaves page.refresh empty, so the next refresh meta gets its chance;
        // the first one that parses is kept.
        if (named(node, "meta") && !page.refresh &&
            ::strcasecmp(attribute(node, "http-equiv").c_str(), "refresh") == 0) {
            page.refresh = parseMetaRefresh(attribute(node, "content"));
        }
        if (named(node, "a")) {
            // An anchor without href names a place in the page; it is no link.
            if (xmlHasProp(node, reinterpret_cast<const xmlChar*>("href")) != nullptr) {
                page.links.push_back({attribute(node, "href"), attribute(node, "id"),
                                      attribute(node, "target"), collapsedText(node)});
            }
            // Nothing below an anchor is visited: its text has been collected as a whole, and
            // controls inside it are not read.
            continue;
        }
        // A form element opens a new form only outside a GET form. Nested in one, it falls through
        // to the last line of the loop and its controls join the outer form.
        if (named(node, "form") && form < 0) {
            const std::string method = lowered(attribute(node, "method"));
            if (method.empty() || method == "get") {
                page.forms.push_back({attribute(node, "action"), {}, {}});
                // The form was just pushed, so its index is the last one: as the second form of a
                // page it passes 1 to its children.
                walk(node->children, page, titled, static_cast<long>(page.forms.size()) - 1);
            } else {
                // A form the view cannot send: its controls are no rows.
                walk(node->children, page, titled, -1);
            }
            continue;
        }
        if (form >= 0 && named(node, "input")) {
            readInput(node, page.forms[static_cast<size_t>(form)]);
            continue;
        }
        if (form >= 0 && named(node, "button")) {
            const std::string type = lowered(attribute(node, "type"));
            if ((type.empty() || type == "submit") && !hasAttribute(node, "disabled")) {
                page.forms[static_cast<size_t>(form)].buttons.push_back(
                    {attribute(node, "id"), attribute(node, "name"), attribute(node, "value"),
                     collapsedText(node)});
            }
            continue;
        }
        walk(node->children, page, titled, form);
    }
}

std::string trimmedText(const std::string& text) {
    size_t start = 0;
    size_t end = text.size();
    while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(start, end - start);
}

}  // namespace web_page_detail

namespace wpd = web_page_detail;

std::string formSubmissionURL(const std::string& pageURL, const WebPageForm& form,
                              const WebPageFormButton& button) {
    std::string target = form.action.empty() ? pageURL : resolveWebLocation(pageURL, form.action);
    // Cuts at whichever of ? and # comes first; with neither, find_first_of gives npos and the
    // address stays whole.
    target = target.substr(0, target.find_first_of("?#"));
    std::vector<WebPageFormField> sent = form.fields;
    if (!button.name.empty()) sent.push_back({button.name, button.value});
    std::string query;
    for (const WebPageFormField& field : sent) {
        if (!query.empty()) query += '&';
        query += fnd::URLComponents::percentEncodeUnreserved(field.name) + "=" +
                 fnd::URLComponents::percentEncodeUnreserved(field.value);
    }
    // The question mark is added even when there is nothing to send.
    return target + "?" + query;
}

std::optional<WebPageRefresh> parseMetaRefresh(const std::string& content) {
    const std::string text = wpd::trimmedText(content);
    size_t digits = 0;
    while (digits < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[digits])) || text[digits] == '.')) {
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    WebPageRefresh refresh;
    refresh.delaySeconds = std::strtod(text.substr(0, digits).c_str(), nullptr);
    std::string rest = wpd::trimmedText(text.substr(digits));
    if (rest.empty()) return refresh;
    if (rest[0] != ';' && rest[0] != ',') return std::nullopt;
    rest = wpd::trimmedText(rest.substr(1));
    // Without an equals sign after it, "url" is merely the start of a bare address: "urls/a" is
    // kept as it stands.
    if (rest.size() >= 4 && ::strncasecmp(rest.c_str(), "url", 3) == 0) {
        const std::string afterName = wpd::trimmedText(rest.substr(3));
        if (!afterName.empty() && afterName[0] == '=') rest = wpd::trimmedText(afterName.substr(1));
    }
    if (rest.size() >= 2 && (rest[0] == '\'' || rest[0] == '"')) {
        // A quoted address ends at the next quote of the same kind, and what follows is dropped.
        // If the quote is never closed, everything after the opening one counts.
        const size_t close = rest.find(rest[0], 1);
        rest = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    refresh.url = rest;
    return refresh;
}

WebPage readWebPage(const std::string& html) {
    WebPage page;
    if (html.empty()) return page;
    constexpr int kOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                             HTML_PARSE_NONET;
    htmlDocPtr document = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr,
                                         "UTF-8", kOptions);
    if (document == nullptr) return page;
    bool titled = false;
    // From the first top-level node: a fragment may hold several.
    wpd::walk(document->children, page, titled);
    xmlFreeDoc(document);
    return page;
}

}  // namespace web
