/*
 * Walks a web sign-in to its callback without showing a page. Each fetch sends one request, and
 * its completion handler chooses what follows: another fetch for a redirect, a POST for a sign-in
 * form, or the end of the session. The step number travels through these calls and bounds the
 * chain, while the cookie jar carries the sign-in's state from one request to the next. The
 * running task is shared with end(), which may cancel it, and so is kept under a mutex. The
 * helpers read the form with regular expressions that fit the scripted page's markup, not HTML at
 * large.
 */
#include "platform/web/HeadlessWebAuthenticationSession.h"

#include <strings.h>

#include <regex>

#include "platform/foundation/URLSession.h"

namespace web {

namespace headless_session_detail {

// Works in one pass and does not look again at what it has put out, so "&amp;lt;" becomes "&lt;"
// and not "<". An entity outside the table is copied as it stands.
std::string htmlUnescape(const std::string& text) {
    static const std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, c] : kEntities) {
                const size_t length = std::char_traits<char>::length(entity);
                if (text.compare(i, length, entity) == 0) {
                    out.push_back(c);
                    i += length;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out.push_back(text[i++]);
    }
    return out;
}

// Encodes byte by byte: a space becomes "%20", not "+", and a two-byte UTF-8 character becomes two
// escapes. The unsigned type matters, as a negative char would be out of range for isalnum and for
// the index into kHex.
std::string formEncoded(const std::string& text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// The value of attribute `name` in one tag's text, unescaped; none when it has none.
std::optional<std::string> attributeOf(const std::string& tag, const std::string& name) {
    // The whitespace before the name keeps "name" from matching inside "data-name". Only
    // double-quoted values are found, and the name goes into the pattern unescaped, so callers
    // must pass plain names.
    const std::regex pattern("\\s" + name + "=\"([^\"]*)\"");
    std::smatch match;
    if (!std::regex_search(tag, match, pattern)) return std::nullopt;
    return htmlUnescape(match[1]);
}

// Matches both a bare "checked" and "checked=...", but not a longer word that begins with it.
bool hasFlag(const std::string& tag, const std::string& name) {
    return std::regex_search(tag, std::regex("\\s" + name + "(\\s|>|/|=)"));
}

}  // namespace headless_session_detail

namespace hsd = headless_session_detail;

// Builds the body from hidden inputs and checked radio buttons in page order, then adds the
// action. A hidden "state" of "a b" and a checked "identity" of "7" without data-answer give
// "state=a%20b&identity=7&action=approve".
std::optional<ScriptedSignInForm> scriptedSignInForm(const std::string& html) {
    std::smatch form;
    // [\s\S] is used because "." does not match a line break; the lazy repeat stops at the first
    // closing tag.
    if (!std::regex_search(html, form, std::regex("<form\\s[^>]*id=\"sign-in\"[^>]*>([\\s\\S]*?)</form>"))) {
        return std::nullopt;
    }
    const std::string whole = form[0];
    // Cut down to the form's own tag, so that an attribute of an input inside it cannot be taken
    // for the form's action.
    const std::string open = whole.substr(0, whole.find('>') + 1);
    ScriptedSignInForm submitted;
    submitted.action = hsd::attributeOf(open, "action").value_or("");
    if (submitted.action.empty()) return std::nullopt;
    // Stands when no named radio button is checked: with no identity chosen, the form is submitted
    // as a cancel.
    std::string action = "cancel";
    const std::string inner = form[1];
    // The iterator refers to both the text and the pattern without copying them, so both are named
    // variables that outlast the loop.
    const std::regex inputPattern("<input\\s[^>]*>");
    for (auto it = std::sregex_iterator(inner.begin(), inner.end(), inputPattern);
         it != std::sregex_iterator(); ++it) {
        const std::string tag = it->str();
        // An input without a type counts as text, and text fields, like submit buttons, add
        // nothing to the body.
        const std::string type = hsd::attributeOf(tag, "type").value_or("text");
        const auto name = hsd::attributeOf(tag, "name");
        // Skipped before the type is looked at, so a checked radio button without a name does not
        // change the action either.
        if (!name) continue;
        const std::string value = hsd::attributeOf(tag, "value").value_or("");
        if (type == "hidden") {
            if (!submitted.body.empty()) submitted.body += '&';
            submitted.body += hsd::formEncoded(*name) + "=" + hsd::formEncoded(value);
        } else if (type == "radio" && hsd::hasFlag(tag, "checked")) {
            if (!submitted.body.empty()) submitted.body += '&';
            submitted.body += hsd::formEncoded(*name) + "=" + hsd::formEncoded(value);
            // The script's answer for the checked identity; one scripted to fail is approved,
            // and the provider fails it.
            action = hsd::attributeOf(tag, "data-answer").value_or("approve") == "cancel"
                         ? "cancel"
                         : "approve";
        }
    }
    if (!submitted.body.empty()) submitted.body += '&';
    submitted.body += "action=" + action;
    return submitted;
}

HeadlessWebAuthenticationSession::HeadlessWebAuthenticationSession(
    std::string callbackURI, CompletionHandler completion, const std::string& trustedCertificatesFile)
    : WebAuthenticationSession(std::move(callbackURI), std::move(completion)) {
    fnd::URLSessionConfiguration configuration;
    // Each redirect has to come back to the completion handler, which stores its cookies and
    // compares its target with the callback before anything is fetched.
    configuration.followsRedirects = false;
    configuration.trustedCertificatesFile = trustedCertificatesFile;
    configuration.timeoutIntervalForRequest = 30;
    configuration.timeoutIntervalForResource = 120;
    configuration.maximumBodySize = 1024 * 1024;
    urlSession_ = fnd::URLSession::sessionWithConfiguration(configuration);
}

HeadlessWebAuthenticationSession::~HeadlessWebAuthenticationSession() = default;

void HeadlessWebAuthenticationSession::begin(const std::string& url) {
    fetch(fnd::URLRequest::requestWithURL(url), 0);
}

// The task is taken out under the lock but cancelled after its release: should cancelling run the
// completion handler at once, that handler may enter fetch, which locks the same mutex.
void HeadlessWebAuthenticationSession::end() {
    std::shared_ptr<fnd::URLSessionTask> running;
    {
        std::lock_guard lock(taskMutex_);
        running = std::move(task_);
    }
    if (running) running->cancel();
}

// Sends one request of the chain, with `step` counting those before it. The start URL, redirect
// targets and form actions all pass through here, so the scheme check and the step limit hold for
// each of them.
void HeadlessWebAuthenticationSession::fetch(fnd::URLRequest request, int step) {
    if (isFinished()) return;
    const auto parts = webURLParts(request.url);
    if (!parts || (parts->scheme != "https" && parts->scheme != "http")) {
        finish(std::nullopt, sessionError(kErrorFailed, "The web sign-in led to " +
                                                            (parts ? parts->scheme : std::string("a bad")) +
                                                            " URL it cannot open."));
        return;
    }
    // Steps run from 0 to 19, so at most kMaximumSteps requests are sent.
    if (step >= kMaximumSteps) {
        finish(std::nullopt, sessionError(kErrorFailed, "The web sign-in took too many steps."));
        return;
    }
    if (const auto cookie = cookies_.cookieHeader(request.url)) request.setValue(*cookie, "Cookie");
    // Copied before the request is moved into the task; the handler needs it to store cookies and
    // resolve relative addresses.
    const std::string url = request.url;
    // Held by the handler, so the session stays alive until the reply has been dealt with.
    auto self = std::static_pointer_cast<HeadlessWebAuthenticationSession>(shared_from_this());
    auto task = urlSession_->dataTaskWithRequest(
        std::move(request), [self, url, step](const std::optional<fnd::Data>& body,
                                              const std::optional<fnd::HTTPURLResponse>& response,
                                              const std::optional<fnd::Error>& error) {
            if (error || !response) {
                self->finish(std::nullopt,
                             sessionError(kErrorFailed, "The web sign-in page could not be loaded.",
                                          error ? &*error : nullptr));
                return;
            }
            // Done before the status is looked at, so that cookies set by a redirect are there for
            // the request that follows it.
            for (const auto& [name, value] : response->allHeaderFields) {
                if (::strcasecmp(name.c_str(), "Set-Cookie") == 0) self->cookies_.store(url, value);
            }
            const int64_t status = response->statusCode;
            const auto location = response->valueForHTTPHeaderField("Location");
            // A 3xx reply without a Location falls through to the failure at the end, which
            // reports its status.
            if (status >= 300 && status < 400 && location) {
                const std::string next = resolveWebLocation(url, *location);
                // Must come before fetch, which would refuse a callback with a scheme of its own.
                // The target is resolved first, so a relative Location is compared in full.
                if (isCallback(next, self->callbackURI())) {
                    self->finish(next, std::nullopt);
                    return;
                }
                // A new request is made from the URL alone, so a redirect after the POST does not
                // carry the form's body along.
                self->fetch(fnd::URLRequest::requestWithURL(next), step + 1);
                return;
            }
            const std::string html = body ? body->toString() : std::string();
            if (status == 200) {
                if (const auto form = scriptedSignInForm(html)) {
                    fnd::URLRequest post = fnd::URLRequest::requestWithURL(
                        resolveWebLocation(url, form->action), "POST");
                    post.setValue("application/x-www-form-urlencoded", "Content-Type");
                    post.httpBody = fnd::Data::fromString(form->body);
                    self->fetch(std::move(post), step + 1);
                    return;
                }
            }
            self->finish(std::nullopt,
                         sessionError(kErrorFailed, "The web sign-in stopped at a page with status " +
                                                        std::to_string(status) + "."));
        });
    {
        // Stored before the task is resumed, so that end() can find it from the moment it runs.
        std::lock_guard lock(taskMutex_);
        task_ = task;
    }
    task->resume();
    // A cancel that came while the task was being made.
    if (isFinished()) task->cancel();
}

}  // namespace web
