/*
 * Checks SigV4Verifier against requests signed by botocore, so that its reading of the algorithm
 * is measured by another implementation. signAll hands all cases to a Python script in one run,
 * requestFrom turns each answer into an HttpRequest, and verify checks it on a clock the tests can
 * shift. The tests then alter requests, clock or credentials and expect a certain failure and
 * error code. The last two tests need no Python: they cover the canonical parts and the limits of
 * X-Amz-Expires with fixed texts.
 */
#include "server/common/SigV4Verifier.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/common/ServerClock.h"
#include "server/common/testing/CommandRun.h"
#include "server/store/Digest.h"

namespace orvc {
namespace {

constexpr const char* kKey = "ASIAEXAMPLEKEY00001";
constexpr const char* kSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
constexpr const char* kOtherKey = "ASIAEXAMPLEKEY00002";
constexpr const char* kOtherSecret = "otherSecretOfTheTestXXXXXXXXXXXXXXXXXXXX";
// The '/', '+' and '=' need escaping in a query, so a presigned request also tests the decoding of
// the token.
constexpr const char* kToken = "session-token-of-the-test/with+odd=chars";
constexpr const char* kRegion = "local-1";

class FixedCredentials final : public CredentialResolver {
public:
    // Both key ids share token, expiry and caller and differ only in their secret, so a mix-up of
    // the two shows as a failed signature and nothing else.
    std::optional<IssuedCredential> find(const std::string& accessKeyId) override {
        if (accessKeyId != kKey && accessKeyId != kOtherKey) return std::nullopt;
        IssuedCredential credential;
        credential.secretKey = accessKeyId == kKey ? kSecret : kOtherSecret;
        credential.sessionTokenDigest = hexLower(sha256(kToken));
        credential.expiresAt = expiresAt;
        credential.caller = {"local-1:identity", "test.orvane-cloud", "alice"};
        return credential;
    }
    // find reads expiresAt on each call, so this ends both credentials from the next check on.
    void expireAll(std::int64_t now) override { expiresAt = now; }
    // Starts at zero, which is long expired; SetUp moves it ahead for the tests that expect
    // success.
    std::int64_t expiresAt = 0;
};

// One request for the oracle to sign.
struct SignCase {
    // The cases below use designated initializers, which must follow the order of these fields;
    // moving a field breaks them.
    std::string name;
    std::string method = "GET";
    std::string pathAndQuery;
    std::string service = "execute-api";
    nlohmann::json headers = nlohmann::json::object();
    std::string body;
    // Seconds a presigned URL holds; 0 signs in the Authorization header.
    int presign = 0;
    bool token = true;
    // The region the request is signed for. The fixture's verify always expects kRegion, so
    // another value here gives BadScope.
    std::string region = kRegion;
    std::string key = kKey;
    std::string secret = kSecret;
};

HttpRequest requestFrom(const SignCase& c, const nlohmann::json& signed_) {
    HttpRequest request;
    request.method = c.method;
    const std::string url = signed_["url"];
    const auto pathStart = url.find('/', url.find("//") + 2);
    const std::string target = url.substr(pathStart);
    const auto question = target.find('?');
    // The path and query stay encoded as they were signed, since the verifier works on the raw
    // forms; only path is decoded.
    request.rawPath = target.substr(0, question);
    request.rawQuery = question == std::string::npos ? "" : target.substr(question + 1);
    request.path = percentDecode(request.rawPath);
    request.headers.emplace("Host", url.substr(8, pathStart - 8));
    for (const auto& header : signed_["headers"]) {
        request.headers.emplace(header[0].get<std::string>(), header[1].get<std::string>());
    }
    request.body = c.body;
    return request;
}

class SigV4OracleTest : public ::testing::Test {
protected:
    void SetUp() override {
        python_ = testing::pythonWithBotocore();
        // Fails when botocore is not there, instead of skipping, so a missing tool cannot pass as
        // success.
        ASSERT_FALSE(python_.empty()) << "python3 with botocore is needed (scripts/setup)";
        // An hour is more than the largest clock shift used below, 16 minutes, so the credentials
        // end only where a test ends them.
        credentials_.expiresAt = clock_.nowSeconds() + 3600;
    }

    // Signs every case with botocore in one run.
    std::vector<HttpRequest> signAll(const std::vector<SignCase>& cases) {
        nlohmann::json input = nlohmann::json::array();
        for (const auto& c : cases) {
            input.push_back({{"method", c.method},
                             {"url", "https://127.0.0.1:8443" + c.pathAndQuery},
                             {"headers", c.headers},
                             {"body", c.body},
                             {"service", c.service},
                             {"region", c.region},
                             {"key", c.key},
                             {"secret", c.secret},
                             {"token", c.token ? kToken : ""},
                             {"presign", c.presign}});
        }
        // The answers are matched with the cases by index, so the script has to keep their order.
        const auto result = testing::runCommand(
            python_ + " " + testing::shellQuote(ORVC_COMMON_TESTDATA "/botocore_sign.py"),
            input.dump());
        // ASSERT_EQ cannot be used here, because it returns without a value and this function
        // returns a vector.
        EXPECT_EQ(result.status, 0);
        const auto output = nlohmann::json::parse(result.out);
        std::vector<HttpRequest> requests;
        for (size_t i = 0; i < cases.size(); ++i) {
            requests.push_back(requestFrom(cases[i], output[i]));
        }
        return requests;
    }

    SigV4Result verify(const HttpRequest& request, const std::string& service) {
        // A new verifier is made for each call, so the only thing that carries over between calls
        // is the thread's kept signing key.
        return SigV4Verifier(credentials_, clock_).verify(request, kRegion, service);
    }

    std::string python_;
    FixedCredentials credentials_;
    ServerClock clock_;
};

// Other tests pick cases by position: 0 is the API GET, 1 the POST, 2 the s3 PUT and 3 the s3
// presigned GET. Add new cases at the end.
const std::vector<SignCase> kVerifyingCases = {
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
     .body = std::string("object bytes")},
    {.name = "s3 presigned GET",
     .pathAndQuery = "/bucket/a%20b/%C3%A9",
     .service = "s3",
     .presign = 600},
    {.name = "execute-api presigned GET",
     .pathAndQuery = "/api/x?list=1&list=2",
     .presign = 60},
};

// A request passes only if the canonical request is byte for byte the one botocore signed, as any
// difference would change the digest.
TEST_F(SigV4OracleTest, BotocoreSignedRequestsVerify) {
    const auto requests = signAll(kVerifyingCases);
    for (size_t i = 0; i < requests.size(); ++i) {
        const auto result = verify(requests[i], kVerifyingCases[i].service);
        EXPECT_TRUE(result.ok()) << kVerifyingCases[i].name << ": " << result.message;
        EXPECT_EQ(result.caller.identityId, "local-1:identity");
    }
    // A route that takes any service (the test route) takes them all.
    for (const auto& request : requests) EXPECT_TRUE(verify(request, "").ok());
}

// A worker keeps the signing key it derived last: each call is still checked with its own
// credentials' secret and its own scope, whatever the call before it.
TEST_F(SigV4OracleTest, EachCallIsCheckedWithItsOwnCredentialsKey) {
    const SignCase first = kVerifyingCases[0];
    SignCase second = first;
    second.key = kOtherKey;
    second.secret = kOtherSecret;
    SignCase forged = first;  // the first secret under the second key id
    forged.key = kOtherKey;
    const SignCase s3 = kVerifyingCases[2];  // the first secret for another service
    // This order gives the indexes used in turns: 0 first, 1 second, 2 forged, 3 s3.
    const auto signed_ = signAll({first, second, forged, s3});
    struct Turn {
        size_t request;
        std::string service;
        bool ok;
    };
    // The order matters, as all turns run on one thread. The forged request comes right after
    // first, whose kept key would make its signature match if the credential's secret were not
    // compared, and again after second. The s3 turn stands between two execute-api turns, so the
    // same secret has to give a new key each time the service changes.
    const Turn turns[] = {{0, "execute-api", true}, {2, "execute-api", false},
                          {1, "execute-api", true}, {2, "execute-api", false},
                          {0, "execute-api", true}, {3, "s3", true},
                          {0, "execute-api", true}, {1, "execute-api", true}};
    for (size_t i = 0; i < std::size(turns); ++i) {
        const auto result = verify(signed_[turns[i].request], turns[i].service);
        EXPECT_EQ(result.ok(), turns[i].ok) << "turn " << i << ": " << result.message;
        if (!turns[i].ok) {
            EXPECT_EQ(result.failure, SigV4Failure::BadSignature) << "turn " << i;
        }
    }
}

TEST_F(SigV4OracleTest, EachAlterationFailsWithItsServicesCode) {
    SignCase api = kVerifyingCases[0];
    SignCase s3 = kVerifyingCases[2];
    SignCase post = kVerifyingCases[1];
    SignCase wrongRegion = api;
    // The request is signed correctly, only for another region, so it is the scope that fails.
    wrongRegion.region = "other-1";
    SignCase noToken = api;
    noToken.token = false;
    SignCase presigned = kVerifyingCases[3];
    const auto signed_ = signAll({api, s3, post, wrongRegion, noToken, presigned});
    const HttpRequest& apiRequest = signed_[0];
    const HttpRequest& s3Request = signed_[1];

    struct Alteration {
        std::string name;
        HttpRequest request;
        std::string service;
        SigV4Failure failure;
        std::string code;
    };
    // Takes the request by value, so each change is made to a copy and the signed original stays
    // good for the next entry and for the clock checks below.
    auto altered = [](HttpRequest request, auto change) {
        change(request);
        return request;
    };
    std::vector<Alteration> alterations = {
        {"a signed header's value", altered(apiRequest, [](HttpRequest& r) {
             r.headers.find("X-Custom")->second = "other";
         }), "execute-api", SigV4Failure::BadSignature, "InvalidSignatureException"},
        {"a query value", altered(apiRequest, [](HttpRequest& r) {
             // Turns "plus=1%2B1" into "plus=2%2B1"; the six characters replaced are the name, the
             // '=' and the first digit.
             r.rawQuery.replace(r.rawQuery.find("plus=1"), 6, "plus=2");
         }), "execute-api", SigV4Failure::BadSignature, "InvalidSignatureException"},
        {"the body", altered(signed_[2], [](HttpRequest& r) { r.body[2] = 'b'; }),
         "execute-api", SigV4Failure::BadSignature, "InvalidSignatureException"},
        {"the s3 body", altered(s3Request, [](HttpRequest& r) { r.body[0] = 'O'; }), "s3",
         SigV4Failure::BadPayload, "XAmzContentSHA256Mismatch"},
        {"the path", altered(s3Request, [](HttpRequest& r) { r.rawPath += "x"; }), "s3",
         SigV4Failure::BadSignature, "SignatureDoesNotMatch"},
        {"the region", signed_[3], "execute-api", SigV4Failure::BadScope,
         "InvalidSignatureException"},
        {"the service", s3Request, "execute-api", SigV4Failure::BadScope,
         "InvalidSignatureException"},
        {"host not signed", altered(apiRequest, [](HttpRequest& r) {
             auto& authorization = r.headers.find("Authorization")->second;
             // Removes "host;" from SignedHeaders. That is noticed before a signature is computed,
             // hence Malformed and not BadSignature.
             authorization.replace(authorization.find("host;"), 5, "");
         }), "execute-api", SigV4Failure::Malformed, "IncompleteSignatureException"},
        {"the token dropped", signed_[4], "execute-api", SigV4Failure::BadToken,
         "UnrecognizedClientException"},
        {"another token", altered(apiRequest, [](HttpRequest& r) {
             // The token header is signed, so a changed one breaks the signature before its digest
             // is looked at. The entry above was signed without a token and gets as far as the
             // token check.
             r.headers.find("X-Amz-Security-Token")->second = "x";
         }), "execute-api", SigV4Failure::BadSignature, "InvalidSignatureException"},
        {"no signature", altered(apiRequest, [](HttpRequest& r) {
             r.headers.erase("Authorization");
         }), "execute-api", SigV4Failure::Missing, "MissingAuthenticationTokenException"},
    };
    for (const auto& alteration : alterations) {
        const auto result = verify(alteration.request, alteration.service);
        EXPECT_EQ(result.failure, alteration.failure) << alteration.name << ": " << result.message;
        // The same failure has different codes for s3 and the other services, so the code is
        // looked up by the service of the entry.
        EXPECT_EQ(sigV4ErrorCode(result.failure, alteration.service == "s3").code, alteration.code)
            << alteration.name;
        // A refused request must not carry an identity that a handler could act on.
        EXPECT_FALSE(result.caller.known());
    }

    // The date 16 minutes off, either way.
    for (const std::int64_t offset : {16 * 60, -16 * 60}) {
        // 960 seconds is past the limit of 900 in both directions.
        clock_.setOffsetSeconds(offset);
        EXPECT_EQ(verify(apiRequest, "execute-api").failure, SigV4Failure::Skewed);
        EXPECT_EQ(verify(s3Request, "s3").failure, SigV4Failure::Skewed);
        EXPECT_EQ(sigV4ErrorCode(SigV4Failure::Skewed, true).code, "RequestTimeTooSkewed");
    }
    // 14 minutes is within the skew; a presigned request is good until it expires.
    clock_.setOffsetSeconds(14 * 60);
    EXPECT_TRUE(verify(apiRequest, "execute-api").ok());
    // Ten seconds short of the 600 the URL was signed for, which leaves room for the time the test
    // itself takes.
    clock_.setOffsetSeconds(590);
    EXPECT_TRUE(verify(signed_[5], "s3").ok());
    // One second past the 600; time already spent since signing only adds to it.
    clock_.setOffsetSeconds(601);
    EXPECT_EQ(verify(signed_[5], "s3").failure, SigV4Failure::PresignExpired);
    // Back to the real time, so that the next failures come from the credentials and not from the
    // date.
    clock_.setOffsetSeconds(0);

    // Expired credentials.
    credentials_.expireAll(clock_.nowSeconds());
    // The expiry is checked last, so this answer also shows that the signature and token still
    // matched.
    const auto expired = verify(apiRequest, "execute-api");
    EXPECT_EQ(expired.failure, SigV4Failure::ExpiredToken);
    EXPECT_EQ(sigV4ErrorCode(expired.failure, false).code, "ExpiredTokenException");
    EXPECT_EQ(sigV4ErrorCode(verify(s3Request, "s3").failure, true).code, "ExpiredToken");
}

TEST(SigV4Canonical, PartsAsPublished) {
    EXPECT_EQ(sigV4CanonicalPath("/a%20b/c~d", true), "/a%20b/c~d");
    // The '%' of "%20" is itself encoded, while '/' and '~' stay as they are.
    EXPECT_EQ(sigV4CanonicalPath("/a%20b/c~d", false), "/a%2520b/c~d");
    EXPECT_EQ(sigV4CanonicalPath("/%7e/%c3%a9", true), "/~/%C3%A9");
    EXPECT_EQ(sigV4CanonicalPath("", false), "/");
    // A name without '=' is signed with an empty value, so "c" becomes "c=".
    EXPECT_EQ(sigV4CanonicalQuery("b=2&a=&a=1&c", false), "a=&a=1&b=2&c=");
    EXPECT_EQ(sigV4CanonicalQuery("X-Amz-Signature=ab&z=%20", true), "z=%20");
    EXPECT_EQ(sigV4CanonicalHeaderValue("  a  \t b   c "), "a b c");
    EXPECT_EQ(sigV4ParseDate("20150830T123600Z"), 1440938160);
    // In turn: an empty text, one without the closing 'Z', a letter in a digit's place, and month
    // 13.
    for (const char* bad : {"", "20150830T123600", "2015083xT123600Z", "20151330T123600Z"}) {
        EXPECT_EQ(sigV4ParseDate(bad), std::nullopt) << bad;
    }
}

TEST(SigV4Presign, ExpiresMustBeWithinAWeek) {
    FixedCredentials credentials;
    ServerClock clock;
    // 0 and 604801 lie just outside the range of 1 to 604800, "x" is no number, and an empty value
    // counts as not sent.
    for (const char* expires : {"0", "604801", "x", ""}) {
        HttpRequest request;
        request.method = "GET";
        request.rawPath = "/b/k";
        // The parts around X-Amz-Expires are well formed, with a date that fits the scope and a
        // signed host, so Malformed can come only from the expiry. The signature is never
        // compared, so "00" will do.
        request.rawQuery = std::string("X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=") +
                           kKey + "%2F20240101%2Flocal-1%2Fs3%2Faws4_request&X-Amz-Date="
                                  "20240101T000000Z&X-Amz-SignedHeaders=host&X-Amz-Expires=" +
                           expires + "&X-Amz-Signature=00";
        request.headers.emplace("Host", "h");
        EXPECT_EQ(SigV4Verifier(credentials, clock).verify(request, kRegion, "s3").failure,
                  SigV4Failure::Malformed)
            << expires;
    }
}

}  // namespace
}  // namespace orvc
