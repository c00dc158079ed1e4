/*
 * Recomputes the AWS Signature Version 4 of a request and compares it with the one that was sent.
 * verify reads the signature's parts from the Authorization header or the query into one
 * SignatureParts, checks scope, date and payload hash, then builds the canonical request and the
 * string to sign. The credential is looked up after that, and its signature, session token and
 * expiry are checked in this order. The first check that fails decides the SigV4Failure, which
 * sigV4ErrorCode turns into a status and code. One derived signing key per thread is the only
 * state kept between calls.
 */
#include "server/common/SigV4Verifier.h"

#include <algorithm>
#include <ctime>
#include <string_view>
#include <vector>

#include "server/common/ServerClock.h"
#include "server/store/Digest.h"

namespace orvc {

namespace sigv4_detail {

constexpr const char* kAlgorithm = "AWS4-HMAC-SHA256";
// SHA-256 of no bytes, the payload hash of a request without a body.
constexpr const char* kEmptyPayloadHash =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The view answered points into the caller's text and lives no longer than it; a text of blanks
// only gives an empty view.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A header value as the canonical request holds it: trimmed, inner blank runs one space.
void appendCanonicalHeaderValue(std::string& out, std::string_view value) {
    bool blank = false;
    for (char c : trim(value)) {
        if (c == ' ' || c == '\t') {
            // A blank is only noted here and written before the next other character, so "a \t b"
            // gives "a b" whatever the run's length.
            blank = true;
            continue;
        }
        if (blank) out.push_back(' ');
        blank = false;
        out.push_back(c);
    }
}

// The parts between separators; an empty text has none, a trailing separator ends with an
// empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
    // The parts are views into text, which must outlive them. Empty parts in the middle are kept:
    // "a//b" split at '/' gives "a", "" and "b", so a caller that counts parts notices them.
    std::vector<std::string_view> parts;
    if (text.empty()) return parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Copies the names into strings, because readQueryForm splits a local string that is gone once its
// SignatureParts is returned.
std::vector<std::string> splitNames(std::string_view text) {
    std::vector<std::string> names;
    for (const auto part : split(text, ';')) names.emplace_back(part);
    return names;
}

// A header's first value, or nothing when it was not sent.
std::string_view headerValue(const HttpRequest& request, const std::string& name) {
    // An absent header and one sent empty both give an empty view here; a caller that must tell
    // them apart asks hasHeader.
    const auto found = request.headers.find(name);
    return found == request.headers.end() ? std::string_view() : std::string_view(found->second);
}

// Takes lower-case digits only, as the value is later compared as text with what hexLower gives.
bool isHex64(const std::string& text) {
    return text.size() == 64 &&
           text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The parts a signature carries, from either form.
struct SignatureParts {
    std::string accessKeyId;
    std::string date;  // YYYYMMDD of the scope
    std::string region;
    std::string service;
    std::vector<std::string> signedHeaders;
    std::string signature;
    std::string amzDate;  // YYYYMMDDTHHMMSSZ
    std::string token;
    // Kept apart from token, so that a token sent empty still counts as sent.
    bool tokenSent = false;
    bool presigned = false;
    // Seconds the signature holds, counted from amzDate; set and read for the presigned form only.
    std::int64_t expires = 0;
};

// Leaves the result's caller as default-constructed, so that a failed check never names one.
SigV4Result fail(SigV4Failure failure, std::string message) {
    SigV4Result result;
    result.failure = failure;
    result.message = std::move(message);
    return result;
}

// Reads "KEY/DATE/REGION/SERVICE/aws4_request".
bool readCredential(std::string_view credential, SignatureParts& parts) {
    // Exactly five parts are wanted, so a key id with a slash in it makes six and is refused.
    // Date, region and service may still be empty here; verify compares the date and region with
    // the values it expects. On failure parts is left untouched.
    const auto pieces = split(credential, '/');
    if (pieces.size() != 5 || pieces[4] != "aws4_request" || pieces[0].empty()) return false;
    parts.accessKeyId = pieces[0];
    parts.date = pieces[1];
    parts.region = pieces[2];
    parts.service = pieces[3];
    return true;
}

std::optional<SignatureParts> readHeaderForm(const HttpRequest& request, std::string& why) {
    const std::string_view authorization = headerValue(request, "Authorization");
    const std::string_view algorithm = kAlgorithm;
    SignatureParts parts;
    // Taking the substring from position 0 is valid for an absent or short header too; it then
    // simply differs from the algorithm's name.
    if (authorization.substr(0, algorithm.size()) != algorithm) {
        why = "Authorization header is not " + std::string(kAlgorithm);
        return std::nullopt;
    }
    std::string_view credential, signedHeaders;
    // Fields are separated by commas and trimmed one by one, so blanks after a comma, or between
    // the algorithm and the first field, make no difference.
    for (const auto field : split(authorization.substr(algorithm.size()), ',')) {
        const std::string_view item = trim(field);
        // Only the first '=' ends the name; later ones stay part of the value.
        const auto equals = item.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view name = item.substr(0, equals);
        const std::string_view value = item.substr(equals + 1);
        // Fields with other names are passed over, and of a repeated field the last one counts.
        if (name == "Credential") credential = value;
        else if (name == "SignedHeaders") signedHeaders = value;
        else if (name == "Signature") parts.signature = value;
    }
    // A Credential that was not sent is an empty view here, which splits into no parts and so is
    // refused by readCredential.
    if (!readCredential(credential, parts) || signedHeaders.empty() || parts.signature.empty()) {
        why = "Authorization header requires Credential, SignedHeaders and Signature";
        return std::nullopt;
    }
    parts.signedHeaders = splitNames(signedHeaders);
    // The date is not checked here; verify parses it for both forms, along with its match to the
    // scope.
    parts.amzDate = request.header("X-Amz-Date");
    parts.tokenSent = request.hasHeader("X-Amz-Security-Token");
    parts.token = request.header("X-Amz-Security-Token");
    return parts;
}

std::optional<SignatureParts> readQueryForm(const HttpRequest& request, std::string& why) {
    SignatureParts parts;
    parts.presigned = true;
    std::string algorithm, credential, signedHeaders, expires;
    // parseQuery gives decoded values, so a credential sent with %2F already has its slashes when
    // readCredential splits it.
    for (const auto& [name, value] : parseQuery(request.rawQuery)) {
        if (name == "X-Amz-Algorithm") algorithm = value;
        else if (name == "X-Amz-Credential") credential = value;
        else if (name == "X-Amz-SignedHeaders") signedHeaders = value;
        else if (name == "X-Amz-Signature") parts.signature = value;
        else if (name == "X-Amz-Date") parts.amzDate = value;
        else if (name == "X-Amz-Expires") expires = value;
        else if (name == "X-Amz-Security-Token") {
            parts.token = value;
            parts.tokenSent = true;
        }
    }
    if (algorithm != kAlgorithm || !readCredential(credential, parts) || signedHeaders.empty() ||
        parts.signature.empty() || expires.empty()) {
        why = "a presigned request requires X-Amz-Algorithm, X-Amz-Credential, "
              "X-Amz-SignedHeaders, X-Amz-Signature and X-Amz-Expires";
        return std::nullopt;
    }
    // At most seven digits keep std::stoll from overflowing, and with the check for an empty text
    // above it always has a number to read. The largest value allowed, 604800, has six digits.
    if (expires.size() > 7 || expires.find_first_not_of("0123456789") != std::string::npos) {
        why = "X-Amz-Expires must be a number of seconds";
        return std::nullopt;
    }
    parts.expires = std::stoll(expires);
    if (parts.expires < 1 || parts.expires > SigV4Verifier::kMaxPresignSeconds) {
        why = "X-Amz-Expires must be from 1 to 604800";
        return std::nullopt;
    }
    parts.signedHeaders = splitNames(signedHeaders);
    return parts;
}

// The key a scope's signatures are made with, derived from the secret by four HMACs. A worker
// mostly serves one client's calls in a row, all under the same key: each thread keeps the
// last key it derived.
const std::string& signingKeyFor(const std::string& secretKey, const SignatureParts& parts) {
    // The inputs are stored beside the key made from them, so a later call can tell whether the
    // key is still the right one.
    struct Derived {
        std::string secretKey;
        std::string date;
        std::string region;
        std::string service;
        std::string signingKey;
    };
    // One copy per thread needs no lock. The reference returned is good until the same thread
    // calls again with another secret or scope, so use it at once.
    thread_local Derived last;
    // Every input of the derivation must be compared here: with one left out, a request could be
    // checked with the key of another secret, day, region or service. An empty signingKey means
    // that nothing has been derived on this thread yet.
    if (last.signingKey.empty() || !constantTimeEquals(last.secretKey, secretKey) ||
        last.date != parts.date || last.region != parts.region ||
        last.service != parts.service) {
        // Each HMAC's output is the key of the next one, in the fixed order date, region, service,
        // "aws4_request"; another order gives another key.
        const std::string dateKey = hmacSha256("AWS4" + secretKey, parts.date);
        const std::string regionKey = hmacSha256(dateKey, parts.region);
        const std::string serviceKey = hmacSha256(regionKey, parts.service);
        last = {secretKey, parts.date, parts.region, parts.service,
                hmacSha256(serviceKey, "aws4_request")};
    }
    return last.signingKey;
}

}  // namespace sigv4_detail

using namespace sigv4_detail;

std::string sigV4CanonicalPath(const std::string& rawPath, bool s3) {
    // An empty path is signed as the root.
    if (rawPath.empty()) return "/";
    // Decoding first brings different spellings of a path to one: "/%7e/%c3%a9" becomes
    // "/~/%C3%A9", with the needless escape gone and the hex digits in upper case.
    const std::string once = percentEncode(percentDecode(rawPath), true);
    // Services other than s3 sign the path encoded twice, so "%20" becomes "%2520".
    return s3 ? once : percentEncode(once, true);
}

std::string sigV4CanonicalQuery(const std::string& rawQuery, bool presigned) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [name, value] : parseQuery(rawQuery)) {
        // A signature cannot cover itself, so the presigned form leaves it out. In the header form
        // a parameter of this name is signed like the others.
        if (presigned && name == "X-Amz-Signature") continue;
        pairs.emplace_back(percentEncode(name, false), percentEncode(value, false));
    }
    // Sorting comes after encoding, as the order is that of the encoded names, with equal names
    // ordered by value. "b=2&a=&a=1&c" gives "a=&a=1&b=2&c=".
    std::sort(pairs.begin(), pairs.end());
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty()) out += '&';
        out += name + "=" + value;
    }
    return out;
}

// Uses the same helper as verify, so a test of this function also covers the values in the
// canonical request.
std::string sigV4CanonicalHeaderValue(const std::string& value) {
    std::string out;
    appendCanonicalHeaderValue(out, value);
    return out;
}

std::optional<std::int64_t> sigV4ParseDate(const std::string& text) {
    // The length is compared first, which keeps the fixed indexes here and below inside the text.
    if (text.size() != 16 || text[8] != 'T' || text[15] != 'Z') return std::nullopt;
    std::tm tm{};
    // These are the digit positions, leaving out the 'T' at 8 and the 'Z' at 15. Once they have
    // been checked, std::stoi cannot throw on the pieces below.
    for (size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14}) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    // std::tm counts years from 1900 and months from 0, so "201508" becomes year 115 and month 7.
    tm.tm_year = std::stoi(text.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(text.substr(4, 2)) - 1;
    tm.tm_mday = std::stoi(text.substr(6, 2));
    tm.tm_hour = std::stoi(text.substr(9, 2));
    tm.tm_min = std::stoi(text.substr(11, 2));
    tm.tm_sec = std::stoi(text.substr(13, 2));
    if (tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
        tm.tm_min > 59 || tm.tm_sec > 60) {
        return std::nullopt;
    }
    // timegm reads the fields as UTC; mktime would shift them by the machine's time zone.
    return static_cast<std::int64_t>(timegm(&tm));
}

SigV4Result SigV4Verifier::verify(const HttpRequest& request, const std::string& region,
                                  const std::string& service) const {
    // With an Authorization header the header form is read, even if the query has an
    // X-Amz-Signature too.
    const bool headerForm = request.hasHeader("Authorization");
    const bool queryForm = request.rawQuery.find("X-Amz-Signature=") != std::string::npos;
    if (!headerForm && !queryForm) {
        return fail(SigV4Failure::Missing, "Missing Authentication Token");
    }
    std::string why;
    auto read = headerForm ? readHeaderForm(request, why) : readQueryForm(request, why);
    if (!read) return fail(SigV4Failure::Malformed, why);
    SignatureParts& parts = *read;
    // Taken from the signature's own scope and not from the service argument, which may be empty.
    const bool s3 = parts.service == "s3";

    if (parts.region != region) {
        return fail(SigV4Failure::BadScope, "Credential should be scoped to a valid region");
    }
    if (!service.empty() && parts.service != service) {
        return fail(SigV4Failure::BadScope,
                    "Credential should be scoped to correct service: '" + service + "'");
    }
    const auto signedAt = sigV4ParseDate(parts.amzDate);
    // The signing key is derived from the scope's date, so the two must name the same day:
    // 20240102T000000Z under a scope of 20240101 is refused.
    if (!signedAt || parts.amzDate.substr(0, 8) != parts.date) {
        return fail(SigV4Failure::Malformed, "X-Amz-Date must be signed and match the scope's date");
    }
    // Compares exactly, so "Host" in SignedHeaders does not count as "host".
    const auto has = [&](const std::string& name) {
        return std::find(parts.signedHeaders.begin(), parts.signedHeaders.end(), name) !=
               parts.signedHeaders.end();
    };
    if (!has("host")) {
        return fail(SigV4Failure::Malformed, "'Host' must be a signed header");
    }
    // In the presigned form the date and the token are query parameters, and the canonical query
    // covers them; as headers they are covered only when SignedHeaders lists them.
    if (!parts.presigned && !has("x-amz-date")) {
        return fail(SigV4Failure::Malformed, "'X-Amz-Date' must be a signed header");
    }
    if (!parts.presigned && parts.tokenSent && !has("x-amz-security-token")) {
        return fail(SigV4Failure::BadToken, "'X-Amz-Security-Token' must be a signed header");
    }
    // The clock is read once, so that the date and the credential's expiry are judged at the same
    // moment.
    const std::int64_t now = clock_.nowSeconds();
    // A header signature may be up to 900 seconds off either way. A presigned one has that limit
    // only towards the future; how long it lasts is set by its own expires.
    if (parts.presigned) {
        if (*signedAt - now > kMaxSkewSeconds) {
            return fail(SigV4Failure::Skewed, "Signature not yet current");
        }
        // The last second still counts: signed at 1000 with expires 600, a request passes at 1600
        // and fails at 1601.
        if (now > *signedAt + parts.expires) {
            return fail(SigV4Failure::PresignExpired, "Request has expired");
        }
    } else if (std::llabs(now - *signedAt) > kMaxSkewSeconds) {
        return fail(SigV4Failure::Skewed, "Signature expired: the request time is more than 15 "
                                          "minutes from the server's time");
    }

    // The payload's hash.
    std::string payloadHash;
    // For s3 the signer names the hash in x-amz-content-sha256 (a presigned request's payload
    // is unsigned); without that header the body's own hash is signed, as for other services.
    const bool s3Hash = s3 && (parts.presigned || request.hasHeader("X-Amz-Content-Sha256"));
    if (s3Hash) {
        // A presigned request's payload hash is this fixed text, whatever x-amz-content-sha256
        // header comes with it.
        payloadHash = parts.presigned ? "UNSIGNED-PAYLOAD" : request.header("X-Amz-Content-Sha256");
        if (!parts.presigned && !has("x-amz-content-sha256")) {
            return fail(SigV4Failure::Malformed, "x-amz-content-sha256 must be signed");
        }
        // An unsigned payload sent in aws-chunked encoding with a checksum trailer: the
        // object service decodes the chunks and checks the trailer.
        if (payloadHash != "UNSIGNED-PAYLOAD" &&
            payloadHash != "STREAMING-UNSIGNED-PAYLOAD-TRAILER") {
            // Checked before the body is hashed, so a value that is no digest gets its own
            // message.
            if (!isHex64(payloadHash)) {
                return fail(SigV4Failure::BadPayload, "x-amz-content-sha256 is not a SHA-256");
            }
            // The body is compared with its named hash here, so a changed s3 body answers
            // BadPayload. In the branch below no hash is named, and a changed body shows up later
            // as BadSignature.
            if (!constantTimeEquals(payloadHash, hexLower(sha256(request.body)))) {
                return fail(SigV4Failure::BadPayload,
                            "The provided 'x-amz-content-sha256' header does not match what was "
                            "computed.");
            }
        }
    } else {
        payloadHash = request.body.empty() ? kEmptyPayloadHash : hexLower(sha256(request.body));
    }

    // The canonical request and the string to sign.
    std::string canonicalRequest;
    // Room for a usual request's parts; 1 KiB or more would cost more than the copies it saves
    // (the allocator sorts its free lists for an allocation that large).
    canonicalRequest.reserve(640 + 3 * (request.rawPath.size() + request.rawQuery.size()));
    // The order is fixed by the algorithm: method, path, query, header lines, an empty line, the
    // signed names and the payload hash. One byte of difference changes the digest and so the
    // signature.
    canonicalRequest += request.method;
    canonicalRequest += '\n';
    canonicalRequest += sigV4CanonicalPath(request.rawPath, s3);
    canonicalRequest += '\n';
    canonicalRequest += sigV4CanonicalQuery(request.rawQuery, parts.presigned);
    canonicalRequest += '\n';
    std::string signedList;
    for (const auto& name : parts.signedHeaders) {
        // The character is taken as unsigned char because std::tolower is undefined for negative
        // values, which bytes above 127 can be in a plain char.
        if (name.empty() || std::any_of(name.begin(), name.end(), [](unsigned char c) {
                return std::tolower(c) != c;
            })) {
            return fail(SigV4Failure::Malformed, "SignedHeaders must be lower-case names");
        }
        // The lower-case name must find a header stored as "Host", so this relies on the header
        // map ignoring case. A listed header that was not sent is an error, not an empty value.
        const auto range = request.headers.equal_range(name);
        if (range.first == range.second) {
            return fail(SigV4Failure::Malformed, "signed header '" + name + "' was not sent");
        }
        canonicalRequest += name;
        canonicalRequest += ':';
        const size_t valuesStart = canonicalRequest.size();
        for (auto it = range.first; it != range.second; ++it) {
            if (canonicalRequest.size() > valuesStart) canonicalRequest += ',';
            appendCanonicalHeaderValue(canonicalRequest, it->second);
        }
        canonicalRequest += '\n';
        if (!signedList.empty()) signedList += ';';
        signedList += name;
    }
    // Each header line has already ended with a newline, so this one makes the empty line between
    // the headers and the list of names.
    canonicalRequest += '\n';
    canonicalRequest += signedList;
    canonicalRequest += '\n';
    canonicalRequest += payloadHash;
    // The credential's text without the key id; it must match the inputs of signingKeyFor.
    const std::string scope =
        parts.date + "/" + parts.region + "/" + parts.service + "/aws4_request";
    // Only the digest of the canonical request is signed, together with the algorithm, the time
    // and the scope, each on its own line.
    const std::string stringToSign = std::string(kAlgorithm) + "\n" + parts.amzDate + "\n" +
                                     scope + "\n" + hexLower(sha256(canonicalRequest));

    auto credential = credentials_.find(parts.accessKeyId);
    if (!credential) {
        return fail(SigV4Failure::UnknownKey,
                    "The security token included in the request is invalid.");
    }
    const std::string expected =
        hexLower(hmacSha256(signingKeyFor(credential->secretKey, parts), stringToSign));
    // The comparison's time does not tell how much of a guess was right. The expected text is
    // lower-case hex, so a signature in upper case does not match.
    if (!constantTimeEquals(expected, parts.signature)) {
        return fail(SigV4Failure::BadSignature,
                    "The request signature we calculated does not match the signature you "
                    "provided.");
    }
    // Only the token's digest is stored, so the token sent is hashed before comparing. As this
    // follows the signature check, a signed token header that was changed answers BadSignature,
    // while a token left out before signing answers BadToken.
    if (!credential->sessionTokenDigest.empty() &&
        (!parts.tokenSent ||
         !constantTimeEquals(hexLower(sha256(parts.token)), credential->sessionTokenDigest))) {
        return fail(SigV4Failure::BadToken,
                    "The security token included in the request is invalid.");
    }
    // expiresAt is the first second at which the credential no longer holds, so setting it to the
    // present time ends it at once.
    if (now >= credential->expiresAt) {
        return fail(SigV4Failure::ExpiredToken,
                    "The security token included in the request is expired");
    }
    SigV4Result result;
    // The one place where a caller is filled in, after every check has passed.
    result.caller = credential->caller;
    return result;
}

SigV4ErrorCode sigV4ErrorCode(SigV4Failure failure, bool s3) {
    // Several failures share one answer: outside s3, BadSignature, BadScope, Skewed,
    // PresignExpired and BadPayload all give InvalidSignatureException. The SigV4Failure itself is
    // what tells them apart. Without a default label, compilers can warn when a new enumerator has
    // no case here.
    switch (failure) {
    case SigV4Failure::None:
        return {200, ""};
    case SigV4Failure::Missing:
        return s3 ? SigV4ErrorCode{403, "AccessDenied"}
                  : SigV4ErrorCode{403, "MissingAuthenticationTokenException"};
    case SigV4Failure::Malformed:
        return s3 ? SigV4ErrorCode{400, "AuthorizationHeaderMalformed"}
                  : SigV4ErrorCode{403, "IncompleteSignatureException"};
    case SigV4Failure::UnknownKey:
        return s3 ? SigV4ErrorCode{403, "InvalidAccessKeyId"}
                  : SigV4ErrorCode{403, "UnrecognizedClientException"};
    case SigV4Failure::BadSignature:
        return s3 ? SigV4ErrorCode{403, "SignatureDoesNotMatch"}
                  : SigV4ErrorCode{403, "InvalidSignatureException"};
    case SigV4Failure::BadScope:
        return s3 ? SigV4ErrorCode{400, "AuthorizationHeaderMalformed"}
                  : SigV4ErrorCode{403, "InvalidSignatureException"};
    case SigV4Failure::Skewed:
        return s3 ? SigV4ErrorCode{403, "RequestTimeTooSkewed"}
                  : SigV4ErrorCode{403, "InvalidSignatureException"};
    case SigV4Failure::PresignExpired:
        return s3 ? SigV4ErrorCode{403, "AccessDenied"}
                  : SigV4ErrorCode{403, "InvalidSignatureException"};
    case SigV4Failure::ExpiredToken:
        return s3 ? SigV4ErrorCode{400, "ExpiredToken"}
                  : SigV4ErrorCode{403, "ExpiredTokenException"};
    case SigV4Failure::BadToken:
        return s3 ? SigV4ErrorCode{403, "InvalidToken"}
                  : SigV4ErrorCode{403, "UnrecognizedClientException"};
    case SigV4Failure::BadPayload:
        return s3 ? SigV4ErrorCode{400, "XAmzContentSHA256Mismatch"}
                  : SigV4ErrorCode{403, "InvalidSignatureException"};
    }
    // Reached only by a value that is none of the enumerators; it refuses the request.
    return {403, "AccessDenied"};
}

}  // namespace orvc
