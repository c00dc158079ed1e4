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
#include <utility>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"

namespace fnd {

class DispatchQueue;
class Progress;

using HTTPHeaderFields = std::vector<std::pair<std::string, std::string>>;

// What a task asks for. Header names compare without regard to case; a name or value holding
// a line break or NUL makes the task fail before anything is sent.
struct URLRequest {
    std::string url;
    // "GET", "POST", "PUT", "DELETE" or "HEAD".
    std::string httpMethod = "GET";
    HTTPHeaderFields allHTTPHeaderFields;
    Data httpBody;
    // Seconds to wait for the first byte of the reply once the request is sent; 0 takes the
    // session's timeoutIntervalForRequest.
    double timeoutInterval = 0;

    static URLRequest requestWithURL(std::string url, std::string method = "GET");
    // Replaces any field of the same name; an empty value removes it.
    void setValue(const std::string& value, const std::string& field);
    std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;
};

// The head of a reply. Header names compare without regard to case.
struct HTTPURLResponse {
    std::string url;
    int64_t statusCode = 0;
    HTTPHeaderFields allHeaderFields;

    std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;
};

// How a session's requests behave.
struct URLSessionConfiguration {
    // Seconds to connect, and then to wait for the first byte of the reply once the request
    // is sent.
    double timeoutIntervalForRequest = 60;
    // Seconds a started transfer may go without moving a byte either way.
    double stallInterval = 60;
    // Seconds a whole transfer may take.
    double timeoutIntervalForResource = 60 * 60;
    // A reply body kept in memory (data and upload tasks) larger than this fails the task
    // (kErrorDataLengthExceedsMaximum); so does a streamed line longer than this.
    size_t maximumBodySize = 16 * 1024 * 1024;
    // A PEM file of the only authorities trusted for https when set (the system's otherwise).
    // Certificates are verified either way.
    std::string trustedCertificatesFile;
    // When false no task follows a redirect: the reply is the redirect itself, its status and
    // its "Location" among the header fields (a caller that follows redirects on its own).
    bool followsRedirects = true;

    static URLSessionConfiguration defaultSessionConfiguration() { return {}; }
};

// One transfer of a session. resume() starts it; its completion runs exactly once, on the
// session's queue: with the reply (whatever its status), or with an error (the transfer failed,
// timed out, exceeded a cap, or was cancelled).
class URLSessionTask {
public:
    enum class State { Suspended, Running, Canceling, Completed };

    virtual ~URLSessionTask() = default;

    uint64_t taskIdentifier() const { return identifier_; }
    const URLRequest& originalRequest() const { return request_; }
    const std::string& url() const { return request_.url; }
    // Bytes sent for an upload, bytes received otherwise; cancelling it cancels the task.
    const std::shared_ptr<Progress>& progress() const { return progress_; }
    virtual State state() const = 0;
    virtual void resume() = 0;
    // Stops the transfer; its completion then reports kErrorCancelled. Does nothing once the
    // task completed.
    virtual void cancel() = 0;

protected:
    URLSessionTask(URLRequest request, uint64_t identifier);

private:
    URLRequest request_;
    uint64_t identifier_;
    std::shared_ptr<Progress> progress_;
};

// A task whose reply body is kept in memory.
class URLSessionDataTask : public URLSessionTask {
public:
    // The plain form: the body and HTTP status of a reply, or an error.
    using Completion = std::function<void(const std::optional<Data>& body, int64_t statusCode,
                                          const std::optional<Error>& error)>;

protected:
    using URLSessionTask::URLSessionTask;
};

// The platform's URL session over libcurl: each task on a worker thread of its own, with TLS
// verification always on and only http and https allowed. Plain GETs follow up to five
// redirects (none when the configuration says so); a request carrying header fields gets the redirect itself, so its credentials
// never travel to another host. Finished connections are kept for the session's next tasks.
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
    static constexpr int64_t kErrorNetworkConnectionLost = -1005;
    static constexpr int64_t kErrorFileDoesNotExist = -1100;
    static constexpr int64_t kErrorDataLengthExceedsMaximum = -1103;
    static constexpr int64_t kErrorSecureConnectionFailed = -1200;
    static constexpr int64_t kErrorCannotCreateFile = -3000;
    static constexpr int64_t kErrorCannotWriteToFile = -3003;

    using DataCompletion = std::function<void(const std::optional<Data>& body,
                                              const std::optional<HTTPURLResponse>& response,
                                              const std::optional<Error>& error)>;
    // `location`: the reply body in a file of the session, deleted once the completion returns
    // (move it to keep it); none when the transfer failed, and no file is left then.
    using DownloadCompletion = std::function<void(const std::optional<std::string>& location,
                                                  const std::optional<HTTPURLResponse>& response,
                                                  const std::optional<Error>& error)>;
    using LineHandler = std::function<void(const std::string& line)>;
    using StreamCompletion = std::function<void(const std::optional<HTTPURLResponse>& response,
                                                const std::optional<Error>& error)>;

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
    std::shared_ptr<URLSessionDataTask> dataTaskWithRequest(URLRequest request,
                                                            DataCompletion completion);
    // Sends the file `fromFile` as the request body (the request's own body is ignored).
    std::shared_ptr<URLSessionTask> uploadTaskWithRequest(URLRequest request,
                                                          std::string fromFile,
                                                          DataCompletion completion);
    std::shared_ptr<URLSessionTask> downloadTaskWithRequest(URLRequest request,
                                                            DownloadCompletion completion);
    // Hands each line of a 2xx reply body to `onLine` (without its line break, in order, on the
    // session's queue) as it arrives; the body of any other reply is read and dropped.
    std::shared_ptr<URLSessionTask> lineStreamTaskWithRequest(URLRequest request,
                                                              LineHandler onLine,
                                                              StreamCompletion completion);
    // What a request sent on the caller's thread came to: as a data task's completion hears it.
    struct SynchronousReply {
        std::optional<Data> body;
        std::optional<HTTPURLResponse> response;
        std::optional<Error> error;
    };
    // Runs a data task of `request` on the calling thread and answers once it has ended,
    // without a thread of its own or the session's queue: for a caller already on a background
    // thread that would only wait for the completion. It shares the session's kept connections
    // and is cancelled by invalidateAndCancel like any running task.
    SynchronousReply sendSynchronousRequest(URLRequest request);
    // Cancels every task still running.
    void invalidateAndCancel();

    // Connections this session opened so far (a reused connection is not counted again).
    int64_t connectionsOpened() const;

    // Tasks of every session (line streams aside) whose transfer is still under way on its own
    // thread. Such a transfer hands its reply to the session's queue when it ends: a program
    // that exits waits for this to reach 0 as well as for the worker pool to be idle, or the
    // reply's handler would run while the exit destroys what it uses.
    static int64_t transfersInFlight();

    struct Transfer;
    struct Shared;

private:
    explicit URLSession(URLSessionConfiguration configuration);
    std::shared_ptr<Transfer> makeTransfer(URLRequest request);
    void start(const std::shared_ptr<Transfer>& transfer);

    URLSessionConfiguration configuration_;
    std::shared_ptr<DispatchQueue> queue_;
    std::shared_ptr<Shared> shared_;
    std::mutex mutex_;
    std::vector<std::weak_ptr<Transfer>> transfers_;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> workers_;
};

}  // namespace fnd
