#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <thread>
#include <vector>

namespace fnd::testing {

// An HTTP server on 127.0.0.1 at a port the system picks, for tests of code that downloads:
// it answers every GET, PUT, POST, DELETE and HEAD with what the handler returns and keeps the
// requests made. Listens from construction until destruction.
class LoopbackHTTPServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "text/plain; charset=utf-8";
        std::vector<std::pair<std::string, std::string>> headers;
    };
    // Given the request's path with its query ("/v2/exchange-rates?currency=EUR").
    using Handler = std::function<Reply(const std::string& target)>;
    // A request as it arrived.
    struct Request {
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // The first header of that name, compared without regard to case ("" when none).
        std::string header(const std::string& name) const;
    };

    explicit LoopbackHTTPServer(Handler handler);
    ~LoopbackHTTPServer();
    LoopbackHTTPServer(const LoopbackHTTPServer&) = delete;
    LoopbackHTTPServer& operator=(const LoopbackHTTPServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>".
    std::string baseURL() const;
    // Every target asked for so far, in order.
    std::vector<std::string> requests() const;
    size_t requestCount() const;
    // Every request so far, whole, in order.
    std::vector<Request> receivedRequests() const;

    void setHandler(Handler handler);
    // Answers with `handler`, which sees each request whole, in place of the target handler.
    using RequestHandler = std::function<Reply(const Request& request)>;
    void setRequestHandler(RequestHandler handler);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace fnd::testing
