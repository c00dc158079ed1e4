/*
 * Checks the signer against two independent judges: botocore, whose output must match exactly for
 * a table of requests, and a running test server, which must accept signed requests and refuse
 * altered ones. The table test sends its cases in one batch at a fixed time and compares results
 * by position. A further test pins the limits of a presigned URL's life. The server test signs
 * with the current time and with credentials obtained from a provider.
 */
#include "platform/aws/SigV4Signer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <ctime>

#include "platform/aws/testing/AwsTestSupport.h"
#include "platform/foundation/DispatchQueue.h"

namespace aws {
namespace {

using nlohmann::json;

constexpr const char* kKey = "ASIAEXAMPLEKEY000001";
constexpr const char* kSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
// Contains "/", "+" and "=", which have to be percent-encoded in a presigned query but go into the
// header field as they are.
constexpr const char* kToken = "FwoGZXIvYXdzEXAMPLE//token+with/odd=chars";

struct SignCase {
    std::string name;
    std::string method = "GET";
    std::string pathAndQuery;
    std::string service = "execute-api";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Seconds a presigned URL lives; 0 selects the header form, through signRequest.
    int64_t presign = 0;
    // When false the session token is empty, and the signer must then leave the token out
    // altogether.
    bool token = true;
};

// The verifier's table of the server, plus presigned object reads at both ends of their life.
const std::vector<SignCase> kCases = {
    {.name = "spaces, tilde, plus and non-ASCII in path and query; repeated and empty values",
     .pathAndQuery = "/api/caf%C3%A9/a%20b/c~d/x%2By?q=a%20b&q=caf%C3%A9&empty=&plus=1%2B1&t=~",
     .headers = {{"X-Custom", "  several   blank \t runs  "}}},
    {.name = "POST with a JSON body",
     .method = "POST",
     .pathAndQuery = "/api/sync/pull",
     .headers = {{"Content-Type", "application/json"}},
     .body = R"({"a": 1, "text": "ünïcode"})"},
    {.name = "s3 PUT, path encoded once",
     .method = "PUT",
     .pathAndQuery = "/bucket/folder/k%20e%20y~%C3%A9.bin",
     .service = "s3",
     .body = "object bytes"},
    {.name = "s3 presigned GET", .pathAndQuery = "/bucket/a%20b/%C3%A9", .service = "s3", .presign = 600},
    {.name = "execute-api presigned GET", .pathAndQuery = "/api/x?list=1&max=2", .presign = 60},
    {.name = "s3 presigned GET living one second",
     .pathAndQuery = "/orvane/local-1%3Aid/backup.zip",
     .service = "s3",
     .presign = 1},
    {.name = "s3 presigned GET living seven days",
     .pathAndQuery = "/orvane/local-1%3Aid/backup.zip",
     .service = "s3",
     .presign = 604800},
    {.name = "no session token, dot segments and double slashes",
     .method = "DELETE",
     .pathAndQuery = "/api/./a//b/../c/",
     .token = false},
    {.name = "s3 with SSE-C headers and a repeated field",
     .method = "PUT",
     .pathAndQuery = "/bucket/id/doc",
     .service = "s3",
     .headers = {{"x-amz-server-side-encryption-customer-algorithm", "AES256"},
                 {"X-Amz-Meta-Tag", "one"},
                 {"Content-Type", "application/octet-stream"}},
     .body = std::string("\0\1\2binary", 9)},
};

// tm_year counts from 1900 and tm_mon from 0, so 126 and 11 mean December 2026. timegm reads the
// fields as UTC; mktime would shift the result by the machine's time zone.
fnd::Date fixedTime() {
    std::tm parts{};
    parts.tm_year = 2026 - 1900;
    parts.tm_mon = 11;
    parts.tm_mday = 18;
    parts.tm_hour = 4;
    parts.tm_min = 15;
    return fnd::Date(static_cast<double>(timegm(&parts)));
}

TEST(SigV4Signer, SignsByteForByteAsBotocoreDoes) {
    const fnd::Date now = fixedTime();
    // The same moment goes to botocore below as literal text. If the two differed, every signature
    // would, so the test stops here.
    ASSERT_EQ(SigV4Signer::amzDate(now), "20261218T041500Z");
    json input = json::array();
    for (const SignCase& c : kCases) {
        json headers = json::array();
        // Pairs in an array keep the order of the fields and any repeated name, both of which a
        // JSON object would lose.
        for (const auto& [name, value] : c.headers) headers.push_back({name, value});
        input.push_back({{"method", c.method},
                         {"url", "https://127.0.0.1:8443" + c.pathAndQuery},
                         {"headers", headers},
                         {"body", c.body},
                         {"service", c.service},
                         {"region", "local-1"},
                         {"key", kKey},
                         {"secret", kSecret},
                         {"token", c.token ? kToken : ""},
                         {"presign", c.presign},
                         {"time", "20261218T041500Z"}});
    }
    const json signed_ = testing::signWithBotocore(input);
    // Results are matched to cases by index, so a short answer must end the test before the loop
    // reads past its end.
    ASSERT_EQ(signed_.size(), kCases.size());
    for (size_t i = 0; i < kCases.size(); ++i) {
        const SignCase& c = kCases[i];
        SCOPED_TRACE(c.name);
        const Credentials credentials{kKey, kSecret, c.token ? kToken : "", fnd::Date()};
        const SigV4Signer signer(credentials, "local-1", c.service);
        const std::string url = "https://127.0.0.1:8443" + c.pathAndQuery;
        if (c.presign > 0) {
            // Compares the whole URL, not just the signature. The order in which presignedURL
            // appends its parameters is therefore checked too, although sorting keeps it out of
            // the signature.
            EXPECT_EQ(signer.presignedURL(c.method, url, c.presign, now),
                      signed_[i]["url"].get<std::string>());
            continue;
        }
        fnd::URLRequest request = fnd::URLRequest::requestWithURL(url, c.method);
        request.allHTTPHeaderFields = c.headers;
        request.httpBody = fnd::Data::fromString(c.body);
        signer.signRequest(request, now);
        std::map<std::string, std::string> theirs;
        for (const auto& header : signed_[i]["headers"]) {
            std::string name = header[0];
            // Header names are case-insensitive but map keys are not, so they are brought to lower
            // case before the lookups below.
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            theirs[name] = header[1];
        }
        // A field absent on both sides compares as "" with "", so the cases without a token need
        // no branch of their own. A field present on one side only still fails.
        EXPECT_EQ(request.valueForHTTPHeaderField("Authorization").value_or(""),
                  theirs["authorization"]);
        EXPECT_EQ(request.valueForHTTPHeaderField("X-Amz-Date").value_or(""), theirs["x-amz-date"]);
        EXPECT_EQ(request.valueForHTTPHeaderField("X-Amz-Security-Token").value_or(""),
                  theirs["x-amz-security-token"]);
        EXPECT_EQ(request.valueForHTTPHeaderField("X-Amz-Content-SHA256").value_or(""),
                  theirs["x-amz-content-sha256"]);
    }
}

TEST(SigV4Signer, ExpiryIsHeldBetweenASecondAndAWeek) {
    const SigV4Signer signer({kKey, kSecret, "", fnd::Date()}, "local-1", "s3");
    // The closing "&" makes the match exact: "X-Amz-Expires=1" alone would also be found in
    // "X-Amz-Expires=10". It works because "X-Amz-SignedHeaders" follows in the query.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "X-Amz-Expires=1&"}, {-5, "X-Amz-Expires=1&"}, {604801, "X-Amz-Expires=604800&"}};
    for (const auto& [asked, expected] : cases) {
        const std::string url = signer.presignedURL("GET", "https://h/b/k", asked, fixedTime());
        EXPECT_NE(url.find(expected), std::string::npos) << asked << ": " << url;
    }
}

// Our signature, each form and service, as the server checks it: whoami names the identity;
// the same request with one byte changed is refused.
TEST(SigV4Signer, TheCloudServerAcceptsEachSignedForm) {
    fnd::testing::CloudServerProcess server;
    ASSERT_FALSE(server.url().empty()) << server.startError();
    auto provider = testing::providerFor(server);
    const auto outcome = testing::credentialsOf(*provider);
    ASSERT_TRUE(outcome.credentials) << (outcome.error ? outcome.error->localizedDescription() : "");
    auto session = testing::endpointOf(server).makeSession();
    // Makes the asynchronous task synchronous: the completion fulfils a promise that the caller
    // waits on. With no response the status is 0 and the text is the error's description, which
    // the failing expectation then prints.
    const auto get = [&](fnd::URLRequest request) {
        // Shared because std::promise can only be moved, while a shared_ptr lets the completion be
        // copied and keeps the promise alive for as long as the completion exists.
        auto promise = std::make_shared<std::promise<std::pair<int64_t, std::string>>>();
        auto future = promise->get_future();
        session
            ->dataTaskWithRequest(std::move(request),
                                  [promise](const auto& body, const auto& response, const auto& error) {
                                      promise->set_value(
                                          {response ? response->statusCode : 0,
                                           body ? body->toString()
                                                : (error ? error->localizedDescription() : "")});
                                  })
            ->resume();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return future.get();
    };
    const std::string whoami = server.url() + "/_test/whoami";
    // A repeated name, an empty value, an encoded plus and non-ASCII text: the server must arrive
    // at the same sorted and encoded query as canonicalQuery.
    const std::string oddQuery = "?q=a%20b&q=caf%C3%A9&empty=&plus=1%2B1&t=~";
    for (const char* service : {"execute-api", "s3"}) {
        SCOPED_TRACE(service);
        const SigV4Signer signer(*outcome.credentials, "local-1", service);
        fnd::URLRequest request = fnd::URLRequest::requestWithURL(whoami + oddQuery);
        // Sent with its blanks but signed as "several blank runs", so the server has to squeeze
        // the value in the same way.
        request.setValue("  several   blank \t runs  ", "X-Custom");
        signer.signRequest(request, fnd::Date::now());
        auto [status, body] = get(request);
        EXPECT_EQ(status, 200) << body;
        EXPECT_EQ(json::parse(body, nullptr, false).value("identityId", ""), provider->identityId());
        // Changed after signing, with Authorization left as it was. The "!" survives the
        // squeezing, whereas a change in the number of blanks would still sign the same.
        request.setValue("  several   blank \t runs! ", "X-Custom");
        EXPECT_EQ(get(request).first, 403);

        const std::string presigned = signer.presignedURL("GET", whoami + oddQuery, 60, fnd::Date::now());
        // A bare GET without any signing header, since the presigned URL carries all of it in the
        // query.
        std::tie(status, body) = get(fnd::URLRequest::requestWithURL(presigned));
        EXPECT_EQ(status, 200) << body;
        std::string altered = presigned;
        // Turns the empty value into "1" while the signature stays, so the server computes a
        // different one and answers 403.
        altered.replace(altered.find("empty="), 6, "empty=1");
        EXPECT_EQ(get(fnd::URLRequest::requestWithURL(altered)).first, 403);
    }
}

}  // namespace
}  // namespace aws
