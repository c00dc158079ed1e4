/*
 * Runs an HTTPS server that carries several service interfaces on one port, each with errors in
 * its own format. A worker takes a connection through the TLS handshake and then serves its
 * requests one after another. Each request is turned into an HttpRequest and dispatched to a
 * control call, a target or a route, and the answer is turned back into the library's response and
 * logged. Routes, targets and credentials must be set before `start`, as workers read them without
 * a lock. `stop` ends the listening and `wait` joins its thread.
 */
#include "server/common/CloudServer.h"

#include <fcntl.h>
#include <httplib.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "server/common/ErrorReplies.h"
#include "server/common/RequestLog.h"
#include "server/common/TlsAuthority.h"
#include "server/store/AtomicFile.h"
#include "server/store/Digest.h"
#include "server/store/SqlValue.h"

namespace orvc {

namespace cloud_server_detail {

// `control` cuts this prefix off, so the paths given to `addControlRoute` start after it.
constexpr const char* kControlPrefix = "/control/v1";

// Picks an error format from the path alone, for requests that no route took or that are refused
// before routing. What matches nothing counts as a bucket path: "/api" and "/api/x" get the
// gateway's format, but "/apis" gets the S3 one.
ErrorShape shapeForPath(const std::string& path) {
    if (path.rfind("/database/1/", 0) == 0) return ErrorShape::CloudKit;
    if (path.rfind("/api/", 0) == 0 || path == "/api") return ErrorShape::ApiGateway;
    if (path == "/" || path.rfind("/push/", 0) == 0 || path.rfind("/_test/", 0) == 0 ||
        path.rfind("/control/", 0) == 0) {
        return ErrorShape::Gateway;
    }
    return ErrorShape::S3Xml;
}

// The "no such path" answer in the caller's format. The default also covers the plain gateway
// paths.
HttpResponse notFound(ErrorShape shape) {
    switch (shape) {
    case ErrorShape::S3Xml:
        return errorReply(shape, 404, "NoSuchBucket", "The specified bucket does not exist");
    case ErrorShape::CloudKit:
        return errorReply(shape, 404, "NOT_FOUND", "no such endpoint");
    case ErrorShape::ApiGateway:
        // The gateway cannot tell an unknown path from an unsigned call to a known one.
        return errorReply(shape, 403, "MissingAuthenticationTokenException",
                          api_gateway::kMissingToken);
    default:
        return errorReply(shape, 404, "NotFoundException", "Not Found");
    }
}

// Clients recognise throttling by status and code together, and these differ by interface: 503 for
// S3 and CloudKit, 400 for the JSON protocol, 429 for the gateways.
HttpResponse throttled(ErrorShape shape, int retryAfter) {
    switch (shape) {
    case ErrorShape::S3Xml:
        return errorReply(shape, 503, "SlowDown", "Please reduce your request rate.", retryAfter);
    case ErrorShape::CloudKit:
        return errorReply(shape, 503, "THROTTLED", "request rate too high", retryAfter);
    case ErrorShape::AwsJson:
        return errorReply(shape, 400, "TooManyRequestsException", "Rate exceeded", retryAfter);
    case ErrorShape::ApiGateway:
        return errorReply(shape, 429, "TooManyRequestsException", api_gateway::kTooManyRequests,
                          retryAfter);
    default:
        return errorReply(shape, 429, "TooManyRequestsException", "Too Many Requests",
                          retryAfter);
    }
}

// What the interface's gateway says when a signature check fails.
std::string apiGatewayMessage(SigV4Failure failure) {
    // Several failures share one message: an unknown key reads like a bad token, and a skewed
    // clock like an expired presigned URL. A failure not listed counts as a bad signature.
    switch (failure) {
    case SigV4Failure::Missing: return api_gateway::kMissingToken;
    case SigV4Failure::ExpiredToken: return api_gateway::kExpiredToken;
    case SigV4Failure::UnknownKey:
    case SigV4Failure::BadToken: return api_gateway::kInvalidToken;
    case SigV4Failure::Skewed:
    case SigV4Failure::PresignExpired: return api_gateway::kSignatureExpired;
    default: return api_gateway::kBadSignature;
    }
}

HttpResponse jsonReply(int status, const nlohmann::json& body) {
    HttpResponse response;
    response.status = status;
    response.body = body.dump();
    return response;
}


// The identity service's credentials and the server's own, looked up by access key id.
class OwnAndIssuedCredentials final : public CredentialResolver {
public:
    // Keeps references to the key id and the credential, so it must not outlive them. `dispatch`
    // makes one for each signed request. `issued` may be null when no identity service is present.
    OwnAndIssuedCredentials(CredentialResolver* issued, const std::string& ownKeyId,
                            const IssuedCredential& own)
        : issued_(issued), ownKeyId_(ownKeyId), own_(own) {}
    std::optional<IssuedCredential> find(const std::string& accessKeyId) override {
        // An empty own id means that none was set, and it must not match a request whose key id is
        // empty. The own key is looked at first, so it wins over an issued one with the same id.
        if (!ownKeyId_.empty() && accessKeyId == ownKeyId_) return own_;
        return issued_ != nullptr ? issued_->find(accessKeyId) : std::nullopt;
    }
    void expireAll(std::int64_t nowSeconds) override {
        // The server's own credential does not expire with the issued ones.
        if (issued_ != nullptr) issued_->expireAll(nowSeconds);
    }

private:
    CredentialResolver* issued_;
    const std::string& ownKeyId_;
    const IssuedCredential& own_;
};

// Whether `sock` has something to read (or to write) within `millis` (negative: no limit).
bool waitForSocket(int sock, short events, int millis) {
    pollfd entry{sock, events, 0};
    while (true) {
        const int ready = ::poll(&entry, 1, millis);
        if (ready < 0 && errno == EINTR) continue;
        // A socket in error or hung up also counts as ready: the read or write that follows then
        // reports the failure. A time-out and a failed poll both give false.
        return ready > 0;
    }
}

// Whether the peer of `sock` closed its side of the connection (or it failed).
bool peerHungUp(int sock) {
    // A negative socket stands for a request without a TLS handle, for which nothing can be asked.
    if (sock < 0) return false;
    pollfd entry{sock, POLLRDHUP, 0};
    while (true) {
        // A time-out of 0 asks for the present state without waiting. POLLHUP and POLLERR are
        // reported by poll even though they are not requested.
        const int ready = ::poll(&entry, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }
}

int timeoutMillis(time_t seconds, time_t micros) {
    // For example 30 s and 500000 µs give 30500. A remainder below one millisecond is dropped.
    return static_cast<int>(seconds * 1000 + micros / 1000);
}

void describeAddress(const sockaddr_storage& address, socklen_t size, std::string& ip,
                     int& port) {
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    // Asks for numbers, so no name lookup takes place, and `isLoopbackAddress` can later compare
    // the text. On failure `ip` and `port` keep what they held.
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), size, host, sizeof host,
                      service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

// One TLS connection as the HTTP library reads and writes it. The library reads a request's
// head one byte a call; each TLS read of a byte costs about as much as copying a whole record,
// so reads go through a buffer filled a record at a time.
class BufferedTlsStream final : public httplib::Stream {
public:
    // Borrows the socket and the TLS handle. `process_and_close_socket` frees both after the
    // stream's last use.
    BufferedTlsStream(int sock, SSL* ssl, int readMillis, int writeMillis)
        : sock_(sock), ssl_(ssl), readMillis_(readMillis), writeMillis_(writeMillis) {}

    // Bytes already taken off the connection and not yet read.
    bool hasBuffered() const { return begin_ < end_ || SSL_pending(ssl_) > 0; }

    bool is_readable() const override {
        // Polling the socket alone would miss bytes already taken off it, and a request that has
        // fully arrived would seem not to have come.
        return hasBuffered() || waitForSocket(sock_, POLLIN, readMillis_);
    }
    bool is_writable() const override { return waitForSocket(sock_, POLLOUT, writeMillis_); }

    ssize_t read(char* ptr, size_t size) override {
        if (size == 1 && begin_ < end_) {  // the library's reading of a head
            *ptr = buffer_[begin_++];
            return 1;
        }
        // New data is fetched only when the buffer is empty. Reading past buffered bytes would
        // hand them out in the wrong order.
        if (begin_ == end_) {
            // A large read goes straight to the caller's memory.
            if (size >= sizeof buffer_) return readRecord(ptr, size);
            const ssize_t count = readRecord(buffer_, sizeof buffer_);
            // A close or an error leaves the buffer empty, with `begin_` equal to `end_`, so the
            // result is passed on unchanged.
            if (count <= 0) return count;
            begin_ = 0;
            end_ = static_cast<size_t>(count);
        }
        // May answer less than asked: with 100 bytes buffered and 4096 wanted it returns 100, and
        // the caller reads again for the rest.
        const size_t count = std::min(size, end_ - begin_);
        std::memcpy(ptr, buffer_ + begin_, count);
        begin_ += count;
        return static_cast<ssize_t>(count);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        // SSL_write takes an int, so one call offers at most 1 GiB. The return value tells the
        // caller how much was taken.
        const int chunk = static_cast<int>(std::min<size_t>(size, 1 << 30));
        // A retry passes the same pointer and length, as OpenSSL requires after an unfinished
        // write.
        while (true) {
            // SSL_get_error reads this thread's error queue: it must hold only this call's.
            ERR_clear_error();
            const int written = SSL_write(ssl_, ptr, chunk);
            if (written > 0) return written;
            const int error = SSL_get_error(ssl_, written);
            // TLS may have to read in the middle of a write, so either direction can be the one to
            // wait for. Other errors end the connection.
            if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) return -1;
            if (!waitForSocket(sock_, error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN,
                               writeMillis_)) {
                return -1;
            }
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            describeAddress(address, size, ip, port);
        }
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            describeAddress(address, size, ip, port);
        }
    }
    socket_t socket() const override { return sock_; }

private:
    // Up to `size` bytes of application data; 0 when the peer closed, -1 on an error or when
    // nothing came within the read time-out.
    ssize_t readRecord(char* into, size_t size) {
        const int wanted = static_cast<int>(std::min<size_t>(size, 1 << 30));
        while (true) {
            // Bytes that OpenSSL has already decrypted do not make the socket readable. Without
            // the SSL_pending check this would wait for data that is already here.
            if (SSL_pending(ssl_) <= 0 && !waitForSocket(sock_, POLLIN, readMillis_)) return -1;
            ERR_clear_error();
            const int count = SSL_read(ssl_, into, wanted);
            if (count > 0) return count;
            const int error = SSL_get_error(ssl_, count);
            // The peer sent its closing alert: an orderly end, answered as 0 and not as an error.
            if (error == SSL_ERROR_ZERO_RETURN) return 0;
            // A record that was not application data (a key update, a session ticket): wait
            // for the next one.
            if (error != SSL_ERROR_WANT_READ) return -1;
        }
    }

    int sock_;
    SSL* ssl_;
    int readMillis_;
    int writeMillis_;
    char buffer_[16384];  // one TLS record's data at most
    // The unread bytes are those from `begin_` up to, not including, `end_`. Equal values mean an
    // empty buffer.
    size_t begin_ = 0;
    size_t end_ = 0;
};

// The HTTP library's server with its connections in TLS through BufferedTlsStream. The
// library's own TLS server reads each byte of a request's head with a TLS read of its own.
// The workers' pool, counting the connections that wait for a worker.
class CountingPool final : public httplib::TaskQueue {
public:
    explicit CountingPool(size_t workers) : pool_(workers) {}
    void enqueue(std::function<void()> fn) override {
        // Counted before the job is handed over: a quick worker could otherwise count it down
        // first and take the number below zero.
        waiting_->fetch_add(1);
        pool_.enqueue([waiting = waiting_, fn = std::move(fn)] {
            // Counted down when a worker picks the job up, not when it ends, so connections being
            // served are not included.
            waiting->fetch_sub(1);
            fn();
        });
    }
    void shutdown() override { pool_.shutdown(); }
    const std::shared_ptr<std::atomic<int>>& waiting() const { return waiting_; }

private:
    // Shared with TlsHttpServer and with the queued jobs, so the counter stays valid whichever of
    // them is destroyed last.
    std::shared_ptr<std::atomic<int>> waiting_ = std::make_shared<std::atomic<int>>(0);
    httplib::ThreadPool pool_;
};

// Replaces the library's handling of an accepted connection with its own handshake, keep-alive
// loop and close. The constructor does not throw: a failed setup leaves `context_` null, which
// `is_valid` reports and `start` checks.
class TlsHttpServer final : public httplib::Server {
public:
    TlsHttpServer(const std::string& certificate, const std::string& key) {
        context_ = SSL_CTX_new(TLS_server_method());
        if (context_ == nullptr) return;
        SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
        SSL_CTX_set_options(context_, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
        // The certificate is loaded before the key, because OpenSSL then also refuses a key that
        // does not belong to it.
        if (SSL_CTX_use_certificate_chain_file(context_, certificate.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context_, key.c_str(), SSL_FILETYPE_PEM) != 1) {
            SSL_CTX_free(context_);
            context_ = nullptr;
        }
    }
    ~TlsHttpServer() override {
        if (context_ != nullptr) SSL_CTX_free(context_);
    }

    bool is_valid() const override { return context_ != nullptr; }

    // Where the pool counts the connections waiting for a worker.
    void setWaitingCount(std::shared_ptr<std::atomic<int>> waiting) { waiting_ = std::move(waiting); }

private:
    // Runs on a worker for the whole life of one connection. It owns `sock` and closes it on every
    // path, also when the handshake failed.
    bool process_and_close_socket(socket_t sock) override {
        const int readMillis = timeoutMillis(read_timeout_sec_, read_timeout_usec_);
        const int writeMillis = timeoutMillis(write_timeout_sec_, write_timeout_usec_);
        bool served = false;
        if (SSL* ssl = accept(sock, readMillis)) {
            BufferedTlsStream stream(sock, ssl, readMillis, writeMillis);
            // `served` is false before the first request, so a fresh connection keeps its worker.
            // The loop ends when the request allowance is used up, the server stops or no further
            // request comes.
            for (size_t left = keep_alive_max_count_;
                 left > 0 && svr_sock_ != INVALID_SOCKET && nextRequestArrives(stream, served);
                 --left) {
                bool closed = false;
                // The last allowed request is announced as such, so the library can tell the
                // client that the connection closes. The callback gives the handlers the TLS
                // handle, from which `serve` takes the socket.
                served = process_request(stream, left == 1, closed,
                                         [ssl](httplib::Request& request) { request.ssl = ssl; });
                if (!served || closed) break;
            }
            // A connection the peer or a fault cut gets no closing alert.
            if (served) SSL_shutdown(ssl);
            SSL_free(ssl);
            // The error queue belongs to the thread, and this worker goes on to other connections.
            // Leftover entries would mislead their SSL_get_error.
            ERR_clear_error();
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return served;
    }

    // The handshake, within the read time-out (the socket does not block meanwhile: a peer
    // that sends part of a message cannot hold the worker longer); nothing when it fails.
    SSL* accept(int sock, int millis) const {
        SSL* ssl = SSL_new(context_);
        // The flags are kept so that the socket gets its former blocking mode back after the
        // handshake.
        const int flags = ::fcntl(sock, F_GETFL);
        if (ssl == nullptr || flags < 0 || SSL_set_fd(ssl, sock) != 1 ||
            ::fcntl(sock, F_SETFL, flags | O_NONBLOCK) != 0) {
            // SSL_free does nothing on null, so this one branch also covers a failed SSL_new.
            SSL_free(ssl);
            return nullptr;
        }
        bool done = false;
        // SSL_accept goes on from where it stopped. Each round waits for the direction it asked
        // for, and a wait that runs out ends the handshake as failed.
        while (true) {
            ERR_clear_error();
            const int result = SSL_accept(ssl);
            if (result == 1) {
                done = true;
                break;
            }
            const int error = SSL_get_error(ssl, result);
            if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) ||
                !waitForSocket(sock, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, millis)) {
                break;
            }
        }
        ERR_clear_error();
        // A socket whose mode cannot be restored is given up like a failed handshake: the code
        // after this counts on the mode the library gave it.
        if (!done || ::fcntl(sock, F_SETFL, flags) != 0) {
            SSL_free(ssl);
            return nullptr;
        }
        return ssl;
    }

    // Waits for the next request of a kept-alive connection, up to the keep-alive time-out;
    // an idle connection ends sooner when the server stops. A connection that has served a
    // request and sits idle gives its worker up to a connection waiting for one: otherwise the
    // idle connections of a few clients hold every worker and a new client waits out the
    // keep-alive time-out. Its client opens a new connection (a kept-alive connection may
    // always be closed between requests); a fresh one keeps its worker for its first request.
    bool nextRequestArrives(const BufferedTlsStream& stream, bool servedOne) const {
        if (stream.hasBuffered()) return true;
        // The wait is cut into slices so that a stopping server or a waiting connection is noticed
        // within about 100 ms, not at the end of the keep-alive time-out.
        constexpr int kSliceMillis = 100;
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::seconds(keep_alive_timeout_sec_);
        while (std::chrono::steady_clock::now() < until) {
            // A connection closed by the peer is readable too. The library then finds no request
            // on it, and the caller's loop ends.
            if (waitForSocket(stream.socket(), POLLIN, kSliceMillis)) return true;
            if (svr_sock_ == INVALID_SOCKET) return false;
            // Only a connection that was already served gives way. Without that condition a new
            // client could be dropped before its first request while others queue.
            if (servedOne && waiting_ && waiting_->load() > 0) return false;
        }
        return false;
    }

    // Owned, and null when the certificate or key could not be loaded.
    SSL_CTX* context_ = nullptr;
    std::shared_ptr<std::atomic<int>> waiting_;
};

}  // namespace cloud_server_detail

namespace csd = cloud_server_detail;

bool isLoopbackAddress(const std::string& peer) {
    return peer.rfind("127.", 0) == 0 || peer == "::1" || peer.rfind("::ffff:127.", 0) == 0;
}

// What exists from `start` on. The thread uses `server` by reference, so it must be joined before
// this is destroyed. The request ids start at 1 and are atomic because workers draw them at the
// same time.
struct CloudServer::Listener {
    std::unique_ptr<csd::TlsHttpServer> server;
    std::thread thread;
    std::atomic<std::uint64_t> nextId{1};
};

CloudServer::CloudServer(ServerOptions options) : options_(std::move(options)) {
    // The directory comes first: the certificates, the token, the settings and the logs all lie in
    // it.
    std::filesystem::create_directories(options_.dataDir);
    TlsAuthority(options_.dataDir).ensure(clock_.nowSeconds());
    const auto token = readWholeFile(controlTokenFile());
    // The file holds 64 hex digits and a line break, and the cut removes the break. A shorter file
    // is taken as damaged and replaced by a new token. Keeping the token lets control clients go
    // on after a restart.
    if (token && token->size() >= 64) {
        controlToken_ = token->substr(0, 64);
    } else {
        // 32 random bytes make exactly the 64 digits that the check above expects.
        controlToken_ = hexLower(randomBytes(32));
        // Mode 0600 lets just the owner read the token, which opens the control calls.
        writeFileAtomically(controlTokenFile(), controlToken_ + "\n", 0600);
    }
    const auto settingsFile = options_.dataDir / "orvane-cloud.json";
    const auto settings = readWholeFile(settingsFile);
    if (settings) {
        limiter_.configure(*settings);
    } else {
        // Leaves a file with the expected shape to edit. The limiter is not configured in this run
        // and keeps its defaults.
        writeFileAtomically(settingsFile, "{\n  \"rateLimits\": {}\n}\n", 0644);
    }
    log_ = std::make_unique<RequestLog>(options_.dataDir / "logs");
}

CloudServer::~CloudServer() {
    // Both are needed: destroying a thread that was not joined ends the program.
    stop();
    wait();
}

std::filesystem::path CloudServer::caFile() const {
    // Absolute, so the path still works for a process with another working directory when
    // `dataDir` is relative.
    return std::filesystem::absolute(TlsAuthority(options_.dataDir).caCertificate());
}

// Targets are tried in the order they were added and the first matching prefix wins, so a longer
// prefix must be added before a shorter one that covers it.
void CloudServer::addTarget(const std::string& prefix, RouteSpec spec, RouteHandler handler) {
    targets_.push_back({prefix, std::move(spec), std::move(handler)});
}

void CloudServer::addRoute(const std::string& method, const std::string& path, RouteSpec spec,
                           RouteHandler handler) {
    Route route;
    route.method = method;
    route.prefix = !path.empty() && path.back() == '*';
    route.path = route.prefix ? path.substr(0, path.size() - 1) : path;
    route.spec = std::move(spec);
    route.handler = std::move(handler);
    routes_.push_back(std::move(route));
}

void CloudServer::setOwnCredential(const std::string& accessKeyId, IssuedCredential credential) {
    // The caller that came with the credential is thrown away, so requests signed with it count as
    // the server itself and not as an identity.
    credential.caller = Caller{};
    credential.caller.server = true;
    ownAccessKeyId_ = accessKeyId;
    ownCredential_ = std::move(credential);
}

// The returned id is the one stored with the handler, and `removeStopHandler` takes it. Ids count
// up and are not reused.
int CloudServer::onStop(std::function<void()> fn) {
    std::lock_guard lock(stopMutex_);
    stopHandlers_.emplace_back(nextStopHandler_, std::move(fn));
    return nextStopHandler_++;
}

void CloudServer::removeStopHandler(int id) {
    std::lock_guard lock(stopMutex_);
    // An id that is unknown or already removed changes nothing.
    std::erase_if(stopHandlers_, [id](const auto& handler) { return handler.first == id; });
}

void CloudServer::addControlRoute(const std::string& method, const std::string& path,
                                  RouteHandler handler) {
    Route route;
    route.method = method;
    // The path is kept with its "*", unlike in `addRoute`, because `control` interprets it at each
    // call.
    route.path = path;
    route.handler = std::move(handler);
    controlRoutes_.push_back(std::move(route));
}

void CloudServer::setServiceFaultReply(const std::string& service, ServiceFaultReply reply) {
    // Not checked for duplicates: `dispatch` uses the first reply registered for a service.
    faultReplies_.emplace_back(service, std::move(reply));
}

std::string CloudServer::url() const {
    // Meaningful once `start` has set `port_`, above all when the system chose the port.
    return "https://" + options_.host + ":" + std::to_string(port_);
}

const CloudServer::Target* CloudServer::findTarget(const HttpRequest& request) const {
    // Calls of the JSON protocol share one path and name their operation in a header, so other
    // methods and paths are left to `findRoute`.
    if (request.method != "POST" || request.path != "/") return nullptr;
    const std::string target = request.header("X-Amz-Target");
    for (const Target& candidate : targets_) {
        // The test for an empty header keeps an empty prefix, which matches any target, from
        // taking requests that name none.
        if (!target.empty() && target.rfind(candidate.prefix, 0) == 0) return &candidate;
    }
    return nullptr;
}

const CloudServer::Route* CloudServer::findRoute(const HttpRequest& request) const {
    for (const Route& route : routes_) {
        // A GET route also answers HEAD. As the first match wins, an earlier GET route takes HEAD
        // requests before a HEAD route added later.
        if (route.method != request.method &&
            !(route.method == "GET" && request.method == "HEAD")) {
            continue;
        }
        // A prefix route takes whatever begins with its path, so a more exact route has to be
        // added before it.
        if (route.prefix ? request.path.rfind(route.path, 0) == 0 : request.path == route.path) {
            return &route;
        }
    }
    return nullptr;
}

HttpResponse CloudServer::control(HttpRequest& request) {
    using nlohmann::json;
    // Other machines get the answer of an unknown path, before the token is looked at.
    if (!request.loopback) return csd::notFound(ErrorShape::Gateway);
    const std::string authorization = request.header("Authorization");
    // The comparison takes the same time wherever the texts differ, so timing tells nothing about
    // the token.
    if (!constantTimeEquals(authorization, "Bearer " + controlToken_)) {
        return errorReply(ErrorShape::Gateway, 401, "UnauthorizedException", "Unauthorized");
    }
    // "/control/v1/faults/7" becomes "/faults/7". `dispatch` has checked the prefix, so the cut
    // stays within the path.
    const std::string path = request.path.substr(std::string(csd::kControlPrefix).size());
    const std::string& method = request.method;
    try {
        if (method == "GET" && path == "/health") {
            return csd::jsonReply(200, {{"status", "ok"}, {"time", clock_.nowSeconds()}});
        }
        if (method == "POST" && path == "/faults") {
            return csd::jsonReply(200, {{"id", faults_.add(request.body)}});
        }
        if (method == "GET" && path == "/faults") {
            HttpResponse response;
            response.body = faults_.listJson();
            return response;
        }
        if (method == "DELETE" && (path == "/faults" || path.rfind("/faults/", 0) == 0)) {
            // "/faults/" has 8 characters, so "/faults/7" gives the id "7". Without an id,
            // `remove` gets nothing to pick by.
            const std::optional<std::string> id =
                path == "/faults" ? std::nullopt : std::optional(path.substr(8));
            // An unknown id is a 404, but clearing the whole list succeeds even when `remove`
            // answers false.
            if (!faults_.remove(id) && id) {
                return errorReply(ErrorShape::Gateway, 404, "NotFoundException", "no such fault");
            }
            return csd::jsonReply(200, json::object());
        }
        if (method == "POST" && path == "/credentials/expire") {
            if (resolver_ != nullptr) resolver_->expireAll(clock_.nowSeconds());
            return csd::jsonReply(200, {{"expired", resolver_ != nullptr}});
        }
        if (method == "POST" && path == "/clock") {
            const auto body = json::parse(request.body, nullptr, false);
            // Checked step by step, because reading a member with the wrong type throws an
            // exception of the JSON library that the handlers below do not catch.
            if (body.is_discarded() || !body.is_object() || !body.contains("offsetSeconds") ||
                !body["offsetSeconds"].is_number_integer()) {
                return errorReply(ErrorShape::Gateway, 400, "BadRequestException",
                                  "offsetSeconds must be a whole number");
            }
            clock_.setOffsetSeconds(body["offsetSeconds"].get<std::int64_t>());
            return csd::jsonReply(200, {{"offsetSeconds", clock_.offsetSeconds()},
                                        {"now", clock_.nowSeconds()}});
        }
        if (method == "GET" && path == "/requests") {
            std::uint64_t since = 0;
            if (const auto value = request.queryValue("since")) {
                // Text that does not start as a number throws invalid_argument, and one past 64
                // bits out_of_range. Both become a 400 below.
                since = std::stoull(*value);
            }
            HttpResponse response;
            response.body = log_->entriesSince(since);
            return response;
        }
        // The added routes come after the built-in calls, so one with the method and path of a
        // built-in call is not reached.
        for (const Route& route : controlRoutes_) {
            // A route path ending in "*" takes every path under it.
            const bool under = !route.path.empty() && route.path.back() == '*' &&
                               path.rfind(route.path.substr(0, route.path.size() - 1), 0) == 0;
            if (route.method == method && (route.path == path || under)) {
                return route.handler(request);
            }
        }
    } catch (const std::invalid_argument& error) {
        return errorReply(ErrorShape::Gateway, 400, "BadRequestException", error.what());
    } catch (const std::out_of_range&) {
        return errorReply(ErrorShape::Gateway, 400, "BadRequestException", "number out of range");
    }
    return csd::notFound(ErrorShape::Gateway);
}

// Takes a request through its checks to the handler. The order is body size, signature, rate
// limit, injected fault, handler, and the first to object answers. `faultId` and `dropAfter` are
// set only when a fault applies and otherwise keep the caller's values. Expected failures come
// back as replies, not as exceptions.
HttpResponse CloudServer::dispatch(HttpRequest& request, std::string& faultId,
                                   std::int64_t& dropAfter) {
    // The slash keeps a path like "/control/v1x" out. Control calls pass by the limits and the
    // faults, so an active fault cannot block the call that removes it.
    if (request.path == csd::kControlPrefix ||
        request.path.rfind(std::string(csd::kControlPrefix) + "/", 0) == 0) {
        request.route = "control";
        request.service = "control";
        return control(request);
    }
    // Routes are added before the server starts and never change while it runs.
    const RouteSpec* found = nullptr;
    const RouteHandler* handler = nullptr;
    if (const Target* target = findTarget(request)) {
        found = &target->spec;
        handler = &target->handler;
    } else if (const Route* route = findRoute(request)) {
        found = &route->spec;
        handler = &route->handler;
    } else if (request.method == "POST" && request.path == "/" &&
               request.hasHeader("X-Amz-Target")) {
        // Such a client expects the JSON protocol's errors, so it gets one of those and not a 404
        // in the format of the path.
        return errorReply(ErrorShape::AwsJson, 400, "UnknownOperationException",
                          "no such operation");
    } else {
        return csd::notFound(csd::shapeForPath(request.path));
    }
    const RouteSpec& spec = *found;
    // Set before the checks, so that a refused request is also logged under its route.
    request.route = spec.group;
    request.service = spec.service;

    const std::string contentType = request.header("Content-Type");
    // The smaller limit holds for bodies declared as JSON. Others are bounded by the payload limit
    // set in `start`.
    if (contentType.find("json") != std::string::npos && request.body.size() > kMaxJsonBody) {
        return errorReply(spec.shape, 413, "RequestEntityTooLarge",
                          "the JSON body is larger than 2 MiB");
    }
    // An empty signing service marks a route that takes unsigned calls. Its caller stays unknown.
    if (!spec.signingService.empty()) {
        if (resolver_ == nullptr && ownAccessKeyId_.empty()) {
            return errorReply(spec.shape, 403, "AccessDenied", "no credentials are issued here");
        }
        csd::OwnAndIssuedCredentials credentials(resolver_, ownAccessKeyId_, ownCredential_);
        const SigV4Verifier verifier(credentials, clock_);
        // "*" is passed to the verifier as an empty service name, so the route is not tied to a
        // name of its own.
        const std::string service = spec.signingService == "*" ? "" : spec.signingService;
        const SigV4Result result = verifier.verify(request, options_.region, service);
        if (!result.ok()) {
            // The codes differ between S3 and the other interfaces, and the API gateway also has
            // its own wording.
            const auto code = sigV4ErrorCode(result.failure, spec.shape == ErrorShape::S3Xml);
            const std::string message = spec.shape == ErrorShape::ApiGateway
                                            ? csd::apiGatewayMessage(result.failure)
                                            : result.message;
            return errorReply(spec.shape, code.status, code.code, message);
        }
        request.caller = result.caller;
    }
    // A verified caller is limited by identity, wherever it calls from. Callers that are not known
    // share the allowance of their address.
    const std::string who = request.caller.known() ? request.caller.identityId : request.peer;
    // Zero lets the request pass. The limit comes after the signature, so badly signed calls do
    // not use up an identity's allowance.
    if (const int retryAfter = limiter_.take(who, spec.group, clock_.nowMillis())) {
        return csd::throttled(spec.shape, retryAfter);
    }
    // Looked up last, so that a fault meets a request that would otherwise have been served, not
    // one that was refused anyway.
    if (auto fault = faults_.take(request.method, request.path, spec.service)) {
        faultId = fault->id;
        if (fault->action == "status") {
            // With "ms", the answer comes that late and the request is never served: a client
            // can be stopped while its request waits, before the service saw it.
            if (fault->delayMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
            }
            HttpResponse response;
            response.status = fault->status;
            response.body = fault->body;
            return response;
        }
        if (fault->action == "delay") {
            // After the delay the request goes on to its handler as usual.
            std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
        } else if (fault->action == "drop") {
            // The handler still runs in full, and `serve` cuts the reply afterwards. The client
            // sees a broken answer to work that was done.
            dropAfter = fault->dropAfterBytes;
        } else if (fault->action == "service" || fault->action == "api-error") {
            // The service's own reply function gives the error its usual form, and the handler is
            // not run.
            for (const auto& [service, reply] : faultReplies_) {
                if (service == spec.service) return reply(fault->serviceError);
            }
            return errorReply(spec.shape, 500, "InternalFailure",
                              "the service has no errors to inject");
        }
    }
    try {
        return (*handler)(request);
    } catch (const SqlError&) {
        // The transaction rolled back: nothing was half written.
        return errorReply(spec.shape, 500, "InternalFailure",
                          spec.shape == ErrorShape::ApiGateway ? api_gateway::kInternalError
                                                               : "the store failed; try again");
    } catch (const std::exception&) {
        // The exception's text is not sent to the client, and no exception from a handler derived
        // from std::exception leaves this function.
        return errorReply(spec.shape, 500, "InternalFailure",
                          spec.shape == ErrorShape::ApiGateway ? api_gateway::kInternalError
                                                               : "the request failed");
    }
}

// Sets up the TLS server, binds the port and starts the listening thread. It returns the port once
// the server runs and throws when TLS or the port cannot be had.
int CloudServer::start() {
    listener_ = std::make_unique<Listener>();
    const TlsAuthority tls(options_.dataDir);
    const std::string certificate = tls.serverCertificate().string();
    const std::string key = tls.serverKey().string();
    listener_->server = std::make_unique<csd::TlsHttpServer>(certificate, key);
    csd::TlsHttpServer& server = *listener_->server;
    if (!server.is_valid()) throw std::runtime_error("cannot set up TLS");
    const int workers = options_.workers;
    // The library calls this when it begins to listen and deletes the pool itself. The counter
    // reaches the server here, before any connection is accepted.
    server.new_task_queue = [workers, &server] {
        auto* pool = new csd::CountingPool(workers);
        server.setWaitingCount(pool->waiting());
        return pool;
    };
    // These bound each wait on a connection, not a whole request: a slow upload that keeps moving
    // is not cut.
    server.set_read_timeout(options_.timeoutSeconds, 0);
    server.set_write_timeout(options_.timeoutSeconds, 0);
    server.set_idle_interval(0, 0);
    // An idle kept-alive connection holds its worker until this time-out, also at stop: short.
    server.set_keep_alive_timeout(options_.keepAliveSeconds);
    // High enough that connections end by the keep-alive time-out and not by this count.
    server.set_keep_alive_max_count(1000000);
    // A reply's head and body go out in separate writes: without this, the body waits for the
    // client's delayed acknowledgement on every kept-alive request.
    server.set_tcp_nodelay(true);
    // The same sum stands in the check below. Change both together, or bodies between the two
    // limits get the library's plain refusal.
    server.set_payload_max_length(kMaxObjectBody + kChunkFramingAllowance);
    // A body past the limit is refused from its Content-Length, before it is read, in the
    // shape of the route's client; the connection then closes (the body stays unread).
    server.set_pre_routing_handler([](const httplib::Request& in, httplib::Response& out) {
        // A length of up to 19 digits is at most 9999999999999999999, which fits in 64 bits, so
        // stoull cannot overflow here. A missing, longer or non-numeric length is left to the
        // library.
        const std::string length = in.get_header_value("Content-Length");
        if (length.empty() || length.size() > 19 ||
            length.find_first_not_of("0123456789") != std::string::npos ||
            std::stoull(length) <= kMaxObjectBody + kChunkFramingAllowance) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        const auto question = in.target.find('?');
        // The query is cut off before decoding, so an encoded "%3F" stays part of the path. No
        // route is known yet, so the path alone decides the format.
        const ErrorShape shape = csd::shapeForPath(percentDecode(in.target.substr(0, question)));
        const HttpResponse reply =
            shape == ErrorShape::S3Xml
                ? errorReply(shape, 400, "EntityTooLarge",
                             "Your proposed upload exceeds the maximum allowed object size.")
                : errorReply(shape, 413, "RequestEntityTooLarge", "the body is too large");
        out.status = reply.status;
        for (const auto& [name, value] : reply.headers) out.set_header(name, value);
        out.set_header("Connection", "close");
        out.set_content(reply.body, reply.contentType);
        return httplib::Server::HandlerResponse::Handled;
    });

    // Runs on the workers, several at a time, and keeps what belongs to a request in local
    // variables. The body comes by value so that it can be moved on without a copy.
    auto serve = [this](const httplib::Request& in, httplib::Response& out, std::string body) {
        const auto started = std::chrono::steady_clock::now();
        HttpRequest request;
        request.id = listener_->nextId.fetch_add(1);
        request.method = in.method;
        request.target = in.target;
        const auto question = in.target.find('?');
        request.rawPath = in.target.substr(0, question);
        // "/a?b=1" gives the path "/a" and the query "b=1". Without the check for a missing "?",
        // npos + 1 would wrap to 0 and the whole target would become the query.
        request.rawQuery = question == std::string::npos ? "" : in.target.substr(question + 1);
        request.path = percentDecode(request.rawPath);
        for (const auto& [name, value] : in.headers) {
            // The library adds these of its own; they were not sent.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
                name == "LOCAL_PORT") {
                continue;
            }
            request.headers.emplace(name, value);
        }
        request.body = std::move(body);
        request.peer = in.remote_addr;
        // Taken from the connection's address and not from a header the client could write.
        request.loopback = isLoopbackAddress(in.remote_addr);

        std::string faultId;
        // -1 means no cut. 0 is a real value: the connection ends before the first byte of the
        // body.
        std::int64_t dropAfter = -1;
        HttpResponse response = dispatch(request, faultId, dropAfter);

        out.status = response.status;
        for (const auto& [name, value] : response.headers) out.set_header(name, value);
        // For HEAD this is the length the reply announces, though no body is sent.
        const auto bytes = static_cast<std::int64_t>(
            response.headLength ? *response.headLength : response.body.size());
        if (response.stream) {
            // The library calls the provider after this function has returned, and the provider
            // must be copyable, so the stream function moves into shared ownership.
            auto stream = std::make_shared<std::function<void(const StreamWrite&)>>(
                std::move(response.stream));
            // -1 makes `peerHungUp` answer false, which leaves the check to the sink.
            const int sock = in.ssl != nullptr ? SSL_get_fd(in.ssl) : -1;
            out.set_chunked_content_provider(
                response.contentType, [stream, sock](size_t, httplib::DataSink& sink) {
                    (*stream)([&sink, sock](std::string_view piece) {
                        // A peer that closed its side is gone: what would be written now would
                        // be taken by the system and lost.
                        return !csd::peerHungUp(sock) && sink.is_writable() &&
                               sink.write(piece.data(), piece.size());
                    });
                    sink.done();
                    return true;
                });
        } else if (response.headLength) {
            // HEAD: the length a GET's body would have; the library sends no body.
            out.set_content_provider(static_cast<size_t>(*response.headLength),
                                     response.contentType,
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
        } else if (dropAfter >= 0) {
            // Promise the whole body, send the first bytes, then cut the connection.
            auto body = std::make_shared<std::string>(std::move(response.body));
            // Not more than the body has: a cut at 10 of a 4-byte body sends all 4 bytes.
            const auto cut = static_cast<size_t>(std::min<std::int64_t>(dropAfter, bytes));
            out.set_content_provider(
                body->size(), response.contentType,
                [body, cut](size_t offset, size_t, httplib::DataSink& sink) {
                    // With 100 bytes promised and a cut at 10, the first call sends 10 bytes. The
                    // next comes with offset 10, and false makes the library give the connection
                    // up.
                    if (offset < cut) {
                        sink.write(body->data() + offset, cut - offset);
                        return true;
                    }
                    return false;
                });
        } else {
            out.set_content(response.body, response.contentType);
        }

        RequestLogEntry entry;
        entry.tsMillis = clock_.nowMillis();
        entry.id = request.id;
        entry.peer = request.peer;
        entry.method = request.method;
        // A handler can set `logPath` to have something other than the requested path in the log.
        entry.path = request.logPath.empty() ? request.path : request.logPath;
        entry.query = request.rawQuery;
        entry.route = request.route;
        entry.caller = request.caller.identityId;
        entry.status = response.status;
        // Covers dispatch and the handler. The body is sent after this returns, so the time a
        // stream takes is not in it.
        entry.ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - started)
                       .count();
        entry.bytes = bytes;
        entry.fault = faultId;
        log_->write(entry);
    };
    // For the methods whose body the library has already read into the request.
    auto handle = [serve](const httplib::Request& in, httplib::Response& out) {
        serve(in, out, in.body);
    };
    // Bodies are read as they came: the library would otherwise parse a form-encoded body
    // (and refuse one over 8 KiB, as an object's body may well be) or a multipart one.
    auto handleBody = [serve](const httplib::Request& in, httplib::Response& out,
                              const httplib::ContentReader& reader) {
        // The library parses multipart bodies in its own way and does not hand them over as plain
        // bytes. The body stays unread, so the connection has to close.
        if (in.is_multipart_form_data()) {
            out.status = 415;
            out.set_header("Connection", "close");
            out.set_content(R"({"message":"multipart form bodies are not taken"})",
                            "application/json");
            return;
        }
        std::string body;
        // A request without a length and not chunked has no body (RFC 9112, 6.3).
        if (!in.has_header("Content-Length") && !in.has_header("Transfer-Encoding")) {
            serve(in, out, std::move(body));
            return;
        }
        // False means that the body broke off or passed the limit. The library has set the answer,
        // and a partial body never reaches `dispatch`.
        if (!reader([&body](const char* data, size_t size) {
                body.append(data, size);
                return true;
            })) {
            return;
        }
        serve(in, out, std::move(body));
    };
    const std::string all = ".*";
    // The library's patterns take every path, and the real routing is done in `dispatch`. The
    // library also sends HEAD requests to the GET handler.
    server.Get(all, handle);
    server.Post(all, handleBody);
    server.Put(all, handleBody);
    server.Delete(all, handle);
    server.Patch(all, handleBody);
    server.Options(all, handle);

    // Port 0 lets the system choose a free port. Both ways give a value of 0 or below on failure,
    // so one check covers them.
    if (options_.port == 0) {
        port_ = server.bind_to_any_port(options_.host);
    } else {
        port_ = server.bind_to_port(options_.host, options_.port) ? options_.port : -1;
    }
    if (port_ <= 0) {
        // The thread has not started yet, so the listener can be dropped without a join.
        listener_.reset();
        throw std::runtime_error("cannot listen on " + options_.host + ":" +
                                 std::to_string(options_.port));
    }
    // The thread refers to the server owned by `listener_`. Connections can wait from the bind on,
    // so clients are not refused before the thread gets going.
    listener_->thread = std::thread([&server] { server.listen_after_bind(); });
    // stop() reaches only a listener that runs: wait until it does.
    while (!server.is_running()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return port_;
}

// Runs the stop handlers, then ends the listening. The destructor calls it again, so a handler
// still registered runs once more and must allow for that.
void CloudServer::stop() {
    {
        // The lock is held while the handlers run: `removeStopHandler` on another thread returns
        // only once they are done. A handler must not add or remove handlers itself.
        std::lock_guard lock(stopMutex_);
        for (const auto& handler : stopHandlers_) handler.second();
    }
    // Comes after the handlers, so that long-running replies can be told to end before the library
    // waits for its workers.
    if (listener_ && listener_->server) listener_->server->stop();
}

void CloudServer::wait() {
    // Returns at once when nothing was started or the thread was already joined, so calling it
    // again is harmless.
    if (listener_ && listener_->thread.joinable()) listener_->thread.join();
}

}  // namespace orvc
