#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"

namespace fnd {

class DispatchQueue;

// How a session's requests behave.
struct URLSessionConfiguration {
    // Seconds a whole request may take, connection included.
    double timeoutIntervalForRequest = 60;
    // A reply body larger than this fails the request (kErrorDataLengthExceedsMaximum).
    size_t maximumBodySize = 16 * 1024 * 1024;

    static URLSessionConfiguration defaultSessionConfiguration() { return {}; }
};

// One request of a session. resume() starts it; its completion runs once, on the session's
// queue: with the body and the HTTP status of a reply (whatever the status), or with an error
// (the transfer failed, timed out, exceeded the size cap, or was cancelled).
class URLSessionDataTask {
public:
    using Completion = std::function<void(const std::optional<Data>& body, int64_t statusCode,
                                          const std::optional<Error>& error)>;
    enum class State { Suspended, Running, Canceling, Completed };

    virtual ~URLSessionDataTask() = default;

    const std::string& url() const { return url_; }
    virtual State state() const = 0;
    virtual void resume() = 0;
    // Stops a running transfer; its completion then reports kErrorCancelled. Does nothing
    // once the task completed.
    virtual void cancel() = 0;

protected:
    explicit URLSessionDataTask(std::string url) : url_(std::move(url)) {}

private:
    std::string url_;
};

// The platform's URL session over libcurl: plain GET requests, each on a worker thread of its
// own, with TLS verification always on and only http and https allowed (redirects too).
// Completions run on the session's serial queue ("fnd.URLSession"), never on the caller's
// thread. Destroying the session cancels its running tasks and waits for their transfers to end.
class URLSession : public std::enable_shared_from_this<URLSession> {
public:
    static constexpr const char* kErrorDomain = "NSURLErrorDomain";
    static constexpr int64_t kErrorUnknown = -1;
    static constexpr int64_t kErrorCancelled = -999;
    static constexpr int64_t kErrorBadURL = -1000;
    static constexpr int64_t kErrorTimedOut = -1001;
    static constexpr int64_t kErrorCannotConnectToHost = -1004;
    static constexpr int64_t kErrorDataLengthExceedsMaximum = -1103;
    static constexpr int64_t kErrorSecureConnectionFailed = -1200;

    static std::shared_ptr<URLSession> sessionWithConfiguration(
        URLSessionConfiguration configuration =
            URLSessionConfiguration::defaultSessionConfiguration());
    ~URLSession();

    const URLSessionConfiguration& configuration() const { return configuration_; }
    // The serial queue the completions run on.
    DispatchQueue& delegateQueue() const { return *queue_; }

    // A suspended GET task of `url`.
    std::shared_ptr<URLSessionDataTask> dataTaskWithURL(const std::string& url,
                                                        URLSessionDataTask::Completion completion);
    // Cancels every task still running.
    void invalidateAndCancel();

    struct Transfer;

private:
    explicit URLSession(URLSessionConfiguration configuration);
    void start(const std::shared_ptr<Transfer>& transfer);

    URLSessionConfiguration configuration_;
    std::shared_ptr<DispatchQueue> queue_;
    std::mutex mutex_;
    std::vector<std::weak_ptr<Transfer>> transfers_;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> workers_;
};

}  // namespace fnd
