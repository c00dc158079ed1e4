/*
 * Starts the cloud server from its command line, or prints the settings a client needs to reach
 * it. Both ways first prepare the data folder, load or make the server's ids and try the folder's
 * lock. Serving then builds the services on one store and one server, registers them, starts, and
 * waits for a stop signal. The lock and listen.json tie the two ways together: a print run that
 * finds the lock taken reads the running server's address from that file.
 */
#include "server/main/CloudProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <future>
#include <ostream>
#include <thread>

#include "server/banking/BankingService.h"
#include "server/analytics/AnalyticsService.h"
#include "server/clouddb/ClouddbService.h"
#include "server/common/CloudServer.h"
#include "server/identity/HostedSignInService.h"
#include "server/identity/IdentityService.h"
#include "server/identity/LoginProvider.h"
#include "server/identity/UserPoolService.h"
#include "server/objects/ObjectService.h"
#include "server/push/PushService.h"
#include "server/sync/SyncService.h"
#include "server/store/AtomicFile.h"
#include "server/store/Digest.h"
#include "server/store/Migrator.h"
#include "server/store/SqlStore.h"

namespace orvc {

namespace cloud_program_detail {

// Becomes the prefix of the identity and user pool ids when they are first made. Changing it would
// not alter ids already stored in config.json, which would then disagree with the region given to
// the services.
constexpr const char* kRegion = "local-1";

// Lays out 32 random hex digits as 8-4-4-4-12. The digits at positions 12 and 16 are left out and
// replaced by '4' and 'a', the version and variant marks of a random UUID, so 30 digits, or 120
// bits, stay random.
std::string uuidText() {
    const std::string hex = hexLower(randomBytes(16));
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-4" + hex.substr(13, 3) + "-a" +
           hex.substr(17, 3) + "-" + hex.substr(20, 12);
}

// Holds DIR/orvane-cloud.lock while the server runs: a second server on the folder is refused.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& dataDir) {
        // The file's presence means nothing and it is never deleted; what counts is the lock held
        // on it. O_CLOEXEC keeps a program started from here from inheriting the descriptor and
        // holding the lock on after the server ends.
        fd_ = ::open((dataDir / "orvane-cloud.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // LOCK_NB answers at once instead of waiting for the other holder. A file that cannot be
        // opened also counts as not locked.
        locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~FolderLock() {
        // Closing the descriptor gives up the lock. The kernel does the same when the process
        // dies, so a crash leaves no stale lock.
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

}  // namespace cloud_program_detail

namespace cpd = cloud_program_detail;

// Returns nothing, with the reason in `error`, at the first argument it cannot take. An option
// given twice keeps its last value, and rules between options wait until the loop has seen them
// all.
std::optional<ProgramArguments> parseProgramArguments(const std::vector<std::string>& args,
                                                      std::string& error) {
    ProgramArguments parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the argument after the current one and moves `i` onto it, so the loop does not
        // read the value as an option of its own.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        if (arg == "--data") {
            const auto v = value();
            if (!v) return std::nullopt;
            parsed.dataDir = *v;
        } else if (arg == "--listen") {
            const auto v = value();
            if (!v) return std::nullopt;
            // The last colon separates the port, so a host may contain colons itself: "[::1]:8080"
            // gives "[::1]" and "8080".
            const auto colon = v->rfind(':');
            const std::string port = colon == std::string::npos ? "" : v->substr(colon + 1);
            // The order matters: std::stoi runs only on one to five digits, so it can neither
            // throw nor overflow. "99999" gets that far and is refused for being above 65535. A
            // colon at position 0 means an empty host.
            if (colon == 0 || colon == std::string::npos || port.empty() || port.size() > 5 ||
                port.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(port) > 65535) {
                error = "--listen takes HOST:PORT (PORT 0: the system picks one)";
                return std::nullopt;
            }
            parsed.host = v->substr(0, colon);
            parsed.port = std::stoi(port);
            parsed.listenGiven = true;
        } else if (arg == "--store") {
            const auto v = value();
            if (!v) return std::nullopt;
            parsed.storeUri = *v;
        } else if (arg == "--allow-test-logins") {
            parsed.allowTestLogins = true;
        } else if (arg == "--plaid-sandbox") {
            parsed.plaidSandbox = true;
        } else if (arg == "--print-client-config") {
            parsed.printClientConfig = true;
        } else if (arg == "--icloud-account") {
            const auto v = value();
            if (!v) return std::nullopt;
            parsed.icloudAccount = *v;
        } else {
            error = "unknown argument: " + arg;
            return std::nullopt;
        }
    }
    // Checked after the loop because the two options may come in either order.
    if (!parsed.icloudAccount.empty() && !parsed.printClientConfig) {
        error = "--icloud-account goes with --print-client-config";
        return std::nullopt;
    }
    // An empty value for --data is treated like a missing one.
    if (parsed.dataDir.empty()) {
        error = "--data DIR is required";
        return std::nullopt;
    }
    return parsed;
}

// Gives the server lasting names: the first start makes them and later ones read them back from
// config.json.
ServerIds loadOrMakeServerIds(const std::filesystem::path& dataDir, const std::string& region) {
    const auto path = dataDir / "config.json";
    if (const auto text = readWholeFile(path)) {
        const auto json = nlohmann::json::parse(*text, nullptr, false);
        if (json.is_discarded() || !json.is_object()) {
            // A damaged file stops the start. Making new ids over it would cut off clients that
            // were set up with the old ones.
            throw std::runtime_error(path.string() + " is not a JSON object");
        }
        ServerIds ids;
        ids.identityPoolId = json.value("identityPoolId", "");
        ids.userPoolId = json.value("userPoolId", "");
        ids.appClientId = json.value("appClientId", "");
        ids.pinpointAppId = json.value("pinpointAppId", "");
        ids.bucket = json.value("bucket", "");
        ids.icloudContainer = json.value("icloudContainer", "");
        ids.pushCertificateId = json.value("pushCertificateId", "");
        // The identity pool id decides whether the file is used; without it the whole set is made
        // anew and the file is written again.
        if (!ids.identityPoolId.empty()) return ids;
    }
    // Each random byte gives two hex digits, so the user pool id is the region, "_" and 10 digits,
    // and the app client id has 26 digits.
    ServerIds ids;
    ids.identityPoolId = region + ":" + cpd::uuidText();
    ids.userPoolId = region + "_" + hexLower(randomBytes(5));
    ids.appClientId = hexLower(randomBytes(13));
    ids.pinpointAppId = hexLower(randomBytes(16));
    ids.bucket = "orvane-" + hexLower(randomBytes(6));
    ids.icloudContainer = "iCloud.local.orvane-cloud." + hexLower(randomBytes(4));
    ids.pushCertificateId = cpd::uuidText();
    const nlohmann::json json = {{"identityPoolId", ids.identityPoolId},
                                 {"userPoolId", ids.userPoolId},
                                 {"appClientId", ids.appClientId},
                                 {"pinpointAppId", ids.pinpointAppId},
                                 {"bucket", ids.bucket},
                                 {"icloudContainer", ids.icloudContainer},
                                 {"pushCertificateId", ids.pushCertificateId}};
    // Saved before the ids are returned: if writing fails, the exception comes before a service
    // has used ids the next start would not know.
    writeFileAtomically(path, json.dump(2) + "\n", 0644);
    return ids;
}

std::string clientConfigJson(const ServerIds& ids, const std::string& region,
                             const std::string& url, const std::filesystem::path& caFile,
                             bool allowTestLogins, const std::string& cloudKitApiToken,
                             const std::optional<std::pair<std::string, std::string>>&
                                 icloudAccount) {
    nlohmann::json json = {
        {"AWS_REGION", region},
        {"AWS_IDENTITY_POOL_ID", ids.identityPoolId},
        {"AWS_USER_POOL_ID", ids.userPoolId},
        {"AWS_USER_POOL_APP_CLIENT_ID", ids.appClientId},
        {"AWS_USER_POOL_APP_CLIENT_SECRET", ""},
        // The hosted sign-in's domain: the server's own host and port (its https origin).
        {"AWS_WEB_DOMAIN", url.compare(0, 8, "https://") == 0 ? url.substr(8) : url},
        {"AWS_ENDPOINT_URL", url + "/api"},
        {"AWS_PINPOINT_APP_ID", ids.pinpointAppId},
        {"AWS_S3_BUCKET", ids.bucket},
        {"ICLOUD_CONTAINER_IDENTIFIER", ids.icloudContainer},
        {"PUSH_CERTIFICATE_ID_FOR_SERVER", ids.pushCertificateId},
        {"CLOUD_SERVICES_URL", url},
        // The consent log's base: its path "/user-consent" is joined to it.
        {"ConsentLogBaseURL", url + "/api/v1"},
        {"CLOUD_SERVICES_CA_FILE", std::filesystem::absolute(caFile).string()},
        {"CLOUD_SERVICES_TEST_LOGINS", allowTestLogins ? TestLoginProvider::kName : ""},
        {"CLOUDKIT_API_TOKEN", cloudKitApiToken},
        // The relay serves the Link pages and takes the OAuth redirect itself.
        {"PLAID_LINK_HOST", url.compare(0, 8, "https://") == 0 ? url.substr(8) : url},
        {"PLAID_REDIRECT_URI", url + "/connect/plaid/"}};
    // Without an account the key is left out altogether, not written as an empty object.
    if (icloudAccount) {
        json["ICLOUD_ACCOUNT"] = {{"AccountIdentifier", icloudAccount->first},
                                  {"WebAuthToken", icloudAccount->second}};
    }
    return json.dump();
}

// Returns 2 for a bad command line, 1 when the work cannot be done and 0 after a printed
// configuration or a stop by signal.
int CloudProgram::run(const std::vector<std::string>& args, std::ostream& out,
                      std::ostream& err) {
    std::string usageError;
    const auto parsed = parseProgramArguments(args, usageError);
    if (!parsed) {
        err << "orvane-cloud: " << usageError << "\n" << kUsage << "\n";
        return 2;
    }
    const ProgramArguments& arguments = *parsed;
    try {
        std::filesystem::create_directories(arguments.dataDir);
        // Narrows the folder to its owner, also when it existed before with wider permissions.
        std::filesystem::permissions(arguments.dataDir, std::filesystem::perms::owner_all);
        // canonical() needs an existing path, so it follows the creation. It resolves links and
        // relative parts, so two spellings of one folder lead to the same lock file.
        const auto dataDir = std::filesystem::canonical(arguments.dataDir);
        const ServerIds ids = loadOrMakeServerIds(dataDir, cpd::kRegion);
        // Held until the end of the try block, and so past the removal of listen.json. For a print
        // run the attempt serves as a test of whether a server is running.
        cpd::FolderLock lock(dataDir);

        if (arguments.printClientConfig) {
            // The running server's address; else the one --listen names.
            std::string url;
            bool testLogins = arguments.allowTestLogins;
            const auto listen = readWholeFile(dataDir / "listen.json");
            // The file alone proves nothing, since a killed server leaves it behind; it counts
            // only while somebody holds the lock.
            if (!lock.locked() && listen) {
                const auto json = nlohmann::json::parse(*listen, nullptr, false);
                url = json.value("url", "");
                // The running server's own setting replaces the flag of this command, because that
                // server decides which logins it takes.
                testLogins = json.value("allowTestLogins", false);
            } else if (arguments.listenGiven && arguments.port != 0) {
                // Port 0 is not used here: the system picks the real port when the server starts,
                // so no address can be printed ahead of that.
                url = "https://" + arguments.host + ":" + std::to_string(arguments.port);
            }
            if (url.empty()) {
                err << "orvane-cloud: no server is running on " << dataDir.string()
                    << "; start one, or give --listen HOST:PORT with a port\n";
                return 1;
            }
            // Serving makes the same call on the same folder further down, so the client and the
            // server work with one token.
            const std::string apiToken = loadOrMakeCloudKitApiToken(dataDir);
            std::optional<std::pair<std::string, std::string>> account;
            if (!arguments.icloudAccount.empty()) {
                // The account and its new device token go into the store the server reads.
                const auto store = SqlStore::open(arguments.storeUri, dataDir);
                // Built just to create the token: it gets no clock and no push sink and is not
                // registered with a server.
                ClouddbService clouddb(*store, {ids.icloudContainer, apiToken, dataDir});
                const ICloudAccountToken made = clouddb.createDeviceToken(arguments.icloudAccount);
                account = std::pair(made.accountIdentifier, made.webAuthToken);
            }
            // The JSON is all that goes to `out`, while messages go to `err`, so the output can be
            // piped straight into a file.
            out << clientConfigJson(ids, cpd::kRegion, url, dataDir / "tls" / "ca.pem",
                                    testLogins, apiToken, account)
                << std::endl;
            return 0;
        }
        // Comes after the print branch, which has to work beside a running server.
        if (!lock.locked()) {
            err << "orvane-cloud: another server is running on " << dataDir.string() << "\n";
            return 1;
        }

        // SIGTERM and SIGINT are taken by sigwait below, in this thread; the server's threads
        // inherit the mask.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGTERM);
        sigaddset(&stopSignals, SIGINT);
        // Has to precede the creation of the server: a thread started earlier would keep the
        // signals unblocked, and their default action would end the process without removing
        // listen.json.
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

        ServerOptions options;
        options.dataDir = dataDir;
        options.host = arguments.host;
        options.port = arguments.port;
        options.region = cpd::kRegion;
        CloudServer server(options);
        // The services are handed this store and the server's clock, so both are declared before
        // them. Locals are destroyed in reverse order, so the services go first.
        const auto store = SqlStore::open(arguments.storeUri, dataDir);
        IdentityPoolSettings identity;
        identity.poolId = ids.identityPoolId;
        identity.region = cpd::kRegion;
        identity.allowTestLogins = arguments.allowTestLogins;
        // Comes first among the services because the user pool's registration and the sync service
        // are given its address.
        IdentityService identityService(*store, server.clock(), identity, dataDir);
        identityService.registerWith(server);
        // An optional file. Four of the services below each read their own settings from this one
        // text, and without the file they get default ones.
        const auto settings = readWholeFile(dataDir / "orvane-cloud.json");
        UserPoolSettings userPool;
        userPool.poolId = ids.userPoolId;
        userPool.region = cpd::kRegion;
        userPool.clientId = ids.appClientId;
        UserPoolService userPoolService(*store, server.clock(), userPool,
                                        settings ? UserPoolPolicy::fromSettingsJson(*settings)
                                                 : UserPoolPolicy{},
                                        dataDir);
        userPoolService.registerWith(server, &identityService);
        // Works on the user pool service itself, which is why it is built after it.
        HostedSignInService hostedSignIn(*store, server.clock(), userPoolService,
                                         settings ? HostedSignInScript::fromSettingsJson(*settings)
                                                  : HostedSignInScript{});
        hostedSignIn.registerWith(server);
        ObjectService objectService(*store, server.clock(), dataDir, {ids.bucket}, cpd::kRegion);
        objectService.registerWith(server);
        PushService pushService(*store, server.clock(),
                                settings ? PushSettings::fromSettingsJson(*settings)
                                         : PushSettings{});
        pushService.registerWith(server);
        // Holds plain pointers to the services built above, so those must exist by now and outlive
        // the sync service; moving one of them below this point would break that.
        SyncPeers syncPeers;
        syncPeers.objects = &objectService;
        syncPeers.bucket = ids.bucket;
        syncPeers.push = &pushService;
        syncPeers.dataDir = dataDir;
        syncPeers.identity = &identityService;
        syncPeers.userPool = &userPoolService;
        SyncService syncService(*store, server.clock(),
                                settings ? SyncSettings::fromSettingsJson(*settings)
                                         : SyncSettings{},
                                syncPeers);
        syncService.registerWith(server);
        // A user the control endpoint deletes takes its cloud user with it.
        userPoolService.onUserDeleted(
            [&syncService](const std::string& identityId) { syncService.deleteUser(identityId); });
        // The online-banking relay; its webhooks reach the devices signed in to the sync service.
        PlaidSettings plaid;
        plaid.sandbox = arguments.plaidSandbox;
        BankingService banking(*store, server.clock(), dataDir, &pushService, plaid);
        banking.registerWith(server);
        // Passes change notices from the service below to the push service. It is handed over by
        // address, so it stands before that service.
        PushServiceSink pushSink(pushService);
        ClouddbService clouddb(*store,
                               {ids.icloudContainer, loadOrMakeCloudKitApiToken(dataDir), dataDir},
                               &server.clock(), &pushSink);
        clouddb.registerWith(server);
        AnalyticsService analytics(*store, server.clock(),
                                   {ids.pinpointAppId, dataDir});
        analytics.registerWith(server);

        // Comes after the last registration and the deletion callback, so the first request
        // already finds every service in place.
        server.start();
        // Written after the start, so a server that failed to start is not announced. Print runs
        // read "url" and "allowTestLogins" from it.
        writeFileAtomically(dataDir / "listen.json",
                            nlohmann::json{{"url", server.url()},
                                           {"pid", ::getpid()},
                                           {"caFile", server.caFile().string()},
                                           {"allowTestLogins", arguments.allowTestLogins}}
                                    .dump() +
                                "\n",
                            0644);
        // std::endl flushes, so a process waiting for this line on a pipe sees it at once.
        out << "listening " << server.url() << std::endl;

        int signal = 0;
        // This thread sleeps here for as long as the server runs, while the server's threads
        // answer the requests.
        sigwait(&stopSignals, &signal);
        // Running requests finish; a connection that keeps them past the limit is cut by the
        // exit.
        auto stopped = std::async(std::launch::async, [&server] {
            server.stop();
            server.wait();
        });
        if (stopped.wait_for(std::chrono::seconds(CloudServer::kStopSeconds)) !=
            std::future_status::ready) {
            std::filesystem::remove(dataDir / "listen.json");
            out << "stopped (requests still running were cut)" << std::endl;
            // A plain return would hang: the future of std::async waits in its destructor for the
            // task that has just run over its limit. _Exit skips destructors and does not flush
            // streams, so the file is removed and the message flushed beforehand. The kernel
            // releases the folder lock.
            std::_Exit(0);
        }
        // Done while the lock is still held, so a print run does not take this server's address
        // for that of one that starts next.
        std::filesystem::remove(dataDir / "listen.json");
        out << "stopped" << std::endl;
        return 0;
    } catch (const StoreTooNew& error) {
        // Caught ahead of the general handler so that its message stands alone, without "cannot
        // start".
        err << "orvane-cloud: " << error.what() << "\n";
        return 1;
    } catch (const std::exception& error) {
        // Collects failures from the whole of the try block, such as a damaged config.json or an
        // unreadable signing key, and reports them as one line. The locals are destroyed by then,
        // so the folder lock is free again.
        err << "orvane-cloud: cannot start: " << error.what() << "\n";
        return 1;
    }
}

}  // namespace orvc
