#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace wc {

class Link;
struct Frame;

// The watch's end of the link: connects to the application's session of a data folder and
// plays the paired watch. It reports its state (paired, installed, reachable, holding
// transfers), publishes its context, sends messages, user infos and files, and hands what
// arrives to its handlers on its link's thread. Thread-safe.
class WatchEndpoint {
public:
    struct State {
        bool paired = false;
        bool installed = false;
        bool reachable = false;
        // Transfers wait on the application's side instead of arriving.
        bool holding = false;
        std::string pairingId;
    };
    struct Handlers {
        std::function<void(const fnd::Value::Dictionary&)> context;
        // A message; the answer is the reply when the sender asked for one, none to fail it.
        std::function<std::optional<fnd::Value::Dictionary>(const fnd::Value::Dictionary&, bool wantsReply)>
            message;
        std::function<void(const fnd::Value::Dictionary&, bool complication)> userInfo;
        std::function<void(const fnd::Data& contents, const fnd::Value::Dictionary& metadata)> file;
        std::function<void(const std::string& why)> closed;
    };
    using Completion = std::function<void(fnd::Result<fnd::Value::Dictionary>)>;

    // None, with `error`, when no session listens for the data folder or it is not this user's.
    static std::unique_ptr<WatchEndpoint> connect(const std::filesystem::path& dataFolder,
                                                  Handlers handlers, std::string* error = nullptr);
    // Over a connected socket (tests).
    static std::unique_ptr<WatchEndpoint> adopt(int fd, Handlers handlers);
    ~WatchEndpoint();

    bool isConnected() const;
    void setState(const State& state);
    State state() const;
    void updateApplicationContext(const fnd::Value::Dictionary& context);
    // `completion` gets the reply (an empty dictionary for a message without reply), or an
    // error when the application could not take it or the link went first.
    void sendMessage(const fnd::Value::Dictionary& message, bool wantsReply, Completion completion);
    // `completion` runs once the application acknowledged the transfer.
    void transferUserInfo(const fnd::Value::Dictionary& userInfo, Completion completion);
    void transferFile(const fnd::Data& contents, const fnd::Value::Dictionary& metadata,
                      Completion completion);
    // Sends raw bytes on the link, as they are (tests of broken frames).
    void sendRaw(const fnd::Data& bytes);
    void close();

private:
    explicit WatchEndpoint(Handlers handlers);
    void start(int fd);
    void received(Frame frame);
    void closed(const std::string& why);

    Handlers handlers_;
    mutable std::mutex mutex_;
    std::shared_ptr<Link> link_;
    int rawFd_ = -1;
    State state_;
    int64_t nextId_ = 1;
    std::map<int64_t, Completion> pending_;
};

}  // namespace wc
