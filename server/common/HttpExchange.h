#pragma once

// A request as the services see it and the reply they give, free of the HTTP library's types.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

namespace orvc {

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return ::strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};
using HeaderMap = std::multimap<std::string, std::string, CaseInsensitiveLess>;

// Who made a call, as its verified signature says: the identity its credentials were handed to
// and the login that identity carries, or the server itself (a URL it presigned with its own
// credentials). Empty when the call was not signed.
struct Caller {
    std::string identityId;
    std::string provider;
    std::string subject;
    bool server = false;
    bool known() const { return server || !identityId.empty(); }
};

// The shape of an error reply, after the client each route serves.
enum class ErrorShape {
    AwsJson,   // {"__type", "message"}: the AWS JSON services (X-Amz-Target)
    Gateway,   // {"message"} with x-amzn-ErrorType: the gateway's form for our own endpoints
    // The gateway in front of the maker's interface ("/api"): the same body, with the gateway's
    // own texts, and 403 "Missing Authentication Token" for a path it does not serve.
    ApiGateway,
    S3Xml,     // <Error><Code/><Message/></Error>: objects
    CloudKit,  // {"serverErrorCode", "reason", "retryAfter"}
    Envelope,  // {"Status", "Response", "Error"}: the maker's interface's own replies
};

struct HttpRequest {
    std::uint64_t id = 0;
    std::string method;
    std::string target;  // path and query as sent, still percent-encoded
    std::string path;    // decoded
    std::string rawPath;
    std::string rawQuery;
    HeaderMap headers;
    std::string body;
    std::string peer;
    bool loopback = false;
    Caller caller;        // set by the route's signature check
    std::string route;    // the route group, for limits and the log
    std::string service;  // the service the route belongs to
    // What the request log shows for the path when it is not the path itself (a path that
    // holds a token); set by the handler.
    std::string logPath;

    std::string header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
    bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
    // The decoded value of a query parameter, or nothing.
    std::optional<std::string> queryValue(const std::string& name) const;
};

// Writes one piece of a streamed reply; answers false once the peer is gone.
using StreamWrite = std::function<bool(std::string_view)>;

struct HttpResponse {
    int status = 200;
    HeaderMap headers;
    std::string body;
    std::string contentType = "application/json";
    // A reply to HEAD: the Content-Length of the body a GET would answer (the body is empty).
    std::optional<std::uint64_t> headLength;
    // A reply streamed in chunks instead of `body`: runs on the worker after the head is sent,
    // until it returns (the server's stop must make it return).
    std::function<void(const StreamWrite& write)> stream;
};

// RFC 3986 percent-decoding ('+' stays '+').
std::string percentDecode(const std::string& text);
// Encodes every byte but the unreserved ones (A-Z a-z 0-9 - _ . ~) as %XX, upper-case; with
// `keepSlash`, '/' stays too.
std::string percentEncode(const std::string& bytes, bool keepSlash);
// The query's name=value pairs in their order, decoded.
std::vector<std::pair<std::string, std::string>> parseQuery(const std::string& rawQuery);
// The name=value pairs of an application/x-www-form-urlencoded body ('+' is a space), decoded.
std::vector<std::pair<std::string, std::string>> parseForm(const std::string& body);

}  // namespace orvc
