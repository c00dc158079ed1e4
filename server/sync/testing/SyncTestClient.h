#pragma once

// Test support: users of the identity pool signed in by test logins, and their calls of the
// interface and the object store, each signed by curl --aws-sigv4 (never by the server's code).

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "server/common/testing/TestServer.h"
#include "server/identity/IdentityService.h"
#include "server/identity/LoginProvider.h"
#include "server/store/Digest.h"

namespace orvc::testing {

// A user's temporary credentials and the identity they were handed to.
struct SyncTestUser {
    std::string subject;
    std::string identityId;
    std::string accessKeyId;
    std::string secretKey;
    std::string sessionToken;
};

struct SyncTestReply {
    int status = 0;
    nlohmann::json body;
    // The envelope's "Response" (null for an error, or for a reply that is no envelope: looking
    // into it then throws, and the test fails with the reply instead of reading past it).
    const nlohmann::json& response() const {
        static const nlohmann::json none;
        if (!body.is_object()) {
            return none;
        }
        const auto found = body.find("Response");
        return found != body.end() ? *found : none;
    }
    // The envelope's error type, "" without one.
    std::string errorType() const {
        return body.is_object() && body.contains("Error") && body["Error"].is_object()
                   ? body["Error"].value("ErrorType", "")
                   : "";
    }
};

class SyncTestClient {
public:
    SyncTestClient(TestServer& test, std::string poolId, std::string bucket = {})
        : test_(test), pool_(std::move(poolId)), bucket_(std::move(bucket)) {}

    // Signs calls at the server's time when the test moved its clock: botocore signs them at
    // that time (curl signs at the machine's), and credentials are to be asked for again then.
    void setClockOffset(std::int64_t seconds) { clockOffset_ = seconds; }

    // The credentials of `subject`'s test login ("" for an unauthenticated identity), or of a
    // login of another provider whose token is the subject.
    SyncTestUser login(const std::string& subject,
                       const std::string& provider = TestLoginProvider::kName) {
        nlohmann::json logins = nlohmann::json::object();
        if (!subject.empty()) logins[provider] = subject;
        SyncTestUser user;
        user.subject = subject;
        user.identityId = identityCall("GetId", {{"IdentityPoolId", pool_}, {"Logins", logins}})
                              .value("IdentityId", "");
        const nlohmann::json got = identityCall(
            "GetCredentialsForIdentity", {{"IdentityId", user.identityId}, {"Logins", logins}});
        user.accessKeyId = got["Credentials"].value("AccessKeyId", "");
        user.secretKey = got["Credentials"].value("SecretKey", "");
        user.sessionToken = got["Credentials"].value("SessionToken", "");
        return user;
    }

    // A call of the interface signed for "execute-api" with the app's two header fields.
    SyncTestReply call(const SyncTestUser& user, const std::string& method,
                       const std::string& pathAndQuery, const nlohmann::json& body = nullptr) {
        const std::string url = test_.url() + pathAndQuery;
        const std::string text = body.is_null() ? std::string() : body.dump();
        const nlohmann::json headers = {{"Content-Type", "application/json"},
                                        {"X-App-Version", "2.4"},
                                        {"X-App-Platform", "iOS"}};
        std::string line = "-X " + method + " ";
        if (clockOffset_ == 0) {
            for (const auto& [name, value] : headers.items()) {
                line += "-H " + shellQuote(name + ": " + value.get<std::string>()) + " ";
            }
            line += signing(user, "execute-api");
        } else {
            line += signedAtServerTime(user, method, url, text, headers);
        }
        std::filesystem::path bodyFile;
        if (!body.is_null()) {
            bodyFile = scratch(text);
            line += "--data-binary @" + shellQuote(bodyFile.string()) + " ";
        }
        const std::string out = test_.curl(line + shellQuote(url)).out;
        if (!bodyFile.empty()) std::filesystem::remove(bodyFile);
        return readReply(out);
    }

    // PUT of `bytes` as "<bucket>/<key>" under the customer key `customerKey` (32 bytes), signed
    // for "s3"; answers the HTTP status.
    int putObject(const SyncTestUser& user, const std::string& key, const std::string& bytes,
                  const std::string& customerKey) {
        const auto file = scratch(bytes);
        const std::string out = test_
                                    .curl("-X PUT " + signing(user, "s3") + customerKeyHeaders(customerKey) +
                                          " --data-binary @" + shellQuote(file.string()) + " " +
                                          shellQuote(test_.url() + "/" + bucket_ + "/" +
                                                     percentEncode(key, true)))
                                    .out;
        std::filesystem::remove(file);
        return std::stoi(out.substr(out.rfind('\n') + 1));
    }

    // GET of an address (a presigned one) with the customer key's headers: status and body.
    std::pair<int, std::string> getURL(const std::string& url, const std::string& keyBase64,
                                       const std::string& md5Base64) {
        const std::string out =
            test_
                .curl("-H 'x-amz-server-side-encryption-customer-algorithm: AES256' -H " +
                      shellQuote("x-amz-server-side-encryption-customer-key: " + keyBase64) +
                      " -H " + shellQuote("x-amz-server-side-encryption-customer-key-MD5: " + md5Base64) +
                      " " + shellQuote(url))
                .out;
        const size_t newline = out.rfind('\n');
        return {std::stoi(out.substr(newline + 1)), out.substr(0, newline)};
    }

    static std::string customerKeyHeaders(const std::string& key) {
        return " -H 'x-amz-server-side-encryption-customer-algorithm: AES256' -H " +
               shellQuote("x-amz-server-side-encryption-customer-key: " + base64Encode(key)) +
               " -H " +
               shellQuote("x-amz-server-side-encryption-customer-key-MD5: " +
                          base64Encode(md5(key)));
    }

private:
    nlohmann::json identityCall(const std::string& operation, const nlohmann::json& body) {
        auto reply = test_.client()->Post(
            "/", {{"X-Amz-Target", std::string(IdentityService::kTargetPrefix) + operation}},
            body.dump(), "application/x-amz-json-1.1");
        return reply && reply->status == 200 ? nlohmann::json::parse(reply->body)
                                             : nlohmann::json::object();
    }
    static std::string signing(const SyncTestUser& user, const std::string& service) {
        return "--aws-sigv4 " + shellQuote("aws:amz:local-1:" + service) + " --user " +
               shellQuote(user.accessKeyId + ":" + user.secretKey) + " -H " +
               shellQuote("x-amz-security-token: " + user.sessionToken) + " ";
    }
    // The header arguments of a call botocore signed for "execute-api" at the server's time.
    std::string signedAtServerTime(const SyncTestUser& user, const std::string& method,
                                   const std::string& url, const std::string& body,
                                   const nlohmann::json& headers) const {
        const std::time_t at =
            std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) + clockOffset_;
        std::tm tm{};
        gmtime_r(&at, &tm);
        char date[32];
        std::strftime(date, sizeof date, "%Y%m%dT%H%M%SZ", &tm);
        const nlohmann::json request = nlohmann::json::array(
            {{{"method", method}, {"url", url}, {"headers", headers}, {"body", body},
              {"service", "execute-api"}, {"region", "local-1"}, {"key", user.accessKeyId},
              {"secret", user.secretKey}, {"token", user.sessionToken}, {"time", date}}});
        const auto signedRequest = nlohmann::json::parse(
            runCommand("python3 " + shellQuote(ORVC_SYNC_BOTOCORE_SIGN), request.dump()).out, nullptr,
            false);
        std::string line;
        if (!signedRequest.is_array() || signedRequest.empty()) return line;
        for (const auto& header : signedRequest[0]["headers"]) {
            line += "-H " + shellQuote(header[0].get<std::string>() + ": " +
                                       header[1].get<std::string>()) + " ";
        }
        return line;
    }
    std::filesystem::path scratch(const std::string& bytes) {
        static std::atomic<int> counter{0};
        const auto path = test_.dataDir() / ("curl-body-" + std::to_string(++counter));
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static SyncTestReply readReply(const std::string& out) {
        const size_t newline = out.rfind('\n');
        SyncTestReply reply;
        reply.status = std::stoi(out.substr(newline + 1));
        reply.body = nlohmann::json::parse(out.substr(0, newline), nullptr, false);
        return reply;
    }

    TestServer& test_;
    std::string pool_;
    std::string bucket_;
    std::int64_t clockOffset_ = 0;
};

}  // namespace orvc::testing
