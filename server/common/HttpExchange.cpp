/*
 * Converts percent-encoded text, queries and form bodies to plain strings, and encodes strings for
 * use in addresses. Queries are split while still encoded and each piece is decoded afterwards;
 * form bodies and single lookups go through that same parser. Malformed escapes are kept as they
 * stand instead of being reported.
 */
#include "server/common/HttpExchange.h"

namespace orvc {

namespace http_exchange_detail {

// Answers -1 for a character that is not a hex digit, which percentDecode uses to tell a real
// escape from a stray '%'.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace http_exchange_detail

std::string percentDecode(const std::string& text) {
    using http_exchange_detail::hexValue;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so "100%" and "%4" stay as they are. "%41" gives 4
        // * 16 + 1 = 65, the letter A.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string percentEncode(const std::string& bytes, bool keepSlash) {
    static constexpr char kUpperHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    // Unsigned, so that bytes from 0x80 up shift to a table index of 0 to 15; a negative char
    // would index outside it.
    for (unsigned char c : bytes) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                                c == '~' || (keepSlash && c == '/');
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kUpperHex[c >> 4]);
            out.push_back(kUpperHex[c & 15]);
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> parseQuery(const std::string& rawQuery) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    // After the last part, start becomes size + 1 and ends the loop. Empty parts are skipped, so
    // "a=1&&b" gives a with "1" and b with an empty value.
    while (start <= rawQuery.size() && !rawQuery.empty()) {
        size_t end = rawQuery.find('&', start);
        if (end == std::string::npos) end = rawQuery.size();
        const std::string part = rawQuery.substr(start, end - start);
        if (!part.empty()) {
            // Splits at the first '=' before decoding, so "t=a%26b=c" yields the value "a&b=c".
            const size_t equals = part.find('=');
            if (equals == std::string::npos) {
                pairs.emplace_back(percentDecode(part), std::string());
            } else {
                pairs.emplace_back(percentDecode(part.substr(0, equals)),
                                   percentDecode(part.substr(equals + 1)));
            }
        }
        start = end + 1;
    }
    return pairs;
}

// Plus signs must change before decoding, or an encoded plus would become a space too: "a+b%2Bc"
// gives "a b+c".
std::vector<std::pair<std::string, std::string>> parseForm(const std::string& body) {
    std::string spaced = body;
    for (char& c : spaced) {
        if (c == '+') c = ' ';
    }
    return parseQuery(spaced);
}

// The first pair with the name wins. A parameter without a value gives an empty string, not
// nullopt.
std::optional<std::string> HttpRequest::queryValue(const std::string& name) const {
    for (auto& [key, value] : parseQuery(rawQuery)) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace orvc
