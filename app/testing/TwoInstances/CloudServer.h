#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/testing/CloudServerProcess.h"

namespace orv::testing {

// `text` with every character but letters, digits and "-_.~" (and "/" with `keepSlashes`)
// percent-encoded, as a URL's query value or path carries it.
std::string percentEncoded(const std::string& text, bool keepSlashes = false);

// The built `orvane-cloud` for two instances of the program: started on a free port in a
// temporary folder with test logins, on the store ORVANE_TEST_STORE names ("sqlite", the
// default: the server's own file; "postgres": a schema of its own, dropped afterwards, on the
// cluster ORVANE_TEST_POSTGRES_URI names), with the control client of the underlying process.
class CloudServer {
public:
    enum class Store { SQLite, PostgreSQL };

    // The store ORVANE_TEST_STORE picks; none, with `error` set, for a value it does not know
    // or PostgreSQL without ORVANE_TEST_POSTGRES_URI.
    static std::optional<Store> storeFromEnvironment(std::string& error);
    // Whether a test on the environment's store is skipped: PostgreSQL asked for without a
    // cluster named (a run outside scripts/test). The reason, or "" when it runs.
    static std::string skipReasonForEnvironment();

    // A fixture's server on the environment's store, started: none with `skip` set when the
    // test is to be skipped (skipReasonForEnvironment), none with `error` set when the
    // environment names no store it knows or the server did not start.
    static std::unique_ptr<CloudServer> startForEnvironment(std::string& skip, std::string& error);

    // The users every server starts with (confirmed in its user pool through the control
    // endpoint): "alice" and "bob", as NAME@example.com with userPassword().
    static constexpr const char* kUserNames[] = {"alice", "bob"};
    static std::string userEmail(const std::string& name) { return name + "@example.com"; }
    // Random, made once a process: no program or file holds it.
    static const std::string& userPassword();
    // `cloud signin NAME` for a harness user (a bare name: no "@", no password) becomes
    // `cloud signin EMAIL PASSWORD`; any other line is left as it is.
    static std::string expandSignIn(const std::string& command);
    // Makes one more harness user, NAME@example.com with userPassword(), confirmed in the
    // server's user pool, its address verified when `emailVerified` (only such a user joins a
    // shared profile); whether the server took it.
    bool makeUser(const std::string& name, bool emailVerified = false);

    explicit CloudServer(Store store);
    ~CloudServer();
    CloudServer(const CloudServer&) = delete;
    CloudServer& operator=(const CloudServer&) = delete;

    // Empty when the server did not start; startError() then says why.
    const std::string& url() const;
    const std::string& startError() const { return startError_; }
    Store store() const { return store_; }

    // Writes the client configuration for the program (`orvane --cloud-config FILE`) into the
    // server's folder, made for the iCloud account `icloudAccount` where the server knows that
    // option (without it otherwise); the file, or none when the server printed nothing.
    std::optional<std::filesystem::path> writeClientConfig(const std::string& icloudAccount);

    // The authority that issued the server's certificate ("" when it did not start).
    std::string caFile() const;
    // The folder the server keeps its files in, its store's when that is SQLite ("" when it
    // did not start).
    std::string dataFolder() const;
    // A value of the client configuration the server prints ("" when it did not start).
    std::string clientConfig(const std::string& key) const;
    // How many logged requests went to `path` after the log entry `sinceId`; requestLogEnd()
    // answers the last entry's id so far.
    int requestsTo(const std::string& path, long long sinceId) const;
    long long requestLogEnd() const;

    // A GET of the private database as the device of `webAuthToken` makes it ("users/restrict",
    // "users/unrestrict", "account/status"): the HTTP status (0 when curl could not ask) and
    // the body. The tokens travel in a curl configuration file, never on a command line.
    fnd::testing::CloudServerProcess::Reply privateDatabaseGet(const std::string& call,
                                                               const std::string& webAuthToken) const;

    // The control endpoint (METHOD /control/v1PATH, JSON body for POST).
    fnd::testing::CloudServerProcess::Reply control(const std::string& method,
                                                    const std::string& path,
                                                    const std::string& body = {}) const;

private:
    Store store_;
    std::string postgresSchema_;
    std::string startError_;
    std::unique_ptr<fnd::testing::CloudServerProcess> process_;
};

}  // namespace orv::testing
