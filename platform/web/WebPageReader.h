#pragma once

// What the web view takes from a page: its title, its links, its GET forms and its meta refresh. The page is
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

// A name and value a form sends.
struct WebPageFormField {
    std::string name;
    std::string value;
};

// A submit control of a form (`<button>` of type submit, `<input type="submit">`): its name and
// value join the form's fields when it is the one pressed.
struct WebPageFormButton {
    std::string id;    // the element's id, empty when it has none
    std::string name;  // empty: the button sends nothing of its own
    std::string value;
    std::string text;  // the button's text (a submit input's value), blanks collapsed
};

// A form sent by GET (`method="get"` or no method): its action as written (empty: the page's
// own address), the fields it always sends, in document order (hidden and text inputs, checked
// boxes and radio buttons), and its submit controls. Forms of other methods are not read.
struct WebPageForm {
    std::string action;
    std::vector<WebPageFormField> fields;
    std::vector<WebPageFormButton> buttons;
};

struct WebPageRefresh {
    double delaySeconds = 0;
    std::string url;  // as written; empty reloads the page itself
};

struct WebPage {
    std::string title;
    std::vector<WebPageLink> links;
    std::vector<WebPageForm> forms;
    std::optional<WebPageRefresh> refresh;
};

// Reads `html` as UTF-8. Never fails: a page that is no HTML at all gives an empty page.
WebPage readWebPage(const std::string& html);

// The address a GET form sends when `button` (one of its buttons) is pressed: the action read
// against `pageURL`, its query and fragment replaced by the fields and the button's own name
// and value, form-encoded in order.
std::string formSubmissionURL(const std::string& pageURL, const WebPageForm& form,
                              const WebPageFormButton& button);

// The refresh a meta element's content ("5; url=/next") asks for; none when it is malformed.
std::optional<WebPageRefresh> parseMetaRefresh(const std::string& content);

}  // namespace web
