#pragma once

// The private database of orvane-cloud: JSON calls under
// /database/1/{container}/{environment}/private/..., each made in the account of the device token
// it carries and nothing wider. Records with change tags, queries, zones, change tokens, query
// subscriptions with push fan-out, assets behind signed URLs, one-time web-auth tokens, account
// restriction and a key-value store. `handle` serves a request in process, without the listener.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/common/HttpExchange.h"
#include "server/common/ServerClock.h"
#include "server/push/PushService.h"
#include "server/store/BlobStore.h"
#include "server/store/Migrator.h"

namespace orvc {

class CloudServer;
class SqlStore;
class SqlTransaction;

const std::vector<Migration>& clouddbMigrations();

// Where the service's pushes go (push delivery's `send`); a service without one sends none.
class CloudPushSink {
public:
    virtual ~CloudPushSink() = default;
    virtual void send(const std::string& pushToken, const std::string& payload) = 0;
    // The pushes of one call ({token, payload}, in order); one `send` each unless the sink
    // takes them together.
    virtual void sendBatch(const std::vector<std::pair<std::string, std::string>>& pushes) {
        for (const auto& [token, payload] : pushes) send(token, payload);
    }
};

// The push delivery of this server as a sink.
class PushServiceSink : public CloudPushSink {
public:
    explicit PushServiceSink(PushService& service) : service_(service) {}
    void send(const std::string& pushToken, const std::string& payload) override {
        service_.send(pushToken, payload);
    }
    // One commit of the push store for the whole burst.
    void sendBatch(const std::vector<std::pair<std::string, std::string>>& pushes) override {
        if (!pushes.empty()) service_.send(pushes);
    }

private:
    PushService& service_;
};

struct ClouddbOptions {
    std::string container;
    // The container's API token every call carries as ckAPIToken.
    std::string apiToken;
    // Asset bytes go under DIR/blobs/clouddb/.
    std::filesystem::path dataDir;
    // How long a change token stays good for a new account (control may change it).
    std::int64_t retentionSeconds = 30 * 24 * 60 * 60;
};

// The container's API token: made at first start in DIR/cloudkit.token (0600), read after.
std::string loadOrMakeCloudKitApiToken(const std::filesystem::path& dataDir);

struct ICloudAccountToken {
    std::string accountIdentifier;
    std::string webAuthToken;
};

struct ClouddbReply {
    int status = 200;
    HeaderMap headers;
    std::string body;
};

class ClouddbService {
public:
    static constexpr std::size_t kMaxOperations = 400;
    static constexpr int kPageSize = 200;
    static constexpr std::int64_t kSignedUrlSeconds = 10 * 60;
    static constexpr std::int64_t kWebAuthSeconds = 10 * 60;
    static constexpr std::size_t kMaxKvsKeys = 1024;
    static constexpr std::size_t kMaxKvsBytes = 1024 * 1024;
    static constexpr std::size_t kMaxKvsKeyBytes = 64;

    // Migrates the service's tables; throws StoreTooNew or SqlError. `clock` may be null (the
    // system's time); `push` may be null (no pushes).
    ClouddbService(SqlStore& store, ClouddbOptions options, const ServerClock* clock = nullptr,
                   CloudPushSink* push = nullptr);
    ~ClouddbService();
    ClouddbService(const ClouddbService&) = delete;
    ClouddbService& operator=(const ClouddbService&) = delete;

    // Serves "/database/1/..." and the "/control/v1/icloud/..." calls on the listener.
    void registerWith(CloudServer& server);

    // One call in process: `pathWithQuery` as sent (percent-encoded).
    ClouddbReply handle(const std::string& method, const std::string& pathWithQuery,
                        const HeaderMap& headers, std::string body);

    // Makes the account `name` when new and a new device token for it.
    ICloudAccountToken createDeviceToken(const std::string& name);

    // The listener's request (path decoded, query raw) to its reply.
    HttpResponse serve(HttpRequest& request);
    // A control call (path after "/control/v1/icloud").
    HttpResponse control(const std::string& method, const std::string& path,
                         const std::string& body);

    struct Fault;
    struct Caller;

private:
    std::int64_t nowMillis() const;
    HttpResponse call(HttpRequest& request, const std::string& environment,
                      const std::string& call);
    HttpResponse assetTransfer(HttpRequest& request, const std::string& environment,
                               const std::string& rest);
    std::optional<Fault> takeFault(const std::string& kind, const std::string& call);
    // The armed per-record faults of the records a lookup or modify names, taken before its
    // transaction (which may run again) so that each is used once.
    std::vector<std::optional<Fault>> partialFaults(const std::vector<std::string>& names);
    void fanOut(const std::vector<std::pair<std::string, std::string>>& pushes);

    SqlStore& store_;
    ClouddbOptions options_;
    const ServerClock* clock_;
    CloudPushSink* push_;
    BlobStore blobs_;
    std::string signingKey_;
    std::mutex faultMutex_;
    std::vector<Fault> faults_;
};

}  // namespace orvc
