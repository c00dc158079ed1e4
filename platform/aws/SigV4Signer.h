#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/aws/Credentials.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/URLSession.h"

namespace aws {

// AWS Signature Version 4 over a request of the URL session, for one region and service.
// The header form adds "X-Amz-Date", "X-Amz-Security-Token" (with a session token), for "s3"
// "X-Amz-Content-SHA256", and "Authorization"; it signs the host and every header field the
// request carries (but "User-Agent", "Expect" and "X-Amzn-Trace-Id"). Paths are signed as the
// published rules have them: encoded twice with dot segments resolved, once and as given for s3.
// Query names and values are signed decoded and encoded again, so any spelling of the same
// query signs the same. The secret never leaves the signer but as derived keys.
class SigV4Signer {
public:
    static constexpr const char* kAlgorithm = "AWS4-HMAC-SHA256";
    // A presigned URL lives one second to seven days.
    static constexpr int64_t kMaximumExpiry = 7 * 24 * 60 * 60;

    SigV4Signer(Credentials credentials, std::string region, std::string service);
    ~SigV4Signer();
    SigV4Signer(const SigV4Signer&) = delete;
    SigV4Signer& operator=(const SigV4Signer&) = delete;

    const std::string& region() const { return region_; }
    const std::string& service() const { return service_; }

    // Signs `request` in place for the time `now`.
    void signRequest(fnd::URLRequest& request, fnd::Date now) const;
    // `url` with the signature in its query, valid `expiresSeconds` from `now` (clamped to one
    // second .. seven days); `method` is the one the URL will be used with. For "s3" the body
    // is not signed ("UNSIGNED-PAYLOAD").
    std::string presignedURL(const std::string& method, const std::string& url,
                             int64_t expiresSeconds, fnd::Date now) const;

    // The parts, for tests: "YYYYMMDD'T'HHMMSS'Z'" and the canonical request of the header form.
    static std::string amzDate(fnd::Date now);
    std::string canonicalRequest(const fnd::URLRequest& request,
                                 const std::string& payloadHash) const;

private:
    struct Keys;
    std::string signature(const std::string& dateStamp, const std::string& stringToSign) const;

    Credentials credentials_;
    std::string region_;
    std::string service_;
    std::unique_ptr<Keys> keys_;
};

// Lower-case hex of SHA-256 of `bytes`.
std::string sha256Hex(const void* bytes, size_t length);
// Percent-encoding of everything but A-Z a-z 0-9 - _ . ~ (and "/" when `keepSlash`).
std::string awsPercentEncode(const std::string& text, bool keepSlash = false);

}  // namespace aws
