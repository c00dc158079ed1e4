#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace fnd {
class DispatchQueue;
}

namespace wc {

class Link;
class Session;
struct Frame;

inline constexpr const char* kErrorDomain = "WCErrorDomain";
// Codes of the session's errors.
inline constexpr int64_t kErrorSessionNotActivated = 7004;
inline constexpr int64_t kErrorDeviceNotPaired = 7005;
inline constexpr int64_t kErrorWatchAppNotInstalled = 7006;
inline constexpr int64_t kErrorNotReachable = 7007;
inline constexpr int64_t kErrorPayloadTooLarge = 7010;
inline constexpr int64_t kErrorMessageReplyFailed = 7011;
inline constexpr int64_t kErrorMessageReplyTimedOut = 7012;
inline constexpr int64_t kErrorFileAccessDenied = 7013;
inline constexpr int64_t kErrorTransferCancelled = 7014;

enum class ActivationState : int64_t { notActivated = 0, inactive = 1, activated = 2 };

// A file that arrived, or that is on its way: where it lies and what it carries.
struct SessionFile {
    std::filesystem::path fileURL;
    fnd::Value::Dictionary metadata;
};

// A queued user info: delivered in order once the watch takes transfers; cancelled ones never
// arrive.
class UserInfoTransfer {
public:
    const fnd::Value::Dictionary& userInfo() const { return userInfo_; }
    bool isCurrentComplicationInfo() const { return complication_; }
    bool isTransferring() const;
    void cancel();

private:
    friend class Session;
    int64_t id_ = 0;
    fnd::Value::Dictionary userInfo_;
    bool complication_ = false;
    std::weak_ptr<Session> session_;
};

// A queued file: its bytes are read when it leaves, so the file must stay until it finished.
class FileTransfer {
public:
    const SessionFile& file() const { return file_; }
    bool isTransferring() const;
    void cancel();

private:
    friend class Session;
    int64_t id_ = 0;
    SessionFile file_;
    std::weak_ptr<Session> session_;
};

// What the session tells its delegate, always on the session's delegate queue (one callback at
// a time, in the order things happened). Every operation has an empty default.
class SessionDelegate {
public:
    virtual ~SessionDelegate() = default;
    virtual void activationDidComplete(Session&, ActivationState, const std::optional<fnd::Error>&) {}
    virtual void sessionDidBecomeInactive(Session&) {}
    virtual void sessionDidDeactivate(Session&) {}
    // Paired, installed or the watch directory changed.
    virtual void sessionWatchStateDidChange(Session&) {}
    virtual void sessionReachabilityDidChange(Session&) {}
    virtual void didReceiveMessage(Session&, const fnd::Value::Dictionary& /*message*/) {}
    // `replyHandler` may be called once, from any thread.
    virtual void didReceiveMessageWithReply(
        Session&, const fnd::Value::Dictionary& /*message*/,
        std::function<void(const fnd::Value::Dictionary&)> /*replyHandler*/) {}
    virtual void didReceiveApplicationContext(Session&, const fnd::Value::Dictionary&) {}
    virtual void didReceiveUserInfo(Session&, const fnd::Value::Dictionary&) {}
    // The file lies in the session's inbox until this returns; it is deleted then.
    virtual void didReceiveFile(Session&, const SessionFile&) {}
    virtual void didFinishUserInfoTransfer(Session&, const std::shared_ptr<UserInfoTransfer>&,
                                           const std::optional<fnd::Error>&) {}
    virtual void didFinishFileTransfer(Session&, const std::shared_ptr<FileTransfer>&,
                                       const std::optional<fnd::Error>&) {}
};

// The application's end of the watch link: listens on the data folder's "watch.sock" (a folder
// of the user's alone, the socket 0600, a peer of another user refused) for the watch end. The
// watch end reports whether a watch is paired, the watch application installed and reachable;
// reachable lasts while it stays connected. The watch directory is
// "Library/WatchConnectivity/<pairing id>/" of the data folder while paired and installed, and
// is removed when the watch is unpaired. Thread-safe.
class Session : public std::enable_shared_from_this<Session> {
public:
    using ReplyHandler = std::function<void(const fnd::Value::Dictionary&)>;
    using ErrorHandler = std::function<void(const fnd::Error&)>;

    // An interactive message waits this long for its reply.
    static constexpr double kReplyTimeoutSeconds = 20.0;

    // Supported wherever the process has a data folder (fnd::Sandbox).
    static bool isSupported();
    // The process's session, over fnd::Sandbox::root().
    static std::shared_ptr<Session> defaultSession();
    // A session over another data folder (tests).
    static std::shared_ptr<Session> make(std::filesystem::path dataFolder);
    ~Session();

    // The delegate is held weakly; set it before activate().
    void setDelegate(std::weak_ptr<SessionDelegate> delegate);
    // Starts listening; activationDidComplete follows (with an error when the socket cannot
    // be opened, the state then staying not activated).
    void activate();
    // Stops listening and drops the watch end (tests; the process's session lives on).
    void invalidate();
    ActivationState activationState() const;

    bool isPaired() const;
    bool isWatchAppInstalled() const;
    bool isReachable() const;
    // The watch directory while paired and installed (not made here).
    std::optional<std::filesystem::path> watchDirectoryURL() const;
    std::filesystem::path socketPath() const;

    // The context last published, and the one the watch published last.
    fnd::Value::Dictionary applicationContext() const;
    fnd::Value::Dictionary receivedApplicationContext() const;
    // Publishes `context`: the watch gets it now when connected, else when it connects. An
    // error when not activated, not paired or the watch application is not installed.
    fnd::Status updateApplicationContext(const fnd::Value::Dictionary& context);

    // An interactive message: only while reachable. Without reply handler the error handler
    // still learns of a failure. Handlers run on a queue of the session.
    void sendMessage(const fnd::Value::Dictionary& message, ReplyHandler replyHandler,
                     ErrorHandler errorHandler);

    std::shared_ptr<UserInfoTransfer> transferUserInfo(const fnd::Value::Dictionary& userInfo);
    std::shared_ptr<UserInfoTransfer> transferCurrentComplicationUserInfo(
        const fnd::Value::Dictionary& userInfo);
    std::vector<std::shared_ptr<UserInfoTransfer>> outstandingUserInfoTransfers() const;
    std::shared_ptr<FileTransfer> transferFile(const std::filesystem::path& url,
                                               const fnd::Value::Dictionary& metadata);
    std::vector<std::shared_ptr<FileTransfer>> outstandingFileTransfers() const;

    // The queue the delegate is called on.
    fnd::DispatchQueue& delegateQueue() const;

private:
    friend class UserInfoTransfer;
    friend class FileTransfer;
    struct PendingMessage {
        ReplyHandler reply;
        ErrorHandler error;
        double deadline = 0;
    };
    struct WatchState {
        bool paired = false;
        bool installed = false;
        bool reachable = false;
        bool holding = false;
        std::string pairingId;
    };

    explicit Session(std::filesystem::path dataFolder);
    void serve();
    void accepted(int fd);
    void received(const std::weak_ptr<Link>& holder, Frame frame);
    void closed(const std::weak_ptr<Link>& holder);
    void applyState(const WatchState& state, bool connected);
    // Sends what waits, when the watch takes transfers. Called with mutex_ held.
    void flushLocked();
    std::shared_ptr<UserInfoTransfer> queueUserInfo(const fnd::Value::Dictionary& userInfo, bool complication);
    void cancelTransfer(int64_t id);
    bool isTransferring(int64_t id) const;
    void failPending(const std::vector<PendingMessage>& pending, int64_t code);
    void expireReplies();
    std::optional<std::filesystem::path> directoryFor(const WatchState& state) const;
    void toDelegate(std::function<void(SessionDelegate&, Session&)> call);
    void finishUserInfo(int64_t id, const std::optional<fnd::Error>& error);
    void finishFile(int64_t id, const std::optional<fnd::Error>& error);

    const std::filesystem::path dataFolder_;
    std::shared_ptr<fnd::DispatchQueue> delegateQueue_;
    std::shared_ptr<fnd::DispatchQueue> handlerQueue_;
    mutable std::recursive_mutex mutex_;
    std::weak_ptr<SessionDelegate> delegate_;
    ActivationState state_ = ActivationState::notActivated;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::shared_ptr<Link> link_;
    WatchState watch_;
    bool connected_ = false;
    fnd::Value::Dictionary context_;
    bool contextSent_ = true;
    fnd::Value::Dictionary receivedContext_;
    int64_t nextId_ = 1;
    std::map<int64_t, PendingMessage> pending_;
    // Transfers in the order queued; the sent ones wait for the watch's acknowledgement.
    std::vector<std::shared_ptr<UserInfoTransfer>> userInfos_;
    std::vector<std::shared_ptr<FileTransfer>> files_;
    std::map<int64_t, bool> sent_;
};

}  // namespace wc
