#pragma once

// Push delivery of orvane-cloud. A device registers (POST /push/v1/devices: a token and a
// secret), holds GET /push/v1/stream open with its secret as bearer token, and reads one JSON
// line a push ({"id", "payload"}) and "{}" as a heartbeat. Pushes go through the store: one
// sent while the device has no stream waits (the newest 100, for 24 hours) and goes out in
// order when it connects. Senders are the server's own services (`send`) and the control
// endpoint (POST /control/v1/push {"token", "payload"}).

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/common/CloudServer.h"
#include "server/store/Migrator.h"

namespace orvc {

class SqlStore;

const std::vector<Migration>& pushMigrations();

struct PushSettings {
    int heartbeatSeconds = 25;
    std::size_t maxPending = 100;
    std::int64_t pendingSeconds = 24 * 60 * 60;
    std::size_t maxPayloadBytes = 4096;

    // The "push" object of DIR/orvane-cloud.json ({"push": {"heartbeatSeconds": 25}}); throws
    // std::invalid_argument when it is malformed.
    static PushSettings fromSettingsJson(const std::string& text);
};

enum class PushSendResult { Queued, UnknownToken, BadPayload };

class PushService {
public:
    // Migrates the service's tables; throws StoreTooNew or SqlError.
    PushService(SqlStore& store, const ServerClock& clock, PushSettings settings = {});
    ~PushService();
    PushService(const PushService&) = delete;
    PushService& operator=(const PushService&) = delete;

    void registerWith(CloudServer& server);

    // Queues `payload` (a JSON object of at most 4,096 bytes, as text) for `token` and wakes
    // its stream. Thread-safe.
    PushSendResult send(const std::string& token, const std::string& payload);
    // Queues several pushes ({token, payload}, in order) in one transaction of the store, each
    // as `send` queues it, and wakes their streams; the result of each, in the same order. A
    // service's burst (one push a record a device subscribes to) costs one commit, not one a
    // push.
    std::vector<PushSendResult> send(
        const std::vector<std::pair<std::string, std::string>>& pushes);

    // Ends every open stream (the server stops).
    void endStreams();

private:
    struct Stream;
    HttpResponse registerDevice();
    HttpResponse removeDevice(HttpRequest& request);
    HttpResponse openStream(HttpRequest& request);
    HttpResponse controlPush(HttpRequest& request);
    // The token whose secret the request's bearer token is, or "".
    std::string deviceOf(const HttpRequest& request);
    void runStream(const std::string& token, const std::shared_ptr<Stream>& stream,
                   const StreamWrite& write);
    // Writes what waits, then each push as it comes and heartbeats between, until the peer
    // is gone or the stream is ended.
    void deliver(const std::string& token, const std::shared_ptr<Stream>& stream,
                 const StreamWrite& write);

    SqlStore& store_;
    const ServerClock& clock_;
    PushSettings settings_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<Stream>> streams_;
    bool ending_ = false;
    CloudServer* server_ = nullptr;
    int stopHandler_ = 0;
};

}  // namespace orvc
