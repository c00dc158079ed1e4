#include "platform/watch/Session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalSocket.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/watch/Link.h"
#include "platform/watch/WireFrame.h"

namespace wc {
namespace session_detail {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

fnd::Error sessionError(int64_t code, const std::string& text) {
    return fnd::Error(kErrorDomain, code, {{"NSLocalizedDescription", text}});
}

// A pairing id names a folder: only a plain name of letters, digits and hyphens is taken.
bool isPlainPairingId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

fnd::Value::Dictionary dictionaryOf(const fnd::Value& value) {
    const auto* dictionary = value.dictionary();
    return dictionary ? *dictionary : fnd::Value::Dictionary{};
}

std::optional<fnd::Data> readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return fnd::Data(bytes.data(), bytes.size());
}

}  // namespace session_detail

namespace sd = session_detail;

bool UserInfoTransfer::isTransferring() const {
    auto session = session_.lock();
    return session && session->isTransferring(id_);
}

void UserInfoTransfer::cancel() {
    if (auto session = session_.lock()) session->cancelTransfer(id_);
}

bool FileTransfer::isTransferring() const {
    auto session = session_.lock();
    return session && session->isTransferring(id_);
}

void FileTransfer::cancel() {
    if (auto session = session_.lock()) session->cancelTransfer(id_);
}

bool Session::isSupported() {
    return !fnd::Sandbox::root().empty();
}

std::shared_ptr<Session> Session::defaultSession() {
    static const std::shared_ptr<Session> session = make(fnd::Sandbox::root());
    return session;
}

std::shared_ptr<Session> Session::make(std::filesystem::path dataFolder) {
    return std::shared_ptr<Session>(new Session(std::move(dataFolder)));
}

Session::Session(std::filesystem::path dataFolder)
    : dataFolder_(std::move(dataFolder)),
      delegateQueue_(fnd::DispatchQueue::makeSerial("wc.session.delegate")),
      handlerQueue_(fnd::DispatchQueue::makeSerial("wc.session.handlers")) {}

Session::~Session() {
    invalidate();
}

void Session::setDelegate(std::weak_ptr<SessionDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

fnd::DispatchQueue& Session::delegateQueue() const {
    return *delegateQueue_;
}

std::filesystem::path Session::socketPath() const {
    return watchSocketPath(dataFolder_);
}

void Session::toDelegate(std::function<void(SessionDelegate&, Session&)> call) {
    std::weak_ptr<Session> weakSelf = weak_from_this();
    delegateQueue_->async([weakSelf, call = std::move(call)] {
        auto self = weakSelf.lock();
        if (!self) return;
        std::shared_ptr<SessionDelegate> delegate;
        {
            std::lock_guard lock(self->mutex_);
            delegate = self->delegate_.lock();
        }
        if (delegate) call(*delegate, *self);
    });
}

void Session::activate() {
    std::optional<fnd::Error> failure;
    {
        std::lock_guard lock(mutex_);
        if (state_ == ActivationState::activated) return;
        const auto path = socketPath();
        std::string error;
        if (!fnd::ensurePrivateFolder(path.parent_path().parent_path(), &error) ||
            !fnd::ensurePrivateFolder(path.parent_path(), &error)) {
            failure = sd::sessionError(kErrorSessionNotActivated, error);
        } else {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string text = path.string();
            // A socket left by a process that ended is taken over; one that answers is another's.
            if (const int other = connectToSocket(path); other >= 0) {
                ::close(other);
                failure = sd::sessionError(kErrorSessionNotActivated, "another process listens for this data folder");
            } else if (text.size() >= sizeof address.sun_path) {
                failure = sd::sessionError(kErrorSessionNotActivated, "the socket path is too long");
            } else {
                std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
                struct stat existing {};
                if (::lstat(path.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode)) {
                    ::unlink(path.c_str());
                }
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const mode_t previous = ::umask(0177);
                const int bound = fd < 0 ? -1 : ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
                ::umask(previous);
                if (bound != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 4) != 0) {
                    failure = sd::sessionError(kErrorSessionNotActivated,
                                               "the watch socket cannot be opened: " + std::string(std::strerror(errno)));
                    if (fd >= 0) ::close(fd);
                } else {
                    listener_ = fd;
                    if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
                    state_ = ActivationState::activated;
                    thread_ = std::thread([this] { serve(); });
                }
            }
        }
    }
    const auto state = activationState();
    toDelegate([state, failure](SessionDelegate& delegate, Session& session) {
        delegate.activationDidComplete(session, state, failure);
    });
}

void Session::invalidate() {
    std::shared_ptr<Link> link;
    {
        std::lock_guard lock(mutex_);
        if (wake_[1] >= 0) {
            const char byte = 0;
            [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
        }
        link = std::move(link_);
        connected_ = false;
    }
    if (thread_.joinable()) thread_.join();
    if (link) link->close();
    link.reset();
    std::lock_guard lock(mutex_);
    if (listener_ >= 0) {
        ::close(listener_);
        listener_ = -1;
        struct stat status {};
        const auto path = socketPath();
        if (::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) ::unlink(path.c_str());
    }
    for (int& fd : wake_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    state_ = ActivationState::notActivated;
}

ActivationState Session::activationState() const {
    std::lock_guard lock(mutex_);
    return state_;
}

bool Session::isPaired() const {
    std::lock_guard lock(mutex_);
    return watch_.paired;
}

bool Session::isWatchAppInstalled() const {
    std::lock_guard lock(mutex_);
    return watch_.paired && watch_.installed;
}

bool Session::isReachable() const {
    std::lock_guard lock(mutex_);
    return connected_ && watch_.paired && watch_.installed && watch_.reachable;
}

std::optional<std::filesystem::path> Session::directoryFor(const WatchState& state) const {
    if (!state.paired || !state.installed || !sd::isPlainPairingId(state.pairingId)) return std::nullopt;
    return dataFolder_ / "Library" / "WatchConnectivity" / state.pairingId;
}

std::optional<std::filesystem::path> Session::watchDirectoryURL() const {
    std::lock_guard lock(mutex_);
    return directoryFor(watch_);
}

fnd::Value::Dictionary Session::applicationContext() const {
    std::lock_guard lock(mutex_);
    return context_;
}

fnd::Value::Dictionary Session::receivedApplicationContext() const {
    std::lock_guard lock(mutex_);
    return receivedContext_;
}

fnd::Status Session::updateApplicationContext(const fnd::Value::Dictionary& context) {
    std::lock_guard lock(mutex_);
    if (state_ != ActivationState::activated) {
        return sd::sessionError(kErrorSessionNotActivated, "the session is not activated");
    }
    if (!watch_.paired) return sd::sessionError(kErrorDeviceNotPaired, "no watch is paired");
    if (!watch_.installed) {
        return sd::sessionError(kErrorWatchAppNotInstalled, "the watch application is not installed");
    }
    context_ = context;
    contextSent_ = false;
    flushLocked();
    return fnd::Status::success();
}

void Session::sendMessage(const fnd::Value::Dictionary& message, ReplyHandler replyHandler,
                          ErrorHandler errorHandler) {
    std::unique_lock lock(mutex_);
    const bool reachable = connected_ && link_ && watch_.paired && watch_.installed && watch_.reachable;
    if (!reachable) {
        lock.unlock();
        if (errorHandler) {
            handlerQueue_->async([errorHandler] {
                errorHandler(sd::sessionError(kErrorNotReachable, "the watch is not reachable"));
            });
        }
        return;
    }
    const int64_t id = nextId_++;
    const bool wantsReply = static_cast<bool>(replyHandler);
    pending_[id] = PendingMessage{std::move(replyHandler), std::move(errorHandler),
                                  sd::steadySeconds() + kReplyTimeoutSeconds};
    link_->send(Frame{"message", id,
                      fnd::Value(fnd::Value::Dictionary{{"message", message}, {"wantsReply", wantsReply}})});
}

std::shared_ptr<UserInfoTransfer> Session::queueUserInfo(const fnd::Value::Dictionary& userInfo, bool complication) {
    std::lock_guard lock(mutex_);
    auto transfer = std::make_shared<UserInfoTransfer>();
    transfer->id_ = nextId_++;
    transfer->userInfo_ = userInfo;
    transfer->complication_ = complication;
    transfer->session_ = weak_from_this();
    userInfos_.push_back(transfer);
    flushLocked();
    return transfer;
}

std::shared_ptr<UserInfoTransfer> Session::transferUserInfo(const fnd::Value::Dictionary& userInfo) {
    return queueUserInfo(userInfo, false);
}

std::shared_ptr<UserInfoTransfer> Session::transferCurrentComplicationUserInfo(
    const fnd::Value::Dictionary& userInfo) {
    return queueUserInfo(userInfo, true);
}

std::vector<std::shared_ptr<UserInfoTransfer>> Session::outstandingUserInfoTransfers() const {
    std::lock_guard lock(mutex_);
    return userInfos_;
}

std::shared_ptr<FileTransfer> Session::transferFile(const std::filesystem::path& url,
                                                    const fnd::Value::Dictionary& metadata) {
    std::lock_guard lock(mutex_);
    auto transfer = std::make_shared<FileTransfer>();
    transfer->id_ = nextId_++;
    transfer->file_ = SessionFile{url, metadata};
    transfer->session_ = weak_from_this();
    files_.push_back(transfer);
    flushLocked();
    return transfer;
}

std::vector<std::shared_ptr<FileTransfer>> Session::outstandingFileTransfers() const {
    std::lock_guard lock(mutex_);
    return files_;
}

bool Session::isTransferring(int64_t id) const {
    std::lock_guard lock(mutex_);
    const auto user = std::find_if(userInfos_.begin(), userInfos_.end(), [id](const auto& t) { return t->id_ == id; });
    const auto file = std::find_if(files_.begin(), files_.end(), [id](const auto& t) { return t->id_ == id; });
    return user != userInfos_.end() || file != files_.end();
}

void Session::cancelTransfer(int64_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(userInfos_, [id](const auto& t) { return t->id_ == id; });
    std::erase_if(files_, [id](const auto& t) { return t->id_ == id; });
    sent_.erase(id);
    // One already on its way is withdrawn too: its acknowledgement then finds nothing.
    if (link_) link_->send(Frame{"cancel", id, fnd::Value(fnd::Value::Dictionary{})});
}

void Session::flushLocked() {
    if (!link_ || !connected_ || !watch_.paired || !watch_.installed) return;
    if (!contextSent_) {
        contextSent_ = link_->send(Frame{"context", 0, fnd::Value(context_)});
    }
    if (watch_.holding) return;
    for (const auto& transfer : userInfos_) {
        if (sent_.count(transfer->id_)) continue;
        if (link_->send(Frame{"userInfo", transfer->id_,
                              fnd::Value(fnd::Value::Dictionary{{"userInfo", transfer->userInfo_},
                                                                {"complication", transfer->complication_}})})) {
            sent_[transfer->id_] = true;
        }
    }
    std::vector<int64_t> unreadable;
    for (const auto& transfer : files_) {
        if (sent_.count(transfer->id_)) continue;
        auto bytes = sd::readWholeFile(transfer->file_.fileURL);
        if (!bytes) {
            unreadable.push_back(transfer->id_);
            continue;
        }
        if (link_->send(Frame{"file", transfer->id_,
                              fnd::Value(fnd::Value::Dictionary{{"metadata", transfer->file_.metadata},
                                                                {"contents", std::move(*bytes)}})})) {
            sent_[transfer->id_] = true;
        }
    }
    for (int64_t id : unreadable) {
        finishFile(id, sd::sessionError(kErrorFileAccessDenied, "the file cannot be read"));
    }
}

void Session::finishUserInfo(int64_t id, const std::optional<fnd::Error>& error) {
    const auto found = std::find_if(userInfos_.begin(), userInfos_.end(), [id](const auto& t) { return t->id_ == id; });
    if (found == userInfos_.end()) return;
    auto transfer = *found;
    userInfos_.erase(found);
    sent_.erase(id);
    toDelegate([transfer, error](SessionDelegate& delegate, Session& session) {
        delegate.didFinishUserInfoTransfer(session, transfer, error);
    });
}

void Session::finishFile(int64_t id, const std::optional<fnd::Error>& error) {
    const auto found = std::find_if(files_.begin(), files_.end(), [id](const auto& t) { return t->id_ == id; });
    if (found == files_.end()) return;
    auto transfer = *found;
    files_.erase(found);
    sent_.erase(id);
    toDelegate([transfer, error](SessionDelegate& delegate, Session& session) {
        delegate.didFinishFileTransfer(session, transfer, error);
    });
}

void Session::serve() {
    for (;;) {
        pollfd ready[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int polled = ::poll(ready, 2, 250);
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0 || (ready[1].revents & POLLIN) != 0) return;
        expireReplies();
        if ((ready[0].revents & POLLIN) == 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) accepted(fd);
    }
}

void Session::accepted(int fd) {
    if (!peerIsSameUser(fd)) {
        ::close(fd);
        return;
    }
    // A link that closed but whose thread has not finished yet: let go of it outside the lock,
    // where its thread can still take the lock to find it is no longer the session's.
    std::shared_ptr<Link> previous;
    {
        std::lock_guard lock(mutex_);
        // One watch end at a time.
        if (link_ && link_->isOpen()) {
            ::close(fd);
            return;
        }
        previous = std::move(link_);
        std::weak_ptr<Session> weakSelf = weak_from_this();
        auto holder = std::make_shared<std::weak_ptr<Link>>();
        link_ = Link::start(
            fd,
            [weakSelf, holder](Frame frame) {
                if (auto self = weakSelf.lock()) self->received(*holder, std::move(frame));
            },
            [weakSelf, holder](const std::string&) {
                if (auto self = weakSelf.lock()) self->closed(*holder);
            });
        *holder = link_;
        connected_ = true;
        // The watch end says first what it is; until then nothing waits on it.
        contextSent_ = context_.empty();
    }
    previous.reset();
}

void Session::received(const std::weak_ptr<Link>& holder, Frame frame) {
    // The holder is filled under the lock that accepted the link: read it under that lock.
    std::unique_lock lock(mutex_);
    auto link = holder.lock();
    if (!link || link != link_) return;
    const auto& payload = frame.payload;
    if (frame.kind == "state") {
        WatchState state;
        state.paired = payload["paired"].boolValue();
        state.installed = payload["installed"].boolValue();
        state.reachable = payload["reachable"].boolValue();
        state.holding = payload["holding"].boolValue();
        state.pairingId = payload["pairingId"].stringOr("");
        applyState(state, true);
    } else if (frame.kind == "context") {
        receivedContext_ = sd::dictionaryOf(payload);
        toDelegate([context = receivedContext_](SessionDelegate& delegate, Session& session) {
            delegate.didReceiveApplicationContext(session, context);
        });
    } else if (frame.kind == "message") {
        const auto message = sd::dictionaryOf(payload["message"]);
        const int64_t id = frame.id;
        std::weak_ptr<Link> weakLink = link;
        if (payload["wantsReply"].boolValue()) {
            auto replied = std::make_shared<std::atomic<bool>>(false);
            toDelegate([message, id, weakLink, replied](SessionDelegate& delegate, Session& session) {
                delegate.didReceiveMessageWithReply(session, message,
                                                    [id, weakLink, replied](const fnd::Value::Dictionary& reply) {
                                                        if (replied->exchange(true)) return;
                                                        if (auto open = weakLink.lock()) {
                                                            open->send(Frame{"reply", id, fnd::Value(reply)});
                                                        }
                                                    });
            });
        } else {
            toDelegate([message, id, weakLink](SessionDelegate& delegate, Session& session) {
                delegate.didReceiveMessage(session, message);
                if (auto open = weakLink.lock()) open->send(Frame{"reply", id, fnd::Value(fnd::Value::Dictionary{})});
            });
        }
    } else if (frame.kind == "reply" || frame.kind == "messageError") {
        const auto found = pending_.find(frame.id);
        if (found == pending_.end()) return;
        auto pending = std::move(found->second);
        pending_.erase(found);
        lock.unlock();
        if (frame.kind == "reply") {
            if (pending.reply) {
                handlerQueue_->async([reply = pending.reply, answer = sd::dictionaryOf(payload)] { reply(answer); });
            }
        } else if (pending.error) {
            handlerQueue_->async([error = pending.error, text = payload["description"].stringOr("the message failed")] {
                error(sd::sessionError(kErrorMessageReplyFailed, text));
            });
        }
    } else if (frame.kind == "userInfo") {
        const auto userInfo = sd::dictionaryOf(payload["userInfo"]);
        std::weak_ptr<Link> weakLink = link;
        const int64_t id = frame.id;
        toDelegate([userInfo, id, weakLink](SessionDelegate& delegate, Session& session) {
            delegate.didReceiveUserInfo(session, userInfo);
            if (auto open = weakLink.lock()) open->send(Frame{"ack", id, fnd::Value(fnd::Value::Dictionary{})});
        });
    } else if (frame.kind == "file") {
        const auto* contents = payload["contents"].data();
        const auto inbox = dataFolder_ / "Library" / "WatchConnectivity" / "Inbox";
        std::error_code ignored;
        std::filesystem::create_directories(inbox, ignored);
        const auto path = inbox / fnd::makeUUIDString();
        bool written = false;
        if (contents) {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(contents->bytes()), static_cast<std::streamsize>(contents->length()));
            written = static_cast<bool>(out);
        }
        std::weak_ptr<Link> weakLink = link;
        const int64_t id = frame.id;
        if (!written) {
            std::filesystem::remove(path, ignored);
            link->send(Frame{"ack", id, fnd::Value(fnd::Value::Dictionary{{"failed", true}})});
            return;
        }
        SessionFile file{path, sd::dictionaryOf(payload["metadata"])};
        toDelegate([file, id, weakLink](SessionDelegate& delegate, Session& session) {
            delegate.didReceiveFile(session, file);
            std::error_code removeError;
            std::filesystem::remove(file.fileURL, removeError);
            if (auto open = weakLink.lock()) open->send(Frame{"ack", id, fnd::Value(fnd::Value::Dictionary{})});
        });
    } else if (frame.kind == "ack") {
        const bool failed = payload["failed"].boolValue();
        std::optional<fnd::Error> error;
        if (failed) error = sd::sessionError(kErrorFileAccessDenied, "the watch could not take the transfer");
        finishUserInfo(frame.id, error);
        finishFile(frame.id, error);
    }
}

void Session::applyState(const WatchState& state, bool connected) {
    const WatchState old = watch_;
    const bool wasReachable = connected_ && old.paired && old.installed && old.reachable;
    const auto oldDirectory = directoryFor(old);
    watch_ = state;
    connected_ = connected;
    const auto newDirectory = directoryFor(watch_);
    // Unpaired (or paired with another watch): what was kept for the old one goes.
    const bool unpaired = old.paired && (!state.paired || state.pairingId != old.pairingId);
    if (unpaired) {
        if (!old.pairingId.empty() && sd::isPlainPairingId(old.pairingId)) {
            std::error_code ignored;
            std::filesystem::remove_all(dataFolder_ / "Library" / "WatchConnectivity" / old.pairingId, ignored);
        }
        const auto dropped = userInfos_;
        for (const auto& transfer : dropped) finishUserInfo(transfer->id_, sd::sessionError(kErrorDeviceNotPaired, "the watch was unpaired"));
        const auto droppedFiles = files_;
        for (const auto& transfer : droppedFiles) finishFile(transfer->id_, sd::sessionError(kErrorDeviceNotPaired, "the watch was unpaired"));
    }
    if (old.paired != state.paired || old.installed != state.installed || oldDirectory != newDirectory) {
        if (state.paired && state.installed) contextSent_ = context_.empty();
        toDelegate([](SessionDelegate& delegate, Session& session) { delegate.sessionWatchStateDidChange(session); });
    }
    const bool reachable = connected_ && state.paired && state.installed && state.reachable;
    if (reachable != wasReachable) {
        toDelegate([](SessionDelegate& delegate, Session& session) { delegate.sessionReachabilityDidChange(session); });
    }
    flushLocked();
}

void Session::closed(const std::weak_ptr<Link>& holder) {
    std::vector<PendingMessage> failed;
    // Let go of outside the lock.
    std::shared_ptr<Link> link;
    {
        std::lock_guard lock(mutex_);
        link = holder.lock();
        if (!link || link != link_) return;
        const bool wasReachable = connected_ && watch_.paired && watch_.installed && watch_.reachable;
        connected_ = false;
        link_.reset();
        // Sent but not acknowledged: sent again once the watch is back.
        sent_.clear();
        for (auto& [id, pending] : pending_) failed.push_back(std::move(pending));
        pending_.clear();
        if (wasReachable) {
            toDelegate([](SessionDelegate& delegate, Session& session) { delegate.sessionReachabilityDidChange(session); });
        }
    }
    failPending(failed, kErrorNotReachable);
}

void Session::failPending(const std::vector<PendingMessage>& pending, int64_t code) {
    for (const auto& message : pending) {
        if (!message.error) continue;
        handlerQueue_->async([error = message.error, code] {
            error(sd::sessionError(code, code == kErrorMessageReplyTimedOut ? "the reply did not come in time"
                                                                          : "the watch went before it replied"));
        });
    }
}

void Session::expireReplies() {
    std::vector<PendingMessage> expired;
    {
        std::lock_guard lock(mutex_);
        const double now = sd::steadySeconds();
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->second.deadline <= now) {
                expired.push_back(std::move(it->second));
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
    }
    failPending(expired, kErrorMessageReplyTimedOut);
}

}  // namespace wc
