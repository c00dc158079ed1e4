#include "platform/foundation/testing/LoopbackHTTPServer.h"

#include <httplib.h>

#include <chrono>

namespace fnd::testing {

struct LoopbackHTTPServer::Impl {
    httplib::Server server;
    std::thread thread;
    mutable std::mutex mutex;
    Handler handler;
    std::vector<std::string> requests;
};

LoopbackHTTPServer::LoopbackHTTPServer(Handler handler) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    Impl* impl = impl_.get();
    impl->server.Get(".*", [impl](const httplib::Request& request, httplib::Response& response) {
        const std::string target = request.target;
        Handler current;
        {
            std::lock_guard lock(impl->mutex);
            impl->requests.push_back(target);
            current = impl->handler;
        }
        Reply reply = current ? current(target) : Reply{404, "", "text/plain"};
        response.status = reply.status;
        response.set_content(reply.body, reply.contentType.c_str());
    });
    port_ = impl->server.bind_to_any_port("127.0.0.1");
    impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
    // A stop() before the loop runs would be lost and leave the thread in accept() for good.
    for (int i = 0; i < 5000 && !impl->server.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LoopbackHTTPServer::~LoopbackHTTPServer() {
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

void LoopbackHTTPServer::setHandler(Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

}  // namespace fnd::testing
