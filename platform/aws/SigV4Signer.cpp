/*
 * Turns a request into its canonical text, hashes that into a string to sign, and signs the string
 * with a key derived from secret, date, region and service. signRequest and presignedURL share
 * canonicalRequest and signature, and differ in whether the result lands in header fields or in
 * the query. The sigv4 helpers bring URL, query and headers to one spelling, since a single
 * differing byte changes the signature. The cached signing key is the one member state that
 * changes after construction, and a mutex guards it for concurrent const calls.
 */
#include "platform/aws/SigV4Signer.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

namespace aws {

namespace sigv4 {

constexpr char kHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// SHA-256 fetched once: looking it up by name on every call costs more than the hash itself.
const EVP_MD* sha256Digest() {
    // Initialised once even when first calls race, and kept for the life of the process, so
    // callers must not free it.
    static EVP_MD* digest = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return digest;
}

using Digest = std::array<unsigned char, 32>;

// Takes the key as pointer and length so that it serves both the secret's text and a previous
// 32-byte result when keys are chained.
Digest hmac(const void* key, size_t keyLength, const std::string& text) {
    Digest out{};
    unsigned int length = 0;
    HMAC(sha256Digest(), key, static_cast<int>(keyLength),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), out.data(), &length);
    return out;
}

// High half of each byte first: 0xAF gives "af". Digests and signatures are compared as lower-case
// text, unlike the upper-case digits of percent-encoding.
std::string hex(const unsigned char* bytes, size_t length) {
    std::string out(length * 2, '0');
    for (size_t i = 0; i < length; ++i) {
        out[2 * i] = kHex[bytes[i] >> 4];
        out[2 * i + 1] = kHex[bytes[i] & 0xF];
    }
    return out;
}

// Spelled out as ASCII ranges because isalnum depends on the locale; bytes from 0x80 up must be
// encoded wherever this runs.
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_' || c == '.' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" sequences decoded; a "%" not followed by two hex digits stays as it is.
std::string percentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so "100%" and "%4" pass through unchanged. Decoded
        // output is not scanned again: "%2541" becomes "%41", not "A".
        if (text[i] == '%' && i + 2 < text.size() &&
            hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), lower);
    return text;
}

// A header value as signed: blank runs become one space, none at either end.
std::string squeezed(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    bool pendingSpace = false;
    for (char c : value) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            // A blank is only remembered here and written before the next visible character, which
            // drops trailing blanks; leading ones are dropped because `out` is still empty. "  a
            // \t b  " becomes "a b".
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out.push_back(' ');
        pendingSpace = false;
        out.push_back(c);
    }
    return out;
}

// `query` excludes its "?", while `fragment` includes its "#". `base` keeps the caller's spelling,
// user part and port, so a URL can be rebuilt from it; `host` is only for signing.
struct URLParts {
    std::string scheme;
    std::string host;  // as signed: lower case, the scheme's default port left out
    std::string path;
    std::string query;
    std::string base;  // scheme://authority
    std::string fragment;
};

URLParts split(const std::string& url) {
    URLParts parts;
    const auto schemeEnd = url.find("://");
    size_t at = 0;
    if (schemeEnd != std::string::npos) {
        parts.scheme = lowered(url.substr(0, schemeEnd));
        at = schemeEnd + 3;
    }
    const auto authorityEnd = std::min(url.find_first_of("/?#", at), url.size());
    std::string authority = url.substr(at, authorityEnd - at);
    parts.base = url.substr(0, authorityEnd);
    if (const auto userEnd = authority.rfind('@'); userEnd != std::string::npos) {
        authority = authority.substr(userEnd + 1);
    }
    authority = lowered(authority);
    const auto colon = authority.rfind(':');
    // An IPv6 address has colons of its own, so only a colon after "]" starts a port: "[::1]" is
    // left whole, "[::1]:443" under https becomes "[::1]".
    const bool bracketed = authority.find(']') != std::string::npos;
    if (colon != std::string::npos && (!bracketed || colon > authority.find(']'))) {
        const std::string port = authority.substr(colon + 1);
        if ((parts.scheme == "https" && port == "443") || (parts.scheme == "http" && port == "80")) {
            authority = authority.substr(0, colon);
        }
    }
    parts.host = authority;
    // The fragment is cut off before the "?" is looked for, so a "?" inside the fragment does not
    // start a query.
    const auto fragmentStart = std::min(url.find('#', authorityEnd), url.size());
    if (fragmentStart < url.size()) parts.fragment = url.substr(fragmentStart);
    const std::string target = url.substr(authorityEnd, fragmentStart - authorityEnd);
    const auto question = target.find('?');
    parts.path = target.substr(0, question);
    if (question != std::string::npos) parts.query = target.substr(question + 1);
    return parts;
}

// Dot segments resolved and empty segments dropped, as services other than s3 sign paths.
std::string normalisedPath(const std::string& path) {
    if (path.empty()) return "/";
    std::vector<std::string> kept;
    size_t start = 0;
    // "/api/./a//b/../c/" keeps api, a and c, and comes out as "/api/a/c/". A ".." with nothing
    // left to remove is ignored. The bound includes path.size() because a trailing "/" leaves one
    // last empty segment, which is dropped like the others.
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        const std::string segment = path.substr(start, end - start);
        if (segment == "..") {
            if (!kept.empty()) kept.pop_back();
        } else if (!segment.empty() && segment != ".") {
            kept.push_back(segment);
        }
        start = end + 1;
    }
    std::string out = path.front() == '/' ? "/" : "";
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out.push_back('/');
        out += kept[i];
    }
    // With no segment kept, `out` is already "/" for a rooted path, and another slash would make
    // it "//".
    if (path.back() == '/' && !kept.empty()) out.push_back('/');
    return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The query's pairs decoded, in their order ("+" is a plus sign, as signed by AWS clients).
Pairs queryPairs(const std::string& query) {
    Pairs pairs;
    size_t start = 0;
    while (start < query.size()) {
        const auto end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        if (!pair.empty()) {
            // Only the first "=" separates: "a=b=c" is name "a", value "b=c". "a" and "a=" both
            // give an empty value, and canonicalQuery then writes both as "a=".
            const auto equals = pair.find('=');
            pairs.emplace_back(percentDecode(pair.substr(0, equals)),
                               equals == std::string::npos ? "" : percentDecode(pair.substr(equals + 1)));
        }
        start = end + 1;
    }
    return pairs;
}

std::string canonicalQuery(const Pairs& pairs) {
    std::vector<std::pair<std::string, std::string>> encoded;
    encoded.reserve(pairs.size());
    for (const auto& [name, value] : pairs) {
        encoded.emplace_back(awsPercentEncode(name), awsPercentEncode(value));
    }
    // Sorted after encoding, because encoding changes the order: "é" becomes "%C3%A9", which sorts
    // before "~", though its raw bytes sort after. Equal names are ordered by value, so "q=b&q=a"
    // signs as "q=a&q=b".
    std::sort(encoded.begin(), encoded.end());
    std::string out;
    for (const auto& [name, value] : encoded) {
        if (!out.empty()) out.push_back('&');
        out += name;
        out.push_back('=');
        out += value;
    }
    return out;
}

struct SignedHeaders {
    std::string canonical;  // "name:value\n" lines
    std::string names;      // "a;b;c"
};

SignedHeaders signedHeaders(const fnd::HTTPHeaderFields& fields, const std::string& host) {
    std::vector<std::pair<std::string, std::string>> headers;
    bool hasHost = false;
    for (const auto& [field, value] : fields) {
        std::string name = lowered(field);
        // "authorization" is skipped because it carries the signature itself, which cannot be part
        // of its own input.
        if (name == "user-agent" || name == "expect" || name == "x-amzn-trace-id" ||
            name == "authorization") {
            continue;
        }
        hasHost = hasHost || name == "host";
        headers.emplace_back(std::move(name), squeezed(value));
    }
    // A Host field set by the caller wins over the URL's host; either way "host" is among the
    // signed names.
    if (!hasHost) headers.emplace_back("host", host);
    // Stable: fields of one name keep their order and are joined by commas.
    std::stable_sort(headers.begin(), headers.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    SignedHeaders out;
    for (size_t i = 0; i < headers.size(); ++i) {
        if (i > 0 && headers[i].first == headers[i - 1].first) {
            // Overwrites the newline that ended the previous value: "x:1\n" followed by a second x
            // of 2 becomes "x:1,2\n". The name is listed once in `names`.
            out.canonical.back() = ',';
            out.canonical += headers[i].second;
            out.canonical.push_back('\n');
            continue;
        }
        if (!out.names.empty()) out.names.push_back(';');
        out.names += headers[i].first;
        out.canonical += headers[i].first;
        out.canonical.push_back(':');
        out.canonical += headers[i].second;
        out.canonical.push_back('\n');
    }
    return out;
}

}  // namespace sigv4

std::string sha256Hex(const void* bytes, size_t length) {
    unsigned char out[32];
    unsigned int outLength = 0;
    EVP_Digest(bytes, length, out, &outLength, sigv4::sha256Digest(), nullptr);
    return sigv4::hex(out, 32);
}

std::string awsPercentEncode(const std::string& text, bool keepSlash) {
    std::string out;
    out.reserve(text.size() + 8);
    // Unsigned, so that bytes from 0x80 up shift to an index of 0 to 15; a signed char could give
    // a negative one. "é" in UTF-8 gives "%C3%A9".
    for (unsigned char c : text) {
        if (sigv4::isUnreserved(c) || (keepSlash && c == '/')) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(sigv4::kUpperHex[c >> 4]);
            out.push_back(sigv4::kUpperHex[c & 0xF]);
        }
    }
    return out;
}

// The signing key of the last date signed, so that a day's requests derive it once.
struct SigV4Signer::Keys {
    std::mutex mutex;
    // The date alone tells whether `key` still fits, since credentials, region and service do not
    // change during a signer's life. It starts empty, which matches no date stamp, so the first
    // signature derives the key.
    std::string dateStamp;
    sigv4::Digest key{};
};

SigV4Signer::SigV4Signer(Credentials credentials, std::string region, std::string service)
    : credentials_(std::move(credentials)),
      region_(std::move(region)),
      service_(std::move(service)),
      keys_(std::make_unique<Keys>()) {}

// Defined here because unique_ptr needs the complete type of Keys to delete it, and the header
// only declares it.
SigV4Signer::~SigV4Signer() = default;

std::string SigV4Signer::amzDate(fnd::Date now) {
    // Floored because the cast alone rounds towards zero, which would move times before 1970 up to
    // the next second.
    const auto seconds = static_cast<std::time_t>(std::floor(now.timeIntervalSince1970()));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[20];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

std::string SigV4Signer::canonicalRequest(const fnd::URLRequest& request,
                                          const std::string& payloadHash) const {
    const sigv4::URLParts parts = sigv4::split(request.url);
    const sigv4::SignedHeaders headers = sigv4::signedHeaders(request.allHTTPHeaderFields, parts.host);
    std::string out;
    out.reserve(256 + headers.canonical.size());
    out += request.httpMethod;
    out.push_back('\n');
    // For s3 the path is signed as it stands in the URL. For other services the already encoded
    // path is encoded again, "%" included: "/a%20b" is signed as "/a%2520b".
    out += service_ == "s3" ? (parts.path.empty() ? "/" : parts.path)
                            : awsPercentEncode(sigv4::normalisedPath(parts.path), true);
    out.push_back('\n');
    out += sigv4::canonicalQuery(sigv4::queryPairs(parts.query));
    out.push_back('\n');
    out += headers.canonical;
    // The header block already ends with a newline, so this one makes the empty line the format
    // requires between the headers and their names.
    out.push_back('\n');
    out += headers.names;
    out.push_back('\n');
    out += payloadHash;
    return out;
}

std::string SigV4Signer::signature(const std::string& dateStamp,
                                   const std::string& stringToSign) const {
    sigv4::Digest key;
    {
        std::lock_guard lock(keys_->mutex);
        if (keys_->dateStamp != dateStamp) {
            // Each HMAC result is the key of the next, in the fixed order date, region, service,
            // "aws4_request"; another order gives a key the server cannot match. Alternating
            // between two dates derives the key each time but still signs correctly.
            const std::string secret = "AWS4" + credentials_.secretKey;
            auto k = sigv4::hmac(secret.data(), secret.size(), dateStamp);
            k = sigv4::hmac(k.data(), k.size(), region_);
            k = sigv4::hmac(k.data(), k.size(), service_);
            keys_->key = sigv4::hmac(k.data(), k.size(), "aws4_request");
            keys_->dateStamp = dateStamp;
        }
        // Copied out so that the last HMAC runs without the lock, and a thread signing for another
        // date cannot replace the key in the middle of it.
        key = keys_->key;
    }
    const auto signed_ = sigv4::hmac(key.data(), key.size(), stringToSign);
    return sigv4::hex(signed_.data(), signed_.size());
}

void SigV4Signer::signRequest(fnd::URLRequest& request, fnd::Date now) const {
    const std::string timestamp = amzDate(now);
    const std::string dateStamp = timestamp.substr(0, 8);
    request.setValue("", "Authorization");
    // The date, token and payload hash fields must be set before canonicalRequest reads the
    // request, because they are signed too. A signed field changed afterwards no longer matches
    // the signature.
    request.setValue(timestamp, "X-Amz-Date");
    if (!credentials_.sessionKey.empty()) {
        request.setValue(credentials_.sessionKey, "X-Amz-Security-Token");
    }
    std::string payloadHash;
    // For s3 the given value wins over httpBody, so the caller must keep it in step with what is
    // sent. Other services have the body hashed here even if the field is present.
    if (auto given = request.valueForHTTPHeaderField("X-Amz-Content-SHA256");
        given && service_ == "s3") {
        payloadHash = *given;  // a caller that hashed a streamed body, or UNSIGNED-PAYLOAD
    } else {
        payloadHash = sha256Hex(request.httpBody.bytes(), request.httpBody.length());
        if (service_ == "s3") request.setValue(payloadHash, "X-Amz-Content-SHA256");
    }
    const std::string canonical = canonicalRequest(request, payloadHash);
    // The scope names what the key was derived from, such as "20261218/local-1/s3/aws4_request",
    // so the server can derive the same key.
    const std::string scope = dateStamp + "/" + region_ + "/" + service_ + "/aws4_request";
    std::string toSign;
    toSign.reserve(128);
    toSign += kAlgorithm;
    toSign += '\n';
    toSign += timestamp;
    toSign += '\n';
    toSign += scope;
    toSign += '\n';
    toSign += sha256Hex(canonical.data(), canonical.size());
    // Nothing has changed in the request since canonicalRequest ran, so these names are exactly
    // the ones that were signed.
    const auto headers =
        sigv4::signedHeaders(request.allHTTPHeaderFields, sigv4::split(request.url).host);
    request.setValue(std::string(kAlgorithm) + " Credential=" + credentials_.accessKey + "/" +
                         scope + ", SignedHeaders=" + headers.names +
                         ", Signature=" + signature(dateStamp, toSign),
                     "Authorization");
}

std::string SigV4Signer::presignedURL(const std::string& method, const std::string& url,
                                      int64_t expiresSeconds, fnd::Date now) const {
    const std::string timestamp = amzDate(now);
    const std::string dateStamp = timestamp.substr(0, 8);
    const std::string scope = dateStamp + "/" + region_ + "/" + service_ + "/aws4_request";
    const sigv4::URLParts parts = sigv4::split(url);
    sigv4::Pairs pairs = sigv4::queryPairs(parts.query);
    pairs.emplace_back("X-Amz-Algorithm", kAlgorithm);
    pairs.emplace_back("X-Amz-Credential", credentials_.accessKey + "/" + scope);
    pairs.emplace_back("X-Amz-Date", timestamp);
    pairs.emplace_back("X-Amz-Expires",
                       std::to_string(std::clamp<int64_t>(expiresSeconds, 1, kMaximumExpiry)));
    // Only the host is promised: whoever opens the URL sends header fields of their own, which
    // cannot be known here.
    pairs.emplace_back("X-Amz-SignedHeaders", "host");
    if (!credentials_.sessionKey.empty()) {
        pairs.emplace_back("X-Amz-Security-Token", credentials_.sessionKey);
    }
    // The query is written in the order of `pairs`. canonicalQuery sorts when signing, so this
    // order shapes the URL but not the signature.
    std::string query;
    for (const auto& [name, value] : pairs) {
        if (!query.empty()) query.push_back('&');
        query += awsPercentEncode(name) + "=" + awsPercentEncode(value);
    }
    fnd::URLRequest request = fnd::URLRequest::requestWithURL(parts.base + parts.path + "?" + query, method);
    // Outside s3 the hash is that of an empty body, so such a URL fits only requests sent without
    // one.
    const std::string payloadHash = service_ == "s3" ? "UNSIGNED-PAYLOAD" : sha256Hex("", 0);
    const std::string canonical = canonicalRequest(request, payloadHash);
    const std::string toSign = std::string(kAlgorithm) + "\n" + timestamp + "\n" + scope + "\n" +
                               sha256Hex(canonical.data(), canonical.size());
    // The signature is added after signing, as it cannot cover itself. The fragment was kept out
    // of the signed URL and goes last, since anything after "#" would not reach the server.
    return request.url + "&X-Amz-Signature=" + signature(dateStamp, toSign) + parts.fragment;
}

}  // namespace aws
