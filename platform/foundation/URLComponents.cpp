/*
 * Splits a URL text into its parts and joins them again, with the percent encoding and decoding
 * both need. componentsWithString checks the whole text first, then cuts pieces off a shrinking
 * view: fragment, query, scheme, authority, and what is left is the path. The parts stay encoded
 * in the object; host, path and queryItems decode a copy on each call, and string puts the stored
 * parts back together. setQueryItems goes the other way, encoding each name and value before it
 * joins them.
 */
#include "platform/foundation/URLComponents.h"

#include <cctype>
#include <charconv>

#include <unicode/utf8.h>

#include "platform/foundation/UnicodeString.h"

namespace fnd {

namespace {

// Gives 0 to 15 for a hex digit of either case and -1 for every other character. hasValidEscapes
// and removingPercentEncoding both take a negative result as a malformed escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Characters a URL may hold as they are: unreserved, reserved and "%".
bool isURLCharacter(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

// Each "%" needs two hex digits after it. The length test comes first, so the reads at i + 1 and i
// + 2 stay inside the text: in "%4" i is 0, 0 + 2 reaches the size 2, and the text is refused.
bool hasValidEscapes(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            continue;
        }
        if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) {
            return false;
        }
    }
    return true;
}

// A letter first, then letters, digits, "+", "-" or ".". The casts to unsigned char matter because
// the <cctype> functions are undefined for negative char values.
bool isValidScheme(std::string_view scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) {
        return false;
    }
    for (char c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// The separators "&" and "=" are taken out so that they can't split an item, and "#" so that it
// can't start the fragment. "+" is taken out because form decoders read it as a space. Built once,
// on first use.
const CharacterSet& queryItemAllowed() {
    static const CharacterSet set = CharacterSet::URLQueryAllowedCharacterSet().subtracting(
        CharacterSet::characterSetWithCharactersInString("&=+#"));
    return set;
}

// Text that can't be decoded comes back as it was: "%C3" is half a character in UTF-8, so the
// result is "%C3" again and not an error.
std::string decodeOrKeep(const std::string& text) {
    return URLComponents::removingPercentEncoding(text).value_or(text);
}

}  // namespace

std::optional<URLComponents> URLComponents::componentsWithString(std::string_view text) {
    for (char c : text) {
        if (!isURLCharacter(c)) {
            return std::nullopt;
        }
    }
    if (!hasValidEscapes(text)) {
        return std::nullopt;
    }
    URLComponents c;
    std::string_view rest = text;

    // The fragment and the query are cut first: a "#" or "?" ends what precedes.
    if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
        // Cut before the query, so a "?" after the "#" stays part of the fragment.
        c.fragment_ = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (size_t question = rest.find('?'); question != std::string_view::npos) {
        c.query_ = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    // A scheme is the text before the first ":" when no "/" comes earlier.
    if (size_t colon = rest.find(':'); colon != std::string_view::npos &&
                                       rest.substr(0, colon).find('/') == std::string_view::npos) {
        std::string_view scheme = rest.substr(0, colon);
        if (!isValidScheme(scheme)) {
            return std::nullopt;
        }
        c.scheme_ = std::string(scheme);
        rest = rest.substr(colon + 1);
    }
    if (rest.starts_with("//")) {
        rest = rest.substr(2);
        // The authority ends at the first "/", which stays in `rest` as the start of the path.
        // Without one the path is empty.
        size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        // The last "@" divides user info from host, so an earlier one belongs to the user info.
        if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
            c.userInfo_ = std::string(authority.substr(0, at));
            authority = authority.substr(at + 1);
        }
        // A port follows the last ":" that is not inside an IPv6 literal.
        size_t colon = authority.rfind(':');
        // For "[::1]:80" the last colon is at 5 and the bracket at 4, so 80 is the port. For
        // "[::1]" the last colon, at 3, lies before the bracket and there is no port.
        size_t bracket = authority.rfind(']');
        if (colon != std::string_view::npos &&
            (bracket == std::string_view::npos || colon > bracket)) {
            std::string_view port = authority.substr(colon + 1);
            authority = authority.substr(0, colon);
            // An empty port, as in "x:", is accepted and leaves port_ unset, so string() writes
            // the host without the colon.
            if (!port.empty()) {
                int64_t value = 0;
                auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
                // The number must use up all the text: "80a" stops early and is refused, as is a
                // value too large for int64_t.
                if (ec != std::errc() || end != port.data() + port.size() || value < 0) {
                    return std::nullopt;
                }
                c.port_ = value;
            }
        }
        c.host_ = std::string(authority);
    }
    c.path_ = std::string(rest);
    return c;
}

std::optional<std::string> URLComponents::host() const {
    if (!host_) {
        return std::nullopt;
    }
    return decodeOrKeep(*host_);
}

std::string URLComponents::path() const {
    return decodeOrKeep(path_);
}

std::optional<std::vector<URLQueryItem>> URLComponents::queryItems() const {
    if (!query_) {
        return std::nullopt;
    }
    std::vector<URLQueryItem> items;
    if (query_->empty()) {
        return items;
    }
    size_t start = 0;
    while (true) {
        size_t amp = query_->find('&', start);
        // With no further "&", amp is npos and substr takes everything to the end. Two "&" in a
        // row give an item with an empty name.
        std::string segment = query_->substr(start, amp == std::string::npos ? amp : amp - start);
        URLQueryItem item;
        if (size_t eq = segment.find('='); eq != std::string::npos) {
            item.name = decodeOrKeep(segment.substr(0, eq));
            item.value = decodeOrKeep(segment.substr(eq + 1));
        } else {
            item.name = decodeOrKeep(segment);
        }
        items.push_back(std::move(item));
        if (amp == std::string::npos) {
            break;
        }
        start = amp + 1;
    }
    return items;
}

// An empty list is not the same as none: it stores an empty query, which string() writes as a bare
// "?".
void URLComponents::setQueryItems(const std::optional<std::vector<URLQueryItem>>& items) {
    if (!items) {
        query_.reset();
        return;
    }
    std::string query;
    for (size_t i = 0; i < items->size(); ++i) {
        const URLQueryItem& item = (*items)[i];
        if (i > 0) {
            query += '&';
        }
        query += percentEncode(item.name, queryItemAllowed());
        if (item.value) {
            query += '=';
            query += percentEncode(*item.value, queryItemAllowed());
        }
    }
    query_ = std::move(query);
}

// User info and port are written only along with a host, since they have no place in a URL without
// an authority.
std::string URLComponents::string() const {
    std::string out;
    if (scheme_) {
        out += *scheme_ + ":";
    }
    if (host_) {
        out += "//";
        if (userInfo_) {
            out += *userInfo_ + "@";
        }
        out += *host_;
        if (port_) {
            out += ":" + std::to_string(*port_);
        }
    }
    out += path_;
    if (query_) {
        out += "?" + *query_;
    }
    if (fragment_) {
        out += "#" + *fragment_;
    }
    return out;
}

std::string URLComponents::percentEncodeUnreserved(std::string_view text) {
    static const CharacterSet unreserved = CharacterSet::characterSetWithCharactersInString(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    return percentEncode(text, unreserved);
}

std::string URLComponents::percentEncode(std::string_view text, const CharacterSet& allowed) {
    static const char* kHex = "0123456789ABCDEF";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // U8_NEXT works with int32_t offsets, so the size is narrowed to that type here.
    const int32_t length = int32_t(text.size());
    std::string out;
    int32_t i = 0;
    while (i < length) {
        // One code point at a time: all its bytes are kept or escaped together.
        int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT moves i past the sequence and gives a negative c for ill-formed UTF-8. Such
        // bytes are escaped whatever `allowed` holds.
        if (c >= 0 && allowed.characterIsMember(char32_t(c))) {
            out.append(text.substr(size_t(start), size_t(i - start)));
            continue;
        }
        for (int32_t k = start; k < i; ++k) {
            out += '%';
            // High four bits first, then the low four: the byte 0xC3 becomes "%C3".
            out += kHex[bytes[k] >> 4];
            out += kHex[bytes[k] & 0xF];
        }
    }
    return out;
}

std::optional<std::string> URLComponents::removingPercentEncoding(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // A single pass, so decoded text is not decoded again: "%2520" gives "%20". A "+" stays a "+".
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // For "%41" this is 4 * 16 + 1 = 65, the letter "A".
        out += char(high * 16 + low);
        i += 2;
    }
    // Checked on the whole result, because one character may be spread over several escapes, as in
    // "%C3%A9".
    if (!UnicodeString::isValidUtf8(out)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace fnd
