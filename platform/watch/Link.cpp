#include "platform/watch/Link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/LocalSocket.h"

namespace wc {

std::shared_ptr<Link> Link::start(int fd, FrameHandler onFrame, CloseHandler onClosed,
                                  double stallSeconds) {
    auto link = std::shared_ptr<Link>(new Link(fd, std::move(onFrame), std::move(onClosed), stallSeconds));
    link->thread_ = std::thread([raw = link.get()] { raw->run(); });
    link->writer_ = std::thread([raw = link.get()] { raw->write(); });
    return link;
}

Link::Link(int fd, FrameHandler onFrame, CloseHandler onClosed, double stallSeconds)
    : fd_(fd), onFrame_(std::move(onFrame)), onClosed_(std::move(onClosed)), stallSeconds_(stallSeconds) {
    if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
}

Link::~Link() {
    close();
    for (auto* thread : {&thread_, &writer_}) {
        if (!thread->joinable()) continue;
        if (thread->get_id() == std::this_thread::get_id()) {
            thread->detach();
        } else {
            thread->join();
        }
    }
    ::close(fd_);
    for (int fd : wake_) {
        if (fd >= 0) ::close(fd);
    }
}

bool Link::send(const Frame& frame) {
    if (!open_.load()) return false;
    auto bytes = encodeFrame(frame);
    if (!bytes) return false;
    {
        std::lock_guard lock(writeMutex_);
        if (!open_.load()) return false;
        outgoing_.push_back(std::move(*bytes));
    }
    writable_.notify_one();
    return true;
}

void Link::write() {
    for (;;) {
        fnd::Data next;
        {
            std::unique_lock lock(writeMutex_);
            writable_.wait(lock, [this] { return !outgoing_.empty() || !open_.load(); });
            if (!open_.load()) return;
            next = std::move(outgoing_.front());
            outgoing_.pop_front();
        }
        if (!fnd::sendAllBytes(fd_, next.bytes(), next.length())) {
            close();
            return;
        }
    }
}

void Link::close() {
    bool wasOpen;
    {
        std::lock_guard lock(writeMutex_);
        wasOpen = open_.exchange(false);
    }
    writable_.notify_all();
    if (wasOpen) {
        ::shutdown(fd_, SHUT_RDWR);
        if (wake_[1] >= 0) {
            const char byte = 0;
            [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
        }
    }
}

void Link::run() {
    FrameReader reader;
    std::string why = "closed";
    uint8_t buffer[64 * 1024];
    const int stallMilliseconds = static_cast<int>(stallSeconds_ * 1000);
    for (;;) {
        pollfd ready[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // Between frames the link waits as long as it takes; inside one, only so long.
        const int timeout = reader.pendingBytes() > 0 ? stallMilliseconds : -1;
        const int polled = ::poll(ready, wake_[0] >= 0 ? 2 : 1, timeout);
        if (polled < 0 && errno == EINTR) continue;
        if (polled == 0) {
            why = "a frame was cut short";
            break;
        }
        if (polled < 0 || (ready[1].revents & POLLIN) != 0) break;
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = reader.pendingBytes() > 0 ? "a frame was cut short" : "the peer went";
            break;
        }
        if (!reader.append(buffer, static_cast<size_t>(n))) {
            why = reader.failure();
            break;
        }
        while (auto frame = reader.next()) {
            if (!open_.load()) break;
            onFrame_(std::move(*frame));
        }
        if (!open_.load()) break;
    }
    {
        std::lock_guard lock(writeMutex_);
        open_.store(false);
    }
    writable_.notify_all();
    ::shutdown(fd_, SHUT_RDWR);
    // The handler may let go of the last owner of this link: nothing of it is touched after.
    auto closed = std::move(onClosed_);
    onFrame_ = nullptr;
    if (closed) closed(why);
}

std::filesystem::path watchSocketPath(const std::filesystem::path& dataFolder) {
    return fnd::runtimeSocketFolder() / fnd::dataFolderSocketName(dataFolder) / "watch.sock";
}

bool peerIsSameUser(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

int connectToSocket(const std::filesystem::path& path) {
    return fnd::connectToUnixSocket(path);
}

}  // namespace wc
