/*
 * Plays the watch's side of a framed socket link. Outgoing calls wrap their arguments in a Frame
 * and hand it to the Link while holding mutex_; a message or transfer first takes an id from
 * nextId_ and parks its completion in pending_ under it. Incoming frames enter through received(),
 * which either runs a handler and answers with the sender's id, or finds the parked completion and
 * runs it. When the link ends, closed() fails whatever is still parked. Handlers and completions
 * run with mutex_ released, so they may call back into the endpoint.
 */
#include "platform/watch/WatchEndpoint.h"

#include <sys/socket.h>
#include <unistd.h>

#include "platform/watch/Link.h"
#include "platform/watch/Session.h"
#include "platform/watch/WireFrame.h"

namespace wc {
namespace endpoint_detail {

// A value of another type, or a missing key, gives an empty dictionary, so handlers need not deal
// with malformed payloads.
fnd::Value::Dictionary dictionaryIn(const fnd::Value& value) {
    const auto* dictionary = value.dictionary();
    return dictionary ? *dictionary : fnd::Value::Dictionary{};
}

}  // namespace endpoint_detail

std::unique_ptr<WatchEndpoint> WatchEndpoint::connect(const std::filesystem::path& dataFolder,
                                                      Handlers handlers, std::string* error) {
    const int fd = connectToSocket(watchSocketPath(dataFolder));
    if (fd < 0) {
        if (error) *error = "no application listens for this data folder";
        return nullptr;
    }
    // The descriptor has not been handed to a Link yet, so a refused peer's socket must be closed
    // here or it would leak.
    if (!peerIsSameUser(fd)) {
        ::close(fd);
        if (error) *error = "the listening process is another user's";
        return nullptr;
    }
    return adopt(fd, std::move(handlers));
}

std::unique_ptr<WatchEndpoint> WatchEndpoint::adopt(int fd, Handlers handlers) {
    // The constructor is private, which rules out std::make_unique. The handlers are stored before
    // start(), because frames can arrive as soon as the link runs.
    auto endpoint = std::unique_ptr<WatchEndpoint>(new WatchEndpoint(std::move(handlers)));
    endpoint->start(fd);
    return endpoint;
}

WatchEndpoint::WatchEndpoint(Handlers handlers) : handlers_(std::move(handlers)) {}

WatchEndpoint::~WatchEndpoint() {
    close();
    std::shared_ptr<Link> link;
    {
        std::lock_guard lock(mutex_);
        // Moved out under the lock but released after it: received() and closed() take mutex_ too,
        // so tearing the link down while holding it could deadlock.
        link = std::move(link_);
    }
    link.reset();
}

void WatchEndpoint::start(int fd) {
    // Held across Link::start, so a callback that fires at once waits at its own lock until link_
    // is assigned and can then answer through it.
    std::lock_guard lock(mutex_);
    rawFd_ = fd;
    link_ = Link::start(
        fd, [this](Frame frame) { received(std::move(frame)); },
        [this](const std::string& why) { closed(why); });
}

bool WatchEndpoint::isConnected() const {
    std::lock_guard lock(mutex_);
    return link_ && link_->isOpen();
}

WatchEndpoint::State WatchEndpoint::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void WatchEndpoint::setState(const State& state) {
    std::lock_guard lock(mutex_);
    state_ = state;
    if (!link_) return;
    // State and context frames carry id 0 because nothing waits for an answer; nextId_ starts at
    // 1, so 0 never matches a parked completion.
    link_->send(Frame{"state", 0,
                      fnd::Value(fnd::Value::Dictionary{{"paired", state.paired},
                                                        {"installed", state.installed},
                                                        {"reachable", state.reachable},
                                                        {"holding", state.holding},
                                                        {"pairingId", state.pairingId}})});
}

void WatchEndpoint::updateApplicationContext(const fnd::Value::Dictionary& context) {
    std::lock_guard lock(mutex_);
    if (link_) link_->send(Frame{"context", 0, fnd::Value(context)});
}

void WatchEndpoint::sendMessage(const fnd::Value::Dictionary& message, bool wantsReply,
                                Completion completion) {
    std::unique_lock lock(mutex_);
    const int64_t id = nextId_++;
    if (!link_ || !link_->isOpen()) {
        // std::mutex is not recursive: a completion that sends again from inside this call would
        // lock up if the mutex were still held.
        lock.unlock();
        if (completion) completion(fnd::Error(kErrorDomain, kErrorNotReachable));
        return;
    }
    // Parked before the frame goes out, so even an immediate reply finds its completion.
    pending_[id] = std::move(completion);
    link_->send(Frame{"message", id,
                      fnd::Value(fnd::Value::Dictionary{{"message", message}, {"wantsReply", wantsReply}})});
}

void WatchEndpoint::transferUserInfo(const fnd::Value::Dictionary& userInfo, Completion completion) {
    std::lock_guard lock(mutex_);
    const int64_t id = nextId_++;
    pending_[id] = std::move(completion);
    if (link_) {
        link_->send(Frame{"userInfo", id,
                          fnd::Value(fnd::Value::Dictionary{{"userInfo", userInfo}, {"complication", false}})});
    }
}

void WatchEndpoint::transferFile(const fnd::Data& contents, const fnd::Value::Dictionary& metadata,
                                 Completion completion) {
    std::lock_guard lock(mutex_);
    const int64_t id = nextId_++;
    pending_[id] = std::move(completion);
    if (link_) {
        link_->send(Frame{"file", id,
                          fnd::Value(fnd::Value::Dictionary{{"metadata", metadata}, {"contents", contents}})});
    }
}

void WatchEndpoint::sendRaw(const fnd::Data& bytes) {
    std::lock_guard lock(mutex_);
    if (rawFd_ >= 0 && link_ && link_->isOpen()) {
        // The bytes go out without a length header. MSG_NOSIGNAL turns a write to a closed peer
        // into an error return instead of a SIGPIPE that would end the process.
        [[maybe_unused]] const auto sent = ::send(rawFd_, bytes.bytes(), bytes.length(), MSG_NOSIGNAL);
    }
}

void WatchEndpoint::close() {
    std::shared_ptr<Link> link;
    {
        std::lock_guard lock(mutex_);
        // The local copy keeps the Link alive during close(), which runs unlocked because closed()
        // needs the mutex. link_ stays set, so isConnected() goes on asking the Link itself.
        link = link_;
    }
    if (link) link->close();
}

void WatchEndpoint::received(Frame frame) {
    const auto& payload = frame.payload;
    if (frame.kind == "context") {
        if (handlers_.context) handlers_.context(endpoint_detail::dictionaryIn(payload));
    } else if (frame.kind == "message") {
        const bool wantsReply = payload["wantsReply"].boolValue();
        // Starts as an empty dictionary, so a message without a handler counts as taken. Only a
        // handler returning nullopt leads to "messageError"; a sender that wanted no reply still
        // gets an empty one, which settles its completion.
        std::optional<fnd::Value::Dictionary> reply = fnd::Value::Dictionary{};
        if (handlers_.message) reply = handlers_.message(endpoint_detail::dictionaryIn(payload["message"]), wantsReply);
        std::lock_guard lock(mutex_);
        if (!link_) return;
        if (!reply) {
            link_->send(Frame{"messageError", frame.id,
                              fnd::Value(fnd::Value::Dictionary{{"description", "the watch could not take the message"}})});
        } else {
            link_->send(Frame{"reply", frame.id, fnd::Value(wantsReply ? *reply : fnd::Value::Dictionary{})});
        }
    } else if (frame.kind == "userInfo") {
        if (handlers_.userInfo) {
            handlers_.userInfo(endpoint_detail::dictionaryIn(payload["userInfo"]), payload["complication"].boolValue());
        }
        // The acknowledgement follows the handler, so the sender's completion runs only after the
        // handler has returned. It is sent even when no handler is set.
        std::lock_guard lock(mutex_);
        if (link_) link_->send(Frame{"ack", frame.id, fnd::Value(fnd::Value::Dictionary{})});
    } else if (frame.kind == "file") {
        const auto* contents = payload["contents"].data();
        if (handlers_.file) handlers_.file(contents ? *contents : fnd::Data(), endpoint_detail::dictionaryIn(payload["metadata"]));
        std::lock_guard lock(mutex_);
        if (link_) link_->send(Frame{"ack", frame.id, fnd::Value(fnd::Value::Dictionary{})});
    } else if (frame.kind == "reply" || frame.kind == "ack" || frame.kind == "messageError") {
        Completion completion;
        {
            std::lock_guard lock(mutex_);
            const auto found = pending_.find(frame.id);
            if (found == pending_.end()) return;
            completion = std::move(found->second);
            // Erased before it runs, so a second answer with the same id finds nothing and is
            // dropped.
            pending_.erase(found);
        }
        if (!completion) return;
        if (frame.kind == "messageError" || payload["failed"].boolValue()) {
            completion(fnd::Error(kErrorDomain, kErrorMessageReplyFailed));
        } else {
            completion(endpoint_detail::dictionaryIn(payload));
        }
    }
}

void WatchEndpoint::closed(const std::string& why) {
    std::map<int64_t, Completion> pending;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties pending_ under the lock, so each completion is either taken here or by
        // received(), not both. They then run unlocked in ascending id order, before the closed
        // handler.
        pending.swap(pending_);
    }
    for (auto& [id, completion] : pending) {
        if (completion) completion(fnd::Error(kErrorDomain, kErrorNotReachable));
    }
    if (handlers_.closed) handlers_.closed(why);
}

}  // namespace wc
