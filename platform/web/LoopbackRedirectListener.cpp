/*
 * Waits on a loopback port for one browser redirect and hands its target to the handler. The
 * constructor opens the socket and starts a thread; run() accepts one connection at a time and
 * serve() reads and answers it. The atomic stopped_ flag ties the threads together: stop() sets
 * it, the loops look at it between short polls, and whoever sets it first decides whether the
 * handler is called.
 */
#include "platform/web/LoopbackRedirectListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace web {

namespace loopback_listener_detail {

constexpr size_t kMaximumHead = 16 * 1024;
// The longest single wait, and so roughly how long a stop can go unnoticed while the thread is
// polling.
constexpr int kPollMilliseconds = 50;
constexpr int kReadMilliseconds = 5000;

// One send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed connection
// into an error return instead of a SIGPIPE that could end the process; the rest of the reply is
// then dropped.
void writeAll(int connection, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(connection, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

std::string reply(int status, const std::string& reason, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" +
           body;
}

}  // namespace loopback_listener_detail

namespace lld = loopback_listener_detail;

// Binding to port 0 lets the system choose, and getsockname reads the choice back into `address`.
// The thread starts last, once socket_ and port_ are set; on failure there is no thread and port_
// stays 0.
LoopbackRedirectListener::LoopbackRedirectListener(std::vector<std::string> paths, Handler handler)
    : paths_(std::move(paths)), handler_(std::move(handler)) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket_, 8) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(socket_);
        socket_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

LoopbackRedirectListener::~LoopbackRedirectListener() {
    stop();
    if (thread_.joinable()) {
        // True when the handler destroys the listener. A thread cannot join itself, so it is
        // detached and left to finish.
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    } else if (socket_ >= 0) {
        ::close(socket_);
    }
}

// Only raises the flag; the thread closes the socket when it next looks.
void LoopbackRedirectListener::stop() { stopped_.store(true); }

void LoopbackRedirectListener::run() {
    // The thread owns the socket: closed as soon as the listener stops, so that a late
    // redirect is refused at once rather than left waiting in the backlog.
    const int listening = socket_;
    while (!stopped_.load()) {
        pollfd waiting{listening, POLLIN, 0};
        // Zero is a timeout and a negative value an error such as an interrupting signal; both go
        // back to look at the flag.
        if (::poll(&waiting, 1, lld::kPollMilliseconds) <= 0) continue;
        const int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        const bool done = serve(connection);
        ::close(connection);
        // Leaves without reading stopped_ again, because the handler may have destroyed the
        // listener by now.
        if (done) break;
    }
    ::close(listening);
}

// Returns true once an accepted path has been answered, which ends the listener; false leaves it
// waiting for the next connection.
bool LoopbackRedirectListener::serve(int connection) {
    std::string head;
    // One deadline for the whole head, not for each read, so a slow sender holds up other
    // connections for about 5 seconds at most.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(lld::kReadMilliseconds);
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < lld::kMaximumHead) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || stopped_.load()) return false;
        pollfd waiting{connection, POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(std::min<long long>(left.count(), lld::kPollMilliseconds))) <= 0) {
            continue;
        }
        char buffer[2048];
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        head.append(buffer, static_cast<size_t>(n));
    }
    const size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const size_t first = line.find(' ');
    // For "GET /done?code=1 HTTP/1.1" the spaces are at 3 and 16, so the target is the 12
    // characters from 4, "/done?code=1", and the path "/done".
    const size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
    if (second == std::string::npos || line.compare(0, first, "GET") != 0) {
        lld::writeAll(connection, lld::reply(400, "Bad Request", ""));
        return false;
    }
    const std::string target = line.substr(first + 1, second - first - 1);
    const std::string path = target.substr(0, target.find_first_of("?#"));
    bool accepted = false;
    // The path is compared exactly as sent, without percent-decoding.
    for (const auto& known : paths_) accepted = accepted || path == known;
    if (!accepted) {
        lld::writeAll(connection, lld::reply(404, "Not Found", ""));
        return false;
    }
    // Sent before the handler runs, so the browser's answer does not wait for whatever the handler
    // does.
    lld::writeAll(connection,
                  lld::reply(200, "OK",
                             std::string("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                                         "<title>Orvane</title></head><body><p>") +
                                 kClosePageText + ".</p></body></html>\n"));
    // The exchange lets one side win: if stop() came first, the page is still sent but the handler
    // is not called.
    if (!stopped_.exchange(true) && handler_) handler_(target);
    return true;
}

}  // namespace web
