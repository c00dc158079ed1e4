#pragma once

// The one HTTPS listener of orvane-cloud and what every request passes through: routing by
// X-Amz-Target and path, the JSON body limit, the route's signature check, rate limits, armed
// faults, the service's handler, error replies in the route's shape and the request log. The
// control endpoint "/control/v1" (loopback peers with the bearer token of DIR/control.token)
// arms faults, moves the server's clock, ends credentials and reads the log.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/common/FaultControl.h"
#include "server/common/HttpExchange.h"
#include "server/common/RateLimiter.h"
#include "server/common/ServerClock.h"
#include "server/common/SigV4Verifier.h"

namespace orvc {

class RequestLog;

struct ServerOptions {
    std::filesystem::path dataDir;
    std::string host = "127.0.0.1";
    int port = 0;  // 0: the system picks one
    std::string region = "local-1";
    int workers = 16;
    int timeoutSeconds = 30;
    // How long an idle kept-alive connection may keep its worker when no other connection
    // waits for one.
    int keepAliveSeconds = 5;
};

// How a route is served.
struct RouteSpec {
    std::string service;  // name for faults and the log ("identity", "test"...)
    std::string group;    // rate-limit group
    ErrorShape shape = ErrorShape::Gateway;
    // The SigV4 service the call must be signed for; empty: unsigned; "*": any service.
    std::string signingService;
};

using RouteHandler = std::function<HttpResponse(HttpRequest&)>;
// Turns a "service" fault's error (JSON) into that service's reply.
using ServiceFaultReply = std::function<HttpResponse(const std::string& errorJson)>;

class CloudServer {
public:
    static constexpr size_t kMaxJsonBody = 2 * 1024 * 1024;
    static constexpr size_t kMaxObjectBody = 64 * 1024 * 1024;
    // What a request body may hold beyond an object's limit: the framing of a body sent in
    // aws-chunked encoding (the object service checks the decoded size).
    static constexpr size_t kChunkFramingAllowance = 256 * 1024;
    static constexpr int kStopSeconds = 10;

    // Makes the data folder's TLS files, control token, settings and log when missing; throws
    // std::runtime_error when it cannot (or when DIR/orvane-cloud.json is malformed).
    explicit CloudServer(ServerOptions options);
    ~CloudServer();
    CloudServer(const CloudServer&) = delete;
    CloudServer& operator=(const CloudServer&) = delete;

    // POST "/" whose X-Amz-Target starts with `prefix`.
    void addTarget(const std::string& prefix, RouteSpec spec, RouteHandler handler);
    // `method` and `path` (decoded); a path ending in "*" matches its prefix.
    void addRoute(const std::string& method, const std::string& path, RouteSpec spec,
                  RouteHandler handler);
    // A route of the control endpoint: `path` under "/control/v1" (exact, or every path under
    // it when it ends in "*"), reached only by loopback peers with the control token.
    void addControlRoute(const std::string& method, const std::string& path, RouteHandler handler);
    void setServiceFaultReply(const std::string& service, ServiceFaultReply reply);
    void setCredentialResolver(CredentialResolver* resolver) { resolver_ = resolver; }
    // Credentials of the server itself (URLs it presigns): a call signed with them has a
    // Caller whose `server` is set. They never expire by the control endpoint.
    void setOwnCredential(const std::string& accessKeyId, IssuedCredential credential);
    // Runs `fn` when stop() is called, before the listener waits for running requests: a
    // service holding a streamed reply open ends it there. Answers an id for removeStopHandler
    // (a service that goes before the server removes its handler).
    int onStop(std::function<void()> fn);
    void removeStopHandler(int id);

    // Binds and serves on threads of its own; answers the port. Throws when it cannot bind.
    int start();
    // Stops taking connections and lets running requests finish.
    void stop();
    // Blocks until the server stopped (after stop(), or a failure of the listener).
    void wait();

    std::string url() const;
    int port() const { return port_; }
    const ServerOptions& options() const { return options_; }
    std::filesystem::path caFile() const;
    std::filesystem::path controlTokenFile() const { return options_.dataDir / "control.token"; }
    ServerClock& clock() { return clock_; }
    RequestLog& requestLog() { return *log_; }

private:
    struct Route {
        std::string method;
        std::string path;
        bool prefix = false;
        RouteSpec spec;
        RouteHandler handler;
    };
    struct Target {
        std::string prefix;
        RouteSpec spec;
        RouteHandler handler;
    };
    struct Listener;

    HttpResponse dispatch(HttpRequest& request, std::string& faultId, std::int64_t& dropAfter);
    HttpResponse control(HttpRequest& request);
    const Route* findRoute(const HttpRequest& request) const;
    const Target* findTarget(const HttpRequest& request) const;

    ServerOptions options_;
    ServerClock clock_;
    RateLimiter limiter_;
    FaultControl faults_;
    std::unique_ptr<RequestLog> log_;
    std::string controlToken_;
    CredentialResolver* resolver_ = nullptr;
    std::vector<Route> routes_;
    std::vector<Route> controlRoutes_;
    std::vector<Target> targets_;
    std::vector<std::pair<std::string, ServiceFaultReply>> faultReplies_;
    std::string ownAccessKeyId_;
    IssuedCredential ownCredential_;
    std::mutex stopMutex_;
    std::vector<std::pair<int, std::function<void()>>> stopHandlers_;
    int nextStopHandler_ = 1;
    std::unique_ptr<Listener> listener_;
    int port_ = 0;
};

// Whether `peer` (an address as the socket gives it) is this machine.
bool isLoopbackAddress(const std::string& peer);

}  // namespace orvc
