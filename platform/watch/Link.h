#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/watch/WireFrame.h"

namespace wc {

// One connection between the two ends: frames read on a thread of its own and handed to
// `onFrame` there; frames sent from any thread are queued and written in order by a second
// thread, so that a sender never waits for the peer to read. The link closes when the
// peer goes, a frame is broken or cut short (no byte for kStallSeconds inside a frame), or
// close() is called; `onClosed` then runs once, on the link's thread.
class Link : public std::enable_shared_from_this<Link> {
public:
    static constexpr double kStallSeconds = 5.0;

    using FrameHandler = std::function<void(Frame)>;
    using CloseHandler = std::function<void(const std::string& why)>;

    // Takes `fd` (a connected stream socket) over.
    static std::shared_ptr<Link> start(int fd, FrameHandler onFrame, CloseHandler onClosed,
                                       double stallSeconds = kStallSeconds);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Queues the frame; false when the link is closed or the frame cannot be encoded.
    bool send(const Frame& frame);
    void close();
    bool isOpen() const { return open_.load(); }

private:
    Link(int fd, FrameHandler onFrame, CloseHandler onClosed, double stallSeconds);
    void run();
    void write();

    int fd_;
    int wake_[2] = {-1, -1};
    FrameHandler onFrame_;
    CloseHandler onClosed_;
    double stallSeconds_;
    std::atomic<bool> open_{true};
    std::mutex writeMutex_;
    std::condition_variable writable_;
    std::deque<fnd::Data> outgoing_;
    std::thread thread_;
    std::thread writer_;
};

// The socket the application listens on for the watch end of the data folder `dataFolder`:
// "watch.sock" in the data folder's own runtime folder, beside the link socket of the same
// data folder ("$XDG_RUNTIME_DIR/orvane/<folder hash>/", else "/tmp/orvane-<uid>/<folder hash>/").
std::filesystem::path watchSocketPath(const std::filesystem::path& dataFolder);

// Whether the process at the other end of `fd` runs as this process's user.
bool peerIsSameUser(int fd);

// Connects to the Unix socket at `path`; -1 when none listens.
int connectToSocket(const std::filesystem::path& path);

}  // namespace wc
