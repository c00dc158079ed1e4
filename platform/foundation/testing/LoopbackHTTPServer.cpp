/*
 * Serves HTTP on a loopback port from a background thread, records every GET, PUT, POST and DELETE
 * it receives and answers through handlers the test can replace while it runs. One shared lambda
 * handles all four methods on the library's worker threads. The mutex in Impl guards the handlers
 * and both request lists, which the test's thread reads as copies.
 */
#include "platform/foundation/testing/LoopbackHTTPServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace fnd::testing {

struct LoopbackHTTPServer::Impl {
    httplib::Server server;
    std::thread thread;
    mutable std::mutex mutex;
    Handler handler;
    RequestHandler requestHandler;
    std::vector<std::string> requests;
    std::vector<Request> received;
};

LoopbackHTTPServer::LoopbackHTTPServer(Handler handler) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    // The lambdas hold a plain pointer to the heap-allocated Impl. It stays valid because the
    // destructor joins the server thread before impl_ is released.
    Impl* impl = impl_.get();
    const auto answer = [impl](const httplib::Request& request, httplib::Response& response) {
        const std::string target = request.target;
        Handler current;
        RequestHandler currentWhole;
        Request whole{request.method, target, {}, request.body};
        for (const auto& [name, value] : request.headers) {
            whole.headers.emplace_back(name, value);
        }
        {
            // Handlers are copied under the lock but called after it is released, so a handler may
            // block or call requests() or setHandler() without a deadlock. Recording comes first,
            // so a client that has its reply finds its request already counted.
            std::lock_guard lock(impl->mutex);
            impl->requests.push_back(target);
            impl->received.push_back(whole);
            current = impl->handler;
            currentWhole = impl->requestHandler;
        }
        // The whole-request handler wins over the one that gets only the target; with neither set
        // the answer is an empty 404.
        Reply reply = currentWhole ? currentWhole(whole)
                      : current    ? current(target)
                                   : Reply{404, "", "text/plain"};
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers) response.set_header(name, value);
        response.set_content(reply.body, reply.contentType.c_str());
    };
    impl->server.Get(".*", answer);
    impl->server.Put(".*", answer);
    impl->server.Post(".*", answer);
    impl->server.Delete(".*", answer);
    // Binding is separate from listening so that port_ is known before the thread starts.
    port_ = impl->server.bind_to_any_port("127.0.0.1");
    impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
    // A stop() before the loop runs would be lost and leave the thread in accept() for good.
    for (int i = 0; i < 5000 && !impl->server.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LoopbackHTTPServer::~LoopbackHTTPServer() {
    // stop() makes listen_after_bind() return, without which the join would never finish.
    impl_->server.stop();
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
}

std::string LoopbackHTTPServer::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> LoopbackHTTPServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

size_t LoopbackHTTPServer::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests.size();
}

std::vector<LoopbackHTTPServer::Request> LoopbackHTTPServer::receivedRequests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

// Header names compare without regard to case, and the first match wins. The sizes are compared
// first because std::equal() reads as many characters of `name` as `field` has.
std::string LoopbackHTTPServer::Request::header(const std::string& name) const {
    for (const auto& [field, value] : headers) {
        if (field.size() == name.size() &&
            std::equal(field.begin(), field.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return value;
        }
    }
    return {};
}

// Applies to requests that have not yet copied their handler; those already being answered finish
// with the old one.
void LoopbackHTTPServer::setHandler(Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

void LoopbackHTTPServer::setRequestHandler(RequestHandler handler) {
    std::lock_guard lock(impl_->mutex);
    // An empty function here hands later requests back to the plain handler.
    impl_->requestHandler = std::move(handler);
}

}  // namespace fnd::testing
