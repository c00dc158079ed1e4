#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace fnd::testing {

// The built `orvane-cloud` running in a temporary data folder on a free loopback port, with
// test logins allowed, for tests of the clients that talk to it. Calls to its control endpoint
// go through the curl program, apart from the code under test. Stopped (SIGTERM, then SIGKILL
// after ten seconds) and its folder removed on destruction.
class CloudServerProcess {
public:
    // `arguments` go after the program's own (a store: "--store", URI).
    explicit CloudServerProcess(const std::vector<std::string>& arguments = {});
    ~CloudServerProcess();
    CloudServerProcess(const CloudServerProcess&) = delete;
    CloudServerProcess& operator=(const CloudServerProcess&) = delete;

    // Empty when the program did not start; startError() then says why.
    const std::string& url() const { return url_; }
    const std::string& startError() const { return startError_; }
    const std::string& dataFolder() const { return folder_; }
    // The authority that issued the server's certificate.
    std::string caFile() const;
    // A value of the client configuration the program prints (`--print-client-config`).
    std::string clientConfig(const std::string& key) const;
    // The client configuration the program prints with `--print-client-config` and
    // `arguments` after it, on the store the server runs on (accounts and device tokens it
    // makes go there); none when it exits with another status than 0.
    std::optional<std::string> printClientConfig(const std::vector<std::string>& arguments) const;

    struct Reply {
        int status = 0;
        std::string body;
    };
    // METHOD /control/v1PATH with the control token; JSON `body` for POST.
    Reply control(const std::string& method, const std::string& path,
                  const std::string& body = {}) const;
    // Arms a fault (`json` as the control endpoint takes it); true when it was taken.
    bool armFault(const std::string& json) const;
    // How many logged requests went to `path` (the request log's "path") after the log entry
    // `sinceId`; requestLogEnd() answers the last entry's id so far.
    int requestsTo(const std::string& path, long long sinceId) const;
    long long requestLogEnd() const;
    // The code of the server's latest message to `destination` (its outbox), "" when none.
    std::string lastCodeSentTo(const std::string& destination) const;
    // How many messages the server has sent to `destination`.
    int messagesSentTo(const std::string& destination) const;

private:
    std::string folder_;
    std::string url_;
    std::string startError_;
    std::string config_;
    // "--store" and its URI when the server runs on a store named so.
    std::vector<std::string> storeArguments_;
    pid_t pid_ = -1;
};

}  // namespace fnd::testing
