/*
 * Keeps a queue of JSON pushes a device in the store and streams each queue to its device over a
 * long-lived HTTP response. `send` commits the rows first and only then flags the device's stream
 * under `mutex_`; the thread inside `deliver` wakes, reads the rows back, writes them and deletes
 * what it wrote. The store is thus the one source of pushes, and the in-memory map only tells whom
 * to wake. A device proves itself by a secret, of which the store holds just the digest.
 * `registerWith` ties the routes and the stop handler to a server, which the destructor uses
 * again.
 */
#include "server/push/PushService.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <stdexcept>

#include "server/common/ErrorReplies.h"
#include "server/common/ServerClock.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"

namespace orvc {

namespace push_service_detail {

constexpr const char* kDevicesPath = "/push/v1/devices";
constexpr size_t kTokenBytes = 32;

HttpResponse gatewayError(int status, const std::string& code, const std::string& message) {
    return errorReply(ErrorShape::Gateway, status, code, message);
}

HttpResponse jsonOk(const nlohmann::json& body) {
    HttpResponse response;
    response.body = body.dump();
    return response;
}

// The bearer token of an Authorization header, or "".
std::string bearerOf(const HttpRequest& request) {
    const std::string authorization = request.header("Authorization");
    constexpr std::string_view kBearer = "Bearer ";
    // The size test comes out false only when something follows the prefix, so "Bearer " alone
    // counts as no token; `rfind` from position 0 tests the prefix without searching further.
    if (authorization.size() <= kBearer.size() || authorization.rfind(kBearer, 0) != 0) return {};
    return authorization.substr(kBearer.size());
}

}  // namespace push_service_detail

namespace psd = push_service_detail;

// What a sender or closer shares with the thread that runs one stream. Both flags are read and
// written under the service's `mutex_`, which is also the mutex the condition variable waits with.
struct PushService::Stream {
    std::condition_variable wakeup;
    // Set by `send` and cleared by `deliver` before its next read of the store, so a push that
    // lands while a run is being written is not missed.
    bool woken = false;
    bool ended = false;
};

PushSettings PushSettings::fromSettingsJson(const std::string& text) {
    PushSettings settings;
    // With exceptions turned off, malformed text comes back as a discarded value, so it is refused
    // by the same `std::invalid_argument` as a non-object.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        throw std::invalid_argument("the settings are not a JSON object");
    }
    if (!json.contains("push")) return settings;
    const auto& push = json["push"];
    if (!push.is_object()) throw std::invalid_argument("\"push\" must be an object");
    if (push.contains("heartbeatSeconds")) {
        const auto& value = push["heartbeatSeconds"];
        // The range is checked at 64 bits before the value is narrowed to int, so a huge number is
        // refused rather than cut down to one that seems to fit.
        if (!value.is_number_integer() || value.get<std::int64_t>() < 1 ||
            value.get<std::int64_t>() > 3600) {
            throw std::invalid_argument("push.heartbeatSeconds must be 1 to 3600");
        }
        settings.heartbeatSeconds = value.get<int>();
    }
    return settings;
}

// The store and the clock are kept by reference and must outlive the service.
PushService::PushService(SqlStore& store, const ServerClock& clock, PushSettings settings)
    : store_(store), clock_(clock), settings_(settings) {
    Migrator(store_).migrate("push", pushMigrations(), clock_.nowSeconds());
}

PushService::~PushService() {
    // The handler captures `this`, so it has to go before the object does. The server must still
    // exist here if `registerWith` was called.
    if (server_ != nullptr) server_->removeStopHandler(stopHandler_);
    endStreams();
}

void PushService::registerWith(CloudServer& server) {
    const RouteSpec spec{"push", "push", ErrorShape::Gateway, ""};
    server.addRoute("POST", psd::kDevicesPath, spec,
                    [this](HttpRequest&) { return registerDevice(); });
    server.addRoute("DELETE", std::string(psd::kDevicesPath) + "/*", spec,
                    [this](HttpRequest& request) { return removeDevice(request); });
    server.addRoute("GET", "/push/v1/stream", spec,
                    [this](HttpRequest& request) { return openStream(request); });
    server.addControlRoute("POST", "/push",
                           [this](HttpRequest& request) { return controlPush(request); });
    server_ = &server;
    stopHandler_ = server.onStop([this] { endStreams(); });
}

// Flags and wakes the streams without waiting for their threads; each one leaves `deliver` and
// erases its own map entry later.
void PushService::endStreams() {
    std::lock_guard lock(mutex_);
    // Stays set, so a stream opened after this point starts out ended.
    ending_ = true;
    for (auto& [token, stream] : streams_) {
        stream->ended = true;
        stream->wakeup.notify_all();
    }
}

HttpResponse PushService::registerDevice() {
    const std::string token = hexLower(randomBytes(psd::kTokenBytes));
    const std::string secret = hexLower(randomBytes(psd::kTokenBytes));
    store_.transaction([&](SqlTransaction& tx) {
        tx.exec("INSERT INTO push_devices (token, secret_digest, created_at) VALUES ($1, $2, $3)",
                {token, hexLower(sha256(secret)), clock_.nowSeconds()});
    });
    return psd::jsonOk({{"token", token}, {"secret", secret}});
}

std::string PushService::deviceOf(const HttpRequest& request) {
    const std::string secret = psd::bearerOf(request);
    if (secret.empty()) return {};
    std::string token;
    store_.transaction([&](SqlTransaction& tx) {
        const SqlRows rows = tx.query("SELECT token FROM push_devices WHERE secret_digest = $1",
                                      {hexLower(sha256(secret))});
        token = rows.empty() ? "" : sqlText(rows[0][0]);
    });
    return token;
}

HttpResponse PushService::removeDevice(HttpRequest& request) {
    // The token starts after the path and its slash: "/push/v1/devices" has 16 characters, so it
    // is read from index 17.
    const std::string token = request.path.substr(std::string(psd::kDevicesPath).size() + 1);
    // Masked before the check, so that a refused request is covered as well.
    request.logPath = std::string(psd::kDevicesPath) + "/***";
    const std::string owner = deviceOf(request);
    // No secret, an unknown secret and another device's secret all get the same 401. The empty
    // test comes first because an empty owner would otherwise equal an empty token in the path.
    if (owner.empty() || !constantTimeEquals(owner, token)) {
        return psd::gatewayError(401, "UnauthorizedException", "Unauthorized");
    }
    store_.transaction([&](SqlTransaction& tx) {
        tx.exec("DELETE FROM push_pending WHERE token = $1", {token});
        tx.exec("DELETE FROM push_devices WHERE token = $1", {token});
    });
    std::lock_guard lock(mutex_);
    if (const auto found = streams_.find(token); found != streams_.end()) {
        found->second->ended = true;
        found->second->wakeup.notify_all();
    }
    return psd::jsonOk(nlohmann::json::object());
}

HttpResponse PushService::openStream(HttpRequest& request) {
    const std::string token = deviceOf(request);
    if (token.empty()) return psd::gatewayError(401, "UnauthorizedException", "Unauthorized");
    auto stream = std::make_shared<Stream>();
    {
        // A device has one stream: a new one ends the one before.
        std::lock_guard lock(mutex_);
        // Creates an empty slot when the device has no stream yet, hence the null test.
        auto& slot = streams_[token];
        if (slot) {
            slot->ended = true;
            slot->wakeup.notify_all();
        }
        slot = stream;
        stream->ended = ending_;
    }
    HttpResponse response;
    response.contentType = "application/x-ndjson";
    // The callback holds its own reference to the stream, which therefore outlives its removal
    // from the map when a newer one takes the slot.
    response.stream = [this, token, stream](const StreamWrite& write) {
        runStream(token, stream, write);
    };
    return response;
}

void PushService::runStream(const std::string& token, const std::shared_ptr<Stream>& stream,
                            const StreamWrite& write) {
    try {
        deliver(token, stream, write);
    } catch (const std::exception&) {
        // The store failed: the stream ends, what waits stays for the device's next one.
    }
    std::lock_guard lock(mutex_);
    // Erases only this very stream: if a newer one has replaced it, the entry belongs to that one
    // and must stay for `send` to find.
    if (const auto found = streams_.find(token);
        found != streams_.end() && found->second == stream) {
        streams_.erase(found);
    }
}

void PushService::deliver(const std::string& token, const std::shared_ptr<Stream>& stream,
                          const StreamWrite& write) {
    // The first heartbeat tells the device its stream is open.
    bool open = write("{}\n");
    while (open) {
        // Everything waiting, oldest first; each is removed once it was written.
        SqlRows rows;
        // The rows are copied out and the transaction ends before anything is written, so a slow
        // device holds neither a transaction nor the mutex.
        store_.transaction([&](SqlTransaction& tx) {
            rows = tx.query("SELECT seq, push_id, payload FROM push_pending WHERE token = $1 "
                            "AND created_at >= $2 ORDER BY seq",
                            {token, clock_.nowSeconds() - settings_.pendingSeconds});
        });
        // What was written leaves the store in one commit after the run (a run cut short
        // keeps the push it could not write, and those after it). A crash between the writes
        // and the commit sends the run once more: a push says that something changed, and
        // hearing it twice changes nothing. The run is removed by its pushes' ids, not by its
        // sequence numbers alone: once a queue empties (its pushes expired or dropped meanwhile)
        // the next push takes the first number again, and a range would take it unsent.
        const SqlValue* lastWritten = nullptr;
        // The second parameter is a placeholder for the last written sequence number, filled in
        // after the loop; the push ids follow from the third on.
        SqlParams removal{token, SqlValue{}};
        std::string removalSql = "DELETE FROM push_pending WHERE token = $1 AND seq <= $2 AND "
                                 "push_id IN (";
        for (const SqlRow& row : rows) {
            // The stored text is parsed again so that the payload goes out as a nested object, not
            // as a quoted string.
            const nlohmann::json line = {
                {"id", sqlText(row[1])},
                {"payload", nlohmann::json::parse(sqlText(row[2]), nullptr, false)}};
            if (!write(line.dump() + "\n")) {
                open = false;
                break;
            }
            lastWritten = &row[0];
            // The first id finds two parameters and becomes "$3", the second becomes ", $4", and
            // so on; the number must be taken before the id is appended.
            removalSql += (removal.size() > 2 ? ", $" : "$") + std::to_string(removal.size() + 1);
            removal.push_back(row[1]);
        }
        // With nothing written the statement would end in an empty id list, so it is not run.
        if (lastWritten != nullptr) {
            removal[1] = *lastWritten;
            removalSql += ")";
            store_.transaction([&](SqlTransaction& tx) { tx.exec(removalSql, removal); });
        }
        // Tested only after the removal, so that pushes written before the failed one are not sent
        // again.
        if (!open) break;
        std::unique_lock lock(mutex_);
        // Returns at once if a flag was set while the run was being written; false means a whole
        // heartbeat interval passed with neither flag set.
        const bool woken = stream->wakeup.wait_for(
            lock, std::chrono::seconds(settings_.heartbeatSeconds),
            [&] { return stream->woken || stream->ended; });
        if (stream->ended) break;
        stream->woken = false;
        // Released before the heartbeat is written, since every stream and sender shares this
        // mutex.
        lock.unlock();
        if (!woken) open = write("{}\n");
    }
}

PushSendResult PushService::send(const std::string& token, const std::string& payload) {
    return send({{token, payload}}).front();
}

std::vector<PushSendResult> PushService::send(
    const std::vector<std::pair<std::string, std::string>>& pushes) {
    std::vector<PushSendResult> results(pushes.size(), PushSendResult::BadPayload);
    std::vector<nlohmann::json> parsed(pushes.size());
    bool anyValid = false;
    for (std::size_t i = 0; i < pushes.size(); ++i) {
        const std::string& payload = pushes[i].second;
        parsed[i] = nlohmann::json::parse(payload, nullptr, false);
        // The limit applies to the text as it was passed in; what gets stored is the parsed value
        // dumped again.
        if (payload.size() > settings_.maxPayloadBytes || parsed[i].is_discarded() ||
            !parsed[i].is_object()) {
            continue;
        }
        results[i] = PushSendResult::Queued;
        anyValid = true;
    }
    if (!anyValid) return results;
    const std::int64_t now = clock_.nowSeconds();
    std::vector<std::string> ids;
    ids.reserve(pushes.size());
    // Drawn outside the transaction, so a retry keeps the same ids, and one for each push, bad
    // ones included, so that the indexes match.
    for (std::size_t i = 0; i < pushes.size(); ++i) ids.push_back(hexLower(randomBytes(16)));
    std::vector<PushSendResult> outcome;
    store_.transaction(
        [&](SqlTransaction& tx) {
            // Run again from the start when the store retries the transaction.
            outcome = results;
            // Remembers each token's check within one attempt, so a burst of 50 pushes to one
            // device looks it up and clears its expired rows once. A retry starts with an empty
            // map.
            std::unordered_map<std::string, bool> known;
            for (std::size_t i = 0; i < pushes.size(); ++i) {
                if (outcome[i] != PushSendResult::Queued) continue;
                const std::string& token = pushes[i].first;
                auto found = known.find(token);
                if (found == known.end()) {
                    const bool registered =
                        !tx.query("SELECT 1 FROM push_devices WHERE token = $1", {token}).empty();
                    found = known.emplace(token, registered).first;
                    if (registered) {
                        tx.exec("DELETE FROM push_pending WHERE token = $1 AND created_at < $2",
                                {token, now - settings_.pendingSeconds});
                    }
                }
                if (!found->second) {
                    outcome[i] = PushSendResult::UnknownToken;
                    continue;
                }
                // An empty queue gives 0, so numbering starts again at 1. Reading the maximum and
                // inserting the next number relies on the serializable isolation requested below,
                // as two senders could otherwise pick the same one.
                const SqlRows last = tx.query(
                    "SELECT COALESCE(MAX(seq), 0) FROM push_pending WHERE token = $1", {token});
                tx.exec("INSERT INTO push_pending (token, seq, push_id, payload, created_at) "
                        "VALUES ($1, $2, $3, $4, $5)",
                        {token, sqlInt(last[0][0]) + 1, ids[i], parsed[i].dump(), now});
                // The newest ones wait; older ones past the limit are dropped.
                tx.exec("DELETE FROM push_pending WHERE token = $1 AND seq <= (SELECT seq FROM "
                        "push_pending WHERE token = $1 ORDER BY seq DESC LIMIT 1 OFFSET $2)",
                        {token, static_cast<std::int64_t>(settings_.maxPending)});
            }
        },
        SqlStore::Isolation::Serializable);
    // Taken after the commit, so a woken stream finds the rows. A device without a stream is
    // skipped here and reads them when it connects.
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < pushes.size(); ++i) {
        if (outcome[i] != PushSendResult::Queued) continue;
        if (const auto found = streams_.find(pushes[i].first); found != streams_.end()) {
            found->second->woken = true;
            found->second->wakeup.notify_all();
        }
    }
    return outcome;
}

HttpResponse PushService::controlPush(HttpRequest& request) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    // The order matters: each key is known to exist before it is indexed, as a const JSON object
    // must not be indexed by a missing key.
    if (body.is_discarded() || !body.is_object() || !body.contains("token") ||
        !body["token"].is_string() || !body.contains("payload") || !body["payload"].is_object()) {
        return psd::gatewayError(400, "BadRequestException",
                                 "the body is {\"token\": TEXT, \"payload\": OBJECT}");
    }
    switch (send(body["token"].get<std::string>(), body["payload"].dump())) {
    case PushSendResult::Queued:
        return psd::jsonOk({{"queued", true}});
    case PushSendResult::UnknownToken:
        return psd::gatewayError(404, "NotFoundException", "no device has this token");
    case PushSendResult::BadPayload:
        // The payload is already known to be an object, so what remains is one that is too long
        // once dumped.
        break;
    }
    return psd::gatewayError(400, "BadRequestException",
                             "the payload is a JSON object of at most 4,096 bytes");
}

}  // namespace orvc
