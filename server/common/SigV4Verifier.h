#pragma once

// Checks AWS Signature Version 4 on a request, in the header form (Authorization) and the
// presigned form (X-Amz-* query parameters), as the published algorithm describes it. The
// caller it answers is the only authority a handler may act on.

#include <cstdint>
#include <optional>
#include <string>

#include "server/common/HttpExchange.h"

namespace orvc {

class ServerClock;

// What the server knows of an access key id it handed out.
struct IssuedCredential {
    std::string secretKey;
    std::string sessionTokenDigest;  // SHA-256 (hex) of the session token; empty: none
    std::int64_t expiresAt = 0;      // seconds, server time
    Caller caller;
};

// Finds the credentials behind an access key id (the identity service registers one).
class CredentialResolver {
public:
    virtual ~CredentialResolver() = default;
    virtual std::optional<IssuedCredential> find(const std::string& accessKeyId) = 0;
    // Ends every credential handed out so far (POST /control/v1/credentials/expire).
    virtual void expireAll(std::int64_t nowSeconds) = 0;
};

enum class SigV4Failure {
    None,
    Missing,           // no signature at all
    Malformed,         // a signature whose parts are missing or unreadable
    UnknownKey,        // an access key id nobody was given
    BadSignature,      // the signature does not match the request
    BadScope,          // region or service not the route's
    Skewed,            // the date is more than 15 minutes from the server's time
    PresignExpired,    // a presigned request past its X-Amz-Expires
    ExpiredToken,      // the credentials have expired
    BadToken,          // the session token is missing, unsigned or not the credentials' one
    BadPayload,        // x-amz-content-sha256 does not match the body
};

struct SigV4Result {
    SigV4Failure failure = SigV4Failure::None;
    std::string message;  // names what failed, never a secret
    Caller caller;
    bool ok() const { return failure == SigV4Failure::None; }
};

class SigV4Verifier {
public:
    static constexpr std::int64_t kMaxSkewSeconds = 15 * 60;
    static constexpr std::int64_t kMaxPresignSeconds = 604800;

    SigV4Verifier(CredentialResolver& credentials, const ServerClock& clock)
        : credentials_(credentials), clock_(clock) {}

    // Verifies `request` signed for `region` and `service` (an empty service: any, for test
    // routes). Service "s3" keeps its path encoded once and reads the payload hash from
    // x-amz-content-sha256 ("UNSIGNED-PAYLOAD" allowed).
    SigV4Result verify(const HttpRequest& request, const std::string& region,
                       const std::string& service) const;

private:
    CredentialResolver& credentials_;
    const ServerClock& clock_;
};

// The canonical request's parts, for the tests and for the verifier.
std::string sigV4CanonicalPath(const std::string& rawPath, bool s3);
std::string sigV4CanonicalQuery(const std::string& rawQuery, bool presigned);
std::string sigV4CanonicalHeaderValue(const std::string& value);
// Seconds since 1970 of "YYYYMMDDTHHMMSSZ", or nothing.
std::optional<std::int64_t> sigV4ParseDate(const std::string& text);

// The AWS error code and HTTP status for a failure, after the route's service.
struct SigV4ErrorCode {
    int status;
    std::string code;
};
SigV4ErrorCode sigV4ErrorCode(SigV4Failure failure, bool s3);

}  // namespace orvc
