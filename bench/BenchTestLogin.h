#pragma once

// What the server benchmarks set up alike: the temporary credentials of a test login, as a
// client asks the identity pool for them, and a store on SQLite or in a schema of its own on the
// PostgreSQL cluster ORVANE_TEST_POSTGRES_URI names.

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>

#include "bench/BenchHttpsConnection.h"
#include "server/store/Digest.h"
#include "server/store/PostgresStore.h"
#include "server/store/SqlStore.h"

namespace orv::bench {

// {"AccessKeyId", "SecretKey", "SessionToken", ...} of `subject`'s test login in `pool`.
inline nlohmann::json testLoginCredentials(const std::string& url, const std::string& ca,
                                           const std::string& pool, const std::string& subject) {
    BenchHttpsConnection setup(ca);
    setup.setHeaders({"Content-Type: application/x-amz-json-1.1",
                      "X-Amz-Target: AWSCognitoIdentityService.GetId"});
    const nlohmann::json logins = {{"test.orvane-cloud", subject}};
    std::string body = nlohmann::json{{"IdentityPoolId", pool}, {"Logins", logins}}.dump();
    setup.perform(url + "/", &body);
    const std::string id = nlohmann::json::parse(setup.reply())["IdentityId"];
    setup.setHeaders({"Content-Type: application/x-amz-json-1.1",
                      "X-Amz-Target: AWSCognitoIdentityService.GetCredentialsForIdentity"});
    body = nlohmann::json{{"IdentityId", id}, {"Logins", logins}}.dump();
    setup.perform(url + "/", &body);
    return nlohmann::json::parse(setup.reply())["Credentials"];
}

// The store uri of a benchmark on `backend` ("sqlite": "" for DIR/store.db; "postgresql": a
// fresh schema, dropped again by the destructor). `available()` is false for PostgreSQL without
// ORVANE_TEST_POSTGRES_URI.
class BenchStoreUri {
public:
    explicit BenchStoreUri(const std::string& backend) {
        const char* uri = std::getenv("ORVANE_TEST_POSTGRES_URI");
        postgres_ = uri != nullptr ? uri : "";
        available_ = backend != "postgresql" || !postgres_.empty();
        if (backend != "postgresql" || postgres_.empty()) return;
        schema_ = "orvc_bench_" + orvc::hexLower(orvc::randomBytes(5));
        orvc::PostgresStore admin(postgres_);
        admin.transaction([&](orvc::SqlTransaction& tx) { tx.execScript("CREATE SCHEMA " + schema_); });
        uri_ = postgres_ + (postgres_.find('?') == std::string::npos ? "?" : "&") +
               "options=-csearch_path%3D" + schema_;
    }
    ~BenchStoreUri() {
        if (schema_.empty()) return;
        orvc::PostgresStore admin(postgres_);
        admin.transaction([&](orvc::SqlTransaction& tx) { tx.execScript("DROP SCHEMA " + schema_ + " CASCADE"); });
    }
    BenchStoreUri(const BenchStoreUri&) = delete;
    BenchStoreUri& operator=(const BenchStoreUri&) = delete;
    bool available() const { return available_; }
    const std::string& uri() const { return uri_; }

private:
    std::string postgres_;
    std::string schema_;
    std::string uri_;
    bool available_ = true;
};

}  // namespace orv::bench
