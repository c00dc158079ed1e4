#pragma once

// The program orvane-cloud: its command line, the ids made at first start, the lock that keeps
// one server on a data folder, DIR/listen.json, the client configuration and the run until
// SIGTERM or SIGINT.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace orvc {

struct ProgramArguments {
    std::filesystem::path dataDir;
    std::string host = "127.0.0.1";
    int port = 0;
    bool listenGiven = false;
    std::string storeUri;  // empty: sqlite:DIR/store.db
    bool allowTestLogins = false;
    bool plaidSandbox = false;  // --plaid-sandbox: the relay's Plaid sandbox calls
    bool printClientConfig = false;
    std::string icloudAccount;  // --icloud-account NAME (with --print-client-config)
};

// Reads the command line (without the program name); answers nothing and sets `error` to a
// line for the user when it is not valid.
std::optional<ProgramArguments> parseProgramArguments(const std::vector<std::string>& args,
                                                      std::string& error);

// The ids an app instance is configured with, made at first start and kept in DIR/config.json.
struct ServerIds {
    std::string identityPoolId;
    std::string userPoolId;
    std::string appClientId;
    std::string pinpointAppId;
    std::string bucket;
    std::string icloudContainer;
    std::string pushCertificateId;
};

ServerIds loadOrMakeServerIds(const std::filesystem::path& dataDir, const std::string& region);

// The information-list keys an app instance reads, as one JSON object (the Plaid Link page's
// host "PLAID_LINK_HOST" and the OAuth redirect address "PLAID_REDIRECT_URI" among them); with
// `icloudAccount` (AccountIdentifier, WebAuthToken) also "ICLOUD_ACCOUNT".
std::string clientConfigJson(const ServerIds& ids, const std::string& region,
                             const std::string& url, const std::filesystem::path& caFile,
                             bool allowTestLogins, const std::string& cloudKitApiToken,
                             const std::optional<std::pair<std::string, std::string>>&
                                 icloudAccount = std::nullopt);

class CloudProgram {
public:
    static constexpr const char* kUsage =
        "usage: orvane-cloud --data DIR [--listen HOST:PORT] [--store URI] "
        "[--allow-test-logins] [--plaid-sandbox] [--print-client-config [--icloud-account NAME]]";

    // Runs the program; answers its exit status: 0 after SIGTERM or SIGINT (running requests
    // finished, 10 s at most), 1 when it cannot start, 2 for a bad command line. Blocks SIGTERM
    // and SIGINT in the calling thread (and the threads it starts) to wait for them.
    static int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

}  // namespace orvc
