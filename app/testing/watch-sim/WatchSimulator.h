#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/watch/WatchEndpoint.h"

namespace orv {

// Plays the companion watch application against the program of a data folder: keeps the
// watch's state, sends its requests and transactions, and keeps every data object that arrives
// (decoded from BSON) to list and show. Every answer and every arrival is one line of text,
// handed to `print` (which may be called from the link's thread).
class WatchSimulator {
public:
    using Printer = std::function<void(const std::string& line)>;

    WatchSimulator(std::filesystem::path dataFolder, Printer print);
    ~WatchSimulator();

    // Runs one command line; false after "quit".
    bool handle(const std::string& line);

    // The value of a data object as JSON text (dates as seconds since 1970, bytes as
    // {"bytes": length}).
    static std::string jsonText(const fnd::Value& value);
    // JSON read into values; "date" entries given as numbers become dates.
    static std::optional<fnd::Value> valueFromJSON(const std::string& text);

private:
    struct Arrived {
        std::string channel;
        size_t size = 0;
        fnd::Value value;
    };
    bool ensureConnected(std::string* error);
    bool applyState(std::string* error);
    void received(const std::string& channel, const fnd::Value::Dictionary& envelope);
    void receivedFile(const fnd::Data& contents, const fnd::Value::Dictionary& metadata);
    // Sends `message` and waits for its answer: the reply line.
    std::string request(const fnd::Value::Dictionary& message, bool wantsReply);
    std::string transaction(const fnd::Value::Dictionary& transaction, const std::string& action);

    std::filesystem::path dataFolder_;
    Printer print_;
    std::unique_ptr<wc::WatchEndpoint> endpoint_;
    wc::WatchEndpoint::State state_;
    std::mutex mutex_;
    std::map<std::string, Arrived> pages_;
    fnd::Value::Dictionary context_;
};

}  // namespace orv
